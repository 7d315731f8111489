// Device contexts: selection state, clipping and the raster operations that draw on a DC's surface.
//
// Coordinates: drawing calls take logical coordinates, which the viewport origin maps to device
// coordinates; a window DC's device (0, 0) lies at windowOrigin on the top-level window's surface,
// a memory DC's at (0, 0) of the selected bitmap. Clip regions (SelectClipRgn) are in device
// coordinates and do not move with the viewport origin.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>
#include "draw/gdi_internal.h"
#include "draw/rgn.h"
#include "nimbhint/gdi/syscolors.h"

namespace gdi {
namespace detail {
namespace {

using I64 = std::int64_t;

constexpr std::uint32_t kPixelMask = 0x00FFFFFF;
// Ellipses are built as regions of one band per row; larger boxes are refused.
constexpr I64 kMaxFigureSize = I64(1) << 20;

// Moves a region, first dropping whatever would leave the 32-bit coordinate range.
void TranslateRegion(pixman_region32_t* r, I64 dx, I64 dy) {
  if ((dx == 0 && dy == 0) || !pixman_region32_not_empty(r)) return;
  const pixman_box32_t e = *pixman_region32_extents(r);
  const pixman_box32_t keep{ClampInt(I64(INT_MIN) - dx), ClampInt(I64(INT_MIN) - dy),
                            ClampInt(I64(INT_MAX) - dx), ClampInt(I64(INT_MAX) - dy)};
  if (e.x1 < keep.x1 || e.y1 < keep.y1 || e.x2 > keep.x2 || e.y2 > keep.y2) {
    if (BoxEmpty(keep)) {
      pixman_region32_clear(r);
      return;
    }
    pixman_region32_intersect_rect(r, r, keep.x1, keep.y1, unsigned(I64(keep.x2) - keep.x1),
                                   unsigned(I64(keep.y2) - keep.y1));
  }
  // Shifts past the int range (only possible for regions wider than 2^31) go in two steps.
  if (dx < INT_MIN || dx > INT_MAX || dy < INT_MIN || dy > INT_MAX) {
    pixman_region32_translate(r, int(dx / 2), int(dy / 2));
    pixman_region32_translate(r, int(dx - dx / 2), int(dy - dy / 2));
    return;
  }
  pixman_region32_translate(r, int(dx), int(dy));
}

int Complexity(const pixman_region32_t& r) {
  const int n = pixman_region32_n_rects(&r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::shared_ptr<pixman_region32_t> SharedRegionCopy(const pixman_region32_t& src) {
  auto* r = new pixman_region32_t;
  pixman_region32_init(r);
  pixman_region32_copy(r, &src);
  return {r, [](pixman_region32_t* p) {
            pixman_region32_fini(p);
            delete p;
          }};
}

// Binary raster operation over pen P and destination D: rop - 1 is the truth table, bit
// (2 * P + D) giving the result for that combination of bits.
std::uint32_t ApplyRop2(int rop, std::uint32_t p, std::uint32_t d) {
  const unsigned t = unsigned(rop - 1);
  std::uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & kPixelMask;
}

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

// Paints a region that is already in surface coordinates and inside the clip.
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

// Paints a region given in logical coordinates through the DC's clip.
void PaintLogicalRegion(DCObj* dc, DrawTarget& t, const pixman_region32_t& logical, std::uint32_t px,
                        int rop) {
  if (!t.surface) return;
  Rgn r(logical);
  TranslateRegion(r.get(), t.origin.x, t.origin.y);
  pixman_region32_intersect(r.get(), r.get(), &t.clip());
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

BrushObj* SelectedBrush(DCObj* dc) {
  if (BrushObj* b = AsBrush(dc->st.brush)) return b;
  return AsBrush(GetStockObject(WHITE_BRUSH));
}

PenObj* SelectedPen(DCObj* dc) {
  if (PenObj* p = AsPen(dc->st.pen)) return p;
  return AsPen(GetStockObject(BLACK_PEN));
}

struct PenInfo {
  bool draw = false;
  int width = 1;
  std::uint32_t px = 0;
};

PenInfo ResolvePen(DCObj* dc) {
  PenInfo info;
  PenObj* p = SelectedPen(dc);
  if (!p || p->style == PS_NULL) return info;
  info.draw = true;
  info.width = std::max(1, p->width);
  info.px = PixelFromColorRef(p->color);
  return info;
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

// Point membership in a clip region for pixel walks; a single rectangle needs no search. Lines
// move at most one row per step, so the band of the last row is kept; when the row leaves it, the
// neighbouring band is tried before a binary search.
class ClipTester {
 public:
  explicit ClipTester(const pixman_region32_t& clip) : box_(*pixman_region32_extents(&clip)) {
    boxes_ = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&clip), &n_);
    simple_ = n_ <= 1;
  }
  bool Contains(I64 x, I64 y) const {
    if (x < box_.x1 || x >= box_.x2 || y < box_.y1 || y >= box_.y2) return false;
    if (simple_) return true;
    if (y < bandY1_ || y >= bandY2_) FindBand(y);
    for (int i = bandLo_; i < bandHi_; ++i) {
      if (x < boxes_[i].x1) return false;
      if (x < boxes_[i].x2) return true;
    }
    return false;
  }
  const pixman_box32_t& Extents() const { return box_; }

 private:
  // Boxes of one band share y1 and y2, and bands do not overlap, so y2 rises with the index.
  // The band holding y starts at the first box whose y2 lies below y.
  bool IsFirstBelow(int i, I64 y) const {
    return (i == n_ || boxes_[i].y2 > y) && (i == 0 || boxes_[i - 1].y2 <= y);
  }
  int NeighbourCandidate(I64 y) const {
    if (y >= bandY2_) return bandHi_;  // the band (or gap) after the current one
    if (bandLo_ == 0) return 0;
    int i = bandLo_ - 1;  // the band or gap before the current one
    if (boxes_[i].y2 <= y) return bandLo_;
    while (i > 0 && boxes_[i - 1].y1 == boxes_[i].y1) --i;
    return i;
  }
  void FindBand(I64 y) const {
    int lo = NeighbourCandidate(y);
    if (!IsFirstBelow(lo, y)) {
      lo = 0;
      int hi = n_;
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (boxes_[mid].y2 <= y)
          lo = mid + 1;
        else
          hi = mid;
      }
    }
    if (lo == n_ || boxes_[lo].y1 > y) {  // between bands: an empty band over the gap
      bandLo_ = bandHi_ = lo;
      bandY1_ = lo > 0 ? boxes_[lo - 1].y2 : INT_MIN;
      bandY2_ = lo < n_ ? boxes_[lo].y1 : INT_MAX;
      return;
    }
    bandLo_ = lo;
    bandY1_ = boxes_[lo].y1;
    bandY2_ = boxes_[lo].y2;
    int hi = lo;
    while (hi < n_ && boxes_[hi].y1 == bandY1_) ++hi;
    bandHi_ = hi;
  }

  pixman_box32_t box_;
  const pixman_box32_t* boxes_ = nullptr;
  int n_ = 0;
  bool simple_ = true;
  mutable int bandLo_ = 0, bandHi_ = 0;
  mutable I64 bandY1_ = 1, bandY2_ = 0;
};

// Steps i in [0, count) of x0 + sign * i that fall in [lo, hi).
void StepRange(I64 x0, int sign, I64 lo, I64 hi, I64 count, I64& first, I64& last) {
  if (sign > 0) {
    first = lo - x0;
    last = hi - x0;
  } else {
    first = x0 - hi + 1;
    last = x0 - lo + 1;
  }
  first = std::max<I64>(first, 0);
  last = std::min<I64>(last, count);
}

// The first step i >= 0 of a line whose minor offset floor((2 i minor + major - tie) / (2 major))
// reaches v; INT64_MAX when it never does.
I64 FirstStepReaching(I64 v, I64 major, I64 minor, int tie) {
  if (v <= 0) return 0;
  if (minor == 0) return INT64_MAX;
  const __int128 n = __int128(2) * major * v - major + tie, d = __int128(2) * minor;
  const __int128 q = (n + d - 1) / d;
  return q > INT64_MAX ? INT64_MAX : I64(q);
}

// Calls fn(x, y) for each pixel of the line from (x0, y0) towards (x1, y1), end point excluded,
// that lies in the given box grown by `margin` on every side. Along the major axis the pixel of
// step i is i away from the start; the minor coordinate is the exact one, i * minor / major from
// the start, rounded to nearest, and an exact half goes to the smaller coordinate (up or left),
// whichever way the line runs: towards the start when the minor coordinate grows, away from it
// when it falls. That is how GDI breaks the ties, and it makes a line and its reverse cover the
// same pixels between the end points. 45-degree lines are exact diagonals.
template <class Fn>
void WalkLine(I64 x0, I64 y0, I64 x1, I64 y1, const pixman_box32_t& box, int margin, Fn&& fn) {
  const I64 dx = x1 - x0, dy = y1 - y0;
  const I64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const I64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  if (major == 0) return;
  const I64 xlo = I64(box.x1) - margin, xhi = I64(box.x2) + margin;
  const I64 ylo = I64(box.y1) - margin, yhi = I64(box.y2) + margin;
  I64 first, last;
  if (xMajor)
    StepRange(x0, sx, xlo, xhi, major, first, last);
  else
    StepRange(y0, sy, ylo, yhi, major, first, last);
  // Along the minor axis the line moves monotonically: keep the steps whose minor coordinate
  // falls in the box as well.
  I64 mFirst, mLast;
  if (xMajor)
    StepRange(y0, sy, ylo, yhi, I64(1) << 40, mFirst, mLast);
  else
    StepRange(x0, sx, xlo, xhi, I64(1) << 40, mFirst, mLast);
  if (mFirst >= mLast) return;
  // A half step rounds down (tie 1) when the minor coordinate grows, up (tie 0) when it falls.
  const int tie = (xMajor ? sy : sx) > 0 ? 1 : 0;
  first = std::max(first, FirstStepReaching(mFirst, major, minor, tie));
  last = std::min(last, FirstStepReaching(mLast, major, minor, tie));
  if (first >= last) return;
  // m = floor(num / (2 major)) with num = 2 i minor + major - tie; err = num mod 2 major.
  const __int128 num = __int128(2) * first * minor + major - tie;
  I64 m = I64(num / (2 * major)), err = I64(num % (2 * major));
  for (I64 i = first; i < last; ++i) {
    if (xMajor)
      fn(x0 + sx * i, y0 + sy * m);
    else
      fn(x0 + sx * m, y0 + sy * i);
    err += 2 * minor;
    if (err >= 2 * major) err -= 2 * major, ++m;
  }
}

// A one-pixel 45-degree line of n pixels, step i at (x0 + sx i, y0 + sy i): within each clip box
// the visible steps form one run, written with a pointer that moves a row and a column per step.
void DrawDiagonalLine(DCObj* dc, Surface& s, const pixman_region32_t& clip, I64 x0, I64 y0, I64 n, int sx,
                      int sy, std::uint32_t px, int rop) {
  int count = 0;
  const pixman_box32_t* boxes = RegionBoxes(clip, count);
  const pixman_box32_t* end = boxes + count;
  const I64 top = sy > 0 ? y0 : y0 - (n - 1), bottom = top + n;
  const pixman_box32_t* b =
      std::partition_point(boxes, end, [&](const pixman_box32_t& box) { return box.y2 <= top; });
  const std::ptrdiff_t advance = std::ptrdiff_t(sy) * s.stride() + sx;
  I64 firstDrawn = n, lastDrawn = -1;
  while (b != end && b->y1 < bottom) {
    const int bandTop = b->y1;
    if (b->y2 - bandTop == 1) {
      // A band one row high (round shapes have one per row) holds at most the line's pixel of
      // that row: test it against the band's boxes instead of intersecting step ranges.
      const I64 i = sy > 0 ? bandTop - y0 : y0 - bandTop;
      const I64 x = x0 + sx * i;
      const bool onLine = i >= 0 && i < n;
      for (; b != end && b->y1 == bandTop; ++b) {
        if (!onLine || x < b->x1 || x >= b->x2) continue;
        std::uint32_t* p = s.row(bandTop) + x;
        *p = rop == R2_COPYPEN ? px : ApplyRop2(rop, px, *p);
        firstDrawn = std::min(firstDrawn, i);
        lastDrawn = std::max(lastDrawn, i);
      }
      continue;
    }
    I64 bandFirst, bandLast;
    StepRange(y0, sy, bandTop, b->y2, n, bandFirst, bandLast);
    for (; b != end && b->y1 == bandTop; ++b) {
      I64 first, last;
      StepRange(x0, sx, b->x1, b->x2, n, first, last);
      first = std::max(first, bandFirst);
      last = std::min(last, bandLast);
      if (first >= last) continue;
      std::uint32_t* p = s.row(int(y0 + sy * first)) + (x0 + sx * first);
      if (rop == R2_COPYPEN) {
        for (I64 i = first; i < last; ++i, p += advance) *p = px;
      } else {
        for (I64 i = first; i < last; ++i, p += advance) *p = ApplyRop2(rop, px, *p);
      }
      firstDrawn = std::min(firstDrawn, first);
      lastDrawn = std::max(lastDrawn, last - 1);
    }
  }
  if (lastDrawn < 0) return;
  // Both coordinates move monotonically along the line: its first and last pixels span the rest.
  const int xa = int(x0 + sx * firstDrawn), xb = int(x0 + sx * lastDrawn);
  const int ya = int(y0 + sy * firstDrawn), yb = int(y0 + sy * lastDrawn);
  NoteDrawn(dc, {std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1, std::max(ya, yb) + 1});
}

void DrawLine(DCObj* dc, DrawTarget& t, I64 lx0, I64 ly0, I64 lx1, I64 ly1) {
  const PenInfo pen = ResolvePen(dc);
  if (!pen.draw || !t.surface || !pixman_region32_not_empty(&t.clip())) return;
  const I64 x0 = lx0 + t.origin.x, y0 = ly0 + t.origin.y, x1 = lx1 + t.origin.x, y1 = ly1 + t.origin.y;
  const int rop = dc->st.rop2;
  Surface& s = *t.surface;
  const I64 dx = x1 - x0, dy = y1 - y0;
  if (pen.width == 1 && dx != 0 && (dx == dy || dx == -dy)) {
    DrawDiagonalLine(dc, s, t.clip(), x0, y0, dx < 0 ? -dx : dx, dx < 0 ? -1 : 1, dy < 0 ? -1 : 1, pen.px,
                     rop);
    return;
  }
  if (pen.width == 1) {
    const ClipTester clip(t.clip());
    pixman_box32_t drawn{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    WalkLine(x0, y0, x1, y1, clip.Extents(), 0, [&](I64 x, I64 y) {
      if (!clip.Contains(x, y)) return;
      std::uint32_t& d = s.row(int(y))[x];
      d = rop == R2_COPYPEN ? pen.px : ApplyRop2(rop, pen.px, d);
      drawn = {std::min(drawn.x1, int(x)), std::min(drawn.y1, int(y)), std::max(drawn.x2, int(x) + 1),
               std::max(drawn.y2, int(y) + 1)};
    });
    NoteDrawn(dc, drawn);
    return;
  }
  // Wide pens: a square of the pen's width at every pixel of the line, painted once as a region.
  const int before = (pen.width - 1) / 2, after = pen.width - before;
  std::vector<pixman_box32_t> squares;
  const pixman_box32_t& ext = *pixman_region32_extents(&t.clip());
  WalkLine(x0, y0, x1, y1, ext, pen.width, [&](I64 x, I64 y) {
    const pixman_box32_t sq{ClampInt(x - before), ClampInt(y - before), ClampInt(x + after),
                            ClampInt(y + after)};
    if (!BoxEmpty(Intersect(sq, ext))) squares.push_back(sq);
  });
  if (squares.empty()) return;
  Rgn r;
  pixman_region32_fini(r.get());
  pixman_region32_init_rects(r.get(), squares.data(), int(squares.size()));
  pixman_region32_intersect(r.get(), r.get(), &t.clip());
  PaintClipped(dc, s, *r.get(), pen.px, rop);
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

void NormalizeRect(I64& l, I64& t, I64& r, I64& b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
}

// Makes a memory-DC bitmap selection: the previous bitmap is released, the new one recorded.
void AttachBitmap(DCObj* dc, BitmapObj* bmp) {
  if (BitmapObj* old = AsBitmap(dc->bitmap); old && !old->hdr.stock && old->selectedInto == dc)
    old->selectedInto = nullptr;
  dc->bitmap = bmp;
  if (!bmp->hdr.stock) bmp->selectedInto = dc;
}

void TearDown(DCObj* dc) {
  if (dc->kind == DCObj::Kind::Memory) {
    if (BitmapObj* b = AsBitmap(dc->bitmap); b && !b->hdr.stock && b->selectedInto == dc)
      b->selectedInto = nullptr;
  }
  delete dc;
}

HGDIOBJ ComplexityHandle(int c) {
  return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(c));
}

}  // namespace

DCObj::DCObj() {
  pixman_region32_init(&systemClip);
  st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  RegisterObject(this);
}

const HDC__* lastValidDC = nullptr;

DCObj::~DCObj() {
  if (lastValidDC == this) lastValidDC = nullptr;
  UnregisterObject(this);
  pixman_region32_fini(&systemClip);
}

DCObj* AsDCLookup(HDC hdc) {
  // Every live object starts with its header, whose kind tells a device context from the rest.
  if (!IsLiveObject(hdc) || reinterpret_cast<const ObjHeader*>(hdc)->kind != ObjKind::DeviceContext)
    return nullptr;
  lastValidDC = hdc;
  return static_cast<DCObj*>(hdc);
}

DrawTarget::DrawTarget() {
  pixman_region32_init(&own_);
}
DrawTarget::~DrawTarget() {
  pixman_region32_fini(&own_);
}

pixman_region32_t& DrawTarget::MutableClip() {
  if (clip_ != &own_) {
    pixman_region32_copy(&own_, clip_);
    clip_ = &own_;
  }
  return own_;
}

bool GetDrawTarget(DCObj* dc, DrawTarget& out) {
  if (!dc || !AsDC(dc)) return false;
  TargetOf(dc, out);
  return true;
}

void TargetOf(DCObj* dc, DrawTarget& out) {
  POINT device{};
  out.surface = nullptr;
  out.clip_ = &out.own_;
  if (dc->kind == DCObj::Kind::Window) {
    out.surface = dc->windowSurface;
    device = dc->windowOrigin;
  } else if (BitmapObj* b = AsBitmap(dc->bitmap)) {
    out.surface = &b->surface;
  }
  out.origin = {ClampInt(I64(device.x) + dc->st.viewportOrg.x),
                ClampInt(I64(device.y) + dc->st.viewportOrg.y)};
  if (!out.surface || out.surface->empty()) {
    pixman_region32_clear(&out.own_);
    return;
  }
  const pixman_box32_t bounds{0, 0, out.surface->width(), out.surface->height()};
  if (dc->kind == DCObj::Kind::Window && !dc->st.clip) {
    // A system clip inside the surface is the effective clip as it stands.
    const pixman_box32_t& e = dc->systemClip.extents;
    if (e.x1 >= bounds.x1 && e.y1 >= bounds.y1 && e.x2 <= bounds.x2 && e.y2 <= bounds.y2) {
      out.clip_ = &dc->systemClip;
      return;
    }
  }
  pixman_region32_reset(&out.own_, &bounds);
  if (dc->kind == DCObj::Kind::Window) pixman_region32_intersect(&out.own_, &out.own_, &dc->systemClip);
  if (dc->st.clip) {
    Rgn own(*dc->st.clip);
    TranslateRegion(own.get(), device.x, device.y);
    pixman_region32_intersect(&out.own_, &out.own_, own.get());
  }
}

void NoteDrawn(DCObj* dc, const pixman_box32_t& box) {
  if (!dc || BoxEmpty(box)) return;
  const RECT r{box.x1, box.y1, box.x2, box.y2};
  if (!dc->drawnAny) {
    dc->drawnBounds = r;
    dc->drawnAny = true;
    return;
  }
  RECT& d = dc->drawnBounds;
  d = {std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right),
       std::max(d.bottom, r.bottom)};
}

void FillRegionPixels(Surface& s, const pixman_region32_t& rgn, std::uint32_t pixel) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&rgn, &n);
  const pixman_box32_t bounds{0, 0, s.width(), s.height()};
  for (int i = 0; i < n; ++i) FillBox(s, Intersect(boxes[i], bounds), pixel);
}

}  // namespace detail

