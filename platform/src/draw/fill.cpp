// Fills and frames on a device context: rectangles and regions filled with a brush, or with the
// selected one through the DC's raster operation, the inner borders of FrameRect and FrameRgn (its
// one-pixel frame is painted in frame.cpp), and Rectangle and Ellipse, outlined with the pen.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include "draw/gdi_internal.h"
#include "draw/paint.h"
#include "draw/rgn.h"
#include "nimbhint/gdi/syscolors.h"

namespace gdi {
namespace detail {
namespace {

using I64 = std::int64_t;

// Ellipses are built as regions of one band per row; larger boxes are refused.
constexpr I64 kMaxFigureSize = I64(1) << 20;

constexpr int kNarrowBox = 8;

void FillWideBox(Surface& s, const pixman_box32_t& b, std::uint32_t px) {
  const int w = b.x2 - b.x1, h = b.y2 - b.y1;
  if (w == s.stride()) return FillPixels(s.row(b.y1), std::size_t(w) * std::size_t(h), px);
  if (w <= kNarrowBox) {
    // A column a few pixels wide: a library call per row would cost more than the pixels.
    std::uint32_t* p = s.row(b.y1) + b.x1;
    const std::ptrdiff_t stride = s.stride();
    for (int y = 0; y < h; ++y, p += stride)
      for (int x = 0; x < w; ++x) p[x] = px;
    return;
  }
  for (int y = b.y1; y < b.y2; ++y) FillPixels(s.row(y) + b.x1, std::size_t(w), px);
}

// One-pixel columns (a horizontal gradient paints one per pixel, through a clip of one box per
// row when the shape is round) are filled here without a call.
inline void FillBox(Surface& s, const pixman_box32_t& b, std::uint32_t px) {
  const int w = b.x2 - b.x1, h = b.y2 - b.y1;
  if (w <= 0 || h <= 0) return;
  if (w == 1) {
    std::uint32_t* p = s.row(b.y1) + b.x1;
    const std::ptrdiff_t stride = s.stride();
    for (int y = 0; y < h; ++y, p += stride) *p = px;
    return;
  }
  FillWideBox(s, b, px);
}

void RopBox(Surface& s, const pixman_box32_t& b, std::uint32_t px, int rop) {
  if (rop == R2_COPYPEN) return FillBox(s, b, px);
  for (int y = b.y1; y < b.y2; ++y) {
    std::uint32_t* row = s.row(y);
    for (int x = b.x1; x < b.x2; ++x) row[x] = ApplyRop2(rop, px, row[x]);
  }
}

// Paints a region given in logical coordinates through the DC's clip.
void PaintLogicalRegion(DCObj* dc, DrawTarget& t, const pixman_region32_t& logical, std::uint32_t px,
                        int rop) {
  if (!t.surface) return;
  const pixman_region32_t& clip = t.clip();
  if (t.origin.x == 0 && t.origin.y == 0) {
    // Logical is surface: no copy to move, and none to clip when the clip holds it all.
    if (ClipHoldsRegion(clip, logical, 0, 0)) return PaintClipped(dc, *t.surface, logical, px, rop);
    Rgn r;
    pixman_region32_intersect(r.get(), &logical, &clip);
    return PaintClipped(dc, *t.surface, *r.get(), px, rop);
  }
  Rgn r(logical);
  TranslateRegion(r.get(), t.origin.x, t.origin.y);
  pixman_region32_intersect(r.get(), r.get(), &clip);
  PaintClipped(dc, *t.surface, *r.get(), px, rop);
}

// A brush argument: a live brush, or a system colour index + 1 as GDI accepts it.
// Returns false for an unusable handle; `paint` is false for a hollow brush.
bool ResolveBrushArg(HBRUSH brush, std::uint32_t& px, bool& paint) {
  if (BrushObj* b = AsBrush(brush)) {
    paint = b->style != BS_NULL;
    px = PixelFromColorRef(b->color);
    return true;
  }
  const auto v = reinterpret_cast<std::uintptr_t>(brush);
  if (v >= 1 && v <= 31) {
    paint = true;
    px = PixelFromColorRef(GetSysColor(int(v - 1)));
    return true;
  }
  return false;
}

// FillRect, FrameRect and FillRgn: draw(dc, lookup(arg), px) once the DC, then the argument and
// the brush are found usable and the brush is not hollow. False for an unusable DC, argument or
// brush. (FrameRgn checks its arguments itself: through this its one-pixel frame measured slower.)
template <class Arg, class Lookup, class Draw>
bool WithBrush(HDC hdc, Arg arg, Lookup lookup, HBRUSH brush, Draw&& draw) {
  DCObj* dc = AsDC(hdc);
  const auto found = lookup(arg);
  std::uint32_t px = 0;
  bool paint = false;
  if (!dc || !found || !ResolveBrushArg(brush, px, paint)) return false;
  if (paint) draw(dc, found, px);
  return true;
}

BrushObj* SelectedBrush(DCObj* dc) {
  if (BrushObj* b = AsBrush(dc->st.brush)) return b;
  return AsBrush(GetStockObject(WHITE_BRUSH));
}

// F(n): the points p of r for which p, p + 1, ..., p + n along one axis all lie in r.
void ErodeForward(const pixman_region32_t& r, I64 n, bool horizontal, pixman_region32_t* out) {
  if (n <= 0) {
    pixman_region32_copy(out, &r);
    return;
  }
  const pixman_box32_t* e = pixman_region32_extents(&r);
  const I64 extent = horizontal ? I64(e->x2) - e->x1 : I64(e->y2) - e->y1;
  if (!pixman_region32_not_empty(&r) || n >= extent) {
    pixman_region32_clear(out);
    return;
  }
  Rgn g, shifted;
  I64 shift;
  if (n % 2 == 1) {
    // F(2m + 1) = F(m) ∩ (F(m) moved back by m + 1).
    const I64 m = (n - 1) / 2;
    ErodeForward(r, m, horizontal, g.get());
    pixman_region32_copy(shifted.get(), g.get());
    shift = m + 1;
  } else {
    // F(n) = F(n - 1) ∩ (r moved back by n).
    ErodeForward(r, n - 1, horizontal, g.get());
    pixman_region32_copy(shifted.get(), &r);
    shift = n;
  }
  TranslateRegion(shifted.get(), horizontal ? -shift : 0, horizontal ? 0 : -shift);
  pixman_region32_intersect(out, g.get(), shifted.get());
}

// The border along the inside of r's boundary: r less its interior, the pixels whose neighbours up
// to w left and right and up to h above and below all lie in r. ErodeForward gives p..p+2w inside;
// moving that by +w centres the run on p. Doubling keeps wide borders at O(log w) region operations.
void InnerBorder(const pixman_region32_t& r, int w, int h, pixman_region32_t* out) {
  Rgn ix, iy;
  ErodeForward(r, 2 * I64(std::max(0, w)), true, ix.get());
  TranslateRegion(ix.get(), std::max(0, w), 0);
  ErodeForward(r, 2 * I64(std::max(0, h)), false, iy.get());
  TranslateRegion(iy.get(), 0, std::max(0, h));
  pixman_region32_intersect(ix.get(), ix.get(), iy.get());
  pixman_region32_subtract(out, &r, ix.get());
}

// Outline with the pen, inside with the brush. `shape` is the figure's full extent in logical
// coordinates when a pen draws the outline; without a pen the figure is `shapeNoPen`.
void PaintFigure(DCObj* dc, const pixman_region32_t& shape, const pixman_region32_t& shapeNoPen) {
  DrawTarget t;
  if (!GetDrawTarget(dc, t) || !t.surface) return;
  const PenInfo pen = ResolvePen(dc);
  BrushObj* brush = SelectedBrush(dc);
  const bool fill = brush && brush->style != BS_NULL;
  const int rop = dc->st.rop2;
  if (!pen.draw) {
    if (fill) PaintLogicalRegion(dc, t, shapeNoPen, PixelFromColorRef(brush->color), rop);
    return;
  }
  Rgn outline, inside;
  InnerBorder(shape, pen.width, pen.width, outline.get());
  pixman_region32_subtract(inside.get(), &shape, outline.get());
  if (fill) PaintLogicalRegion(dc, t, *inside.get(), PixelFromColorRef(brush->color), rop);
  PaintLogicalRegion(dc, t, *outline.get(), pen.px, rop);
}

// A figure's box in 64 bits, its corners put in order.
struct FigureBox {
  I64 l, t, r, b;
};
FigureBox NormalizedBox(int left, int top, int right, int bottom) {
  I64 l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return {l, t, r, b};
}

void PaintRectFill(DCObj* dc, const RECT* rc, std::uint32_t px) {
  if (rc->left >= rc->right || rc->top >= rc->bottom) return;
  DrawTarget t;
  TargetOf(dc, t);
  if (!t.surface) return;
  const pixman_box32_t box = ToSurfaceBox(rc->left, rc->top, rc->right, rc->bottom, t.origin);
  int n = 0;
  const pixman_box32_t* clip = RegionBoxes(t.clip(), n);
  // The boxes come in bands from the top, so their bottoms never decrease: skip to the first
  // band that reaches below the rectangle's top.
  const pixman_box32_t* end = clip + n;
  clip = std::partition_point(clip, end, [&](const pixman_box32_t& b) { return b.y2 <= box.y1; });
  pixman_box32_t drawn{};
  bool any = false;
  for (; clip != end; ++clip) {
    if (clip->y1 >= box.y2) break;
    const pixman_box32_t part = Intersect(*clip, box);
    if (BoxEmpty(part)) continue;
    FillBox(*t.surface, part, px);
    UnionBox(drawn, any, part);
  }
  if (any) NoteDrawn(dc, drawn);
}

void PaintRectFrame(DCObj* dc, const RECT* rc, std::uint32_t px) {
  if (rc->left >= rc->right || rc->top >= rc->bottom) return;
  DrawTarget t;
  GetDrawTarget(dc, t);
  const pixman_box32_t outer{rc->left, rc->top, rc->right, rc->bottom};
  Rgn shape(outer), frame;
  InnerBorder(*shape.get(), 1, 1, frame.get());
  PaintLogicalRegion(dc, t, *frame.get(), px, R2_COPYPEN);
}

}  // namespace

void PaintClipped(DCObj* dc, Surface& s, const pixman_region32_t& rgn, std::uint32_t px, int rop) {
  if (!pixman_region32_not_empty(&rgn) || rop == 11 /* R2_NOP */) return;
  if (rop == R2_COPYPEN) {
    FillRegionPixels(s, rgn, px);
  } else {
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&rgn, &n);
    for (int i = 0; i < n; ++i) RopBox(s, boxes[i], px, rop);
  }
  NoteDrawn(dc, *pixman_region32_extents(&rgn));
}

void FillRegionPixels(Surface& s, const pixman_region32_t& rgn, std::uint32_t pixel) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&rgn, &n);
  const pixman_box32_t bounds{0, 0, s.width(), s.height()};
  for (int i = 0; i < n; ++i) FillBox(s, Intersect(boxes[i], bounds), pixel);
}

}  // namespace detail

