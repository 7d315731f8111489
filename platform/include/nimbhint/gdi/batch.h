// Batched drawing loops. Each call paints exactly what its loop of single calls paints (the same
// clip, origin, pixels and drawn area) but walks the clip once for the whole batch and writes the
// pixels row by row, in memory order, about one write per pixel.
#pragma once
#include <span>
#include "nimbhint/gdi/types.h"

namespace gdi {

// For each i: FillRect(hdc, {left, top + i, right, top + i + 1}, a solid brush of colors[i]).
bool FillRows(HDC hdc, int left, int right, int top, std::span<const COLORREF> colors);
// For each i: FillRect(hdc, {left + i, top, left + i + 1, bottom}, a solid brush of colors[i]).
bool FillColumns(HDC hdc, int left, int top, int bottom, std::span<const COLORREF> colors);

// For each k in order, with the selected pen recoloured to colors[k], one 45-degree line:
//   DownLeft: MoveToEx(x + k, y), LineTo(x - 1, y + k + 1), the pixels (x + k - i, y + i), i = 0..k;
//   UpRight:  MoveToEx(x, y - k), LineTo(x + k, y), the pixels (x + i, y - k + i), i = 0..k - 1.
// The current position ends where the last LineTo leaves it. Returns false and draws nothing
// when the selected pen or mix mode is one the batch does not carry (wider than one pixel, a mix
// other than R2_COPYPEN): the caller draws the lines one by one then.
enum class DiagonalFamily { DownLeft, UpRight };
bool DrawDiagonals(HDC hdc, DiagonalFamily family, int x, int y, std::span<const COLORREF> colors);

// For each column c < columns and row r < rows:
//   BitBlt(dst, x + c * cx, y + r * cy, cx, cy, src, 0, 0, SRCCOPY).
// Returns false and draws nothing when source and destination share a surface or the source
// rectangle does not lie wholly on the source's surface: the caller copies tile by tile then.
bool TileBlt(HDC dst, int x, int y, int columns, int rows, int cx, int cy, HDC src);

}  // namespace gdi
