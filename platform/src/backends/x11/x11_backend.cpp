// The X11 display. Every top-level window of the desktop is mirrored by one X window: forms are
// decorated windows under the window manager, WS_POPUP windows (hints) are override-redirect
// pop-ups. Child windows exist only in the desktop's model; their pixels are already composed into
// their top-level's surface, which this backend blits to the server. The window region becomes the
// window's bounding and input shape (Shape extension); the cursor image comes from XFixes.
//
// Layered windows (WS_EX_LAYERED) get a 32-bit ARGB visual while a compositing manager owns
// _NET_WM_CM_S<screen>: their premultiplied pixels go to the server as they are, their constant
// alpha becomes _NET_WM_WINDOW_OPACITY, and their window region becomes the input shape alone.
// Whether animations are wanted comes from an XSETTINGS manager's Net/EnableAnimations.
//
// Missing extensions degrade quietly: without Shape windows stay rectangular, without XFixes the
// cursor image is unknown and only its height is reported; without MIT-SHM (or on a remote
// server) every blit is a plain XPutImage.
//
// Environment: NIMBHINT_X11_DISABLE, a comma-separated list of "shm", "shape", "xfixes", runs as if
// the server lacked those extensions; NIMBHINT_X11_DEBUG=1 reports the extensions found and every X
// error, also those about windows already gone.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "backends/x11/x_resources.h"
#include "backends/x11/xsettings.h"
#include "draw/cp1252.h"
#include "draw/rect.h"
#include "nimbhint/gdi/backend.h"
#include "nimbhint/gdi/window.h"

// Xlib last: its macros (None, Bool, Status, True, False) must not reach our headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace gdi {
namespace {

using detail::Cp1252ToUtf8;
using detail::RectContains;
using detail::RectEmpty;
using detail::RectIntersect;
using detail::RectUnion;

// WM_NAME is ISO 8859-1, which agrees with code page 1252 outside 0x80..0x9F.
std::string Cp1252ToLatin1(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if ((unsigned char)c >= 0x80 && (unsigned char)c < 0xA0) c = '?';
  return out;
}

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

// X protocol coordinates are 16 bits wide, sizes 16 bits unsigned and at least 1.
int ClampCoord(long v) {
  return int(std::clamp<long>(v, SHRT_MIN, SHRT_MAX));
}
unsigned ClampSize(long v) {
  return unsigned(std::clamp<long>(v, 1, SHRT_MAX));
}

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

bool DebugEnabled() {
  const char* v = std::getenv("NIMBHINT_X11_DEBUG");
  return v && *v && std::strcmp(v, "0") != 0;
}

// While set, errors are recorded here instead of reported: a probe that may fail (attaching shared
// memory to a remote server) checks it after XSync.
int* g_trappedError = nullptr;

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

// Below this many pixels a plain XPutImage costs less than the round trip that shared memory needs.
constexpr long kShmMinPixels = 128 * 128;

constexpr int kEventBatch = 256;

constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                               ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                               KeyReleaseMask | FocusChangeMask | PropertyChangeMask;

struct XWin {
  Window xid = 0;
  bool overrideRedirect = false;  // a pop-up outside the window manager's control
  bool mapped = false;            // we asked the server to map it
  bool viewable = false;          // the server reported it mapped
  Window parent = 0;              // root, or the window manager's frame
  // Serial of our last move/resize request: configure events generated before the server saw it
  // describe an older geometry and must not override the model.
  unsigned long configureSerial = 0;
  RECT exposed{};  // window coordinates, blitted at the end of the event batch
  bool argb = false;  // made with the 32-bit visual: pixels carry premultiplied alpha
};

enum AtomIndex {
  kWmProtocols,
  kWmDeleteWindow,
  kNetWmPing,
  kNetWmName,
  kNetWmIconName,
  kUtf8String,
  kNetWmPid,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmWindowTypeDialog,
  kNetWmWindowTypeTooltip,
  kNetWmState,
  kNetWmStateAbove,
  kNetWmStateModal,
  kNetFrameExtents,
  kNetRequestFrameExtents,
  kNetWmWindowOpacity,
  kXSettingsSettings,
  kAtomCount
};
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

class X11Backend final : public Backend {
 public:
  explicit X11Backend(Display* dpy);
  ~X11Backend() override;

