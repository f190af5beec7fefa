// The format and pixel size of a page file from the device, read from its
// header alone, so that a page can be laid out before it is decoded, and how
// its pixels are coded, so that the memory of decoding it is known before
// any is asked for. Page files are untrusted: anything malformed is refused,
// never guessed at.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "contracts/page_limits.h"
#include "platform/text.h"

namespace tallow {

enum class ImageFormat { kJpeg, kTiff };

// The most components a JPEG frame has for the JPEG library to decode it.
inline constexpr int kMaxJpegComponents = 10;

// How a JPEG page's pixels are coded, as far as the memory of decoding
// them goes.
struct JpegCoding {
  // The frame's components, and each one's sampling factors (1 to 4 in a
  // sound file; only the first kMaxJpegComponents are kept). No components
  // when the frame header does not hold them all.
  int components = 0;
  std::array<std::uint8_t, kMaxJpegComponents> hSampling{};
  std::array<std::uint8_t, kMaxJpegComponents> vSampling{};
  // The decoder holds every coefficient of the picture until the last scan:
  // a progressive frame, a frame of a process that is not sequential, one
  // whose first scan does not carry every component, and one whose
  // components or first scan header are not known.
  bool wholeCoefficients = false;
};

// How a TIFF page's first image is laid out and compressed, as its tags
// give it (the TIFF defaults where they are missing or unreadable).
struct TiffCoding {
  std::uint32_t compression = 1;
  std::uint32_t bitsPerSample = 1;  // the first value
  std::uint32_t samplesPerPixel = 1;
  std::uint32_t planarConfig = 1;  // 1 contiguous, 2 separate planes
  std::uint32_t rowsPerStrip = 0xFFFFFFFFu;
  // Either nonzero: the image is tiled.
  std::uint32_t tileWidth = 0;
  std::uint32_t tileLength = 0;
};

struct ImageHeader {
  ImageFormat format;
  int width;
  int height;
  JpegCoding jpeg = {};  // JPEG pages only
  TiffCoding tiff = {};  // TIFF pages only
};

// The bounds of a page that the codec libraries hold too. Larger files are
// refused unread.
inline constexpr std::uint64_t kMaxImageFileBytes = PAGE_MAX_FILE_BYTES;
// No page is wider or taller than kMaxImageSide pixels, nor has more than
// kMaxImagePixels: a larger size is a broken or hostile file, and decoding
// it would ask for the memory it declares.
inline constexpr int kMaxImageSide = static_cast<int>(PAGE_MAX_SIDE);
inline constexpr std::uint64_t kMaxImagePixels = PAGE_MAX_PIXELS;

// The format and pixel size of the image in |data| (a whole file), or nullopt
// when it is neither a JPEG nor a TIFF whose first image has a positive size
// within the bounds above.
std::optional<ImageHeader> ReadImageHeader(std::span<const std::uint8_t> data);

// A page file read whole, with its header: what a decoder needs, so that the
// file is read once.
struct ImageFile {
  ImageHeader header;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // never null
};

// The most memory that decoding one page picture may take. Decoders hold
// what a header declares, not what a file holds: a tiny page may declare
// gigabytes. Any page a device sends fits well within this, a colour A4 page
// at 600 dpi included.
inline constexpr std::uint64_t kMaxImageDecodeBytes = std::uint64_t{256} << 20;

// The memory, in bytes, that decoding the picture of |header| whole takes at
// most with the JPEG and TIFF libraries, from a file of |fileBytes|: a JPEG
// decoded by the JPEG library at 1/|reduction| of its size (1, 2, 4 or 8)
// into 3-byte pixels; a TIFF read by the TIFF library's RGBA reader at its
// full size (|reduction| does not count) and copied into 3-byte pixels with
// their alpha. Reckoned from above; the largest value when the header
// leaves it unknown (a JPEG frame whose components the decoder would not
// take).
std::uint64_t ImageDecodeBytes(const ImageHeader& header, std::uint64_t fileBytes, int reduction);

// Reads the file (regular files only, at most kMaxImageFileBytes) and parses
// it; nullopt when it cannot be read or parsed.
std::optional<ImageFile> ReadImageFile(WStringView path);
std::optional<ImageHeader> ReadImageFileHeader(WStringView path);

}  // namespace tallow
