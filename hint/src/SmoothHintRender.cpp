#include "SmoothHintRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace nimbhint::smooth {

namespace {

constexpr int kSamples = kCoverageSamples;

// The coverage's loops over the sixteen sub-rows, four at a time where the processor has AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
#define NIMBHINT_SUBROWS_SIDE_BY_SIDE __attribute__((target_clones("avx2", "default")))
#else
#define NIMBHINT_SUBROWS_SIDE_BY_SIDE
#endif

// t / 255 rounded to the nearest, for 0 <= t <= 255 * 255 * 2.
constexpr unsigned Div255(unsigned t) {
  return (t + 128 + ((t + 128) >> 8)) >> 8;
}

// sqrt(1 - d * d) at the sixteen sample heights of pixel row y, d how far into its corner
// ellipse the height lies (0 beside the corners): how much of rx a corner leaves at that height.
// Boxes of the same heights and corners share them.
NIMBHINT_SUBROWS_SIDE_BY_SIDE void CornerRoots(const RoundedBox& b, int y, int dy, double* root) {
  const double upper = b.top + b.ry, lower = b.bottom - b.ry;
  if (upper <= lower) {  // a height lies in one corner at most: computed side by side
    const double ry = b.ry > 0 ? b.ry : 1.0, corners = b.ry > 0 ? 1.0 : 0.0;
    for (int j = 0; j < kSamples; ++j) {
      const double sy = y + (j + 0.5) / kSamples - dy;
      const double d = std::max(0.0, std::max(upper - sy, sy - lower)) / ry * corners;
      root[j] = std::sqrt(std::max(0.0, 1.0 - d * d));
    }
    return;
  }
  for (int j = 0; j < kSamples; ++j) {  // corners taller than half the box: the upper one first
    const double sy = y + (j + 0.5) / kSamples - dy;
    double d = 0;
    if (b.ry > 0 && sy < upper)
      d = (upper - sy) / b.ry;
    else if (b.ry > 0 && sy > lower)
      d = (sy - lower) / b.ry;
    root[j] = std::sqrt(std::max(0.0, 1.0 - d * d));
  }
}

// The first and last sample that each sub-row of pixel row y has inside the box, the outline
// moved by (dx, dy): k0 > k1 where the sub-row misses it. Samples sit at (k + 0.5) / 16; those
// inside [x0, x1], on it included. Indices beyond the row are pulled in to -1 and lastSample + 1,
// which keeps every comparison between them. Branch-free, so that the sub-rows go side by side.
NIMBHINT_SUBROWS_SIDE_BY_SIDE void BoxSamples(const RoundedBox& b, int y, int dx, int dy, int lastSample,
                                              const double* root, int* k0, int* k1) {
  const double lastK0 = lastSample + 1.0, lastK1 = lastSample;
  const double top = b.right > b.left ? b.top : HUGE_VAL;  // an empty box misses every sub-row
  double v0[kSamples], v1[kSamples];
  for (int j = 0; j < kSamples; ++j) {
    const double sy = y + (j + 0.5) / kSamples - dy;
    const double inset = b.rx - b.rx * root[j];
    // std::max(lower bound, v) takes the bound for a NaN: no conversion below sees one.
    const double p = std::min(std::max(0.0, (b.left + inset + dx) * kSamples - 0.5), lastK0);
    const double q = std::min(std::max(-1.0, (b.right - inset + dx) * kSamples - 0.5), lastK1);
    const bool out = (sy < top) | (sy > b.bottom);
    v0[j] = out ? lastK0 : p;
    v1[j] = out ? -1.0 : q;
  }
  // Ceiling and floor: t = trunc(v) and v differ by at least 2^-22 when they differ (v < 2^31),
  // which the factor makes a whole 1.
  for (int j = 0; j < kSamples; ++j) {
    const double c = double(int(v0[j])), f = double(int(v1[j]));
    v0[j] = c + std::min(1.0, (v0[j] - c) * 0x1p60);
    v1[j] = f - std::min(1.0, std::max(0.0, (f - v1[j]) * 0x1p60));
  }
  for (int j = 0; j < kSamples; ++j) {
    k0[j] = int(v0[j]);
    k1[j] = int(v1[j]);
  }
}

// (c * ca + d * da) / 255 rounded, each of the three channels, for ca + da <= 255: red and blue
// side by side in 16-bit lanes (no lane passes 255 * 255), green alone.
inline std::uint32_t Blend(std::uint32_t c, unsigned ca, std::uint32_t d, unsigned da) {
  std::uint32_t rb = (c & 0xFF00FFu) * ca + (d & 0xFF00FFu) * da + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  const unsigned g = Div255(((c >> 8) & 0xFF) * ca + ((d >> 8) & 0xFF) * da);
  return rb | (g << 8);
}

// The shadow's alpha of a sum of the blur's taps of the moved alpha.
constexpr auto kShadowOfTaps = [] {
  std::array<std::uint8_t, kShadowTaps * 255 + 1> t{};
  for (int sum = 0; sum <= kShadowTaps * 255; ++sum)
    t[std::size_t(sum)] = std::uint8_t((sum * kShadowOpacity + kShadowTaps * 255 / 2) / (kShadowTaps * 255));
  return t;
}();

// The rim of a run of pixels outside the binary region: the edge colour at the alpha.
void ShadeRim(std::uint32_t* __restrict row, const std::uint8_t* __restrict a, int x0, int x1, bool fixedEdge,
              std::uint32_t edgePixel, const std::uint32_t* __restrict paintRow, int ox, int pw) {
  for (int x = x0; x < x1; ++x) {
    const unsigned ha = a[x];
    if (ha == 0) continue;
    const std::uint32_t hc = fixedEdge ? edgePixel : paintRow ? paintRow[std::clamp(x - ox, 0, pw - 1)] : 0;
    row[x] = (ha << 24) | Blend(hc, ha, 0, 0);
  }
}

// The same over the shadow: `columns` holds the moved alpha's sums down the blur's rows.
void ShadeRimAndShadow(std::uint32_t* __restrict row, const std::uint8_t* __restrict a,
                       const int* __restrict columns, int x0, int x1, bool fixedEdge, std::uint32_t edgePixel,
                       const std::uint32_t* __restrict paintRow, int ox, int pw, const ComposeScratch& sc,
                       std::uint32_t sp) {
  constexpr int r = kShadowBlurRadius;
  const std::uint32_t* __restrict shadowPixel = sc.shadowPixel.data();
  int sum = 0;  // the blur's taps around x, slid along the row
  for (int k = -r; k < r; ++k) sum += columns[x0 + k];
  for (int x = x0; x < x1; ++x) {
    sum += columns[x + r];
    const int taps = sum;
    sum -= columns[x - r];
    const unsigned ha = a[x];
    if (ha == 0) {  // the shadow alone, or nothing
      row[x] = shadowPixel[taps];
      continue;
    }
    const unsigned sa = Div255(kShadowOfTaps[std::size_t(taps)] * (255 - ha));  // what the rim leaves of it
    const std::uint32_t hc = fixedEdge ? edgePixel : paintRow ? paintRow[std::clamp(x - ox, 0, pw - 1)] : 0;
    row[x] = ((ha + sa) << 24) | Blend(hc, ha, sp, sa);
  }
}

// Whether the boxes lie as a region's do: bands from top to bottom, each of boxes of the same
// height from left to right, none overlapping.
bool Banded(std::span<const gdi::RECT> boxes) {
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    const gdi::RECT &p = boxes[i - 1], &b = boxes[i];
    const bool sameBand = b.top == p.top && b.bottom == p.bottom;
    if (sameBand ? b.left < p.right : b.top < p.bottom) return false;
  }
  return true;
}

