// The window system: windows, z-order, window regions, invalidation, the message queue, timers,
// input and window device contexts. Everything belongs to one Desktop object; the only state shared
// across desktops is the handle table, which maps HWND values to live windows so that a stale or
// forged handle is recognised and ignored instead of dereferenced.
//
// Handles are serial numbers, never reused, so a handle kept after its window died stays invalid
// even when a new window is made at the same address.
//
// Coordinates: a top-level window's rectangle is in screen coordinates, a child's in its parent's
// client coordinates. Windows have no non-client area, so the client rectangle is (0, 0, w, h).
// Each top-level window owns one surface of its size; children draw into it at their offset
// ("surface coordinates" below are the top-level window's own coordinates).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>

#include "draw/gdi_internal.h"
#include "window/window_internal.h"

namespace gdi {
namespace {

constexpr UINT kTimerMinimumMs = 10;
constexpr std::uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;  // pixels either way
constexpr int kMaxCoordinate = 32767;

// A pixman region with value semantics.
class Rgn {
 public:
  Rgn() { pixman_region32_init(&r_); }
  explicit Rgn(const RECT& rc) {
    if (rc.right > rc.left && rc.bottom > rc.top)
      pixman_region32_init_rect(&r_, rc.left, rc.top, unsigned(rc.right - rc.left),
                                unsigned(rc.bottom - rc.top));
    else
      pixman_region32_init(&r_);
  }
  explicit Rgn(const pixman_region32_t& src) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &src);
  }
  Rgn(const Rgn& o) : Rgn(o.r_) {}
  Rgn& operator=(const Rgn& o) {
    if (this != &o) pixman_region32_copy(&r_, &o.r_);
    return *this;
  }
  ~Rgn() { pixman_region32_fini(&r_); }

  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }
  bool empty() const { return !pixman_region32_not_empty(&r_); }
  void clear() { pixman_region32_clear(&r_); }
  void unite(const Rgn& o) { pixman_region32_union(&r_, &r_, &o.r_); }
  void unite(const RECT& rc) { unite(Rgn(rc)); }
  void intersect(const Rgn& o) { pixman_region32_intersect(&r_, &r_, &o.r_); }
  void intersect(const RECT& rc) { intersect(Rgn(rc)); }
  void subtract(const Rgn& o) { pixman_region32_subtract(&r_, &r_, &o.r_); }
  void offset(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  bool contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
  }
  RECT bounds() const {
    if (empty()) return {};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return {b->x1, b->y1, b->x2, b->y2};
  }
  std::vector<RECT> rects() const {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
    std::vector<RECT> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    return out;
  }

 private:
  pixman_region32_t r_;
};

RECT OffsetRect(RECT r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
bool RectEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

struct Window {
  Desktop* desktop = nullptr;
  HWND handle = nullptr;
  DWORD style = 0, exStyle = 0;
  UINT classStyle = 0;
  Window* parent = nullptr;  // children only
  HWND owner = nullptr;      // top-level windows only
  RECT rect{};               // top-level: screen; child: parent's client coordinates
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  std::string title;
  WNDPROC proc = nullptr;
  void* userData = nullptr;
  // The installed window region: the handle the window owns (deleted on replacement or
  // destruction) and the shape it had when installed, which is what clips and composes.
  HRGN regionHandle = nullptr;
  std::optional<Rgn> region;
  Rgn update;  // window coordinates
  bool erasePending = false;
  std::vector<Window*> children;  // z-order, top first
  Surface surface;                // top-level windows only

  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
  RECT client() const { return {0, 0, width(), height()}; }
  bool topLevel() const { return parent == nullptr; }
  bool topMost() const { return (exStyle & WS_EX_TOPMOST) != 0; }
};

struct HandleTable {
  std::unordered_map<std::uintptr_t, Window*> live;
  std::uintptr_t next = 0x10000;
};

HandleTable& Handles() {
  static HandleTable* t = new HandleTable;  // outlives desktops that static objects may own
  return *t;
}

Window* Lookup(HWND h) {
  if (!h) return nullptr;
  auto& t = Handles();
  auto it = t.live.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.live.end() ? nullptr : it->second;
}

std::uint32_t WindowFillPixel() {
  return PixelFromColorRef(GetSysColor(COLOR_WINDOW));
}

bool SurfaceSizeOk(int w, int h) {
  return std::int64_t(w) * h <= kMaxBitmapPixels;
}

struct Timer {
  HWND hwnd;
  std::uintptr_t id;
  UINT elapse;
  std::uint64_t due;
};

}  // namespace

struct Desktop::Impl {
  explicit Impl(Desktop& desk) : d(desk) {}

  Desktop& d;
  std::unordered_map<Window*, std::unique_ptr<Window>> windows;
  std::vector<Window*> topLevels;  // z-order: the top-most band first, each band top first
  std::deque<MSG> posted, input;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::uintptr_t nextThreadTimer = 1;
  std::function<bool()> idleHook;
  POINT cursor{};
  HWND hover = nullptr, capture = nullptr, focus = nullptr, active = nullptr;
  bool buttons[3] = {};
  bool keys[256] = {};
  struct LastDown {
    int button = -1;
    HWND hwnd = nullptr;
    std::uint64_t time = 0;
    POINT pt{};
  } lastDown;
  struct LiveDC {
    HDC hdc;
    HWND hwnd;
    std::optional<Rgn> extra;  // BeginPaint's update region, window coordinates
  };
  std::vector<LiveDC> dcs;