  const char* Name() const override { return "x11"; }
  BackendCapabilities Capabilities() const override {
    BackendCapabilities c;
    c.shapedWindows = haveShape_;
    c.alphaChannel = CompositorRunning();
    return c;
  }
  SIZE ScreenSize() const override { return screen_; }
  int PixelsPerInch() const override { return ppi_; }
  void WindowCreated(HWND hwnd) override;
  void WindowDestroyed(HWND hwnd) override;
  void WindowBoundsChanged(HWND hwnd) override;
  void WindowShown(HWND hwnd, bool visible) override;
  void WindowZOrderChanged(HWND hwnd) override;
  void WindowRegionChanged(HWND hwnd) override;
  void WindowTitleChanged(HWND hwnd) override;
  void WindowPixelsChanged(HWND hwnd, const RECT& dirty) override;
  void FocusChanged(HWND hwnd) override;
  void WarpPointer(POINT pt) override;
  bool WaitForEvents(std::optional<std::uint64_t> deadlineMs) override;
  CursorInfo Cursor() const override;
  void Flush() override { XFlush(dpy_); }
  bool DesktopAnimations() const override;
  void WindowOpacityChanged(HWND hwnd) override;

 private:
  void PutArgb(Window xid, const Surface& s, const RECT& rc);
  // A compositing manager owns _NET_WM_CM_S<screen> and the server has what layered windows need.
  bool CompositorRunning() const;
  XWin* Find(HWND hwnd);
  HWND FindByXid(Window xid) const;
  void UpdateMapping(HWND hwnd, XWin& w);
  void SetTitle(HWND hwnd, const XWin& w);
  void SetNormalHints(HWND hwnd, const XWin& w);
  void SetTransientAndType(HWND hwnd, const XWin& w);
  void RaiseTopMost();
  void Blit(HWND top, XWin& w, RECT rc);
  void PutDirect(Window xid, const Surface& s, const RECT& rc);
  void PutConverted(Window xid, const Surface& s, const RECT& rc);
  bool PutShared(Window xid, const Surface& s, const RECT& rc);
  bool EnsureShm(int width, int height);
  void ReleaseShm();
  unsigned long PixelOf(std::uint32_t p) const;
  void ProcessPending();
  void Handle(XEvent& ev);
  void HandleKey(HWND hwnd, XKeyEvent& ev);
  void HandleConfigure(HWND hwnd, XWin& w, const XConfigureEvent& ev);
  void ReadFrameExtents(HWND hwnd, const XWin& w);
  void RequestFrameExtents(const XWin& w);
  HWND PointerTarget(HWND hwnd, POINT screen) const;

