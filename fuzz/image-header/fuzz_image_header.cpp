// Any bytes as a page file from the device: the header reader must answer
// without reading outside the file, and any size it gives must be drawable
// within the bounds the writers hold too. The memory a decode of it would
// take is reckoned from above whatever the header holds: never less than
// the picture the decoder makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "platform/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<tallow::ImageHeader> header =
      tallow::ReadImageHeader(std::span<const std::uint8_t>(data, size));
  if (!header) return 0;
  if (header->width <= 0 || header->height <= 0 || header->width > tallow::kMaxImageSide ||
      header->height > tallow::kMaxImageSide ||
      static_cast<std::uint64_t>(header->width) * static_cast<std::uint64_t>(header->height) >
          tallow::kMaxImagePixels) {
    std::abort();
  }
  const auto width = static_cast<std::uint64_t>(header->width);
  const auto height = static_cast<std::uint64_t>(header->height);
  for (int reduction : {1, 2, 4, 8}) {
    const std::uint64_t bytes = tallow::ImageDecodeBytes(*header, size, reduction);
    const std::uint64_t scale = header->format == tallow::ImageFormat::kJpeg ? reduction : 1;
    const std::uint64_t picture = ((width + scale - 1) / scale) * ((height + scale - 1) / scale) * 3;
    if (bytes < picture) std::abort();
  }
  return 0;
}
