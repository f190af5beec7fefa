// The PDF library on generated page files, judged by qpdf and poppler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "contracts/codec_api.h"
#include "contracts/codec_temp_names.h"
#include "page_maker.h"
#include "pdf_encoder.h"
#include "pdf_tools.h"
#include "support/folder_watch.h"
#include "support/temp_dir.h"

namespace dumel {
namespace {

using namespace tallow::test;

// Document number shared by every page file name built in PagePath and by each request's
// documentId, so the encoder finds the pages it is asked for.
constexpr std::uint32_t kDocument = 0x1A2B;

// Collects the folder's entry names in a std::set, so they come out sorted with no duplicates,
// each followed by one space; a folder holding only the target gives "doc.pdf ", and an empty one
// gives "".
std::string Listing(const std::string& folder) {
  std::string out;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  for (const auto& n : names) out += n + " ";
  return out;
}

// Each test gets its own temporary tree: "save" holds the page files the encoder reads, and "out"
// receives the PDF, so Listing(Out()) shows exactly what encoding left behind.
class PdfEncode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Work());
    std::filesystem::create_directory(Out());
  }
  std::string Work() const { return dir_.File("save"); }
  std::string Out() const { return dir_.File("out"); }
  std::string Pdf() const { return Out() + "/doc.pdf"; }
  // Page files are named by the document number in eight upper-case hex digits and the page
  // number, e.g. page 3 as a JPEG becomes "/00001A2B_3.jpg" under the work folder.
  std::string PagePath(int n, const char* extension) const {
    char name[32];
    std::snprintf(name, sizeof name, "/%08X_%d.%s", kDocument, n, extension);
    return Work() + name;
  }
  void Jpeg(int n, const JpegPage& page) { WriteBytes(PagePath(n, "jpg"), MakeJpeg(page)); }
  void Tiff(int n, const TiffPage& page) { WriteTiff(PagePath(n, "tif"), page); }

  // Builds a PdfRequest from the fixture's folders and runs EncodePdf; an empty pages vector is
  // sent as a null pointer and an empty output means the default doc.pdf in the out folder.
  bool Encode(int first, int last, int flag, const std::vector<CodecPageInfo>& pages = {},
              const std::string& output = "") {
    PdfRequest request;
    request.output = output.empty() ? Pdf() : output;
    request.workFolder = Work();
    // Entries are indexed by page number, so callers pass one more entry than the last page and
    // leave index 0 unused, as in {{}, entry} for page 1.
    request.pages = pages.empty() ? nullptr : pages.data();
    request.documentId = kDocument;
    request.firstPage = first;
    request.lastPage = last;
    request.colorFlag = flag;
    // Cleared before every call, so a message checked after a call comes from that call alone.
    reason_.clear();
    return EncodePdf(request, PageLimits(), reason_);
  }

  TempDir dir_;
  std::string reason_;
};

TEST_F(PdfEncode, ColourPagesAreTheJpegFilesUnchanged) {
  JpegPage rgb;
  rgb.width = 120, rgb.height = 90;
  JpegPage gray;
  gray.components = 1, gray.width = 80, gray.height = 60, gray.dpi = 150;
  JpegPage cmyk;
  cmyk.components = 4;
  JpegPage progressive;
  progressive.width = 100, progressive.height = 80, progressive.progressive = true;
  Jpeg(1, rgb);
  Jpeg(2, gray);
  Jpeg(3, cmyk);
  Jpeg(4, progressive);
  std::vector<CodecPageInfo> pages(5);
  pages[2] = CodecPageInfo{80, 60, 100, 100};  // the device's word goes before the file's
  pages[3] = CodecPageInfo{0, 0, 300, 300};    // libjpeg writes no density with CMYK
  // Sizes are the picture's pixels at its resolution in points: the grey page is 80 x 60 at the
  // entry's 100 ppi, so 80 * 72 / 100 = 57.60 wide, though its file says 150; the CMYK page at the
  // entry's 300 gives 64 * 72 / 300 = 15.36.
  ASSERT_TRUE(Encode(1, 4, CODEC_PDF_COLOR, pages)) << reason_;

  EXPECT_TRUE(QpdfChecks(Pdf()));
  const auto images = ListImages(Pdf());
  ASSERT_EQ(images.size(), 4u);
  const char* colors[] = {"rgb", "gray", "cmyk", "rgb"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(images[i].page, i + 1);
    EXPECT_EQ(images[i].encoding, "jpeg");
    EXPECT_EQ(images[i].color, colors[i]);
  }
  EXPECT_EQ(PageSizes(Pdf(), 4),
            (std::vector<std::string>{"28.80 x 21.60", "57.60 x 43.20", "15.36 x 11.52", "24.00 x 19.20"}));
  const auto files = ExtractImages(Pdf(), dir_.File("img"));
  ASSERT_EQ(files.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadBytes(files[i]), ReadBytes(PagePath(i + 1, "jpg"))) << "page " << i + 1;
  }
}

