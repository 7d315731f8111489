// Layout (all numbers in the byte order of the first byte: 0 little-endian, 1 big-endian):
//   CARD8 byte-order, 3 unused, CARD32 serial, CARD32 number of settings, then each setting:
//   CARD8 type (0 integer, 1 string, 2 colour), 1 unused, CARD16 name length, the name padded to
//   a multiple of 4, CARD32 last-change serial, and the value: INT32 for an integer; CARD32
//   length and the bytes padded to 4 for a string; four CARD16 for a colour.
#include "backends/x11/xsettings.h"

namespace gdi::detail {

namespace {

class Reader {
 public:
  Reader(std::span<const std::uint8_t> b, bool big) : b_(b), big_(big) {}
  bool Skip(std::size_t n) {
    if (n > b_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  bool U8(std::uint32_t& v) { return Read(1, v); }
  bool U16(std::uint32_t& v) { return Read(2, v); }
  bool U32(std::uint32_t& v) { return Read(4, v); }
  bool Bytes(std::size_t n, std::string_view& out) {
    if (n > b_.size() - pos_) return false;
    out = std::string_view(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  bool Read(std::size_t n, std::uint32_t& v) {
    if (n > b_.size() - pos_) return false;
    v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t byte = b_[pos_ + (big_ ? i : n - 1 - i)];
      v = (v << 8) | byte;
    }
    pos_ += n;
    return true;
  }
  std::span<const std::uint8_t> b_;
  bool big_;
  std::size_t pos_ = 0;
};

constexpr std::size_t Pad4(std::size_t n) {
  return (n + 3) & ~std::size_t(3);
}

}  // namespace

std::optional<std::int32_t> XSettingsInteger(std::span<const std::uint8_t> block, std::string_view name) {
  if (block.empty() || block[0] > 1) return std::nullopt;
  Reader r(block, block[0] == 1);
  std::uint32_t serial = 0, count = 0;
  if (!r.Skip(4) || !r.U32(serial) || !r.U32(count)) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0, length = 0, changed = 0;
    std::string_view key;
    if (!r.U8(type) || !r.Skip(1) || !r.U16(length) || !r.Bytes(length, key) ||
        !r.Skip(Pad4(length) - length) || !r.U32(changed))
      return std::nullopt;
    switch (type) {
      case 0: {
        std::uint32_t v = 0;
        if (!r.U32(v)) return std::nullopt;
        if (key == name) return std::int32_t(v);
        break;
      }
      case 1: {
        std::uint32_t n = 0;
        std::string_view text;
        if (!r.U32(n) || !r.Bytes(n, text) || !r.Skip(Pad4(n) - n)) return std::nullopt;
        break;
      }
      case 2:
        if (!r.Skip(8)) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace gdi::detail
