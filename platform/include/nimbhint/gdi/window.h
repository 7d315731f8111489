// The window system: a desktop of windows with bounds, z-order, window regions, a message queue,
// timers on an injected clock, input, and a display backend (headless in memory, or X11).
//
// One Desktop object is the whole window system of a program; nothing in this layer is global.
// Functions that take an HWND find their desktop through the window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "nimbhint/gdi/region.h"
#include "nimbhint/gdi/surface.h"
#include "nimbhint/gdi/types.h"

namespace gdi {

// Styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000,
                WS_CLIPCHILDREN = 0x02000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                WS_DLGFRAME = 0x00400000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
                WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000, WS_MINIMIZEBOX = 0x00020000,
                WS_MAXIMIZEBOX = 0x00010000,
                WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_TOOLWINDOW = 0x80,
                WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200, WS_EX_RTLREADING = 0x2000,
                WS_EX_LEFTSCROLLBAR = 0x4000, WS_EX_RIGHT = 0x1000, WS_EX_NOACTIVATE = 0x08000000;
constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_SAVEBITS = 0x800,
               CS_DROPSHADOW = 0x20000;

// Messages (the numbers are the classic ones).
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
               WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
               WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018,
               WM_SETTINGCHANGE = 0x001A, WM_NCPAINT = 0x0085, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
               WM_CHAR = 0x0102, WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
               WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
               WM_RBUTTONUP = 0x0205, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
               WM_MOUSEWHEEL = 0x020A, WM_MOUSELEAVE = 0x02A3, WM_USER = 0x0400;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDBLCLK = 0x0209;
// WM_ACTIVATE: WPARAM says how; LPARAM is the other window (the one losing or gaining).
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// Mouse message: LPARAM packs client x (low 16 bits, signed) and y (high 16 bits, signed);
// WPARAM holds MK_ flags.
constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return LPARAM((std::uint32_t(std::uint16_t(lo)) | (std::uint32_t(std::uint16_t(hi)) << 16)));
}
constexpr int GET_X_LPARAM(LPARAM lp) { return std::int16_t(std::uint16_t(lp & 0xFFFF)); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return std::int16_t(std::uint16_t((lp >> 16) & 0xFFFF)); }
// Virtual keys for WM_KEYDOWN / WM_KEYUP.
constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
               VK_DOWN = 0x28, VK_DELETE = 0x2E;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint64_t time = 0;  // clock milliseconds when queued
  POINT pt{};              // cursor position in screen coordinates when queued
};
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Time source for timers, message times and hint pauses. Tests and scripted runs use ManualClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() const = 0;
};
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t start = 0) : now_(start) {}
  std::uint64_t NowMs() const override { return now_; }
  void Advance(std::uint64_t ms) { now_ += ms; }
  void Set(std::uint64_t ms) { now_ = ms; }

 private:
  std::uint64_t now_;
};
class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
};

// The mouse cursor's image: alpha of width*height pixels, row-major, 0 = transparent.
struct CursorInfo {
  int width = 32, height = 32;
  POINT hotSpot{};
  std::vector<std::uint8_t> alpha;  // empty when the image is not available
};
// The standard arrow cursor of the headless desktop: 32 x 32, hot spot (0, 0) at its tip, the
// arrow 12 pixels wide with its lowest visible row at row 20.
CursorInfo StandardArrowCursor();

struct WindowParams {
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT classStyle = 0;
  HWND parent = nullptr;  // WS_CHILD windows: coordinates relative to the parent's client area
  HWND owner = nullptr;   // top-level windows: the window they stay above (dialogs, pop-ups)
  int x = 0, y = 0, width = 0, height = 0;
  std::string title;
  WNDPROC proc = nullptr;  // nullptr: DefWindowProcA
  void* userData = nullptr;
};

class Desktop;

