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
      if (b != clipBand_) {
        clipBand_ = b;
        clipBandEnd_ = b + 1;
        while (clipBandEnd_ != end_ && clipBandEnd_->y1 == b->y1) ++clipBandEnd_;
        clip_.clear();
        for (const pixman_box32_t* c = b; c != clipBandEnd_; ++c) clip_.push_back({c->x1, c->x2});
      }
      const pixman_box32_t* bandEnd = clipBandEnd_;
      Intersection(spans, clip_, parts_);
      const I64 y1 = std::max<I64>(top, b->y1), y2 = std::min<I64>(bottom, b->y2);
      if (!parts_.empty() && y1 < y2) {
        for (I64 y = y1; y < y2; ++y)
          for (const Span& p : parts_) FillPixels(s_.row(int(y)) + p.x1, std::size_t(p.x2 - p.x1), px_);
        UnionBox(drawn_, any_, {int(parts_.front().x1), int(y1), int(parts_.back().x2), int(y2)});
      }
      b = bandEnd;
    }
  }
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
  pixman_box32_t drawn_{};
  bool any_ = false;
};

}  // namespace

void PaintOnePixelFrame(DCObj* dc, DrawTarget& t, const pixman_region32_t& logical, std::uint32_t px) {
  if (!t.surface || !pixman_region32_not_empty(&t.clip())) return;
  int n = 0;
  const pixman_box32_t* boxes = RegionBoxes(logical, n);
  const pixman_box32_t* end = boxes + n;
  ClipPainter painter(t.clip(), *t.surface, px);
  const I64 ox = t.origin.x, oy = t.origin.y;
  Spans above, band, below, eroded, scratch, interior, border;
  auto spansOf = [&](const pixman_box32_t* from, const pixman_box32_t* to, Spans& out) {
    out.clear();
    for (; from != to; ++from) out.push_back({from->x1 + ox, from->x2 + ox});
  };
  auto paint = [&](const Spans& spans, I64 y1, I64 y2) { painter.Paint(spans, y1 + oy, y2 + oy); };
  const pixman_box32_t* prev = nullptr;  // the band above, when it exists
  for (const pixman_box32_t* b = boxes; b != end;) {
    const pixman_box32_t* bandEnd = b + 1;
    while (bandEnd != end && bandEnd->y1 == b->y1) ++bandEnd;
    const I64 y1 = b->y1, y2 = b->y2;
    spansOf(b, bandEnd, band);
    // Left and right neighbours inside: the boxes without their end columns.
    eroded.clear();
    for (const Span& s : band)
      if (s.x2 - s.x1 > 2) eroded.push_back({s.x1 + 1, s.x2 - 1});
    // The rows just above and below the band, where another band touches them.
    if (prev && prev->y2 == y1) {
      const pixman_box32_t* prevStart = prev;
      while (prevStart != boxes && (prevStart - 1)->y1 == prev->y1) --prevStart;
      spansOf(prevStart, b, above);
    } else {
      above.clear();
    }
    const pixman_box32_t* nextEnd = bandEnd;
    while (nextEnd != end && nextEnd->y1 == bandEnd->y1) ++nextEnd;
    if (bandEnd != end && bandEnd->y1 == y2)
      spansOf(bandEnd, nextEnd, below);
    else
      below.clear();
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
    prev = bandEnd - 1;
    b = bandEnd;
  }
  painter.Note(dc);
}

}  // namespace gdi::detail
