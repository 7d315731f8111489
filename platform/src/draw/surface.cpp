// 32-bit pixel surfaces and their PNG files.
//
// libpng reports errors by longjmp. The functions that call setjmp hold no C++ objects with
// destructors and keep everything that outlives a jump in a context struct, so a jump skips no
// destructor and reads no indeterminate local. Buffers are allocated before the jumping phase.
#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "draw/gdi_internal.h"

namespace gdi {

// Keeps 32-bit pixels in one heap block and moves them to and from PNG files through libpng. Rows
// lie stride_ pixels apart, which can exceed the width after a shrinking resize, and capacity_
// remembers how much the block holds so that resize can reuse it. Reading runs in phases: header
// and conversions, then the size check and allocation, then the rows. A libpng error ends the
// running phase with false and leaves its text in the shared context, from which the caller
// reports it after destroying the libpng structs.
Surface::Surface(int width, int height, std::uint32_t fill) {
  if (width <= 0 || height <= 0) return;
  if (std::int64_t(width) * height > kMaxBitmapPixels) throw std::bad_alloc();
  pixels_.reset(new std::uint32_t[std::size_t(width) * height]);
  width_ = width;
  height_ = height;
  stride_ = width;
  capacity_ = std::size_t(width) * height;
  // The parameter hides the method of the same name, hence this->. It comes last because fill()
  // walks the rows by the sizes just set, and new[] left the pixels uninitialised.
  this->fill(fill);
}

// The copy is packed: its stride is the width, even where the source has wider rows. That is why
// the pixels are copied row by row and not as one block.
Surface::Surface(const Surface& o) : width_(o.width_), height_(o.height_), stride_(o.width_) {
  if (o.empty()) {
    width_ = height_ = stride_ = 0;
    return;
  }
  capacity_ = std::size_t(width_) * height_;
  pixels_.reset(new std::uint32_t[capacity_]);
  for (int y = 0; y < height_; ++y) std::memcpy(row(y), o.row(y), std::size_t(width_) * 4);
}

Surface& Surface::operator=(const Surface& o) {
  if (this != &o) {
    // The copy is made before anything here changes, so a failed allocation leaves this surface as
    // it was.
    Surface copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Surface::Surface(Surface&& o) noexcept
    : width_(o.width_),
      height_(o.height_),
      stride_(o.stride_),
      capacity_(o.capacity_),
      pixels_(std::move(o.pixels_)) {
  o.width_ = o.height_ = o.stride_ = 0;
  o.capacity_ = 0;
}

Surface& Surface::operator=(Surface&& o) noexcept {
  // Without this test a self-move would zero its own sizes below.
  if (this != &o) {
    width_ = o.width_;
    height_ = o.height_;
    stride_ = o.stride_;
    capacity_ = o.capacity_;
    pixels_ = std::move(o.pixels_);
    o.width_ = o.height_ = o.stride_ = 0;
    o.capacity_ = 0;
  }
  return *this;
}

Surface::~Surface() = default;

void Surface::resize(int width, int height, std::uint32_t fill) {
  if (width == width_ && height == height_) return;
  if (width <= 0 || height <= 0) {
    *this = Surface();
    return;
  }
  if (std::int64_t(width) * height > kMaxBitmapPixels) throw std::bad_alloc();
  const int w = std::min(width_, width), h = std::min(height_, height);
  // A 100x50 surface shrunk to 60x40 keeps stride 100 and capacity 5000. Growing it to 80x50 needs
  // 100 * 50 = 5000 and stays in place; 80x60 needs 6000 and gets a new block.
  if (width <= stride_ && std::size_t(stride_) * std::size_t(height) <= capacity_) {
    // Within the memory it has, the rows stay where they are: nothing is copied, and only the
    // pixels new to the surface are filled.
    for (int y = 0; y < height; ++y) {
      // Rows below the old height keep nothing and are filled whole, which overwrites pixels left
      // from before an earlier shrink.
      const int kept = y < h ? w : 0;
      if (kept < width) detail::FillPixels(row(y) + kept, std::size_t(width - kept), fill);
    }
    width_ = width;
    height_ = height;
    return;
  }
  // Each pixel is written once: the kept part copied, the rest filled.
  std::unique_ptr<std::uint32_t[]> next(new std::uint32_t[std::size_t(width) * height]);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* dst = next.get() + std::size_t(y) * width;
    const int kept = y < h ? w : 0;
    if (kept > 0) std::memcpy(dst, row(y), std::size_t(kept) * 4);
    detail::FillPixels(dst + kept, std::size_t(width - kept), fill);
  }
  // The old block is released only here, after its rows were copied out; if the allocation above
  // throws, the surface is unchanged.
  pixels_ = std::move(next);
  width_ = width;
  height_ = height;
  stride_ = width;
  capacity_ = std::size_t(width) * height;
}

void Surface::fill(std::uint32_t px) {
  if (empty()) return;
  for (int y = 0; y < height_; ++y) std::fill_n(row(y), width_, px);
}

namespace {

// Everything the PNG phases share with their caller; lives outside the frames that jump.
struct PngContext {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Written by PngError before it jumps, or by ReadPng for its own size and memory failures.
  char message[256] = {};
  png_uint_32 width = 0, height = 0;
};

// libpng requires that an error handler does not return. The text is copied into the context
// first, cut to 255 characters if longer, and the jump lands in the phase function that last
// called setjmp.
void PngError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (msg && std::strcmp(msg, "Read Error") == 0) msg = "the file ends too early";
  std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "unknown libpng error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Pixels are 0x00RRGGBB words; in memory that is B, G, R, X on little-endian machines.
void SetPixelLayout(png_structp png) {
  // Serves both directions: reading adds the fourth byte as 0, writing drops it. The word
  // 0x00123456 lies in memory as 56 34 12 00 on little-endian machines and as 00 12 34 56 on
  // big-endian ones.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
}

bool ReadHeader(PngContext& c) {
  // The jump target must be in a frame that is still running, so each phase sets its own.
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_init_io(c.png, c.file);
  // ReadPng has already consumed the eight signature bytes from the file.
  png_set_sig_bytes(c.png, 8);
  png_set_user_limits(c.png, 1u << 20, 1u << 20);
  png_read_info(c.png, c.info);
  const int colorType = png_get_color_type(c.png, c.info);
  const int depth = png_get_bit_depth(c.png, c.info);
  // These requests must precede png_read_update_info, after which the getters describe the
  // converted rows. A 2-bit grey value of 2, for example, becomes 170 in red, green and blue. An
  // alpha channel is dropped, not blended with a background.
  if (depth == 16) png_set_strip_16(c.png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(c.png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(c.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(c.png);
  if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(c.png);
  png_set_interlace_handling(c.png);
  SetPixelLayout(c.png);
  png_read_update_info(c.png, c.info);
  c.width = png_get_image_width(c.png, c.info);
  c.height = png_get_image_height(c.png, c.info);
  // The rows handed to ReadRows have four bytes per pixel, so a longer layout would write past
  // them.
  if (png_get_rowbytes(c.png, c.info) != std::size_t(c.width) * 4)
    png_error(c.png, "unexpected row layout after conversion");
  return true;
}

bool ReadRows(PngContext& c, png_bytepp rows) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_read_image(c.png, rows);
  // Reading on to the end chunk makes a file that is cut off after its last row fail too.
  png_read_end(c.png, nullptr);
  return true;
}

bool WriteAll(PngContext& c, const Surface& s) {
  if (setjmp(png_jmpbuf(c.png))) return false;
  png_init_io(c.png, c.file);
  png_set_IHDR(c.png, c.info, png_uint_32(s.width()), png_uint_32(s.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(c.png, c.info);
  // Must follow png_write_info: for writing, png_set_filler depends on the colour type libpng
  // records when it writes the header.
  SetPixelLayout(c.png);
  for (int y = 0; y < s.height(); ++y) png_write_row(c.png, reinterpret_cast<png_const_bytep>(s.row(y)));
  png_write_end(c.png, nullptr);
  return true;
}

void SetError(std::string* error, const std::string& path, const char* what) {
  if (error) *error = path + ": " + what;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePng(const Surface& s, const std::string& path, std::string* error) {
  // Tested before fopen, which would truncate an existing file.
  if (s.empty()) {
    SetError(error, path, "cannot write an empty surface");
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    SetError(error, path, std::strerror(errno));
    return false;
  }
  PngContext c;
  c.file = file.get();
  c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, PngError, PngWarning);
  if (c.png) c.info = png_create_info_struct(c.png);
  if (!c.png || !c.info) {
    png_destroy_write_struct(&c.png, nullptr);
    SetError(error, path, "out of memory");
    return false;
  }
  const bool ok = WriteAll(c, s);
  png_destroy_write_struct(&c.png, &c.info);
  if (!ok) {
    SetError(error, path, c.message);
    return false;
  }
  // Buffered bytes may reach the disk only now, so a full disk can first show here or in the
  // fclose below.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    SetError(error, path, "write failed");
    return false;
  }
  // release() keeps the unique_ptr from closing the file a second time.
  if (std::fclose(file.release()) != 0) {
    SetError(error, path, "write failed");
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Surface& out, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    SetError(error, path, std::strerror(errno));
    return false;
  }
  png_byte sig[8];
  if (std::fread(sig, 1, 8, file.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
    SetError(error, path, "not a PNG file");
    return false;
  }
  PngContext c;
  c.file = file.get();
  c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, PngError, PngWarning);
  if (c.png) c.info = png_create_info_struct(c.png);
  if (!c.png || !c.info) {
    png_destroy_read_struct(&c.png, nullptr, nullptr);
    SetError(error, path, "out of memory");
    return false;
  }
  bool ok = ReadHeader(c);
  // The user limits allow 2^20 pixels a side, so the product can reach 2^40 and is formed in 64
  // bits.
  if (ok && (c.width == 0 || c.height == 0 || std::int64_t(c.width) * c.height > kMaxBitmapPixels)) {
    std::snprintf(c.message, sizeof c.message, "image of %ux%u pixels is too large", unsigned(c.width),
                  unsigned(c.height));
    ok = false;
  }
  Surface img;
  std::vector<png_bytep> rows;
  if (ok) {
    // Caught here so that control still reaches the destruction of the libpng structs below.
    try {
      img = Surface(int(c.width), int(c.height), 0);
      rows.resize(c.height);
    } catch (const std::bad_alloc&) {
      std::snprintf(c.message, sizeof c.message, "out of memory");
      ok = false;
    }
  }
  if (ok) {
    for (png_uint_32 y = 0; y < c.height; ++y) rows[y] = reinterpret_cast<png_bytep>(img.row(int(y)));
    ok = ReadRows(c, rows.data());
  }
  png_destroy_read_struct(&c.png, &c.info, nullptr);
  if (!ok) {
    SetError(error, path, c.message);
    return false;
  }
  // The output is replaced only on success; the failing paths above leave it alone.
  out = std::move(img);
  return true;
}

}  // namespace gdi
