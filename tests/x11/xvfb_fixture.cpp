// The onlooker's connection, in Xlib.
#include "xvfb_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <algorithm>
#include "x_delete_window.h"

namespace x11test {

namespace {

// Selecting events on a window another client destroyed meanwhile makes a BadWindow error; the
// default handler would end the test.
int IgnoreErrors(Display*, XErrorEvent*) {
  // Xlib ignores this value; that the handler returns at all is what lets the process go on.
  return 0;
}

// A null result is how Drain knows to leave an event out of its notes. Extension events have no
// fixed number, so they cannot be listed here.
const char* EventName(int type) {
  switch (type) {
    case CreateNotify:
      return "CreateNotify";
    case DestroyNotify:
      return "DestroyNotify";
    case MapNotify:
      return "MapNotify";
    case UnmapNotify:
      return "UnmapNotify";
    case ReparentNotify:
      return "ReparentNotify";
    case ConfigureNotify:
      return "ConfigureNotify";
    case PropertyNotify:
      return "PropertyNotify";
    case ClientMessage:
      return "ClientMessage";
    case GravityNotify:
      return "GravityNotify";
    case CirculateNotify:
      return "CirculateNotify";
    default:
      return nullptr;
  }
}

// Note drops the oldest line beyond this count, so a long wait keeps only its latest events for
// the failure message.
constexpr std::size_t kSeenLines = 40;

// Other clients' windows go away when those clients like, also between the onlooker's finding a
// window and its next question about it (a window manager destroys a frame it no longer needs):
// the answer is then "no such window", not the end of the test process, which is what Xlib's
// default handler makes of any error. Errors of other connections, and other errors of the
// onlooker's, go where they went before.
std::vector<Display*> g_probes;
// The handler that was in place before OnProbeError; what OnProbeError does not swallow goes to
// it.
XErrorHandler g_beforeProbes = nullptr;

// Both conditions must hold: the display is a live Probe's, and the error says that the window is
// gone. A BadMatch on a Probe's connection, say, is still passed on.
int OnProbeError(Display* dpy, XErrorEvent* e) {
  const bool probe = std::find(g_probes.begin(), g_probes.end(), dpy) != g_probes.end();
  if (probe && (e->error_code == BadWindow || e->error_code == BadDrawable)) return 0;
  return g_beforeProbes ? g_beforeProbes(dpy, e) : 0;
}

}  // namespace

// A failed connection leaves dpy_ null and everything else untouched; the destructor then has
// nothing to undo.
Probe::Probe(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
  if (!dpy_) return;
  g_probes.push_back(dpy_);
  // Error handlers are process-wide. For a second Probe the call returns OnProbeError itself;
  // storing that would make OnProbeError call itself without end, so only a different handler is
  // remembered.
  if (XErrorHandler before = XSetErrorHandler(OnProbeError); before != OnProbeError) g_beforeProbes = before;
  root_ = DefaultRootWindow(dpy_);
  // The first mask reports the root's children being created, mapped, moved, reparented or
  // destroyed; the second reports root properties, where a window manager announces itself.
  XSelectInput(dpy_, root_, SubstructureNotifyMask | PropertyChangeMask);
  int errorBase = 0;
  // -1 stands for a server without XFixes; WatchSelection and Drain test for it before they use
  // the extension.
  if (!XFixesQueryExtension(dpy_, &fixesEventBase_, &errorBase)) fixesEventBase_ = -1;
  // The server has the event selection before the constructor returns, so a window created from
  // now on is reported.
  XSync(dpy_, False);
}

Probe::~Probe() {
  if (!dpy_) return;
  // The entry goes before the display is closed: the list must hold open connections only, since a
  // later one could get the same address.
  g_probes.erase(std::find(g_probes.begin(), g_probes.end(), dpy_));
  XCloseDisplay(dpy_);
}

// Selecting input replaces this connection's earlier mask for the window. Calling this on the root
// would therefore lose the substructure events the constructor asked for.
void Probe::Watch(XWindow w) {
  XErrorHandler old = XSetErrorHandler(IgnoreErrors);
  XSelectInput(dpy_, w, StructureNotifyMask | PropertyChangeMask);
  // X errors arrive later than the request that caused them. The round trip brings a BadWindow in
  // while IgnoreErrors is still installed; without it the error would reach the restored handler.
  XSync(dpy_, False);
  XSetErrorHandler(old);
}

void Probe::WatchSelection(const std::string& selection) {
  if (fixesEventBase_ < 0) return;
  // Ownership can end without a new owner, through the owner's window being destroyed or its
  // client disconnecting, so all three changes are asked for. Each one wakes Await.
  XFixesSelectSelectionInput(dpy_, root_, XInternAtom(dpy_, selection.c_str(), False),
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XSync(dpy_, False);
}

void Probe::Note(const std::string& line) {
  seen_.push_back(line);
  if (seen_.size() > kSeenLines) seen_.pop_front();
}

std::string Probe::Seen() const {
  std::string out = seen_.empty() ? "no events came" : "the latest events:";
  for (const std::string& line : seen_) out += "\n  " + line;
  return out;
}

void Probe::Drain() {
  // XPending flushes the requests and reads what has arrived without blocking, so XNextEvent
  // always finds an event here. Events that Watch brings in below are handled by the same loop.
  while (XPending(dpy_) > 0) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    char id[64];
    // For structure events this field is the window the event was selected on, often the root, not
    // the one it is about. The cases below overwrite it where the two can differ.
    std::snprintf(id, sizeof id, " 0x%lx", ev.xany.window);
    // The server assigns the extension's event numbers at run time, so this test comes before
    // EventName, which would return null and have the event skipped.
    if (fixesEventBase_ >= 0 && ev.type == fixesEventBase_ + XFixesSelectionNotify) {
      const auto& sel = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
      char* name = XGetAtomName(dpy_, sel.selection);
      std::snprintf(id, sizeof id, " owner 0x%lx", sel.owner);
      Note(std::string("selection ") + (name ? name : "?") + id);
      if (name) XFree(name);
      continue;
    }
    const char* type = EventName(ev.type);
    if (!type) continue;
    std::string line = type;
    switch (ev.type) {
      case CreateNotify:
        // A new child of the root (a frame, a form, a pop-up): its own events count too.
        Watch(ev.xcreatewindow.window);
        std::snprintf(id, sizeof id, " 0x%lx", ev.xcreatewindow.window);
        break;
      case ReparentNotify:
        // A form taken into a window manager's frame: its root-level CreateNotify may have come
        // before this connection existed.
        Watch(ev.xreparent.window);
        std::snprintf(id, sizeof id, " 0x%lx into 0x%lx", ev.xreparent.window, ev.xreparent.parent);
        break;
      case MapNotify:
        std::snprintf(id, sizeof id, " 0x%lx", ev.xmap.window);
        break;
      case UnmapNotify:
        std::snprintf(id, sizeof id, " 0x%lx", ev.xunmap.window);
        break;
      case DestroyNotify:
        std::snprintf(id, sizeof id, " 0x%lx", ev.xdestroywindow.window);
        break;
      case ConfigureNotify:
        // Reads like "585x275+215+144". Sent events are marked because a window manager's
        // synthetic ones carry root coordinates, while the server's own are relative to the
        // parent.
        std::snprintf(id, sizeof id, " 0x%lx %dx%d%+d%+d%s", ev.xconfigure.window, ev.xconfigure.width,
                      ev.xconfigure.height, ev.xconfigure.x, ev.xconfigure.y,
                      ev.xconfigure.send_event ? " (sent)" : "");
        break;
      case PropertyNotify: {
        char* name = XGetAtomName(dpy_, ev.xproperty.atom);
        line += std::string(" ") + (name ? name : "?") +
                (ev.xproperty.state == PropertyDelete ? " deleted on" : " on");
        if (name) XFree(name);
        break;
      }
      default:
        break;
    }
    Note(line + id);
  }
}

// Calls done() after each batch of events until it holds or kSafetyNetMs has passed. It may run
// many times, so it must bear repeating. The optional fd, such as a child's exit descriptor, only
// wakes the loop: done() has to check for itself what happened there.
bool Probe::Await(const std::function<bool()>& done, int fd) {
  const std::uint64_t end = NowMs() + kSafetyNetMs;
  for (;;) {
    Drain();
    if (done()) return true;
    // done() asks the server, and replies may bring events along into Xlib's queue: those count
    // before the socket is waited on.
    if (XQLength(dpy_) > 0) continue;
    const std::uint64_t now = NowMs();
    // One last look, so that a change arriving just as the time ran out still counts.
    if (now >= end) {
      Drain();
      return done();
    }
    // Sleeps for the time left at most. With no fd only the first entry is polled; an interrupted
    // poll just goes round again.
    pollfd p[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(p, fd >= 0 ? 2 : 1, int(end - now)) > 0 && fd >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
      Note("the awaited file descriptor became readable");
      // Left in the set, a descriptor that stays readable would make every later poll return at
      // once and turn the wait into a busy loop.
      fd = -1;  // it stays readable: once is enough
    }
  }
}

// The box is in root coordinates with right and bottom exclusive: {215, 144, 800, 419} gives 585
// by 275 pixels. Reading from the root yields what is visible there, overlapping windows included.
// The box must lie on the screen: otherwise the server answers BadMatch, which OnProbeError does
// not swallow.
gdi::Surface Probe::Grab(gdi::RECT box) const {
  XSync(dpy_, False);
  const int w = box.right - box.left, h = box.bottom - box.top;
  gdi::Surface out;
  if (w <= 0 || h <= 0) return out;
  XImage* img = XGetImage(dpy_, root_, box.left, box.top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return out;
  out = gdi::Surface(w, h);
  // Only the low 24 bits are kept, so anything above the colour cannot make two grabs differ.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.set(x, y, std::uint32_t(XGetPixel(img, x, y) & 0xFFFFFF));
  XDestroyImage(img);
  return out;
}

gdi::Surface Probe::GrabScreen() const {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy_, root_, &a)) return {};
  return Grab({0, 0, a.width, a.height});
}

