// The onlooker's connection, in Xlib.
#include "xvfb_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace x11test {

Probe::Probe(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
  if (dpy_) root_ = DefaultRootWindow(dpy_);
}

Probe::~Probe() {
  if (dpy_) XCloseDisplay(dpy_);
}

gdi::Surface Probe::Grab(gdi::RECT box) const {
  XSync(dpy_, False);
  const int w = box.right - box.left, h = box.bottom - box.top;
  gdi::Surface out;
  if (w <= 0 || h <= 0) return out;
  XImage* img = XGetImage(dpy_, root_, box.left, box.top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return out;
  out = gdi::Surface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.set(x, y, std::uint32_t(XGetPixel(img, x, y) & 0xFFFFFF));
  XDestroyImage(img);
  return out;
}

std::vector<XWindow> Probe::TopLevels() const {
  Window rootRet = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<XWindow> out;
  XSync(dpy_, False);
  if (XQueryTree(dpy_, root_, &rootRet, &parent, &kids, &n)) out.assign(kids, kids + n);
  if (kids) XFree(kids);
  return out;
}

std::string Probe::Name(XWindow w) const {
  char* name = nullptr;
  std::string out;
  if (XFetchName(dpy_, w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

XWindow Probe::FindNamed(const std::string& name) const {
  for (XWindow w : TopLevels())
    if (Name(w) == name) return w;
  return 0;
}

std::optional<WindowInfo> Probe::Info(XWindow w) const {
  XWindowAttributes a{};
  XSync(dpy_, False);
  // A window destroyed meanwhile makes a BadWindow error; the default handler would exit.
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Status ok = XGetWindowAttributes(dpy_, w, &a);
  XSync(dpy_, False);
  XSetErrorHandler(old);
  if (!ok) return std::nullopt;
  return WindowInfo{a.x, a.y, a.width, a.height, a.override_redirect != 0, a.map_state == IsViewable};
}

XWindow Probe::FindPopupAt(const gdi::RECT& box) const {
  for (XWindow w : TopLevels()) {
    auto a = Info(w);
    if (a && a->overrideRedirect && a->x == box.left && a->y == box.top && a->width == box.right - box.left &&
        a->height == box.bottom - box.top)
      return w;
  }
  return 0;
}

std::vector<gdi::RECT> Probe::Shape(XWindow w, ShapeKind kind) const {
  int count = 0, ordering = 0;
  std::vector<gdi::RECT> out;
  XSync(dpy_, False);
  XRectangle* r = XShapeGetRectangles(dpy_, w, kind == ShapeKind::Bounding ? ShapeBounding : ShapeInput,
                                      &count, &ordering);
  for (int i = 0; i < count; ++i) out.push_back({r[i].x, r[i].y, r[i].x + r[i].width, r[i].y + r[i].height});
  if (r) XFree(r);
  return out;
}

void Probe::SendDeleteWindow(XWindow w) const {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, w, False, NoEventMask, &e);
  XSync(dpy_, False);
}

void Probe::DestroyWindow(XWindow w) const {
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
}

}  // namespace x11test