TEST_F(PdfEncode, AdobeCmykIsShownWithItsInvertedInks) {
  // Adobe's CMYK JPEG files store 255 for "no ink": the page must be white.
  JpegPage white;
  white.components = 4, white.cmykValue = 255, white.dpi = 72;
  Jpeg(1, white);
  // Only page 1 is encoded, so the entry vector holds an empty slot for index 0 and the page's
  // entry at index 1.
  ASSERT_TRUE(Encode(1, 1, CODEC_PDF_COLOR, {{}, {64, 48, 72, 72}})) << reason_;
  const PnmImage image = Render(Pdf(), 1, 72, true, dir_.File("r"));
  ASSERT_EQ(image.width, 64);
  // Rendering at 72 ppi in colour; every sample must be near white, so inks stored as 255 have to
  // be read as "no ink" rather than full ink.
  for (std::uint8_t v : image.samples) ASSERT_GE(v, 245);
}

// A JPEG page of |width| x |height| pixels: JFIF density |dpi| (0: units 0,
// no density), or in dots per centimetre with |perCentimetre|, and an
// EXIF segment after the JFIF one when |exif| is given.
std::string JpegBytes(int width, int height, int dpi, bool perCentimetre = false, const std::string& exif = "") {
  JpegPage page;
  page.width = width, page.height = height, page.dpi = dpi;
  std::string bytes = MakeJpeg(page);
  // SOI, then APP0: FF E0, length (2), "JFIF\0", version (2), units at 13.
  if (perCentimetre) bytes[13] = 2;
  // With APP0 at its plain 16-byte length, SOI (2) plus marker (2) plus 16 ends at offset 20, so
  // the EXIF segment goes in right after the JFIF segment.
  if (!exif.empty()) bytes.insert(20, exif);
  return bytes;
}

// An APP1 segment with EXIF resolution tags: X and Y as rationals, the unit
// (0: no ResolutionUnit tag), in either byte order.
std::string ExifSegment(std::uint32_t x, std::uint32_t y, std::uint32_t denominator, int unit, bool bigEndian) {
  std::string tiff;
  // Writes the low byte first and swaps the pair for big-endian ("MM") order.
  auto put16 = [&](unsigned v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    tiff += bigEndian ? std::string{b[1], b[0]} : std::string{b[0], b[1]};
  };
  // A 32-bit value is two 16-bit halves, high half first for big-endian and low half first
  // otherwise, so every multi-byte field follows the chosen order.
  auto put32 = [&](std::uint32_t v) {
    if (bigEndian) put16(v >> 16), put16(v & 0xFFFF);
    else put16(v & 0xFFFF), put16(v >> 16);
  };
  tiff += bigEndian ? "MM" : "II";
  put16(42);
  put32(8);
  // The IFD holds XResolution and YResolution, plus ResolutionUnit only when a unit is given.
  const unsigned entries = unit ? 3 : 2;
  put16(entries);
  // The rationals follow the 8-byte header, the 2-byte entry count, 12 bytes per entry and the
  // 4-byte next-IFD offset: with three entries X sits at 50 and Y at 58.
  const std::uint32_t values = 8 + 2 + entries * 12 + 4;
  // Tag 0x011A, type 5 (RATIONAL), count 1, with the value stored at the offset; 0x011B points 8
  // bytes further, at Y.
  put16(0x011A), put16(5), put32(1), put32(values);
  put16(0x011B), put16(5), put32(1), put32(values + 8);
  // A SHORT fits in the entry's 4-byte value field: the unit (2 inches, 3 centimetres) followed by
  // 2 bytes of padding.
  if (unit) put16(0x0128), put16(3), put32(1), put16(static_cast<unsigned>(unit)), put16(0);
  put32(0);
  // Zero next-IFD offset ends the directory; the two rationals then share one denominator, e.g.
  // 1500/10 for 150 ppi.
  put32(x), put32(denominator), put32(y), put32(denominator);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  // The JPEG segment length is big-endian and counts its own two bytes, hence payload size plus 2.
  segment.push_back(static_cast<char>((payload.size() + 2) >> 8));
  segment.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
  return segment + payload;
}

