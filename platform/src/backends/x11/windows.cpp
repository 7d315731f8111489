// The X windows that mirror the desktop's top-level windows: their creation on the right visual
// (the 32-bit ARGB one for layered windows under a compositor), mapping and stacking, shapes, the
// properties the window manager reads (titles, size hints, type, state, opacity), the keyboard
// focus, and the window manager's frame extents.
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>
#include "draw/cp1252.h"
#include "draw/rect.h"

// Xlib comes with the backend's header: after all of ours.
#include "backends/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace gdi::x11 {
namespace {

using detail::Cp1252ToUtf8;
using detail::RectEmpty;
using detail::RectIntersect;

// WM_NAME is ISO 8859-1, which agrees with code page 1252 outside 0x80..0x9F.
std::string Cp1252ToLatin1(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if ((unsigned char)c >= 0x80 && (unsigned char)c < 0xA0) c = '?';
  return out;
}

constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                               ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                               KeyReleaseMask | FocusChangeMask | PropertyChangeMask;

}  // namespace

XWin* X11Backend::Find(HWND hwnd) {
  auto it = wins_.find(hwnd);
  return it == wins_.end() ? nullptr : &it->second;
}

HWND X11Backend::FindByXid(Window xid) const {
  auto it = byXid_.find(xid);
  return it == byXid_.end() ? nullptr : it->second;
}

void X11Backend::WindowCreated(HWND hwnd) {
  if (!view_.IsTopLevel(hwnd) || wins_.count(hwnd)) return;
  // A pop-up with a caption is a dialog and belongs to the window manager like any form.
  DWORD style = GetWindowStyle(hwnd);
  bool popup = view_.IsPopup(hwnd) && (style & WS_CAPTION) != WS_CAPTION;
  RECT r = view_.WindowScreenRect(hwnd);

  XSetWindowAttributes a{};
  a.background_pixmap = 0;  // None: the server never clears what we are about to blit
  a.border_pixel = 0;
  a.bit_gravity = NorthWestGravity;
  a.colormap = colormap_;
  a.event_mask = kWindowEvents;
  a.override_redirect = popup ? True : False;
  a.cursor = arrow_;
  unsigned long mask =
      CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask | CWOverrideRedirect | CWCursor;
  XWin w;
  w.overrideRedirect = popup;
  w.parent = root_;
  w.configureSerial = NextRequest(dpy_);
  w.argb = view_.IsLayered(hwnd) && CompositorRunning();
  if (w.argb) {
    a.colormap = argbColormap_;
    a.background_pixel = 0;  // transparent until the first pixels come
    mask = (mask & ~CWBackPixmap) | CWBackPixel;
  }
  w.xid = XCreateWindow(dpy_, root_, ClampCoord(r.left), ClampCoord(r.top), ClampSize(r.right - r.left),
                        ClampSize(r.bottom - r.top), 0, w.argb ? 32 : depth_, InputOutput,
                        w.argb ? argbVisual_ : visual_, mask, &a);

  XWMHints* hints = XAllocWMHints();
  if (hints) {
    hints->flags = InputHint | StateHint;
    hints->input = popup ? False : True;  // hints never take the keyboard focus
    hints->initial_state = NormalState;
    XSetWMHints(dpy_, w.xid, hints);
    XFree(hints);
  }
  XClassHint* cls = XAllocClassHint();
  if (cls) {
    cls->res_name = const_cast<char*>("nimbhint");
    cls->res_class = const_cast<char*>("NimbHint");
    XSetClassHint(dpy_, w.xid, cls);
    XFree(cls);
  }
  Atom protocols[] = {atoms_[kWmDeleteWindow], atoms_[kNetWmPing]};
  XSetWMProtocols(dpy_, w.xid, protocols, 2);
  long pid = long(getpid());
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  if (!popup) SetNormalHints(hwnd, w);
  SetTransientAndType(hwnd, w);
  SetTitle(hwnd, w);

  byXid_[w.xid] = hwnd;
  XWin& stored = wins_[hwnd] = w;
  WindowRegionChanged(hwnd);
  WindowOpacityChanged(hwnd);
  UpdateMapping(hwnd, stored);
}

void X11Backend::WindowDestroyed(HWND hwnd) {
  auto it = wins_.find(hwnd);
  if (it == wins_.end()) return;
  if (xFocus_ == it->second.xid) xFocus_ = 0;
  XDestroyWindow(dpy_, it->second.xid);
  byXid_.erase(it->second.xid);
  wins_.erase(it);
}

void X11Backend::WindowBoundsChanged(HWND hwnd) {
  XWin* w = Find(hwnd);
  if (!w) return;
  RECT r = view_.WindowScreenRect(hwnd);
  if (!w->overrideRedirect) SetNormalHints(hwnd, *w);
  w->configureSerial = NextRequest(dpy_);
  XMoveResizeWindow(dpy_, w->xid, ClampCoord(r.left), ClampCoord(r.top), ClampSize(r.right - r.left),
                    ClampSize(r.bottom - r.top));
  WindowRegionChanged(hwnd);  // the shape sent before was cut to the old size
  UpdateMapping(hwnd, *w);
}

