/*
 * Checks ReadImageHeader, which takes raw bytes and gives back a format with a width and height or
 * nothing, against hand-built JPEG and TIFF byte strings, and checks ImageDecodeBytes against the
 * one-decode memory budget. Small builders assemble the fixtures: Segment, Sof, SofOf and SosOf
 * for JPEG, and TiffWriter and Tiff for TIFF. Parameterised suites pair each fixture with the
 * header it should yield or with a refusal. Further tests cover every prefix of two headers, the
 * JPEG sampling and scan facts, the TIFF layout tags and the memory reckoning. The last tests
 * write pages through the test codecs into a temporary directory and read them back with
 * ReadImageFileHeader, including paths that are not regular readable files.
 */
#include "platform/image_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "page_maker.h"
#include "support/temp_dir.h"

namespace tallow {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given; an empty list gives an empty result.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- JPEG fixtures ----

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};

// A marker segment; its length field counts itself and |body|.
Bytes Segment(std::uint8_t marker, const Bytes& body) {
  // The length is written high byte first, as JPEG stores it; e.g. kApp1's 10-byte body gives 12,
  // written as 0x00 0x0C.
  const std::size_t length = body.size() + 2;
  Bytes out = {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A frame header of one 8-bit component.
Bytes Sof(std::uint8_t marker, int height, int width) {
  // The body holds precision 8, then height and then width, each high byte first, then one
  // component with id 1, sampling 0x11 and table 0; e.g. height 480 = 0x01E0 is written as 1,
  // 0xE0. With its marker and length the segment is 13 bytes.
  return Segment(marker, {8, static_cast<std::uint8_t>(height >> 8),
                          static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                          static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
}

// Bodies that read as 20 x 10 if taken for a frame header.
const Bytes kLookalikeBody = {8, 0, 10, 0, 20, 1, 1, 0x11, 0};
// The body begins with the bytes of a big-endian TIFF header, yet the cases that put it before a
// SOF still expect a JPEG size, so the reader must step over it by its length. It is 14 bytes
// long.
const Bytes kApp1 = Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42});
// A scan header of one component; the cases that place it before a SOF expect refusal.
const Bytes kSos = Segment(0xDA, {1, 1, 0, 0, 63, 0});

// ---- TIFF fixtures ----

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  // The value itself when it fits in the entry's four bytes, otherwise the offset where the values
  // lie.
  std::uint32_t value;
};

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;

// Appends integers to |bytes| in the byte order chosen at construction.
class TiffWriter {
 public:
  explicit TiffWriter(bool big) : big_(big) {}
  // Put keeps only the low byte of what it gets, so only the low 16 bits of |v| are written; e.g.
  // 0x1234 becomes 12 34 in big-endian and 34 12 in little-endian.
  void U16(std::uint32_t v) {
    Put(big_ ? v >> 8 : v);
    Put(big_ ? v : v >> 8);
  }
  // Splits the value into halves and writes each with U16, the high half first for big-endian;
  // e.g. 8 in little-endian becomes 08 00 00 00.
  void U32(std::uint32_t v) {
    U16(big_ ? v >> 16 : v & 0xFFFF);
    U16(big_ ? v & 0xFFFF : v >> 16);
  }
  void Put(std::uint32_t b) { bytes.push_back(static_cast<std::uint8_t>(b)); }
  // Public, so that Tiff can seed it with the byte-order mark and version before the writes.
  Bytes bytes;

 private:
  bool big_;
};

// A header and one directory at offset 8 (or at |ifd| when given), its
// entries' values held in the entries (or, for more than two SHORTs, the
// offset of their values).
Bytes Tiff(bool big, std::initializer_list<Entry> entries, std::uint32_t ifd = 8) {
  TiffWriter w(big);
  // 'MM' marks big-endian and 'II' little-endian, each followed by 42 in the matching order.
  if (big) {
    w.bytes = {'M', 'M', 0, 42};
  } else {
    w.bytes = {'I', 'I', 42, 0};
  }
  // The directory is always written right after this 8-byte header, whatever |ifd| says, so any
  // other offset points somewhere the directory is not. With two entries the file is 8 + 2 + 24 +
  // 4 = 38 bytes, so 37 is its last byte and 4096 lies past its end.
  w.U32(ifd);
  w.U16(static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    w.U16(e.tag);
    w.U16(e.type);
    w.U32(e.count);
    // One or two SHORTs fill the four-byte field as two 16-bit halves. The second half is always
    // 0, so a pair written with value 8 holds 8 and 0, and ShortPair expects the first of them as
    // the width.
    if (e.type == kShort && e.count <= 2) {
      w.U16(e.value);
      w.U16(0);
    } else {  // a LONG, or where the values are
      // For three or more SHORTs, or any LONG or RATIONAL, the four bytes are written as one
      // 32-bit number: the value of a single LONG, otherwise an offset.
      w.U32(e.value);
    }
  }
  w.U32(0);  // no next directory
  return w.bytes;
}

// Tag 256, by default a single SHORT; Height below uses tag 257.
Entry Width(std::uint32_t v, std::uint16_t type = kShort, std::uint32_t count = 1) {
  return {256, type, count, v};
}
Entry Height(std::uint32_t v, std::uint16_t type = kShort, std::uint32_t count = 1) {
  return {257, type, count, v};
}
const Entry kCompressionG4 = {259, kShort, 1, 4};

// ---- Cases ----

struct Case {
  const char* name;
  Bytes data;
  // An empty optional means the bytes must be refused.
  std::optional<ImageHeader> want;
};

// Lets gtest print a failing parameter by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

std::optional<ImageHeader> Jpeg(int width, int height) {
  return ImageHeader{ImageFormat::kJpeg, width, height};
}
std::optional<ImageHeader> TiffSize(int width, int height) {
  return ImageHeader{ImageFormat::kTiff, width, height};
}
const std::optional<ImageHeader> kRefused;

// |drop| must not exceed b.size(), since the unsigned subtraction would wrap.
Bytes Truncated(Bytes b, std::size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

// Markers 0xC4, 0xC8 and 0xCC lie in the 0xC0–0xCF frame range but carry kLookalikeBody, which
// would read as 20 x 10, so a reader taking them for frames reports the wrong size.
// TruncatedSegment is 2 + 14 + 13 = 29 bytes; less 15 it leaves 14, two bytes short of the APP1's
// end. In SofTooShortForSize a 4-byte SOF body ends inside the width, and the APP0 body 0, 20
// after it would complete a width of 20 only if the reader read past the segment.
std::vector<Case> JpegCases() {
  return {
      {"Sof0", Cat({kSoi, Sof(0xC0, 480, 640), kSos}), Jpeg(640, 480)},
      {"App1BeforeSof", Cat({kSoi, kApp1, Sof(0xC0, 2200, 1700), kSos}), Jpeg(1700, 2200)},
      {"ProgressiveSof2", Cat({kSoi, Sof(0xC2, 3508, 2480), kSos}), Jpeg(2480, 3508)},
      {"LastSofMarkerSof15", Cat({kSoi, Sof(0xCF, 3, 4), kSos}), Jpeg(4, 3)},
      {"FullSixteenBitWidth", Cat({kSoi, Sof(0xC1, 3, 0xFFFF)}), Jpeg(65535, 3)},
      {"FillBytesBeforeMarkers",
       Cat({kSoi, {0xFF, 0xFF, 0xFF}, kApp1, {0xFF, 0xFF}, Sof(0xC0, 10, 20)}), Jpeg(20, 10)},
      {"DhtBeforeSof", Cat({kSoi, Segment(0xC4, kLookalikeBody), Sof(0xC0, 300, 200)}),
       Jpeg(200, 300)},
      {"JpgAndDacBeforeSof",
       Cat({kSoi, Segment(0xC8, kLookalikeBody), Segment(0xCC, kLookalikeBody),
            Sof(0xC0, 300, 200)}),
       Jpeg(200, 300)},
      {"StandaloneMarkersHaveNoLength", Cat({kSoi, {0xFF, 0xD0, 0xFF, 0x01}, Sof(0xC0, 5, 6)}),
       Jpeg(6, 5)},
      {"SoiOnly", kSoi, kRefused},
      {"TruncatedSegment", Truncated(Cat({kSoi, kApp1, Sof(0xC0, 480, 640)}), 15), kRefused},
      {"TruncatedSof", Truncated(Cat({kSoi, Sof(0xC0, 480, 640)}), 1), kRefused},
      {"LengthCutInHalf", Cat({kSoi, {0xFF, 0xE0, 0x00}}), kRefused},
      {"SofTooShortForSize", Cat({kSoi, Segment(0xC0, {8, 0, 10, 0}), Segment(0xE0, {0, 20})}),
       kRefused},
      {"SegmentLengthZero", Cat({kSoi, {0xFF, 0xE0, 0x00, 0x00}, Sof(0xC0, 1, 1)}), kRefused},
      {"SegmentLengthOne", Cat({kSoi, {0xFF, 0xE0, 0x00, 0x01}, Sof(0xC0, 1, 1)}), kRefused},
      {"SosBeforeSof", Cat({kSoi, kSos, Sof(0xC0, 480, 640)}), kRefused},
      {"EoiBeforeSof", Cat({kSoi, kEoi, Sof(0xC0, 480, 640)}), kRefused},
      {"SecondSoi", Cat({kSoi, kSoi, Sof(0xC0, 480, 640)}), kRefused},
      {"ZeroHeightWaitsForDnl", Cat({kSoi, Sof(0xC0, 0, 640), kSos}), kRefused},
      {"ZeroWidth", Cat({kSoi, Sof(0xC0, 480, 0), kSos}), kRefused},
      {"NoMarkerWhereOneIsDue", Cat({kSoi, {0x00}, Sof(0xC0, 480, 640)}), kRefused},
      {"FillBytesToTheEnd", Cat({kSoi, {0xFF, 0xFF, 0xFF}}), kRefused},
  };
}

// TruncatedEntry keeps 38 - 5 = 33 bytes, which loses the last byte of the second entry, at
// 22..34. ShortValuesNotInEntry and LongValueNotInEntry hold an offset (10) rather than a value,
// because three SHORTs or two LONGs do not fit in four bytes. MixedTypes lists Height before Width
// and uses different types for them. LargestLong's width is too large for an int.
std::vector<Case> TiffCases() {
  return {
      {"LittleShort", Tiff(false, {Width(1728), Height(2292), kCompressionG4}),
       TiffSize(1728, 2292)},
      {"LittleLong", Tiff(false, {Width(2480, kLong), Height(3508, kLong)}), TiffSize(2480, 3508)},
      {"BigShort", Tiff(true, {Width(1728), Height(2292), kCompressionG4}), TiffSize(1728, 2292)},
      {"BigLong", Tiff(true, {Width(70000, kLong), Height(3, kLong)}), TiffSize(70000, 3)},
      {"MixedTypes", Tiff(true, {Height(300, kLong), Width(200)}), TiffSize(200, 300)},
      {"ShortPair", Tiff(false, {Width(8, kShort, 2), Height(9)}), TiffSize(8, 9)},
      {"LargestLong", Tiff(true, {Width(0xFFFFFFFFu, kLong), Height(1)}), kRefused},
      {"IfdOffsetPastTheEnd", Tiff(false, {Width(10), Height(10)}, 4096), kRefused},
      {"IfdOffsetAtLastByte", Tiff(false, {Width(10), Height(10)}, 37), kRefused},
      {"IfdOffsetZero", Tiff(false, {Width(10), Height(10)}, 0), kRefused},
      // Two entries and the next-directory offset are there, the third entry is not.
      {"EntryCountPastTheEnd",
       [] {
         Bytes b = Tiff(false, {Width(10), Height(10)});
         // The little-endian entry count sits at offset 8 with its low byte first. Three entries
         // would end at 8 + 2 + 36 = 46, past the 38 bytes there.
         b[8] = 3;
         return b;
       }(),
       kRefused},
      {"TruncatedEntry", Truncated(Tiff(true, {Width(10), Height(10)}), 5), kRefused},
      {"NoEntries", Tiff(false, {}), kRefused},
      {"MissingWidth", Tiff(false, {Height(10), kCompressionG4}), kRefused},
      {"MissingHeight", Tiff(true, {Width(10), kCompressionG4}), kRefused},
      {"ZeroWidth", Tiff(false, {Width(0), Height(10)}), kRefused},
      {"ZeroCount", Tiff(false, {Width(10, kShort, 0), Height(10)}), kRefused},
      {"ShortValuesNotInEntry", Tiff(false, {Width(10, kShort, 3), Height(10)}), kRefused},
      {"LongValueNotInEntry", Tiff(false, {Width(10, kLong, 2), Height(10)}), kRefused},
      {"RationalWidth", Tiff(false, {Width(10, kRational), Height(10)}), kRefused},
  };
}

// A page that declares more pixels than the writers take: no size, so that
// nothing asks for the memory it declares; up to the bounds, its size.
std::vector<Case> LimitCases() {
  constexpr int kSide = kMaxImageSide;
  // Integer division; the static_assert below holds only if the side divides the pixel limit
  // exactly, so that the at-limit case is exactly at the limit and one more row goes over it.
  constexpr int kRowsAtLimit = static_cast<int>(kMaxImagePixels / kMaxImageSide);
  static_assert(std::uint64_t{kSide} * kRowsAtLimit == kMaxImagePixels);
  // Bits per sample, compression, photometric interpretation and samples per pixel (TIFF tags 258,
  // 259, 262, 277) describe a three-sample page. The three bits-per-sample SHORTs are given offset
  // 0.
  const Entry rgb[] = {{258, kShort, 3, 0}, {259, kShort, 1, 1}, {262, kShort, 1, 2},
                       {277, kShort, 1, 3}};
  const auto rgbTiff = [&](std::uint32_t width, std::uint32_t height) {
    return Tiff(false, {Width(width, kLong), Height(height, kLong), rgb[0], rgb[1], rgb[2], rgb[3]});
  };
  // 40000 x 40000 is 1.6 billion pixels. The JPEG pair brackets the pixel limit: 16384 x 32768 =
  // 2^29 pixels is read, and 16385 rows is refused. The TIFF pairs do the same for the side limit
  // on either side.
  return {
      {"HugeTiffRgb", rgbTiff(40000, 40000), kRefused},
      {"HugeTiffG4", Tiff(true, {Width(40000, kLong), Height(40000, kLong), kCompressionG4}),
       kRefused},
      {"HugeJpeg", Cat({kSoi, Sof(0xC0, 65000, 65000), kSos}), kRefused},
      {"HugeProgressiveJpeg", Cat({kSoi, kApp1, Sof(0xC2, 65000, 65000), kSos}), kRefused},
      {"LargestJpeg", Cat({kSoi, Sof(0xC1, 0xFFFF, 0xFFFF)}), kRefused},
      {"TiffAtThePixelLimit", rgbTiff(kSide, kRowsAtLimit), TiffSize(kSide, kRowsAtLimit)},
      {"TiffOneRowAboveThePixelLimit", rgbTiff(kSide, kRowsAtLimit + 1), kRefused},
      {"TiffAtTheSideLimit", Tiff(false, {Width(kSide, kLong), Height(1, kLong)}),
       TiffSize(kSide, 1)},
      {"TiffAboveTheSideLimit", Tiff(false, {Width(kSide + 1, kLong), Height(1, kLong)}),
       kRefused},
      {"TiffHeightAboveTheSideLimit", Tiff(true, {Width(1), Height(kSide + 1, kLong)}), kRefused},
      {"JpegAtThePixelLimit", Cat({kSoi, Sof(0xC0, 16384, 32768), kSos}), Jpeg(32768, 16384)},
      {"JpegOneRowAboveThePixelLimit", Cat({kSoi, Sof(0xC2, 16385, 32768), kSos}), kRefused},
  };
}

// Only JPEG and TIFF are read: PNG and PDF signatures are refused. TiffHeaderCut is 7 bytes, one
// short of the 8-byte header. BigTiff carries version 43 where 42 is read. 'IM' matches neither
// byte-order mark.
std::vector<Case> OtherCases() {
  return {
      {"Empty", {}, kRefused},
      {"OneFF", {0xFF}, kRefused},
      {"Png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}, kRefused},
      {"Pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, kRefused},
      {"TiffHeaderCut", {'I', 'I', 42, 0, 8, 0, 0}, kRefused},
      {"BigTiff", {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}, kRefused},
      {"MixedByteOrderMark", {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, kRefused},
  };
}

class ImageHeaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImageHeaderTest, ReadsSizeOrRefuses) {
  const Case& c = GetParam();
  // Presence is compared first; the ASSERT ends the test on a mismatch, so |want| is dereferenced
  // only when both hold a value.
  const std::optional<ImageHeader> got = ReadImageHeader(c.data);
  ASSERT_EQ(got.has_value(), c.want.has_value());
  if (!got) return;
  EXPECT_EQ(got->format, c.want->format);
  EXPECT_EQ(got->width, c.want->width);
  EXPECT_EQ(got->height, c.want->height);
}

// Suite names may hold only letters, digits and underscores, and the case names keep to that.
// ZeroWidth appears twice but in separately prefixed instantiations.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Jpeg, ImageHeaderTest, ::testing::ValuesIn(JpegCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Tiff, ImageHeaderTest, ::testing::ValuesIn(TiffCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Limits, ImageHeaderTest, ::testing::ValuesIn(LimitCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Other, ImageHeaderTest, ::testing::ValuesIn(OtherCases()), CaseName);

// Every cut of a header that is needed whole is refused, and read within its
// bounds: each cut gets an allocation of its own size, so that the address
// sanitizer sees a read past it.
TEST(ImageHeaderCuts, EveryPrefixIsRefused) {
  // The TIFF's next-directory offset is not needed for the first image.
  for (const Bytes& whole :
       {Cat({kSoi, kApp1, Sof(0xC2, 480, 640)}),
        Truncated(Tiff(true, {kCompressionG4, Width(10), Height(20, kLong)}), 4)}) {
    // The JPEG is 2 + 14 + 13 = 29 bytes, so prefixes 0 to 28 are tried. The TIFF has three
    // entries, 8 + 2 + 36 + 4 = 50 bytes, less its 4-byte next offset: 46 bytes. The final check
    // on the whole shows that each refusal came from the cut.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(ReadImageHeader(cut)) << "prefix of " << n;
    }
    EXPECT_TRUE(ReadImageHeader(whole));
  }
}

// ---- Coding ----

// A frame header of one component for each sampling byte (h << 4 | v).
Bytes SofOf(std::uint8_t marker, int height, int width, std::initializer_list<std::uint8_t> sampling) {
  // Width and height are written high byte first; the component count is the number of sampling
  // bytes given.
  Bytes body = {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                static_cast<std::uint8_t>(sampling.size())};
  std::uint8_t id = 1;
  // Components get ids 1, 2, 3 and so on, each with its sampling byte and table 0. For kYcc420 the
  // body is 6 + 9 = 15 bytes and the length 17.
  for (std::uint8_t factors : sampling) body.insert(body.end(), {id++, factors, 0});
  return Segment(marker, body);
}

// A scan header of |count| components.
Bytes SosOf(int count) {
  // The count byte, then an (id, table) pair for ids 1..count to match SofOf, then spectral start
  // 0, end 63 and approximation 0.
  Bytes body = {static_cast<std::uint8_t>(count)};
  for (int i = 1; i <= count; ++i) body.insert(body.end(), {static_cast<std::uint8_t>(i), 0});
  body.insert(body.end(), {0, 63, 0});
  return Segment(0xDA, body);
}

// Tables that may come between frame and scan: a DHT body of 17 zero bytes (a table byte and 16
// zero code counts), a DQT of one 8-bit table (65 bytes) and a DRI of interval 8.
const Bytes kDht = Segment(0xC4, Bytes(17, 0));
const Bytes kDqt = Segment(0xDB, Bytes(65, 1));
const Bytes kDri = Segment(0xDD, {0, 8});
// The first component sampled 2 x 2, the other two 1 x 1.
const std::initializer_list<std::uint8_t> kYcc420 = {0x22, 0x11, 0x11};

struct JpegCodingCase {
  const char* name;
  Bytes data;
  // The component count the frame header declares.
  int components;
  std::vector<std::uint8_t> sampling;  // h << 4 | v of the first components
  // Whether the header is expected to report that the whole picture's coefficients must be held.
  bool wholeCoefficients;
};

std::ostream& operator<<(std::ostream& os, const JpegCodingCase& c) { return os << c.name; }

class JpegCodingTest : public ::testing::TestWithParam<JpegCodingCase> {};

// Every case's first frame is 1654 x 2339. ComponentsCutShort writes these by hand as 0x0676 and
// 0x0923.
TEST_P(JpegCodingTest, ReadsComponentsAndWhetherTheWholePictureIsHeld) {
  const JpegCodingCase& c = GetParam();
  const std::optional<ImageHeader> got = ReadImageHeader(c.data);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width, 1654);
  EXPECT_EQ(got->height, 2339);
  EXPECT_EQ(got->jpeg.components, c.components);
  // Only as many components as |sampling| lists are checked; an empty list checks none.
  for (std::size_t i = 0; i < c.sampling.size(); ++i) {
    EXPECT_EQ(got->jpeg.hSampling[i], c.sampling[i] >> 4) << "component " << i;
    EXPECT_EQ(got->jpeg.vSampling[i], c.sampling[i] & 0x0F) << "component " << i;
  }
  EXPECT_EQ(got->jpeg.wholeCoefficients, c.wholeCoefficients);
}

// Sequential frames (0xC0, 0xC1, 0xC9) whose first scan names every component give false.
// Progressive, lossless and hierarchical frames give true, as do sequential ones whose scans are
// unseen or split. ScanHeaderCut's scan segment is 12 bytes; cutting 8 leaves only its marker,
// length and two body bytes. In SecondFrame the 10 x 10 frame after the first changes nothing.
std::vector<JpegCodingCase> JpegCodingCases() {
  return {
      {"InterleavedBaseline", Cat({kSoi, SofOf(0xC0, 2339, 1654, kYcc420), SosOf(3)}), 3,
       {0x22, 0x11, 0x11}, false},
      {"TablesBeforeTheFirstScan",
       Cat({kSoi, kApp1, SofOf(0xC0, 2339, 1654, kYcc420), kDht, kDqt, kDri, {0xFF, 0xFF}, SosOf(3)}),
       3, {0x22, 0x11, 0x11}, false},
      {"ExtendedSequential", Cat({kSoi, SofOf(0xC1, 2339, 1654, {0x11}), SosOf(1)}), 1, {0x11}, false},
      {"ArithmeticSequential", Cat({kSoi, SofOf(0xC9, 2339, 1654, kYcc420), SosOf(3)}), 3,
       {0x22, 0x11, 0x11}, false},
      {"Progressive", Cat({kSoi, SofOf(0xC2, 2339, 1654, kYcc420), SosOf(3)}), 3,
       {0x22, 0x11, 0x11}, true},
      {"ArithmeticProgressive", Cat({kSoi, SofOf(0xCA, 2339, 1654, {0x11}), SosOf(1)}), 1, {0x11},
       true},
      {"Lossless", Cat({kSoi, SofOf(0xC3, 2339, 1654, {0x11, 0x11, 0x11}), SosOf(3)}), 3, {}, true},
      {"Hierarchical", Cat({kSoi, SofOf(0xC5, 2339, 1654, {0x11}), SosOf(1)}), 1, {}, true},
      // One component a scan: the decoder waits for the last one.
      {"ScansOfOneComponent", Cat({kSoi, SofOf(0xC0, 2339, 1654, {0x11, 0x11, 0x11}), SosOf(1)}), 3,
       {0x11, 0x11, 0x11}, true},
      {"CmykBaseline", Cat({kSoi, SofOf(0xC0, 2339, 1654, {0x11, 0x11, 0x11, 0x11}), SosOf(4)}), 4,
       {0x11, 0x11, 0x11, 0x11}, false},
      // Where the scans cannot be seen, the worst is assumed.
      {"NoScanHeader", Cat({kSoi, SofOf(0xC0, 2339, 1654, kYcc420)}), 3, {0x22, 0x11, 0x11}, true},
      {"EndBeforeTheScan", Cat({kSoi, SofOf(0xC0, 2339, 1654, kYcc420), kEoi, SosOf(3)}), 3, {}, true},
      {"SecondFrame",
       Cat({kSoi, SofOf(0xC0, 2339, 1654, kYcc420), SofOf(0xC0, 10, 10, {0x11}), SosOf(1)}), 3, {},
       true},
      {"ScanHeaderCut", Truncated(Cat({kSoi, SofOf(0xC0, 2339, 1654, kYcc420), SosOf(3)}), 8), 3, {},
       true},
      {"GarbageAfterTheFrame", Cat({kSoi, SofOf(0xC0, 2339, 1654, kYcc420), {0x12, 0x34}}), 3, {},
       true},
      // A frame header that does not hold its components has none.
      {"ComponentsCutShort",
       Cat({kSoi, Segment(0xC0, {8, 0x09, 0x23, 0x06, 0x76, 3, 1, 0x22, 0}), SosOf(3)}), 0, {},
       true},
      {"ElevenComponents",
       Cat({kSoi,
            SofOf(0xC0, 2339, 1654,
                  {0x12, 0x21, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x44}),
            SosOf(11)}),
       11, {0x12, 0x21, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13}, false},
  };
}

std::string JpegCodingName(const ::testing::TestParamInfo<JpegCodingCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Headers, JpegCodingTest, ::testing::ValuesIn(JpegCodingCases()),
                         JpegCodingName);

TEST(TiffCoding, ReadsTheTagsOfLayoutAndCompression) {
  struct CodingCase {
    const char* name;
    Bytes data;
    TiffCoding want;
  };
  // Bits per sample 8, 8, 8 where the entry points, right after the
  // directory of |entries| entries.
  const auto withBits = [](bool big, std::initializer_list<Entry> entries) {
    // Tiff writes nothing after the next-directory offset, so the three 8s appended here begin
    // exactly at bitsAt(entry count).
    Bytes b = Tiff(big, entries);
    TiffWriter w(big);
    for (int i = 0; i < 3; ++i) w.U16(8);
    b.insert(b.end(), w.bytes.begin(), w.bytes.end());
    return b;
  };
  const auto bitsAt = [](std::size_t entries) {
    // An 8-byte header, a 2-byte count, 12 bytes per entry and a 4-byte next offset; bitsAt(7) = 8
    // + 2 + 84 + 4 = 98, and Width, Height and the five rgbStrips make seven entries.
    return static_cast<std::uint32_t>(8 + 2 + entries * 12 + 4);
  };
  // Bits per sample point at offset 98, compression 8, three samples per pixel, 64 rows per strip
  // and planar configuration 1.
  const Entry rgbStrips[] = {{258, kShort, 3, bitsAt(7)}, {259, kShort, 1, 8}, {277, kShort, 1, 3},
                             {278, kLong, 1, 64}, {284, kShort, 1, 1}};
  const CodingCase cases[] = {
      {"defaults", Tiff(false, {Width(10), Height(10)}), TiffCoding{}},
      {"Group 4 in one strip", Tiff(true, {Width(1728), Height(2292), kCompressionG4, {278, kLong, 1, 2292}}),
       TiffCoding{4, 1, 1, 1, 2292, 0, 0}},
      {"RGB Deflate in strips",
       withBits(false, {Width(2480), Height(3508), rgbStrips[0], rgbStrips[1], rgbStrips[2],
                        rgbStrips[3], rgbStrips[4]}),
       TiffCoding{8, 8, 3, 1, 64, 0, 0}},
      {"RGB Deflate in strips, big-endian",
       withBits(true, {Width(2480), Height(3508), rgbStrips[0], rgbStrips[1], rgbStrips[2],
                       rgbStrips[3], rgbStrips[4]}),
       TiffCoding{8, 8, 3, 1, 64, 0, 0}},
      {"tiles in separate planes",
       Tiff(false, {Width(2480), Height(3508), {258, kShort, 1, 16}, {277, kShort, 1, 4},
                    {284, kShort, 1, 2}, {322, kLong, 1, 256}, {323, kShort, 1, 512}}),
       TiffCoding{1, 16, 4, 2, 0xFFFFFFFFu, 256, 512}},
      // Values that cannot be read leave the defaults; the first of a
      // repeated tag counts.
      {"bits past the file's end",
       Tiff(false, {Width(10), Height(10), {258, kShort, 3, 4000}, {259, kShort, 1, 5}}),
       TiffCoding{5, 1, 1, 1, 0xFFFFFFFFu, 0, 0}},
      {"a rational rows per strip", Tiff(false, {Width(10), Height(10), {278, kRational, 1, 8}}),
       TiffCoding{}},
      {"repeated compression",
       Tiff(false, {Width(10), Height(10), {259, kShort, 1, 32946}, {259, kShort, 1, 1}}),
       TiffCoding{32946, 1, 1, 1, 0xFFFFFFFFu, 0, 0}},
  };
  // SCOPED_TRACE names the case in any failure. The ASSERT stops the whole test at the first case
  // whose header is not read.
  for (const CodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ImageHeader> got = ReadImageHeader(c.data);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tiff.compression, c.want.compression);
    EXPECT_EQ(got->tiff.bitsPerSample, c.want.bitsPerSample);
    EXPECT_EQ(got->tiff.samplesPerPixel, c.want.samplesPerPixel);
    EXPECT_EQ(got->tiff.planarConfig, c.want.planarConfig);
    EXPECT_EQ(got->tiff.rowsPerStrip, c.want.rowsPerStrip);
    EXPECT_EQ(got->tiff.tileWidth, c.want.tileWidth);
    EXPECT_EQ(got->tiff.tileLength, c.want.tileLength);
  }
}

// ---- The memory of a decode ----

// Pages as the device sends them, pages of other sound kinds, and pages
// whose headers declare what their few bytes do not hold: whether decoding
// each at |reduction| fits the memory one decode may take.
struct BudgetCase {
  const char* name;
  Bytes data;
  // The divisor applied to each side, rounded up, as NoLessThanWhatTheDecodersHold reckons it:
  // 23170 at 8 gives 2897.
  int reduction;
  bool within;
};

std::ostream& operator<<(std::ostream& os, const BudgetCase& c) { return os << c.name; }

// A frame, a DHT and one scan naming every component, so a sequential frame here is interleaved.
Bytes JpegPage(std::uint8_t marker, int height, int width, std::initializer_list<std::uint8_t> sampling) {
  return Cat({kSoi, SofOf(marker, height, width, sampling), kDht, SosOf(static_cast<int>(sampling.size()))});
}

// An 8-bit TIFF of |samples| samples a pixel, |compression|, in strips of
// |rowsPerStrip| rows.
Bytes TiffPage(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
               std::uint32_t compression, std::uint32_t rowsPerStrip) {
  // Despite the name, a single-sample page gets 1 bit per sample and other pages 8. The bits are
  // given as one SHORT whatever the sample count.
  return Tiff(false, {Width(width, kLong), Height(height, kLong), {258, kShort, 1, samples == 1 ? 1u : 8u},
                      {259, kShort, 1, compression}, {277, kShort, 1, samples},
                      {278, kLong, 1, rowsPerStrip}});
}

// Two bytes per coefficient: 11000² x 2 = 242,000,000 bytes fits and 12000² x 2 = 288,000,000 does
// not, so the budget lies between what these two reckon to. 23170² = 536,848,900, just under 2^29.
// The small hostile TIFFs declare 2^20 x 2^20 tiles, or 65535 samples of 65535 bits, on a 100 x
// 100 page.
std::vector<BudgetCase> BudgetCases() {
  constexpr std::uint8_t kSof0 = 0xC0, kSof2 = 0xC2;
  // Three components, none subsampled.
  const std::initializer_list<std::uint8_t> full = {0x11, 0x11, 0x11};
  const std::initializer_list<std::uint8_t> cmyk = {0x11, 0x11, 0x11, 0x11};
  return {
      // A4 at 600 dpi, colour, drawn at full size or made smaller.
      {"ColourA4At600DpiWhole", JpegPage(kSof0, 7016, 4960, kYcc420), 1, true},
      {"ColourA4At600DpiSmaller", JpegPage(kSof0, 7016, 4960, kYcc420), 8, true},
      {"CmykA4At600DpiWhole", JpegPage(kSof0, 7016, 4960, cmyk), 1, true},
      {"ProgressiveColourA4At600Dpi", JpegPage(kSof2, 7016, 4960, kYcc420), 4, true},
      {"ProgressiveFullColourA4At600Dpi", JpegPage(kSof2, 7016, 4960, full), 4, true},
      {"ProgressiveGreyOf242MegabytesOfCoefficients", JpegPage(kSof2, 11000, 11000, {0x11}), 8,
       true},
      {"ProgressiveGreyOf288MegabytesOfCoefficients", JpegPage(kSof2, 12000, 12000, {0x11}), 8,
       false},
      // A baseline page of 2^29 pixels is drawn smaller only.
      {"BaselineAtThePixelLimitMadeSmaller", JpegPage(kSof0, 16384, 32768, kYcc420), 8, true},
      {"BaselineAtThePixelLimitWhole", JpegPage(kSof0, 16384, 32768, kYcc420), 1, false},
      {"HostileProgressiveCmyk", JpegPage(kSof2, 23170, 23170, cmyk), 8, false},
      {"HostileProgressive", JpegPage(kSof2, 23170, 23170, full), 8, false},
      {"HostileProgressive420", JpegPage(kSof2, 23170, 23170, kYcc420), 8, false},
      {"HostileScansOfOneComponent", Cat({kSoi, SofOf(kSof0, 23170, 23170, full), SosOf(1)}), 8,
       false},
      // Whatever the decoder would refuse is never tried.
      {"SamplingFactorZero", JpegPage(kSof0, 100, 100, {0x10}), 1, false},
      {"SamplingFactorFive", JpegPage(kSof0, 100, 100, {0x51}), 1, false},
      {"ElevenComponents", JpegPage(kSof0, 100, 100, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                       0x11, 0x11, 0x11, 0x11}),
       1, false},
      {"ComponentsCutShort",
       Cat({kSoi, Segment(kSof0, {8, 0, 100, 0, 100, 3, 1, 0x22, 0}), SosOf(3)}), 1, false},
      // TIFF pages are decoded whole.
      {"Group4A4At300Dpi", TiffPage(2480, 3508, 1, 4, 3508), 8, true},
      {"RgbA4At300DpiInStrips", TiffPage(2480, 3508, 3, 8, 8), 8, true},
      {"HostileDeflateRgbOneStrip", TiffPage(16000, 16000, 3, 8, 16000), 8, false},
      {"HostileRawRgbInStrips", TiffPage(16000, 16000, 3, 1, 16), 8, false},
      {"SmallPageOfHugeTiles",
       Tiff(false, {Width(100), Height(100), {258, kShort, 1, 8}, {277, kShort, 1, 3},
                    {322, kLong, 1, 1u << 20}, {323, kLong, 1, 1u << 20}}),
       1, false},
      {"SmallPageOfHugeSamples",
       Tiff(false, {Width(100), Height(100), {258, kShort, 1, 65535}, {277, kShort, 1, 65535}}), 1,
       false},
      {"SmallJpegCompressedPage", TiffPage(1000, 1000, 3, 7, 1000), 1, true},
  };
}

class DecodeBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(DecodeBudgetTest, FitsTheMemoryOfOneDecodeOrNot) {
  const BudgetCase& c = GetParam();
  const std::optional<ImageHeader> header = ReadImageHeader(c.data);
  ASSERT_TRUE(header);
  // The data size is passed as well as the header and the reduction.
  const std::uint64_t bytes = ImageDecodeBytes(*header, c.data.size(), c.reduction);
  // The reckoned size is printed in MiB (>> 20) when the expectation fails.
  EXPECT_EQ(bytes <= kMaxImageDecodeBytes, c.within) << (bytes >> 20) << " MiB";
}

std::string BudgetName(const ::testing::TestParamInfo<BudgetCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Pages, DecodeBudgetTest, ::testing::ValuesIn(BudgetCases()), BudgetName);

// The reckoning is from above: no less than what the decoders are known to
// hold. A progressive frame's coefficients, two bytes for each sample of
// each component, whatever the reduction; a TIFF's RGBA raster and the RGB
// picture copied from it; a sequential frame's picture at the reduction.
TEST(DecodeBudget, NoLessThanWhatTheDecodersHold) {
  // An unread header reckons as 0, so EXPECT_GE fails on it instead of dereferencing an empty
  // optional.
  const auto bytes = [](const Bytes& data, int reduction) {
    const std::optional<ImageHeader> header = ReadImageHeader(data);
    return header ? ImageDecodeBytes(*header, data.size(), reduction) : 0;
  };
  // 23170² = 536,848,900, just under 2^29 pixels.
  constexpr std::uint64_t kSide = 23170;
  for (int reduction : {1, 2, 4, 8}) {
    SCOPED_TRACE(reduction);
    // Four components, each at full size, two bytes a sample.
    EXPECT_GE(bytes(JpegPage(0xC2, kSide, kSide, {0x11, 0x11, 0x11, 0x11}), reduction),
              kSide * kSide * 4 * 2);
    // The luma at full size plus two chroma planes of 11585 x 11585, two bytes a sample each.
    EXPECT_GE(bytes(JpegPage(0xC2, kSide, kSide, kYcc420), reduction),
              kSide * kSide * 2 + 2 * (kSide / 2) * (kSide / 2) * 2);
    // Rounds up: at reduction 8, (23170 + 7) / 8 = 2897 per side.
    const std::uint64_t out = (kSide + reduction - 1) / reduction;
    EXPECT_GE(bytes(JpegPage(0xC0, kSide, kSide, kYcc420), reduction), out * out * 3);
    // 16000² x 10 = 2,560,000,000 bytes.
    EXPECT_GE(bytes(TiffPage(16000, 16000, 3, 8, 16000), reduction),
              std::uint64_t{16000} * 16000 * (4 + 3 + 3));
  }
  // A sequential frame's rows are few: a smaller picture takes less.
  EXPECT_LT(bytes(JpegPage(0xC0, kSide, kSide, kYcc420), 8), bytes(JpegPage(0xC0, kSide, kSide, kYcc420), 4));
}

