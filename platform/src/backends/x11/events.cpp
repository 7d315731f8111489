// The server's events into the window model: the pointer, buttons and keys, focus, exposure,
// configuration and the frame, windows destroyed behind our back, and the window manager's client
// messages; the wait for events and timers.
#include <poll.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>
#include "draw/cp1252.h"
#include "draw/rect.h"

// Xlib comes with the backend's header: after all of ours.
#include "backends/x11/x11_backend.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace gdi::x11 {
namespace {

using detail::RectContains;
using detail::RectEmpty;
using detail::RectUnion;

// The cp1252 byte of a keysym outside Latin-1, 0 when it has none.
unsigned char Cp1252FromKeysym(KeySym ks) {
  char32_t u = 0;
  if (ks >= 0x01000000 && ks <= 0x0110FFFF)
    u = char32_t(ks - 0x01000000);
  else if (ks == XK_EuroSign)
    u = 0x20AC;
  if (u < 0x80) return 0;
  return detail::Cp1252FromUnicode(u);
}

constexpr UINT kVkInsert = 0x2D, kVkF1 = 0x70;

UINT VirtualKeyFromKeysym(KeySym ks) {
  if (ks >= XK_a && ks <= XK_z) return UINT('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return UINT('A' + (ks - XK_A));
  if (ks >= XK_0 && ks <= XK_9) return UINT('0' + (ks - XK_0));
  if (ks >= XK_F1 && ks <= XK_F12) return UINT(kVkF1 + (ks - XK_F1));
  switch (ks) {
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return VK_TAB;
    case XK_Return:
    case XK_KP_Enter:
      return VK_RETURN;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_space:
    case XK_KP_Space:
      return VK_SPACE;
    case XK_BackSpace:
      return VK_BACK;
    case XK_Delete:
    case XK_KP_Delete:
      return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert:
      return kVkInsert;
    case XK_Left:
    case XK_KP_Left:
      return VK_LEFT;
    case XK_Up:
    case XK_KP_Up:
      return VK_UP;
    case XK_Right:
    case XK_KP_Right:
      return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down:
      return VK_DOWN;
    case XK_Home:
    case XK_KP_Home:
      return VK_HOME;
    case XK_End:
    case XK_KP_End:
      return VK_END;
    case XK_Prior:
    case XK_KP_Prior:
      return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
      return VK_NEXT;
    case XK_Shift_L:
    case XK_Shift_R:
      return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
      return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return VK_MENU;
    default:
      return 0;
  }
}

constexpr int kEventBatch = 256;

}  // namespace

void X11Backend::WarpPointer(POINT pt) {
  XWarpPointer(dpy_, 0, root_, 0, 0, 0, 0, ClampCoord(pt.x), ClampCoord(pt.y));
}

bool X11Backend::WaitForEvents(std::optional<std::uint64_t> deadlineMs) {
  XFlush(dpy_);
  for (;;) {
    if (XPending(dpy_) > 0) {
      ProcessPending();
      return true;
    }
    int timeout = -1;
    if (deadlineMs) {
      std::uint64_t now = view_.NowMs();
      if (now >= *deadlineMs) return true;
      timeout = int(std::min<std::uint64_t>(*deadlineMs - now, INT_MAX));
    }
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    int r = poll(&p, 1, timeout);
    if (r < 0 && errno != EINTR) {
      std::fprintf(stderr, "nimbhint: waiting for the X display failed: %s\n", std::strerror(errno));
      return false;
    }
    if (r == 0) return true;
    // Readable, or hung up: XPending reads, and a closed connection ends in OnXIOError.
  }
}

void X11Backend::ProcessPending() {
  // A bounded batch: a flood of motion must not keep timers and painting waiting.
  for (int n = 0; n < kEventBatch && XPending(dpy_) > 0; ++n) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    Handle(ev);
  }
  for (auto& [hwnd, w] : wins_) {
    if (RectEmpty(w.exposed)) continue;
    RECT rc = w.exposed;
    w.exposed = RECT{};
    Blit(hwnd, w, rc);
  }
  if (focusLost_) {
    focusLost_ = false;
    if (xFocus_ == 0 && view_.ActiveWindow()) desktop_->NoteExternalActivate(nullptr);
  }
  XFlush(dpy_);
}

