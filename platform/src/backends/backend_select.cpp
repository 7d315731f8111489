// Choosing the display: NIMBHINT_BACKEND=headless|x11 forces one; otherwise X11 when $DISPLAY is
// set and the display opens, else the in-memory screen. Falling back although $DISPLAY asked for
// a display is worth knowing: the reason goes to the caller that asks for it, else once to stderr.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nimbhint/gdi/backend.h"

namespace gdi {

#ifndef NIMBHINT_HAVE_X11
std::unique_ptr<Backend> CreateX11Backend(const char*, std::string* error) {
  if (error) *error = "this build has no X11 backend (configured without the X11 libraries)";
  return nullptr;
}
#endif

namespace {

// The reason to the caller that asks for it; otherwise once per process on stderr, since a
// program that passes the result straight to its Desktop would run headless without a word.
void Tell(std::string* error, const std::string& reason) {
  static std::atomic<bool> told{false};
  if (error)
    *error = reason;
  else if (!told.exchange(true))
    std::fprintf(stderr, "nimbhint: %s\n", reason.c_str());
}

}  // namespace

std::unique_ptr<Backend> CreateDefaultBackend(std::string* error) {
  if (error) error->clear();
  const char* forced = std::getenv("NIMBHINT_BACKEND");
  std::string why;
  if (forced && *forced) {
    if (std::strcmp(forced, "headless") == 0) return CreateHeadlessBackend();
    if (std::strcmp(forced, "x11") == 0) {
      if (auto b = CreateX11Backend(nullptr, &why)) return b;
      Tell(error, "NIMBHINT_BACKEND=x11: " + why);
    } else {
      Tell(error, std::string("NIMBHINT_BACKEND=") + forced + " is not one of headless, x11");
    }
    return nullptr;
  }
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    if (auto b = CreateX11Backend(nullptr, &why)) return b;
    Tell(error, "X11 unavailable, using the headless screen: " + why);
  }
  return CreateHeadlessBackend();
}

}  // namespace gdi
