// Regions on pixman_region32.
//
// Representation. A RegionObj holds one pixman_region32_t, and nothing else describes its area;
// the window system, the DCs and the path code read and write it with pixman directly. Every
// region that an operation of this file leaves behind satisfies these invariants, which the
// debug build (NDEBUG unset) checks after each operation (CheckRegion):
//   1. Every rectangle is non-empty: x1 < x2 and y1 < y2. Right and bottom are exclusive.
//   2. Rectangles are grouped in bands: rectangles of one band share y1 and y2; bands follow each
//      other top to bottom without overlapping (a band's y1 >= the previous band's y2).
//   3. Inside a band rectangles run left to right and neither overlap nor touch
//      (x1 > previous x2): touching pieces are one rectangle.
//   4. Coalesced: two bands that touch vertically (y1 == previous y2) never have the same list of
//      x spans; they would be one band.
//   5. The extents are the exact bounding box of the rectangles; an empty region has no
//      rectangles and extents (0, 0, 0, 0); a region of one rectangle keeps no data block.
// These make the representation canonical: two regions cover the same pixels exactly when their
// rectangle lists are equal, which EqualRgn, GetRegionData and the tests rely on.
//
// Ellipses and rounded corners. GDI leaves out the right column and the bottom row of the box of
// a curved region, so the ellipse of CreateEllipticRgn(l, t, r, b) lives in the pixel box of
// A = r - l - 1 columns and B = b - t - 1 rows that starts at (l, t).
// The outline is the one an incremental ellipse walk traces through the centres of the pixels:
// in doubled coordinates relative to the box's centre, pixel (x, y) sits at
// (X, Y) = (2x + 1 - A, 2y + 1 - B), and the ellipse through the outermost centres is
//   F(X, Y) = b^2 X^2 + a^2 Y^2 - a^2 b^2 = 0   with a = A - 1, b = B - 1.
// The walk starts at the rightmost pixel of the middle row, (a, b mod 2), and moves towards the
// top pixel (a mod 2, b) one pixel at a time, to the left (H), up (V) or both (D), choosing the
// move whose pixel has the smallest |F|; on equal values the diagonal wins. A row's pixels run
// from the walk's first pixel on that row to its mirror image. This is not the pixel-centre
// rule: it decides between neighbours by their algebraic residuals, which puts the outline on
// the outer pixel only when that pixel's |F| is smaller, and it carries its history, which makes
// the top row of a tall, narrow ellipse one pixel (or pair) wide where the true curve would give
// three; both are how the real GDI's ellipses look, row for row.
// The walk is taken a row at a time. With G(X) = F(X, Y) + F(X, Y + 2), a step left on row Y
// beats the diagonal exactly when G(X - 2) > 0, and V never beats both, so the walk leaves row
// Y at s = max(a mod 2, min(E, X* + 2)), where E is the row's first pixel and X* the largest X
// of the row's parity with G(X) <= 0, that is b^2 X^2 <= a^2 (b^2 - (Y + 1)^2 - 1). From there
// it goes up diagonally when F(s - 2, Y + 2) + F(s, Y + 2) >= 0, that is
// b^2 ((s - 1)^2 + 1) >= a^2 (b^2 - (Y + 2)^2), and straight up otherwise (or from the last
// column). X* only falls as Y rises: it is stepped down from the previous row's value, and a row
// that moves further than a few steps jumps to a floating-point estimate, corrected by the exact
// test (64-bit integers, 128-bit for boxes beyond 2^30 pixels of area), so the result never
// depends on rounding. The rows above the middle
// come out bottom to top and are reversed; the lower half is the mirror image of the upper half.
// Rows with equal spans are merged into one box as they are produced, so the boxes come out
// band-sorted and coalesced and become the region's rectangle list in one step (AssignCanonical;
// no unions, no re-sorting).
// A rounded rectangle's corner ellipse is CW x CH pixels with CW = min(|width|, A) and
// CH = min(|height|, B) (so a corner as large as the box, or larger, gives the ellipse): the top
// CH / 2 rows of that ellipse, stretched sideways by A - CW, give the top rows; the rows between
// are full and the lower rows mirror the upper. A corner of 0, 1 or 2 columns (or rows) leaves
// nothing to cut, and the region is the box.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "draw/gdi_internal.h"