// The server lists children from the bottom of the stack to the top, and callers compare positions
// in this order.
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

// Looks at the root's children and at their children, because a framed form is no longer a
// top-level window itself. The lowest match in the stack wins; 0 means none.
XWindow Probe::FindNamed(const std::string& name) const {
  for (XWindow w : TopLevels()) {
    if (Name(w) == name) return w;
    Window rootRet = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindow found = 0;
    if (XQueryTree(dpy_, w, &rootRet, &parent, &kids, &n))
      for (unsigned i = 0; i < n && !found; ++i)
        if (Name(kids[i]) == name) found = kids[i];
    if (kids) XFree(kids);
    // Lets outstanding errors arrive before the process-wide handler is put back.
    XSync(dpy_, False);
    XSetErrorHandler(old);
    if (found) return found;
  }
  return 0;
}

// A window's own x and y are relative to its parent, which may be a frame, so its origin is
// translated to the root. A window that is gone gives an all-zero box.
gdi::RECT Probe::RootBox(XWindow w) const {
  auto a = Info(w);
  if (!a) return {};
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
  return {x, y, x + a->width, y + a->height};
}

// Climbs until the parent is the root. An unframed window is its own result, which is how callers
// tell whether it was framed; 0 means a window on the way no longer exists.
XWindow Probe::TopLevelOf(XWindow w) const {
  for (;;) {
    Window rootRet = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &rootRet, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root_ || !parent) return w;
    w = parent;
  }
}