// What a display (X11) or the in-memory screen does with top-level windows. The Desktop calls
// these after it changed its own model; a backend never changes the model except through the
// Desktop's Inject* input calls from WaitForEvents.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  virtual void Attach(Desktop& desktop) { desktop_ = &desktop; }
  virtual SIZE ScreenSize() const = 0;
  virtual void WindowCreated(HWND) {}
  virtual void WindowDestroyed(HWND) {}
  virtual void WindowBoundsChanged(HWND) {}
  virtual void WindowShown(HWND, bool /*visible*/) {}
  virtual void WindowZOrderChanged(HWND) {}
  virtual void WindowRegionChanged(HWND) {}
  virtual void WindowTitleChanged(HWND) {}
  // The window's pixels in `dirty` (window coordinates) changed; blit them.
  virtual void WindowPixelsChanged(HWND, const RECT& /*dirty*/) {}
  virtual void FocusChanged(HWND) {}
  virtual void SetCapture(HWND) {}
  virtual void WarpPointer(POINT) {}
  // Waits until input arrived (fed through the Desktop's Inject* calls) or the clock reached
  // deadlineMs (none: no deadline). Returns false when no event can ever come (the headless
  // desktop with nothing scheduled, or a lost display connection), so message loops end.
  virtual bool WaitForEvents(std::optional<std::uint64_t> deadlineMs) = 0;
  virtual CursorInfo Cursor() const { return StandardArrowCursor(); }
  virtual void Flush() {}

 protected:
  Desktop* desktop_ = nullptr;
};

// The in-memory display: input comes only from Inject* calls, so with a ManualClock waiting for a
// deadline advances the clock to it.
std::unique_ptr<Backend> CreateHeadlessBackend(SIZE screen = {1920, 1080});
// The X11 display named by `display` (nullptr: $DISPLAY); nullptr with a message when it cannot open.
std::unique_ptr<Backend> CreateX11Backend(const char* display, std::string* error);
// NIMBHINT_BACKEND=headless|x11 forces a choice; otherwise X11 when $DISPLAY is set and opens.
std::unique_ptr<Backend> CreateDefaultBackend(std::string* error = nullptr);
bool BackendIsHeadless(const Backend& b);

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
              SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78,
              SM_CYVIRTUALSCREEN = 79;
constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1;

class Desktop {
 public:
  // backend nullptr: a headless 1920x1080 screen.
  explicit Desktop(Clock& clock, std::unique_ptr<Backend> backend = nullptr);
  ~Desktop();  // destroys every window that is left
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Clock& clock() const { return clock_; }
  Backend& backend() const { return *backend_; }

  // Windows.
  HWND CreateWindowExA(const WindowParams& p);  // sends WM_CREATE; WS_VISIBLE shows it
  bool DestroyWindow(HWND hwnd);                 // children first; sends WM_DESTROY
  bool IsWindow(HWND hwnd) const;
  std::vector<HWND> TopLevelWindows() const;  // z-order, top-most first
  std::vector<HWND> Children(HWND parent) const;
  HWND WindowFromPoint(POINT screen) const;  // deepest visible, enabled or not; honours regions