// The page's size comes from its picture's own pixels; its resolution from
// the device's entry, else from the file, else from another page, else the
// default. Zero-filled entries are what the save road may hand over.
TEST_F(PdfEncode, PageSizeIsThePictureAtItsResolution) {
  // One single-page document per case: the entry handed over, the page file (JPEG bytes, or a TIFF
  // when those are empty), and the expected page size in points and image resolution.
  struct Case {
    const char* name;
    CodecPageInfo entry;
    std::string jpeg;  // empty: a TIFF page
    TiffPage tiff;
    const char* size;
    int ppi;
  };
  TiffPage tiff300;
  tiff300.width = 160, tiff300.height = 120, tiff300.dpi = 300;
  TiffPage tiffNone = tiff300;
  tiffNone.dpi = 0;
  JpegPage cmyk;
  cmyk.components = 4;  // an Adobe marker and no JFIF density
  // Worked sizes: 64 x 48 at 200 ppi is 64 * 72 / 200 = 23.04 by 17.28; 40 dots per cm is 101.6
  // ppi, giving 45.35 by 34.02 and 102 reported; 160 x 120 TIFF at 150 is 76.80 by 57.60; one side
  // of 144 in the entry gives 32.00 by 24.00.
  const Case cases[] = {
      {"entry's pixels differ from the picture's", {2550, 3300, 300, 300}, JpegBytes(64, 48, 72), {}, "15.36 x 11.52", 300},
      {"entry's pixels swapped", {48, 64, 100, 100}, JpegBytes(64, 48, 72), {}, "46.08 x 34.56", 100},
      {"TIFF with the entry's resolution", {2480, 3508, 150, 150}, "", tiff300, "76.80 x 57.60", 150},
      {"zero entry: JFIF per inch", {0, 0, 0, 0}, JpegBytes(64, 48, 200), {}, "23.04 x 17.28", 200},
      {"zero entry: JFIF per centimetre", {0, 0, 0, 0}, JpegBytes(64, 48, 40, true), {}, "45.35 x 34.02", 102},
      {"one side in the entry", {0, 0, 0, 144}, JpegBytes(64, 48, 0), {}, "32.00 x 24.00", 144},
      {"EXIF in inches, little-endian", {0, 0, 0, 0}, JpegBytes(64, 48, 0, false, ExifSegment(300, 300, 1, 2, false)), {},
       "15.36 x 11.52", 300},
      {"EXIF without a unit tag is in inches", {0, 0, 0, 0}, JpegBytes(64, 48, 0, false, ExifSegment(1500, 1500, 10, 0, true)),
       {}, "30.72 x 23.04", 150},
      {"EXIF in centimetres, big-endian", {0, 0, 0, 0}, JpegBytes(64, 48, 0, false, ExifSegment(40, 40, 1, 3, true)), {},
       "45.35 x 34.02", 102},
      {"JFIF goes before EXIF", {0, 0, 0, 0}, JpegBytes(64, 48, 100, false, ExifSegment(300, 300, 1, 2, false)), {},
       "46.08 x 34.56", 100},
      {"EXIF with no absolute unit: default", {0, 0, 0, 0}, JpegBytes(64, 48, 0, false, ExifSegment(300, 300, 1, 1, false)),
       {}, "23.04 x 17.28", 200},
      {"no resolution anywhere: default", {0, 0, 0, 0}, JpegBytes(64, 48, 0), {}, "23.04 x 17.28", 200},
      {"CMYK with only an Adobe marker: default", {0, 0, 0, 0}, MakeJpeg(cmyk), {}, "23.04 x 17.28", 200},
      {"TIFF from its tags", {0, 0, 0, 0}, "", tiff300, "38.40 x 28.80", 300},
      {"TIFF without tags: default", {0, 0, 0, 0}, "", tiffNone, "57.60 x 43.20", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the work folder stops a TIFF from one case and a JPEG from another both standing as
    // page 1.
    std::filesystem::remove_all(Work());
    std::filesystem::create_directory(Work());
    const int flag = c.jpeg.empty() ? CODEC_PDF_MONO : CODEC_PDF_COLOR;
    if (c.jpeg.empty()) Tiff(1, c.tiff);
    else WriteBytes(PagePath(1, "jpg"), c.jpeg);
    std::filesystem::remove(Pdf());
    // The TIFF cases are encoded as black-and-white and the JPEG cases as colour, matching the
    // extension the encoder looks for.
    ASSERT_TRUE(Encode(1, 1, flag, {{}, c.entry})) << reason_;
    EXPECT_TRUE(QpdfChecks(Pdf()));
    EXPECT_EQ(PageSizes(Pdf(), 1), std::vector<std::string>{c.size});
    const auto images = ListImages(Pdf());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].xPpi, c.ppi);
    EXPECT_EQ(images[0].yPpi, c.ppi);
  }
}