using namespace detail;

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !AsDC(hdc)) return nullptr;
  auto* dc = new DCObj;
  dc->kind = DCObj::Kind::Memory;
  dc->bitmap = detail::StockBitmap();
  return dc;
}

bool DeleteDC(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc || dc->kind != DCObj::Kind::Memory) return false;
  TearDown(dc);
  return true;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DCObj* dc = AsDC(hdc);
  ObjHeader* h = Header(obj);
  if (!dc || !h) return nullptr;
  switch (h->kind) {
    case ObjKind::Pen: {
      HGDIOBJ prev = dc->st.pen;
      dc->st.pen = static_cast<HPEN>(obj);
      return prev;
    }
    case ObjKind::Brush: {
      HGDIOBJ prev = dc->st.brush;
      dc->st.brush = static_cast<HBRUSH>(obj);
      return prev;
    }
    case ObjKind::Font: {
      HGDIOBJ prev = dc->st.font;
      dc->st.font = static_cast<HFONT>(obj);
      return prev;
    }
    case ObjKind::Bitmap: {
      BitmapObj* bmp = AsBitmap(obj);
      if (dc->kind != DCObj::Kind::Memory || !bmp) return nullptr;
      if (!bmp->hdr.stock && bmp->selectedInto && bmp->selectedInto != hdc) return nullptr;
      HGDIOBJ prev = dc->bitmap;
      AttachBitmap(dc, bmp);
      return prev;
    }
    case ObjKind::Region:
      return ComplexityHandle(SelectClipRgn(hdc, static_cast<HRGN>(obj)));
    case ObjKind::DeviceContext:
      return nullptr;
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->kind == DCObj::Kind::Memory ? dc->bitmap : nullptr;
    default:
      return nullptr;
  }
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return ERROR;
  if (rgn) {
    RegionObj* r = AsRegion(rgn);
    if (!r) return ERROR;
    dc->st.clip = SharedRegionCopy(r->r);
  } else {
    dc->st.clip.reset();
  }
  DrawTarget t;
  GetDrawTarget(dc, t);
  return Complexity(t.clip());
}

