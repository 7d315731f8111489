// Windows: creation and destruction, the z-order, bounds, visibility, regions and invalidation,
// and the classic window functions on an existing window.
#include <algorithm>
#include <cstdlib>

#include "draw/gdi_internal.h"
#include "nimbhint/gdi/syscolors.h"
#include "window/desktop_impl.h"

namespace gdi {
namespace {

// What fresh surface pixels hold: the window colour, transparent in a layered window.
std::uint32_t WindowFillPixel(const Window& w) {
  return w.layered() ? 0 : PixelFromColorRef(GetSysColor(COLOR_WINDOW));
}

bool SurfaceSizeOk(int w, int h) {
  // Widened first because the product can overflow an int: 50000 * 50000 is 2.5 billion.
  return std::int64_t(w) * h <= kMaxBitmapPixels;
}

}  // namespace

HandleTable& Handles() {
  static HandleTable* t = new HandleTable;  // outlives desktops that static objects may own
  return *t;
}

// Searches the windows of all desktops. A handle that was freed is no longer in the table and
// gives null, which is what makes looking a window up again after a message a valid test.
Window* Lookup(HWND h) {
  if (!h) return nullptr;
  auto& t = Handles();
  auto it = t.live.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.live.end() ? nullptr : it->second;
}

// ---- invalidation -------------------------------------------------------------------------------

void Desktop::Impl::Invalidate(Window* w, const Rgn& area, bool erase) {
  // Area outside the client is dropped first, so a request that misses the client entirely leaves
  // erasePending untouched too.
  Rgn a = area;
  a.intersect(w->client());
  if (a.empty()) return;
  w->update.unite(a);
  if (erase) w->erasePending = true;
}

// Hidden children are marked as well; FindPaint passes over them until they are shown.
void Desktop::Impl::InvalidateTree(Window* w) {
  Invalidate(w, Rgn(w->client()), true);
  for (Window* c : w->children) InvalidateTree(c);
}

// Marks an uncovered area in the window and in the visible children beneath it, moving the area
// into each child's coordinates. An area starting at x = 50 starts at 20 for a child placed at 30;
// Invalidate then clips it.
void Desktop::Impl::Expose(Window* w, const RECT& area) {
  Invalidate(w, Rgn(area), true);
  for (Window* c : w->children)
    if (c->visible) Expose(c, RectOffset(area, -c->rect.left, -c->rect.top));
}

// ---- z-order ------------------------------------------------------------------------------------

void Desktop::Impl::RemoveFromZ(Window* w) {
  // Both lists run from the top of the z-order to the bottom, and a window is in the children of
  // its parent or in topLevels, according to whether it has a parent.
  auto& v = w->parent ? w->parent->children : topLevels;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

void Desktop::Impl::PlaceTop(Window* w) {
  RemoveFromZ(w);
  if (w->parent) {
    w->parent->children.insert(w->parent->children.begin(), w);
    return;
  }
  auto pos = topLevels.begin();
  // Topmost windows form a block at the front of the list. A normal window goes directly behind
  // them: with two topmost windows in front, it is inserted at index 2.
  if (!w->topMost())
    pos = std::find_if(topLevels.begin(), topLevels.end(), [](Window* x) { return !x->topMost(); });
  topLevels.insert(pos, w);
}

void Desktop::Impl::PlaceBottom(Window* w) {
  RemoveFromZ(w);
  // Leaving the topmost bit on a window at the back would break the rule that topmost windows come
  // first.
  if (!w->parent) w->exStyle &= ~WS_EX_TOPMOST;
  (w->parent ? w->parent->children : topLevels).push_back(w);
}

void Desktop::Impl::PlaceAfter(Window* w, Window* after) {
  RemoveFromZ(w);
  auto& v = w->parent ? w->parent->children : topLevels;
  // The window joins the band of the one it follows, so the topmost block stays unbroken.
  if (!w->parent) w->exStyle = (w->exStyle & ~WS_EX_TOPMOST) | (after->exStyle & WS_EX_TOPMOST);
  auto it = std::find(v.begin(), v.end(), after);
  // The search runs after w was removed, so the position found is still right when w is inserted.
  v.insert(it == v.end() ? v.end() : it + 1, w);
}

// ---- showing and bounds -------------------------------------------------------------------------

bool Desktop::Impl::Show(Window* w, bool show, bool activate) {
  // Returns whether the window was visible before, not whether the call worked. The handle is kept
  // because the window may vanish during the messages sent here.
  HWND h = w->handle;
  const bool was = w->visible;
  if (show == was) {
    // Showing a visible window again sends no WM_SHOWWINDOW and repaints nothing; it can only
    // activate.
    if (show && activate && w->topLevel()) SetActive(w, WA_ACTIVE);
    return was;
  }
  Send(h, WM_SHOWWINDOW, show ? 1 : 0, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window, or shown or hidden it itself. Either
  // way nothing remains to be done.
  w = Get(h);
  if (!w || w->visible == show) return was;
  w->visible = show;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  if (show) {
    InvalidateTree(w);
  } else {
    // A child shares its top-level window's surface, so the parent must repaint the place it
    // leaves. A top-level window has its own surface and uncovers no pixels that need redrawing.
    if (w->parent) Expose(w->parent, w->rect);
    DropInputFrom(w);
  }
  ClipsChanged();
  if (w->topLevel()) d.backend().WindowShown(h, show);
  if (show && activate && w->topLevel()) SetActive(w, WA_ACTIVE);
  if (!show && active == h) ActivateNext(h, w->owner);
  return was;
}

// Sets the client rectangle, in the parent's coordinates for a child. Returns false only when a
// top-level surface cannot be made, and then the rectangle is unchanged.
bool Desktop::Impl::SetBounds(Window* w, RECT nr, bool redraw, bool notifyBackend) {
  // An inverted rectangle becomes empty and is not mirrored: left 10 and right 4 give right 10.
  nr.right = std::max(nr.right, nr.left);
  nr.bottom = std::max(nr.bottom, nr.top);
  const int nw = std::min(nr.right - nr.left, kMaxCoordinate);
  const int nh = std::min(nr.bottom - nr.top, kMaxCoordinate);
  nr.right = nr.left + nw;
  nr.bottom = nr.top + nh;
  const RECT old = w->rect;
  const bool moved = nr.left != old.left || nr.top != old.top;
  const bool sized = nw != w->width() || nh != w->height();
  if (!moved && !sized) return true;
  if (sized && w->topLevel()) {
    if (!SurfaceSizeOk(nw, nh)) return false;
    try {
      // Resized before w->rect changes, so that a failed allocation leaves the rectangle matching
      // the surface.
      w->surface.resize(nw, nh, WindowFillPixel(*w));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  w->rect = nr;
  // A smaller client must not keep update area beyond its new edges.
  w->update.intersect(w->client());
  if (redraw) {
    if (w->parent) {
      // The old place is repaired by the parent, and the child with all its descendants repaints
      // at the new one.
      if (w->visible) Expose(w->parent, old);
      InvalidateTree(w);
    } else if (sized) {
      if (w->classStyle & (CS_HREDRAW | CS_VREDRAW)) {
        Invalidate(w, Rgn(w->client()), true);
      } else {
        Rgn fresh(w->client());
        // Only the newly gained part needs painting. Growing from 100 x 50 to 120 x 50 marks the
        // 20 x 50 strip at the right; shrinking marks nothing.
        fresh.subtract(Rgn(RECT{0, 0, old.right - old.left, old.bottom - old.top}));
        Invalidate(w, fresh, true);
      }
    }
  }
  ClipsChanged();
  HWND h = w->handle;
  if (notifyBackend && w->topLevel()) d.backend().WindowBoundsChanged(h);
  if (moved) Send(h, WM_MOVE, 0, MAKELPARAM(nr.left, nr.top));
  // The WM_MOVE handler may have destroyed the window, so from here on only the handle and local
  // values are used.
  if (sized && Get(h)) Send(h, WM_SIZE, 0, MAKELPARAM(nw, nh));
  return true;
}

// ---- creation and destruction -------------------------------------------------------------------

void Desktop::Impl::NotifyDestroy(HWND h) {
  // Tells a window and its subtree that they are going, parents before children, while they all
  // can still be looked up. Memory is released later, by Free.
  Window* w = Get(h);
  if (!w || w->destroying) return;
  // Set before any message goes out, so a handler that destroys the same window again is refused
  // by DestroyWindowImpl and cannot recurse.
  w->destroying = true;
  if (w->topLevel()) {
    // Destroying an owned window edits topLevels, so the handles are gathered first. One that dies
    // along the way is simply refused later.
    std::vector<HWND> owned;
    for (Window* t : topLevels)
      if (t->owner == h) owned.push_back(t->handle);
    for (HWND o : owned) DestroyWindowImpl(o);
  }
  if (!Get(h)) return;
  Send(h, WM_DESTROY, 0, 0);
  w = Get(h);
  if (!w) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND c : kids) NotifyDestroy(c);
}

// Removes the window and everything that refers to it, children first. Sends no WM_DESTROY;
// NotifyDestroy has to come before it where that is wanted.
void Desktop::Impl::Free(HWND h) {
  Window* w = Get(h);
  if (!w) return;
  while (!w->children.empty()) Free(w->children.front()->handle);
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == h; }),
               timers.end());
  auto drop = [&](std::deque<MSG>& q) {
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == h; }), q.end());
  };
  drop(posted);
  drop(input);
  // The handles are gathered first, so the walk over dcs has ended before the first FreeDC.
  std::vector<HDC> mine;
  for (const LiveDC& l : dcs)
    if (l.hwnd == h) mine.push_back(l.hdc);
  for (HDC dc : mine) FreeDC(dc, false);
  // The window owns the region handle it was given in SetWindowRgn, so it is deleted here.
  if (w->regionHandle) DeleteObject(w->regionHandle);
  w->regionHandle = nullptr;
  w->region.reset();
  if (hover == h) hover = nullptr;
  if (capture == h) capture = nullptr;
  if (focus == h) focus = nullptr;
  if (active == h) active = nullptr;
  if (lastDown.hwnd == h) lastDown = {};
  // The backend is told while the handle still resolves, before the entry leaves the table.
  if (w->topLevel()) d.backend().WindowDestroyed(h);
  RemoveFromZ(w);
  Handles().live.erase(reinterpret_cast<std::uintptr_t>(h));
  // The map owns the Window, so this frees it and must come last; RemoveFromZ above still needs
  // w->parent.
  windows.erase(w);
}