std::vector<std::string> Probe::AtomNames(XWindow w, const char* property) const {
  std::vector<std::string> out;
  for (unsigned long a : Cardinals(w, property, "ATOM")) {
    char* name = XGetAtomName(dpy_, Atom(a));
    if (name) {
      out.push_back(name);
      XFree(name);
    }
  }
  return out;
}

// Empty when the property is missing, has another type or format, or the window is gone; callers
// cannot tell these apart. At most 1024 items are read.
std::vector<unsigned long> Probe::Cardinals(XWindow w, const char* property, const char* type) const {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  XSync(dpy_, False);
  if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1024, False,
                         XInternAtom(dpy_, type, False), &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib hands out 32-bit items as an array of C longs, 8 bytes each on 64-bit Linux, so
    // stepping by a 32-bit type would misread them.
    const long* v = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back((unsigned long)v[i]);
  }
  if (data) XFree(data);
  return out;
}

XWindow Probe::TransientFor(XWindow w) const {
  Window owner = 0;
  XSync(dpy_, False);
  return XGetTransientForHint(dpy_, w, &owner) ? owner : 0;
}

// A window without WM_STATE also gives false, so "not iconic" alone does not mean that it is
// shown.
bool Probe::Iconic(XWindow w) const {
  const std::vector<unsigned long> state = Cardinals(w, "WM_STATE", "WM_STATE");
  return !state.empty() && state[0] == IconicState;
}

// Replaces the whole resource text. Xlib reads it when a client connects, so set it before
// starting the program that should see it.
void Probe::SetResources(const std::string& text) const {
  XChangeProperty(dpy_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  XSync(dpy_, False);
}

namespace {
// The event names the window it concerns but goes to the root, with the masks under which a window
// manager listens. Without one, nobody acts on it.
void SendToRoot(Display* dpy, Window root, Window w, const char* message, long a0, long a1 = 0) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, message, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a0;
  e.xclient.data.l[1] = a1;
  XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
  XSync(dpy, False);
}
}  // namespace

