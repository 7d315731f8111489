// Windows and OS/2 BMP files into 32-bit pixels. Every read is checked against the end of the data,
// and the dimensions are capped before anything is allocated: at most kMaxBmpSide pixels a side
// and gdi::kMaxBitmapPixels pixels in all. From a stream, the headers are read first and the pixel
// data then in pieces of bounded size, so the file's bytes are never held whole.
//
// Taken: core (OS/2 1.x, 12-byte) headers; OS/2 2.x headers of 16 to 64 bytes (uncompressed and
// RLE); Windows headers of 40, 52, 56, 108 and 124 bytes; 1, 2, 4, 8, 16, 24 and 32 bits per pixel;
// RLE8 and RLE4; BI_BITFIELDS and BI_ALPHABITFIELDS with any contiguous masks (an n-bit channel
// scales to round(v * 255 / (2^n - 1))); top-down rows; palettes shorter than the bit depth
// allows. Embedded colour profiles are not applied. Pixels that RLE data leaves undefined
// (skipped by a delta or an early end of line or bitmap) take palette colour 0.
//
// Refused with EInvalidGraphic: JPEG, PNG, Huffman and RLE24 compression, 64 bits per pixel,
// compressed top-down files, a colour index beyond the palette, an RLE run or delta that leaves
// the image, data that ends early, and header fields that contradict the file (a plane count
// other than 1, a file, image or palette size beyond the end of the file, a resolution above a
// million pixels per metre).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "graphics/graphic_files.h"
#include "nimbhint/vcl/pictures.h"

namespace vcl {

namespace {

constexpr std::int64_t kMaxBmpSide = 32768;
constexpr std::int64_t kMaxPixelsPerMetre = 1000000;
// Bytes read at once from a stream until the headers are known: they all lie in the first 1,200.
constexpr std::size_t kHeaderWindow = 4096;

[[noreturn]] void Invalid(const std::string& what) {
  throw EInvalidGraphic("Bitmap image is not valid: " + what);
}

std::string Num(std::uint64_t v) {
  return std::to_string(v);
}

// A file in a seekable stream, from `start`, `size` bytes long (known before anything is read).
// Reads in order cost no seek.
class StreamSource {
 public:
  StreamSource(std::istream& in, std::istream::pos_type start, std::uint64_t size)
      : in_(in), start_(start), size_(size) {}
  std::uint64_t size() const { return size_; }
  // Fills `to` with the bytes from `off`; false when they cannot be read.
  bool Read(std::uint64_t off, std::span<std::uint8_t> to) {
    if (off != next_) {
      in_.clear();
      in_.seekg(start_ + std::streamoff(off));
      if (!in_) return false;
    }
    in_.read(reinterpret_cast<char*>(to.data()), std::streamsize(to.size()));
    next_ = off + std::uint64_t(in_.gcount());
    return std::uint64_t(in_.gcount()) == to.size();
  }

 private:
  std::istream& in_;
  std::istream::pos_type start_;
  std::uint64_t size_;
  std::uint64_t next_ = 0;
};

// The file's bytes, either all in memory or fetched from a stream through a window that holds a
// bounded number of bytes (or the one field asked for, when that is longer): kHeaderWindow until
// the decoder sets the size for the pixel data, or a fixed size given here. A span or pointer
// handed out stays valid until the next read.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> d) : mem_(d), size_(d.size()) {}
  explicit Bytes(StreamSource& src, std::size_t fixedWindow = 0)
      : src_(&src),
        size_(src.size()),
        window_(fixedWindow ? fixedWindow : kHeaderWindow),
        fixed_(fixedWindow != 0) {}
  void SetWindow(std::size_t window) {
    if (!fixed_) window_ = window;
  }
  std::uint64_t size() const { return size_; }
  bool Has(std::uint64_t off, std::uint64_t n) const { return off <= size_ && n <= size_ - off; }
  std::uint8_t U8(std::uint64_t off) { return *At(off, 1); }
  std::uint16_t U16(std::uint64_t off) {
    const std::uint8_t* p = At(off, 2);
    return std::uint16_t(p[0] | (p[1] << 8));
  }
  std::uint32_t U32(std::uint64_t off) {
    const std::uint8_t* p = At(off, 4);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
  }
  std::span<const std::uint8_t> Sub(std::uint64_t off, std::uint64_t n) {
    return {At(off, n), std::size_t(n)};
  }

