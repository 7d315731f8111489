// A plain bitmap model of a region, used to check the banded regions pixel by pixel, and
// printing helpers that turn a failing input into a rectangle table for a new test.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nimbhint/gdi.h"

namespace region_model {

// Pixels of the window [x0, x0 + w) x [y0, y0 + h); anything outside is treated as uncovered.
class Bitmap {
 public:
  Bitmap(int x0, int y0, int w, int h) : x0_(x0), y0_(y0), w_(w), h_(h), px_(std::size_t(w) * h, 0) {}

  int x0() const { return x0_; }
  int y0() const { return y0_; }
  int width() const { return w_; }
  int height() const { return h_; }
  bool inside(int x, int y) const { return x >= x0_ && y >= y0_ && x < x0_ + w_ && y < y0_ + h_; }
  bool get(int x, int y) const { return inside(x, y) && px_[idx(x, y)]; }
  void set(int x, int y, bool v = true) {
    if (inside(x, y)) px_[idx(x, y)] = v;
  }
  // Right and bottom exclusive; inverted corners are normalised.
  void addRect(gdi::RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) set(x, y);
  }
  static Bitmap fromRects(int x0, int y0, int w, int h, const std::vector<gdi::RECT>& rects) {
    Bitmap b(x0, y0, w, h);
    for (const auto& r : rects) b.addRect(r);
    return b;
  }
  // Everything a region covers; pixels outside the window make `outside` true.
  static Bitmap fromRegion(int x0, int y0, int w, int h, gdi::HRGN rgn, bool* outside = nullptr) {
    Bitmap b(x0, y0, w, h);
    for (const auto& r : gdi::RegionRects(rgn)) {
      if (outside && (r.left < x0 || r.top < y0 || r.right > x0 + w || r.bottom > y0 + h)) *outside = true;
      b.addRect(r);
    }
    return b;
  }