// The window the pointer is over: the event's window while the pointer lies in its shape, none
// when a grab reports it elsewhere.
HWND X11Backend::PointerTarget(HWND hwnd, POINT screen) const {
  RECT r = view_.WindowScreenRect(hwnd);
  if (!RectContains(r, screen)) return nullptr;
  std::vector<RECT> rects;
  if (!view_.WindowRegionRects(hwnd, rects)) return hwnd;
  POINT local{screen.x - r.left, screen.y - r.top};
  for (const RECT& rc : rects)
    if (RectContains(rc, local)) return hwnd;
  return nullptr;
}

void X11Backend::Handle(XEvent& ev) {
  if (ev.type == ConfigureNotify && ev.xconfigure.window == root_) {
    screen_ = {ev.xconfigure.width, ev.xconfigure.height};
    return;
  }
  HWND hwnd = FindByXid(ev.xany.window);
  if (!hwnd) return;
  XWin* w = Find(hwnd);
  switch (ev.type) {
    case Expose:
      w->exposed = RectUnion(w->exposed, RECT{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                                              ev.xexpose.y + ev.xexpose.height});
      break;
    case MotionNotify: {
      // Only the newest of a run of motions on the same window matters.
      XEvent next;
      while (XEventsQueued(dpy_, QueuedAlready) > 0) {
        XPeekEvent(dpy_, &next);
        if (next.type != MotionNotify || next.xmotion.window != ev.xmotion.window) break;
        XNextEvent(dpy_, &ev);
      }
      POINT pt{ev.xmotion.x_root, ev.xmotion.y_root};
      desktop_->InjectPointerMove(pt, PointerTarget(hwnd, pt));
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      int button = ev.xbutton.button == Button1   ? 0
                   : ev.xbutton.button == Button3 ? 1
                   : ev.xbutton.button == Button2 ? 2
                                                  : -1;
      if (button < 0) break;  // wheel and extra buttons
      POINT pt{ev.xbutton.x_root, ev.xbutton.y_root};
      desktop_->InjectPointerMove(pt, PointerTarget(hwnd, pt));
      desktop_->InjectMouseButton(button, ev.type == ButtonPress);
      break;
    }
    case EnterNotify: {
      POINT pt{ev.xcrossing.x_root, ev.xcrossing.y_root};
      desktop_->InjectPointerMove(pt, PointerTarget(hwnd, pt));
      break;
    }
    case LeaveNotify:
      // Where the pointer went next, another of our windows reports with its EnterNotify.
      if (ev.xcrossing.detail != NotifyInferior)
        desktop_->InjectPointerMove(POINT{ev.xcrossing.x_root, ev.xcrossing.y_root}, nullptr);
      break;
    case KeyPress:
    case KeyRelease:
      HandleKey(hwnd, ev.xkey);
      break;
    case ConfigureNotify:
      HandleConfigure(hwnd, *w, ev.xconfigure);
      break;
    case ReparentNotify:
      w->parent = ev.xreparent.parent;
      break;
    case MapNotify:
      w->viewable = true;
      // Without a window manager nobody else hands the keyboard to a newly shown form.
      if (!w->overrideRedirect && w->parent == root_ && view_.ActiveWindow() == hwnd) RequestFocus(w->xid);
      break;
    case UnmapNotify:
      // Also when the window manager iconifies the window: the model keeps it shown, and the
      // server exposes it again when it is restored.
      w->viewable = false;
      break;
    case PropertyNotify:
      if (ev.xproperty.atom == atoms_[kNetFrameExtents]) ReadFrameExtents(hwnd, *w);
      break;
    case DestroyNotify: {
      // Another client destroyed the window: ours are forgotten before we destroy them. A fresh
      // window takes its place, so that the model keeps a window on the server, and a form is
      // asked to close as when the user closes it; closing the main form ends the program.
      if (ev.xdestroywindow.window != w->xid) break;
      const bool form = !w->overrideRedirect;
      if (xFocus_ == w->xid) xFocus_ = 0;
      byXid_.erase(w->xid);
      wins_.erase(hwnd);
      WindowCreated(hwnd);
      if (form) desktop_->PostMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    }
    case ClientMessage:
      if (ev.xclient.message_type == atoms_[kWmProtocols] && ev.xclient.format == 32) {
        Atom protocol = Atom(ev.xclient.data.l[0]);
        if (protocol == atoms_[kWmDeleteWindow]) {
          desktop_->PostMessageA(hwnd, WM_CLOSE, 0, 0);
        } else if (protocol == atoms_[kNetWmPing]) {
          ev.xclient.window = root_;
          XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
        }
      }
      break;
    case FocusIn:
      if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyPointerRoot ||
          ev.xfocus.detail == NotifyDetailNone || w->overrideRedirect)
        break;
      xFocus_ = w->xid;
      focusLost_ = false;
      // Events carry the serial of the request the server was at: before our latest focus
      // request they are stale, and the FocusIn made by that request answers it.
      if (ev.xfocus.serial < focusRequestSerial_ ||
          (ev.xfocus.serial == focusRequestSerial_ && w->xid == focusRequested_))
        break;
      if (view_.ActiveWindow() != hwnd) desktop_->NoteExternalActivate(hwnd);
      break;
    case FocusOut:
      if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyPointerRoot ||
          ev.xfocus.detail == NotifyDetailNone || ev.xfocus.detail == NotifyInferior ||
          ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab)
        break;
      if (xFocus_ == w->xid) {
        xFocus_ = 0;
        // Settled at the end of the batch: the focus may come to another of ours. Leaving as our
        // latest focus request moves the focus is our own move; before it, the report is stale.
        focusLost_ = ev.xfocus.serial > focusRequestSerial_;
      }
      break;
    default:
      break;
  }
}