  Display* dpy_;
  int screenNo_;
  Window root_;
  SIZE screen_{};
  int ppi_ = 96;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  bool ownColormap_ = false;
  bool direct_ = false;  // surface pixels are the visual's ZPixmap pixels
  unsigned long redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
  GC gc_ = nullptr;
  ::Cursor arrow_ = 0;
  bool haveShape_ = false, haveInputShape_ = false, haveXFixes_ = false;
  // MIT-SHM for large blits: one shared image, grown to the largest blit so far. `shmBusy_` while
  // the server may still be reading it from the last XShmPutImage.
  bool haveShm_ = false;
  XShmSegmentInfo shmInfo_{};
  XImage* shmImage_ = nullptr;
  bool shmBusy_ = false;
  bool hostOrderMatches_ = false;
  int cursorWidth_ = 32, cursorHeight_ = 32;
  Atom atoms_[kAtomCount]{};
  // The 32-bit ARGB visual for layered windows (nullptr when the server has none), and the
  // selections a compositing manager and an XSETTINGS manager own.
  Visual* argbVisual_ = nullptr;
  Colormap argbColormap_ = 0;
  GC argbGc_ = nullptr;
  Atom compositorSelection_ = 0, settingsSelection_ = 0;
  std::unordered_map<HWND, XWin> wins_;
  std::unordered_map<Window, HWND> byXid_;
  Window xFocus_ = 0;  // our window holding the X input focus, 0 when none does
  bool focusLost_ = false;
};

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
  bool want = view_.WindowShownFlag(hwnd) && !RectEmpty(r) && (!view_.IsLayered(hwnd) || view_.LayeredShown(hwnd));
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

void X11Backend::WindowPixelsChanged(HWND hwnd, const RECT& dirty) {
  HWND top = view_.TopLevelOf(hwnd);
  XWin* w = top ? Find(top) : nullptr;
  if (!w) return;
  if (view_.IsLayered(top)) UpdateMapping(top, *w);  // its first pixels may have come
  RECT rc = dirty;
  if (top != hwnd) {
    RECT child = view_.WindowScreenRect(hwnd), parent = view_.WindowScreenRect(top);
    LONG dx = child.left - parent.left, dy = child.top - parent.top;
    rc = RECT{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
  }
  Blit(top, *w, rc);
}

void X11Backend::Blit(HWND top, XWin& w, RECT rc) {
  if (!w.mapped) return;
  const Surface* s = view_.WindowSurface(top);
  if (!s || s->empty()) return;
  rc = RectIntersect(rc, RECT{0, 0, s->width(), s->height()});
  if (RectEmpty(rc)) return;
  if (w.argb) {
    PutArgb(w.xid, *s, rc);
    return;
  }
  const long area = long(rc.right - rc.left) * (rc.bottom - rc.top);
  if (haveShm_ && area >= kShmMinPixels && PutShared(w.xid, *s, rc)) return;
  if (direct_)
    PutDirect(w.xid, *s, rc);
  else
    PutConverted(w.xid, *s, rc);
}

void X11Backend::ReleaseShm() {
  if (!shmImage_) return;
  if (shmBusy_) XSync(dpy_, False);
  XShmDetach(dpy_, &shmInfo_);
  XSync(dpy_, False);
  shmdt(shmInfo_.shmaddr);
  shmImage_->data = nullptr;  // not Xlib's to free
  XDestroyImage(shmImage_);
  shmImage_ = nullptr;
  shmBusy_ = false;
}

// Any failure switches shared memory off for good; the plain requests then carry every blit.
bool X11Backend::EnsureShm(int width, int height) {
  if (shmImage_ && shmImage_->width >= width && shmImage_->height >= height) return true;
  int w = std::max(width, shmImage_ ? shmImage_->width : 0);
  int h = std::max(height, shmImage_ ? shmImage_->height : 0);
  ReleaseShm();
  shmInfo_ = XShmSegmentInfo{};
  XImage* img =
      XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, nullptr, &shmInfo_, unsigned(w), unsigned(h));
  if (!img) {
    haveShm_ = false;
    return false;
  }
  shmInfo_.shmid = shmget(IPC_PRIVATE, std::size_t(img->bytes_per_line) * unsigned(h), IPC_CREAT | 0600);
  if (shmInfo_.shmid < 0) {
    XDestroyImage(img);
    haveShm_ = false;
    return false;
  }
  void* addr = shmat(shmInfo_.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
    XDestroyImage(img);
    haveShm_ = false;
    return false;
  }
  shmInfo_.shmaddr = img->data = static_cast<char*>(addr);
  shmInfo_.readOnly = False;
  int error = 0;
  XSync(dpy_, False);
  g_trappedError = &error;
  Bool attached = XShmAttach(dpy_, &shmInfo_);
  XSync(dpy_, False);
  g_trappedError = nullptr;
  // The segment goes away with its last user; the server holds it from here on.
  shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
  if (!attached || error) {
    shmdt(addr);
    img->data = nullptr;
    XDestroyImage(img);
    haveShm_ = false;
    if (DebugEnabled()) std::fprintf(stderr, "nimbhint: X11 shared memory unavailable; plain blits\n");
    return false;
  }
  shmImage_ = img;
  return true;
}

bool X11Backend::PutShared(Window xid, const Surface& s, const RECT& rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (!EnsureShm(w, h)) return false;
  if (shmBusy_) XSync(dpy_, False);
  XImage* img = shmImage_;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* src = s.row(rc.top + y) + rc.left;
    char* dst = img->data + std::size_t(y) * img->bytes_per_line;
    if (direct_ && hostOrderMatches_) {
      std::memcpy(dst, src, std::size_t(w) * 4);
    } else {
      for (int x = 0; x < w; ++x) XPutPixel(img, x, y, PixelOf(src[x]));
    }
  }
  XShmPutImage(dpy_, xid, gc_, img, 0, 0, rc.left, rc.top, unsigned(w), unsigned(h), False);
  shmBusy_ = true;
  return true;
}

unsigned long X11Backend::PixelOf(std::uint32_t p) const {
  auto channel = [](unsigned v, unsigned long mask) -> unsigned long {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return ((v * max + 127) / 255) << shift;
  };
  if (direct_) return p & 0xFFFFFF;
  return channel((p >> 16) & 0xFF, redMask_) | channel((p >> 8) & 0xFF, greenMask_) |
         channel(p & 0xFF, blueMask_);
}

