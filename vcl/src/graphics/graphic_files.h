// What the graphic classes share for reading and writing their files: size limits, whole-file
// reads, byte-order helpers and pixel copies.
#pragma once
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <streambuf>
#include "nimbhint/vcl/pictures.h"

namespace vcl::graphic_files {

// Largest files read whole: a 32-bit bitmap at the pixel limit with room for its headers, and
// generous bounds for icons and metafiles.
constexpr std::uint64_t kMaxBitmapFileBytes =
    std::uint64_t(gdi::kMaxBitmapPixels) * 4 + (std::uint64_t(64) << 20);
constexpr std::uint64_t kMaxIconFileBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kMaxMetafileBytes = std::uint64_t(256) << 20;

// The bytes from where the stream stands to its end, for a stream that can seek; the position is
// kept.
inline std::optional<std::uint64_t> StreamLength(std::istream& in) {
  if (!in.good()) return std::nullopt;
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.clear();
  in.seekg(here);
  if (!in || end == std::istream::pos_type(-1) || end < here) return std::nullopt;
  return std::uint64_t(end - here);
}

inline std::vector<std::uint8_t> ReadAll(std::istream& in, std::uint64_t limit,
                                         const std::string& invalidPrefix) {
  std::vector<std::uint8_t> buf;
  // A stream that knows its length gets the buffer at once, instead of by doubling (which holds up
  // to twice the file while it grows).
  if (const std::optional<std::uint64_t> length = StreamLength(in); length && *length <= limit)
    buf.reserve(std::size_t(*length));
  char chunk[1 << 16];
  for (;;) {
    in.read(chunk, sizeof chunk);
    const std::streamsize n = in.gcount();
    if (n > 0) {
      if (buf.size() + std::uint64_t(n) > limit)
        throw EInvalidGraphic(invalidPrefix + ": the data is larger than " + std::to_string(limit) +
                              " bytes");
      buf.insert(buf.end(), chunk, chunk + n);
    }
    if (!in) break;
  }
  return buf;
}

// An input stream over bytes that stay owned by the caller. It can seek, so readers that fetch
// what they need in order (the BMP decoder) do not copy the bytes first.
class SpanBuf : public std::streambuf {
 public:
  explicit SpanBuf(std::span<const std::uint8_t> s) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
    setg(p, p, p + s.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? gptr() - eback()
                                                      : egptr() - eback();
    if (off < -base || off > (egptr() - eback()) - base) return pos_type(off_type(-1));
    setg(eback(), eback() + base + off, egptr());
    return pos_type(base + off);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};
class SpanStream : private SpanBuf, public std::istream {
 public:
  explicit SpanStream(std::span<const std::uint8_t> s)
      : SpanBuf(s), std::istream(static_cast<SpanBuf*>(this)) {}
};

// "Bitmap image is not valid: the width is 0" read from f becomes
// "Bitmap image is not valid (f: the width is 0)".
inline std::string NameFile(const std::string& message, const std::string& fileName) {
  const std::size_t colon = message.find(": ");
  if (colon == std::string::npos) return message + " (" + fileName + ")";
  return message.substr(0, colon) + " (" + fileName + ": " + message.substr(colon + 2) + ")";
}

inline void PutLe16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
inline void PutLe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  PutLe16(v, x & 0xFFFF);
  PutLe16(v, x >> 16);
}
inline std::uint32_t GetLe32(std::span<const std::uint8_t> s, std::size_t off) {
  return std::uint32_t(s[off]) | (std::uint32_t(s[off + 1]) << 8) | (std::uint32_t(s[off + 2]) << 16) |
         (std::uint32_t(s[off + 3]) << 24);
}
inline std::uint16_t GetLe16(std::span<const std::uint8_t> s, std::size_t off) {
  return std::uint16_t(s[off] | (s[off + 1] << 8));
}
inline bool Has(std::span<const std::uint8_t> s, std::uint64_t off, std::uint64_t n) {
  return off <= s.size() && n <= s.size() - off;
}

inline gdi::HBITMAP NewImage(int w, int h) {
  gdi::HBITMAP b = gdi::CreateBitmap(w, h, 1, 32, nullptr);
  if (!b)
    throw EInvalidGraphic("Cannot make a bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels (at most " + std::to_string(gdi::kMaxBitmapPixels) + " pixels)");
  return b;
}

inline void CopyPixels(const gdi::Surface& from, gdi::Surface& to, int w, int h) {
  for (int y = 0; y < h; ++y) std::memcpy(to.row(y), from.row(y), std::size_t(w) * 4);
}

}  // namespace vcl::graphic_files
