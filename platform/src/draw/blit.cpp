// Copying pixels between device contexts: BitBlt, and StretchBlt by nearest neighbour. Source and
// destination may share a surface; the copy then reads a snapshot of what it overwrites.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>
#include "draw/gdi_internal.h"
#include "draw/rgn.h"

namespace gdi {

using namespace detail;
using I64 = std::int64_t;

namespace {

// Source pixels for a copy: the source surface itself, or a snapshot of its box when source and
// destination share a surface.
class SourcePixels {
 public:
  SourcePixels(const Surface& src, const pixman_box32_t& need, bool snapshot) : src_(src), need_(need) {
    if (!snapshot || BoxEmpty(need)) return;
    w_ = need.x2 - need.x1;
    copy_.resize(std::size_t(w_) * std::size_t(need.y2 - need.y1));
    for (int y = need.y1; y < need.y2; ++y)
      std::memcpy(&copy_[std::size_t(y - need.y1) * w_], src.row(y) + need.x1, std::size_t(w_) * 4);
  }
  const std::uint32_t* Row(int y, int x) const {
    if (copy_.empty()) return src_.row(y) + x;
    return &copy_[std::size_t(y - need_.y1) * w_ + std::size_t(x - need_.x1)];
  }

 private:
  const Surface& src_;
  pixman_box32_t need_;
  int w_ = 0;
  std::vector<std::uint32_t> copy_;
};

}  // namespace

bool BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  DCObj* d = AsDC(dst);
  DCObj* s = AsDC(src);
  if (!d || !s || rop != SRCCOPY || cx < 0 || cy < 0) return false;
  DrawTarget td, ts;
  GetDrawTarget(d, td);
  GetDrawTarget(s, ts);
  if (!td.surface || !ts.surface || cx == 0 || cy == 0) return true;
  const pixman_box32_t dbox = ToSurfaceBox(x, y, I64(x) + cx, I64(y) + cy, td.origin);
  // Source position of destination (0, 0).
  const I64 offX = I64(x1) + ts.origin.x - (I64(x) + td.origin.x);
  const I64 offY = I64(y1) + ts.origin.y - (I64(y) + td.origin.y);
  const pixman_box32_t srcInDst{ClampInt(-offX), ClampInt(-offY), ClampInt(ts.surface->width() - offX),
                                ClampInt(ts.surface->height() - offY)};
  const pixman_box32_t copied = Intersect(dbox, srcInDst);
  if (BoxEmpty(copied)) return true;
  // The parts of the clip's boxes inside the copied rectangle, from the first band reaching it
  // (bands end in rising order): a small copy into a many-banded window clip meets few of them.
  int n = 0;
  const pixman_box32_t* clip = pixman_region32_rectangles(&td.clip(), &n);
  const pixman_box32_t* firstBand =
      std::partition_point(clip, clip + n, [&](const pixman_box32_t& c) { return c.y2 <= copied.y1; });
  auto forEachPart = [&](auto&& fn) {
    for (const pixman_box32_t* b = firstBand; b != clip + n && b->y1 < copied.y2; ++b) {
      const pixman_box32_t part = Intersect(*b, copied);
      if (!BoxEmpty(part)) fn(part);
    }
  };
  pixman_box32_t e{};
  bool any = false;
  forEachPart([&](const pixman_box32_t& part) { UnionBox(e, any, part); });
  if (!any) return true;
  const pixman_box32_t need{int(e.x1 + offX), int(e.y1 + offY), int(e.x2 + offX), int(e.y2 + offY)};
  const SourcePixels pixels(*ts.surface, need, ts.surface == td.surface);
  forEachPart([&](const pixman_box32_t& b) {
    for (int row = b.y1; row < b.y2; ++row)
      std::memmove(td.surface->row(row) + b.x1, pixels.Row(int(row + offY), int(b.x1 + offX)),
                   std::size_t(b.x2 - b.x1) * 4);
  });
  NoteDrawn(d, e);
  return true;
}