  // ---- lookup and geometry ----------------------------------------------------------------

  Window* Get(HWND h) const {
    Window* w = Lookup(h);
    return w && w->desktop == &d ? w : nullptr;
  }

  static Window* Top(Window* w) {
    while (w->parent) w = w->parent;
    return w;
  }

  static POINT OffsetInTop(const Window* w) {
    POINT o{};
    for (; w->parent; w = w->parent) {
      o.x += w->rect.left;
      o.y += w->rect.top;
    }
    return o;
  }

  static POINT ScreenOrigin(const Window* w) {
    POINT o{};
    for (; w; w = w->parent) {
      o.x += w->rect.left;
      o.y += w->rect.top;
    }
    return o;
  }

  static RECT ScreenRect(const Window* w) {
    POINT o = ScreenOrigin(w);
    return {o.x, o.y, o.x + w->width(), o.y + w->height()};
  }

  static bool Visible(const Window* w) {
    for (; w; w = w->parent)
      if (!w->visible) return false;
    return true;
  }

  static bool EnabledChain(const Window* w) {
    for (; w; w = w->parent)
      if (!w->enabled) return false;
    return true;
  }

  static bool IsSelfOrDescendant(const Window* root, const Window* w) {
    for (; w; w = w->parent)
      if (w == root) return true;
    return false;
  }

  // The part of a window that shows, in its own coordinates: its rectangle through its region.
  static Rgn Shape(const Window* w) {
    Rgn s(w->client());
    if (w->region) s.intersect(*w->region);
    return s;
  }

  static bool HitsShape(const Window* w, POINT local) {
    if (local.x < 0 || local.y < 0 || local.x >= w->width() || local.y >= w->height()) return false;
    return !w->region || w->region->contains(local.x, local.y);
  }

  // Where a window DC may draw, in surface coordinates: the window through its region, inside
  // every ancestor (and its region), less visible children and, with WS_CLIPSIBLINGS, the
  // visible siblings above.
  static Rgn VisibleClip(const Window* w) {
    POINT o = OffsetInTop(w);
    Rgn clip(RECT{o.x, o.y, o.x + w->width(), o.y + w->height()});
    for (const Window* a = w; a; a = a->parent) {
      POINT ao = OffsetInTop(a);
      Rgn s = Shape(a);
      s.offset(ao.x, ao.y);
      clip.intersect(s);
      if (a->parent && (a->style & WS_CLIPSIBLINGS)) {
        POINT po = OffsetInTop(a->parent);
        for (const Window* sib : a->parent->children) {
          if (sib == a) break;
          if (!sib->visible) continue;
          Rgn ss = Shape(sib);
          ss.offset(po.x + sib->rect.left, po.y + sib->rect.top);
          clip.subtract(ss);
        }
      }
    }
    for (const Window* c : w->children) {
      if (!c->visible) continue;
      Rgn cs = Shape(c);
      cs.offset(o.x + c->rect.left, o.y + c->rect.top);
      clip.subtract(cs);
    }
    return clip;
  }

  // ---- messages -----------------------------------------------------------------------------

  LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Get(h);
    if (!w) return 0;
    WNDPROC proc = w->proc ? w->proc : &DefWindowProcA;
    return proc(h, msg, wp, lp);
  }

  MSG MakeMsg(HWND h, UINT m, WPARAM wp, LPARAM lp) const {
    MSG msg;
    msg.hwnd = h;
    msg.message = m;
    msg.wParam = wp;
    msg.lParam = lp;
    msg.time = d.clock().NowMs();
    msg.pt = cursor;
    return msg;
  }

  void PostInput(HWND h, UINT m, WPARAM wp, LPARAM lp) { input.push_back(MakeMsg(h, m, wp, lp)); }

  // ---- invalidation -------------------------------------------------------------------------

  void Invalidate(Window* w, const Rgn& area, bool erase) {
    Rgn a = area;
    a.intersect(w->client());
    if (a.empty()) return;
    w->update.unite(a);
    if (erase) w->erasePending = true;
  }

  void InvalidateTree(Window* w) {
    Invalidate(w, Rgn(w->client()), true);
    for (Window* c : w->children) InvalidateTree(c);
  }

  // Pixels of a window (window coordinates) became uncovered or stale: the window and its
  // visible children under them repaint.
  void Expose(Window* w, const RECT& area) {
    Invalidate(w, Rgn(area), true);
    for (Window* c : w->children)
      if (c->visible) Expose(c, OffsetRect(area, -c->rect.left, -c->rect.top));
  }

  // ---- device contexts ----------------------------------------------------------------------

  void SetupDCClip(detail::DCObj* dc, Window* w, const std::optional<Rgn>& extra) {
    Window* top = Top(w);
    dc->windowSurface = &top->surface;
    dc->windowOrigin = OffsetInTop(w);
    Rgn clip = VisibleClip(w);
    if (extra) {
      Rgn e = *extra;
      e.offset(dc->windowOrigin.x, dc->windowOrigin.y);
      clip.intersect(e);
    }
    pixman_region32_copy(&dc->systemClip, clip.get());
  }

  // Geometry, visibility or regions changed: outstanding DCs follow.
  void RefreshDCs() {
    for (LiveDC& l : dcs) {
      detail::DCObj* dc = detail::AsDC(l.hdc);
      Window* w = Get(l.hwnd);
      if (dc && w) SetupDCClip(dc, w, l.extra);
    }
  }

  HDC CreateDC(Window* w, std::optional<Rgn> extra) {
    auto* dc = new detail::DCObj;
    dc->kind = detail::DCObj::Kind::Window;
    dc->hwnd = w->handle;
    SetupDCClip(dc, w, extra);
    dcs.push_back({dc, w->handle, std::move(extra)});
    return dc;
  }

  // Frees a window DC of this desktop, reporting what it drew; false when hdc is not one.
  bool FreeDC(HDC hdc, bool report) {
    auto it = std::find_if(dcs.begin(), dcs.end(), [&](const LiveDC& l) { return l.hdc == hdc; });
    if (it == dcs.end()) return false;
    HWND h = it->hwnd;
    dcs.erase(it);
    detail::DCObj* dc = detail::AsDC(hdc);
    if (!dc) return true;
    if (report && dc->drawnAny) {
      if (Window* w = Get(h)) {
        Window* top = Top(w);
        RECT dirty = dc->drawnBounds;
        if (top->surface.width() > 0) {
          dirty.left = std::max<LONG>(dirty.left, 0);
          dirty.top = std::max<LONG>(dirty.top, 0);
          dirty.right = std::min<LONG>(dirty.right, top->surface.width());
          dirty.bottom = std::min<LONG>(dirty.bottom, top->surface.height());
          if (!RectEmpty(dirty)) d.backend().WindowPixelsChanged(top->handle, dirty);
        }
      }
    }
    detail::DestroyWindowDC(hdc);
    return true;
  }

  // ---- z-order ------------------------------------------------------------------------------

  void RemoveFromZ(Window* w) {
    auto& v = w->parent ? w->parent->children : topLevels;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  }

  // Puts a top-level window at the top of its band (top-most or normal); children at the top.
  void PlaceTop(Window* w) {
    RemoveFromZ(w);
    if (w->parent) {
      w->parent->children.insert(w->parent->children.begin(), w);
      return;
    }
    auto pos = topLevels.begin();
    if (!w->topMost())
      pos = std::find_if(topLevels.begin(), topLevels.end(), [](Window* x) { return !x->topMost(); });
    topLevels.insert(pos, w);
  }

  void PlaceBottom(Window* w) {
    RemoveFromZ(w);
    if (!w->parent) w->exStyle &= ~WS_EX_TOPMOST;
    (w->parent ? w->parent->children : topLevels).push_back(w);
  }

  void PlaceAfter(Window* w, Window* after) {
    RemoveFromZ(w);
    auto& v = w->parent ? w->parent->children : topLevels;
    if (!w->parent) w->exStyle = (w->exStyle & ~WS_EX_TOPMOST) | (after->exStyle & WS_EX_TOPMOST);
    auto it = std::find(v.begin(), v.end(), after);
    v.insert(it == v.end() ? v.end() : it + 1, w);
  }

  // ---- focus, activation, capture -----------------------------------------------------------

  void SetActive(Window* w, WPARAM how) {
    HWND next = w ? w->handle : nullptr;
    if (next == active) return;
    HWND old = active;
    active = next;
    if (Get(old)) Send(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(next));
    if (Get(next)) Send(next, WM_ACTIVATE, how, LPARAM(old));
  }

  static bool Activatable(const Window* w) {
    return w && w->topLevel() && w->visible && w->enabled && !w->destroying &&
           !(w->exStyle & WS_EX_NOACTIVATE);
  }

  // The active window went away: its owner, else the highest normal window, takes over.
  void ActivateNext(HWND gone, HWND owner) {
    Window* next = Activatable(Get(owner)) ? Get(owner) : nullptr;
    if (!next)
      for (Window* t : topLevels)
        if (t->handle != gone && Activatable(t) && !(t->style & WS_POPUP)) {
          next = t;
          break;
        }
    SetActive(next, WA_ACTIVE);
  }

  void SetFocusTo(HWND h) {
    if (h == focus) return;
    HWND old = focus;
    focus = h;
    if (Get(old)) Send(old, WM_KILLFOCUS, WPARAM(h), 0);
    if (Get(h)) Send(h, WM_SETFOCUS, WPARAM(old), 0);
    d.backend().FocusChanged(focus);
  }

  // Focus and capture leave a window that is hidden, disabled or destroyed.
  void DropInputFrom(Window* w) {
    if (Window* f = Get(focus); f && IsSelfOrDescendant(w, f)) SetFocusTo(nullptr);
    if (Window* c = Get(capture); c && IsSelfOrDescendant(w, c)) {
      capture = nullptr;
      d.backend().SetCapture(nullptr);
    }
  }

  // ---- showing ------------------------------------------------------------------------------

  // Returns whether the window was visible before.
  bool Show(Window* w, bool show, bool activate) {
    HWND h = w->handle;
    const bool was = w->visible;
    if (show == was) {
      if (show && activate && w->topLevel()) SetActive(w, WA_ACTIVE);
      return was;
    }
    Send(h, WM_SHOWWINDOW, show ? 1 : 0, 0);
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
      if (w->parent) Expose(w->parent, w->rect);
      DropInputFrom(w);
    }
    RefreshDCs();
    if (w->topLevel()) d.backend().WindowShown(h, show);
    if (show && activate && w->topLevel()) SetActive(w, WA_ACTIVE);
    if (!show && active == h) ActivateNext(h, w->owner);
    return was;
  }

  // ---- bounds -------------------------------------------------------------------------------

  // Moves and/or resizes; sends WM_MOVE and WM_SIZE. Returns false when the surface cannot grow.
  bool SetBounds(Window* w, RECT nr, bool redraw, bool notifyBackend) {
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
        w->surface.resize(nw, nh, WindowFillPixel());
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    w->rect = nr;
    w->update.intersect(w->client());
    if (redraw) {
      if (w->parent) {
        if (w->visible) Expose(w->parent, old);
        InvalidateTree(w);
      } else if (sized) {
        if (w->classStyle & (CS_HREDRAW | CS_VREDRAW)) {
          Invalidate(w, Rgn(w->client()), true);
        } else {
          Rgn fresh(w->client());
          fresh.subtract(Rgn(RECT{0, 0, old.right - old.left, old.bottom - old.top}));
          Invalidate(w, fresh, true);
        }
      }
    }
    RefreshDCs();
    HWND h = w->handle;
    if (notifyBackend && w->topLevel()) d.backend().WindowBoundsChanged(h);
    if (moved) Send(h, WM_MOVE, 0, MAKELPARAM(nr.left, nr.top));
    if (sized && Get(h)) Send(h, WM_SIZE, 0, MAKELPARAM(nw, nh));
    return true;
  }

  // ---- destruction --------------------------------------------------------------------------

  // First phase: WM_DESTROY to the window and then to its children, owned windows destroyed
  // before. Each window is marked so that re-entrant DestroyWindow calls do nothing.
  void NotifyDestroy(HWND h) {
    Window* w = Get(h);
    if (!w || w->destroying) return;
    w->destroying = true;
    if (w->topLevel()) {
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

  // Second phase: frees the window and its subtree without calling out, except the backend.
  void Free(HWND h) {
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
    std::vector<HDC> mine;
    for (const LiveDC& l : dcs)
      if (l.hwnd == h) mine.push_back(l.hdc);
    for (HDC dc : mine) FreeDC(dc, false);
    if (w->regionHandle) DeleteObject(w->regionHandle);
    w->regionHandle = nullptr;
    w->region.reset();
    if (hover == h) hover = nullptr;
    if (capture == h) capture = nullptr;
    if (focus == h) focus = nullptr;
    if (active == h) active = nullptr;
    if (lastDown.hwnd == h) lastDown = {};
    if (w->topLevel()) d.backend().WindowDestroyed(h);
    RemoveFromZ(w);
    Handles().live.erase(reinterpret_cast<std::uintptr_t>(h));
    windows.erase(w);
  }

  bool DestroyWindowImpl(HWND h) {
    Window* w = Get(h);
    if (!w || w->destroying) return false;
    DropInputFrom(w);
    w = Get(h);
    if (!w || w->destroying) return false;
    HWND parent = w->parent ? w->parent->handle : nullptr;
    const RECT old = w->rect;
    const bool wasVisible = w->visible;
    const bool wasActive = active == h;
    const HWND owner = w->owner;
    NotifyDestroy(h);
    Free(h);
    if (Window* p = Get(parent); p && wasVisible) Expose(p, old);
    RefreshDCs();
    if (wasActive && active == nullptr) ActivateNext(h, owner);
    return true;
  }

  // ---- input --------------------------------------------------------------------------------

  WPARAM MouseKeys() const {
    WPARAM k = 0;
    if (buttons[0]) k |= MK_LBUTTON;
    if (buttons[1]) k |= MK_RBUTTON;
    if (buttons[2]) k |= MK_MBUTTON;
    if (keys[VK_SHIFT]) k |= MK_SHIFT;
    if (keys[VK_CONTROL]) k |= MK_CONTROL;
    return k;
  }

  Window* Deepest(Window* w, POINT local) const {
    for (Window* c : w->children) {
      if (!c->visible) continue;
      POINT cl{local.x - c->rect.left, local.y - c->rect.top};
      if (HitsShape(c, cl)) return Deepest(c, cl);
    }
    return w;
  }

  Window* HitTopLevel(Window* t, POINT screen) const {
    if (!t->visible) return nullptr;
    POINT local{screen.x - t->rect.left, screen.y - t->rect.top};
    return HitsShape(t, local) ? Deepest(t, local) : nullptr;
  }

  Window* Hit(POINT screen) const {
    for (Window* t : topLevels)
      if (Window* w = HitTopLevel(t, screen)) return w;
    return nullptr;
  }

  // The window that mouse input at this point goes to, before capture: nullptr when the window
  // under the cursor or one of its ancestors is disabled.
  static Window* MouseTarget(Window* hit) { return hit && EnabledChain(hit) ? hit : nullptr; }

  LPARAM ClientLParam(Window* w, POINT screen) const {
    POINT o = ScreenOrigin(w);
    return MAKELPARAM(screen.x - o.x, screen.y - o.y);
  }

  void MouseMoveTo(POINT screen, Window* hit) {
    cursor = screen;
    Window* target = MouseTarget(hit);
    HWND th = target ? target->handle : nullptr;
    if (hover && hover != th && Get(hover)) PostInput(hover, WM_MOUSELEAVE, 0, 0);
    hover = th;
    Window* dest = Get(capture) ? Get(capture) : target;
    if (dest) PostInput(dest->handle, WM_MOUSEMOVE, MouseKeys(), ClientLParam(dest, screen));
  }

  void Raise(Window* top) {
    if (!topLevels.empty() && topLevels.front() == top) return;
    auto band = std::find_if(topLevels.begin(), topLevels.end(),
                             [&](Window* x) { return x->topMost() == top->topMost(); });
    if (band != topLevels.end() && *band == top) return;
    PlaceTop(top);
    d.backend().WindowZOrderChanged(top->handle);
  }

  void Button(int button, bool down) {
    if (button < 0 || button > 2) return;
    buttons[button] = down;
    Window* target = Get(capture) ? Get(capture) : MouseTarget(Hit(cursor));
    if (!target) return;
    static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static constexpr UINT kDbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    const std::uint64_t now = d.clock().NowMs();
    UINT msg = down ? kDown[button] : kUp[button];
    if (down) {
      const bool dbl = (target->classStyle & CS_DBLCLKS) && lastDown.button == button &&
                       lastDown.hwnd == target->handle && now - lastDown.time <= kDoubleClickMs &&
                       std::abs(cursor.x - lastDown.pt.x) <= kDoubleClickSlop &&
                       std::abs(cursor.y - lastDown.pt.y) <= kDoubleClickSlop;
      if (dbl) {
        msg = kDbl[button];
        lastDown = {};
      } else {
        lastDown = {button, target->handle, now, cursor};
      }
      Window* top = Top(target);
      if (Activatable(top) && active != top->handle) {
        Raise(top);
        SetActive(top, WA_CLICKACTIVE);
      }
    }
    PostInput(target->handle, msg, MouseKeys(), ClientLParam(target, cursor));
  }

  HWND KeyTarget() const {
    if (Get(focus)) return focus;
    if (Get(active)) return active;
    return nullptr;
  }

  // ---- queue --------------------------------------------------------------------------------

  bool MatchWindow(HWND mh, HWND filter) const {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return mh == nullptr;
    if (mh == filter) return true;
    Window* f = Get(filter);
    Window* w = Get(mh);
    return f && w && IsSelfOrDescendant(f, w);
  }

  static bool MatchRange(UINT m, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return m >= first && m <= last;
  }

  bool TakeFrom(std::deque<MSG>& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (!MatchWindow(it->hwnd, filter) || !MatchRange(it->message, first, last)) continue;
      *out = *it;
      if (remove) q.erase(it);
      return true;
    }
    return false;
  }

  // Parents before children, and siblings bottom first, so that overlapping siblings that do
  // not clip each other end up showing the upper one.
  Window* FindPaint(Window* w, HWND filter) const {
    if (!w->visible) return nullptr;
    if (!w->update.empty() && MatchWindow(w->handle, filter)) return w;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
      if (Window* p = FindPaint(*it, filter)) return p;
    return nullptr;
  }

  bool TimerMatches(const Timer& t, HWND filter, UINT first, UINT last) const {
    return MatchRange(WM_TIMER, first, last) && MatchWindow(t.hwnd, filter);
  }

  bool Peek(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    if (TakeFrom(posted, out, filter, first, last, remove)) return true;
    if (TakeFrom(input, out, filter, first, last, remove)) return true;
    if (quit && MatchRange(WM_QUIT, first, last)) {
      *out = MakeMsg(nullptr, WM_QUIT, WPARAM(quitCode), 0);
      if (remove) quit = false;
      return true;
    }
    const std::uint64_t now = d.clock().NowMs();
    Timer* due = nullptr;
    for (Timer& t : timers)
      if (t.due <= now && TimerMatches(t, filter, first, last) && (!due || t.due < due->due)) due = &t;
    if (due) {
      *out = MakeMsg(due->hwnd, WM_TIMER, due->id, 0);
      if (remove) due->due = now + due->elapse;
      return true;
    }
    if (MatchRange(WM_PAINT, first, last)) {
      for (Window* t : topLevels)
        if (Window* p = FindPaint(t, filter)) {
          *out = MakeMsg(p->handle, WM_PAINT, 0, 0);
          return true;
        }
    }
    return false;
  }

  std::optional<std::uint64_t> NextDeadline(HWND filter, UINT first, UINT last) const {
    std::optional<std::uint64_t> next;
    for (const Timer& t : timers)
      if (TimerMatches(t, filter, first, last) && (!next || t.due < *next)) next = t.due;
    return next;
  }
};