int GetClipBox(HDC hdc, RECT* rc) {
  DCObj* dc = AsDC(hdc);
  DrawTarget t;
  if (!dc || !rc || !GetDrawTarget(dc, t)) return ERROR;
  if (!pixman_region32_not_empty(&t.clip())) {
    *rc = {};
    return NULLREGION;
  }
  const pixman_box32_t* e = pixman_region32_extents(&t.clip());
  *rc = {ClampInt(I64(e->x1) - t.origin.x), ClampInt(I64(e->y1) - t.origin.y),
         ClampInt(I64(e->x2) - t.origin.x), ClampInt(I64(e->y2) - t.origin.y)};
  return Complexity(t.clip());
}

int SetBkMode(HDC hdc, int mode) {
  DCObj* dc = AsDC(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->st.bkMode, mode);
}

int GetBkMode(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.bkMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DCObj* dc = AsDC(hdc);
  return dc ? std::exchange(dc->st.bkColor, c) : CLR_INVALID;
}

COLORREF GetBkColor(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DCObj* dc = AsDC(hdc);
  return dc ? std::exchange(dc->st.textColor, c) : CLR_INVALID;
}

COLORREF GetTextColor(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.textColor : CLR_INVALID;
}

int SetROP2(HDC hdc, int rop) {
  DCObj* dc = AsDC(hdc);
  if (!dc || rop < 1 || rop > 16) return 0;
  return std::exchange(dc->st.rop2, rop);
}

