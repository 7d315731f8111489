// The display behind a desktop: the interface a window-system backend implements, what it may
// read of the window model, and the backends this library provides.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "nimbhint/gdi/surface.h"
#include "nimbhint/gdi/types.h"

namespace gdi {

class Desktop;

// The mouse cursor's image: alpha of width*height pixels, row-major, 0 = transparent.
struct CursorInfo {
  int width = 32, height = 32;
  POINT hotSpot{};
  std::vector<std::uint8_t> alpha;  // empty when the image is not available
};
// The standard arrow cursor of the headless desktop: at 96 pixels per inch 32 x 32, hot spot (0, 0)
// at its tip, the arrow 12 pixels wide with its lowest visible row at row 20. At another density
// every length is scaled by pixelsPerInch / 96 (the image is enlarged pixel by pixel).
CursorInfo StandardArrowCursor(int pixelsPerInch = 96);

// The densities a display may report; anything outside counts as the classic 96.
constexpr int kMinPixelsPerInch = 24, kMaxPixelsPerInch = 960;

// What a display can do; callers ask this instead of recognising a backend by its type.
struct BackendCapabilities {
  bool headless = false;       // shows nothing anywhere; input comes only from Inject* calls
  bool shapedWindows = false;  // window regions shape what the display shows and hit-tests
  // Layered windows composite with per-pixel alpha (on X11: while a compositing manager runs,
  // so it is asked afresh each time).
  bool alphaChannel = false;
  int monitors = 1;            // the screen is one monitor's unless a backend knows better
};

// What a backend may read of a desktop's window model. Every function validates its HWND: a
// stale, forged or foreign handle gives the neutral result (nullptr, an empty rectangle, false).
class WindowView {
 public:
  WindowView() = default;
  explicit WindowView(const Desktop& desktop) : desktop_(&desktop) {}

  // The top-level window that hwnd is or lies in (hwnd itself for a top-level window).
  HWND TopLevelOf(HWND hwnd) const;
  bool IsTopLevel(HWND hwnd) const;
  // The pixels of a top-level window: its own surface, exactly its size (nullptr for children;
  // use TopLevelOf first). Child windows draw into their top-level's surface.
  const Surface* WindowSurface(HWND hwnd) const;
  // The window rectangle in screen coordinates (children too).
  RECT WindowScreenRect(HWND hwnd) const;
  // The window region's rectangles in window coordinates, band order. False when the window has
  // no region (the whole rectangle shows); true with an empty vector when the region is empty.
  bool WindowRegionRects(HWND hwnd, std::vector<RECT>& out) const;
  // The window's own visibility flag (IsWindowVisible also checks the parents).
  bool WindowShownFlag(HWND hwnd) const;
  std::string WindowTitle(HWND hwnd) const;
  bool IsPopup(HWND hwnd) const;    // WS_POPUP top-level window (hints, menus)
  bool IsTopMost(HWND hwnd) const;  // WS_EX_TOPMOST, by the style or SetWindowPos(HWND_TOPMOST)
  bool IsEnabled(HWND hwnd) const;  // takes input (a form waiting for its modal dialog does not)
  HWND WindowOwner(HWND hwnd) const;
  // Visible top-level windows bottom to top, as Capture composes them (top-most ones last).
  std::vector<HWND> VisibleTopLevelsBottomUp() const;
  HWND ActiveWindow() const;
  std::uint64_t NowMs() const;  // the desktop's clock
  // Layered windows (WS_EX_LAYERED): their surface holds premultiplied ARGB; they show once given
  // pixels, scaled by their constant alpha; their window region shapes only what the pointer hits.
  bool IsLayered(HWND hwnd) const;
  bool LayeredShown(HWND hwnd) const;
  BYTE LayeredOpacity(HWND hwnd) const;  // 255 for any other window

 private:
  const Desktop* desktop_ = nullptr;
};

// What a display (X11) or the in-memory screen does with top-level windows. The Desktop calls
// these after it changed its own model. A backend reads the model through its WindowView and
// changes it only through the Desktop's Inject* and Note* calls, from WaitForEvents.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  virtual BackendCapabilities Capabilities() const { return {}; }
  virtual void Attach(Desktop& desktop) {
    desktop_ = &desktop;
    view_ = WindowView(desktop);
  }
  virtual SIZE ScreenSize() const = 0;
  // The screen's logical density, which fonts in points and layouts designed at 96 follow.
  virtual int PixelsPerInch() const { return 96; }
  virtual void WindowCreated(HWND) {}
  virtual void WindowDestroyed(HWND) {}
  virtual void WindowBoundsChanged(HWND) {}
  virtual void WindowShown(HWND, bool /*visible*/) {}
  virtual void WindowZOrderChanged(HWND) {}
  virtual void WindowRegionChanged(HWND) {}
  virtual void WindowTitleChanged(HWND) {}
  // The window's pixels in `dirty` (window coordinates) changed; blit them.
  virtual void WindowPixelsChanged(HWND, const RECT& /*dirty*/) {}
  // A layered window's constant alpha changed.
  virtual void WindowOpacityChanged(HWND) {}
  virtual void FocusChanged(HWND) {}
  virtual void SetCapture(HWND) {}
  virtual void WarpPointer(POINT) {}
  // Waits until input arrived (fed through the Desktop's Inject* calls) or the clock reached
  // deadlineMs (none: no deadline). Returns false when no event can ever come (the headless
  // desktop with nothing scheduled, or a lost display connection), so message loops end.
  virtual bool WaitForEvents(std::optional<std::uint64_t> deadlineMs) = 0;
  virtual CursorInfo Cursor() const { return StandardArrowCursor(); }
  virtual void Flush() {}
  // Whether the desktop asks programs to animate (on X11: an XSETTINGS manager publishes
  // Net/EnableAnimations = 1). Asked afresh each time.
  virtual bool DesktopAnimations() const { return false; }

 protected:
  Desktop* desktop_ = nullptr;
  WindowView view_;
};

// The in-memory display: input comes only from Inject* calls, so waiting for a deadline is waiting
// on the desktop's clock (Clock::WaitUntil; a manual clock jumps there). pixelsPerInch is the
// screen's logical density (24 to 960; other values give 96); its standard arrow cursor is drawn
// at that density. A compositing one reports an alpha channel (Capture blends layered windows
// either way); an animating one asks for animations.
struct HeadlessOptions {
  bool compositing = false;
  bool animations = false;
};
std::unique_ptr<Backend> CreateHeadlessBackend(SIZE screen = {1920, 1080}, int pixelsPerInch = 96,
                                               HeadlessOptions options = {});
// Changes a headless desktop's options while it runs (a compositor starting or stopping); false
// for any other backend.
bool SetHeadlessOptions(Backend& b, HeadlessOptions options);
// The X11 display named by `display` (nullptr: $DISPLAY); nullptr with a message when it cannot open.
std::unique_ptr<Backend> CreateX11Backend(const char* display, std::string* error);
// NIMBHINT_BACKEND=headless|x11 forces a choice; otherwise X11 when $DISPLAY is set and opens.
// nullptr, with the reason in *error, when the forced choice cannot be had. When $DISPLAY is set
// but cannot be opened, the headless screen with the reason in *error. Without `error` the reason
// goes to stderr (once per process).
std::unique_ptr<Backend> CreateDefaultBackend(std::string* error = nullptr);
bool BackendIsHeadless(const Backend& b);  // Capabilities().headless

}  // namespace gdi
