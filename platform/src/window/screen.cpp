// The screen: its metrics, and what it shows (windows composed through their regions over the
// background colour).
#include <algorithm>
#include <cstring>

#include "window/desktop_impl.h"

namespace gdi {

// The virtual screen is the one screen with its origin at (0, 0), so both sets of metrics agree.
// An unknown index gives 0.
int Desktop::GetSystemMetrics(int index) const {
  const SIZE s = backend_->ScreenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return s.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return s.cy;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXCURSOR:
    case SM_CYCURSOR: {
      const CursorInfo c = backend_->Cursor();
      const int v = index == SM_CXCURSOR ? c.width : c.height;
      // A cursor without a size is reported as 32 pixels.
      return v > 0 ? v : 32;
    }
    default:
      return 0;
  }
}

RECT Desktop::VirtualScreen() const {
  const SIZE s = backend_->ScreenSize();
  return {0, 0, s.cx, s.cy};
}

namespace {

// Copies the pixels of `src` inside `area` (destination coordinates) to dst, src's (0, 0) at `at`.
void Blit(Surface& dst, const Surface& src, POINT at, const Rgn& area) {
  // The area is cut to both surfaces, which keeps the row copies below within their memory.
  Rgn a = area;
  a.intersect(RECT{0, 0, dst.width(), dst.height()});
  a.intersect(RECT{at.x, at.y, at.x + src.width(), at.y + src.height()});
  for (const RECT& r : a.rects())
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(dst.row(y) + r.left, src.row(y - at.y) + (r.left - at.x),
                  std::size_t(r.right - r.left) * 4);
}

}  // namespace

Surface Desktop::Capture() const {
  const SIZE s = backend_->ScreenSize();
  Surface out;
  try {
    out = Surface(std::max<LONG>(s.cx, 0), std::max<LONG>(s.cy, 0), kBackgroundPixel);
  } catch (const std::bad_alloc&) {
    return Surface();  // a screen larger than any bitmap the layer makes
  }
  // Painted from the bottom up, so higher windows overwrite or blend over lower ones.
  for (HWND h : WindowView(*this).VisibleTopLevelsBottomUp()) {
    Window* w = impl_->Get(h);
    if (w->layered()) {
      // A layered window shows nothing until its first successful UpdateLayeredWindow; its region
      // is not applied here.
      if (w->layeredShown) BlendPremultiplied(out, w->surface, {w->rect.left, w->rect.top}, w->constantAlpha);
      continue;
    }
    Rgn shape = Impl::Shape(w);
    shape.offset(w->rect.left, w->rect.top);
    Blit(out, w->surface, {w->rect.left, w->rect.top}, shape);
  }
  return out;
}

// Reads the window's own pixels and not the screen, so windows covering it do not appear. Children
// have no surface and are cut out of their top-level window's.
Surface Desktop::CaptureWindow(HWND hwnd) const {
  Window* w = impl_->Get(hwnd);
  if (!w) return Surface();
  Window* top = Impl::Top(w);
  if (w == top) return top->surface;
  POINT o = Impl::OffsetInTop(w);
  Surface out;
  try {
    out = Surface(w->width(), w->height(), 0);
  } catch (const std::bad_alloc&) {
    return Surface();
  }
  if (out.empty()) return out;
  // For a child at (30, 40) in its top-level window, `at` is (-30, -40), so output pixel (0, 0)
  // reads source pixel (30, 40). Parts beyond the parent surface stay 0.
  Blit(out, top->surface, {-o.x, -o.y}, Rgn(RECT{0, 0, w->width(), w->height()}));
  return out;
}

}  // namespace gdi