void X11Backend::WindowShown(HWND hwnd, bool) {
  if (XWin* w = Find(hwnd)) UpdateMapping(hwnd, *w);
}

// X has no empty windows: a window of zero width or height stays unmapped while the model shows it.
void X11Backend::UpdateMapping(HWND hwnd, XWin& w) {
  RECT r = view_.WindowScreenRect(hwnd);
  // A layered window shows nothing until its first pixels.
  bool want =
      view_.WindowShownFlag(hwnd) && !RectEmpty(r) && (!view_.IsLayered(hwnd) || view_.LayeredShown(hwnd));
  if (want == w.mapped) return;
  w.mapped = want;
  if (want) {
    if (w.overrideRedirect) {
      XMapRaised(dpy_, w.xid);
    } else {
      SetTransientAndType(hwnd, w);
      RequestFrameExtents(w);
      XMapWindow(dpy_, w.xid);
    }
    RaiseTopMost();
  } else {
    w.viewable = false;
    w.exposed = RECT{};
    if (w.overrideRedirect)
      XUnmapWindow(dpy_, w.xid);
    else
      XWithdrawWindow(dpy_, w.xid, screenNo_);
  }
}

void X11Backend::SetTitle(HWND hwnd, const XWin& w) {
  std::string title = view_.WindowTitle(hwnd);
  std::string latin1 = Cp1252ToLatin1(title), utf8 = Cp1252ToUtf8(title);
  auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  XChangeProperty(dpy_, w.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes(latin1), int(latin1.size()));
  XChangeProperty(dpy_, w.xid, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, bytes(latin1),
                  int(latin1.size()));
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, bytes(utf8),
                  int(utf8.size()));
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmIconName], atoms_[kUtf8String], 8, PropModeReplace, bytes(utf8),
                  int(utf8.size()));
}

// The position is the client area's own (static gravity), as the model stores it; a window without
// a sizing frame keeps its size.
void X11Backend::SetNormalHints(HWND hwnd, const XWin& w) {
  XSizeHints* h = XAllocSizeHints();
  if (!h) return;
  RECT r = view_.WindowScreenRect(hwnd);
  h->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  h->x = r.left;
  h->y = r.top;
  h->width = int(ClampSize(r.right - r.left));
  h->height = int(ClampSize(r.bottom - r.top));
  h->win_gravity = StaticGravity;
  if (!(GetWindowStyle(hwnd) & WS_THICKFRAME)) {
    h->flags |= PMinSize | PMaxSize;
    h->min_width = h->max_width = h->width;
    h->min_height = h->max_height = h->height;
  }
  XSetWMNormalHints(dpy_, w.xid, h);
  XFree(h);
}