int GetROP2(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.rop2 : 0;
}

bool MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  if (previous) *previous = dc->st.pos;
  dc->st.pos = {x, y};
  return true;
}

bool GetCurrentPositionEx(HDC hdc, POINT* pt) {
  DCObj* dc = AsDC(hdc);
  if (!dc || !pt) return false;
  *pt = dc->st.pos;
  return true;
}

bool SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  if (previous) *previous = dc->st.viewportOrg;
  dc->st.viewportOrg = {x, y};
  return true;
}

int SaveDC(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

bool RestoreDC(HDC hdc, int saved) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  const I64 depth = I64(dc->saved.size());
  const I64 level = saved < 0 ? depth + saved + 1 : saved;
  if (saved == 0 || level < 1 || level > depth) return false;
  dc->st = dc->saved[std::size_t(level - 1)];
  dc->saved.resize(std::size_t(level - 1));
  return true;
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DCObj* dc = AsDC(hdc);
  std::uint32_t px = 0;
  bool paint = false;
  if (!dc || !rc || !ResolveBrushArg(brush, px, paint)) return 0;
  if (!paint || rc->left >= rc->right || rc->top >= rc->bottom) return 1;
  DrawTarget t;
  TargetOf(dc, t);
  if (!t.surface) return 1;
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
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DCObj* dc = AsDC(hdc);
  std::uint32_t px = 0;
  bool paint = false;
  if (!dc || !rc || !ResolveBrushArg(brush, px, paint)) return 0;
  if (!paint || rc->left >= rc->right || rc->top >= rc->bottom) return 1;
  DrawTarget t;
  GetDrawTarget(dc, t);
  const pixman_box32_t outer{rc->left, rc->top, rc->right, rc->bottom};
  Rgn shape(outer), frame;
  InnerBorder(*shape.get(), 1, 1, frame.get());
  PaintLogicalRegion(dc, t, *frame.get(), px, R2_COPYPEN);
  return 1;
}

