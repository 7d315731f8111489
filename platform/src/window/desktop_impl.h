// The window model that the files of this module share: windows, their handle table, timers
// and the desktop's state behind Desktop.
//
// Handles are serial numbers, never reused, so a handle kept after its window died stays invalid
// even when a new window is made at the same address. The handle table is the only state shared
// across desktops: it maps HWND values to live windows so that a stale or forged handle is
// recognised and ignored instead of dereferenced.
//
// Coordinates: a top-level window's rectangle is in screen coordinates, a child's in its parent's
// client coordinates. The rectangle is the client area, so the client rectangle is (0, 0, w, h);
// the frame a display may draw around a top-level window lies outside it (Window::frame).
// Each top-level window owns one surface of its size; children draw into it at their offset
// ("surface coordinates" below are the top-level window's own coordinates).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "draw/rect.h"
#include "draw/rgn.h"
#include "nimbhint/gdi/window.h"

namespace gdi {
namespace detail {
struct DCObj;
}
using detail::RectEmpty;
using detail::RectOffset;
using detail::Rgn;

constexpr UINT kTimerMinimumMs = 10;
constexpr std::uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;  // pixels either way
constexpr int kMaxCoordinate = 32767;

struct Window {
  Desktop* desktop = nullptr;
  HWND handle = nullptr;
  DWORD style = 0, exStyle = 0;
  UINT classStyle = 0;
  Window* parent = nullptr;  // children only
  HWND owner = nullptr;      // top-level windows only
  RECT rect{};               // top-level: screen; child: parent's client coordinates
  // Top-level windows: the widths (left, top, right, bottom) of the frame a display drew around
  // the window (a window manager's decorations). `rect` is the client area inside it; the
  // classic calls that speak of the whole window (GetWindowRect, SetWindowPos) add the frame.
  RECT frame{};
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
  Surface surface;                // top-level windows only; premultiplied ARGB when layered
  bool layeredShown = false;      // a layered window shows once UpdateLayeredWindow gave pixels
  BYTE constantAlpha = 255;
  // VisibleClip as last computed, and the desktop's geometry counter it was computed at.
  std::shared_ptr<const Rgn> visibleClip;
  std::uint64_t visibleGeneration = 0;

  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
  RECT client() const { return {0, 0, width(), height()}; }
  bool topLevel() const { return parent == nullptr; }
  bool topMost() const { return (exStyle & WS_EX_TOPMOST) != 0; }
  bool layered() const { return topLevel() && (exStyle & WS_EX_LAYERED) != 0; }
};

// Blends premultiplied ARGB src over dst with src's (0, 0) at `at`, scaled by `opacity`, as a
// compositing manager shows a layered window.
void BlendPremultiplied(Surface& dst, const Surface& src, POINT at, BYTE opacity);

struct HandleTable {
  std::unordered_map<std::uintptr_t, Window*> live;
  std::uintptr_t next = 0x10000;
};

HandleTable& Handles();
Window* Lookup(HWND h);

struct Timer {
  HWND hwnd;
  std::uintptr_t id;
  UINT elapse;
  std::uint64_t due;
};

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
  // Moves on with every change of what window DC clips are made of: bounds, z-order,
  // visibility, window regions, the window tree.
  std::uint64_t geometry = 1;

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
  // visible siblings above. Computed afresh; SharedVisibleClip keeps it while nothing changes.
  static Rgn VisibleClip(const Window* w);
  std::shared_ptr<const Rgn> SharedVisibleClip(Window* w);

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

  void Invalidate(Window* w, const Rgn& area, bool erase);
  void InvalidateTree(Window* w);
  // Pixels of a window (window coordinates) became uncovered or stale: the window and its
  // visible children under them repaint.
  void Expose(Window* w, const RECT& area);

  // ---- device contexts ----------------------------------------------------------------------