// ---- Desktop ----------------------------------------------------------------------------------

std::uint64_t SteadyClock::NowMs() const {
  using namespace std::chrono;
  return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Desktop::Desktop(Clock& clock, std::unique_ptr<Backend> backend)
    : clock_(clock), backend_(std::move(backend)) {
  if (!backend_) backend_ = CreateHeadlessBackend();
  impl_ = std::make_unique<Impl>(*this);
  backend_->Attach(*this);
}

Desktop::~Desktop() {
  // Owned windows go with their owners; repeat until nothing is left.
  while (!impl_->topLevels.empty()) {
    Window* w = impl_->topLevels.back();
    HWND h = w->handle;
    if (!impl_->DestroyWindowImpl(h)) impl_->Free(h);
  }
  std::vector<HDC> left;
  for (const auto& l : impl_->dcs) left.push_back(l.hdc);
  for (HDC dc : left) impl_->FreeDC(dc, false);
}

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
      owner = Impl::Top(ow)->handle;
    }
  }
  const int w = std::clamp(p.width, 0, kMaxCoordinate), h = std::clamp(p.height, 0, kMaxCoordinate);
  auto win = std::make_unique<Window>();
  if (!parent) {
    if (!SurfaceSizeOk(w, h)) return nullptr;
    try {
      win->surface = Surface(w, h, WindowFillPixel());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  Window* wp = win.get();
  wp->desktop = this;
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
  table.live[reinterpret_cast<std::uintptr_t>(handle)] = wp;
  m.windows.emplace(wp, std::move(win));
  m.PlaceTop(wp);
  if (!parent) backend_->WindowCreated(handle);
  if (m.Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&p)) == -1) {
    m.DestroyWindowImpl(handle);
    return nullptr;
  }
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
  for (Window* w : impl_->topLevels) out.push_back(w->handle);
  return out;
}