TEST_F(PdfEncode, PagesWithoutResolutionTakeANeighboursOrTheDefault) {
  struct Case {
    std::vector<int> fileDpi;  // per page; 0 none
    std::vector<std::string> sizes;
  };
  // 64 x 48 pixels: 23.04 x 17.28 at 200 dpi, 46.08 x 34.56 at 100, 15.36 x 11.52 at 300.
  const Case cases[] = {
      {{0, 100, 0, 300, 0}, {"46.08 x 34.56", "46.08 x 34.56", "46.08 x 34.56", "15.36 x 11.52", "15.36 x 11.52"}},
      {{0, 0, 300}, {"15.36 x 11.52", "15.36 x 11.52", "15.36 x 11.52"}},
      {{0, 0}, {"23.04 x 17.28", "23.04 x 17.28"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Work());
    std::filesystem::create_directory(Work());
    const int pages = static_cast<int>(c.fileDpi.size());
    for (int n = 1; n <= pages; ++n) WriteBytes(PagePath(n, "jpg"), JpegBytes(64, 48, c.fileDpi[n - 1]));
    // All entries are zero, so each page's resolution comes only from its file or a neighbour: in
    // the first case page 1 takes 100 from page 2, page 3 takes 100 from page 2 rather than 300
    // from page 4, and page 5 takes 300 from page 4; with no resolution anywhere every page gets
    // the 200 default.
    ASSERT_TRUE(Encode(1, pages, CODEC_PDF_COLOR, std::vector<CodecPageInfo>(pages + 1))) << reason_;
    EXPECT_TRUE(QpdfChecks(Pdf()));
    EXPECT_EQ(PageSizes(Pdf(), pages), c.sizes);
    EXPECT_EQ(ListImages(Pdf()).size(), c.fileDpi.size());
  }
}

// Decoders stop at the end-of-image marker and ignore what follows; the page
// goes in up to that marker.
TEST_F(PdfEncode, BytesAfterTheJpegEndAreLeftOut) {
  JpegPage progressive;
  progressive.progressive = true;
  const std::string plain = MakeJpeg(JpegPage()), layered = MakeJpeg(progressive);
  // Tails include line endings, stray fill bytes, zero padding and a second end-plus-start marker
  // pair followed by junk; none of them may reach the PDF.
  const std::string tails[] = {"\n", "\r\n", std::string(3, '\xFF'), std::string(100, '\0'), "\xFF\xD9\xFF\xD8junk"};
  for (const std::string* image : {&plain, &layered}) {
    for (const std::string& tail : tails) {
      SCOPED_TRACE(::testing::Message() << (image == &plain ? "baseline" : "progressive") << ", tail of "
                                        << tail.size());
      WriteBytes(PagePath(1, "jpg"), *image + tail);
      ASSERT_TRUE(Encode(1, 1, CODEC_PDF_COLOR)) << reason_;
      EXPECT_TRUE(QpdfChecks(Pdf()));
      const auto images = ListImages(Pdf());
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].encoding, "jpeg");
      const auto files = ExtractImages(Pdf(), dir_.File("img"));
      ASSERT_EQ(files.size(), 1u);
      // The extracted stream must equal the generated JPEG without its tail, byte for byte.
      EXPECT_EQ(ReadBytes(files[0]), *image);
      // Removed so the next round starts with no image file left in the extraction folder.
      std::filesystem::remove(files[0]);
    }
  }
}

