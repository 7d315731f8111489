#include "SmoothHintRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace nimbhint::smooth {

namespace {

constexpr int kSamples = kCoverageSamples;

// t / 255 rounded to the nearest, for 0 <= t <= 255 * 255 * 2.
constexpr unsigned Div255(unsigned t) {
  return (t + 128 + ((t + 128) >> 8)) >> 8;
}

using Span = CoverageScratch::Span;

// Rounding for the sample indices (the library calls cost more than the rest of a sub-row).
std::int64_t FloorToInt(double v) {
  const auto t = std::int64_t(v);
  return double(t) > v ? t - 1 : t;
}
std::int64_t CeilToInt(double v) {
  const auto t = std::int64_t(v);
  return double(t) < v ? t + 1 : t;
}

// Whether every box's spans are the same for all sample heights in [y0, y1]: the heights lie
// wholly above or below the box, or wholly beside its corners.
bool Straight(std::span<const RoundedBox> outline, double y0, double y1) {
  for (const RoundedBox& b : outline) {
    const bool outside = y1 < b.top || y0 > b.bottom;
    const bool beside = y0 >= b.top + b.ry && y1 <= b.bottom - b.ry;
    if (!outside && !beside) return false;
  }
  return true;
}

// The boxes' spans at height y, united into disjoint ones, in x order.
void SpansAt(std::span<const RoundedBox> outline, double y, std::vector<Span>& out) {
  out.clear();
  for (const RoundedBox& b : outline) {
    if (y < b.top || y > b.bottom || b.right <= b.left) continue;
    double inset = 0;
    double d = 0;
    if (b.ry > 0 && y < b.top + b.ry)
      d = (b.top + b.ry - y) / b.ry;
    else if (b.ry > 0 && y > b.bottom - b.ry)
      d = (y - (b.bottom - b.ry)) / b.ry;
    if (d > 0) inset = b.rx - b.rx * std::sqrt(std::max(0.0, 1.0 - d * d));
    out.push_back({b.left + inset, b.right - inset});
  }
  if (out.size() < 2) return;
  for (std::size_t i = 1; i < out.size(); ++i)  // a few spans: insertion order
    for (std::size_t k = i; k > 0 && out[k].x0 < out[k - 1].x0; --k) std::swap(out[k], out[k - 1]);
  std::size_t n = 0;
  for (const Span& s : out) {
    if (n > 0 && s.x0 <= out[n - 1].x1)
      out[n - 1].x1 = std::max(out[n - 1].x1, s.x1);
    else
      out[n++] = s;
  }
  out.resize(n);
}

// The shadow's alpha of a sum of the blur's taps of the moved alpha.
constexpr int kShadowTaps = (2 * kShadowBlurRadius + 1) * (2 * kShadowBlurRadius + 1);
constexpr auto kShadowOfTaps = [] {
  std::array<std::uint8_t, kShadowTaps * 255 + 1> t{};
  for (int sum = 0; sum <= kShadowTaps * 255; ++sum)
    t[std::size_t(sum)] = std::uint8_t((sum * kShadowOpacity + kShadowTaps * 255 / 2) / (kShadowTaps * 255));
  return t;
}();

}  // namespace

RoundedBox RoundRectOutline(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  std::int64_t l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const std::int64_t w = r - l - 1, h = b - t - 1;
  if (w <= 0 || h <= 0) return {double(l), double(t), double(l), double(t), 0, 0};
  const std::int64_t cw = std::min<std::int64_t>(std::abs(std::int64_t(ellipseWidth)), w);
  const std::int64_t ch = std::min<std::int64_t>(std::abs(std::int64_t(ellipseHeight)), h);
  if (cw <= 2 || ch <= 2) return {double(l), double(t), double(l + w), double(t + h), 0, 0};  // nothing cut
  return {double(l), double(t), double(l + w), double(t + h), cw / 2.0, ch / 2.0};
}