bool FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DCObj* dc = AsDC(hdc);
  RegionObj* r = AsRegion(rgn);
  std::uint32_t px = 0;
  bool paint = false;
  if (!dc || !r || !ResolveBrushArg(brush, px, paint)) return false;
  if (!paint) return true;
  DrawTarget t;
  GetDrawTarget(dc, t);
  PaintLogicalRegion(dc, t, r->r, px, R2_COPYPEN);
  return true;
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

bool LineTo(HDC hdc, int x, int y) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  DrawTarget t;
  GetDrawTarget(dc, t);
  DrawLine(dc, t, dc->st.pos.x, dc->st.pos.y, x, y);
  dc->st.pos = {x, y};
  return true;
}

bool Polyline(HDC hdc, const POINT* pts, int count) {
  DCObj* dc = AsDC(hdc);
  if (!dc || !pts || count < 2) return false;
  DrawTarget t;
  GetDrawTarget(dc, t);
  for (int i = 1; i < count; ++i) DrawLine(dc, t, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
  return true;
}

bool Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  I64 l = left, t = top, r = right, b = bottom;
  NormalizeRect(l, t, r, b);
  // GDI draws a figure without an outline one pixel smaller at the right and bottom.
  Rgn shape(pixman_box32_t{int(l), int(t), int(r), int(b)});
  Rgn noPen(pixman_box32_t{int(l), int(t), ClampInt(r - 1), ClampInt(b - 1)});
  PaintFigure(dc, *shape.get(), *noPen.get());
  return true;
}

