// The window system: a desktop of windows with bounds, z-order, window regions, a message queue,
// timers on an injected clock (clock.h), input, and a display backend (backend.h).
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
#include "nimbhint/gdi/backend.h"
#include "nimbhint/gdi/clock.h"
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
                WS_OVERLAPPEDWINDOW =
                    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_TOOLWINDOW = 0x80,
                WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200, WS_EX_RTLREADING = 0x2000,
                WS_EX_LEFTSCROLLBAR = 0x4000, WS_EX_RIGHT = 0x1000, WS_EX_LAYERED = 0x00080000,
                WS_EX_NOACTIVATE = 0x08000000;
constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_SAVEBITS = 0x800,
               CS_DROPSHADOW = 0x20000;

// Messages (the numbers are the classic ones).
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
               WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
               WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_SETTINGCHANGE = 0x001A, WM_NCPAINT = 0x0085,
               WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_TIMER = 0x0113,
               WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
               WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A, WM_MOUSELEAVE = 0x02A3,
               WM_USER = 0x0400;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDBLCLK = 0x0209;
// WM_ACTIVATE: WPARAM says how; LPARAM is the other window (the one losing or gaining).
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// Mouse message: LPARAM packs client x (low 16 bits, signed) and y (high 16 bits, signed);
// WPARAM holds MK_ flags.
constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return LPARAM((std::uint32_t(std::uint16_t(lo)) | (std::uint32_t(std::uint16_t(hi)) << 16)));
}
constexpr int GET_X_LPARAM(LPARAM lp) {
  return std::int16_t(std::uint16_t(lp & 0xFFFF));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
  return std::int16_t(std::uint16_t((lp >> 16) & 0xFFFF));
}
// Virtual keys for WM_KEYDOWN / WM_KEYUP.
constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_DELETE = 0x2E;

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

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_XVIRTUALSCREEN = 76,
              SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79;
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
  bool DestroyWindow(HWND hwnd);                // children first; sends WM_DESTROY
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
  // Pointer motion that the display attributes to one of our top-level windows, or to none
  // (overTopLevel nullptr: the pointer is over another program's window or the bare root). With a
  // window given, hit-testing runs inside it only; with none, the window under the cursor gets
  // WM_MOUSELEAVE. The capture window still gets every move.
  void InjectPointerMove(POINT screen, HWND overTopLevel);
  // What the display did by itself; neither calls back into the backend's Window* hooks. The
  // window manager moved or resized a top-level window (screen coordinates): the model follows,
  // WM_MOVE / WM_SIZE are sent, and a resize invalidates the window.
  void NoteExternalBounds(HWND hwnd, const RECT& screen);
  // The display framed a top-level window (a window manager's decorations, their widths left,
  // top, right and bottom): the whole window keeps its place and size, the client area shrinks to
  // make room, WM_MOVE / WM_SIZE are sent and the backend is told the new client bounds.
  void NoteFrameExtents(HWND hwnd, const RECT& widths);
  // The display activated a top-level window (focus click, window manager): the active window
  // changes and WM_ACTIVATE is sent; nullptr when another program became active.
  void NoteExternalActivate(HWND hwnd);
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
  int PixelsPerInch() const { return backend_->PixelsPerInch(); }
  void BroadcastSettingChange();  // posts WM_SETTINGCHANGE to every top-level window

  // Capture: what the screen shows (windows composed through their regions over the
  // background colour), and one window's own surface.
  Surface Capture() const;
  Surface CaptureWindow(HWND hwnd) const;
  static constexpr std::uint32_t kBackgroundPixel = 0x00008080;  // teal, as the classic desktop

 private:
  struct Impl;
  friend struct DesktopAccess;  // the window module's own files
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
// The whole window in screen coordinates, with the frame a display (a window manager) put around
// a top-level window; SetWindowPos and MoveWindow take the same rectangle.
bool GetWindowRect(HWND hwnd, RECT* rc);
bool GetClientRect(HWND hwnd, RECT* rc);  // (0, 0, width, height) of the area inside the frame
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

// Layered windows (WS_EX_LAYERED, top-level only) show premultiplied ARGB pixels given by
// UpdateLayeredWindow, blended over what lies beneath, scaled by a constant alpha. Until the
// first update they show nothing; their DCs draw nothing; their window region shapes only what
// the mouse hits, not what shows.
struct BLENDFUNCTION {
  BYTE BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat;
};
constexpr BYTE AC_SRC_OVER = 0x00, AC_SRC_ALPHA = 0x01;
constexpr DWORD ULW_ALPHA = 0x00000002;
// With hdcSrc: the window's pixels become psize's area of hdcSrc's surface from *pptSrc (psize
// must be the window's size; nullptr: the window's size, from (0, 0)), taken as premultiplied
// ARGB with AC_SRC_ALPHA, as opaque pixels without. pblend's SourceConstantAlpha becomes the
// window's constant alpha; hdcSrc nullptr changes only that. pptDst, when given, moves the
// window. flags must be ULW_ALPHA; hdcDst and crKey are ignored. False for anything else.
bool UpdateLayeredWindow(HWND hwnd, HDC hdcDst, const POINT* pptDst, const SIZE* psize, HDC hdcSrc,
                         const POINT* pptSrc, COLORREF crKey, const BLENDFUNCTION* pblend, DWORD flags);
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

}  // namespace gdi