bool Desktop::Impl::DestroyWindowImpl(HWND h) {
  Window* w = Get(h);
  if (!w || w->destroying) return false;
  DropInputFrom(w);
  // DropInputFrom is followed by a fresh lookup, in case the window was destroyed or began to be
  // destroyed meanwhile.
  w = Get(h);
  if (!w || w->destroying) return false;
  // What is needed after Free is copied now, as w is gone by then. The parent is kept as a handle
  // because a WM_DESTROY handler may remove it as well.
  HWND parent = w->parent ? w->parent->handle : nullptr;
  const RECT old = w->rect;
  const bool wasVisible = w->visible;
  const bool wasActive = active == h;
  const HWND owner = w->owner;
  NotifyDestroy(h);
  Free(h);
  if (Window* p = Get(parent); p && wasVisible) Expose(p, old);
  ClipsChanged();
  // Free clears active if it named this window. If a handler has already activated another one,
  // that choice stands.
  if (wasActive && active == nullptr) ActivateNext(h, owner);
  return true;
}

Desktop::Desktop(Clock& clock, std::unique_ptr<Backend> backend)
    : clock_(clock), backend_(std::move(backend)) {
  if (!backend_) backend_ = CreateHeadlessBackend();
  impl_ = std::make_unique<Impl>(*this);
  // Attached last, so that the backend meets a desktop whose impl_ exists.
  backend_->Attach(*this);
}

