// Device contexts: drawing state plus a target surface, a window or a memory bitmap.
#pragma once
#include "nimbhint/gdi/objects.h"
#include "nimbhint/gdi/region.h"
#include "nimbhint/gdi/surface.h"
#include "nimbhint/gdi/types.h"

namespace gdi {

// Memory DCs. A new memory DC holds a 1x1 stock bitmap until a bitmap is selected.
HDC CreateCompatibleDC(HDC hdc);
bool DeleteDC(HDC hdc);
// Returns the previously selected object of that kind (pen, brush, font, bitmap). Selecting a
// region sets the clip region to a copy of it and returns its complexity cast to HGDIOBJ.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
constexpr UINT OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7;

// Clipping, in DC coordinates. A window DC is always clipped to the window region as well.
int SelectClipRgn(HDC hdc, HRGN rgn);  // copy; 0 removes the DC's own clip
int GetClipBox(HDC hdc, RECT* rc);

// State.
constexpr int TRANSPARENT = 1, OPAQUE = 2;
int SetBkMode(HDC hdc, int mode);  // returns the previous mode, 0 on failure
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
constexpr int R2_COPYPEN = 13, R2_NOT = 6, R2_XORPEN = 7;
int SetROP2(HDC hdc, int rop);
int GetROP2(HDC hdc);
bool MoveToEx(HDC hdc, int x, int y, POINT* previous);
bool GetCurrentPositionEx(HDC hdc, POINT* pt);
bool SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous);  // offset added to all coordinates
int SaveDC(HDC hdc);
bool RestoreDC(HDC hdc, int saved);  // -1: the last one

// Painting. Everything clips to the DC's surface, clip region and (window DCs) window region.
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);
bool FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
bool PaintRgn(HDC hdc, HRGN rgn);  // with the selected brush
// Border inside the region: each region pixel with a pixel w to the left or right, or h above or
// below, outside the region.
bool FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
// A line in the selected pen from the current position up to, not including, (x, y).
bool LineTo(HDC hdc, int x, int y);
bool Polyline(HDC hdc, const POINT* pts, int count);
// Outline in the pen, inside filled with the brush; right and bottom exclusive as in GDI.
bool Rectangle(HDC hdc, int left, int top, int right, int bottom);
bool Ellipse(HDC hdc, int left, int top, int right, int bottom);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID outside the surface
constexpr DWORD SRCCOPY = 0x00CC0020;
bool BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
bool StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop);
// The surface a DC draws on and the offset of DC (0, 0) on it; nullptr for an invalid DC.
Surface* DCSurface(HDC hdc, POINT* origin = nullptr);

// Paths. Output between BeginPath and EndPath is recorded, not drawn. TextOutA records its
// letters (an outline face's outlines; a bitmap face's pixels, those TextOutA paints, as
// rectangles), the underline and strike-out bars, and in opaque mode the text's cell.
bool BeginPath(HDC hdc);
bool EndPath(HDC hdc);
bool AbortPath(HDC hdc);
// The closed path as a region under the even-odd rule; the path is discarded. 0 when empty.
HRGN PathToRegion(HDC hdc);

// Text. Strings are bytes in code page 1252; the count governs (a NUL is an ordinary character).
struct TEXTMETRICA {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
      tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar, tmItalic, tmUnderlined, tmStruckOut,
      tmPitchAndFamily, tmCharSet;
};
constexpr BYTE TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04, TMPF_DEVICE = 0x08;
bool GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);
bool GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size);
// One line; the top-left of the first character cell at (x, y). In opaque mode the cells are
// filled with the background colour first; inside a path the letters' outlines (and in opaque
// mode the cell rectangle) are added to the path instead of drawn.
bool TextOutA(HDC hdc, int x, int y, const char* text, int count);
constexpr UINT DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800;
// Returns the height of the text; with DT_CALCRECT sets rc's right and bottom and draws nothing.
int DrawTextA(HDC hdc, const char* text, int count, RECT* rc, UINT format);

// a * b / c with a 64-bit product, rounded to nearest, halves away from zero; -1 when c is 0 or
// the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

}  // namespace gdi