bool StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop) {
  DCObj* d = AsDC(dst);
  DCObj* s = AsDC(src);
  if (!d || !s || rop != SRCCOPY) return false;
  if (cx == cx1 && cy == cy1 && cx >= 0 && cy >= 0) return BitBlt(dst, x, y, cx, cy, src, x1, y1, rop);
  if (cx == 0 || cy == 0 || cx1 == 0 || cy1 == 0) return true;
  // A negative extent runs leftwards or upwards from its pixel: x, x - 1, ..., x + cx + 1.
  // Opposite signs in source and destination mirror the image.
  I64 dx0 = x, dy0 = y, dw = cx, dh = cy, sx0 = x1, sy0 = y1, sw = cx1, sh = cy1;
  const bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
  auto normalize = [](I64& pos, I64& len) {
    if (len < 0) pos += len + 1, len = -len;
  };
  normalize(dx0, dw);
  normalize(dy0, dh);
  normalize(sx0, sw);
  normalize(sy0, sh);
  DrawTarget td, ts;
  GetDrawTarget(d, td);
  GetDrawTarget(s, ts);
  if (!td.surface || !ts.surface) return true;
  const pixman_box32_t dbox = ToSurfaceBox(dx0, dy0, dx0 + dw, dy0 + dh, td.origin);
  Rgn area(dbox);
  pixman_region32_intersect(area.get(), area.get(), &td.clip());
  if (!pixman_region32_not_empty(area.get())) return true;
  const pixman_box32_t e = *pixman_region32_extents(area.get());
  const I64 dLeft = dx0 + td.origin.x, dTop = dy0 + td.origin.y;
  const I64 sLeft = sx0 + ts.origin.x, sTop = sy0 + ts.origin.y;
  // Nearest neighbour: destination pixel i samples source pixel floor((i + 1/2) * src / dst).
  auto mapAxis = [](int from, int to, I64 dStart, I64 dLen, I64 sStart, I64 sLen, bool mirror, int limit) {
    std::vector<int> map(std::size_t(to - from));
    for (int p = from; p < to; ++p) {
      const I64 i = p - dStart;
      I64 k = I64((__int128(2) * i + 1) * sLen / (__int128(2) * dLen));
      if (mirror) k = sLen - 1 - k;
      const I64 sp = sStart + k;
      map[std::size_t(p - from)] = sp >= 0 && sp < limit ? int(sp) : -1;
    }
    return map;
  };
  const std::vector<int> cols = mapAxis(e.x1, e.x2, dLeft, dw, sLeft, sw, mirrorX, ts.surface->width());
  const std::vector<int> rows = mapAxis(e.y1, e.y2, dTop, dh, sTop, sh, mirrorY, ts.surface->height());
  pixman_box32_t need{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int c : cols)
    if (c >= 0) need.x1 = std::min(need.x1, c), need.x2 = std::max(need.x2, c + 1);
  for (int r : rows)
    if (r >= 0) need.y1 = std::min(need.y1, r), need.y2 = std::max(need.y2, r + 1);
  if (BoxEmpty(need)) return true;
  const SourcePixels pixels(*ts.surface, need, ts.surface == td.surface);
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(area.get(), &n);
  pixman_box32_t drawn{};
  bool any = false;
  for (int i = 0; i < n; ++i) {
    const pixman_box32_t& b = boxes[i];
    for (int row = b.y1; row < b.y2; ++row) {
      const int sr = rows[std::size_t(row - e.y1)];
      if (sr < 0) continue;
      std::uint32_t* out = td.surface->row(row);
      const std::uint32_t* in = pixels.Row(sr, need.x1);
      for (int col = b.x1; col < b.x2; ++col) {
        const int sc = cols[std::size_t(col - e.x1)];
        if (sc >= 0) out[col] = in[sc - need.x1];
      }
      UnionBox(drawn, any, {b.x1, row, b.x2, row + 1});
    }
  }
  if (any) NoteDrawn(d, drawn);
  return true;
}

}  // namespace gdi
