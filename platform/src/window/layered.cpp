// Layered windows: the premultiplied pixels UpdateLayeredWindow gives them, and how they blend
// over what lies beneath, as a compositing manager shows them.
#include <algorithm>
#include <cstring>

#include "draw/gdi_internal.h"
#include "window/desktop_impl.h"

namespace gdi {

namespace {
// t / 255 rounded to the nearest, for 0 <= t <= 255 * 255.
constexpr unsigned Div255(unsigned t) {
  // Rounds without a division. For t = 128 * 255 = 32640 the sum is 32768, plus 128 is 32896, and
  // the shift gives 128, where a bare t >> 8 would give 127. At the top, 255 * 255 gives 255, so
  // full white stays full white.
  return (t + 128 + ((t + 128) >> 8)) >> 8;
}
}  // namespace

void BlendPremultiplied(Surface& dst, const Surface& src, POINT at, BYTE opacity) {
  const int x0 = std::max(0, int(at.x)), x1 = std::min(dst.width(), int(at.x) + src.width());
  const int y0 = std::max(0, int(at.y)), y1 = std::min(dst.height(), int(at.y) + src.height());
  if (x0 >= x1 || y0 >= y1 || opacity == 0) return;
  for (int y = y0; y < y1; ++y) {
    // When at.x is negative, x0 is 0 and x0 - at.x skips the source columns that hang off the left
    // edge; rows work the same way.
    const std::uint32_t* s = src.row(y - at.y) + (x0 - at.x);
    std::uint32_t* d = dst.row(y) + x0;
    for (int i = 0; i < x1 - x0; ++i) {
      std::uint32_t p = s[i];
      if (opacity != 255) {
        // Alpha is scaled along with the colours, because premultiplied colours must shrink with
        // their alpha.
        auto scale = [&](int shift) { return Div255(((p >> shift) & 0xFF) * opacity) << shift; };
        p = scale(24) | scale(16) | scale(8) | scale(0);
      }
      const unsigned a = p >> 24;
      // Only a pixel that is zero throughout is skipped. One with zero alpha and some colour still
      // adds its colour to the destination.
      if (a == 0 && (p & 0x00FFFFFF) == 0) continue;
      const unsigned keep = 255 - a;
      const std::uint32_t q = d[i];
      auto ch = [&](int shift) {
        // A colour larger than its alpha can push the sum past 255; the clamp keeps it from
        // spilling into the neighbouring channel.
        return std::min(255u, ((p >> shift) & 0xFF) + Div255(((q >> shift) & 0xFF) * keep)) << shift;
      };
      d[i] = ch(16) | ch(8) | ch(0);
    }
  }
}

// Replaces the window's whole picture, its opacity and its position. The checks that can fail come
// before the first change, so a false return leaves the window as it was.
bool UpdateLayeredWindow(HWND hwnd, HDC, const POINT* pptDst, const SIZE* psize, HDC hdcSrc,
                         const POINT* pptSrc, COLORREF, const BLENDFUNCTION* pblend, DWORD flags) {
  Found f = Find(hwnd);
  if (!f || f.w->destroying || !f.w->layered() || flags != ULW_ALPHA || !pblend ||
      pblend->BlendOp != AC_SRC_OVER)
    return false;
  Window* w = f.w;
  if (psize && (psize->cx != w->width() || psize->cy != w->height())) return false;
  if (hdcSrc) {
    POINT at{};
    Surface* src = DCSurface(hdcSrc, &at);
    if (!src) return false;
    const POINT from = pptSrc ? *pptSrc : POINT{0, 0};
    const int sx = at.x + from.x, sy = at.y + from.y;
    // The source must cover the full window, as the copy loop below does no clipping.
    if (sx < 0 || sy < 0 || sx + w->width() > src->width() || sy + w->height() > src->height()) return false;
    const bool alpha = (pblend->AlphaFormat & AC_SRC_ALPHA) != 0;
    for (int y = 0; y < w->height(); ++y) {
      const std::uint32_t* in = src->row(sy + y) + sx;
      std::uint32_t* out = w->surface.row(y);
      if (alpha) {
        std::memcpy(out, in, std::size_t(w->width()) * 4);
      } else {
        // Without AC_SRC_ALPHA the source's top byte means nothing, so each pixel is made opaque.
        for (int x = 0; x < w->width(); ++x) out[x] = in[x] | 0xFF000000u;
      }
    }
  } else if (!w->layeredShown) {
    return false;  // nothing to show yet
  }
  const bool opacityChanged = w->constantAlpha != pblend->SourceConstantAlpha;
  w->constantAlpha = pblend->SourceConstantAlpha;
  w->layeredShown = true;
  if (pptDst && (pptDst->x != w->rect.left || pptDst->y != w->rect.top)) {
    const RECT r{pptDst->x, pptDst->y, pptDst->x + w->width(), pptDst->y + w->height()};
    // The size is the window's own, so SetBounds takes its move path and leaves the pixels just
    // copied alone.
    f.m->SetBounds(w, r, false, true);
  }
  Backend& b = w->desktop->backend();
  if (hdcSrc && w->width() > 0 && w->height() > 0)
    b.WindowPixelsChanged(hwnd, RECT{0, 0, w->width(), w->height()});
  if (opacityChanged) b.WindowOpacityChanged(hwnd);
  return true;
}

}  // namespace gdi
