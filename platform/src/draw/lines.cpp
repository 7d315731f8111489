// Lines and single pixels on a device context: LineTo from the current position and Polyline,
// walked pixel by pixel through the clip with the selected pen; SetPixel and GetPixel.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>
#include "draw/gdi_internal.h"
#include "draw/paint.h"
#include "draw/rgn.h"

namespace gdi {
namespace detail {
namespace {

using I64 = std::int64_t;

PenObj* SelectedPen(DCObj* dc) {
  if (PenObj* p = AsPen(dc->st.pen)) return p;
  return AsPen(GetStockObject(BLACK_PEN));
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

}  // namespace

PenInfo ResolvePen(DCObj* dc) {
  PenInfo info;
  PenObj* p = SelectedPen(dc);
  if (!p || p->style == PS_NULL) return info;
  info.draw = true;
  info.width = std::max(1, p->width);
  info.px = PixelFromColorRef(p->color);
  return info;
}

}  // namespace detail

using namespace detail;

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

}  // namespace gdi
