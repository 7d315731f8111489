// The one-pixel inner border of a region (FrameRgn with a 1 x 1 frame), painted through the DC's
// clip band by band without building the border as a region: a pixel of the region lies on the
// border when one of its four neighbours lies outside.
#include <algorithm>
#include <vector>
#include "draw/gdi_internal.h"

namespace gdi::detail {
namespace {

using I64 = std::int64_t;

struct Span {
  I64 x1, x2;
};
using Spans = std::vector<Span>;

void Intersection(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const I64 lo = std::max(a[i].x1, b[j].x1), hi = std::min(a[i].x2, b[j].x2);
    if (lo < hi) out.push_back({lo, hi});
    if (a[i].x2 < b[j].x2)
      ++i;
    else
      ++j;
  }
}

void Difference(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  std::size_t j = 0;
  for (const Span& s : a) {
    I64 from = s.x1;
    while (j < b.size() && b[j].x2 <= from) ++j;
    for (std::size_t k = j; k < b.size() && b[k].x1 < s.x2; ++k) {
      if (b[k].x1 > from) out.push_back({from, b[k].x1});
      from = std::max(from, b[k].x2);
    }
    if (from < s.x2) out.push_back({from, s.x2});
  }
}

// Paints spans over rows through the clip, in surface coordinates; the rows asked for never go
// back up, so the clip is walked once and each of its bands turned into spans once.
class ClipPainter {
 public:
  ClipPainter(const pixman_region32_t& clip, Surface& s, std::uint32_t px) : s_(s), px_(px) {
    int n = 0;
    box_ = RegionBoxes(clip, n);
    end_ = box_ + n;
  }
  void Paint(const Spans& spans, I64 top, I64 bottom) {
    if (spans.empty()) return;
    while (box_ != end_ && box_->y2 <= top) ++box_;
    for (const pixman_box32_t* b = box_; b != end_ && b->y1 < bottom;) {
      LoadBand(b);
      Intersection(spans, clip_, parts_);
      Fill(parts_, std::max<I64>(top, b->y1), std::min<I64>(bottom, b->y2));
      b = clipBandEnd_;
    }
  }
  // Whether one band of the clip holds every span on all rows [top, bottom): then the spans, and
  // any parts of them, may be painted without the clip (PaintInside).
  bool Holds(const Spans& spans, I64 top, I64 bottom) {
    while (box_ != end_ && box_->y2 <= top) ++box_;
    if (box_ == end_ || box_->y1 > top || box_->y2 < bottom) return false;
    LoadBand(box_);
    std::size_t j = 0;
    for (const Span& sp : spans) {
      while (j < clip_.size() && clip_[j].x2 <= sp.x1) ++j;
      if (j == clip_.size() || clip_[j].x1 > sp.x1 || clip_[j].x2 < sp.x2) return false;
    }
    return true;
  }
  void PaintInside(const Spans& spans, I64 top, I64 bottom) { Fill(spans, top, bottom); }
  void Note(DCObj* dc) const {
    if (any_) NoteDrawn(dc, drawn_);
  }

 private:
  Surface& s_;
  std::uint32_t px_;
  const pixman_box32_t *box_ = nullptr, *end_ = nullptr;
  // The clip band last painted through, as spans: successive rows mostly meet the same band.
  const pixman_box32_t *clipBand_ = nullptr, *clipBandEnd_ = nullptr;
  Spans clip_, parts_;