namespace gdi::detail {

namespace {

std::string BoxText(const pixman_box32_t& b) {
  char text[64];
  std::snprintf(text, sizeof text, "{%d, %d, %d, %d}", int(b.x1), int(b.y1), int(b.x2), int(b.y2));
  return text;
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool BoxesCanonical(const pixman_box32_t* boxes, std::size_t n, std::string* why) {
  std::size_t bandStart = 0, prevBandStart = 0;
  bool havePrevBand = false;
  // Bands [a0, a1) and [b0, b1) have the same x spans.
  auto sameSpans = [&](std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    if (a1 - a0 != b1 - b0) return false;
    for (std::size_t k = 0; k < a1 - a0; ++k)
      if (boxes[a0 + k].x1 != boxes[b0 + k].x1 || boxes[a0 + k].x2 != boxes[b0 + k].x2) return false;
    return true;
  };
  auto coalesced = [&](std::size_t end) {
    return !havePrevBand || boxes[prevBandStart].y2 != boxes[bandStart].y1 ||
           !sameSpans(prevBandStart, bandStart, bandStart, end);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const pixman_box32_t& b = boxes[i];
    if (b.x1 >= b.x2 || b.y1 >= b.y2)
      return Fail(why, "empty rectangle " + BoxText(b) + " at " + std::to_string(i));
    if (i == 0) continue;
    const pixman_box32_t& p = boxes[i - 1];
    if (b.y1 == p.y1) {
      if (b.y2 != p.y2)
        return Fail(why, "rectangles " + BoxText(p) + " and " + BoxText(b) + " share a top but not a bottom");
      if (b.x1 <= p.x2)
        return Fail(why, "rectangles " + BoxText(p) + " and " + BoxText(b) + " overlap or touch in a band");
      continue;
    }
    if (b.y1 < p.y2)
      return Fail(why, "band of " + BoxText(b) + " overlaps or precedes the band of " + BoxText(p));
    // The band that ended at i - 1 against the band before it.
    if (!coalesced(i))
      return Fail(why, "bands at y " + std::to_string(boxes[prevBandStart].y1) + " and " +
                           std::to_string(boxes[bandStart].y1) + " are not coalesced");
    prevBandStart = bandStart;
    havePrevBand = true;
    bandStart = i;
  }
  if (n > 0 && !coalesced(n))
    return Fail(why, "last bands at y " + std::to_string(boxes[prevBandStart].y1) + " and " +
                         std::to_string(boxes[bandStart].y1) + " are not coalesced");
  return true;
}

pixman_box32_t BoxesExtents(const pixman_box32_t* boxes, std::size_t n) {
  if (n == 0) return pixman_box32_t{0, 0, 0, 0};
  pixman_box32_t e{boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[n - 1].y2};
  for (std::size_t i = 1; i < n; ++i) {
    e.x1 = std::min(e.x1, boxes[i].x1);
    e.x2 = std::max(e.x2, boxes[i].x2);
  }
  return e;
}

bool RegionWellFormed(const pixman_region32_t& r, std::string* why) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&r, &n);
  const pixman_box32_t& e = r.extents;
  if (n < 0) return Fail(why, "negative rectangle count");
  if (n == 0) {
    if (e.x1 != 0 || e.y1 != 0 || e.x2 != 0 || e.y2 != 0)
      return Fail(why, "empty region with extents " + BoxText(e));
    return true;
  }
  if (r.data && r.data->numRects == 1) return Fail(why, "single rectangle kept in a data block");
  if (r.data && r.data->numRects > r.data->size) return Fail(why, "more rectangles than room");
  if (!BoxesCanonical(boxes, std::size_t(n), why)) return false;
  const pixman_box32_t want = BoxesExtents(boxes, std::size_t(n));
  if (e.x1 != want.x1 || e.y1 != want.y1 || e.x2 != want.x2 || e.y2 != want.y2)
    return Fail(why, "extents " + BoxText(e) + " differ from the bounding box " + BoxText(want));
  return true;
}

void CheckRegion([[maybe_unused]] const pixman_region32_t& r) {
#ifndef NDEBUG
  std::string why;
  if (RegionWellFormed(r, &why)) return;
  std::fprintf(stderr, "region invariant broken: %s\nrectangles:\n", why.c_str());
  int n = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(&r, &n);
  for (int i = 0; i < n && i < 200; ++i) std::fprintf(stderr, "  %s,\n", BoxText(b[i]).c_str());
  std::abort();
#endif
}

void SetEmpty(pixman_region32_t& r) {
  pixman_region32_fini(&r);
  pixman_region32_init(&r);
}

// Replaces the region's area by the given boxes, which may overlap and come in any order; false
// (region left empty) when out of memory.
bool Assign(pixman_region32_t& r, const pixman_box32_t* boxes, std::size_t count) {
  pixman_region32_fini(&r);
  if (count > std::size_t(std::numeric_limits<int>::max()) ||
      !pixman_region32_init_rects(&r, boxes, int(count))) {
    pixman_region32_init(&r);
    return false;
  }
  return true;
}

// The same for boxes already in the canonical form. pixman_region32_init_rects would sort and
// re-band them (about 25 ns a box); instead the data block is filled directly, in the layout that
// pixman.h declares for pixman_region32_data_t (the header, then `size` boxes, malloc'ed and
// released by pixman with free).
bool AssignCanonical(pixman_region32_t& r, const pixman_box32_t* boxes, std::size_t count) {
  if (count <= 1) return Assign(r, boxes, count);
  if (count >
      (std::numeric_limits<std::size_t>::max() - sizeof(pixman_region32_data_t)) / sizeof(pixman_box32_t)) {
    SetEmpty(r);
    return false;
  }
  auto* data = static_cast<pixman_region32_data_t*>(
      std::malloc(sizeof(pixman_region32_data_t) + count * sizeof(pixman_box32_t)));
  if (!data) {
    SetEmpty(r);
    return false;
  }
  data->size = long(count);
  data->numRects = long(count);
  std::memcpy(data + 1, boxes, count * sizeof(pixman_box32_t));
  pixman_region32_fini(&r);
  r.extents = BoxesExtents(boxes, count);
  r.data = data;
  return true;
}

}  // namespace gdi::detail

