// Pens, brushes, fonts, bitmaps and the bookkeeping common to all GDI objects.
#pragma once
#include <string>
#include <vector>
#include "nimbhint/gdi/types.h"

namespace gdi {

class Surface;

bool DeleteObject(HGDIOBJ obj);
// Live regions, fonts, pens, brushes, bitmaps and DCs (stock objects excluded), for leak checks.
std::size_t LiveObjectCount();

// Pens.
constexpr int PS_SOLID = 0, PS_NULL = 5;
HPEN CreatePen(int style, int width, COLORREF color);
// This layer's own extension: recolours a pen the caller created and owns, in place, so that a
// device context it is selected into draws with the new colour from now on. Stock pens and
// anything that is not a live pen are refused (false).
bool SetPenColor(HPEN pen, COLORREF color);

// Brushes.
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1;
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  std::uintptr_t lbHatch;
};
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
// This layer's own extension: recolours a solid brush the caller created and owns, in place, as
// SetPenColor does for pens. Stock brushes, hollow brushes and anything that is not a live brush
// are refused (false).
bool SetSolidBrushColor(HBRUSH brush, COLORREF color);

// Stock objects: never deleted (DeleteObject on them does nothing and returns true).
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13,
              DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int which);

// Fonts.
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr BYTE DEFAULT_QUALITY = 0, NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4;
struct LOGFONTA {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: default size
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
// Face names resolve to the faces of the project's font configuration (platform/fonts/fonts.conf):
// Arial, Times New Roman and Courier New to Liberation Sans, Serif and Mono (TrueType); MS Sans
// Serif and System to bitmap Helvetica strikes (System always bold); unknown names to Liberation Sans.
HFONT CreateFontIndirectA(const LOGFONTA* lf);
// Face name the logical font resolved to (e.g. "Liberation Sans"), and its file; for tests and dialogs.
bool GetFontResolvedFace(HFONT font, char* face, int faceSize);
// The classic face names, each mapped to a face of its own (Arial, Courier New, MS Sans Serif,
// System, Times New Roman), in alphabetical order: what a list of fonts offers.
std::vector<std::string> ClassicFaceNames();

// Bitmaps: 32 bits per pixel, stored top-down, each pixel 0x00RRGGBB in a uint32_t (pixman x8r8g8b8).
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down; both orientations give the same top-down storage here
  WORD biPlanes;
  WORD biBitCount;  // must be 32
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  DWORD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
// bits, when given, are top-down rows of 32-bit pixels (width * 4 bytes each); planes must be 1
// and bitsPerPixel 32, else 0.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap that takes the pixels over without copying them; 0 (the pixels left as they were) for
// an empty surface or one whose rows are not packed.
HBITMAP CreateBitmapFromSurface(Surface&& pixels);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
struct BITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  void* bmBits;
};
int GetObjectA(HGDIOBJ obj, int size, void* out);  // BITMAP for bitmaps, LOGFONTA for fonts

// Largest bitmap the layer allocates, in pixels; larger requests fail (return 0).
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 26;  // 64 Mpx, 256 MiB

}  // namespace gdi