using namespace detail;

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  return WithBrush(hdc, rc, std::identity{}, brush, PaintRectFill) ? 1 : 0;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  return WithBrush(hdc, rc, std::identity{}, brush, PaintRectFrame) ? 1 : 0;
}

bool FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  return WithBrush(hdc, rgn, AsRegion, brush, [](DCObj* dc, RegionObj* r, std::uint32_t px) {
    DrawTarget t;
    GetDrawTarget(dc, t);
    PaintLogicalRegion(dc, t, r->r, px, R2_COPYPEN);
  });
}

bool PaintRgn(HDC hdc, HRGN rgn) {
  DCObj* dc = AsDC(hdc);
  RegionObj* r = AsRegion(rgn);
  if (!dc || !r) return false;
  BrushObj* b = SelectedBrush(dc);
  if (!b || b->style == BS_NULL) return true;
  DrawTarget t;
  GetDrawTarget(dc, t);
  PaintLogicalRegion(dc, t, r->r, PixelFromColorRef(b->color), dc->st.rop2);
  return true;
}

bool FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  DCObj* dc = AsDC(hdc);
  RegionObj* r = AsRegion(rgn);
  std::uint32_t px = 0;
  bool paint = false;
  if (!dc || !r || !ResolveBrushArg(brush, px, paint)) return false;
  if (!paint || (w <= 0 && h <= 0)) return true;
  DrawTarget t;
  GetDrawTarget(dc, t);
  // The common one-pixel frame row by row; other widths through the border as a region.
  if (w == 1 && h == 1) {
    PaintOnePixelFrame(dc, t, r->r, px);
    return true;
  }
  Rgn frame;
  InnerBorder(r->r, w, h, frame.get());
  PaintLogicalRegion(dc, t, *frame.get(), px, R2_COPYPEN);
  return true;
}

bool Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  const auto [l, t, r, b] = NormalizedBox(left, top, right, bottom);
  // GDI draws a figure without an outline one pixel smaller at the right and bottom.
  Rgn shape(pixman_box32_t{int(l), int(t), int(r), int(b)});
  Rgn noPen(pixman_box32_t{int(l), int(t), ClampInt(r - 1), ClampInt(b - 1)});
  PaintFigure(dc, *shape.get(), *noPen.get());
  return true;
}

bool Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  const auto [l, t, r, b] = NormalizedBox(left, top, right, bottom);
  if (r - l > kMaxFigureSize || b - t > kMaxFigureSize) return false;
  // An elliptic region leaves out the box's last column and row; the outlined figure covers them.
  HRGN full = CreateEllipticRgn(int(l), int(t), ClampInt(r + 1), ClampInt(b + 1));
  HRGN inner = CreateEllipticRgn(int(l), int(t), int(r), int(b));
  RegionObj* fr = AsRegion(full);
  RegionObj* ir = AsRegion(inner);
  if (fr && ir) PaintFigure(dc, fr->r, ir->r);
  DeleteObject(full);
  DeleteObject(inner);
  return fr && ir;
}

}  // namespace gdi