bool Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  I64 l = left, t = top, r = right, b = bottom;
  NormalizeRect(l, t, r, b);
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

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DCObj* dc = AsDC(hdc);
  DrawTarget t;
  if (!dc || !GetDrawTarget(dc, t) || !t.surface) return CLR_INVALID;
  const I64 sx = I64(x) + t.origin.x, sy = I64(y) + t.origin.y;
  if (!ClipTester(t.clip()).Contains(sx, sy)) return CLR_INVALID;
  t.surface->set(int(sx), int(sy), PixelFromColorRef(c));
  NoteDrawn(dc, {int(sx), int(sy), int(sx) + 1, int(sy) + 1});
  return c & kPixelMask;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DCObj* dc = AsDC(hdc);
  DrawTarget t;
  if (!dc || !GetDrawTarget(dc, t) || !t.surface) return CLR_INVALID;
  const I64 sx = I64(x) + t.origin.x, sy = I64(y) + t.origin.y;
  if (!ClipTester(t.clip()).Contains(sx, sy)) return CLR_INVALID;
  return ColorRefFromPixel(t.surface->at(int(sx), int(sy)));
}

Surface* DCSurface(HDC hdc, POINT* origin) {
  DCObj* dc = AsDC(hdc);
  DrawTarget t;
  if (!dc || !GetDrawTarget(dc, t)) return nullptr;
  if (origin) *origin = t.origin;
  return t.surface;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  I64 p = I64(a) * b;
  I64 d = c;
  if (d < 0) p = -p, d = -d;
  const I64 q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q < INT_MIN || q > INT_MAX) return -1;
  return int(q);
}

}  // namespace gdi