Desktop::~Desktop() {
  // Owned windows go with their owners; repeat until nothing is left.
  while (!impl_->topLevels.empty()) {
    Window* w = impl_->topLevels.back();
    HWND h = w->handle;
    // DestroyWindowImpl refuses a window already marked as destroying. Freeing it directly keeps
    // the loop from stalling on it.
    if (!impl_->DestroyWindowImpl(h)) impl_->Free(h);
  }
  std::vector<HDC> left;
  for (const auto& l : impl_->dcs) left.push_back(l.hdc);
  for (HDC dc : left) impl_->FreeDC(dc, false);
}

// Returns null when the named parent or owner is dead, the surface cannot be made, WM_CREATE
// returns -1, or a handler destroys the window before the call ends.
HWND Desktop::CreateWindowExA(const WindowParams& p) {
  Impl& m = *impl_;
  Window* parent = nullptr;
  HWND owner = nullptr;
  if (p.style & WS_CHILD) {
    parent = m.Get(p.parent);
    if (!parent) return nullptr;
  } else {
    HWND o = p.owner ? p.owner : p.parent;
    if (o) {
      Window* ow = m.Get(o);
      if (!ow) return nullptr;
      // Ownership is between top-level windows, so naming a child as owner selects the top-level
      // window above it.
      owner = Impl::Top(ow)->handle;
    }
  }
  const int w = std::clamp(p.width, 0, kMaxCoordinate), h = std::clamp(p.height, 0, kMaxCoordinate);
  auto win = std::make_unique<Window>();
  if (!parent) {
    // Only top-level windows get a surface; children draw into that of their top-level window.
    if (!SurfaceSizeOk(w, h)) return nullptr;
    try {
      // WindowFillPixel asks whether the window is layered, so the extended style must be set
      // before the surface is made.
      win->exStyle = p.exStyle;
      win->surface = Surface(w, h, WindowFillPixel(*win));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  Window* wp = win.get();
  wp->desktop = this;
  // The window starts hidden whatever the style says. Show sets WS_VISIBLE after WM_CREATE, so the
  // handler runs on a window not yet shown.
  wp->style = p.style & ~(WS_VISIBLE | WS_DISABLED);
  wp->exStyle = p.exStyle;
  wp->classStyle = p.classStyle;
  wp->parent = parent;
  wp->owner = owner;
  wp->rect = {p.x, p.y, p.x + w, p.y + h};
  wp->enabled = !(p.style & WS_DISABLED);
  if (!wp->enabled) wp->style |= WS_DISABLED;
  wp->title = p.title;
  wp->proc = p.proc;
  wp->userData = p.userData;
  auto& table = Handles();
  HWND handle = reinterpret_cast<HWND>(table.next);
  table.next += 4;
  wp->handle = handle;
  // Registered, owned and in the z-order before WM_CREATE, so the handler can use the handle like
  // that of any other window.
  table.live[reinterpret_cast<std::uintptr_t>(handle)] = wp;
  m.windows.emplace(wp, std::move(win));
  m.PlaceTop(wp);
  if (!parent) backend_->WindowCreated(handle);
  if (m.Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&p)) == -1) {
    m.DestroyWindowImpl(handle);
    return nullptr;
  }
  // A handler may destroy the window and still return success from WM_CREATE.
  Window* now = m.Get(handle);
  if (!now) return nullptr;
  if (p.style & WS_VISIBLE) m.Show(now, true, !(p.exStyle & WS_EX_NOACTIVATE));
  return m.Get(handle) ? handle : nullptr;
}