void X11Backend::HandleKey(HWND, XKeyEvent& ev) {
  char buf[32];
  KeySym ks = 0;
  int n = XLookupString(&ev, buf, sizeof buf, &ks, nullptr);
  // Letters map to their key whatever the shift state.
  KeySym base = XLookupKeysym(&ev, 0);
  UINT vk = VirtualKeyFromKeysym(base);
  if (!vk) vk = VirtualKeyFromKeysym(ks);
  bool down = ev.type == KeyPress;
  if (vk) desktop_->InjectKey(vk, down);
  if (!down) return;
  if (n == 0) {
    if (unsigned char c = Cp1252FromKeysym(ks)) desktop_->InjectChar(char(c));
    return;
  }
  for (int i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)buf[i];
    // Delete has no character on the classic desktop; Latin-1 has none at 0x80..0x9F.
    if (c == 0x7F || (c >= 0x80 && c < 0xA0)) continue;
    desktop_->InjectChar(char(c));
  }
}

void X11Backend::HandleConfigure(HWND hwnd, XWin& w, const XConfigureEvent& ev) {
  if (w.overrideRedirect || ev.serial < w.configureSerial) return;
  // A window manager may send a synthetic event for a window it has not taken over yet (Openbox
  // does while it answers the frame extents request); it describes no real place.
  if (ev.send_event && w.parent == root_ && !w.viewable) return;
  int x = ev.x, y = ev.y;
  // A synthetic event from the window manager speaks in root coordinates; a real one is relative
  // to the parent, which is the frame once the window manager reparented us.
  if (!ev.send_event && w.parent != root_) {
    Window child = 0;
    if (!XTranslateCoordinates(dpy_, w.xid, root_, 0, 0, &x, &y, &child)) return;
  }
  RECT r{x, y, x + ev.width, y + ev.height};
  if (r != view_.WindowScreenRect(hwnd)) desktop_->NoteExternalBounds(hwnd, r);
}

}  // namespace gdi::x11
