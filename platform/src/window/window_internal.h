// What a display backend may read of the window model, and the few notifications through which a
// backend tells the desktop about changes that the display itself made (a window manager moved a
// window, the pointer left our windows for another program's).
//
// Every function validates its HWND: a stale or forged handle gives the neutral result (nullptr,
// an empty rectangle, false) and is never dereferenced.
#pragma once
#include <string>
#include <vector>
#include "nimbhint/gdi/window.h"

namespace gdi::detail {

// The top-level window that hwnd is or lies in (hwnd itself for a top-level window).
HWND TopLevelOf(HWND hwnd);
bool IsTopLevel(HWND hwnd);

// The pixels of a top-level window: its own surface, exactly its size (nullptr for children or
// invalid handles; use TopLevelOf first). Child windows draw into their top-level's surface.
const Surface* WindowSurface(HWND hwnd);

// The window rectangle in screen coordinates (children too); an empty RECT for an invalid handle.
RECT WindowScreenRect(HWND hwnd);

// The window region's rectangles in window coordinates, band order. Returns false when the window
// has no region (the whole rectangle shows) or the handle is invalid; true with an empty vector
// when the region is empty (nothing of the window shows).
bool WindowRegionRects(HWND hwnd, std::vector<RECT>& out);

// The window's own visibility flag (IsWindowVisible also checks the parents).
bool WindowShownFlag(HWND hwnd);
std::string WindowTitle(HWND hwnd);
bool IsPopup(HWND hwnd);    // WS_POPUP top-level window (hint windows, menus): override-redirect on X11
bool IsTopMost(HWND hwnd);  // WS_EX_TOPMOST, set by the style or SetWindowPos(HWND_TOPMOST)
HWND WindowOwner(HWND hwnd);
// Visible top-level windows bottom to top, as Capture composes them (top-most ones last).
std::vector<HWND> VisibleTopLevelsBottomUp(const Desktop& desktop);

// Notifications from a backend about what the display did by itself. None of them calls back
// into the backend's Window* hooks.
//
// The window manager moved or resized a top-level window (screen coordinates): the model
// follows, WM_MOVE / WM_SIZE are sent, and a resize invalidates the window.
void NoteExternalBounds(HWND hwnd, const RECT& screen);
// The display activated a top-level window (focus click, window manager): the active window
// changes and WM_ACTIVATE is sent; nullptr when another program became active.
void NoteExternalActivate(Desktop& desktop, HWND hwnd);
// Pointer motion that the display attributes to one of our top-level windows, or to none
// (overTopLevel nullptr: the pointer is over another program's window or the bare root). With a
// window given, hit-testing runs inside it only; with none, the window under the cursor gets
// WM_MOUSELEAVE. The capture window still gets every move.
void InjectPointerMove(Desktop& desktop, POINT screen, HWND overTopLevel);
}  // namespace gdi::detail