// Black-and-white and other TIFF pages: how each goes in, and that poppler
// draws each exactly as its source looks.
TEST_F(PdfEncode, TiffPagesKeepTheirPixels) {
  // Look picks the reference each rendered pixel is compared with; Data says whether the CCITT
  // stream must equal the TIFF's own strip, that strip bit-reversed, or is not compared.
  enum Look { kInk, kGray, kRgb, kPalette, kRgbLossy };
  enum Data { kAsIs, kReversed, kOther };
  struct Case {
    const char* name;
    TiffPage page;
    const char* encoding;
    Look look;
    Data data;
  };
  // Every case is a 160 x 120 page at 72 dpi, so at a 72 ppi render one image pixel is one
  // rendered pixel; the optional callback changes just the fields a case needs.
  auto page = [](std::uint16_t compression, std::uint16_t photometric, std::function<void(TiffPage&)> more = {}) {
    TiffPage p;
    p.width = 160, p.height = 120, p.dpi = 72;
    p.compression = compression, p.photometric = photometric;
    if (more) more(p);
    return p;
  };
  const Case cases[] = {
      {"G4 min-is-white", page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE), "ccitt", kInk, kAsIs},
      {"G4 min-is-black", page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK), "ccitt", kInk, kAsIs},
      {"G3 1D", page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE), "ccitt", kInk, kAsIs},
      {"G3 2D", page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, [](TiffPage& p) { p.group3Options = GROUP3OPT_2DENCODING; }),
       "ccitt", kInk, kAsIs},
      {"G4 fill order 2", page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, [](TiffPage& p) { p.fillOrder = FILLORDER_LSB2MSB; }),
       "ccitt", kInk, kReversed},
      {"G4 in strips", page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, [](TiffPage& p) { p.rowsPerStrip = 16; }),
       "ccitt", kInk, kOther},
      {"G3 fill bits", page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, [](TiffPage& p) { p.group3Options = GROUP3OPT_FILLBITS; }),
       "ccitt", kInk, kOther},
      {"bilevel uncompressed", page(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE), "ccitt", kInk, kOther},
      {"bilevel LZW", page(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, [](TiffPage& p) { p.rowsPerStrip = 7; }),
       "ccitt", kInk, kOther},
      {"bilevel PackBits fill order 2", page(COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, [](TiffPage& p) { p.fillOrder = FILLORDER_LSB2MSB; }),
       "ccitt", kInk, kOther},
      {"bilevel tiled G4", page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, [](TiffPage& p) { p.tileSize = 32; }),
       "image", kInk, kOther},
      {"grey LZW min-is-black", page(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, [](TiffPage& p) { p.bitsPerSample = 8; }),
       "image", kGray, kOther},
      {"grey min-is-white", page(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, [](TiffPage& p) { p.bitsPerSample = 8; p.rowsPerStrip = 10; }),
       "image", kGray, kOther},
      {"RGB Deflate", page(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, [](TiffPage& p) { p.bitsPerSample = 8; p.samplesPerPixel = 3; }),
       "image", kRgb, kOther},
      {"palette PackBits", page(COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE, [](TiffPage& p) { p.bitsPerSample = 8; }),
       "image", kPalette, kOther},
      {"JPEG YCbCr", page(COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, [](TiffPage& p) { p.bitsPerSample = 8; p.samplesPerPixel = 3; p.rowsPerStrip = 16; }),
       "image", kRgbLossy, kOther},
  };
  const int count = static_cast<int>(std::size(cases));
  for (int i = 0; i < count; ++i) Tiff(i + 1, cases[i].page);
  // All cases go into one document, page i + 1 being case i, so page order, image order and
  // extracted file order line up.
  ASSERT_TRUE(Encode(1, count, CODEC_PDF_MONO)) << reason_;

  EXPECT_TRUE(QpdfChecks(Pdf()));
  const auto images = ListImages(Pdf());
  ASSERT_EQ(images.size(), static_cast<std::size_t>(count));
  const auto files = ExtractImages(Pdf(), dir_.File("img"));
  ASSERT_EQ(files.size(), static_cast<std::size_t>(count));
  const auto sizes = PageSizes(Pdf(), count);
  for (int i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(images[i].encoding, c.encoding);
    EXPECT_EQ(sizes[i], "160.00 x 120.00");
    // Only CCITT pages copied straight from the file are byte-checked, against the first strip of
    // their TIFF.
    if (c.data != kOther) {
      std::string strip = ReadTiffStrips(PagePath(i + 1, "tif")).strips.at(0);
      // Fill order 2 stores bits least-significant first, so each byte is mirrored before
      // comparing: 0x01 becomes 0x80, 0xB0 becomes 0x0D.
      if (c.data == kReversed) {
        std::string reversed;
        for (unsigned char b : strip) {
          unsigned char r = 0;
          for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
          reversed.push_back(static_cast<char>(r));
        }
        strip = reversed;
      }
      EXPECT_EQ(ReadBytes(files[i]), strip) << "CCITT data must go in unchanged";
    }
    const bool color = c.look == kRgb || c.look == kPalette || c.look == kRgbLossy;
    // Rendered in colour only for RGB, palette and JPEG pages; ink and grey pages are rendered as
    // grey.
    const PnmImage image = Render(Pdf(), i + 1, 72, color, dir_.File("r"));
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 120);
    long wrong = 0, error = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        std::uint8_t want[3];
        switch (c.look) {
          case kInk: want[0] = InkAt(c.page, x, y) ? 0 : 255; break;
          case kGray: want[0] = GrayAt(c.page.seed, x, y); break;
          case kPalette: {
            const std::uint8_t index = GrayAt(c.page.seed, x, y);
            RgbAt(c.page.seed, index, index, want);
            break;
          }
          default: RgbAt(c.page.seed, x, y, want); break;
        }
        for (int ch = 0; ch < image.channels; ++ch) {
          const int d = std::abs(int{image.At(x, y, ch)} - want[ch]);
          error += d;
          // A difference of 1 is allowed per sample; anything above counts as a wrong sample.
          if (d > 1) ++wrong;
        }
      }
    }
    // JPEG-compressed pages are lossy, so only the mean error over all 160 * 120 * 3 samples must
    // stay below 6; every other page must match to within 1.
    if (c.look == kRgbLossy) {
      EXPECT_LT(error / (160 * 120 * 3), 6) << "mean error";
    } else {
      EXPECT_EQ(wrong, 0) << "pixels that differ from the source";
    }
  }
}