RoundedBox EllipseOutline(int left, int top, int right, int bottom) {
  return RoundRectOutline(left, top, right, bottom,
                          int(std::min<std::int64_t>(std::abs(std::int64_t(right) - left), 1 << 30)),
                          int(std::min<std::int64_t>(std::abs(std::int64_t(bottom) - top), 1 << 30)));
}

void OutlineCoverage(std::span<const RoundedBox> outline, int dx, int dy, AlphaMask& out,
                     CoverageScratch& sc) {
  const int w = out.width;
  if (w <= 0 || out.height <= 0) return;
  const bool pixelBoxes = std::all_of(outline.begin(), outline.end(), [](const RoundedBox& b) {
    return b.rx == 0 && b.ry == 0 && b.left == std::floor(b.left) && b.top == std::floor(b.top) &&
           b.right == std::floor(b.right) && b.bottom == std::floor(b.bottom);
  });
  if (pixelBoxes) {  // whole pixels only: nothing is covered in part
    std::fill(out.a.begin(), out.a.end(), std::uint8_t(0));
    for (const RoundedBox& b : outline)
      for (int y = std::max(0, int(b.top) + dy); y < std::min(out.height, int(b.bottom) + dy); ++y) {
        const int x0 = std::max(0, int(b.left) + dx), x1 = std::min(w, int(b.right) + dx);
        if (x1 > x0) std::fill_n(&out.at(x0, y), x1 - x0, std::uint8_t(255));
      }
    return;
  }
  sc.counts.assign(std::size_t(w) + 1, 0);
  sc.full.assign(std::size_t(w) + 1, 0);  // differences of the whole pixels' counts
  using Samples = CoverageScratch::Samples;
  std::vector<int>& counts = sc.counts;
  std::vector<int>& full = sc.full;
  std::vector<Span>& spans = sc.spans;
  auto& rows = sc.rows;
  std::vector<CoverageScratch::Ends>& ends = sc.ends;
  const std::int64_t lastSample = std::int64_t(w) * kSamples - 1;
  // Counts one span's end pixels from the sub-rows' first and last samples, the pixels between
  // whole: on the left every sub-row's span runs on beyond b, on the right it starts before c.
  auto countEnds = [&](std::uint8_t* row, const std::int64_t* k0s, const std::int64_t* k1s, std::int64_t a,
                       std::int64_t b, std::int64_t c, std::int64_t d) {
    for (int j = 0; j < kSamples; ++j) {
      const std::int64_t p0 = k0s[j] / kSamples;
      counts[std::size_t(p0)] += int(kSamples - k0s[j] % kSamples);
      full[std::size_t(p0 + 1)] += kSamples;
    }
    int run = 0;
    for (std::int64_t x = a; x <= b; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(counts[std::size_t(x)] + run);
      counts[std::size_t(x)] = full[std::size_t(x)] = 0;
    }
    full[std::size_t(b) + 1] = 0;
    for (int j = 0; j < kSamples; ++j) {
      const std::int64_t p1 = k1s[j] / kSamples;
      counts[std::size_t(p1)] += int(k1s[j] % kSamples + 1);
      full[std::size_t(c)] += kSamples;
      full[std::size_t(p1)] -= kSamples;
    }
    std::fill(row + b + 1, row + c, std::uint8_t(255));
    run = 0;
    for (std::int64_t x = c; x <= d; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(counts[std::size_t(x)] + run);
      counts[std::size_t(x)] = full[std::size_t(x)] = 0;
    }
  };
  // Boxes with whole-pixel tops and bottoms about one middle (an ellipse, the two lobes) are their
  // own mirror image: sub-row j of row y and sub-row 15 - j of row `mirror - y` sample heights
  // equally far from it, every height computed is exact, so the lower rows repeat the upper ones
  // bit for bit.
  const bool mirrored =
      !outline.empty() && std::all_of(outline.begin(), outline.end(), [&](const RoundedBox& b) {
        return b.top == std::floor(b.top) && b.bottom == std::floor(b.bottom) && std::abs(b.top) < 1e9 &&
               std::abs(b.bottom) < 1e9 && b.top + b.bottom == outline[0].top + outline[0].bottom;
      });
  const std::int64_t mirror =
      mirrored ? std::int64_t(outline[0].top + outline[0].bottom) - 1 + 2 * std::int64_t(dy) : -1;
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = &out.at(0, y);
    if (mirrored && mirror - y >= 0 && mirror - y < y) {
      std::memcpy(row, &out.at(0, int(mirror - y)), std::size_t(w));
      continue;
    }
    std::fill_n(row, w, std::uint8_t(0));
    if (outline.size() == 1 && outline[0].right > outline[0].left) {
      // One box (an ellipse, a rounded rectangle): one span per sub-row, computed in place.
      const RoundedBox& box = outline[0];
      std::int64_t k0s[kSamples], k1s[kSamples];
      std::int64_t a = w, b = -1, c = w, d = -1;
      bool spans16 = true;
      for (int j = 0; j < kSamples && spans16; ++j) {
        const double sy = y + (j + 0.5) / kSamples - dy;
        if (sy < box.top || sy > box.bottom) {
          spans16 = false;
          break;
        }
        double t = 0;
        if (box.ry > 0 && sy < box.top + box.ry)
          t = (box.top + box.ry - sy) / box.ry;
        else if (box.ry > 0 && sy > box.bottom - box.ry)
          t = (sy - (box.bottom - box.ry)) / box.ry;
        const double inset = t > 0 ? box.rx - box.rx * std::sqrt(std::max(0.0, 1.0 - t * t)) : 0;
        k0s[j] = std::max<std::int64_t>(0, CeilToInt((box.left + inset + dx) * kSamples - 0.5));
        k1s[j] = std::min(lastSample, FloorToInt((box.right - inset + dx) * kSamples - 0.5));
        if (k0s[j] > k1s[j]) {
          spans16 = false;
          break;
        }
        const std::int64_t p0 = k0s[j] / kSamples, p1 = k1s[j] / kSamples;
        a = std::min(a, p0), b = std::max(b, p0), c = std::min(c, p1), d = std::max(d, p1);
      }
      if (spans16 && b < c) {
        countEnds(row, k0s, k1s, a, b, c, d);
        continue;
      }
    }
    const bool straight = Straight(outline, y + 0.5 / kSamples - dy, y + (kSamples - 0.5) / kSamples - dy);
    if (outline.size() > 1) {
      // Boxes whose union is one span in every sub-row (the two lobes but near their tips): the
      // ends counted as for one box, without the sub-rows' span lists.
      std::int64_t k0s[kSamples], k1s[kSamples];
      std::int64_t a = w, b = -1, c = w, d = -1;
      bool one = true;
      for (int j = 0; j < kSamples && one; ++j) {
        if (!straight || j == 0) {
          SpansAt(outline, y + (j + 0.5) / kSamples - dy, spans);
          if (spans.size() != 1) {
            one = false;
            break;
          }
          k0s[j] = std::max<std::int64_t>(0, CeilToInt((spans[0].x0 + dx) * kSamples - 0.5));
          k1s[j] = std::min(lastSample, FloorToInt((spans[0].x1 + dx) * kSamples - 0.5));
          if (k0s[j] > k1s[j]) {
            one = false;
            break;
          }
        } else {
          k0s[j] = k0s[0], k1s[j] = k1s[0];
        }
        const std::int64_t p0 = k0s[j] / kSamples, p1 = k1s[j] / kSamples;
        a = std::min(a, p0), b = std::max(b, p0), c = std::min(c, p1), d = std::max(d, p1);
      }
      if (one && b < c) {
        countEnds(row, k0s, k1s, a, b, c, d);
        continue;
      }
    }
    for (int j = 0; j < kSamples; ++j) {
      if (straight && j > 0) {
        rows[j] = rows[0];
        continue;
      }
      SpansAt(outline, y + (j + 0.5) / kSamples - dy, spans);
      rows[j].clear();
      for (const Span& s : spans) {
        // Samples sit at (k + 0.5) / 16; those inside [x0, x1], on it included.
        const std::int64_t k0 = std::max<std::int64_t>(0, CeilToInt((s.x0 + dx) * kSamples - 0.5));
        const std::int64_t k1 = std::min(lastSample, FloorToInt((s.x1 + dx) * kSamples - 0.5));
        if (k0 <= k1) rows[j].push_back({k0, k1});
      }
    }
    // The common case: every sub-row has the same spans, each span's left ends all lie left of
    // its right ends and the spans keep apart. Then only the end pixels are counted (through
    // differences: on the left every sub-row's span runs on beyond the last left end, on the
    // right it starts before the first right end) and the pixels between are whole.
    const std::size_t n = rows[0].size();
    bool regular = n > 0;
    ends.assign(n, {w, -1, w, -1});
    for (const auto& r : rows) {
      if (r.size() != n) {
        regular = false;
        break;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t p0 = r[i].k0 / kSamples, p1 = r[i].k1 / kSamples;
        CoverageScratch::Ends& e = ends[i];
        e.a = std::min(e.a, p0), e.b = std::max(e.b, p0), e.c = std::min(e.c, p1), e.d = std::max(e.d, p1);
      }
    }
    for (std::size_t i = 0; regular && i < n; ++i)
      regular = ends[i].b < ends[i].c && (i + 1 == n || ends[i].d < ends[i + 1].a);
    if (regular) {
      for (std::size_t i = 0; i < n; ++i) {
        const CoverageScratch::Ends& e = ends[i];
        std::int64_t k0s[kSamples], k1s[kSamples];
        for (int j = 0; j < kSamples; ++j) k0s[j] = rows[j][i].k0, k1s[j] = rows[j][i].k1;
        countEnds(row, k0s, k1s, e.a, e.b, e.c, e.d);
      }
      continue;
    }
    std::int64_t first = w, last = -1;  // the pixels this row touched
    for (const auto& r : rows)
      for (const Samples& s : r) {
        const std::int64_t p0 = s.k0 / kSamples, p1 = s.k1 / kSamples;
        first = std::min(first, p0);
        last = std::max(last, p1);
        if (p0 == p1) {
          counts[std::size_t(p0)] += int(s.k1 - s.k0 + 1);
          continue;
        }
        counts[std::size_t(p0)] += int(kSamples - s.k0 % kSamples);
        counts[std::size_t(p1)] += int(s.k1 % kSamples + 1);
        full[std::size_t(p0 + 1)] += kSamples;
        full[std::size_t(p1)] -= kSamples;
      }
    int run = 0;
    for (std::int64_t x = first; x <= last; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(std::min(counts[std::size_t(x)] + run, kSamples * kSamples));
      counts[std::size_t(x)] = 0;
      full[std::size_t(x)] = 0;
    }
  }
}

