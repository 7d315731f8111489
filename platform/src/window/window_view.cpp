// What a backend reads of the window model, and the bounds a window manager gave a window.
#include <algorithm>
#include "window/desktop_impl.h"

namespace gdi {
namespace {

// The window behind hwnd when it belongs to the viewed desktop.
Window* Viewed(const Desktop* desktop, HWND hwnd) {
  // A window of another desktop is treated like an unknown handle, so each query below needs a
  // single null test before it falls back to its neutral result. A view without a desktop finds no
  // window.
  Window* w = Lookup(hwnd);
  return w && desktop && w->desktop == desktop ? w : nullptr;
}

}  // namespace

HWND WindowView::TopLevelOf(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w ? DesktopModel::Top(w)->handle : nullptr;
}

bool WindowView::IsTopLevel(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->topLevel();
}

// The pointer leads to the window's own member, so it must not be kept beyond the window's life.
const Surface* WindowView::WindowSurface(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->topLevel() ? &w->surface : nullptr;
}

RECT WindowView::WindowScreenRect(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w ? DesktopModel::ScreenRect(w) : RECT{};
}

// The old contents of out go first, also when the answer is false. A copy of the region is cut to
// the client rectangle: with {0,0,100,50}, a box {80,0,120,50} comes out as {80,0,100,50}, while
// the window keeps its region whole.
bool WindowView::WindowRegionRects(HWND hwnd, std::vector<RECT>& out) const {
  out.clear();
  Window* w = Viewed(desktop_, hwnd);
  if (!w || !w->region) return false;
  Rgn r = *w->region;
  r.intersect(w->client());
  out = r.rects();
  return true;
}

bool WindowView::WindowShownFlag(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->visible;
}

std::string WindowView::WindowTitle(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w ? w->title : std::string();
}

bool WindowView::IsPopup(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->topLevel() && (w->style & WS_POPUP);
}

bool WindowView::IsTopMost(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->topLevel() && w->topMost();
}

bool WindowView::IsEnabled(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->enabled;
}

// The owner is looked up as well: one that is gone or on another desktop gives nullptr, not a
// handle this view could not answer for.
HWND WindowView::WindowOwner(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && Viewed(desktop_, w->owner) ? w->owner : nullptr;
}

std::vector<HWND> WindowView::VisibleTopLevelsBottomUp() const {
  std::vector<HWND> out;
  if (!desktop_) return out;
  // Walking from the back puts the front entry last: A, B (hidden), C comes out as C, A.
  const auto& v = DesktopAccess::Of(*desktop_).topLevels;
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->visible) out.push_back((*it)->handle);
  return out;
}

HWND WindowView::ActiveWindow() const {
  return desktop_ ? desktop_->GetActiveWindow() : nullptr;
}

std::uint64_t WindowView::NowMs() const {
  return desktop_ ? desktop_->clock().NowMs() : 0;
}

bool WindowView::IsLayered(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->layered();
}

bool WindowView::LayeredShown(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->layered() && w->layeredShown;
}

// Anything but a layered window counts as fully opaque, not as 0.
BYTE WindowView::LayeredOpacity(HWND hwnd) const {
  Window* w = Viewed(desktop_, hwnd);
  return w && w->layered() ? w->constantAlpha : 255;
}

void Desktop::NoteExternalBounds(HWND hwnd, const RECT& screen) {
  Window* w = impl_->Get(hwnd);
  if (!w || !w->topLevel() || w->destroying) return;
  impl_->SetBounds(w, screen, true, false);
}

void Desktop::NoteFrameExtents(HWND hwnd, const RECT& widths) {
  Window* w = impl_->Get(hwnd);
  if (!w || !w->topLevel() || w->destroying) return;
  // Limits come before the comparison, so a width of -5 counts as 0 and a repeated report ends at
  // the return below.
  const RECT clamp{std::clamp<LONG>(widths.left, 0, 4096), std::clamp<LONG>(widths.top, 0, 4096),
                   std::clamp<LONG>(widths.right, 0, 4096), std::clamp<LONG>(widths.bottom, 0, 4096)};
  const RECT old = w->frame;
  if (clamp == old) return;
  // The whole window stays where it is; the client area makes room for the frame.
  const RECT outer{w->rect.left - old.left, w->rect.top - old.top, w->rect.right + old.right,
                   w->rect.bottom + old.bottom};
  // The outer rectangle had to be worked out from the old widths before this line replaces them.
  w->frame = clamp;
  // With no old frame, {100,100,300,200} and widths {4,24,4,4} give {104,124,296,196}. Going back
  // to zero widths later restores the first rectangle.
  RECT inner{outer.left + clamp.left, outer.top + clamp.top, outer.right - clamp.right,
             outer.bottom - clamp.bottom};
  // A frame wider than the window would turn the rectangle inside out; it shrinks to zero size
  // instead.
  inner.right = std::max(inner.right, inner.left);
  inner.bottom = std::max(inner.bottom, inner.top);
  impl_->SetBounds(w, inner, true, true);
}

}  // namespace gdi
