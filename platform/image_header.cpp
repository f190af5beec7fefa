#include "platform/image_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "platform/tiff_bytes.h"

namespace tallow {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::optional<ImageHeader> Sized(ImageFormat format, std::uint64_t width, std::uint64_t height) {
  // Within the sides, the product cannot overflow.
  if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide ||
      width * height > kMaxImagePixels) {
    return std::nullopt;
  }
  return ImageHeader{format, static_cast<int>(width), static_cast<int>(height)};
}

// ---- JPEG ----

std::uint16_t Big16(Bytes data, std::size_t at) {
  return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

// SOF0..SOF15; C4, C8 and CC share the range but are DHT, JPG and DAC.
bool IsStartOfFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Baseline and extended sequential frames, Huffman or arithmetic coded: the
// ones that may be decoded a few rows of blocks at a time.
bool IsSequential(std::uint8_t marker) {
  return marker == 0xC0 || marker == 0xC1 || marker == 0xC9;
}

constexpr std::uint8_t kStartOfScan = 0xDA;

// The components of the frame header whose length field is at |at|.
void ReadComponents(Bytes data, std::size_t at, std::size_t length, JpegCoding& coding) {
  const int count = data[at + 7];
  // Each component: its id, its sampling factors, its table.
  if (length != 8 + std::size_t{3} * count) return;
  coding.components = count;
  for (int i = 0; i < count && i < kMaxJpegComponents; ++i) {
    const std::uint8_t factors = data[at + 8 + 3 * static_cast<std::size_t>(i) + 1];
    coding.hSampling[static_cast<std::size_t>(i)] = factors >> 4;
    coding.vSampling[static_cast<std::size_t>(i)] = factors & 0x0F;
  }
}

// The size from the frame header; then, for a sequential frame, the segments
// up to the first scan header, which tells whether the scans are
// interleaved.
std::optional<ImageHeader> ReadJpeg(Bytes data) {
  std::optional<ImageHeader> header;  // once the frame header is read
  // Where the walk ends before the first scan header, the scans are not
  // known, and the worst is assumed of them.
  const auto unknownScans = [&]() -> std::optional<ImageHeader> {
    if (header) header->jpeg.wholeCoefficients = true;
    return header;
  };
  std::size_t at = 2;  // past SOI
  for (;;) {
    if (at >= data.size() || data[at] != 0xFF) return unknownScans();
    while (at < data.size() && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= data.size()) return unknownScans();
    const std::uint8_t marker = data[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // A stuffed zero, a second SOI or EOI: the size, or the scans, are not
    // known and the decoder would fail too.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return unknownScans();
    if (data.size() - at < 2) return unknownScans();
    const std::size_t length = Big16(data, at);  // counts its own two bytes
    if (length < 2 || length > data.size() - at) return unknownScans();
    if (marker == kStartOfScan) {
      // Scan data before any frame header: the decoder fails.
      if (!header) return std::nullopt;
      if (length < 3) return unknownScans();
      // A scan of fewer components than the frame's is followed by others,
      // and the decoder keeps the whole picture until they have come.
      header->jpeg.wholeCoefficients =
          header->jpeg.components == 0 || data[at + 2] < header->jpeg.components;
      return header;
    }
    if (IsStartOfFrame(marker)) {
      if (header) return unknownScans();  // a second frame: the decoder fails
      // Precision, height, width, component count.
      if (length < 8) return std::nullopt;
      // A zero height is left to a later DNL marker, which we do not follow.
      header = Sized(ImageFormat::kJpeg, Big16(data, at + 5), Big16(data, at + 3));
      if (!header) return std::nullopt;
      ReadComponents(data, at, length, header->jpeg);
      // Progressive, lossless and hierarchical frames keep the whole picture.
      if (!IsSequential(marker)) return unknownScans();
    }
    at += length;
  }
}

// ---- TIFF ----

constexpr std::uint16_t kTagImageWidth = 256;
constexpr std::uint16_t kTagImageLength = 257;
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kIfdEntrySize = 12;

// The value of a size entry when it is a SHORT or LONG held in the entry
// itself; 0 (never a valid size) otherwise.
std::uint32_t SizeValue(const TiffBytes& tiff, std::size_t entry) {
  const std::uint16_t type = tiff.U16(entry + 2);
  const std::uint32_t count = tiff.U32(entry + 4);
  const bool held = (type == TiffBytes::kTypeShort && count >= 1 && count <= 2) ||
                    (type == TiffBytes::kTypeLong && count == 1);
  return held ? tiff.ValueAt(entry, 0).value_or(0) : 0;
}

std::optional<ImageHeader> ReadTiff(Bytes data, bool bigEndian) {
  const TiffBytes tiff(data, bigEndian);
  const std::uint64_t ifd = tiff.U32(4);
  // Offset 0 means no image at all; the header's own bytes cannot be one.
  if (ifd < kTiffHeaderSize || ifd > data.size() || data.size() - ifd < 2) return std::nullopt;
  const std::uint64_t count = tiff.U16(ifd);
  const std::uint64_t first = ifd + 2;
  if (count * kIfdEntrySize > data.size() - first) return std::nullopt;

  std::uint32_t width = 0, height = 0;
  bool haveWidth = false, haveHeight = false;
  TiffCoding coding;
  // The tags of the coding, each taken once.
  struct CodingTag {
    std::uint16_t tag;
    std::uint32_t TiffCoding::*field;
    bool seen = false;
  };
  CodingTag codingTags[] = {
      {258, &TiffCoding::bitsPerSample}, {259, &TiffCoding::compression},
      {277, &TiffCoding::samplesPerPixel}, {278, &TiffCoding::rowsPerStrip},
      {284, &TiffCoding::planarConfig}, {322, &TiffCoding::tileWidth},
      {323, &TiffCoding::tileLength},
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t entry = first + i * kIfdEntrySize;
    const std::uint16_t tag = tiff.U16(entry);
    // The first of repeated tags counts.
    if (tag == kTagImageWidth && !haveWidth) {
      width = SizeValue(tiff, entry);
      haveWidth = true;
    } else if (tag == kTagImageLength && !haveHeight) {
      height = SizeValue(tiff, entry);
      haveHeight = true;
    }
    for (CodingTag& t : codingTags) {
      if (t.tag != tag || t.seen) continue;
      t.seen = true;
      // The first value, held in the entry or where it points.
      if (const std::optional<std::uint32_t> value = tiff.ValueAt(entry, 0)) {
        coding.*t.field = *value;
      }
    }
  }
  std::optional<ImageHeader> header = Sized(ImageFormat::kTiff, width, height);
  if (header) header->tiff = coding;
  return header;
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<ImageHeader> ReadImageHeader(std::span<const std::uint8_t> data) {
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ReadJpeg(data);
  if (data.size() >= kTiffHeaderSize) {
    if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) {
      return ReadTiff(data, false);
    }
    if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) {
      return ReadTiff(data, true);
    }
  }
  return std::nullopt;
}

namespace {

using Count = std::uint64_t;
constexpr Count kUnknownBytes = std::numeric_limits<Count>::max();

// Saturating, so that any header gives an answer from above.
Count Add(Count a, Count b) { return a > kUnknownBytes - b ? kUnknownBytes : a + b; }
Count Mul(Count a, Count b) { return b != 0 && a > kUnknownBytes / b ? kUnknownBytes : a * b; }
Count CeilDiv(Count a, Count b) { return a / b + (a % b != 0 ? 1 : 0); }
Count RoundUp(Count a, Count multiple) { return Mul(CeilDiv(a, multiple), multiple); }

// The decoders' own tables and state, and the picture object's.
constexpr Count kDecoderOverhead = Count{1} << 20;
// A block of 64 coefficients of two bytes.
constexpr Count kBlockBytes = 128;

Count JpegDecodeBytes(const ImageHeader& header, int reduction) {
  const JpegCoding& coding = header.jpeg;
  if (coding.components < 1 || coding.components > kMaxJpegComponents) return kUnknownBytes;
  Count hMax = 0, vMax = 0;
  for (int i = 0; i < coding.components; ++i) {
    const Count h = coding.hSampling[static_cast<std::size_t>(i)];
    const Count v = coding.vSampling[static_cast<std::size_t>(i)];
    // The decoder refuses other factors.
    if (h < 1 || h > 4 || v < 1 || v > 4) return kUnknownBytes;
    hMax = std::max(hMax, h);
    vMax = std::max(vMax, v);
  }
  const Count width = static_cast<Count>(header.width);
  const Count height = static_cast<Count>(header.height);
  // The decoder scales by eighths at best.
  const Count scale = static_cast<Count>(std::clamp(reduction, 1, 8));
  const Count outWidth = CeilDiv(width, scale);
  const Count outHeight = CeilDiv(height, scale);
  // The picture, and a row as decoded (four bytes a pixel for CMYK).
  Count bytes = Add(kDecoderOverhead, Mul(Mul(outWidth, outHeight), 3));
  bytes = Add(bytes, Mul(outWidth, 4));
  for (int i = 0; i < coding.components; ++i) {
    const Count h = coding.hSampling[static_cast<std::size_t>(i)];
    const Count v = coding.vSampling[static_cast<std::size_t>(i)];
    // A few rows of blocks of each component's samples, as decoded and as
    // brought to full resolution.
    bytes = Add(bytes, Mul(Add(outWidth, 64), 16 * vMax));
    if (coding.wholeCoefficients) {
      // Every block of the component, whatever the scale: the scaling is
      // done as each block is turned into samples.
      const Count blocksAcross = RoundUp(CeilDiv(Mul(width, h), 8 * hMax), h);
      const Count blocksDown = RoundUp(CeilDiv(Mul(height, v), 8 * vMax), v);
      bytes = Add(bytes, Mul(Mul(blocksAcross, blocksDown), kBlockBytes));
    }
  }
  return bytes;
}

Count TiffDecodeBytes(const ImageHeader& header, Count fileBytes) {
  const TiffCoding& coding = header.tiff;
  const Count width = static_cast<Count>(header.width);
  const Count height = static_cast<Count>(header.height);
  // The RGBA raster that the reader fills, and the picture copied from it
  // with its alpha: four bytes a pixel each.
  Count bytes = Add(kDecoderOverhead, Mul(Mul(width, height), 8));
  // One strip or tile at a time, decoded; separate planes read into up to
  // four buffers of one plane each.
  const bool tiled = coding.tileWidth != 0 || coding.tileLength != 0;
  const Count columns = tiled && coding.tileWidth != 0 ? coding.tileWidth : width;
  Count rows = height;
  if (tiled && coding.tileLength != 0) {
    rows = coding.tileLength;
  } else if (!tiled && coding.rowsPerStrip != 0) {
    rows = std::min<Count>(coding.rowsPerStrip, height);
  }
  const bool planes = coding.planarConfig == 2;
  const Count samples = planes ? 1 : coding.samplesPerPixel;
  const Count rowBytes = CeilDiv(Mul(Mul(columns, samples), coding.bitsPerSample), 8);
  bytes = Add(bytes, Mul(Mul(rowBytes, rows), planes ? 4 : 1));
  // A JPEG-compressed strip or tile: the JPEG decoder may hold every
  // coefficient of it.
  constexpr std::uint32_t kOldJpeg = 6, kJpeg = 7;
  if (coding.compression == kOldJpeg || coding.compression == kJpeg) {
    bytes = Add(bytes, Mul(Mul(Mul(columns, rows), coding.samplesPerPixel), 2));
  }
  // The compressed data of a strip as read: no more than the file.
  return Add(bytes, fileBytes);
}

}  // namespace

std::uint64_t ImageDecodeBytes(const ImageHeader& header, std::uint64_t fileBytes, int reduction) {
  return header.format == ImageFormat::kJpeg ? JpegDecodeBytes(header, reduction)
                                             : TiffDecodeBytes(header, fileBytes);
}

std::optional<ImageFile> ReadImageFile(WStringView path) {
  // A NUL would cut the native path short and name another file.
  if (path.empty() || path.find(u'\0') != WStringView::npos) return std::nullopt;
  // Non-blocking, so that a pipe put in the file's place cannot hang us.
  FileDescriptor fd(::open(ToAnsi(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > kMaxImageFileBytes) {
    return std::nullopt;
  }
  // What the file held when we looked: should it grow meanwhile, the rest is
  // not read; should it shrink, we parse what is there.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  while (filled < bytes->size()) {
    const ssize_t n = ::read(fd.get(), bytes->data() + filled, bytes->size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes->resize(filled);
  const std::optional<ImageHeader> header = ReadImageHeader(*bytes);
  if (!header) return std::nullopt;
  return ImageFile{*header, std::move(bytes)};
}

std::optional<ImageHeader> ReadImageFileHeader(WStringView path) {
  const std::optional<ImageFile> file = ReadImageFile(path);
  if (!file) return std::nullopt;
  return file->header;
}

}  // namespace tallow
