// The bytes of a TIFF file read in its own byte order: the one reader of
// the page-header probe and of the black-and-white page decoder. Callers
// check that what they read lies inside the file (Has).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tallow {

class TiffBytes {
 public:
  static constexpr std::uint16_t kTypeShort = 3;
  static constexpr std::uint16_t kTypeLong = 4;

  TiffBytes(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), big_(bigEndian) {}

  // Whether |size| bytes from |at| lie inside the file.
  bool Has(std::uint64_t at, std::uint64_t size) const {
    return at <= data_.size() && size <= data_.size() - at;
  }
  std::uint16_t U16(std::size_t at) const {
    const std::uint16_t a = data_[at], b = data_[at + 1];
    return static_cast<std::uint16_t>(big_ ? (a << 8) | b : (b << 8) | a);
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t a = U16(at), b = U16(at + 2);
    return big_ ? (a << 16) | b : (b << 16) | a;
  }

  // Value |index| of the SHORT or LONG directory entry at |entry| (whose 12
  // bytes the caller has checked lie inside the file), held in the entry
  // when the values fit its 4 bytes, else where it points; nullopt for
  // another type, an index past the count or a value outside the file.
  std::optional<std::uint32_t> ValueAt(std::size_t entry, std::uint64_t index) const {
    const std::uint16_t type = U16(entry + 2);
    const std::uint64_t count = U32(entry + 4);
    if ((type != kTypeShort && type != kTypeLong) || index >= count) return std::nullopt;
    const std::uint64_t size = type == kTypeShort ? 2 : 4;
    // count * size is below 2^34: nothing below overflows.
    const std::uint64_t at = count * size > 4 ? U32(entry + 8) : std::uint64_t{entry} + 8;
    if (!Has(at + index * size, size)) return std::nullopt;
    const auto where = static_cast<std::size_t>(at + index * size);
    return size == 2 ? U16(where) : U32(where);
  }

 private:
  std::span<const std::uint8_t> data_;
  bool big_;
};

}  // namespace tallow