 private:
  const std::uint8_t* At(std::uint64_t off, std::uint64_t n) {
    if (!Has(off, n))
      Invalid("the data ends at offset " + Num(size_) + ", inside a field at offset " + Num(off));
    if (!src_) return mem_.data() + off;
    if (off >= bufOff_ && n <= buf_.size() && off - bufOff_ <= buf_.size() - n)
      return buf_.data() + (off - bufOff_);
    Fetch(off, n);
    return buf_.data();
  }
  // Moves the window to start at `off`, keeping the bytes it already holds from there on.
  void Fetch(std::uint64_t off, std::uint64_t n) {
    const std::size_t len = std::size_t(std::min(std::max<std::uint64_t>(window_, n), size_ - off));
    const std::uint64_t end = bufOff_ + buf_.size();
    const std::size_t keep =
        off >= bufOff_ && off < end ? std::size_t(std::min<std::uint64_t>(end - off, len)) : 0;
    if (keep) std::memmove(buf_.data(), buf_.data() + (off - bufOff_), keep);
    buf_.resize(len);
    bufOff_ = off;
    if (!src_->Read(off + keep, std::span(buf_).subspan(keep))) {
      buf_.clear();
      Invalid("the data cannot be read at offset " + Num(off + keep) + " of the " + Num(size_) +
              " bytes the stream announced");
    }
  }

  std::span<const std::uint8_t> mem_;
  StreamSource* src_ = nullptr;
  std::uint64_t size_ = 0;
  std::size_t window_ = 0;
  bool fixed_ = false;
  std::vector<std::uint8_t> buf_;
  std::uint64_t bufOff_ = 0;
};

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// One colour channel of a bit-field pixel.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;  // 2^bits - 1; 0 for an empty mask
  std::uint32_t Scale(std::uint32_t px) const {
    if (!max) return 0;
    const std::uint64_t v = (px & mask) >> shift;
    return std::uint32_t((v * 255 + max / 2) / max);
  }
};

Channel MakeChannel(std::uint32_t mask, const char* name, int bpp) {
  Channel c;
  c.mask = mask;
  if (!mask) return c;
  if (bpp < 32 && (mask >> bpp) != 0)
    Invalid(std::string("the ") + name + " mask exceeds the " + Num(unsigned(bpp)) + "-bit pixel");
  while (!((mask >> c.shift) & 1u)) ++c.shift;
  const std::uint64_t v = std::uint64_t(mask) >> c.shift;
  if ((v & (v + 1)) != 0) Invalid(std::string("the ") + name + " mask is not contiguous");
  c.max = v;
  return c;
}

enum class Compression { Rgb, Rle8, Rle4, Bitfields };

struct Info {
  std::uint32_t headerSize = 0;
  bool core = false, os2 = false;
  std::int64_t width = 0, height = 0;  // height as stored: negative for top-down
  unsigned planes = 0, bpp = 0;
  std::uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
  std::int64_t xppm = 0, yppm = 0;
  std::uint32_t headerMasks[4] = {};  // R, G, B, A from 52-byte and larger headers
};