// ---- Files ----

class ImageFileHeaderTest : public ::testing::Test {
 protected:
  test::TempDir scratch_;
  // scratch_ is declared first, so it is built before dir_ reads its Path().
  fs::path dir_ = scratch_.Path();
};

TEST_F(ImageFileHeaderTest, ReadsPagesMadeByTheCodecs) {
  struct PageCase {
    const char* file;
    ImageFormat format;
    int width;
    int height;
  };
  // The literal is split so that the hex escape does not take the following '2' as one more hex
  // digit.
  const PageCase pages[] = {
      {"page-1.jpg", ImageFormat::kJpeg, 123, 45},
      {"Seite-\xC3\xBC" "2.jpg", ImageFormat::kJpeg, 31, 257},  // non-ASCII name
      {"page-3.tif", ImageFormat::kTiff, 1728, 77},
  };
  {
    // The writers share one description: the second JPEG keeps the first's settings except its
    // size and the progressive flag.
    test::JpegPage jpeg;
    jpeg.width = 123;
    jpeg.height = 45;
    test::WriteBytes((dir_ / pages[0].file).string(), test::MakeJpeg(jpeg));
    jpeg.width = 31;
    jpeg.height = 257;
    jpeg.progressive = true;
    test::WriteBytes((dir_ / pages[1].file).string(), test::MakeJpeg(jpeg));
    test::TiffPage tiff;  // Group 4, as black-and-white pages come
    tiff.width = 1728;
    tiff.height = 77;
    test::WriteTiff((dir_ / pages[2].file).string(), tiff);
  }
  for (const PageCase& page : pages) {
    SCOPED_TRACE(page.file);
    // The UTF-16 form of the path carries the non-ASCII name through to the reader.
    const std::optional<ImageHeader> got = ReadImageFileHeader((dir_ / page.file).u16string());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->format, page.format);
    EXPECT_EQ(got->width, page.width);
    EXPECT_EQ(got->height, page.height);
  }
}