void Probe::RequestClose(XWindow w) const {
  SendToRoot(dpy_, root_, w, "_NET_CLOSE_WINDOW", CurrentTime, 2);  // 2: a pager or task list asks
}

// Here the source indication comes first and the time second, the reverse of the close message's
// order.
void Probe::RequestActivate(XWindow w) const {
  SendToRoot(dpy_, root_, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

// This too is only a request to the window manager; callers wait for Iconic to see it carried out.
void Probe::RequestIconify(XWindow w) const {
  XIconifyWindow(dpy_, w, DefaultScreen(dpy_));
  XSync(dpy_, False);
}

XWindow Probe::CreateOtherWindow(const std::string& name, int x, int y, int width, int height) const {
  const Window w = XCreateSimpleWindow(dpy_, root_, x, y, unsigned(width), unsigned(height), 0, 0, 0xFFFFFF);
  if (!w) return 0;
  XStoreName(dpy_, w, name.c_str());
  XSizeHints* hints = XAllocSizeHints();
  // Marks the position as chosen by the user, so that a window manager keeps it instead of placing
  // the window itself. Name and hints are set before mapping, since it reads them when it takes
  // the window over.
  hints->flags = USPosition | PPosition;
  hints->x = x;
  hints->y = y;
  XSetWMNormalHints(dpy_, w, hints);
  XFree(hints);
  XMapWindow(dpy_, w);
  XSync(dpy_, False);
  return w;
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
  // IsViewable needs every ancestor mapped too, so a form inside a hidden frame counts as not
  // viewable.
  return WindowInfo{a.x,    a.y, a.width, a.height, a.override_redirect != 0, a.map_state == IsViewable,
                    a.depth};
}

// Attributes can be compared directly because a top-level's parent is the root. The match is
// exact, and an unmapped pop-up matches as well.
XWindow Probe::FindPopupAt(const gdi::RECT& box) const {
  for (XWindow w : TopLevels()) {
    auto a = Info(w);
    if (a && a->overrideRedirect && a->x == box.left && a->y == box.top && a->width == box.right - box.left &&
        a->height == box.bottom - box.top)
      return w;
  }
  return 0;
}

// Rectangles are relative to the window's origin, not the root's. A window with no shape set still
// yields one rectangle covering it.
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
  // The qualified name is needed: unqualified, it would find this member function itself.
  xvfbtest::SendDeleteWindow(dpy_, w);
  XSync(dpy_, False);
}

void Probe::DestroyWindow(XWindow w) const {
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
}

bool Probe::SelectionOwned(const std::string& selection) const {
  XSync(dpy_, False);
  return XGetSelectionOwner(dpy_, XInternAtom(dpy_, selection.c_str(), False)) != 0;
}

void Probe::PublishAnimations(bool on) {
  // Made once and never mapped; later calls reuse it and only replace its property.
  if (!settingsOwner_) settingsOwner_ = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
  // Little-endian block: order, serial, one integer setting.
  const std::string name = "Net/EnableAnimations";
  // The name's length goes into a single byte, so it must stay below 256. Here 16 bytes plus a
  // name of 20 make 36, already a multiple of 4, so no padding is added; the closing 8 bytes bring
  // the block to 44.
  std::vector<unsigned char> b = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, (unsigned char)name.size(), 0};
  b.insert(b.end(), name.begin(), name.end());
  while (b.size() % 4) b.push_back(0);
  b.insert(b.end(), {1, 0, 0, 0, (unsigned char)(on ? 1 : 0), 0, 0, 0});
  const Atom settings = XInternAtom(dpy_, "_XSETTINGS_SETTINGS", False);
  XChangeProperty(dpy_, settingsOwner_, settings, settings, 8, PropModeReplace, b.data(), int(b.size()));
  // Ownership is taken after the property is written, so a client that reacts to the new owner
  // finds the settings in place.
  XSetSelectionOwner(dpy_, XInternAtom(dpy_, "_XSETTINGS_S0", False), settingsOwner_, CurrentTime);
  XSync(dpy_, False);
}

std::optional<unsigned long> Probe::Opacity(XWindow w) const {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XSync(dpy_, False);
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const int status = XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_WINDOW_OPACITY", False), 0, 1,
                                        False, XA_CARDINAL, &type, &format, &n, &after, &data);
  XSync(dpy_, False);
  XSetErrorHandler(old);
  std::optional<unsigned long> out;
  // An absent property, or one of another type, gives no value rather than full opacity. The item
  // is read as a long, as in Cardinals.
  if (status == Success && data && n == 1 && format == 32) out = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return out;
}

}  // namespace x11test