Info ReadInfo(Bytes& d) {
  Info in;
  if (!d.Has(14, 4)) Invalid("the file ends inside the bitmap header");
  in.headerSize = d.U32(14);
  const std::uint32_t hs = in.headerSize;
  if (hs == 12)
    in.core = true;
  else if (hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124)
    in.os2 = false;
  else if (hs >= 16 && hs <= 64)
    in.os2 = true;
  else
    Invalid("the bitmap header size " + Num(hs) + " is not one of a known header");
  if (!d.Has(14, hs)) Invalid("the file ends inside the " + Num(hs) + "-byte bitmap header");
  // Fields an OS/2 2.x header leaves out are zero.
  std::uint8_t h[124] = {};
  const auto raw = d.Sub(14, hs);
  std::memcpy(h, raw.data(), std::min<std::size_t>(raw.size(), sizeof h));
  auto u16 = [&](int o) { return unsigned(h[o] | (h[o + 1] << 8)); };
  auto u32 = [&](int o) { return Le32(h + o); };
  if (in.core) {
    in.width = u16(4);
    in.height = u16(6);
    in.planes = u16(8);
    in.bpp = u16(10);
    return in;
  }
  in.width = std::int32_t(u32(4));
  in.height = std::int32_t(u32(8));
  in.planes = u16(12);
  in.bpp = u16(14);
  in.compression = u32(16);
  in.sizeImage = u32(20);
  in.xppm = std::int32_t(u32(24));
  in.yppm = std::int32_t(u32(28));
  in.clrUsed = u32(32);
  if (!in.os2 && hs >= 52)
    for (int i = 0; i < 4; ++i) in.headerMasks[i] = (hs >= 56 || i < 3) ? u32(40 + 4 * i) : 0;
  return in;
}

struct Decoder {
  Bytes d;
  Info in;
  Compression comp = Compression::Rgb;
  std::int64_t w = 0, h = 0;
  bool topDown = false;
  std::vector<std::uint32_t> palette;
  Channel ch[4];  // R, G, B, A
  bool alpha = false;
  std::uint64_t bits = 0;  // offset of the pixel data
  DecodedBitmap out;

  bool keepAlpha = true;

  Decoder(Bytes bytes, bool withAlpha) : d(std::move(bytes)), keepAlpha(withAlpha) {}

  void Run() {
    Signature();
    in = ReadInfo(d);
    Validate();
    ReadMasksAndPalette();
    const bool rle = comp == Compression::Rle8 || comp == Compression::Rle4;
    if (!rle) CheckRowsPresent();
    d.SetWindow(PixelWindow());
    out.pixels = gdi::Surface(int(w), int(h), palette.empty() ? 0u : palette[0]);
    if (alpha) out.alpha.assign(std::size_t(w * h), 0);
    if (rle)
      DecodeRle();
    else
      DecodeRows();
  }

  void Signature() {
    if (d.size() < 14)
      Invalid("the file is too short for a bitmap file header (" + Num(d.size()) + " bytes)");
    const char a = char(d.U8(0)), b = char(d.U8(1));
    if (a == 'B' && b == 'M') {
      const std::uint32_t fileSize = d.U32(2);
      if (fileSize != 0 && fileSize > d.size())
        Invalid("the file is truncated: its header gives " + Num(fileSize) + " bytes, the file has " +
                Num(d.size()));
      bits = d.U32(10);
      return;
    }
    if (a == 'B' && b == 'A') Invalid("OS/2 bitmap arrays are not supported");
    if ((a == 'C' && (b == 'I' || b == 'P')) || (a == 'I' && b == 'C') || (a == 'P' && b == 'T'))
      Invalid("OS/2 icons and pointers are not supported");
    Invalid("the file does not start with the bitmap signature \"BM\"");
  }