// A failing document writes nothing: the target keeps what it held, and no
// temporary file stays beside it.
TEST_F(PdfEncode, FailureLeavesTheTargetAsItWas) {
  struct Case {
    const char* name;
    int flag;
    // Spoils page 2 of an otherwise good three-page document, given the path of that page file.
    std::function<void(const std::string& page2)> breakPage2;
  };
  const std::string good = MakeJpeg(JpegPage());
  auto jpegBytes = [](std::function<void(JpegPage&)> change) {
    JpegPage p;
    change(p);
    return MakeJpeg(p);
  };
  const Case cases[] = {
      {"missing page", CODEC_PDF_COLOR, [](const std::string& page2) { std::filesystem::remove(page2); }},
      {"JPEG cut short", CODEC_PDF_COLOR, [&](const std::string& page2) { WriteBytes(page2, good.substr(0, good.size() / 2)); }},
      {"JPEG header only", CODEC_PDF_COLOR, [&](const std::string& page2) { WriteBytes(page2, good.substr(0, 30)); }},
      {"arithmetic JPEG", CODEC_PDF_COLOR,
       [&](const std::string& page2) { WriteBytes(page2, jpegBytes([](JpegPage& p) { p.arithmetic = true; })); }},
      {"JPEG cut short, then a line feed", CODEC_PDF_COLOR,
       [&](const std::string& page2) { WriteBytes(page2, good.substr(0, good.size() / 2) + "\n"); }},
      {"empty file", CODEC_PDF_COLOR, [](const std::string& page2) { WriteBytes(page2, ""); }},
      {"a folder", CODEC_PDF_COLOR,
       [](const std::string& page2) {
         std::filesystem::remove(page2);
         std::filesystem::create_directory(page2);
       }},
      {"not a TIFF", CODEC_PDF_MONO, [](const std::string& page2) { WriteBytes(page2, "II*\0garbage garbage garbage"); }},
      {"TIFF cut short", CODEC_PDF_MONO,
       [](const std::string& page2) {
         const std::string bytes = ReadBytes(page2);
         // libtiff puts the directory after the strip: cut both.
         WriteBytes(page2, bytes.substr(0, bytes.size() / 3));
       }},
      {"TIFF strip damaged", CODEC_PDF_MONO,
       [](const std::string& page2) {
         TiffPage p;
         p.rowsPerStrip = 8;  // decoded again, so damage shows
         WriteTiff(page2, p);
         std::string bytes = ReadBytes(page2);
         // All ones would read as "same as the line above"; zeros are no code.
         for (std::size_t i = 8; i < 200 && i < bytes.size(); ++i) bytes[i] = 0;
         WriteBytes(page2, bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Work());
    std::filesystem::create_directory(Work());
    // Pages 1 and 3 stay good, so the failure comes from page 2 alone and the reason must name it.
    for (int n = 1; n <= 3; ++n) {
      if (c.flag == CODEC_PDF_COLOR) WriteBytes(PagePath(n, "jpg"), good);
      else Tiff(n, TiffPage());
    }
    c.breakPage2(PagePath(2, c.flag == CODEC_PDF_COLOR ? "jpg" : "tif"));
    // Known content in the target shows whether a failed run touched it.
    WriteBytes(Pdf(), "the file that was there");
    EXPECT_FALSE(Encode(1, 3, c.flag));
    EXPECT_NE(reason_.find("page 2"), std::string::npos) << reason_;
    EXPECT_EQ(ReadBytes(Pdf()), "the file that was there");
    // Only the old target remains in the out folder, so no temporary was left behind.
    EXPECT_EQ(Listing(Out()), "doc.pdf ");
  }
}

// The temporary is the first of the contract's names for the target that
// nothing has: whatever has one of the names before it (a file, a folder, a
// FIFO, a link that leads nowhere) is passed over and stays as it was.
TEST_F(PdfEncode, TheTemporaryIsTheContractsFirstFreeName) {
  namespace fs = std::filesystem;
  Jpeg(1, JpegPage());
  // The contract's name for a given attempt number for this target; the encoder is expected to try
  // attempts 0, 1, 2 and so on in turn.
  const auto name = [&](std::uint32_t attempt) {
    char n[CODEC_TEMP_NAME_SIZE];
    CodecTempName(Pdf().c_str(), attempt, n);
    return std::string(n);
  };
  const std::vector<std::function<void(const std::string&)>> takers = {
      [](const std::string& p) { WriteBytes(p, "someone else's"); },
      [](const std::string& p) { fs::create_directory(p); },
      [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
      [&](const std::string& p) { fs::create_symlink(dir_.File("nowhere"), p); },
  };
  // Two rounds: with no name taken, then with all four takers' names taken (taken is 0, then 4).
  for (std::size_t taken = 0; taken <= takers.size(); taken += takers.size()) {
    SCOPED_TRACE(taken);
    fs::remove_all(Out());
    fs::create_directory(Out());
    // Taker i occupies attempt name i with a file, a folder, a FIFO or a dangling link.
    for (std::size_t i = 0; i < taken; ++i) takers[i](Out() + "/" + name(static_cast<std::uint32_t>(i)));
    const std::string before = Listing(Out());
    bool encoded = false;
    const auto made = NamesMadeWhile(Out(), [&] { encoded = Encode(1, 1, CODEC_PDF_COLOR); });
    ASSERT_TRUE(encoded) << reason_;
    // Exactly one new name appears while encoding: attempt 0 when all are free, attempt 4 when the
    // first four are taken.
    EXPECT_EQ(made, std::vector<std::string>{name(static_cast<std::uint32_t>(taken))});
    EXPECT_EQ(Listing(Out()), before + "doc.pdf ");
    if (taken > 0) {
      EXPECT_EQ(ReadBytes(Out() + "/" + name(0)), "someone else's");
      // symlink_status checks name(1) itself, so it must still be the real folder the second taker
      // made, not something put in its place.
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(Out() + "/" + name(1))));
    }
  }
}

TEST_F(PdfEncode, RefusesWhatCannotBeADocument) {
  Jpeg(1, JpegPage());
  // Refused cases: first page 0, first after last, a flag value of 2, an output whose folder does
  // not exist, and an output that is itself a folder.
  EXPECT_FALSE(Encode(0, 1, CODEC_PDF_COLOR));
  EXPECT_FALSE(Encode(2, 1, CODEC_PDF_COLOR));
  EXPECT_FALSE(Encode(1, 1, 2));
  EXPECT_FALSE(Encode(1, 1, CODEC_PDF_COLOR, {}, dir_.File("no/such/folder/doc.pdf")));
  EXPECT_FALSE(Encode(1, 1, CODEC_PDF_COLOR, {}, Out()));  // a folder
  // None of the refused calls may leave anything in the out folder, not even a temporary.
  EXPECT_EQ(Listing(Out()), "");
}

TEST_F(PdfEncode, ReplacesAnExistingFileKeepingItsMode) {
  Jpeg(1, JpegPage());
  WriteBytes(Pdf(), "old");
  ::chmod(Pdf().c_str(), 0640);
  ASSERT_TRUE(Encode(1, 1, CODEC_PDF_COLOR)) << reason_;
  EXPECT_EQ(ReadBytes(Pdf()).substr(0, 5), "%PDF-");
  struct stat st;
  ASSERT_EQ(::stat(Pdf().c_str(), &st), 0);
  // The replaced file keeps the permission bits set on the old one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Listing(Out()), "doc.pdf ");
}

TEST_F(PdfEncode, ExportTakesUtf16Paths) {
  const std::string folder = dir_.File("sp\xC3\xA4t");  // "spät"
  std::filesystem::create_directory(folder);
  Jpeg(1, JpegPage());
  std::u16string output = u"";
  // Widening each byte to one UTF-16 unit is correct only while the temporary folder's path is
  // ASCII; the non-ASCII folder name is added as a UTF-16 literal.
  for (char c : dir_.File("")) output.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  output += u"sp\u00e4t/doc.pdf";
  std::u16string work;
  for (char c : Work()) work.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  std::vector<CodecPageInfo> pages(2);
  // The exported entry returns 0 on success and -1 on failure; here the output path must reach the
  // UTF-8 folder created above.
  EXPECT_EQ(PDF_Encode(output.data(), pages.data(), kDocument, 1, 1, CODEC_PDF_COLOR, work.data()), 0);
  EXPECT_TRUE(QpdfChecks(folder + "/doc.pdf"));
  // The test expects -1 for a range that reaches page 2, which has no file, and for a null output
  // or work folder.
  EXPECT_EQ(PDF_Encode(output.data(), pages.data(), kDocument, 1, 2, CODEC_PDF_COLOR, work.data()), -1);
  EXPECT_EQ(PDF_Encode(nullptr, pages.data(), kDocument, 1, 1, CODEC_PDF_COLOR, work.data()), -1);
  EXPECT_EQ(PDF_Encode(output.data(), pages.data(), kDocument, 1, 1, CODEC_PDF_COLOR, nullptr), -1);
}

}  // namespace
}  // namespace dumel