std::vector<HWND> Desktop::Children(HWND parent) const {
  std::vector<HWND> out;
  if (Window* w = impl_->Get(parent))
    for (Window* c : w->children) out.push_back(c->handle);
  return out;
}

HWND Desktop::WindowFromPoint(POINT screen) const {
  Window* w = impl_->Hit(screen);
  return w ? w->handle : nullptr;
}

bool Desktop::PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd && !impl_->Get(hwnd)) return false;
  impl_->posted.push_back(impl_->MakeMsg(hwnd, msg, wp, lp));
  return true;
}

void Desktop::PostQuitMessage(int exitCode) {
  impl_->quit = true;
  impl_->quitCode = exitCode;
}

bool Desktop::PeekMessageA(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  MSG local;
  return impl_->Peek(msg ? msg : &local, filter, first, last, (remove & PM_REMOVE) != 0);
}

bool Desktop::GetMessageA(MSG* msg, HWND filter, UINT first, UINT last) {
  MSG local;
  if (!msg) msg = &local;
  for (;;) {
    if (impl_->Peek(msg, filter, first, last, true)) return msg->message != WM_QUIT;
    if (impl_->idleHook) {
      auto hook = impl_->idleHook;  // the hook may replace itself
      if (hook()) continue;
      if (impl_->Peek(msg, filter, first, last, true)) return msg->message != WM_QUIT;
    }
    if (!backend_->WaitForEvents(impl_->NextDeadline(filter, first, last))) {
      *msg = impl_->MakeMsg(nullptr, WM_QUIT, WPARAM(-1), 0);
      return false;
    }
  }
}

