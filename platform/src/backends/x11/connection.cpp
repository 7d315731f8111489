// The connection to the X server: the visuals, extensions and atoms found when it opens, the
// selections of a compositing manager and an XSETTINGS manager, the cursor image, and the handlers
// of X errors.
//
// Environment: NIMBHINT_X11_DISABLE, a comma-separated list of "shm", "shape", "xfixes", runs as if
// the server lacked those extensions; NIMBHINT_X11_DEBUG=1 reports the extensions found and every X
// error, also those about windows already gone.
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "backends/x11/x_resources.h"
#include "backends/x11/xsettings.h"

// Xlib comes with the backend's header: after all of ours.
#include "backends/x11/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace gdi {
namespace x11 {
namespace {

bool Disabled(const char* extension) {
  const char* v = std::getenv("NIMBHINT_X11_DISABLE");
  if (!v) return false;
  std::string_view list(v), name(extension);
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

bool DebugEnabled() {
  const char* v = std::getenv("NIMBHINT_X11_DEBUG");
  return v && *v && std::strcmp(v, "0") != 0;
}

int* g_trappedError = nullptr;

namespace {

// Requests on windows that the server or the window manager has already destroyed fail
// harmlessly; everything else is worth a line on stderr.
int OnXError(Display* dpy, XErrorEvent* e) {
  if (g_trappedError) {
    *g_trappedError = e->error_code;
    return 0;
  }
  bool stale = e->error_code == BadWindow || e->error_code == BadDrawable;
  if (stale && !DebugEnabled()) return 0;
  char text[256] = "";
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "nimbhint: X error: %s (request %d.%d, resource 0x%lx)\n", text, int(e->request_code),
               int(e->minor_code), e->resourceid);
  return 0;
}

[[noreturn]] int OnXIOError(Display* dpy) {
  std::fprintf(stderr, "nimbhint: lost the connection to the X display \"%s\"; the program ends\n",
               DisplayString(dpy));
  std::fflush(nullptr);
  // The Xlib state is unusable now; static destructors and exit handlers might touch it.
  _exit(1);
}

// A write to a connection the server closed after Xlib last looked at the socket raises SIGPIPE,
// whose default action ends the program before Xlib learns of the broken line. Caught, the write
// fails instead, and the program ends through OnXIOError as on any other lost connection. A
// handler rather than SIG_IGN, so that programs this one starts get the default again; a
// disposition the program chose itself stays.
void CatchBrokenPipes() {
  struct sigaction now {};
  if (sigaction(SIGPIPE, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) return;
  struct sigaction caught {};
  caught.sa_handler = [](int) {};
  sigemptyset(&caught.sa_mask);
  caught.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &caught, nullptr);
}

const char* const kAtomNames[kAtomCount] = {"WM_PROTOCOLS",
                                            "WM_DELETE_WINDOW",
                                            "_NET_WM_PING",
                                            "_NET_WM_NAME",
                                            "_NET_WM_ICON_NAME",
                                            "UTF8_STRING",
                                            "_NET_WM_PID",
                                            "_NET_WM_WINDOW_TYPE",
                                            "_NET_WM_WINDOW_TYPE_NORMAL",
                                            "_NET_WM_WINDOW_TYPE_DIALOG",
                                            "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                            "_NET_WM_STATE",
                                            "_NET_WM_STATE_ABOVE",
                                            "_NET_WM_STATE_MODAL",
                                            "_NET_FRAME_EXTENTS",
                                            "_NET_REQUEST_FRAME_EXTENTS",
                                            "_NET_WM_WINDOW_OPACITY",
                                            "_XSETTINGS_SETTINGS"};

}  // namespace

X11Backend::X11Backend(Display* dpy) : dpy_(dpy) {
  screenNo_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screenNo_);
  XWindowAttributes ra{};
  XGetWindowAttributes(dpy_, root_, &ra);
  screen_ = {ra.width, ra.height};
  XSelectInput(dpy_, root_, StructureNotifyMask);
  // The density the desktop's settings publish; the server's idea of the screen's physical size
  // is often wrong and is not used.
  if (const char* resources = XResourceManagerString(dpy_))
    if (const int dpi = x11::XftDpiFromResources(resources)) ppi_ = dpi;