  // Messages and timers.
  bool PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void PostQuitMessage(int exitCode);
  // Retrieves posted messages, then input, then timers that are due, then WM_PAINT for windows
  // with a non-empty update region.
  bool PeekMessageA(MSG* msg, HWND filter, UINT first, UINT last, UINT remove);
  // Waits through the backend when nothing is pending. Returns false for WM_QUIT, and also when
  // the backend says no event can come (msg->message is then WM_QUIT with wParam -1).
  bool GetMessageA(MSG* msg, HWND filter, UINT first, UINT last);
  LRESULT DispatchMessageA(const MSG* msg);
  std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs);
  bool KillTimer(HWND hwnd, std::uintptr_t id);
  // Called by GetMessageA each time the queue is empty, before it waits; a scripted run or a
  // test uses it to drive input. Return false to let the loop wait as usual.
  void SetIdleHook(std::function<bool()> hook);

  // Input, from a backend or synthesized by a test; positions in screen coordinates.
  void InjectMouseMove(POINT screen);
  void InjectMouseButton(int button /*0 left, 1 right, 2 middle*/, bool down);
  void InjectKey(UINT vk, bool down);
  void InjectChar(char ch);
  bool KeyIsDown(UINT vk) const;  // from the InjectKey calls so far
  POINT GetCursorPos() const;
  HWND GetFocus() const;
  HWND SetFocus(HWND hwnd);  // sends WM_KILLFOCUS/WM_SETFOCUS; returns the previous focus
  HWND SetCapture(HWND hwnd);
  bool ReleaseCapture();
  HWND GetCapture() const;
  HWND GetActiveWindow() const;
  CursorInfo Cursor() const { return backend_->Cursor(); }

  // Screen.
  int GetSystemMetrics(int index) const;
  RECT VirtualScreen() const;
  void BroadcastSettingChange();  // posts WM_SETTINGCHANGE to every top-level window

  // Capture: what the screen shows (windows composed through their regions over the
  // background colour), and one window's own surface.
  Surface Capture() const;
  Surface CaptureWindow(HWND hwnd) const;
  static constexpr std::uint32_t kBackgroundPixel = 0x00008080;  // teal, as the classic desktop

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  Clock& clock_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Impl> impl_;
};

Desktop* WindowDesktop(HWND hwnd);

// Window functions of the classic API, for an existing window.
constexpr HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
               SWP_NOACTIVATE = 0x10, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool MoveWindow(HWND hwnd, int x, int y, int cx, int cy, bool repaint);
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_SHOWNA = 8, SW_SHOWNOACTIVATE = 4;
bool ShowWindow(HWND hwnd, int cmd);  // returns whether it was visible before
bool IsWindowVisible(HWND hwnd);      // itself and every parent visible
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
bool GetWindowRect(HWND hwnd, RECT* rc);  // screen coordinates
bool GetClientRect(HWND hwnd, RECT* rc);  // (0, 0, width, height): windows have no non-client area
bool ClientToScreen(HWND hwnd, POINT* pt);
bool ScreenToClient(HWND hwnd, POINT* pt);
HWND GetParent(HWND hwnd);
HWND GetOwner(HWND hwnd);
DWORD GetWindowStyle(HWND hwnd);
DWORD GetWindowExStyle(HWND hwnd);
void* GetWindowUserData(HWND hwnd);
void SetWindowUserData(HWND hwnd, void* data);
bool SetWindowTextA(HWND hwnd, const char* text);
std::string GetWindowTextA(HWND hwnd);
// Takes ownership of rgn on success (and deletes the previous region); 0 removes the region.
// The region is in window coordinates; only its part of the window shows and receives drawing.
int SetWindowRgn(HWND hwnd, HRGN rgn, bool redraw);
// Copies the window region into rgn; ERROR when the window has none.
int GetWindowRgn(HWND hwnd, HRGN rgn);
bool InvalidateRect(HWND hwnd, const RECT* rc, bool erase);  // nullptr: the whole window
bool InvalidateRgn(HWND hwnd, HRGN rgn, bool erase);
bool ValidateRect(HWND hwnd, const RECT* rc);
bool UpdateWindow(HWND hwnd);  // sends WM_PAINT now when the update region is not empty
bool GetUpdateRect(HWND hwnd, RECT* rc, bool erase);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Window DCs draw on the top-level window's surface, at the window's offset, clipped to the
// window, its parents, its own window region and those of its top-level ancestor, and excluding
// visible child windows. ReleaseDC reports the drawn pixels to the backend.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  bool fErase = false;
  RECT rcPaint{};
};
// Like GetDC, also clipped to the update region, which it then empties.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// Classic system colours (COLOR_ indices 0..30): the Windows standard scheme.
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
              COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
              COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
              COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26,
              COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
              COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30;
COLORREF GetSysColor(int index);  // 0 for an index outside the table

}  // namespace gdi
