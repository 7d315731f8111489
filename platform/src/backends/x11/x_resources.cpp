#include "backends/x11/x_resources.h"
#include <charconv>
#include <cmath>
#include "nimbhint/gdi/window.h"

namespace gdi::x11 {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A value such as "192", "96.0" or "120.5"; 0 when it is anything else.
int ParseDpi(std::string_view v) {
  double d = 0;
  const char* end = v.data() + v.size();
  auto [p, ec] = std::from_chars(v.data(), end, d);
  if (ec != std::errc() || p != end || !std::isfinite(d)) return 0;
  const long rounded = std::lround(d);
  return rounded >= kMinPixelsPerInch && rounded <= kMaxPixelsPerInch ? int(rounded) : 0;
}

}  // namespace

int XftDpiFromResources(std::string_view resources) {
  int dpi = 0;
  while (!resources.empty()) {
    const std::size_t nl = resources.find('\n');
    std::string_view line = resources.substr(0, nl);
    resources.remove_prefix(nl == std::string_view::npos ? resources.size() : nl + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // "Xft.dpi" and "Xft*dpi" name the same resource for a program with no instance path.
    const std::string_view name = Trim(line.substr(0, colon));
    if (name != "Xft.dpi" && name != "Xft*dpi") continue;
    if (const int v = ParseDpi(Trim(line.substr(colon + 1)))) dpi = v;
  }
  return dpi;
}

}  // namespace gdi::x11