void X11Backend::SetTransientAndType(HWND hwnd, const XWin& w) {
  Atom type = atoms_[kNetWmWindowTypeNormal];
  if (w.overrideRedirect) {
    type = atoms_[kNetWmWindowTypeTooltip];
  } else {
    HWND owner = view_.WindowOwner(hwnd);
    HWND ownerTop = owner ? view_.TopLevelOf(owner) : nullptr;
    auto it = ownerTop && ownerTop != hwnd ? wins_.find(ownerTop) : wins_.end();
    // An owner that is not on the screen (the application's hidden window) makes no dialog.
    bool modal = false;
    if (it != wins_.end() && view_.WindowShownFlag(ownerTop)) {
      XSetTransientForHint(dpy_, w.xid, it->second.xid);
      type = atoms_[kNetWmWindowTypeDialog];
      // A dialog whose owner waits (disabled) for it is modal.
      modal = !view_.IsEnabled(ownerTop);
    } else {
      XDeleteProperty(dpy_, w.xid, XA_WM_TRANSIENT_FOR);
      if (GetWindowExStyle(hwnd) & WS_EX_DLGMODALFRAME) type = atoms_[kNetWmWindowTypeDialog];
    }
    Atom states[2];
    int n = 0;
    if (view_.IsTopMost(hwnd)) states[n++] = atoms_[kNetWmStateAbove];
    if (modal) states[n++] = atoms_[kNetWmStateModal];
    if (n)
      XChangeProperty(dpy_, w.xid, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(states), n);
    else
      XDeleteProperty(dpy_, w.xid, atoms_[kNetWmState]);
  }
  XChangeProperty(dpy_, w.xid, atoms_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
}

// Top-most windows (hints) go back above everything else, in the model's order.
void X11Backend::RaiseTopMost() {
  for (HWND h : view_.VisibleTopLevelsBottomUp()) {
    XWin* w = Find(h);
    if (w && w->mapped && view_.IsTopMost(h)) XRaiseWindow(dpy_, w->xid);
  }
}

void X11Backend::WindowZOrderChanged(HWND hwnd) {
  XWin* w = Find(hwnd);
  if (!w || !w->mapped) return;
  std::vector<HWND> order;
  for (HWND h : view_.VisibleTopLevelsBottomUp()) {
    XWin* o = Find(h);
    if (o && o->mapped) order.push_back(h);
  }
  auto pos = std::find(order.begin(), order.end(), hwnd);
  if (pos == order.end()) return;
  if (pos + 1 == order.end()) {
    XRaiseWindow(dpy_, w->xid);
  } else if (pos == order.begin()) {
    XLowerWindow(dpy_, w->xid);
  } else {
    // Through the window manager when it reparented us: siblings must be siblings on the server.
    XWindowChanges ch{};
    ch.sibling = Find(*(pos - 1))->xid;
    ch.stack_mode = Above;
    XReconfigureWMWindow(dpy_, w->xid, screenNo_, CWSibling | CWStackMode, &ch);
  }
  if (!view_.IsTopMost(hwnd)) RaiseTopMost();
}

void X11Backend::WindowRegionChanged(HWND hwnd) {
  XWin* w = Find(hwnd);
  if (!w || !haveShape_) return;
  std::vector<RECT> rects;
  if (!view_.WindowRegionRects(hwnd, rects)) {
    XShapeCombineMask(dpy_, w->xid, ShapeBounding, 0, 0, 0, ShapeSet);
    if (haveInputShape_) XShapeCombineMask(dpy_, w->xid, ShapeInput, 0, 0, 0, ShapeSet);
    return;
  }
  // A layered window's alpha shapes what shows; its region, only what the pointer hits.
  const bool inputOnly = w->argb && haveInputShape_;
  if (inputOnly) XShapeCombineMask(dpy_, w->xid, ShapeBounding, 0, 0, 0, ShapeSet);
  std::vector<XRectangle> xr;
  xr.reserve(rects.size());
  for (const RECT& r : rects) {
    // A window is never larger than 32767 pixels, so clipping there changes nothing visible.
    RECT c = RectIntersect(r, RECT{SHRT_MIN, SHRT_MIN, SHRT_MAX, SHRT_MAX});
    if (RectEmpty(c)) continue;
    xr.push_back(XRectangle{short(c.left), short(c.top), (unsigned short)(c.right - c.left),
                            (unsigned short)(c.bottom - c.top)});
  }
  if (!inputOnly)
    XShapeCombineRectangles(dpy_, w->xid, ShapeBounding, 0, 0, xr.data(), int(xr.size()), ShapeSet, YXBanded);
  if (haveInputShape_)
    XShapeCombineRectangles(dpy_, w->xid, ShapeInput, 0, 0, xr.data(), int(xr.size()), ShapeSet, YXBanded);
}

void X11Backend::WindowTitleChanged(HWND hwnd) {
  if (XWin* w = Find(hwnd)) SetTitle(hwnd, *w);
}

void X11Backend::WindowOpacityChanged(HWND hwnd) {
  XWin* w = Find(hwnd);
  if (!w || !view_.IsLayered(hwnd)) return;
  const unsigned opacity = view_.LayeredOpacity(hwnd);
  if (opacity == 255) {
    XDeleteProperty(dpy_, w->xid, atoms_[kNetWmWindowOpacity]);
    return;
  }
  const unsigned long value = 0x01010101ul * opacity;
  XChangeProperty(dpy_, w->xid, atoms_[kNetWmWindowOpacity], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

void X11Backend::FocusChanged(HWND hwnd) {
  HWND top = hwnd ? view_.TopLevelOf(hwnd) : nullptr;
  XWin* w = top ? Find(top) : nullptr;
  if (!w || w->overrideRedirect || !w->viewable || xFocus_ == w->xid) return;
  // Move the keyboard between our own windows, and take it on a server without a window manager;
  // never take it away from another program.
  bool ours = xFocus_ != 0;
  if (ours || w->parent == root_) RequestFocus(w->xid);
}

void X11Backend::RequestFocus(Window xid) {
  focusRequested_ = xid;
  focusRequestSerial_ = NextRequest(dpy_);
  XSetInputFocus(dpy_, xid, RevertToParent, CurrentTime);
}

// The window manager's frame around a managed window. The window keeps its place and size, frame
// included, so the client window moves and shrinks into it.
void X11Backend::ReadFrameExtents(HWND hwnd, const XWin& w) {
  if (w.overrideRedirect) return;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  RECT widths{};
  if (XGetWindowProperty(dpy_, w.xid, atoms_[kNetFrameExtents], 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 4) {
    const long* v = reinterpret_cast<const long*>(data);
    widths = {LONG(v[0]), LONG(v[2]), LONG(v[1]), LONG(v[3])};  // left, right, top, bottom on the wire
  }
  if (data) XFree(data);
  desktop_->NoteFrameExtents(hwnd, widths);
}

// Asks the window manager to state its frame before the window is mapped, so that the window
// can take its stored place at once (the answer comes as a _NET_FRAME_EXTENTS property).
void X11Backend::RequestFrameExtents(const XWin& w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w.xid;
  e.xclient.message_type = atoms_[kNetRequestFrameExtents];
  e.xclient.format = 32;
  XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
}

}  // namespace gdi::x11
