// Input: the mouse, the keyboard, double clicks, capture, focus and activation.
#include <algorithm>
#include <cstdlib>

#include "window/desktop_impl.h"

namespace gdi {

// ---- focus, activation, capture -----------------------------------------------------------------

void Desktop::Impl::SetActive(Window* w, WPARAM how) {
  // The new state is stored before any message goes out, so a handler that asks for the active
  // window already sees the new one.
  HWND next = w ? w->handle : nullptr;
  if (next == active) return;
  HWND old = active;
  active = next;
  if (Get(old)) Send(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(next));
  // Looked up only now, since the handler that just ran for the old window may have destroyed this
  // one.
  if (Get(next)) Send(next, WM_ACTIVATE, how, LPARAM(old));
}

bool Desktop::Impl::Activatable(const Window* w) {
  return w && w->topLevel() && w->visible && w->enabled && !w->destroying && !(w->exStyle & WS_EX_NOACTIVATE);
}

void Desktop::Impl::ActivateNext(HWND gone, HWND owner) {
  // A usable owner is preferred even if it is a popup. The search below skips popups, and since
  // topLevels runs top first, it takes the highest match. With no candidate, SetActive(nullptr)
  // leaves no window active.
  Window* next = Activatable(Get(owner)) ? Get(owner) : nullptr;
  if (!next)
    for (Window* t : topLevels)
      if (t->handle != gone && Activatable(t) && !(t->style & WS_POPUP)) {
        next = t;
        break;
      }
  SetActive(next, WA_ACTIVE);
}

void Desktop::Impl::SetFocusTo(HWND h) {
  if (h == focus) return;
  HWND old = focus;
  focus = h;
  if (Get(old)) Send(old, WM_KILLFOCUS, WPARAM(h), 0);
  if (Get(h)) Send(h, WM_SETFOCUS, WPARAM(old), 0);
  // Passes the current focus rather than h, because either handler above may have moved the focus
  // again through a nested call.
  d.backend().FocusChanged(focus);
}

// Covers the whole subtree: hiding a parent also takes focus and capture from a child inside it.
// Other windows keep theirs.
void Desktop::Impl::DropInputFrom(Window* w) {
  if (Window* f = Get(focus); f && IsSelfOrDescendant(w, f)) SetFocusTo(nullptr);
  if (Window* c = Get(capture); c && IsSelfOrDescendant(w, c)) {
    capture = nullptr;
    d.backend().SetCapture(nullptr);
  }
}

// ---- mouse and keyboard -------------------------------------------------------------------------

WPARAM Desktop::Impl::MouseKeys() const {
  WPARAM k = 0;
  if (buttons[0]) k |= MK_LBUTTON;
  if (buttons[1]) k |= MK_RBUTTON;
  if (buttons[2]) k |= MK_MBUTTON;
  if (keys[VK_SHIFT]) k |= MK_SHIFT;
  if (keys[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

// Children are stored top first, so the first visible one whose shape holds the point wins.
// Disabled children are found too; MouseTarget rejects them later, so input does not fall through
// to what lies beneath.
Window* Desktop::Impl::Deepest(Window* w, POINT local) const {
  for (Window* c : w->children) {
    if (!c->visible) continue;
    // Each level shifts the point into the child's own coordinates: (50, 40) over a child at (30,
    // 10) becomes (20, 30).
    POINT cl{local.x - c->rect.left, local.y - c->rect.top};
    if (HitsShape(c, cl)) return Deepest(c, cl);
  }
  return w;
}

Window* Desktop::Impl::HitTopLevel(Window* t, POINT screen) const {
  if (!t->visible) return nullptr;
  POINT local{screen.x - t->rect.left, screen.y - t->rect.top};
  return HitsShape(t, local) ? Deepest(t, local) : nullptr;
}

Window* Desktop::Impl::Hit(POINT screen) const {
  for (Window* t : topLevels)
    if (Window* w = HitTopLevel(t, screen)) return w;
  return nullptr;
}

LPARAM Desktop::Impl::ClientLParam(Window* w, POINT screen) const {
  POINT o = ScreenOrigin(w);
  // Each coordinate is packed into 16 bits. Under capture the point may lie left of or above the
  // window, so receivers must read the halves as signed: -5 travels as 0xFFFB.
  return MAKELPARAM(screen.x - o.x, screen.y - o.y);
}

void Desktop::Impl::MouseMoveTo(POINT screen, Window* hit) {
  cursor = screen;
  Window* target = MouseTarget(hit);
  HWND th = target ? target->handle : nullptr;
  // Hover follows the window under the cursor even during capture, so a leave message can be
  // posted while the moves go to the capturing window.
  if (hover && hover != th && Get(hover)) PostInput(hover, WM_MOUSELEAVE, 0, 0);
  hover = th;
  Window* dest = Get(capture) ? Get(capture) : target;
  if (dest) PostInput(dest->handle, WM_MOUSEMOVE, MouseKeys(), ClientLParam(dest, screen));
}

void Desktop::Impl::Raise(Window* top) {
  if (!topLevels.empty() && topLevels.front() == top) return;
  // Finds the first window of the same band. If that is already this window, neither the order nor
  // the backend needs touching, even when top-most windows lie above it.
  auto band = std::find_if(topLevels.begin(), topLevels.end(),
                           [&](Window* x) { return x->topMost() == top->topMost(); });
  if (band != topLevels.end() && *band == top) return;
  PlaceTop(top);
  d.backend().WindowZOrderChanged(top->handle);
}

void Desktop::Impl::Button(int button, bool down) {
  if (button < 0 || button > 2) return;
  // Recorded before MouseKeys is read, so a press reports its own button as held and a release
  // does not. It is also kept when no window receives the message.
  buttons[button] = down;
  Window* target = Get(capture) ? Get(capture) : MouseTarget(Hit(cursor));
  if (!target) return;
  static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static constexpr UINT kDbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  const std::uint64_t now = d.clock().NowMs();
  UINT msg = down ? kDown[button] : kUp[button];
  if (down) {
    // The second press must match in button and window, and both limits are inclusive. After a
    // press at (100, 100) at 1000 ms, one at (102, 99) at 1500 ms is a double click; at 1501 ms it
    // is not.
    const bool dbl = (target->classStyle & CS_DBLCLKS) && lastDown.button == button &&
                     lastDown.hwnd == target->handle && now - lastDown.time <= kDoubleClickMs &&
                     std::abs(cursor.x - lastDown.pt.x) <= kDoubleClickSlop &&
                     std::abs(cursor.y - lastDown.pt.y) <= kDoubleClickSlop;
    if (dbl) {
      msg = kDbl[button];
      // Forgetting the pair makes a third quick press an ordinary one, which can begin a new
      // double click.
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

HWND Desktop::Impl::KeyTarget() const {
  if (Get(focus)) return focus;
  if (Get(active)) return active;
  return nullptr;
}

HWND Desktop::WindowFromPoint(POINT screen) const {
  Window* w = impl_->Hit(screen);
  return w ? w->handle : nullptr;
}

void Desktop::InjectMouseMove(POINT screen) {
  impl_->MouseMoveTo(screen, impl_->Hit(screen));
}

void Desktop::InjectMouseButton(int button, bool down) {
  impl_->Button(button, down);
}

void Desktop::InjectKey(UINT vk, bool down) {
  Impl& m = *impl_;
  // Read before the state is overwritten, since it tells an auto-repeat from a first press. The
  // mask keeps the index within the 256 entries.
  const bool wasDown = m.keys[vk & 0xFF];
  m.keys[vk & 0xFF] = down;
  HWND target = m.KeyTarget();
  if (!target) return;
  // Low bits hold a repeat count of 1, bit 30 that the key was already down, bit 31 that it is
  // being released. A first press gives 0x00000001, a repeat 0x40000001, a release 0xC0000001.
  std::uint32_t lp = 1;
  if (down && wasDown) lp |= 1u << 30;
  if (!down) lp |= (1u << 30) | (1u << 31);
  m.PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, vk, LPARAM(lp));
}

void Desktop::InjectChar(char ch) {
  HWND target = impl_->KeyTarget();
  // Going through unsigned char prevents sign extension: byte 0xE9 arrives as 233 where char is
  // signed.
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

// Returns the previous focus. nullptr can mean that there was none, or that hwnd was invalid or
// being destroyed.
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
    // Activation runs window procedures, which may destroy hwnd, so it is checked again before it
    // gets the focus.
    if (!m.Get(hwnd)) return old;
  }
  m.SetFocusTo(hwnd);
  return old;
}

HWND Desktop::SetCapture(HWND hwnd) {
  Impl& m = *impl_;
  HWND old = GetCapture();
  // An invalid handle leaves the present capture in place; null releases it.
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

void Desktop::InjectPointerMove(POINT screen, HWND overTopLevel) {
  Impl& m = *impl_;
  Window* hit = nullptr;
  // Only the named window's tree is tested, not the z-order. A point outside its shape counts as
  // over nothing, which ends any hover.
  if (Window* t = m.Get(overTopLevel)) hit = m.HitTopLevel(Impl::Top(t), screen);
  m.MouseMoveTo(screen, hit);
}

void Desktop::NoteExternalActivate(HWND hwnd) {
  Impl& m = *impl_;
  Window* w = m.Get(hwnd);
  // A non-null handle that is not live here is ignored, whereas null means that no window is
  // active any more. The z-order is left as it is.
  if (hwnd && !w) return;
  m.SetActive(w ? Impl::Top(w) : nullptr, WA_ACTIVE);
}

}  // namespace gdi