  void Validate() {
    if (in.planes != 1) Invalid("the plane count is " + Num(in.planes) + " (must be 1)");
    if (in.width <= 0) Invalid("the width is " + std::to_string(in.width));
    if (in.height == 0) Invalid("the height is 0");
    w = in.width;
    topDown = in.height < 0;
    h = topDown ? -in.height : in.height;
    if (w > kMaxBmpSide || h > kMaxBmpSide || w * h > gdi::kMaxBitmapPixels)
      Invalid("the dimensions " + std::to_string(w) + " x " + std::to_string(h) + " exceed the limit of " +
              Num(kMaxBmpSide) + " pixels a side and " + Num(gdi::kMaxBitmapPixels) + " pixels in all");
    if (in.xppm < 0 || in.yppm < 0 || in.xppm > kMaxPixelsPerMetre || in.yppm > kMaxPixelsPerMetre)
      Invalid("the resolution " + std::to_string(in.xppm) + " x " + std::to_string(in.yppm) +
              " pixels per metre is implausible");
    switch (in.compression) {
      case 0:
        comp = Compression::Rgb;
        break;
      case 1:
        comp = Compression::Rle8;
        break;
      case 2:
        comp = Compression::Rle4;
        break;
      case 3:
        if (in.os2) Invalid("Huffman-compressed OS/2 bitmaps are not supported");
        comp = Compression::Bitfields;
        break;
      case 4:
        if (in.os2) Invalid("RLE24-compressed OS/2 bitmaps are not supported");
        Invalid("JPEG-compressed bitmaps are not supported");
      case 5:
        if (!in.os2) Invalid("PNG-compressed bitmaps are not supported");
        Invalid("the compression method 5 is not known");
      case 6:
        if (in.os2) Invalid("the compression method 6 is not known");
        comp = Compression::Bitfields;
        break;
      default:
        Invalid("the compression method " + Num(in.compression) + " is not known");
    }
    switch (in.bpp) {
      case 1:
      case 2:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      case 64:
        Invalid("64 bits per pixel are not supported");
      default:
        Invalid("the bit count " + Num(in.bpp) + " is not valid");
    }
    if (comp == Compression::Rle8 && in.bpp != 8)
      Invalid("RLE8 compression needs 8 bits per pixel, not " + Num(in.bpp));
    if (comp == Compression::Rle4 && in.bpp != 4)
      Invalid("RLE4 compression needs 4 bits per pixel, not " + Num(in.bpp));
    if (comp == Compression::Bitfields && in.bpp != 16 && in.bpp != 32)
      Invalid("bit-field masks need 16 or 32 bits per pixel, not " + Num(in.bpp));
    if (topDown && (comp == Compression::Rle8 || comp == Compression::Rle4))
      Invalid("a compressed bitmap cannot be stored top-down");
  }

