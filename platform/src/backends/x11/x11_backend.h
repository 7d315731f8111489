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
// The backend is one class, declared here for the files that implement it: connection.cpp (the
// connection, atoms and extensions found, the compositor and the desktop's settings, the cursor),
// windows.cpp (the X windows mirroring the top-level windows), events.cpp (the server's events
// into the window model) and pixels.cpp (surfaces to the server through MIT-SHM or XPutImage).
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include "nimbhint/gdi/backend.h"
#include "nimbhint/gdi/window.h"

// Xlib last: its macros (None, Bool, Status, True, False) must not reach our headers. Whoever
// includes this header includes it after all of ours.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace gdi::x11 {

// X protocol coordinates are 16 bits wide, sizes 16 bits unsigned and at least 1.
inline int ClampCoord(long v) {
  return int(std::clamp<long>(v, SHRT_MIN, SHRT_MAX));
}
inline unsigned ClampSize(long v) {
  return unsigned(std::clamp<long>(v, 1, SHRT_MAX));
}

// NIMBHINT_X11_DEBUG asks for the extensions found and every X error on stderr.
bool DebugEnabled();

// While set, errors are recorded here instead of reported: a probe that may fail (attaching shared
// memory to a remote server) checks it after XSync.
extern int* g_trappedError;

struct XWin {
  Window xid = 0;
  bool overrideRedirect = false;  // a pop-up outside the window manager's control
  bool mapped = false;            // we asked the server to map it
  bool viewable = false;          // the server reported it mapped
  Window parent = 0;              // root, or the window manager's frame
  // Serial of our last move/resize request: configure events generated before the server saw it
  // describe an older geometry and must not override the model.
  unsigned long configureSerial = 0;
  RECT exposed{};     // window coordinates, blitted at the end of the event batch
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
  void RequestFocus(Window xid);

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
  // Our latest XSetInputFocus: for which window, and the request's serial. Focus events from
  // before it describe a state it replaces, and the ones it makes answer what the model already
  // decided; neither may change the activation, or a late answer would undo a newer one.
  Window focusRequested_ = 0;
  unsigned long focusRequestSerial_ = 0;
};

}  // namespace gdi::x11