bool Desktop::DestroyWindow(HWND hwnd) {
  return impl_->DestroyWindowImpl(hwnd);
}

bool Desktop::IsWindow(HWND hwnd) const {
  return impl_->Get(hwnd) != nullptr;
}

std::vector<HWND> Desktop::TopLevelWindows() const {
  std::vector<HWND> out;
  // The list is a snapshot from top to bottom; handles in it may die while the caller works
  // through it.
  for (Window* w : impl_->topLevels) out.push_back(w->handle);
  return out;
}

std::vector<HWND> Desktop::Children(HWND parent) const {
  std::vector<HWND> out;
  if (Window* w = impl_->Get(parent))
    for (Window* c : w->children) out.push_back(c->handle);
  return out;
}

Desktop* WindowDesktop(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? w->desktop : nullptr;
}

// ---- window functions ---------------------------------------------------------------------------

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Works in three steps: z-order, then bounds, then showing or activation. A failure in the
  // bounds step returns false with the z-order change already made.
  Found f = Find(hwnd);
  if (!f || f.w->destroying) return false;
  DesktopModel& m = *f.m;
  Window* w = f.w;
  Backend& backend = w->desktop->backend();
  if (!(flags & SWP_NOZORDER)) {
    const auto& band = w->parent ? w->parent->children : m.topLevels;
    // Copied so that the comparison below can tell a real change from a call that puts the window
    // where it already was; only a change repaints and notifies.
    const std::vector<Window*> before = band;
    const DWORD exBefore = w->exStyle;
    if (insertAfter == HWND_TOPMOST) {
      // The bit is set before PlaceTop, which reads it to choose the band.
      if (w->topLevel()) w->exStyle |= WS_EX_TOPMOST;
      m.PlaceTop(w);
    } else if (insertAfter == HWND_NOTOPMOST) {
      if (w->topLevel() && w->topMost()) {
        w->exStyle &= ~WS_EX_TOPMOST;
        m.PlaceTop(w);
      }
    } else if (insertAfter == HWND_TOP) {
      m.PlaceTop(w);
    } else if (insertAfter == HWND_BOTTOM) {
      m.PlaceBottom(w);
    } else if (Window* a = m.Get(insertAfter); a && a != w && a->parent == w->parent) {
      // Only a live sibling can be followed; any other handle leaves the order alone.
      m.PlaceAfter(w, a);
    }
    if (before != band || exBefore != w->exStyle) {
      if (w->parent && w->visible) m.Expose(w->parent, w->rect);
      m.ClipsChanged();
      if (w->topLevel()) backend.WindowZOrderChanged(hwnd);
    }
  }
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    // The place and size given include the frame; the model keeps the client area.
    const RECT fr = w->frame;
    RECT nr = w->rect;
    // With x = 100 and a left frame of 8, the client's left edge lands at 108.
    if (!(flags & SWP_NOMOVE)) nr = RectOffset(nr, x + fr.left - nr.left, y + fr.top - nr.top);
    if (!(flags & SWP_NOSIZE)) {
      // With cx = 300 and frames of 8 on both sides, the client is 284 wide. A size smaller than
      // the frame gives 0.
      nr.right = nr.left + std::clamp(cx - fr.left - fr.right, 0, kMaxCoordinate);
      nr.bottom = nr.top + std::clamp(cy - fr.top - fr.bottom, 0, kMaxCoordinate);
    }
    if (!m.SetBounds(w, nr, !(flags & SWP_NOREDRAW), true)) return false;
    // SetBounds sends WM_MOVE and WM_SIZE, whose handlers may destroy the window. The move itself
    // worked, so that still counts as success.
    w = m.Get(hwnd);
    if (!w) return true;
  }
  const bool activate = !(flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE);
  if (flags & SWP_SHOWWINDOW)
    m.Show(w, true, activate);
  else if (flags & SWP_HIDEWINDOW)
    m.Show(w, false, false);
  else if (activate && w->topLevel() && w->visible)
    m.SetActive(w, WA_ACTIVE);
  return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int cx, int cy, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool ShowWindow(HWND hwnd, int cmd) {
  Found f = Find(hwnd);
  if (!f || f.w->destroying) return false;
  switch (cmd) {
    case SW_HIDE:
      return f.m->Show(f.w, false, false);
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case 7:  // SW_SHOWMINNOACTIVE
      return f.m->Show(f.w, true, false);
    default:
      return f.m->Show(f.w, true, !(f.w->exStyle & WS_EX_NOACTIVATE));
  }
}