// The coding as the codecs write it.
TEST_F(ImageFileHeaderTest, ReadsTheCodingOfPagesMadeByTheCodecs) {
  const auto header = [&](const std::string& name) {
    return ReadImageFileHeader((dir_ / name).u16string());
  };
  test::JpegPage jpeg;  // three components, the chroma halved both ways
  test::WriteBytes((dir_ / "baseline.jpg").string(), test::MakeJpeg(jpeg));
  jpeg.progressive = true;
  test::WriteBytes((dir_ / "progressive.jpg").string(), test::MakeJpeg(jpeg));
  // Reset, so that the CMYK page is baseline and expected not to need its whole coefficients.
  jpeg.progressive = false;
  jpeg.components = 4;
  test::WriteBytes((dir_ / "cmyk.jpg").string(), test::MakeJpeg(jpeg));
  for (const auto& [name, whole] : {std::pair{"baseline.jpg", false}, std::pair{"progressive.jpg", true}}) {
    SCOPED_TRACE(name);
    const std::optional<ImageHeader> got = header(name);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->jpeg.components, 3);
    EXPECT_EQ(got->jpeg.hSampling[0], 2);
    EXPECT_EQ(got->jpeg.vSampling[0], 2);
    // Only the third component's horizontal factor is checked among the chroma.
    EXPECT_EQ(got->jpeg.hSampling[2], 1);
    EXPECT_EQ(got->jpeg.wholeCoefficients, whole);
  }
  const std::optional<ImageHeader> cmyk = header("cmyk.jpg");
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(cmyk->jpeg.components, 4);
  EXPECT_FALSE(cmyk->jpeg.wholeCoefficients);

  test::TiffPage tiff;
  tiff.width = 300;
  tiff.height = 200;
  tiff.compression = 8;  // Deflate
  tiff.photometric = 2;  // RGB
  tiff.bitsPerSample = 8;
  tiff.samplesPerPixel = 3;
  tiff.rowsPerStrip = 16;
  test::WriteTiff((dir_ / "strips.tif").string(), tiff);
  // The same description plus a tile size, so tiles.tif keeps the Deflate RGB settings of
  // strips.tif.
  tiff.tileSize = 64;
  test::WriteTiff((dir_ / "tiles.tif").string(), tiff);
  const std::optional<ImageHeader> strips = header("strips.tif");
  ASSERT_TRUE(strips);
  EXPECT_EQ(strips->tiff.compression, 8u);
  EXPECT_EQ(strips->tiff.bitsPerSample, 8u);
  EXPECT_EQ(strips->tiff.samplesPerPixel, 3u);
  EXPECT_EQ(strips->tiff.rowsPerStrip, 16u);
  EXPECT_EQ(strips->tiff.tileWidth, 0u);
  const std::optional<ImageHeader> tiles = header("tiles.tif");
  ASSERT_TRUE(tiles);
  EXPECT_EQ(tiles->tiff.tileWidth, 64u);
  EXPECT_EQ(tiles->tiff.tileLength, 64u);
}

