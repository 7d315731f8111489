#include "SmoothHintRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nimbhint::smooth {

namespace {

constexpr int kSamples = 16;  // per pixel, in each direction

// t / 255 rounded to the nearest, for 0 <= t <= 255 * 255 * 2.
constexpr unsigned Div255(unsigned t) { return (t + 128 + ((t + 128) >> 8)) >> 8; }

struct Span {
  double x0, x1;
};

// The boxes' spans at height y, united into disjoint ones, in x order.
void SpansAt(std::span<const RoundedBox> outline, double y, std::vector<Span>& out) {
  out.clear();
  for (const RoundedBox& b : outline) {
    if (y < b.top || y > b.bottom || b.right <= b.left) continue;
    double inset = 0;
    double d = 0;
    if (b.ry > 0 && y < b.top + b.ry) d = (b.top + b.ry - y) / b.ry;
    else if (b.ry > 0 && y > b.bottom - b.ry) d = (y - (b.bottom - b.ry)) / b.ry;
    if (d > 0) inset = b.rx - b.rx * std::sqrt(std::max(0.0, 1.0 - d * d));
    out.push_back({b.left + inset, b.right - inset});
  }
  std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  std::size_t n = 0;
  for (const Span& s : out) {
    if (n > 0 && s.x0 <= out[n - 1].x1) out[n - 1].x1 = std::max(out[n - 1].x1, s.x1);
    else out[n++] = s;
  }
  out.resize(n);
}

}  // namespace

RoundedBox RoundRectOutline(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  std::int64_t l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const std::int64_t w = r - l - 1, h = b - t - 1;
  if (w <= 0 || h <= 0) return {double(l), double(t), double(l), double(t), 0, 0};
  const std::int64_t a = std::min<std::int64_t>(std::abs(std::int64_t(ellipseWidth)), r - l) - 1;
  const std::int64_t e = std::min<std::int64_t>(std::abs(std::int64_t(ellipseHeight)), b - t) - 1;
  const double rx = a > 0 && e > 0 ? a / 2.0 : 0, ry = a > 0 && e > 0 ? e / 2.0 : 0;
  return {double(l), double(t), double(l + w), double(t + h), rx, ry};
}

RoundedBox EllipseOutline(int left, int top, int right, int bottom) {
  return RoundRectOutline(left, top, right, bottom, int(std::min<std::int64_t>(std::abs(std::int64_t(right) - left), 1 << 30)),
                          int(std::min<std::int64_t>(std::abs(std::int64_t(bottom) - top), 1 << 30)));
}

