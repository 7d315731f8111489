// Memory DCs over fresh bitmaps and pixel comparison for the device-context tests.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "nimbhint/gdi.h"

namespace dctest {

// A memory DC with its own width x height bitmap, filled with `background`.
class MemDC {
 public:
  MemDC(int width, int height, gdi::COLORREF background = gdi::RGB(10, 20, 30)) {
    dc_ = gdi::CreateCompatibleDC(nullptr);
    bmp_ = gdi::CreateBitmap(width, height, 1, 32, nullptr);
    old_ = gdi::SelectObject(dc_, bmp_);
    surface().fill(gdi::PixelFromColorRef(background));
  }
  MemDC(const MemDC&) = delete;
  MemDC& operator=(const MemDC&) = delete;
  ~MemDC() {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteDC(dc_);
    gdi::DeleteObject(bmp_);
  }
  gdi::HDC dc() const { return dc_; }
  gdi::HBITMAP bitmap() const { return bmp_; }
  gdi::Surface& surface() const { return *gdi::BitmapSurface(bmp_); }
  int width() const { return surface().width(); }
  int height() const { return surface().height(); }
  gdi::COLORREF at(int x, int y) const { return gdi::ColorRefFromPixel(surface().at(x, y)); }

 private:
  gdi::HDC dc_ = nullptr;
  gdi::HBITMAP bmp_ = nullptr;
  gdi::HGDIOBJ old_ = nullptr;
};

// Every test leaves the object count where it found it.
class GdiTest : public testing::Test {
 protected:
  void SetUp() override { live_ = gdi::LiveObjectCount(); }
  void TearDown() override { EXPECT_EQ(gdi::LiveObjectCount(), live_) << "GDI objects leaked by the test"; }

 private:
  std::size_t live_ = 0;
};

// Owns a GDI object for the length of a test.
template <class H>
class Obj {
 public:
  explicit Obj(H h) : h_(h) {}
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;
  ~Obj() { gdi::DeleteObject(h_); }
  operator H() const { return h_; }
  H get() const { return h_; }

 private:
  H h_;
};

inline std::string Hex(gdi::COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", unsigned(c));
  return buf;
}

// Lists the pixels whose colour differs from expected(x, y) (at most `limit` of them); empty when
// the surface matches everywhere.
inline std::string Mismatches(const MemDC& m, const std::function<gdi::COLORREF(int, int)>& expected,
                              int limit = 24) {
  std::ostringstream out;
  int count = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      const gdi::COLORREF want = expected(x, y), got = m.at(x, y);
      if (want == got) continue;
      if (count < limit)
        out << "(" << x << "," << y << "): got " << Hex(got) << " want " << Hex(want) << "\n";
      ++count;
    }
  if (count > limit) out << "... " << count << " pixels differ\n";
  return out.str();
}

inline std::string RectTable(const std::vector<gdi::RECT>& rects) {
  std::ostringstream out;
  out << "{";
  for (std::size_t i = 0; i < rects.size(); ++i)
    out << (i ? ", " : "") << "{" << rects[i].left << ", " << rects[i].top << ", " << rects[i].right << ", "
        << rects[i].bottom << "}";
  out << "}";
  return out.str();
}

// Membership of a pixel in a union of rectangles.
inline bool InRects(const std::vector<gdi::RECT>& rects, int x, int y) {
  for (const gdi::RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

}  // namespace dctest