LRESULT Desktop::DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return impl_->Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

std::uintptr_t Desktop::SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs) {
  Impl& m = *impl_;
  if (hwnd && (!m.Get(hwnd) || id == 0)) return 0;
  const UINT elapse = std::max(elapseMs, kTimerMinimumMs);
  const std::uint64_t due = clock_.NowMs() + elapse;
  if (!hwnd) {
    // Thread timers get a fresh id unless an existing one is named.
    auto it = std::find_if(m.timers.begin(), m.timers.end(),
                           [&](const Timer& t) { return !t.hwnd && t.id == id && id != 0; });
    if (it != m.timers.end()) {
      it->elapse = elapse;
      it->due = due;
      return id;
    }
    std::uintptr_t fresh;
    do {
      fresh = m.nextThreadTimer++;
    } while (fresh == 0 || std::any_of(m.timers.begin(), m.timers.end(),
                                       [&](const Timer& t) { return !t.hwnd && t.id == fresh; }));
    m.timers.push_back({nullptr, fresh, elapse, due});
    return fresh;
  }
  auto it = std::find_if(m.timers.begin(), m.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != m.timers.end()) {
    it->elapse = elapse;
    it->due = due;
  } else {
    m.timers.push_back({hwnd, id, elapse, due});
  }
  return id;
}

bool Desktop::KillTimer(HWND hwnd, std::uintptr_t id) {
  auto& t = impl_->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return false;
  t.erase(it);
  // A WM_TIMER already retrieved but not yet dispatched is harmless; none is queued.
  return true;
}

void Desktop::SetIdleHook(std::function<bool()> hook) {
  impl_->idleHook = std::move(hook);
}

void Desktop::InjectMouseMove(POINT screen) {
  impl_->MouseMoveTo(screen, impl_->Hit(screen));
}

void Desktop::InjectMouseButton(int button, bool down) {
  impl_->Button(button, down);
}

void Desktop::InjectKey(UINT vk, bool down) {
  Impl& m = *impl_;
  const bool wasDown = m.keys[vk & 0xFF];
  m.keys[vk & 0xFF] = down;
  HWND target = m.KeyTarget();
  if (!target) return;
  std::uint32_t lp = 1;
  if (down && wasDown) lp |= 1u << 30;
  if (!down) lp |= (1u << 30) | (1u << 31);
  m.PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, vk, LPARAM(lp));
}

void Desktop::InjectChar(char ch) {
  HWND target = impl_->KeyTarget();
  if (target) impl_->PostInput(target, WM_CHAR, WPARAM(static_cast<unsigned char>(ch)), 1);
}

bool Desktop::KeyIsDown(UINT vk) const {
  return impl_->keys[vk & 0xFF];
}

POINT Desktop::GetCursorPos() const {
  return impl_->cursor;
}

HWND Desktop::GetFocus() const {
  return impl_->Get(impl_->focus) ? impl_->focus : nullptr;
}