void X11Backend::PutDirect(Window xid, const Surface& s, const RECT& rc) {
  XImage img{};
  img.width = s.width();
  img.height = s.height();
  img.format = ZPixmap;
  // Xlib reads the pixels only; it swaps bytes into its own buffer when the server wants another order.
  img.data = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
  const std::uint32_t probe = 1;
  bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  img.byte_order = little ? LSBFirst : MSBFirst;
  img.bitmap_unit = 32;
  img.bitmap_bit_order = img.byte_order;
  img.bitmap_pad = 32;
  img.depth = depth_;
  img.bytes_per_line = s.stride() * 4;
  img.bits_per_pixel = 32;
  img.red_mask = redMask_;
  img.green_mask = greenMask_;
  img.blue_mask = blueMask_;
  if (!XInitImage(&img)) return;
  XPutImage(dpy_, xid, gc_, &img, rc.left, rc.top, rc.left, rc.top, unsigned(rc.right - rc.left),
            unsigned(rc.bottom - rc.top));
}

// A layered window's premultiplied ARGB pixels, as the 32-bit visual takes them.
void X11Backend::PutArgb(Window xid, const Surface& s, const RECT& rc) {
  XImage img{};
  img.width = s.width();
  img.height = s.height();
  img.format = ZPixmap;
  img.data = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
  const std::uint32_t probe = 1;
  const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  img.byte_order = little ? LSBFirst : MSBFirst;
  img.bitmap_unit = 32;
  img.bitmap_bit_order = img.byte_order;
  img.bitmap_pad = 32;
  img.depth = 32;
  img.bytes_per_line = s.stride() * 4;
  img.bits_per_pixel = 32;
  img.red_mask = 0xFF0000;
  img.green_mask = 0xFF00;
  img.blue_mask = 0xFF;
  if (!XInitImage(&img)) return;
  XPutImage(dpy_, xid, argbGc_, &img, rc.left, rc.top, rc.left, rc.top, unsigned(rc.right - rc.left),
            unsigned(rc.bottom - rc.top));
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

// Any other TrueColor layout: each channel scaled into its mask.
void X11Backend::PutConverted(Window xid, const Surface& s, const RECT& rc) {
  unsigned w = unsigned(rc.right - rc.left), h = unsigned(rc.bottom - rc.top);
  XImage* img = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!img) return;
  img->data = static_cast<char*>(std::malloc(std::size_t(img->bytes_per_line) * h));
  if (!img->data) {
    XDestroyImage(img);
    return;
  }
  for (unsigned y = 0; y < h; ++y) {
    const std::uint32_t* row = s.row(rc.top + int(y)) + rc.left;
    for (unsigned x = 0; x < w; ++x) XPutPixel(img, int(x), int(y), PixelOf(row[x]));
  }
  XPutImage(dpy_, xid, gc_, img, 0, 0, rc.left, rc.top, w, h);
  XDestroyImage(img);
}

void X11Backend::FocusChanged(HWND hwnd) {
  HWND top = hwnd ? view_.TopLevelOf(hwnd) : nullptr;
  XWin* w = top ? Find(top) : nullptr;
  if (!w || w->overrideRedirect || !w->viewable || xFocus_ == w->xid) return;
  // Move the keyboard between our own windows, and take it on a server without a window manager;
  // never take it away from another program.
  bool ours = xFocus_ != 0;
  if (ours || w->parent == root_) XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
}

void X11Backend::WarpPointer(POINT pt) {
  XWarpPointer(dpy_, 0, root_, 0, 0, 0, 0, ClampCoord(pt.x), ClampCoord(pt.y));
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
      if (!w->overrideRedirect && w->parent == root_ && view_.ActiveWindow() == hwnd)
        XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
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
      if (view_.ActiveWindow() != hwnd) desktop_->NoteExternalActivate(hwnd);
      break;
    case FocusOut:
      if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyPointerRoot ||
          ev.xfocus.detail == NotifyDetailNone || ev.xfocus.detail == NotifyInferior ||
          ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab)
        break;
      if (xFocus_ == w->xid) {
        xFocus_ = 0;
        focusLost_ = true;  // settled at the end of the batch: the focus may come to another of ours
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

}  // namespace

std::unique_ptr<Backend> CreateX11Backend(const char* display, std::string* error) {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  Display* dpy = XOpenDisplay(display);
  if (!dpy) {
    if (error) {
      const char* name = display ? display : std::getenv("DISPLAY");
      *error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
    }
    return nullptr;
  }
  return std::make_unique<X11Backend>(dpy);
}

}  // namespace gdi
