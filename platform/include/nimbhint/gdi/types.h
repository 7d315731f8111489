// Basic value types shared by the drawing, region and window services.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gdi {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR: red in the low byte
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct POINT {
  LONG x = 0, y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
struct SIZE {
  LONG cx = 0, cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};
// Left and top inclusive, right and bottom exclusive.
struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Handles. Every object behind a handle is owned by the GDI layer; 0 (nullptr) means none, and
// an operation given 0, or a handle that was already deleted, does nothing.
struct GdiObject__ {
 protected:
  GdiObject__() = default;
  ~GdiObject__() = default;
};
struct HRGN__ : GdiObject__ {};
struct HFONT__ : GdiObject__ {};
struct HPEN__ : GdiObject__ {};
struct HBRUSH__ : GdiObject__ {};
struct HBITMAP__ : GdiObject__ {};
struct HDC__ {};
struct HWND__ {};
using HGDIOBJ = GdiObject__*;
using HRGN = HRGN__*;
using HFONT = HFONT__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HBITMAP = HBITMAP__*;
using HDC = HDC__*;
using HWND = HWND__*;

}  // namespace gdi
