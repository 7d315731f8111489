// The styled hint's kinds as tables, one row a kind: a new shape is a row in shapes.cpp with its
// region builder, a new fill a row in fills.cpp with its painter (and the enumerator in NimbHint.h).
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>
#include "SmoothHintRender.h"
#include "nimbhint/NimbHint.h"

namespace nimbhint {

// The regions a shaped hint owns: the window's outline, the outline the frame is drawn along, and
// the shadow painted beside the shape.
struct HintRegions {
  gdi::HRGN shape = nullptr;
  gdi::HRGN frame = nullptr;
  gdi::HRGN shadow = nullptr;
};

// What a region builder works from: the hint window's canvas (its font already the one to
// measure with), the hint's text, and the window's size once it is set.
struct ShapeInput {
  vcl::TCanvas& canvas;
  const std::string& text;
  int width;
  int height;
};

struct ShapeKindRow {
  const char* name;  // the identifier form descriptions store
  // Built from the outlines of the text's letters in the shape font, at the text's size; else a
  // figure around the measured text, in a window a little larger than the text.
  bool fromText;
  HintRegions (*build)(const ShapeInput& in);
  // The exact outline the figure's region is scanned from, at the window's size, for the smooth
  // rim; nullptr for the text kinds, whose rim is the letters' own coverage.
  std::vector<smooth::RoundedBox> (*outline)(int width, int height);
  // The shadow lies beside the shape, moved by the metrics' shadow offset; else under it.
  bool shadowBeside;
};

struct FillKindRow {
  const char* name;
  void (TNimbHintWindow::*paint)(TColor startColor, TColor endColor, int width, int height);
};

constexpr std::size_t kShapeKindCount = skNotText + 1;
constexpr std::size_t kFillKindCount = GradDiagonal2 + 1;

// The fill table, in ordinal order; a friend of the window, whose painters are protected.
struct FillKinds {
  static std::span<const FillKindRow, kFillKindCount> Rows();
};

// The row of a kind; nullptr for an ordinal outside the table.
const ShapeKindRow* FindShapeKind(TShapeKind kind);
const FillKindRow* FindFillKind(TFillType fill);

// The rows' names in ordinal order, as the enumerations' identifier lists.
template <class Row, std::size_t N>
std::array<const char*, N> NamesOf(std::span<const Row, N> rows) {
  std::array<const char*, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = rows[i].name;
  return names;
}

}  // namespace nimbhint
