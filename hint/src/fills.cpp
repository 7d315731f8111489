// The fill kinds and their painters: two-colour gradients over the hint's rectangle.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "kinds.h"
#include "painters_by_calls.h"

namespace nimbhint {

using namespace vcl;

std::span<const FillKindRow, kFillKindCount> FillKinds::Rows() {
  static constexpr FillKindRow kFills[] = {
      {"GradUpDown", &TNimbHintWindow::FillGradUpDown},
      {"GradLeftRight", &TNimbHintWindow::FillGradLeftRight},
      {"GradDiagonal1", &TNimbHintWindow::FillGradDiagonal1},
      {"GradDiagonal2", &TNimbHintWindow::FillGradDiagonal2},
  };
  static_assert(std::size(kFills) == kFillKindCount, "one row per TFillType, in ordinal order");
  return kFills;
}

const FillKindRow* FindFillKind(TFillType fill) {
  return fill < kFillKindCount ? &FillKinds::Rows()[fill] : nullptr;
}

std::span<const char* const> FillTypeNames() {
  static const auto names = NamesOf(FillKinds::Rows());
  return names;
}

namespace {
// MulDiv(a, b, C) for a constant positive divisor C: the 64-bit product divided with rounding to
// the nearest, halves away from zero, exactly as the platform's MulDiv does; the constant lets
// the compiler divide by multiplying. The results here always fit in 32 bits.
template <int C>
int MulDivBy(std::int64_t a, std::int64_t b) {
  const std::int64_t p = a * b;
  return int(p >= 0 ? (p + C / 2) / C : -((-p + C / 2) / C));
}

// A two-colour ramp: the start colour's channels and the signed differences to the end colour's.
// Both colours are resolved first, so system colours take their current RGB value.
struct Ramp {
  int r, g, b, dr, dg, db;
  Ramp(TColor from, TColor to) {
    const TColor s = ColorToRGB(from), e = ColorToRGB(to);
    r = GetRValue(s), g = GetGValue(s), b = GetBValue(s);
    dr = GetRValue(e) - r, dg = GetGValue(e) - g, db = GetBValue(e) - b;
  }
  // Step k of 255, each channel's share of its difference rounded as MulDiv rounds.
  TColor Rounded255(int k) const {
    return RGB(std::uint8_t(r + MulDivBy<255>(k, dr)), std::uint8_t(g + MulDivBy<255>(k, dg)),
               std::uint8_t(b + MulDivBy<255>(k, db)));
  }
  // Step k of n, truncated toward zero.
  TColor Truncated(int k, int n) const {
    return RGB(std::uint8_t(r + k * dr / n), std::uint8_t(g + k * dg / n), std::uint8_t(b + k * db / n));
  }
};

// Steps 0..n of a ramp, each one line drawn by line(k) in the pen colour of its step.
template <class Line>
void PaintSteps(TCanvas& canvas, TColor startColor, TColor endColor, int n, Line line) {
  if (n <= 0) return;
  const Ramp ramp(startColor, endColor);
  for (int k = 0; k <= n; ++k) {
    canvas.Pen().SetColor(ramp.Truncated(k, n));
    line(k);
  }
}

// The steps' colours for the batched drawing calls.
template <class Colour>
std::vector<gdi::COLORREF> StepColours(int count, Colour&& colour) {
  std::vector<gdi::COLORREF> steps(std::size_t(std::max(count, 0)));
  for (int k = 0; k < count; ++k) steps[std::size_t(k)] = gdi::COLORREF(colour(k));
  return steps;
}

// One diagonal direction: the family of 45-degree lines, the row its first line starts on, and
// the line-by-line painter for a DC that cannot batch.
struct Diagonals {
  gdi::DiagonalFamily family;
  int firstY;
  void (*byCalls)(TCanvas&, TColor, TColor, int, int);
};

void FillDiagonals(TCanvas& canvas, const Diagonals& d, TColor startColor, TColor endColor, int width,
                   int height) {
  const int n = width + height;
  if (n <= 0) return;
  const Ramp ramp(startColor, endColor);
  const std::vector<gdi::COLORREF> lines = StepColours(n + 1, [&](int k) { return ramp.Truncated(k, n); });
  canvas.Pen().SetColor(TColor(lines.back()));
  if (gdi::DrawDiagonals(canvas.Handle(), d.family, 0, d.firstY, lines)) return;
  d.byCalls(canvas, startColor, endColor, width, height);
}

}  // namespace

// Each painter sets the canvas up as its loop of calls leaves it (the last step's brush or pen
// applied), then paints all steps with one batched call; the loops of calls in detail:: are the
// reference the batches match pixel for pixel, and run where a batch declines.
void TNimbHintWindow::FillGradUpDown(TColor startColor, TColor endColor, int width, int height) {
  const Ramp ramp(startColor, endColor);
  TCanvas& canvas = Canvas();
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  // Band k covers rows MulDiv(k, height, 256) up to MulDiv(k + 1, height, 256).
  std::vector<gdi::COLORREF> rows(std::size_t(std::max(height, 0)));
  for (int k = 0; k <= 255; ++k) {
    const int top = std::max(MulDivBy<256>(k, height), 0),
              bottom = std::min(MulDivBy<256>(k + 1, height), height);
    if (top < bottom) std::fill(rows.begin() + top, rows.begin() + bottom, gdi::COLORREF(ramp.Rounded255(k)));
  }
  canvas.Brush().SetColor(ramp.Rounded255(255));
  if (gdi::FillRows(canvas.Handle(), 0, width, 0, rows)) return;
  detail::FillGradUpDownByCalls(canvas, startColor, endColor, width, height);
}

void TNimbHintWindow::FillGradLeftRight(TColor startColor, TColor endColor, int width, int height) {
  TCanvas& canvas = Canvas();
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  if (width <= 0) return;  // a zero width would divide by zero: nothing to draw
  const Ramp ramp(startColor, endColor);
  const std::vector<gdi::COLORREF> columns =
      StepColours(width + 1, [&](int k) { return ramp.Truncated(k, width); });
  canvas.Brush().SetColor(TColor(columns.back()));
  if (gdi::FillColumns(canvas.Handle(), 0, 0, height, columns)) return;
  detail::FillGradLeftRightByCalls(canvas, startColor, endColor, width, height);
}

// The diagonal painters resolve system colours like the other two; their steps run along
// width + height, one 45-degree line each.
void TNimbHintWindow::FillGradDiagonal1(TColor startColor, TColor endColor, int width, int height) {
  FillDiagonals(Canvas(), {gdi::DiagonalFamily::DownLeft, 0, &detail::FillGradDiagonal1ByCalls}, startColor,
                endColor, width, height);
}

void TNimbHintWindow::FillGradDiagonal2(TColor startColor, TColor endColor, int width, int height) {
  FillDiagonals(Canvas(), {gdi::DiagonalFamily::UpRight, height, &detail::FillGradDiagonal2ByCalls},
                startColor, endColor, width, height);
}

namespace detail {

void FillGradUpDownByCalls(TCanvas& canvas, TColor startColor, TColor endColor, int width, int height) {
  const Ramp ramp(startColor, endColor);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  for (int k = 0; k <= 255; ++k) {
    canvas.Brush().SetColor(ramp.Rounded255(k));
    canvas.FillRect({0, MulDivBy<256>(k, height), width, MulDivBy<256>(k + 1, height)});
  }
}

void FillGradLeftRightByCalls(TCanvas& canvas, TColor startColor, TColor endColor, int width, int height) {
  const Ramp ramp(startColor, endColor);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  if (width <= 0) return;
  for (int k = 0; k <= width; ++k) {
    canvas.Brush().SetColor(ramp.Truncated(k, width));
    canvas.FillRect({k, 0, k + 1, height});
  }
}

void FillGradDiagonal1ByCalls(TCanvas& canvas, TColor startColor, TColor endColor, int width, int height) {
  PaintSteps(canvas, startColor, endColor, width + height, [&](int k) {
    // From (k, 0) down to (0, k) inclusive: the line's excluded end point lies one step beyond,
    // so pixel column 0 takes the colour of its own step too.
    canvas.MoveTo(k, 0);
    canvas.LineTo(-1, k + 1);
  });
}

void FillGradDiagonal2ByCalls(TCanvas& canvas, TColor startColor, TColor endColor, int width, int height) {
  PaintSteps(canvas, startColor, endColor, width + height, [&](int k) {
    canvas.MoveTo(0, height - k);
    canvas.LineTo(k, height);
  });
}

}  // namespace detail

}  // namespace nimbhint