  void SetupDCClip(detail::DCObj* dc, Window* w, const std::optional<Rgn>& extra);
  // Geometry, visibility or regions changed: outstanding DCs and the windows' visible clips are
  // computed again when next used.
  void ClipsChanged() { ++geometry; }
  // Brings one outstanding DC of this desktop up to date.
  void RefreshDC(detail::DCObj* dc);
  HDC CreateDC(Window* w, std::optional<Rgn> extra);
  // Frees a window DC of this desktop, reporting what it drew; false when hdc is not one.
  bool FreeDC(HDC hdc, bool report);

  // ---- z-order ------------------------------------------------------------------------------

  void RemoveFromZ(Window* w);
  // Puts a top-level window at the top of its band (top-most or normal); children at the top.
  void PlaceTop(Window* w);
  void PlaceBottom(Window* w);
  void PlaceAfter(Window* w, Window* after);

  // ---- focus, activation, capture -----------------------------------------------------------

  void SetActive(Window* w, WPARAM how);
  static bool Activatable(const Window* w);
  // The active window went away: its owner, else the highest normal window, takes over.
  void ActivateNext(HWND gone, HWND owner);
  void SetFocusTo(HWND h);
  // Focus and capture leave a window that is hidden, disabled or destroyed.
  void DropInputFrom(Window* w);

  // ---- showing ------------------------------------------------------------------------------

  // Returns whether the window was visible before.
  bool Show(Window* w, bool show, bool activate);

  // ---- bounds -------------------------------------------------------------------------------

  // Moves and/or resizes; sends WM_MOVE and WM_SIZE. Returns false when the surface cannot grow.
  bool SetBounds(Window* w, RECT nr, bool redraw, bool notifyBackend);

  // ---- destruction --------------------------------------------------------------------------

  // First phase: WM_DESTROY to the window and then to its children, owned windows destroyed
  // before. Each window is marked so that re-entrant DestroyWindow calls do nothing.
  void NotifyDestroy(HWND h);
  // Second phase: frees the window and its subtree without calling out, except the backend.
  void Free(HWND h);
  bool DestroyWindowImpl(HWND h);

  // ---- input --------------------------------------------------------------------------------

  WPARAM MouseKeys() const;
  Window* Deepest(Window* w, POINT local) const;
  Window* HitTopLevel(Window* t, POINT screen) const;
  Window* Hit(POINT screen) const;
  // The window that mouse input at this point goes to, before capture: nullptr when the window
  // under the cursor or one of its ancestors is disabled.
  static Window* MouseTarget(Window* hit) { return hit && EnabledChain(hit) ? hit : nullptr; }
  LPARAM ClientLParam(Window* w, POINT screen) const;
  void MouseMoveTo(POINT screen, Window* hit);
  void Raise(Window* top);
  void Button(int button, bool down);
  HWND KeyTarget() const;

  // ---- queue --------------------------------------------------------------------------------

  bool MatchWindow(HWND mh, HWND filter) const;
  static bool MatchRange(UINT m, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return m >= first && m <= last;
  }
  bool TakeFrom(std::deque<MSG>& q, MSG* out, HWND filter, UINT first, UINT last, bool remove);
  // Parents before children, and siblings bottom first, so that overlapping siblings that do
  // not clip each other end up showing the upper one.
  Window* FindPaint(Window* w, HWND filter) const;
  bool TimerMatches(const Timer& t, HWND filter, UINT first, UINT last) const;
  bool Peek(MSG* out, HWND filter, UINT first, UINT last, bool remove);
  std::optional<std::uint64_t> NextDeadline(HWND filter, UINT first, UINT last) const;
};

// The window module's way to a desktop's model, which Desktop keeps private.
struct DesktopAccess {
  using Model = Desktop::Impl;
  static Model& Of(const Desktop& d) { return *d.impl_; }
};
using DesktopModel = DesktopAccess::Model;

// The window and its desktop's model, or nulls for an invalid handle.
struct Found {
  Window* w = nullptr;
  DesktopModel* m = nullptr;
  explicit operator bool() const { return w != nullptr; }
};

inline Found Find(HWND h) {
  Window* w = Lookup(h);
  if (!w) return {};
  return {w, &DesktopAccess::Of(*w->desktop)};
}

}  // namespace gdi
