// The screen density as the desktop publishes it in the X resource database.
#include <gtest/gtest.h>
#ifdef NIMBHINT_HAVE_X11
#include "backends/x11/x_resources.h"

namespace {

TEST(XResources, XftDpiIsReadRoundedAndCheckedAsXrdbWritesIt) {
  struct Case {
    const char* text;
    int dpi;
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
      {"Xft.dpi: 96.0", 96},       // decimal, no newline at the end
      {"Xft.dpi:\t143.6\n", 144},  // rounded to the nearest
      {"Xft*dpi:\t144\n", 144},
      {"Xft.dpi:\t120\nXft.dpi:\t168\n", 168},   // a later merge wins
      {"Xft.dpi:\t168\nXft.dpi:\tlots\n", 168},  // a malformed later entry is ignored
      {"", 0},
      {"Xcursor.size:\t48\n", 0},
      {"Xft.dpi:\n", 0},
      {"Xft.dpi:\tninety\n", 0},
      {"Xft.dpi:\t0\n", 0},
      {"Xft.dpi:\t-96\n", 0},
      {"Xft.dpi:\t100000\n", 0},  // outside 24..960
      {"Xft.dpi:\tnan\n", 0},
      {"Xft.dpix:\t192\n", 0},
      {"Xft.dpi\t192\n", 0},  // no colon
  };
  for (const Case& c : cases) EXPECT_EQ(gdi::x11::XftDpiFromResources(c.text), c.dpi) << '"' << c.text << '"';
}

}  // namespace
#endif
