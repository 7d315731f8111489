// Batched drawing loops: column fills, 45-degree line families and tiled copies, painted row by
// row through one walk of the clip.
#include "nimbhint/gdi/batch.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "draw/gdi_internal.h"

namespace gdi {
namespace detail {
namespace {

using I64 = std::int64_t;

// Calls fn(y, x1, x2) for every row y in [top, bottom) and every clip box crossing it, rows from
// the top and boxes from the left: the order of the pixels in memory.
template <class Fn>
void ForEachClipSpan(const pixman_region32_t& clip, I64 top, I64 bottom, Fn&& fn) {
  int n = 0;
  const pixman_box32_t* b = RegionBoxes(clip, n);
  const pixman_box32_t* end = b + n;
  b = std::partition_point(b, end, [&](const pixman_box32_t& box) { return box.y2 <= top; });
  while (b != end && b->y1 < bottom) {
    const pixman_box32_t* bandEnd = b + 1;
    while (bandEnd != end && bandEnd->y1 == b->y1) ++bandEnd;
    const I64 y2 = std::min<I64>(b->y2, bottom);
    for (I64 y = std::max<I64>(b->y1, top); y < y2; ++y)
      for (const pixman_box32_t* p = b; p != bandEnd; ++p) fn(int(y), p->x1, p->x2);
    b = bandEnd;
  }
}

// The bounding box of the spans written, noted once for the whole batch.
class DrawnBox {
 public:
  void Add(int y, I64 x1, I64 x2) {
    box_.x1 = std::min(box_.x1, int(x1));
    box_.x2 = std::max(box_.x2, int(x2));
    box_.y1 = std::min(box_.y1, y);
    box_.y2 = std::max(box_.y2, y + 1);
  }
  void Note(DCObj* dc) const {
    if (!BoxEmpty(box_)) NoteDrawn(dc, box_);
  }
  // Where the batch covers the clip's extents, every clip box is written whole and the drawn box
  // is the extents: known before the spans, which need not be added one by one.
  bool TakeExtentsIfCovered(const pixman_region32_t& clip, I64 x1, I64 y1, I64 x2, I64 y2) {
    const pixman_box32_t& e = *pixman_region32_extents(&clip);
    if (x1 > e.x1 || x2 < e.x2 || y1 > e.y1 || y2 < e.y2) return false;
    if (!BoxEmpty(e)) box_ = e;
    return true;
  }

