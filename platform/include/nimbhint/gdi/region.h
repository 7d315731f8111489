// Regions: sets of pixels kept as y-x banded rectangles (pixman_region32 underneath).
#pragma once
#include <span>
#include <vector>
#include "nimbhint/gdi/types.h"

namespace gdi {

// CombineRgn modes.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
// Region complexity, returned by the operations that report it.
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr DWORD RDH_RECTANGLES = 1;

struct RGNDATAHEADER {
  DWORD dwSize;    // 32
  DWORD iType;     // RDH_RECTANGLES
  DWORD nCount;    // rectangles that follow
  DWORD nRgnSize;  // bytes of rectangle data
  RECT rcBound;
};
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};
static_assert(sizeof(RGNDATAHEADER) == 32);

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
bool PtInRegion(HRGN rgn, int x, int y);
bool RectInRegion(HRGN rgn, const RECT* rc);
int GetRgnBox(HRGN rgn, RECT* box);
bool EqualRgn(HRGN a, HRGN b);
bool SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// Size of the region's data when data is null; else fills data (size bytes at least) and returns the
// size written; 0 when the buffer is too small or the region is 0.
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data);
// Only the identity transform (nullptr) is supported; malformed data gives 0.
struct XFORM;
HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);

// Convenience for tests and backends: the region's rectangles in band order (empty for 0).
std::vector<RECT> RegionRects(HRGN rgn);
// A region from rectangles, which may overlap and come in any order.
HRGN CreateRegionFromRects(std::span<const RECT> rects);

}  // namespace gdi