  void ReadMasksAndPalette() {
    const std::uint64_t headerEnd = 14 + std::uint64_t(in.headerSize);
    std::uint64_t palStart = headerEnd;
    std::uint32_t masks[4] = {};
    if (comp == Compression::Bitfields) {
      const bool withAlpha = in.compression == 6;
      if (in.headerSize == 40) {
        const int n = withAlpha ? 4 : 3;
        if (!d.Has(headerEnd, 4u * n)) Invalid("the file ends inside the colour masks");
        for (int i = 0; i < n; ++i) masks[i] = d.U32(headerEnd + 4u * i);
        palStart += 4u * n;
      } else {
        std::copy(std::begin(in.headerMasks), std::end(in.headerMasks), masks);
      }
    } else if (in.bpp == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (in.bpp == 32) {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    if (in.bpp == 16 || in.bpp == 32) {
      static const char* const names[] = {"red", "green", "blue", "alpha"};
      for (int i = 0; i < 3; ++i)
        if (!masks[i]) Invalid(std::string("the ") + names[i] + " mask is empty");
      for (int i = 0; i < 4; ++i) ch[i] = MakeChannel(masks[i], names[i], int(in.bpp));
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
          if (masks[i] & masks[j])
            Invalid(std::string("the ") + names[i] + " and " + names[j] + " masks overlap");
      alpha = keepAlpha && masks[3] != 0;
    }

    const std::uint64_t entry = in.core ? 3 : 4;
    const std::uint64_t declared = in.core ? 0 : in.clrUsed;
    if (declared && !d.Has(palStart, declared * entry))
      Invalid("the palette of " + Num(declared) + " colours runs past the end of the file");
    std::uint64_t paletteEnd = palStart + declared * entry;
    if (in.bpp <= 8) {
      const std::uint64_t most = std::uint64_t(1) << in.bpp;
      std::uint64_t count = declared ? std::min(declared, most) : most;
      if (bits >= palStart) count = std::min(count, (bits - palStart) / entry);
      count = std::min(count, (d.size() - std::min(d.size(), palStart)) / entry);
      if (count == 0) Invalid("the bitmap has no palette");
      palette.resize(std::size_t(count));
      for (std::uint64_t i = 0; i < count; ++i) {
        const auto e = d.Sub(palStart + i * entry, 3);
        palette[std::size_t(i)] = (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
      }
      paletteEnd = palStart + count * entry;
    }
    if (bits == 0) bits = paletteEnd;
    if (bits < palStart) Invalid("the pixel data offset " + Num(bits) + " lies inside the header");
    if (bits > d.size())
      Invalid("the pixel data offset " + Num(bits) + " is beyond the end of the file (" + Num(d.size()) +
              " bytes)");
    if (in.sizeImage && in.sizeImage > d.size() - bits)
      Invalid("the image size field (" + Num(in.sizeImage) + " bytes) runs past the end of the file");
  }

  // Bytes of pixel data held at once while they are read from a stream: about 3% of the decoded
  // pixels, within 4 KB and 256 KB (a longer row is read whole).
  std::size_t PixelWindow() const {
    const std::uint64_t decoded = std::uint64_t(w) * std::uint64_t(h) * 4;
    return std::size_t(std::clamp<std::uint64_t>(decoded / 32, 4096, 256 * 1024));
  }

  std::uint32_t PaletteColour(unsigned idx, std::int64_t x, std::int64_t y) const {
    if (idx >= palette.size())
      Invalid("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses colour index " + Num(idx) +
              ", beyond the palette of " + Num(palette.size()) + " colours");
    return palette[idx];
  }

  // Rows of uncompressed data, each padded to 4 bytes; the last row's padding may be missing.
  std::uint64_t rowBytes = 0, lastRow = 0;
  void CheckRowsPresent() {
    const std::uint64_t bpp = in.bpp;
    rowBytes = ((std::uint64_t(w) * bpp + 31) / 32) * 4;
    lastRow = (std::uint64_t(w) * bpp + 7) / 8;
    const std::uint64_t needed = rowBytes * std::uint64_t(h - 1) + lastRow;
    if (!d.Has(bits, needed))
      Invalid("the pixel data is truncated: " + Num(needed) + " bytes needed from offset " + Num(bits) +
              ", the file has " + Num(d.size() > bits ? d.size() - bits : 0));
  }

  void DecodeRows() {
    const std::uint64_t bpp = in.bpp;
    for (std::int64_t r = 0; r < h; ++r) {
      const std::int64_t y = topDown ? r : h - 1 - r;
      const auto row = d.Sub(bits + rowBytes * std::uint64_t(r), r == h - 1 ? lastRow : rowBytes);
      std::uint32_t* dst = out.pixels.row(int(y));
      std::uint8_t* a = alpha ? out.alpha.data() + y * w : nullptr;
      switch (bpp) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const unsigned mask = (1u << bpp) - 1;
          for (std::int64_t x = 0; x < w; ++x) {
            const std::uint64_t bit = std::uint64_t(x) * bpp;
            const unsigned idx = (row[bit >> 3] >> (8 - bpp - (bit & 7))) & mask;
            dst[x] = PaletteColour(idx, x, y);
          }
          break;
        }
        case 24:
          for (std::int64_t x = 0; x < w; ++x) {
            const std::uint8_t* p = row.data() + 3 * x;
            dst[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
          }
          break;
        case 16:
        case 32:
          for (std::int64_t x = 0; x < w; ++x) {
            const std::uint8_t* p = row.data() + (bpp / 8) * x;
            const std::uint32_t px = bpp == 16 ? std::uint32_t(p[0] | (p[1] << 8)) : Le32(p);
            dst[x] = (ch[0].Scale(px) << 16) | (ch[1].Scale(px) << 8) | ch[2].Scale(px);
            if (a) a[x] = std::uint8_t(ch[3].Scale(px));
          }
          break;
      }
    }
  }

  // Rows count from the bottom of the picture.
  void DecodeRle() {
    const bool four = comp == Compression::Rle4;
    const std::uint64_t end = d.size();
    std::uint64_t p = bits;
    std::int64_t x = 0, y = 0;
    auto put = [&](unsigned idx) {
      const std::int64_t top = h - 1 - y;
      out.pixels.row(int(top))[x] = PaletteColour(idx, x, top);
      ++x;
    };
    auto checkRun = [&](std::uint64_t n) {
      if (y >= h) Invalid("the RLE data runs past the last row");
      if (x + std::int64_t(n) > w)
        Invalid("an RLE run of " + Num(n) + " pixels at x = " + std::to_string(x) +
                " crosses the end of row " + std::to_string(h - 1 - y));
    };
    for (;;) {
      if (p + 2 > end) Invalid("the RLE data ends without an end-of-bitmap marker");
      const unsigned count = d.U8(p), code = d.U8(p + 1);
      p += 2;
      if (count > 0) {
        checkRun(count);
        for (unsigned i = 0; i < count; ++i) put(four ? ((i & 1) ? code & 0xF : code >> 4) : code);
        continue;
      }
      if (code == 0) {  // end of line
        x = 0;
        if (++y > h) Invalid("the RLE data runs past the last row");
      } else if (code == 1) {  // end of bitmap
        return;
      } else if (code == 2) {  // delta
        if (p + 2 > end) Invalid("the RLE data ends inside a delta");
        x += d.U8(p);
        y += d.U8(p + 1);
        p += 2;
        if (x > w || y > h) Invalid("an RLE delta moves outside the image");
      } else {  // absolute run of `code` pixels, padded to a 16-bit boundary
        const std::uint64_t n = code, bytes = four ? (n + 1) / 2 : n;
        if (!d.Has(p, bytes)) Invalid("the RLE data ends inside an absolute run");
        checkRun(n);
        const auto run = d.Sub(p, bytes);
        for (std::uint64_t i = 0; i < n; ++i)
          put(four ? ((i & 1) ? run[i / 2] & 0xF : run[i / 2] >> 4) : run[i]);
        p = std::min(end, p + bytes + (bytes & 1));
      }
    }
  }
};

}  // namespace

DecodedBitmap DecodeBmp(std::span<const std::uint8_t> data) {
  Decoder dec(Bytes(data), true);
  dec.Run();
  return std::move(dec.out);
}

DecodedBitmap DecodeBmp(std::istream& in, BmpAlpha alpha) {
  const bool withAlpha = alpha == BmpAlpha::Keep;
  const std::istream::pos_type start = in.good() ? in.tellg() : std::istream::pos_type(-1);
  const std::optional<std::uint64_t> length = graphic_files::StreamLength(in);
  if (!length) {
    const std::vector<std::uint8_t> bytes =
        graphic_files::ReadAll(in, graphic_files::kMaxBitmapFileBytes, "Bitmap image is not valid");
    Decoder dec(Bytes(bytes), withAlpha);
    dec.Run();
    return std::move(dec.out);
  }
  if (*length > graphic_files::kMaxBitmapFileBytes)
    Invalid("the data is larger than " + Num(graphic_files::kMaxBitmapFileBytes) + " bytes");
  StreamSource source(in, start, *length);
  Decoder dec(Bytes(source), withAlpha);
  dec.Run();
  // The stream is left at its end, as when it is read whole.
  in.clear();
  in.seekg(start + std::streamoff(*length));
  return std::move(dec.out);
}

}  // namespace vcl