 private:
  pixman_box32_t box_{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

std::vector<std::uint32_t> PixelTable(std::span<const COLORREF> colors) {
  std::vector<std::uint32_t> px(colors.size());
  std::transform(colors.begin(), colors.end(), px.begin(), [](COLORREF c) { return PixelFromColorRef(c); });
  return px;
}

// Runs of a few pixels (a letter's strokes) are copied in place, cheaper than the call.
void CopyPixels(std::uint32_t* to, const std::uint32_t* from, I64 n) {
  if (n <= 8) {
    for (I64 i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  std::memcpy(to, from, std::size_t(n) * sizeof *to);
}

}  // namespace
}  // namespace detail

using namespace detail;

bool FillRows(HDC hdc, int left, int right, int top, std::span<const COLORREF> colors) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  if (colors.empty() || left >= right) return true;
  DrawTarget t;
  TargetOf(dc, t);
  if (!t.surface) return true;
  const I64 x0 = I64(left) + t.origin.x, x1 = I64(right) + t.origin.x, y0 = I64(top) + t.origin.y;
  Surface& s = *t.surface;
  DrawnBox drawn;
  const bool covered = drawn.TakeExtentsIfCovered(t.clip(), x0, y0, x1, y0 + I64(colors.size()));
  ForEachClipSpan(t.clip(), y0, y0 + I64(colors.size()), [&](int y, I64 bx1, I64 bx2) {
    const I64 a = std::max(bx1, x0), b = std::min(bx2, x1);
    if (a >= b) return;
    FillPixels(s.row(y) + a, std::size_t(b - a), PixelFromColorRef(colors[std::size_t(y - y0)]));
    if (!covered) drawn.Add(y, a, b);
  });
  drawn.Note(dc);
  return true;
}

bool FillColumns(HDC hdc, int left, int top, int bottom, std::span<const COLORREF> colors) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  if (colors.empty() || top >= bottom) return true;
  DrawTarget t;
  TargetOf(dc, t);
  if (!t.surface) return true;
  const std::vector<std::uint32_t> px = PixelTable(colors);
  const I64 x0 = I64(left) + t.origin.x, x1 = x0 + I64(colors.size());
  Surface& s = *t.surface;
  DrawnBox drawn;
  const I64 y0 = I64(top) + t.origin.y, y1 = I64(bottom) + t.origin.y;
  const bool covered = drawn.TakeExtentsIfCovered(t.clip(), x0, y0, x1, y1);
  ForEachClipSpan(t.clip(), y0, y1, [&](int y, I64 bx1, I64 bx2) {
    const I64 a = std::max(bx1, x0), b = std::min(bx2, x1);
    if (a >= b) return;
    CopyPixels(s.row(y) + a, px.data() + (a - x0), b - a);
    if (!covered) drawn.Add(y, a, b);
  });
  drawn.Note(dc);
  return true;
}

bool DrawDiagonals(HDC hdc, DiagonalFamily family, int x, int y, std::span<const COLORREF> colors) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  PenObj* pen = AsPen(dc->st.pen);
  if (!pen) pen = AsPen(GetStockObject(BLACK_PEN));
  const bool visible = pen && pen->style != PS_NULL;
  if (visible && (pen->width > 1 || dc->st.rop2 != R2_COPYPEN)) return false;
  if (colors.empty()) return true;
  const I64 count = I64(colors.size());
  const bool downLeft = family == DiagonalFamily::DownLeft;
  dc->st.pos = downLeft ? POINT{x - 1, int(y + count)} : POINT{int(x + count - 1), y};
  if (!visible) return true;
  DrawTarget t;
  TargetOf(dc, t);
  if (!t.surface) return true;
  const std::vector<std::uint32_t> px = PixelTable(colors);
  const I64 x0 = I64(x) + t.origin.x, y0 = I64(y) + t.origin.y;
  // Row y holds the pixels x0 + j of lines k = j + d, where d is the row's distance from y0: the
  // lines' colours in order, starting at colour d.
  const I64 top = downLeft ? y0 : y0 - count + 1, bottom = downLeft ? y0 + count : y0;
  Surface& s = *t.surface;
  DrawnBox drawn;
  ForEachClipSpan(t.clip(), top, bottom, [&](int row, I64 bx1, I64 bx2) {
    const I64 d = downLeft ? row - y0 : y0 - row;
    const I64 a = std::max(bx1, x0), b = std::min(bx2, x0 + count - d);
    if (a >= b) return;
    CopyPixels(s.row(row) + a, px.data() + (a - x0 + d), b - a);
    drawn.Add(row, a, b);
  });
  drawn.Note(dc);
  return true;
}

bool TileBlt(HDC dst, int x, int y, int columns, int rows, int cx, int cy, HDC src) {
  DCObj* d = AsDC(dst);
  DCObj* s = AsDC(src);
  if (!d || !s || cx < 0 || cy < 0) return false;
  if (columns <= 0 || rows <= 0 || cx == 0 || cy == 0) return true;
  DrawTarget td, ts;
  TargetOf(d, td);
  TargetOf(s, ts);
  if (!td.surface || !ts.surface) return true;
  if (td.surface == ts.surface) return false;
  const I64 sx = ts.origin.x, sy = ts.origin.y;
  if (sx < 0 || sy < 0 || sx + cx > ts.surface->width() || sy + cy > ts.surface->height()) return false;
  const I64 x0 = I64(x) + td.origin.x, y0 = I64(y) + td.origin.y;
  const I64 x1 = x0 + I64(columns) * cx, y1 = y0 + I64(rows) * cy;
  const pixman_box32_t& ext = *pixman_region32_extents(&td.clip());
  const I64 left = std::max<I64>(x0, ext.x1), right = std::min<I64>(x1, ext.x2);
  const I64 top = std::max<I64>(y0, ext.y1), bottom = std::min<I64>(y1, ext.y2);
  if (left >= right || top >= bottom) return true;
  const Surface& from = *ts.surface;
  Surface& to = *td.surface;
  DrawnBox drawn;
  // Narrow tiles: each source row repeated once across the drawn width, so that every span is
  // one copy. Worth it while those rows are few beside the rows drawn.
  const I64 width = right - left;
  std::vector<std::uint32_t> repeated;
  if (cx < 64 && I64(cy) * 2 <= bottom - top) {
    repeated.resize(std::size_t(cy * width));
    for (int v = 0; v < cy; ++v) {
      const std::uint32_t* in = from.row(int(sy + v)) + sx;
      std::uint32_t* out = repeated.data() + v * width;
      for (I64 j = 0, u = (left - x0) % cx; j < width; ++j, u = u + 1 == cx ? 0 : u + 1) out[j] = in[u];
    }
  }
  ForEachClipSpan(td.clip(), top, bottom, [&](int row, I64 bx1, I64 bx2) {
    I64 a = std::max(bx1, left);
    const I64 b = std::min(bx2, right);
    if (a >= b) return;
    drawn.Add(row, a, b);
    const I64 v = (row - y0) % cy;
    std::uint32_t* out = to.row(row);
    if (!repeated.empty()) return CopyPixels(out + a, repeated.data() + v * width + (a - left), b - a);
    const std::uint32_t* in = from.row(int(sy + v)) + sx;
    for (I64 u = (a - x0) % cx; a < b; u = 0) {
      const I64 n = std::min(I64(cx) - u, b - a);
      CopyPixels(out + a, in + u, n);
      a += n;
    }
  });
  drawn.Note(d);
  return true;
}

}  // namespace gdi