namespace gdi {

using detail::AsRegion;
using detail::Assign;
using detail::AssignCanonical;
using detail::RegionObj;
using detail::SetEmpty;

namespace {

using Box = pixman_box32_t;

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Curved regions are built row by row; taller ones fail rather than take seconds.
constexpr std::int64_t kMaxCurveRows = std::int64_t(1) << 24;

int Complexity(const pixman_region32_t& r) {
  const int n = pixman_region32_n_rects(&r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Gives every empty region the canonical empty form.
void Normalize(pixman_region32_t& r) {
  if (pixman_region32_not_empty(&r)) return;
  pixman_region32_fini(&r);
  pixman_region32_init(&r);
}

int Finish(RegionObj* o) {
  Normalize(o->r);
  detail::CheckRegion(o->r);
  return Complexity(o->r);
}

RegionObj* NewRegion() {
  return new (std::nothrow) RegionObj;
}

HRGN RegionFromBoxes(const Box* boxes, std::size_t count, bool canonical = false) {
  RegionObj* o = NewRegion();
  if (!o) return nullptr;
  if (!(canonical ? AssignCanonical(o->r, boxes, count) : Assign(o->r, boxes, count))) {
    delete o;
    return nullptr;
  }
  Finish(o);
  return o;
}

// Sorted, normalised rectangle from two corners; false when empty.
bool NormalRect(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, Box& out) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  out = Box{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
  return l < r && t < b;
}

// Collects one box per band, merging a row into the previous box when it continues it.
struct BandBoxes {
  std::vector<Box> boxes;
  void Add(std::int64_t y1, std::int64_t y2, std::int64_t x1, std::int64_t x2) {
    if (x1 >= x2 || y1 >= y2) return;
    if (!boxes.empty()) {
      Box& last = boxes.back();
      if (last.y2 == y1 && last.x1 == x1 && last.x2 == x2) {
        last.y2 = std::int32_t(y2);
        return;
      }
    }
    boxes.push_back(Box{std::int32_t(x1), std::int32_t(y1), std::int32_t(x2), std::int32_t(y2)});
  }
};

// The first pixel of each row of the walk of an ellipse of a + 1 columns and b + 1 rows (doubled
// coordinates, see above), from the middle row up to the top: Next() gives the row's E (the row's
// pixels are |X| <= E) for Y = b mod 2, b mod 2 + 2, ..., b in turn. T holds the products, up to
// about (a + 1)^2 (b + 1)^2: 64 bits for everyday sizes, 128 beyond.
template <class T>
class EllipseWalk {
 public:
  EllipseWalk(std::int64_t a, std::int64_t b)
      : a_(a), b_(b), a2_(T(a) * a), b2_(T(b) * b), par_(a & 1), y_(b & 1), e_(a), xs_(a) {}

  bool Done() const { return y_ > b_; }
  std::int64_t Y() const { return y_; }

  std::int64_t Next() {
    const std::int64_t e = e_;
    if (y_ < b_) {
      const std::int64_t s = std::max(par_, std::min(e, LastInside(y_) + 2));
      const T rise = a2_ * (b2_ - T(y_ + 2) * (y_ + 2));
      e_ = s >= 2 && b2_ * (T(s - 1) * (s - 1) + 1) >= rise ? s - 2 : s;
    }
    y_ += 2;
    return e;
  }

 private:
  // X* of row y: the largest X of the columns' parity with b^2 X^2 <= a^2 (b^2 - (y+1)^2 - 1),
  // or par - 2 when there is none.
  std::int64_t LastInside(std::int64_t y) {
    const T k = b2_ - T(y + 1) * (y + 1) - 1;
    if (k < 0) return xs_ = par_ - 2;
    const T lim = a2_ * k;
    auto fits = [&](std::int64_t x) { return b2_ * (T(x) * x) <= lim; };
    for (int steps = 0; xs_ >= par_ && !fits(xs_); ++steps) {
      if (steps == 8) {
        std::int64_t m = std::int64_t(double(a_) * std::sqrt(double(k)) / double(b_));
        m = std::min(m, xs_);
        if (((m - par_) & 1) != 0) --m;
        while (m + 2 <= xs_ && fits(m + 2)) m += 2;
        while (m >= par_ && !fits(m)) m -= 2;
        xs_ = m;
        break;
      }
      xs_ -= 2;
    }
    if (xs_ < par_) xs_ = par_ - 2;
    return xs_;
  }

  std::int64_t a_, b_;
  T a2_, b2_;
  std::int64_t par_;  // the parity of the columns' X
  std::int64_t y_;    // the row Next() reports
  std::int64_t e_;    // its first pixel
  std::int64_t xs_;   // X* of the last row asked, falling
};

// The boxes of the rows above the middle band of the rounded rectangle on the reduced box (l, t,
// w, h) with a corner ellipse of a columns and b rows, bottom to top: row t + (b - 1 - Y) / 2 is
// inset by (a - 1 - E) / 2 on both sides. Equal neighbours share a box.
template <class T>
void CornerRows(std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t a, std::int64_t b,
                std::vector<Box>& up) {
  const std::int64_t middle = t + b / 2;
  EllipseWalk<T> walk(a - 1, b - 1);
  while (!walk.Done()) {
    const std::int64_t y = t + (b - 1 - walk.Y()) / 2;
    const std::int64_t inset = (a - 1 - walk.Next()) / 2;
    if (y >= middle) continue;
    const std::int32_t x1 = std::int32_t(l + inset), x2 = std::int32_t(l + w - inset);
    if (!up.empty() && up.back().x1 == x1 && up.back().x2 == x2) {
      up.back().y1 = std::int32_t(y);
      continue;
    }
    up.push_back(Box{x1, std::int32_t(y), x2, std::int32_t(y + 1)});
  }
}

// The rounded rectangle on the reduced box (l, t, w, h) with a corner ellipse of a columns and b
// rows (1 <= a <= w, 1 <= b <= h).
HRGN RoundedRegion(std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t h, std::int64_t a,
                   std::int64_t b) {
  const std::int64_t half = b / 2;
  try {
    BandBoxes bands;
    // At most one box per distinct span in each half, plus the middle.
    bands.boxes.reserve(std::size_t(std::min(half, a / 2 + 2)) * 2 + 1);
    if ((a + 1) * (b + 1) < (std::int64_t(1) << 30))
      CornerRows<std::int64_t>(l, t, w, a, b, bands.boxes);
    else
      CornerRows<__int128>(l, t, w, a, b, bands.boxes);
    std::reverse(bands.boxes.begin(), bands.boxes.end());
    const std::size_t top = bands.boxes.size();
    const Box lastTop = top ? bands.boxes.back() : Box{};  // before the middle may extend it
    bands.Add(t + half, t + h - half, l, l + w);
    for (std::size_t k = top; k-- > 0;) {
      const Box bx = k + 1 == top ? lastTop : bands.boxes[k];
      bands.Add(2 * t + h - bx.y2, 2 * t + h - bx.y1, bx.x1, bx.x2);
    }
    return RegionFromBoxes(bands.boxes.data(), bands.boxes.size(), true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HRGN CurvedRegion(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, std::int64_t ew,
                  std::int64_t eh) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const std::int64_t w = r - l - 1, h = b - t - 1;
  if (w <= 0 || h <= 0) return RegionFromBoxes(nullptr, 0);
  const std::int64_t a = std::min(std::abs(ew), w), eb = std::min(std::abs(eh), h);
  if (a <= 0 || eb <= 0) {
    const Box box{std::int32_t(l), std::int32_t(t), std::int32_t(l + w), std::int32_t(t + h)};
    return RegionFromBoxes(&box, 1);
  }
  if (eb > kMaxCurveRows) return nullptr;
  return RoundedRegion(l, t, w, h, a, eb);
}

Box ExtentsOf(const pixman_region32_t& r) {
  if (!pixman_region32_not_empty(&r)) return Box{0, 0, 0, 0};
  return r.extents;
}

RECT ToRect(const Box& b) {
  return RECT{b.x1, b.y1, b.x2, b.y2};
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Box box;
  return RegionFromBoxes(&box, NormalRect(left, top, right, bottom, box) ? 1 : 0);
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  const std::int64_t w = std::int64_t(right) - left, h = std::int64_t(bottom) - top;
  return CurvedRegion(left, top, right, bottom, w, h);
}

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
  return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  return CurvedRegion(left, top, right, bottom, ellipseWidth, ellipseHeight);
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  RegionObj* d = AsRegion(dst);
  RegionObj* a = AsRegion(src1);
  if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  RegionObj* b = nullptr;
  if (mode != RGN_COPY) {
    b = AsRegion(src2);
    if (!b) return ERROR;
  }
  bool ok = false;
  switch (mode) {
    case RGN_AND:
      ok = pixman_region32_intersect(&d->r, &a->r, &b->r);
      break;
    case RGN_OR:
      ok = pixman_region32_union(&d->r, &a->r, &b->r);
      break;
    case RGN_DIFF:
      ok = pixman_region32_subtract(&d->r, &a->r, &b->r);
      break;
    case RGN_COPY:
      ok = pixman_region32_copy(&d->r, &a->r);
      break;
    case RGN_XOR: {
      pixman_region32_t ab, ba;
      pixman_region32_init(&ab);
      pixman_region32_init(&ba);
      ok = pixman_region32_subtract(&ab, &a->r, &b->r) && pixman_region32_subtract(&ba, &b->r, &a->r) &&
           pixman_region32_union(&d->r, &ab, &ba);
      pixman_region32_fini(&ab);
      pixman_region32_fini(&ba);
      break;
    }
  }
  if (!ok) {
    SetEmpty(d->r);
    return ERROR;
  }
  return Finish(d);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObj* o = AsRegion(rgn);
  if (!o) return ERROR;
  if (!pixman_region32_not_empty(&o->r)) return NULLREGION;
  const Box& e = o->r.extents;
  if (std::int64_t(e.x1) + dx < kInt32Min || std::int64_t(e.x2) + dx > kInt32Max ||
      std::int64_t(e.y1) + dy < kInt32Min || std::int64_t(e.y2) + dy > kInt32Max)
    return ERROR;
  pixman_region32_translate(&o->r, dx, dy);
  return Finish(o);
}

bool PtInRegion(HRGN rgn, int x, int y) {
  RegionObj* o = AsRegion(rgn);
  return o && pixman_region32_contains_point(&o->r, x, y, nullptr);
}

bool RectInRegion(HRGN rgn, const RECT* rc) {
  RegionObj* o = AsRegion(rgn);
  Box box;
  if (!o || !rc || !NormalRect(rc->left, rc->top, rc->right, rc->bottom, box)) return false;
  return pixman_region32_contains_rectangle(&o->r, &box) != PIXMAN_REGION_OUT;
}

int GetRgnBox(HRGN rgn, RECT* box) {
  RegionObj* o = AsRegion(rgn);
  if (!o || !box) return ERROR;
  *box = ToRect(ExtentsOf(o->r));
  return Complexity(o->r);
}

bool EqualRgn(HRGN a, HRGN b) {
  RegionObj* ra = AsRegion(a);
  RegionObj* rb = AsRegion(b);
  if (!ra || !rb) return false;
  const bool ea = !pixman_region32_not_empty(&ra->r), eb = !pixman_region32_not_empty(&rb->r);
  if (ea || eb) return ea && eb;
  return pixman_region32_equal(&ra->r, &rb->r);
}

bool SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  RegionObj* o = AsRegion(rgn);
  if (!o) return false;
  Box box;
  Assign(o->r, &box, NormalRect(left, top, right, bottom, box) ? 1 : 0);
  Finish(o);
  return true;
}

namespace {

constexpr DWORD kHeaderSize = sizeof(RGNDATAHEADER);
constexpr DWORD kRectSize = sizeof(RECT);
static_assert(kRectSize == 16);

}  // namespace

DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data) {
  RegionObj* o = AsRegion(rgn);
  if (!o) return 0;
  int n = 0;
  const Box* boxes = pixman_region32_rectangles(&o->r, &n);
  if (!pixman_region32_not_empty(&o->r)) n = 0;
  const std::uint64_t need = kHeaderSize + std::uint64_t(n) * kRectSize;
  if (need > std::numeric_limits<DWORD>::max()) return 0;
  if (!data) return DWORD(need);
  if (size < need) return 0;
  RGNDATAHEADER h{};
  h.dwSize = kHeaderSize;
  h.iType = RDH_RECTANGLES;
  h.nCount = DWORD(n);
  h.nRgnSize = DWORD(n) * kRectSize;
  h.rcBound = ToRect(ExtentsOf(o->r));
  auto* out = reinterpret_cast<unsigned char*>(data);
  std::memcpy(out, &h, kHeaderSize);
  for (int i = 0; i < n; ++i) {
    const RECT rc = ToRect(boxes[i]);
    std::memcpy(out + kHeaderSize + std::size_t(i) * kRectSize, &rc, kRectSize);
  }
  return DWORD(need);
}

// The data must be what GetRegionData writes: the header (dwSize 32, RDH_RECTANGLES, a count that
// fits in `size`, nRgnSize 0 or large enough) and non-empty rectangles in y-x band order, bands
// not overlapping and rectangles of a band not overlapping. rcBound is not relied on. Empty
// rectangles carry no pixels and are skipped.
HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
  if (xform || !data || size < kHeaderSize) return nullptr;
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  RGNDATAHEADER h;
  std::memcpy(&h, in, kHeaderSize);
  if (h.dwSize != kHeaderSize || h.iType != RDH_RECTANGLES) return nullptr;
  const std::uint64_t bytes = std::uint64_t(h.nCount) * kRectSize;
  if (bytes > size - kHeaderSize) return nullptr;
  if (h.nRgnSize != 0 && (h.nRgnSize < bytes || h.nRgnSize > size - kHeaderSize)) return nullptr;
  std::vector<Box> boxes;
  try {
    boxes.reserve(h.nCount);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (DWORD i = 0; i < h.nCount; ++i) {
    RECT rc;
    std::memcpy(&rc, in + kHeaderSize + std::size_t(i) * kRectSize, kRectSize);
    if (rc.left > rc.right || rc.top > rc.bottom) return nullptr;
    if (rc.left == rc.right || rc.top == rc.bottom) continue;
    if (!boxes.empty()) {
      const Box& p = boxes.back();
      if (rc.top == p.y1) {
        if (rc.bottom != p.y2 || rc.left < p.x2) return nullptr;
      } else if (rc.top < p.y2) {
        return nullptr;
      }
    }
    boxes.push_back(Box{rc.left, rc.top, rc.right, rc.bottom});
  }
  // Data from GetRegionData is canonical already; touching pieces need pixman's merging.
  return RegionFromBoxes(boxes.data(), boxes.size(), detail::BoxesCanonical(boxes.data(), boxes.size()));
}

std::vector<RECT> RegionRects(HRGN rgn) {
  std::vector<RECT> out;
  RegionObj* o = AsRegion(rgn);
  if (!o || !pixman_region32_not_empty(&o->r)) return out;
  int n = 0;
  const Box* boxes = pixman_region32_rectangles(&o->r, &n);
  out.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(ToRect(boxes[i]));
  return out;
}

HRGN CreateRegionFromRects(std::span<const RECT> rects) {
  std::vector<Box> boxes;
  try {
    boxes.reserve(rects.size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (const RECT& rc : rects) {
    Box box;
    if (NormalRect(rc.left, rc.top, rc.right, rc.bottom, box)) boxes.push_back(box);
  }
  return RegionFromBoxes(boxes.data(), boxes.size());
}

}  // namespace gdi
