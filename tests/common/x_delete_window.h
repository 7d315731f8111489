// The window manager's close request as a client sends it: WM_PROTOCOLS with WM_DELETE_WINDOW.
#pragma once
#include <X11/Xlib.h>

namespace xvfbtest {

// Queues the request; the caller flushes or syncs as its test needs.
inline void SendDeleteWindow(Display* dpy, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &e);
}

}  // namespace xvfbtest