TEST_F(ImageFileHeaderTest, RefusesWhatIsNotARegularReadableFile) {
  // A regular file with no bytes.
  test::WriteBytes((dir_ / "empty.jpg").string(), "");
  // No writer ever opens this FIFO, so opening it for reading in blocking mode would wait forever.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
  // A directory whose name looks like a JPEG.
  fs::create_directories(dir_ / "folder.jpg");
  // A name cut at a NUL would name the readable page before it.
  test::JpegPage jpeg;
  test::WriteBytes((dir_ / "a").string(), test::MakeJpeg(jpeg));
  // Appending the NUL and "b" keeps them in the string's length, so only a reader that stops at
  // the NUL finds file "a".
  const WString cutAtNul = (dir_ / "a").u16string() + u'\0' + u"b";

  for (const WString& path : {(dir_ / "missing.jpg").u16string(),
                              (dir_ / "empty.jpg").u16string(),
                              (dir_ / "pipe.jpg").u16string(),  // must not block either
                              (dir_ / "folder.jpg").u16string(), cutAtNul, WString()}) {
    // ToAnsi turns the UTF-16 path into a printable message.
    EXPECT_FALSE(ReadImageFileHeader(path)) << ToAnsi(path);
  }
  // File "a" itself reads, so the refusal of cutAtNul comes from the NUL, not from the page.
  EXPECT_TRUE(ReadImageFileHeader((dir_ / "a").u16string()));
}

}  // namespace
}  // namespace tallow