Margins MarginsFor(bool shadow, gdi::POINT offset) {
  Margins m{1, 1, 1, 1};
  if (!shadow) return m;
  // The shadow is the shape's rim moved by the offset and softened by the blur radius.
  const int reach = 1 + kShadowBlurRadius;
  if (offset.x < 0) m.left = std::max(m.left, reach - offset.x);
  if (offset.x > 0) m.right = std::max(m.right, reach + offset.x);
  if (offset.y < 0) m.top = std::max(m.top, reach - offset.y);
  if (offset.y > 0) m.bottom = std::max(m.bottom, reach + offset.y);
  return m;
}

void Compose(const ComposeInput& in, const AlphaMask& edge, ComposeScratch& sc, gdi::Surface& out) {
  const int w = edge.width, h = edge.height;
  if (w <= 0 || h <= 0 || !in.painted || out.width() < w || out.height() < h) return;
  const gdi::Surface& painted = *in.painted;
  const int pw = std::min(in.paintedSize.cx, painted.width()),
            ph = std::min(in.paintedSize.cy, painted.height());
  const int ox = in.origin.x, oy = in.origin.y;
  constexpr int r = kShadowBlurRadius;
  const int dx = in.shadow ? in.shadowOffset.x : 0, dy = in.shadow ? in.shadowOffset.y : 0;

  // The hint's alpha, bordered so that the shadow's taps never leave it: the outline's coverage,
  // the binary region opaque.
  const int pad = r + std::max(std::abs(dx), std::abs(dy));
  const int aw = w + 2 * pad, ah = h + 2 * pad;
  sc.alpha.assign(std::size_t(aw) * ah, 0);
  auto alphaRow = [&](int y) { return sc.alpha.data() + std::size_t(y + pad) * aw + pad; };
  for (int y = 0; y < h; ++y) std::copy_n(edge.a.data() + std::size_t(y) * w, w, alphaRow(y));

  // The binary region's runs, row by row in x order (band order gives that).
  sc.rowRuns.assign(std::size_t(h) + 1, 0);
  // A region reaching beyond the painted box (letters wider than the window) is cut there, as
  // the binary window cuts it.
  auto rowsOf = [&](const gdi::RECT& rc, int& y0, int& y1, int& x0, int& x1) {
    y0 = std::max({0, oy, int(rc.top) + oy}), y1 = std::min({h, oy + ph, int(rc.bottom) + oy});
    x0 = std::max({0, ox, int(rc.left) + ox}), x1 = std::min({w, ox + pw, int(rc.right) + ox});
    return x1 > x0 && y1 > y0;
  };
  for (const gdi::RECT& rc : in.binary) {
    int y0, y1, x0, x1;
    if (rowsOf(rc, y0, y1, x0, x1))
      for (int y = y0; y < y1; ++y) ++sc.rowRuns[std::size_t(y) + 1];
  }
  for (int y = 0; y < h; ++y) sc.rowRuns[std::size_t(y) + 1] += sc.rowRuns[std::size_t(y)];
  sc.runs.assign(sc.rowRuns[std::size_t(h)], {0, 0});
  {
    std::vector<std::size_t>& next = sc.rowRuns;  // filled from each row's start, restored below
    for (const gdi::RECT& rc : in.binary) {
      int y0, y1, x0, x1;
      if (!rowsOf(rc, y0, y1, x0, x1)) continue;
      for (int y = y0; y < y1; ++y) {
        sc.runs[next[std::size_t(y)]++] = {x0, x1};
        std::fill_n(alphaRow(y) + x0, x1 - x0, std::uint8_t(255));
      }
    }
    for (int y = h; y > 0; --y) next[std::size_t(y)] = next[std::size_t(y) - 1];
    next[0] = 0;
  }

  // Where each row's alpha is not 0.
  sc.lo.assign(std::size_t(h), 0);
  sc.hi.assign(std::size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* a = alphaRow(y);
    int lo = 0, hi = w;
    for (std::uint64_t eight = 0; lo + 8 <= w && (std::memcpy(&eight, a + lo, 8), eight == 0);) lo += 8;
    while (lo < w && a[lo] == 0) ++lo;
    for (std::uint64_t eight = 0; hi - 8 >= lo && (std::memcpy(&eight, a + hi - 8, 8), eight == 0);) hi -= 8;
    while (hi > lo && a[hi - 1] == 0) --hi;
    sc.lo[std::size_t(y)] = lo;
    sc.hi[std::size_t(y)] = hi;
  }

  const std::uint32_t sp = in.shadowPixel & 0x00FFFFFF;
  if (in.shadow && sc.shadowFor != sp) {  // the shadow's premultiplied pixel at each alpha
    sc.shadowFor = sp;
    for (unsigned sa = 0; sa < 256; ++sa) {
      auto ch = [&](int shift) { return Div255(((sp >> shift) & 0xFF) * sa) << shift; };
      sc.shadowPixels[sa] = sa ? (sa << 24) | ch(16) | ch(8) | ch(0) : 0;
    }
  }
  sc.columns.assign(std::size_t(w) + 2 * r, 0);
  int* columns = sc.columns.data() + r;  // columns[-r .. w + r)
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = out.row(y);
    const std::uint8_t* a = alphaRow(y);
    const auto runs = std::span(sc.runs).subspan(sc.rowRuns[std::size_t(y)],
                                                 sc.rowRuns[std::size_t(y) + 1] - sc.rowRuns[std::size_t(y)]);
    const int by = std::clamp(y - oy, 0, std::max(ph - 1, 0));
    int cleared = 0;  // the runs in x order: only the pixels between them start transparent
    for (auto [x0, x1] : runs) {
      if (x0 > cleared) std::fill(row + cleared, row + x0, 0u);
      const std::uint32_t* src = painted.row(y - oy) + (x0 - ox);
      for (int x = x0; x < x1; ++x) row[x] = src[x - x0] | 0xFF000000u;
      cleared = std::max(cleared, x1);
    }
    if (w > cleared) std::fill(row + cleared, row + w, 0u);

    // The columns this row can have a rim or a shadow in.
    int from = sc.lo[std::size_t(y)], to = sc.hi[std::size_t(y)];
    if (in.shadow) {
      for (int k = y - dy - r; k <= y - dy + r; ++k)
        if (k >= 0 && k < h && sc.hi[std::size_t(k)] > sc.lo[std::size_t(k)]) {
          from = std::min(from, sc.lo[std::size_t(k)] + dx - r);
          to = std::max(to, sc.hi[std::size_t(k)] + dx + r);
        }
      from = std::max(from, 0);
      to = std::min(to, w);
    }
    auto shade = [&](int x0, int x1) {
      if (x0 >= x1) return;
      int sum = 0;      // the blur's taps around x, slid along the row
      if (in.shadow) {  // sums of the moved alpha over the blur's rows, one per column
        const std::uint8_t* moved[2 * r + 1];
        for (int k = -r; k <= r; ++k) moved[k + r] = alphaRow(y - dy + k) - dx;
        for (int x = x0 - r; x < x1 + r; ++x) {
          int column = 0;
          for (const std::uint8_t* m : moved) column += m[x];
          columns[x] = column;
        }
        for (int k = -r; k < r; ++k) sum += columns[x0 + k];
      }
      for (int x = x0; x < x1; ++x) {
        const unsigned ha = a[x];
        unsigned sa = 0;
        if (in.shadow) {
          sum += columns[x + r];
          const int tapSum = sum;
          sum -= columns[x - r];
          if (tapSum == 0 && ha == 0) continue;
          const unsigned s8 = kShadowOfTaps[std::size_t(tapSum)];
          if (ha == 0) {  // the shadow alone
            row[x] = sc.shadowPixels[s8];
            continue;
          }
          sa = Div255(s8 * (255 - ha));
        }
        if (ha == 0) continue;
        std::uint32_t hc = 0;
        if (in.edgePixel)
          hc = *in.edgePixel;
        else if (pw > 0 && ph > 0)
          hc = painted.at(std::clamp(x - ox, 0, pw - 1), by);
        auto ch = [&](int shift) {
          return Div255(((hc >> shift) & 0xFF) * ha + ((sp >> shift) & 0xFF) * sa) << shift;
        };
        row[x] = ((ha + sa) << 24) | ch(16) | ch(8) | ch(0);
      }
    };
    // Between the binary runs.
    int x = from;
    for (auto [x0, x1] : runs) {
      if (x1 <= x) continue;
      if (x0 >= to) break;
      shade(x, std::min(x0, to));
      x = std::max(x, x1);
    }
    shade(x, to);
  }
}

}  // namespace nimbhint::smooth
