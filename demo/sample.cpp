// Draws a sample of the drawing layer (regions, gradient bands, text, a text-path region) into a
// PNG: nimbhint_sample <out.png>
#include <cstdio>
#include <string>
#include "nimbhint/gdi.h"

using namespace gdi;

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "sample.png";
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(640, 240, 1, 32, nullptr);
  // Drawing reaches the bitmap only while it is selected. The previous object is kept so that it
  // can be put back before the bitmap is deleted.
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 640, 240};
  HBRUSH bg = CreateSolidBrush(RGB(0, 128, 128));
  FillRect(dc, &all, bg);
  DeleteObject(bg);
  // Gradient bands.
  for (int k = 0; k < 256; ++k) {
    // A band's bottom uses the same formula as the next band's top, so no row is left out. With
    // 256 bands on 100 rows many are empty: k = 0 runs from 10 to 10, k = 1 from 10 to 11, and k =
    // 255 ends at 110.
    RECT band{10, 10 + MulDiv(k, 100, 256), 200, 10 + MulDiv(k + 1, 100, 256)};
    HBRUSH b = CreateSolidBrush(RGB(255, 255 - k / 2, MulDiv(k, 200, 255)));
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  // Regions: an ellipse, two lobes and a rounded rectangle, framed.
  HRGN shapes[] = {CreateEllipticRgn(220, 10, 400, 110), CreateEllipticRgn(420, 10, 540, 110),
                   CreateEllipticRgn(480, 10, 630, 110), CreateRoundRectRgn(10, 130, 200, 230, 25, 25)};
  // The union replaces shapes[1]. shapes[2] remains a region of its own, so it is skipped when
  // drawing but still deleted at the end.
  CombineRgn(shapes[1], shapes[1], shapes[2], RGN_OR);
  HBRUSH fill = CreateSolidBrush(RGB(255, 240, 160)), frame = CreateSolidBrush(RGB(128, 0, 0));
  for (HRGN r : {shapes[0], shapes[1], shapes[3]}) {
    FillRgn(dc, r, fill);
    FrameRgn(dc, r, frame, 1, 1);
  }
  // Text, and the letters of a text path as a region.
  LOGFONTA lf{};
  // A negative height asks for the character height, without the internal leading.
  lf.lfHeight = -40;
  lf.lfWeight = FW_BOLD;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(128, 0, 0));
  TextOutA(dc, 250, 40, "Hello", 5);
  // Until EndPath the text is recorded as outlines and not painted. PathToRegion needs the
  // finished path.
  BeginPath(dc);
  TextOutA(dc, 220, 140, "TNimbHint", 9);
  EndPath(dc);
  HRGN letters = PathToRegion(dc);
  HBRUSH ink = CreateSolidBrush(RGB(255, 255, 0));
  FillRgn(dc, letters, ink);
  FrameRgn(dc, letters, frame, 1, 1);
  // The font has to leave the device context before it is deleted.
  SelectObject(dc, oldFont);
  for (HGDIOBJ o : {HGDIOBJ(font), HGDIOBJ(ink), HGDIOBJ(fill), HGDIOBJ(frame), HGDIOBJ(letters)}) DeleteObject(o);
  for (HRGN r : shapes) DeleteObject(r);
  std::string error;
  // The pixels are read while the bitmap still exists; the result is kept so that the clean-up
  // also runs after a failed write.
  const bool ok = WritePng(*BitmapSurface(bmp), out, &error);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  if (!ok) {
    std::fprintf(stderr, "nimbhint_sample: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