HWND Desktop::SetFocus(HWND hwnd) {
  Impl& m = *impl_;
  Window* w = nullptr;
  if (hwnd) {
    w = m.Get(hwnd);
    if (!w || w->destroying) return nullptr;
  }
  HWND old = GetFocus();
  if (w) {
    Window* top = Impl::Top(w);
    if (m.active != top->handle && Impl::Activatable(top)) m.SetActive(top, WA_ACTIVE);
    if (!m.Get(hwnd)) return old;
  }
  m.SetFocusTo(hwnd);
  return old;
}

HWND Desktop::SetCapture(HWND hwnd) {
  Impl& m = *impl_;
  HWND old = GetCapture();
  if (hwnd && !m.Get(hwnd)) return old;
  m.capture = hwnd;
  backend_->SetCapture(hwnd);
  return old;
}

bool Desktop::ReleaseCapture() {
  impl_->capture = nullptr;
  backend_->SetCapture(nullptr);
  return true;
}

HWND Desktop::GetCapture() const {
  return impl_->Get(impl_->capture) ? impl_->capture : nullptr;
}

HWND Desktop::GetActiveWindow() const {
  return impl_->Get(impl_->active) ? impl_->active : nullptr;
}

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

void Desktop::BroadcastSettingChange() {
  for (HWND h : TopLevelWindows()) PostMessageA(h, WM_SETTINGCHANGE, 0, 0);
}

namespace {

// Copies the pixels of `src` inside `area` (destination coordinates) to dst, src's (0, 0) at `at`.
void Blit(Surface& dst, const Surface& src, POINT at, const Rgn& area) {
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
  for (HWND h : detail::VisibleTopLevelsBottomUp(*this)) {
    Window* w = impl_->Get(h);
    Rgn shape = Impl::Shape(w);
    shape.offset(w->rect.left, w->rect.top);
    Blit(out, w->surface, {w->rect.left, w->rect.top}, shape);
  }
  return out;
}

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
  Blit(out, top->surface, {-o.x, -o.y}, Rgn(RECT{0, 0, w->width(), w->height()}));
  return out;
}

Desktop* WindowDesktop(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? w->desktop : nullptr;
}

// ---- window functions ---------------------------------------------------------------------------

namespace {

// The window and its desktop's model, or nulls for an invalid handle.
struct Found {
  Window* w = nullptr;
  Desktop::Impl* m = nullptr;
  explicit operator bool() const { return w != nullptr; }
};

Found Find(HWND h) {
  Window* w = Lookup(h);
  if (!w) return {};
  return {w, &w->desktop->impl()};
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  Found f = Find(hwnd);
  if (!f) return 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      f.m->DestroyWindowImpl(hwnd);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lp);
      std::string t = text ? text : "";
      if (t != f.w->title) {
        f.w->title = std::move(t);
        if (f.w->topLevel()) f.w->desktop->backend().WindowTitleChanged(hwnd);
      }
      return 1;
    }
    case WM_ERASEBKGND:
      return 0;
    default:
      return 0;
  }
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Found f = Find(hwnd);
  return f ? f.m->Send(hwnd, msg, wp, lp) : 0;
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Found f = Find(hwnd);
  if (!f || f.w->destroying) return false;
  Desktop::Impl& m = *f.m;
  Window* w = f.w;
  Backend& backend = w->desktop->backend();
  if (!(flags & SWP_NOZORDER)) {
    const auto& band = w->parent ? w->parent->children : m.topLevels;
    const std::vector<Window*> before = band;
    const DWORD exBefore = w->exStyle;
    if (insertAfter == HWND_TOPMOST) {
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
      m.PlaceAfter(w, a);
    }
    if (before != band || exBefore != w->exStyle) {
      if (w->parent && w->visible) m.Expose(w->parent, w->rect);
      m.RefreshDCs();
      if (w->topLevel()) backend.WindowZOrderChanged(hwnd);
    }
  }
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    RECT nr = w->rect;
    if (!(flags & SWP_NOMOVE)) nr = OffsetRect(nr, x - nr.left, y - nr.top);
    if (!(flags & SWP_NOSIZE)) {
      nr.right = nr.left + std::clamp(cx, 0, kMaxCoordinate);
      nr.bottom = nr.top + std::clamp(cy, 0, kMaxCoordinate);
    }
    if (!m.SetBounds(w, nr, !(flags & SWP_NOREDRAW), true)) return false;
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
  return f && Desktop::Impl::Visible(f.w);
}

bool EnableWindow(HWND hwnd, bool enable) {
  Found f = Find(hwnd);
  if (!f) return false;
  const bool wasDisabled = !f.w->enabled;
  if (f.w->enabled == enable) return wasDisabled;
  f.w->enabled = enable;
  if (enable)
    f.w->style &= ~WS_DISABLED;
  else
    f.w->style |= WS_DISABLED;
  if (!enable) f.m->DropInputFrom(f.w);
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
  *rc = Desktop::Impl::ScreenRect(f.w);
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
  POINT o = Desktop::Impl::ScreenOrigin(f.w);
  pt->x += o.x;
  pt->y += o.y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
  Found f = Find(hwnd);
  if (!f || !pt) return false;
  POINT o = Desktop::Impl::ScreenOrigin(f.w);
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
  f.m->Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  return true;
}

std::string GetWindowTextA(HWND hwnd) {
  Found f = Find(hwnd);
  return f ? f.w->title : std::string();
}