// The output's size and the painted box's; nothing when there is nothing to compose.
struct Sizes {
  int w, h, pw, ph;
};
std::optional<Sizes> SizesOf(const ComposeInput& in, const AlphaMask& edge, const gdi::Surface& out) {
  const int w = edge.width, h = edge.height;
  if (w <= 0 || h <= 0 || !in.painted || out.width() < w || out.height() < h) return std::nullopt;
  return Sizes{w, h, std::min(in.paintedSize.cx, in.painted->width()),
               std::min(in.paintedSize.cy, in.painted->height())};
}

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
  if (std::int64_t(w) * kSamples > std::numeric_limits<int>::max() / 2) {  // no window is this wide
    std::fill(out.a.begin(), out.a.end(), std::uint8_t(0));
    return;
  }
  double top = HUGE_VAL, bottom = -HUGE_VAL;  // the rows any box reaches
  for (const RoundedBox& b : outline) top = std::min(top, b.top), bottom = std::max(bottom, b.bottom);
  const int lastSample = w * kSamples - 1;
  sc.counts.assign(std::size_t(w) + 1, 0);
  sc.full.assign(std::size_t(w) + 1, 0);  // differences of the whole pixels' counts
  std::vector<int>& counts = sc.counts;
  std::vector<int>& full = sc.full;
  // Counts one span's end pixels from the sub-rows' first and last samples, the pixels between
  // whole: on the left every sub-row's span runs on beyond b, on the right it starts before c.
  auto countEnds = [&](std::uint8_t* row, const int* k0s, const int* k1s, int a, int b, int c, int d) {
    for (int j = 0; j < kSamples; ++j) {
      const int p0 = k0s[j] / kSamples;
      counts[std::size_t(p0)] += kSamples - k0s[j] % kSamples;
      full[std::size_t(p0) + 1] += kSamples;
    }
    int run = 0;
    for (int x = a; x <= b; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(counts[std::size_t(x)] + run);
      counts[std::size_t(x)] = full[std::size_t(x)] = 0;
    }
    full[std::size_t(b) + 1] = 0;
    for (int j = 0; j < kSamples; ++j) {
      const int p1 = k1s[j] / kSamples;
      counts[std::size_t(p1)] += k1s[j] % kSamples + 1;
      full[std::size_t(c)] += kSamples;
      full[std::size_t(p1)] -= kSamples;
    }
    std::fill(row + b + 1, row + c, std::uint8_t(255));
    run = 0;
    for (int x = c; x <= d; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(counts[std::size_t(x)] + run);
      counts[std::size_t(x)] = full[std::size_t(x)] = 0;
    }
  };
  // Any spans: each sample run counted into its pixels.
  auto countRuns = [&](std::uint8_t* row) {
    int first = w, last = -1;  // the pixels this row touched
    for (const auto& r : sc.rows)
      for (const CoverageScratch::Samples& s : r) {
        const int p0 = s.k0 / kSamples, p1 = s.k1 / kSamples;
        first = std::min(first, p0);
        last = std::max(last, p1);
        if (p0 == p1) {
          counts[std::size_t(p0)] += s.k1 - s.k0 + 1;
          continue;
        }
        counts[std::size_t(p0)] += kSamples - s.k0 % kSamples;
        counts[std::size_t(p1)] += s.k1 % kSamples + 1;
        full[std::size_t(p0) + 1] += kSamples;
        full[std::size_t(p1)] -= kSamples;
      }
    int run = 0;
    for (int x = first; x <= last; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(std::min(counts[std::size_t(x)] + run, kSamples * kSamples));
      counts[std::size_t(x)] = 0;
      full[std::size_t(x)] = 0;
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
  const std::size_t n = outline.size();
  sc.boxK0.resize(n);
  sc.boxK1.resize(n);
  int k0s[kSamples], k1s[kSamples];  // the row's span per sub-row, when it has one
  int previous = -1;                 // the last row computed from one span per sub-row
  int prevK0[kSamples], prevK1[kSamples];
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = &out.at(0, y);
    if (mirrored && mirror - y >= 0 && mirror - y < y) {
      std::memcpy(row, &out.at(0, int(mirror - y)), std::size_t(w));
      continue;
    }
    std::fill_n(row, w, std::uint8_t(0));
    if (y + 1 - dy <= top || y - dy > bottom) continue;  // no sample height of this row in any box
    double root[kSamples];
    for (std::size_t i = 0; i < n; ++i) {
      const RoundedBox& b = outline[i];
      if (i == 0 || b.top != outline[i - 1].top || b.bottom != outline[i - 1].bottom ||
          b.ry != outline[i - 1].ry)
        CornerRoots(b, y, dy, root);
      BoxSamples(b, y, dx, dy, lastSample, root, sc.boxK0[i].data(), sc.boxK1[i].data());
    }
    // The union of the boxes' spans in each sub-row, while it is one span in every sub-row.
    std::copy_n(sc.boxK0[0].data(), kSamples, k0s);
    std::copy_n(sc.boxK1[0].data(), kSamples, k1s);
    bool one = true;
    for (std::size_t i = 1; i < n; ++i)
      for (int j = 0; j < kSamples; ++j) {
        const int b0 = sc.boxK0[i][j], b1 = sc.boxK1[i][j];
        if (b0 > b1) continue;
        if (k0s[j] > k1s[j]) {
          k0s[j] = b0, k1s[j] = b1;
        } else if (std::max(k0s[j], b0) <= std::min(k1s[j], b1) + 1) {
          k0s[j] = std::min(k0s[j], b0), k1s[j] = std::max(k1s[j], b1);
        } else {
          one = false;
        }
      }
    for (int j = 0; j < kSamples && one; ++j) one = k0s[j] <= k1s[j];
    if (one) {
      if (previous >= 0 && std::equal(k0s, k0s + kSamples, prevK0) &&
          std::equal(k1s, k1s + kSamples, prevK1)) {
        std::memcpy(row, &out.at(0, previous), std::size_t(w));  // beside the corners
        previous = y;
        continue;
      }
      int a = w, b = -1, c = w, d = -1;
      for (int j = 0; j < kSamples; ++j) {
        const int p0 = k0s[j] / kSamples, p1 = k1s[j] / kSamples;
        a = std::min(a, p0), b = std::max(b, p0), c = std::min(c, p1), d = std::max(d, p1);
      }
      if (b < c) {
        countEnds(row, k0s, k1s, a, b, c, d);
        previous = y;
        std::copy_n(k0s, kSamples, prevK0);
        std::copy_n(k1s, kSamples, prevK1);
        continue;
      }
    }
    // Several spans or ends that meet: each sub-row's sample runs, united, counted.
    for (int j = 0; j < kSamples; ++j) {
      auto& runs = sc.rows[j];
      runs.clear();
      for (std::size_t i = 0; i < n; ++i)
        if (sc.boxK0[i][j] <= sc.boxK1[i][j]) runs.push_back({sc.boxK0[i][j], sc.boxK1[i][j]});
      if (runs.size() < 2) continue;
      for (std::size_t i = 1; i < runs.size(); ++i)  // a few runs: insertion order
        for (std::size_t k = i; k > 0 && runs[k].k0 < runs[k - 1].k0; --k) std::swap(runs[k], runs[k - 1]);
      std::size_t m = 0;
      for (const auto& r : runs) {
        if (m > 0 && r.k0 <= runs[m - 1].k1 + 1)
          runs[m - 1].k1 = std::max(runs[m - 1].k1, r.k1);
        else
          runs[m++] = r;
      }
      runs.resize(m);
    }
    countRuns(row);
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
  const auto sizes = SizesOf(in, edge, out);
  if (!sizes) return;
  const auto [w, h, pw, ph] = *sizes;
  const gdi::Surface& painted = *in.painted;
  const int ox = in.origin.x, oy = in.origin.y;
  constexpr int r = kShadowBlurRadius;
  const int dx = in.shadow ? in.shadowOffset.x : 0, dy = in.shadow ? in.shadowOffset.y : 0;

  // The hint's alpha, bordered so that the shadow's taps never leave it: the outline's coverage,
  // the binary region opaque.
  const int pad = r + std::max(std::abs(dx), std::abs(dy));
  const int aw = w + 2 * pad, ah = h + 2 * pad;
  sc.alpha.resize(std::size_t(aw) * ah);
  auto alphaRow = [&](int y) { return sc.alpha.data() + std::size_t(y + pad) * aw + pad; };
  std::fill_n(sc.alpha.data(), std::size_t(aw) * pad, std::uint8_t(0));
  std::fill_n(alphaRow(h) - pad, std::size_t(aw) * pad, std::uint8_t(0));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = alphaRow(y);
    std::fill_n(row - pad, pad, std::uint8_t(0));
    std::copy_n(edge.a.data() + std::size_t(y) * w, w, row);
    std::fill_n(row + w, pad, std::uint8_t(0));
  }

  // The binary region's runs, row by row in x order (band order gives that). A region's bands give
  // every row of a band the band's runs; boxes in any other order are gathered row by row.
  // A region reaching beyond the painted box (letters wider than the window) is cut there, as
  // the binary window cuts it.
  const int cutX0 = std::max(0, ox), cutX1 = std::min(w, ox + pw);
  const int cutY0 = std::max(0, oy), cutY1 = std::min(h, oy + ph);
  sc.rowRuns.assign(std::size_t(h), {0, 0});
  sc.runs.clear();
  if (Banded(in.binary)) {
    for (std::size_t i = 0; i < in.binary.size();) {
      const gdi::RECT& first = in.binary[i];
      const std::size_t begin = sc.runs.size();
      for (; i < in.binary.size() && in.binary[i].top == first.top && in.binary[i].bottom == first.bottom;
           ++i) {
        const int x0 = std::max(cutX0, int(in.binary[i].left) + ox),
                  x1 = std::min(cutX1, int(in.binary[i].right) + ox);
        if (x1 > x0) sc.runs.emplace_back(x0, x1);
      }
      const int y0 = std::max(cutY0, int(first.top) + oy), y1 = std::min(cutY1, int(first.bottom) + oy);
      for (int y = y0; y < y1; ++y) sc.rowRuns[std::size_t(y)] = {begin, sc.runs.size()};
    }
  } else {
    std::vector<std::size_t>& count = sc.rowCounts;
    count.assign(std::size_t(h) + 1, 0);
    auto rowsOf = [&](const gdi::RECT& rc, int& y0, int& y1, int& x0, int& x1) {
      y0 = std::max(cutY0, int(rc.top) + oy), y1 = std::min(cutY1, int(rc.bottom) + oy);
      x0 = std::max(cutX0, int(rc.left) + ox), x1 = std::min(cutX1, int(rc.right) + ox);
      return x1 > x0 && y1 > y0;
    };
    for (const gdi::RECT& rc : in.binary) {
      int y0, y1, x0, x1;
      if (rowsOf(rc, y0, y1, x0, x1))
        for (int y = y0; y < y1; ++y) ++count[std::size_t(y) + 1];
    }
    for (int y = 0; y < h; ++y) count[std::size_t(y) + 1] += count[std::size_t(y)];
    sc.runs.assign(count[std::size_t(h)], {0, 0});
    for (int y = 0; y < h; ++y) sc.rowRuns[std::size_t(y)] = {count[std::size_t(y)], count[std::size_t(y)]};
    for (const gdi::RECT& rc : in.binary) {
      int y0, y1, x0, x1;
      if (!rowsOf(rc, y0, y1, x0, x1)) continue;
      for (int y = y0; y < y1; ++y) sc.runs[sc.rowRuns[std::size_t(y)].second++] = {x0, x1};
    }
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = alphaRow(y);
    const auto [b, e] = sc.rowRuns[std::size_t(y)];
    for (std::size_t k = b; k < e; ++k) {
      const auto [x0, x1] = sc.runs[k];
      std::fill_n(row + x0, x1 - x0, std::uint8_t(255));
    }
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
  if (in.shadow && sc.shadowFor != sp) {  // the shadow's premultiplied pixel at each sum of taps
    sc.shadowFor = sp;
    std::array<std::uint32_t, kShadowOpacity + 1> ofAlpha;
    for (unsigned sa = 0; sa <= kShadowOpacity; ++sa) ofAlpha[sa] = (sa << 24) | Blend(0, 0, sp, sa);
    for (std::size_t sum = 0; sum < sc.shadowPixel.size(); ++sum)
      sc.shadowPixel[sum] = ofAlpha[kShadowOfTaps[sum]];
  }
  // Locals, so that the pixels written are not taken to change them.
  const bool shadow = in.shadow, fixedEdge = in.edgePixel.has_value();
  const std::uint32_t edgePixel = in.edgePixel.value_or(0);
  sc.columns.assign(std::size_t(w) + 2 * r, 0);
  int* columns = sc.columns.data() + r;  // columns[-r .. w + r)
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = out.row(y);
    const std::uint8_t* a = alphaRow(y);
    const auto [runsBegin, runsEnd] = sc.rowRuns[std::size_t(y)];
    const auto runs = std::span(sc.runs).subspan(runsBegin, runsEnd - runsBegin);
    const int by = std::clamp(y - oy, 0, std::max(ph - 1, 0));
    // The columns this row can have a rim or a shadow in; the binary runs lie among them.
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
    // Beside the runs the shadow's shading writes every pixel of [from, to), the rim's alone only
    // those it covers: only the pixels left start transparent.
    int cleared = 0;
    if (shadow) {
      std::fill(row, row + from, 0u);
      std::fill(row + to, row + w, 0u);
    }
    for (auto [x0, x1] : runs) {  // in x order
      if (!shadow && x0 > cleared) std::fill(row + cleared, row + x0, 0u);
      const std::uint32_t* __restrict src = painted.row(y - oy) + (x0 - ox);
      std::uint32_t* __restrict dst = row + x0;
      for (int i = 0; i < x1 - x0; ++i) dst[i] = src[i] | 0xFF000000u;
      cleared = std::max(cleared, x1);
    }
    if (!shadow && w > cleared) std::fill(row + cleared, row + w, 0u);
    // The rim's colour comes from the paint's nearest pixel of this row.
    const std::uint32_t* paintRow = !fixedEdge && pw > 0 && ph > 0 ? painted.row(by) : nullptr;
    if (shadow && from < to) {  // the moved alpha's sums down the blur's rows, once for the row
      const std::uint8_t* moved[2 * r + 1];
      for (int k = -r; k <= r; ++k) moved[k + r] = alphaRow(y - dy + k) - dx;
      for (int x = from - r; x < to + r; ++x) {
        int column = 0;
        for (const std::uint8_t* m : moved) column += m[x];
        columns[x] = column;
      }
    }
    auto shade = [&](int x0, int x1) {
      if (x0 >= x1) return;
      if (!shadow)
        ShadeRim(row, a, x0, x1, fixedEdge, edgePixel, paintRow, ox, pw);
      else
        ShadeRimAndShadow(row, a, columns, x0, x1, fixedEdge, edgePixel, paintRow, ox, pw, sc, sp);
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

void ComposeReference(const ComposeInput& in, const AlphaMask& edge, gdi::Surface& out) {
  const auto sizes = SizesOf(in, edge, out);
  if (!sizes) return;
  const auto [w, h, pw, ph] = *sizes;
  const gdi::Surface& painted = *in.painted;
  const int ox = in.origin.x, oy = in.origin.y;
  // Today's window: the binary region, cut to the painted box.
  auto binary = [&](int x, int y) {
    const int bx = x - ox, by = y - oy;
    if (bx < 0 || by < 0 || bx >= pw || by >= ph) return false;
    for (const gdi::RECT& rc : in.binary)
      if (bx >= rc.left && bx < rc.right && by >= rc.top && by < rc.bottom) return true;
    return false;
  };
  auto alpha = [&](int x, int y) -> unsigned {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return binary(x, y) ? 255 : edge.at(x, y);
  };
  constexpr int r = kShadowBlurRadius;
  const std::uint32_t sp = in.shadowPixel & 0x00FFFFFF;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (binary(x, y)) {
        out.set(x, y, painted.at(x - ox, y - oy) | 0xFF000000u);
        continue;
      }
      const unsigned ha = alpha(x, y);
      unsigned s8 = 0;  // the shadow: the hint's alpha moved by the offset, blurred, faded
      if (in.shadow) {
        int taps = 0;
        for (int k = -r; k <= r; ++k)
          for (int i = -r; i <= r; ++i)
            taps += int(alpha(x - in.shadowOffset.x + i, y - in.shadowOffset.y + k));
        s8 = kShadowOfTaps[std::size_t(taps)];
      }
      // The shadow shows through what the rim leaves.
      const unsigned sa = Div255(s8 * (255 - ha));
      std::uint32_t hc = 0;
      if (in.edgePixel)
        hc = *in.edgePixel;
      else if (pw > 0 && ph > 0)
        hc = painted.at(std::clamp(x - ox, 0, pw - 1), std::clamp(y - oy, 0, ph - 1));
      auto ch = [&](int shift) {
        return Div255(((hc >> shift) & 0xFF) * ha + ((sp >> shift) & 0xFF) * sa) << shift;
      };
      out.set(x, y, ((ha + sa) << 24) | ch(16) | ch(8) | ch(0));
    }
}

}  // namespace nimbhint::smooth