void OutlineCoverage(std::span<const RoundedBox> outline, int dx, int dy, AlphaMask& out) {
  const int w = out.width;
  if (w <= 0 || out.height <= 0) return;
  std::vector<int> counts(std::size_t(w) + 1);
  std::vector<int> full(std::size_t(w) + 1);  // differences of the whole pixels' counts
  std::vector<Span> spans;
  const std::int64_t lastSample = std::int64_t(w) * kSamples - 1;
  for (int y = 0; y < out.height; ++y) {
    std::fill(counts.begin(), counts.end(), 0);
    std::fill(full.begin(), full.end(), 0);
    for (int j = 0; j < kSamples; ++j) {
      SpansAt(outline, y + (j + 0.5) / kSamples - dy, spans);
      for (const Span& s : spans) {
        // Samples sit at (k + 0.5) / 16; those inside [x0, x1], on it included.
        const std::int64_t k0 = std::max<std::int64_t>(0, std::int64_t(std::ceil((s.x0 + dx) * kSamples - 0.5)));
        const std::int64_t k1 = std::min(lastSample, std::int64_t(std::floor((s.x1 + dx) * kSamples - 0.5)));
        if (k0 > k1) continue;
        const std::int64_t p0 = k0 / kSamples, p1 = k1 / kSamples;
        if (p0 == p1) {
          counts[std::size_t(p0)] += int(k1 - k0 + 1);
          continue;
        }
        counts[std::size_t(p0)] += int(kSamples - k0 % kSamples);
        counts[std::size_t(p1)] += int(k1 % kSamples + 1);
        full[std::size_t(p0 + 1)] += kSamples;
        full[std::size_t(p1)] -= kSamples;
      }
    }
    int run = 0;
    std::uint8_t* row = &out.at(0, y);
    for (int x = 0; x < w; ++x) {
      run += full[std::size_t(x)];
      row[x] = AlphaOfSamples(std::min(counts[std::size_t(x)] + run, kSamples * kSamples));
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

void Compose(const ComposeInput& in, gdi::Surface& out) {
  const int w = out.width(), h = out.height();
  if (w <= 0 || h <= 0 || !in.painted || !in.edge) return;
  const gdi::Surface& painted = *in.painted;
  const int pw = painted.width(), ph = painted.height();
  const std::size_t n = std::size_t(w) * h;

  // The hint's own alpha: the binary region opaque, the outline's coverage outside it.
  std::vector<std::uint8_t> inside(n, 0);
  for (const gdi::RECT& r : in.binary) {
    const int x0 = std::max<int>(0, r.left + in.origin.x), x1 = std::min<int>(w, r.right + in.origin.x);
    const int y0 = std::max<int>(0, r.top + in.origin.y), y1 = std::min<int>(h, r.bottom + in.origin.y);
    for (int y = y0; y < y1; ++y)
      if (x1 > x0) std::fill_n(inside.begin() + std::ptrdiff_t(std::size_t(y) * w + x0), x1 - x0, std::uint8_t(1));
  }
  std::vector<std::uint8_t> alpha(n, 0);
  const bool edgeFits = in.edge->width == w && in.edge->height == h;
  for (std::size_t i = 0; i < n; ++i) alpha[i] = inside[i] ? 255 : (edgeFits ? in.edge->a[i] : 0);

  // The shadow: the hint's alpha moved by the offset, a box blur of (2r + 1)^2, at its opacity.
  std::vector<std::uint8_t> shadow;
  if (in.shadow) {
    constexpr int r = kShadowBlurRadius, taps = (2 * r + 1) * (2 * r + 1);
    std::vector<int> across(n, 0);
    const int dx = in.shadowOffset.x, dy = in.shadowOffset.y;
    for (int y = 0; y < h; ++y) {
      const int sy = y - dy;
      if (sy < 0 || sy >= h) continue;
      const std::uint8_t* src = alpha.data() + std::size_t(sy) * w;
      int* dst = across.data() + std::size_t(y) * w;
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = x - dx - r; k <= x - dx + r; ++k)
          if (k >= 0 && k < w) sum += src[k];
        dst[x] = sum;
      }
    }
    shadow.assign(n, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = y - r; k <= y + r; ++k)
          if (k >= 0 && k < h) sum += across[std::size_t(k) * w + x];
        shadow[std::size_t(y) * w + x] =
            std::uint8_t((sum * kShadowOpacity + taps * 255 / 2) / (taps * 255));
      }
  }

  const std::uint32_t sp = in.shadowPixel & 0x00FFFFFF;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = out.row(y);
    const int by = std::clamp(y - in.origin.y, 0, std::max(ph - 1, 0));
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      const unsigned ha = alpha[i];
      const unsigned sa = shadow.empty() ? 0 : Div255(unsigned(shadow[i]) * (255 - ha));
      if (ha == 0 && sa == 0) {
        row[x] = 0;
        continue;
      }
      std::uint32_t hc = 0;
      if (ha) {
        if (!inside[i] && in.edgePixel) {
          hc = *in.edgePixel;
        } else if (pw > 0 && ph > 0) {
          const int bx = std::clamp(x - in.origin.x, 0, pw - 1);
          hc = painted.at(bx, by);
        }
      }
      auto ch = [&](int shift) {
        return Div255(((hc >> shift) & 0xFF) * ha + ((sp >> shift) & 0xFF) * sa) << shift;
      };
      row[x] = ((ha + sa) << 24) | ch(16) | ch(8) | ch(0);
    }
  }
}

}  // namespace nimbhint::smooth