bool IsWindowVisible(HWND hwnd) {
  Found f = Find(hwnd);
  return f && DesktopModel::Visible(f.w);
}

bool EnableWindow(HWND hwnd, bool enable) {
  Found f = Find(hwnd);
  if (!f) return false;
  const bool wasDisabled = !f.w->enabled;
  // No WM_ENABLE is sent when the state does not change.
  if (f.w->enabled == enable) return wasDisabled;
  f.w->enabled = enable;
  if (enable)
    f.w->style &= ~WS_DISABLED;
  else
    f.w->style |= WS_DISABLED;
  if (!enable) f.m->DropInputFrom(f.w);
  // Looked up again because dropping the input may have led to the window's end.
  if (Find(hwnd)) f.m->Send(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
  Found f = Find(hwnd);
  return f && f.w->enabled;
}

bool GetWindowRect(HWND hwnd, RECT* rc) {
  Found f = Find(hwnd);
  if (!f || !rc) return false;
  // Adds the frame back around the client, the reverse of what SetWindowPos takes off: a client
  // edge at 108 with a frame of 8 is reported as 100.
  const RECT r = DesktopModel::ScreenRect(f.w), fr = f.w->frame;
  *rc = {r.left - fr.left, r.top - fr.top, r.right + fr.right, r.bottom + fr.bottom};
  return true;
}

bool GetClientRect(HWND hwnd, RECT* rc) {
  Found f = Find(hwnd);
  if (!f || !rc) return false;
  *rc = f.w->client();
  return true;
}

bool ClientToScreen(HWND hwnd, POINT* pt) {
  Found f = Find(hwnd);
  if (!f || !pt) return false;
  POINT o = DesktopModel::ScreenOrigin(f.w);
  pt->x += o.x;
  pt->y += o.y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
  Found f = Find(hwnd);
  if (!f || !pt) return false;
  POINT o = DesktopModel::ScreenOrigin(f.w);
  pt->x -= o.x;
  pt->y -= o.y;
  return true;
}

HWND GetParent(HWND hwnd) {
  Found f = Find(hwnd);
  return f && f.w->parent ? f.w->parent->handle : nullptr;
}

HWND GetOwner(HWND hwnd) {
  Found f = Find(hwnd);
  // The stored owner handle may outlive the owner, so it is returned only while it still resolves.
  return f && f.m->Get(f.w->owner) ? f.w->owner : nullptr;
}

DWORD GetWindowStyle(HWND hwnd) {
  Found f = Find(hwnd);
  return f ? f.w->style : 0;
}

DWORD GetWindowExStyle(HWND hwnd) {
  Found f = Find(hwnd);
  return f ? f.w->exStyle : 0;
}

void* GetWindowUserData(HWND hwnd) {
  Found f = Find(hwnd);
  return f ? f.w->userData : nullptr;
}

void SetWindowUserData(HWND hwnd, void* data) {
  if (Found f = Find(hwnd)) f.w->userData = data;
}

bool SetWindowTextA(HWND hwnd, const char* text) {
  Found f = Find(hwnd);
  if (!f) return false;
  std::string t = text ? text : "";
  if (t != f.w->title) {
    f.w->title = t;
    if (f.w->topLevel()) f.w->desktop->backend().WindowTitleChanged(hwnd);
  }
  // The message carries the local copy, which stays valid even if the handler changes the title or
  // destroys the window.
  f.m->Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  return true;
}

std::string GetWindowTextA(HWND hwnd) {
  Found f = Find(hwnd);
  return f ? f.w->title : std::string();
}

// On success the window takes over the handle and deletes it when it is replaced or the window is
// freed. On 0 the caller still owns it. A null rgn removes the region.
int SetWindowRgn(HWND hwnd, HRGN rgn, bool redraw) {
  Found f = Find(hwnd);
  if (!f || f.w->destroying) return 0;
  Window* w = f.w;
  // This handle is already the window's own. Going on would delete it as the old one while it is
  // still stored.
  if (rgn == w->regionHandle) {
    if (rgn && redraw) f.m->InvalidateTree(w);
    return 1;
  }
  std::optional<Rgn> shape;
  if (rgn) {
    detail::RegionObj* r = detail::AsRegion(rgn);
    // Checked before anything changes, so an invalid handle leaves the old region in force.
    if (!r) return 0;
    shape.emplace(r->r);
  }
  HRGN old = w->regionHandle;
  w->regionHandle = rgn;
  w->region = std::move(shape);
  if (old) DeleteObject(old);
  if (redraw) {
    f.m->InvalidateTree(w);
    // The new shape may uncover parts of the parent that the child hid before.
    if (w->parent && w->visible) f.m->Expose(w->parent, w->rect);
  }
  f.m->ClipsChanged();
  if (w->topLevel()) w->desktop->backend().WindowRegionChanged(hwnd);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  Found f = Find(hwnd);
  detail::RegionObj* r = detail::AsRegion(rgn);
  // A window without a region gives ERROR, which differs from a region that is set but empty,
  // reported as NULLREGION.
  if (!f || !r || !f.w->region) return ERROR;
  pixman_region32_copy(&r->r, f.w->region->get());
  const int n = pixman_region32_n_rects(&r->r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool InvalidateRect(HWND hwnd, const RECT* rc, bool erase) {
  Found f = Find(hwnd);
  if (!f) return false;
  f.m->Invalidate(f.w, rc ? Rgn(*rc) : Rgn(f.w->client()), erase);
  return true;
}

bool InvalidateRgn(HWND hwnd, HRGN rgn, bool erase) {
  Found f = Find(hwnd);
  if (!f) return false;
  if (!rgn) {
    f.m->Invalidate(f.w, Rgn(f.w->client()), erase);
    return true;
  }
  detail::RegionObj* r = detail::AsRegion(rgn);
  if (!r) return false;
  f.m->Invalidate(f.w, Rgn(r->r), erase);
  return true;
}

bool ValidateRect(HWND hwnd, const RECT* rc) {
  Found f = Find(hwnd);
  if (!f) return false;
  if (rc)
    f.w->update.subtract(Rgn(*rc));
  else
    f.w->update.clear();
  // A pending erase lasts while any part still waits for painting.
  if (f.w->update.empty()) f.w->erasePending = false;
  return true;
}

bool UpdateWindow(HWND hwnd) {
  Found f = Find(hwnd);
  if (!f) return false;
  // Sends WM_PAINT directly, ahead of everything queued. With nothing to update, or the window not
  // visible, it does nothing and still returns true.
  if (DesktopModel::Visible(f.w) && !f.w->update.empty()) f.m->Send(hwnd, WM_PAINT, 0, 0);
  return true;
}

bool GetUpdateRect(HWND hwnd, RECT* rc, bool) {
  Found f = Find(hwnd);
  if (!f) return false;
  // Gives the box around the update region, which may be larger than the region itself. The result
  // tells whether there is anything to paint, even when rc is null.
  const RECT b = f.w->update.bounds();
  if (rc) *rc = b;
  return !RectEmpty(b);
}

}  // namespace gdi
