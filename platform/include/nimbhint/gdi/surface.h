// 32-bit pixel surfaces: what bitmaps and windows draw into.
#pragma once
#include <memory>
#include <string>
#include "nimbhint/gdi/types.h"

namespace gdi {

// Pixels are 0x00RRGGBB in a uint32_t (pixman's x8r8g8b8), rows top-down, `stride` pixels apart.
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, std::uint32_t fill = 0);  // throws std::bad_alloc past kMaxBitmapPixels
  Surface(const Surface&);
  Surface& operator=(const Surface&);
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  ~Surface();

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }  // in pixels
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  std::uint32_t* data() { return pixels_.get(); }
  const std::uint32_t* data() const { return pixels_.get(); }
  std::uint32_t* row(int y) { return pixels_.get() + std::size_t(y) * stride_; }
  const std::uint32_t* row(int y) const { return pixels_.get() + std::size_t(y) * stride_; }
  std::uint32_t at(int x, int y) const { return row(y)[x]; }  // no bounds check
  void set(int x, int y, std::uint32_t px) { row(y)[x] = px; }
  // Resizes, keeping the overlapping pixels and filling the rest. The memory is kept when the
  // surface shrinks, so a window that shrinks and grows back neither allocates nor copies; the
  // stride then stays that of the larger size.
  void resize(int width, int height, std::uint32_t fill = 0);
  void fill(std::uint32_t px);

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  std::size_t capacity_ = 0;  // pixels allocated
  std::unique_ptr<std::uint32_t[]> pixels_;
};

constexpr std::uint32_t PixelFromColorRef(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ColorRefFromPixel(std::uint32_t px) {
  return ((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16);
}

// Writes an 8-bit RGB PNG; returns false (with a message in *error when given) on failure.
bool WritePng(const Surface& s, const std::string& path, std::string* error = nullptr);
// Reads a PNG into a surface (alpha is dropped); false with a message on failure.
bool ReadPng(const std::string& path, Surface& out, std::string* error = nullptr);

// The surface behind a bitmap handle (nullptr for 0 or a non-bitmap).
Surface* BitmapSurface(HBITMAP bmp);

}  // namespace gdi