  void LoadBand(const pixman_box32_t* b) {
    if (b == clipBand_) return;
    clipBand_ = b;
    clipBandEnd_ = b + 1;
    while (clipBandEnd_ != end_ && clipBandEnd_->y1 == b->y1) ++clipBandEnd_;
    clip_.clear();
    for (const pixman_box32_t* c = b; c != clipBandEnd_; ++c) clip_.push_back({c->x1, c->x2});
  }
  void Fill(const Spans& spans, I64 y1, I64 y2) {
    if (spans.empty() || y1 >= y2) return;
    for (I64 y = y1; y < y2; ++y) {
      std::uint32_t* row = s_.row(int(y));
      for (const Span& p : spans) FillPixels(row + p.x1, std::size_t(p.x2 - p.x1), px_);
    }
    UnionBox(drawn_, any_, {int(spans.front().x1), int(y1), int(spans.back().x2), int(y2)});
  }
  pixman_box32_t drawn_{};
  bool any_ = false;
};

}  // namespace

void PaintOnePixelFrame(DCObj* dc, DrawTarget& t, const pixman_region32_t& logical, std::uint32_t px) {
  if (!t.surface || !pixman_region32_not_empty(&t.clip())) return;
  int n = 0;
  const pixman_box32_t* boxes = RegionBoxes(logical, n);
  if (n == 0) return;
  const pixman_box32_t* end = boxes + n;
  ClipPainter painter(t.clip(), *t.surface, px);
  const I64 ox = t.origin.x, oy = t.origin.y;
  // A window's frame through the window's own region: every band inside, known at once.
  const bool allInside = ClipHoldsRegion(t.clip(), logical, t.origin.x, t.origin.y);
  Spans eroded, scratch, interior, border;
  auto spansOf = [&](const pixman_box32_t* from, const pixman_box32_t* to, Spans& out) {
    out.clear();
    for (; from != to; ++from) out.push_back({from->x1 + ox, from->x2 + ox});
  };
  auto bandEndOf = [&](const pixman_box32_t* from) {
    const pixman_box32_t* e = from + 1;
    while (e != end && e->y1 == from->y1) ++e;
    return e;
  };
  // Each band's spans are made once and serve as the band below's `above` and the band above's
  // `below`.
  const Spans none;
  Spans prev, band, next;
  const pixman_box32_t* b = boxes;
  const pixman_box32_t* bandEnd = bandEndOf(b);
  spansOf(b, bandEnd, band);
  I64 prevBottom = 0;
  bool havePrev = false;
  while (b != end) {
    const I64 y1 = b->y1, y2 = b->y2;
    const pixman_box32_t* nextEnd = bandEnd != end ? bandEndOf(bandEnd) : end;
    spansOf(bandEnd, nextEnd, next);
    // The rows just above and below the band, where another band touches them.
    const Spans& above = havePrev && prevBottom == y1 ? prev : none;
    const Spans& below = bandEnd != end && bandEnd->y1 == y2 ? next : none;
    // Left and right neighbours inside: the boxes without their end columns.
    eroded.clear();
    for (const Span& s : band)
      if (s.x2 - s.x1 > 2) eroded.push_back({s.x1 + 1, s.x2 - 1});
    // Where the clip holds the whole band, so does it every part of its border.
    const bool inside = allInside || painter.Holds(band, y1 + oy, y2 + oy);
    auto paint = [&](const Spans& spans, I64 top, I64 bottom) {
      if (inside)
        painter.PaintInside(spans, top + oy, bottom + oy);
      else
        painter.Paint(spans, top + oy, bottom + oy);
    };
    if (y2 - y1 == 1) {
      Intersection(eroded, above, scratch);
      Intersection(scratch, below, interior);
      Difference(band, interior, border);
      paint(border, y1, y2);
    } else {
      Intersection(eroded, above, interior);
      Difference(band, interior, border);
      paint(border, y1, y1 + 1);
      if (y2 - y1 > 2) {
        Difference(band, eroded, border);
        paint(border, y1 + 1, y2 - 1);
      }
      Intersection(eroded, below, interior);
      Difference(band, interior, border);
      paint(border, y2 - 1, y2);
    }
    prevBottom = y2;
    havePrev = true;
    prev.swap(band);
    band.swap(next);
    b = bandEnd;
    bandEnd = nextEnd;
  }
  painter.Note(dc);
}

}  // namespace gdi::detail