  visual_ = DefaultVisual(dpy_, screenNo_);
  depth_ = DefaultDepth(dpy_, screenNo_);
  colormap_ = DefaultColormap(dpy_, screenNo_);
  if (visual_->c_class != TrueColor) {
    XVisualInfo vi{};
    if (XMatchVisualInfo(dpy_, screenNo_, 24, TrueColor, &vi)) {
      visual_ = vi.visual;
      depth_ = vi.depth;
      colormap_ = XCreateColormap(dpy_, root_, visual_, AllocNone);
      ownColormap_ = true;
    }
  }
  redMask_ = visual_->red_mask;
  greenMask_ = visual_->green_mask;
  blueMask_ = visual_->blue_mask;
  int bpp = 0, nformats = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy_, &nformats)) {
    for (int i = 0; i < nformats; ++i)
      if (f[i].depth == depth_) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  direct_ = visual_->c_class == TrueColor && redMask_ == 0xFF0000 && greenMask_ == 0xFF00 &&
            blueMask_ == 0xFF && bpp == 32;

  Pixmap probe = XCreatePixmap(dpy_, root_, 1, 1, unsigned(depth_));
  gc_ = XCreateGC(dpy_, probe, 0, nullptr);
  XFreePixmap(dpy_, probe);
  arrow_ = XCreateFontCursor(dpy_, XC_left_ptr);

  const std::uint32_t probeWord = 1;
  const int hostOrder = *reinterpret_cast<const unsigned char*>(&probeWord) == 1 ? LSBFirst : MSBFirst;
  hostOrderMatches_ = ImageByteOrder(dpy_) == hostOrder;
  haveShm_ = !Disabled("shm") && XShmQueryExtension(dpy_);

  int ev = 0, err = 0, major = 0, minor = 0;
  if (!Disabled("shape") && XShapeQueryExtension(dpy_, &ev, &err) &&
      XShapeQueryVersion(dpy_, &major, &minor)) {
    haveShape_ = true;
    haveInputShape_ = major > 1 || (major == 1 && minor >= 1);
  }
  if (!Disabled("xfixes") && XFixesQueryExtension(dpy_, &ev, &err)) {
    major = 1, minor = 0;
    haveXFixes_ = XFixesQueryVersion(dpy_, &major, &minor) && major >= 1;
  }
  unsigned bw = 0, bh = 0;
  if (XQueryBestCursor(dpy_, root_, 32, 32, &bw, &bh) && bw > 0 && bh > 0 && bh <= 256) {
    cursorWidth_ = int(bw);
    cursorHeight_ = int(bh);
  }
  XInternAtoms(dpy_, const_cast<char**>(kAtomNames), kAtomCount, False, atoms_);
  const std::string screenSuffix = std::to_string(screenNo_);
  compositorSelection_ = XInternAtom(dpy_, ("_NET_WM_CM_S" + screenSuffix).c_str(), False);
  settingsSelection_ = XInternAtom(dpy_, ("_XSETTINGS_S" + screenSuffix).c_str(), False);
  XVisualInfo argb{};
  if (XMatchVisualInfo(dpy_, screenNo_, 32, TrueColor, &argb) && argb.red_mask == 0xFF0000 &&
      argb.green_mask == 0xFF00 && argb.blue_mask == 0xFF) {
    argbVisual_ = argb.visual;
    argbColormap_ = XCreateColormap(dpy_, root_, argbVisual_, AllocNone);
    Pixmap probe32 = XCreatePixmap(dpy_, root_, 1, 1, 32);
    argbGc_ = XCreateGC(dpy_, probe32, 0, nullptr);
    XFreePixmap(dpy_, probe32);
  }
  // Held keys repeat as presses only, as a held key does on the classic desktop.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(dpy_, True, &supported);
  if (DebugEnabled())
    std::fprintf(
        stderr, "nimbhint: X11 on \"%s\": shape %d (input %d), xfixes %d, shm %d, direct pixels %d, %d dpi\n",
        DisplayString(dpy_), int(haveShape_), int(haveInputShape_), int(haveXFixes_), int(haveShm_),
        int(direct_), ppi_);
}

X11Backend::~X11Backend() {
  for (auto& [hwnd, w] : wins_) XDestroyWindow(dpy_, w.xid);
  wins_.clear();
  byXid_.clear();
  ReleaseShm();
  if (arrow_) XFreeCursor(dpy_, arrow_);
  if (gc_) XFreeGC(dpy_, gc_);
  if (argbGc_) XFreeGC(dpy_, argbGc_);
  if (argbColormap_) XFreeColormap(dpy_, argbColormap_);
  if (ownColormap_) XFreeColormap(dpy_, colormap_);
  XCloseDisplay(dpy_);
}

bool X11Backend::CompositorRunning() const {
  return argbVisual_ && haveInputShape_ && XGetSelectionOwner(dpy_, compositorSelection_) != 0;
}

bool X11Backend::DesktopAnimations() const {
  const Window owner = XGetSelectionOwner(dpy_, settingsSelection_);
  if (!owner) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The manager may go away between the two requests: a failed read is no setting.
  int error = 0;
  g_trappedError = &error;
  const int status = XGetWindowProperty(dpy_, owner, atoms_[kXSettingsSettings], 0, 1 << 16, False,
                                        atoms_[kXSettingsSettings], &type, &format, &count, &after, &data);
  XSync(dpy_, False);
  g_trappedError = nullptr;
  std::optional<std::int32_t> v;
  if (status == Success && !error && data && format == 8)
    v = detail::XSettingsInteger(std::span<const std::uint8_t>(data, count), "Net/EnableAnimations");
  if (data) XFree(data);
  return v.value_or(0) == 1;
}

CursorInfo X11Backend::Cursor() const {
  if (haveXFixes_) {
    if (XFixesCursorImage* img = XFixesGetCursorImage(dpy_)) {
      CursorInfo c;
      bool sane = img->width > 0 && img->height > 0 && img->width <= 1024 && img->height <= 1024;
      if (sane) {
        c.width = img->width;
        c.height = img->height;
        c.hotSpot = {img->xhot, img->yhot};
        c.alpha.resize(std::size_t(c.width) * c.height);
        for (std::size_t i = 0; i < c.alpha.size(); ++i)
          c.alpha[i] = std::uint8_t((img->pixels[i] >> 24) & 0xFF);
      }
      XFree(img);
      if (sane) return c;
    }
  }
  CursorInfo c = StandardArrowCursor();
  c.alpha.clear();
  c.height = cursorHeight_;
  c.width = std::max(c.width, 1);
  return c;
}

}  // namespace x11

std::unique_ptr<Backend> CreateX11Backend(const char* display, std::string* error) {
  XSetErrorHandler(x11::OnXError);
  XSetIOErrorHandler(x11::OnXIOError);
  x11::CatchBrokenPipes();
  Display* dpy = XOpenDisplay(display);
  if (!dpy) {
    if (error) {
      const char* name = display ? display : std::getenv("DISPLAY");
      *error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
    }
    return nullptr;
  }
  return std::make_unique<x11::X11Backend>(dpy);
}

}  // namespace gdi
