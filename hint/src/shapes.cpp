// The shape kinds and their region builders.
#include <cstdint>
#include <vector>
#include "HintMetrics.h"
#include "kinds.h"

namespace nimbhint {

namespace {

gdi::HRGN CopyRegion(gdi::HRGN rgn) {
  const gdi::HRGN copy = gdi::CreateRectRgn(0, 0, 0, 0);
  if (copy && gdi::CombineRgn(copy, rgn, nullptr, gdi::RGN_COPY) == gdi::ERROR) {
    gdi::DeleteObject(copy);
    return nullptr;
  }
  return copy;
}

// The shadow of a figure is the part of the shape moved 2 left and 2 down that lies outside the
// shape.
HintRegions CutShadow(HintRegions r) {
  const THintMetrics m = THintMetrics::ForScreen();
  gdi::OffsetRgn(r.shadow, -m.ShadowLeft, m.ShadowDown);
  gdi::CombineRgn(r.shadow, r.shadow, r.shape, gdi::RGN_DIFF);
  return r;
}

// A figure made three times over: shape, frame and shadow.
template <class Make>
HintRegions Figure(Make make) {
  HintRegions r;
  r.shape = make();
  r.frame = make();
  r.shadow = make();
  return CutShadow(r);
}

HintRegions Ellipse(const ShapeInput& in) {
  return Figure([&] { return gdi::CreateEllipticRgn(0, 0, in.width, in.height); });
}

// Two lobes, each about two thirds of the width, overlapping in the middle third.
HintRegions TwoLobes(const ShapeInput& in) {
  const int a = in.width / 6;
  const int b = in.width / 2;
  HintRegions r;
  r.shape = gdi::CreateEllipticRgn(0, 0, b + a, in.height);
  const gdi::HRGN rightLobe = gdi::CreateEllipticRgn(b - a, 0, in.width, in.height);
  gdi::CombineRgn(r.shape, r.shape, rightLobe, gdi::RGN_OR);
  gdi::DeleteObject(rightLobe);
  r.frame = CopyRegion(r.shape);
  r.shadow = CopyRegion(r.shape);
  return CutShadow(r);
}

HintRegions Rectangle(const ShapeInput& in) {
  return Figure([&] { return gdi::CreateRectRgn(0, 0, in.width, in.height); });
}

HintRegions RoundRectangle(const ShapeInput& in) {
  const int corner = THintMetrics::ForScreen().Corner;
  return Figure([&] { return gdi::CreateRoundRectRgn(0, 0, in.width, in.height, corner, corner); });
}

// The path of the text drawn at the origin: the letters alone, or with the text's opaque
// background rectangle, so that the letters come out as holes in a block.
HintRegions Letters(const ShapeInput& in, bool withBackground) {
  const gdi::HDC dc = in.canvas.Handle();
  gdi::BeginPath(dc);
  gdi::SetBkMode(dc, withBackground ? gdi::OPAQUE : gdi::TRANSPARENT);
  gdi::TextOutA(dc, 0, 0, in.text.data(), int(in.text.size()));
  gdi::EndPath(dc);
  HintRegions r;
  r.shape = gdi::PathToRegion(dc);
  r.frame = CopyRegion(r.shape);
  r.shadow = CopyRegion(r.shape);
  return r;
}

HintRegions Text(const ShapeInput& in) {
  HintRegions r = Letters(in, false);
  const THintMetrics m = THintMetrics::ForScreen();
  gdi::OffsetRgn(r.shadow, -m.ShadowLeft, m.ShadowDown);
  return r;
}

// The block comes from the very first hint on; its shadow lies under the shape.
HintRegions NotText(const ShapeInput& in) {
  return Letters(in, true);
}

// The exact outlines of the figures, as the region calls above scan them.
std::vector<smooth::RoundedBox> EllipseOutline(int w, int h) {
  return {smooth::EllipseOutline(0, 0, w, h)};
}
std::vector<smooth::RoundedBox> TwoLobesOutline(int w, int h) {
  const int a = w / 6, b = w / 2;
  return {smooth::EllipseOutline(0, 0, b + a, h), smooth::EllipseOutline(b - a, 0, w, h)};
}
std::vector<smooth::RoundedBox> RectangleOutline(int w, int h) {
  return {smooth::RoundedBox{0, 0, double(w), double(h), 0, 0}};
}
std::vector<smooth::RoundedBox> RoundRectangleOutline(int w, int h) {
  const int corner = THintMetrics::ForScreen().Corner;
  return {smooth::RoundRectOutline(0, 0, w, h, corner, corner)};
}

constexpr ShapeKindRow kShapes[] = {
    {"skEllipse", false, Ellipse, EllipseOutline, true},
    {"skCircle", false, TwoLobes, TwoLobesOutline, true},
    {"skRectangle", false, Rectangle, RectangleOutline, true},
    {"skRoundRectangle", false, RoundRectangle, RoundRectangleOutline, true},
    {"skText", true, Text, nullptr, true},
    {"skNotText", true, NotText, nullptr, false},
};
static_assert(std::size(kShapes) == kShapeKindCount, "one row per TShapeKind, in ordinal order");

}  // namespace

const ShapeKindRow* FindShapeKind(TShapeKind kind) {
  return kind < kShapeKindCount ? &kShapes[kind] : nullptr;
}

std::span<const char* const> ShapeKindNames() {
  static const auto names = NamesOf(std::span<const ShapeKindRow, kShapeKindCount>(kShapes));
  return names;
}

}  // namespace nimbhint
