// The X resource database as the desktop publishes it (the root window's RESOURCE_MANAGER
// property, "name:\tvalue" lines), read for the settings the common toolkits take from it.
#pragma once
#include <string_view>

namespace gdi::x11 {

// The screen density from "Xft.dpi" (an integer or a decimal number, rounded to the nearest
// integer); 0 when the resource is missing, malformed or outside 24..960. The last entry wins, as
// when a later xrdb -merge overrides an earlier one.
int XftDpiFromResources(std::string_view resources);

}  // namespace gdi::x11