int SetWindowRgn(HWND hwnd, HRGN rgn, bool redraw) {
  Found f = Find(hwnd);
  if (!f || f.w->destroying) return 0;
  Window* w = f.w;
  if (rgn == w->regionHandle) {
    if (rgn && redraw) f.m->InvalidateTree(w);
    return 1;
  }
  std::optional<Rgn> shape;
  if (rgn) {
    detail::RegionObj* r = detail::AsRegion(rgn);
    if (!r) return 0;
    shape.emplace(r->r);
  }
  HRGN old = w->regionHandle;
  w->regionHandle = rgn;
  w->region = std::move(shape);
  if (old) DeleteObject(old);
  if (redraw) {
    f.m->InvalidateTree(w);
    if (w->parent && w->visible) f.m->Expose(w->parent, w->rect);
  }
  f.m->RefreshDCs();
  if (w->topLevel()) w->desktop->backend().WindowRegionChanged(hwnd);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  Found f = Find(hwnd);
  detail::RegionObj* r = detail::AsRegion(rgn);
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
  if (f.w->update.empty()) f.w->erasePending = false;
  return true;
}

bool UpdateWindow(HWND hwnd) {
  Found f = Find(hwnd);
  if (!f) return false;
  if (Desktop::Impl::Visible(f.w) && !f.w->update.empty()) f.m->Send(hwnd, WM_PAINT, 0, 0);
  return true;
}

bool GetUpdateRect(HWND hwnd, RECT* rc, bool) {
  Found f = Find(hwnd);
  if (!f) return false;
  const RECT b = f.w->update.bounds();
  if (rc) *rc = b;
  return !RectEmpty(b);
}

// ---- window DCs -------------------------------------------------------------------------------

HDC detail::CreateWindowDC(HWND hwnd, const pixman_region32_t* extraClipWindowCoords) {
  Found f = Find(hwnd);
  if (!f) return nullptr;
  std::optional<Rgn> extra;
  if (extraClipWindowCoords) extra.emplace(*extraClipWindowCoords);
  return f.m->CreateDC(f.w, std::move(extra));
}

HDC GetDC(HWND hwnd) {
  // The screen DC stands in as a memory DC: enough to measure text.
  if (!hwnd) return CreateCompatibleDC(nullptr);
  return detail::CreateWindowDC(hwnd, nullptr);
}

int ReleaseDC(HWND, HDC hdc) {
  detail::DCObj* dc = detail::AsDC(hdc);
  if (!dc) return 0;
  if (dc->kind == detail::DCObj::Kind::Memory) return DeleteDC(hdc) ? 1 : 0;
  if (Found f = Find(dc->hwnd); f && f.m->FreeDC(hdc, true)) return 1;
  // Not one of ours (its window is gone, whose DCs went with it): free it all the same.
  detail::DestroyWindowDC(hdc);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Found f = Find(hwnd);
  if (!f) return nullptr;
  Window* w = f.w;
  Rgn area = w->update;
  area.intersect(w->client());
  const bool erase = w->erasePending;
  w->update.clear();
  w->erasePending = false;
  HDC dc = f.m->CreateDC(w, area);
  bool fErase = false;
  if (erase) fErase = f.m->Send(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
  if (ps) {
    ps->hdc = dc;
    ps->fErase = fErase;
    ps->rcPaint = area.bounds();
  }
  return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return false;
  return ReleaseDC(hwnd, ps->hdc) != 0;
}

// ---- internal accessors for backends ------------------------------------------------------------

namespace detail {

HWND TopLevelOf(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? Desktop::Impl::Top(w)->handle : nullptr;
}

bool IsTopLevel(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->topLevel();
}

const Surface* WindowSurface(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->topLevel() ? &w->surface : nullptr;
}

RECT WindowScreenRect(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? Desktop::Impl::ScreenRect(w) : RECT{};
}

bool WindowRegionRects(HWND hwnd, std::vector<RECT>& out) {
  out.clear();
  Window* w = Lookup(hwnd);
  if (!w || !w->region) return false;
  Rgn r = *w->region;
  r.intersect(w->client());
  out = r.rects();
  return true;
}

bool WindowShownFlag(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->visible;
}

std::string WindowTitle(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? w->title : std::string();
}

bool IsPopup(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->topLevel() && (w->style & WS_POPUP);
}

bool IsTopMost(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->topLevel() && w->topMost();
}

HWND WindowOwner(HWND hwnd) {
  return GetOwner(hwnd);
}

std::vector<HWND> VisibleTopLevelsBottomUp(const Desktop& desktop) {
  std::vector<HWND> out;
  const auto& v = desktop.impl().topLevels;
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->visible) out.push_back((*it)->handle);
  return out;
}

void NoteExternalBounds(HWND hwnd, const RECT& screen) {
  Found f = Find(hwnd);
  if (!f || !f.w->topLevel() || f.w->destroying) return;
  f.m->SetBounds(f.w, screen, true, false);
}

void NoteExternalActivate(Desktop& desktop, HWND hwnd) {
  Desktop::Impl& m = desktop.impl();
  Window* w = m.Get(hwnd);
  if (hwnd && !w) return;
  m.SetActive(w ? Desktop::Impl::Top(w) : nullptr, WA_ACTIVE);
}

void InjectPointerMove(Desktop& desktop, POINT screen, HWND overTopLevel) {
  Desktop::Impl& m = desktop.impl();
  Window* hit = nullptr;
  if (Window* t = m.Get(overTopLevel)) hit = m.HitTopLevel(Desktop::Impl::Top(t), screen);
  m.MouseMoveTo(screen, hit);
}

}  // namespace detail
}  // namespace gdi