  template <class F>
  Bitmap combine(const Bitmap& o, F f) const {
    Bitmap out(x0_, y0_, w_, h_);
    for (std::size_t i = 0; i < px_.size(); ++i) out.px_[i] = f(px_[i] != 0, o.px_[i] != 0);
    return out;
  }
  bool operator==(const Bitmap& o) const { return px_ == o.px_; }
  bool empty() const {
    for (auto p : px_)
      if (p) return false;
    return true;
  }
  long area() const {
    long n = 0;
    for (auto p : px_) n += p;
    return n;
  }
  // Bounding box, all zero when empty.
  gdi::RECT bounds() const {
    gdi::RECT b{};
    bool any = false;
    for (int y = y0_; y < y0_ + h_; ++y)
      for (int x = x0_; x < x0_ + w_; ++x)
        if (get(x, y)) {
          if (!any) b = {x, y, x + 1, y + 1};
          b.left = std::min(b.left, x), b.top = std::min(b.top, y);
          b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
          any = true;
        }
    return b;
  }
  // The canonical banded form: rows split into maximal spans, equal neighbouring rows merged.
  std::vector<gdi::RECT> bands() const {
    std::vector<gdi::RECT> out;
    std::vector<std::pair<int, int>> prev;
    std::size_t prevStart = 0;
    bool havePrev = false;
    for (int y = y0_; y <= y0_ + h_; ++y) {
      std::vector<std::pair<int, int>> spans;
      if (y < y0_ + h_)
        for (int x = x0_; x < x0_ + w_;) {
          if (!get(x, y)) {
            ++x;
            continue;
          }
          int e = x;
          while (e < x0_ + w_ && get(e, y)) ++e;
          spans.push_back({x, e});
          x = e;
        }
      if (havePrev && spans == prev && !spans.empty()) {
        for (std::size_t i = prevStart; i < out.size(); ++i) out[i].bottom = y + 1;
        continue;
      }
      prevStart = out.size();
      for (auto [a, e] : spans) out.push_back({a, y, e, y + 1});
      prev = spans;
      havePrev = true;
    }
    return out;
  }
  std::string picture() const {
    std::string s;
    for (int y = y0_; y < y0_ + h_; ++y) {
      for (int x = x0_; x < x0_ + w_; ++x) s += get(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }

 private:
  std::size_t idx(int x, int y) const { return std::size_t(y - y0_) * w_ + (x - x0_); }
  int x0_, y0_, w_, h_;
  std::vector<std::uint8_t> px_;
};

// For each row of an ellipse of A x B pixels, the largest X of the row in doubled coordinates
// about the centre (the row's pixels are |X| <= X_row; -1 for none), by the literal walk: from
// the rightmost pixel of the middle row, (A - 1, (B - 1) mod 2), up to the top pixel one pixel at
// a time, taking the move left, up-left or up whose pixel has the smallest
// |F| = |(B-1)^2 X^2 + (A-1)^2 Y^2 - (A-1)^2 (B-1)^2|, the diagonal on equal values.
inline std::vector<long long> EllipseWalkRows(long long A, long long B) {
  std::vector<long long> rows(std::size_t(std::max(0LL, B)), -1);
  if (A <= 0 || B <= 0) return rows;
  const long long a = A - 1, b = B - 1;
  const __int128 a2 = __int128(a) * a, b2 = __int128(b) * b;
  auto f = [&](long long X, long long Y) {
    const __int128 v = b2 * X * X + a2 * Y * Y - a2 * b2;
    return v < 0 ? -v : v;
  };
  auto note = [&](long long X, long long Y) {
    for (long long y : {(b - Y) / 2, (b + Y) / 2}) rows[std::size_t(y)] = std::max(rows[std::size_t(y)], X);
  };
  long long X = a, Y = b % 2;
  note(X, Y);
  while (Y < b) {
    if (X <= 1) {
      Y += 2;
    } else {
      const __int128 h = f(X - 2, Y), d = f(X - 2, Y + 2), v = f(X, Y + 2);
      if (d <= h && d <= v)
        X -= 2, Y += 2;
      else if (h <= v)
        X -= 2;
      else
        Y += 2;
    }
    note(X, Y);
  }
  return rows;
}

// The walk's ellipse for CreateEllipticRgn(l, t, r, b): it lives in the box less its right column
// and bottom row.
inline Bitmap EllipseModel(int l, int t, int r, int b, int x0, int y0, int w, int h) {
  Bitmap m(x0, y0, w, h);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const long long A = (long long)r - l - 1, B = (long long)b - t - 1;
  const std::vector<long long> rows = EllipseWalkRows(A, B);
  for (long long y = 0; y < B; ++y) {
    if (rows[std::size_t(y)] < 0) continue;
    const long long inset = (A - 1 - rows[std::size_t(y)]) / 2;
    m.addRect({int(l + inset), int(t + y), int(l + A - inset), int(t + y + 1)});
  }
  return m;
}

// The corner ellipse of min(|ew|, W) x min(|eh|, H) pixels slid over the reduced W x H box at (l, t).
inline Bitmap RoundRectModel(int l, int t, int r, int b, int ew, int eh, int x0, int y0, int w, int h) {
  Bitmap m(x0, y0, w, h);
  const int W = r - l - 1, H = b - t - 1;
  if (W <= 0 || H <= 0) return m;
  const int a = int(std::min<long long>(std::llabs(ew), W)), bb = int(std::min<long long>(std::llabs(eh), H));
  if (a <= 0 || bb <= 0) {
    m.addRect({l, t, l + W, t + H});
    return m;
  }
  // Dilate the ellipse by the (W - a + 1) x (H - bb + 1) rectangle of translations, one axis at
  // a time: a pixel is covered when a covered pixel lies within the window behind it.
  const Bitmap e = EllipseModel(0, 0, a + 1, bb + 1, 0, 0, a, bb);
  Bitmap wide(0, 0, W, bb);
  for (int y = 0; y < bb; ++y) {
    int last = -1000000;  // last covered ellipse column at or left of x
    for (int x = 0; x < W; ++x) {
      if (e.get(x, y)) last = x;
      wide.set(x, y, x - last <= W - a);
    }
  }
  for (int x = 0; x < W; ++x) {
    int last = -1000000;
    for (int y = 0; y < H; ++y) {
      if (wide.get(x, y)) last = y;
      if (y - last <= H - bb) m.set(l + x, t + y);
    }
  }
  return m;
}

// A rectangle table that can be pasted into a test: `{{l, t, r, b}, ...}`.
inline std::string RectTable(const std::vector<gdi::RECT>& rects) {
  std::ostringstream os;
  os << "{";
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (i) os << ", ";
    if (i && i % 6 == 0) os << "\n ";
    const auto& r = rects[i];
    os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
  }
  os << "}";
  return os.str();
}

// The rows of a region in the window, one string per row ('#' covered, '.' not).
inline std::vector<std::string> Rows(gdi::HRGN rgn, int x0, int y0, int w, int h) {
  Bitmap b = Bitmap::fromRegion(x0, y0, w, h, rgn);
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string s;
    for (int x = x0; x < x0 + w; ++x) s += b.get(x, y) ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

}  // namespace region_model
