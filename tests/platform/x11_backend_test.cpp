// The X11 backend against a real X server: each test starts its own Xvfb, drives a Desktop on it,
// and reads back from the server over a second connection what the backend made of the windows.
#ifdef NIMBHINT_HAVE_X11
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "nimbhint/gdi.h"
#include "xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include "x_delete_window.h"

namespace {

using namespace gdi;

using xvfbtest::InPath;
using xvfbtest::kSafetyNetMs;
using xvfbtest::NowMs;
using xvfbtest::Xvfb;

// What the test windows received.
struct Log {
  std::vector<MSG> msgs;
  COLORREF paint = RGB(255, 0, 0);
  int pattern = -1;  // >= 0: paint Pattern(x, y, pattern) instead of the plain colour
  bool Has(UINT m) const {
    for (const MSG& x : msgs)
      if (x.message == m) return true;
    return false;
  }
  const MSG* Last(UINT m) const {
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
      if (it->message == m) return &*it;
    return nullptr;
  }
};

// A picture in which every pixel differs from its neighbours, so that a shifted row or column shows.
std::uint32_t Pattern(int x, int y, int phase) {
  return std::uint32_t(((x + phase) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | (((x ^ y) + 7 * phase) & 0xFF));
}

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* log = static_cast<Log*>(GetWindowUserData(hwnd));
  if (log) log->msgs.push_back(MSG{hwnd, msg, wp, lp});
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT all;
      GetClientRect(hwnd, &all);
      if (log && log->pattern >= 0) {
        for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y)
          for (int x = ps.rcPaint.left; x < ps.rcPaint.right; ++x)
            SetPixel(dc, x, y, ColorRefFromPixel(Pattern(x, y, log->pattern)));
      } else {
        HBRUSH b = CreateSolidBrush(log ? log->paint : RGB(255, 0, 0));
        FillRect(dc, &all, b);
        DeleteObject(b);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      return 0;  // recorded; the test decides
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

std::string RectsText(const std::vector<RECT>& v) {
  std::ostringstream o;
  o << "{";
  for (const RECT& r : v) o << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "},";
  o << "}";
  return o.str();
}

class X11BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb); X11 tests skipped";
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << "cannot start Xvfb: " << why;
    probe_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(probe_, nullptr) << "cannot connect to " << server_.display();
    root_ = DefaultRootWindow(probe_);
    std::string error;
    auto backend = CreateX11Backend(server_.display().c_str(), &error);
    ASSERT_NE(backend, nullptr) << error;
    desktop_ = std::make_unique<Desktop>(clock_, std::move(backend));
  }

  void TearDown() override {
    desktop_.reset();
    if (probe_) XCloseDisplay(probe_);
    server_.Stop();
  }

  // Runs the message loop until done(); false only when the safety net ran out. The loop wakes
  // on the backend's X events; what only the probe sees is looked at again every few ms.
  bool Pump(const std::function<bool()>& done) {
    const std::uint64_t end = NowMs() + kSafetyNetMs;
    for (;;) {
      MSG m;
      while (desktop_->PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) desktop_->DispatchMessageA(&m);
      if (done()) return true;
      if (NowMs() >= end) return false;
      desktop_->backend().WaitForEvents(clock_.NowMs() + 20);
    }
  }

  // The backend has handled every event the server sent it so far once it has handled one sent
  // after them: a WM_DELETE_WINDOW to one of its windows, which the window logs as WM_CLOSE.
  bool CaughtUp(Window xw, const Log& log) {
    const auto closes = [&] {
      return std::count_if(log.msgs.begin(), log.msgs.end(),
                           [](const MSG& m) { return m.message == WM_CLOSE; });
    };
    const auto before = closes();
    xvfbtest::SendDeleteWindow(probe_, xw);
    XFlush(probe_);
    return Pump([&] { return closes() > before; });
  }

  bool Viewable(Window w) {
    XWindowAttributes a{};
    XSync(probe_, False);
    return XGetWindowAttributes(probe_, w, &a) && a.map_state == IsViewable;
  }

  HWND MakeWindow(DWORD style, DWORD exStyle, RECT r, const std::string& title, Log* log,
                  HWND owner = nullptr) {
    WindowParams p;
    p.style = style;
    p.exStyle = exStyle;
    p.x = r.left;
    p.y = r.top;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    p.title = title;
    p.proc = TestProc;
    p.userData = log;
    p.owner = owner;
    return desktop_->CreateWindowExA(p);
  }

  // Our windows are the root's children while no window manager runs.
  Window FindXWindow(const std::string& name) {
    Window rootRet = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    XSync(probe_, False);
    if (!XQueryTree(probe_, root_, &rootRet, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      char* wmName = nullptr;
      if (XFetchName(probe_, kids[i], &wmName) && wmName) {
        if (name == wmName) found = kids[i];
        XFree(wmName);
      }
    }
    if (kids) XFree(kids);
    return found;
  }
  Window WaitXWindow(const std::string& name) {
    Window w = 0;
    Pump([&] { return (w = FindXWindow(name)) != 0; });
    return w;
  }

  std::vector<RECT> ServerShape(Window w, int kind) {
    int count = 0, ordering = 0;
    std::vector<RECT> out;
    XSync(probe_, False);
    XRectangle* r = XShapeGetRectangles(probe_, w, kind, &count, &ordering);
    for (int i = 0; i < count; ++i)
      out.push_back({r[i].x, r[i].y, r[i].x + r[i].width, r[i].y + r[i].height});
    if (r) XFree(r);
    return out;
  }

  // The root's pixels in a box, 0x00RRGGBB (the 24-bit TrueColor default visual of Xvfb).
  std::vector<std::uint32_t> Grab(RECT box) {
    std::vector<std::uint32_t> out;
    XSync(probe_, False);
    XImage* img = XGetImage(probe_, root_, box.left, box.top, unsigned(box.right - box.left),
                            unsigned(box.bottom - box.top), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) out.push_back(std::uint32_t(XGetPixel(img, x, y) & 0xFFFFFF));
    XDestroyImage(img);
    return out;
  }

  std::string Property(Window w, const char* name, Atom* type = nullptr) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(probe_, w, XInternAtom(probe_, name, False), 0, 1024, False, AnyPropertyType,
                           &actual, &format, &n, &after, &data) == Success &&
        data) {
      if (format == 8) out.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    if (type) *type = actual;
    return out;
  }

  std::vector<long> Property32(Window w, const char* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(probe_, w, XInternAtom(probe_, name, False), 0, 1024, False, AnyPropertyType,
                           &actual, &format, &n, &after, &data) == Success &&
        data) {
      if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
      XFree(data);
    }
    return out;
  }

  void Run(const std::string& args) {
    std::string cmd = "DISPLAY=" + server_.display() + " xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // A whole window and then a part of it, at an offset into the surface: the server shows exactly
  // the surface's pixels.
  void CheckBlits(HWND wnd, Log& log, RECT box) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::string bad;
    auto matches = [&](RECT fresh, int phase) {
      return [&, fresh, phase] {
        std::vector<std::uint32_t> px = Grab(box);
        bad.clear();
        if (px.size() != std::size_t(w) * h) return false;
        for (int y = 0; y < h && bad.empty(); ++y)
          for (int x = 0; x < w && bad.empty(); ++x) {
            bool in = x >= fresh.left && x < fresh.right && y >= fresh.top && y < fresh.bottom;
            std::uint32_t want = Pattern(x, y, in ? phase : 0), got = px[std::size_t(y) * w + x];
            if (got != want) {
              char line[96];
              std::snprintf(line, sizeof line, "(%d,%d): 0x%06x, want 0x%06x", x, y, got, want);
              bad = line;
            }
          }
        return bad.empty();
      };
    };
    log.pattern = 0;
    InvalidateRect(wnd, nullptr, false);
    EXPECT_TRUE(Pump(matches(RECT{0, 0, w, h}, 0))) << "whole window: " << bad;
    const RECT part{37, 41, 37 + 211, 41 + 133};
    log.pattern = 5;
    InvalidateRect(wnd, &part, false);
    EXPECT_TRUE(Pump(matches(part, 5))) << "part {37,41,248,174}: " << bad;
    const RECT small{3, 250, 13, 255};
    log.pattern = 9;
    InvalidateRect(wnd, &small, false);
    EXPECT_TRUE(Pump([&] {
      std::vector<std::uint32_t> px = Grab(RECT{box.left + 3, box.top + 250, box.left + 13, box.top + 255});
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
          if (px.size() != 50 || px[std::size_t(y) * 10 + x] != Pattern(3 + x, 250 + y, 9)) return false;
      return true;
    })) << "small part {3,250,13,255}";
  }

  // Outlive the windows, which the desktop destroys at the end.
  Log& NewLog() { return logs_.emplace_back(); }

  Xvfb server_;
  std::deque<Log> logs_;
  Display* probe_ = nullptr;
  Window root_ = 0;
  SteadyClock clock_;
  std::unique_ptr<Desktop> desktop_;
};

// As on a server that lacks the extensions named.
template <const char* kDisabled>
class X11BackendWithoutTest : public X11BackendTest {
 protected:
  void SetUp() override {
    setenv("NIMBHINT_X11_DISABLE", kDisabled, 1);
    X11BackendTest::SetUp();
    unsetenv("NIMBHINT_X11_DISABLE");
  }
};
constexpr char kShm[] = "shm", kShapeAndXFixes[] = "shape,xfixes";
using X11BackendPlainBlitTest = X11BackendWithoutTest<kShm>;
using X11BackendBareServerTest = X11BackendWithoutTest<kShapeAndXFixes>;

bool InRects(const std::vector<RECT>& rects, int x, int y) {
  for (const RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

TEST_F(X11BackendTest, ScreenIsTheRootWindow) {
  EXPECT_EQ(desktop_->GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(desktop_->GetSystemMetrics(SM_CYSCREEN), 800);
  EXPECT_EQ(desktop_->VirtualScreen(), (RECT{0, 0, 1280, 800}));
  EXPECT_STREQ(desktop_->backend().Name(), "x11");
  const BackendCapabilities caps = desktop_->backend().Capabilities();
  EXPECT_FALSE(caps.headless);
  EXPECT_TRUE(caps.shapedWindows) << "Xvfb has the Shape extension";
  EXPECT_FALSE(BackendIsHeadless(desktop_->backend()));
}

TEST_F(X11BackendTest, OpeningAMissingDisplayFailsWithAMessage) {
  int n = 900;
  while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
  std::string name = "unix:" + std::to_string(n), error;
  EXPECT_EQ(CreateX11Backend(name.c_str(), &error), nullptr);
  EXPECT_NE(error.find(name), std::string::npos) << error;
}

// The window region becomes the bounding and the input shape; only its pixels show, the rest of
// the window's box keeps what lay beneath.
TEST_F(X11BackendTest, WindowRegionShapesThePopup) {
  const RECT box{100, 120, 300, 220};
  const std::vector<std::uint32_t> beneath = Grab(box);
  Log& log = NewLog();
  HWND hint = MakeWindow(WS_POPUP | WS_BORDER, WS_EX_TOPMOST, box, "shape-popup", &log);
  ASSERT_NE(hint, nullptr);
  Window xw = WaitXWindow("shape-popup");
  ASSERT_NE(xw, 0u);
  XWindowAttributes a;
  XGetWindowAttributes(probe_, xw, &a);
  EXPECT_TRUE(a.override_redirect);

  struct Case {
    const char* name;
    std::function<HRGN()> make;
  };
  const Case cases[] = {
      {"ellipse", [] { return CreateEllipticRgn(0, 0, 200, 100); }},
      {"round rectangle", [] { return CreateRoundRectRgn(0, 0, 200, 100, 25, 25); }},
      {"two lobes",
       [] {
         HRGN a = CreateEllipticRgn(0, 0, 133, 100), b = CreateEllipticRgn(67, 0, 200, 100);
         CombineRgn(a, a, b, RGN_OR);
         DeleteObject(b);
         return a;
       }},
      {"ring with a hole",
       [] {
         HRGN a = CreateEllipticRgn(0, 0, 200, 100), b = CreateEllipticRgn(60, 30, 140, 70);
         CombineRgn(a, a, b, RGN_DIFF);
         DeleteObject(b);
         return a;
       }},
  };
  ShowWindow(hint, SW_SHOWNOACTIVATE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HRGN rgn = c.make();
    const std::vector<RECT> want = RegionRects(rgn);
    ASSERT_EQ(SetWindowRgn(hint, rgn, true), 1);
    EXPECT_TRUE(Pump([&] {
      return RectsText(ServerShape(xw, ShapeBounding)) == RectsText(want) &&
             RectsText(ServerShape(xw, ShapeInput)) == RectsText(want);
    })) << "bounding "
        << RectsText(ServerShape(xw, ShapeBounding)) << ", input " << RectsText(ServerShape(xw, ShapeInput))
        << ", want " << RectsText(want);

    std::vector<std::uint32_t> now;
    std::string bad;
    auto check = [&] {
      now = Grab(box);
      bad.clear();
      int shown = 0;
      for (int y = 0; y < 100 && now.size() == beneath.size(); ++y)
        for (int x = 0; x < 200; ++x) {
          std::size_t i = std::size_t(y) * 200 + x;
          bool inside = InRects(want, x, y);
          bool ok = inside ? now[i] == 0xFF0000 : now[i] == beneath[i];
          if (!ok && shown++ < 8) {
            char line[96];
            std::snprintf(line, sizeof line, "(%d,%d) %s: 0x%06x\n", x, y,
                          inside ? "inside, not red" : "outside, touched", now[i]);
            bad += line;
          }
        }
      return now.size() == beneath.size() && bad.empty();
    };
    EXPECT_TRUE(Pump(check)) << "region " << RectsText(want) << "\n" << bad;
  }

  // No region: the whole rectangle again.
  SetWindowRgn(hint, nullptr, true);
  const std::string whole = RectsText({RECT{0, 0, 200, 100}});
  EXPECT_TRUE(Pump([&] {
    return RectsText(ServerShape(xw, ShapeBounding)) == whole &&
           RectsText(ServerShape(xw, ShapeInput)) == whole;
  })) << "bounding "
      << RectsText(ServerShape(xw, ShapeBounding)) << ", input " << RectsText(ServerShape(xw, ShapeInput));
  EXPECT_TRUE(Pump([&] {
    std::vector<std::uint32_t> px = Grab(box);
    return px.size() == 20000 &&
           std::all_of(px.begin(), px.end(), [](std::uint32_t p) { return p == 0xFF0000; });
  }));

  // An empty region hides every pixel.
  SetWindowRgn(hint, CreateRectRgn(0, 0, 0, 0), true);
  EXPECT_TRUE(Pump([&] { return ServerShape(xw, ShapeBounding).empty(); }));
  EXPECT_TRUE(Pump([&] { return Grab(box) == beneath; }));
}

TEST_F(X11BackendTest, BlitsShowTheSurfaceExactly) {
  const RECT box{50, 60, 450, 360};
  Log& log = NewLog();
  log.pattern = 0;
  HWND wnd = MakeWindow(WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE, box, "pattern", &log);
  const Window xw = WaitXWindow("pattern");
  ASSERT_NE(xw, 0u);
  // The exposure of the new window, which would blit everything again, handled first.
  ASSERT_TRUE(Pump([&] { return Viewable(xw); }));
  ASSERT_TRUE(CaughtUp(xw, log));
  CheckBlits(wnd, log, box);
}

TEST_F(X11BackendPlainBlitTest, BlitsShowTheSurfaceExactly) {
  const RECT box{50, 60, 450, 360};
  Log& log = NewLog();
  HWND wnd = MakeWindow(WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE, box, "pattern", &log);
  const Window xw = WaitXWindow("pattern");
  ASSERT_NE(xw, 0u);
  // The exposure of the new window, which would blit everything again, handled first.
  ASSERT_TRUE(Pump([&] { return Viewable(xw); }));
  ASSERT_TRUE(CaughtUp(xw, log));
  CheckBlits(wnd, log, box);
}

// Without Shape a hint stays rectangular; without XFixes the cursor is known by its height only.
TEST_F(X11BackendBareServerTest, MissingExtensionsDegradeQuietly) {
  Log& log = NewLog();
  HWND hint = MakeWindow(WS_POPUP, WS_EX_TOPMOST, RECT{100, 100, 300, 200}, "bare", &log);
  ASSERT_EQ(SetWindowRgn(hint, CreateEllipticRgn(0, 0, 200, 100), true), 1);
  ShowWindow(hint, SW_SHOWNOACTIVATE);
  Window xw = WaitXWindow("bare");
  ASSERT_NE(xw, 0u);
  EXPECT_TRUE(Pump([&] {
    const std::vector<std::uint32_t> centre = Grab(RECT{200, 150, 201, 151});
    return centre.size() == 1 && centre[0] == 0xFF0000u;
  })) << "the hint's centre is not painted";
  EXPECT_EQ(RectsText(ServerShape(xw, ShapeBounding)), RectsText({RECT{0, 0, 200, 100}}));

  CursorInfo c = desktop_->Cursor();
  EXPECT_TRUE(c.alpha.empty());
  EXPECT_GT(c.height, 0);
  EXPECT_EQ(c.hotSpot, StandardArrowCursor().hotSpot);
  EXPECT_EQ(desktop_->GetSystemMetrics(SM_CYCURSOR), c.height);
  EXPECT_FALSE(desktop_->backend().Capabilities().shapedWindows);
}

// Another window covering the hint and going away leaves the hint's pixels to be blitted again
// (the window has no background the server could paint).
TEST_F(X11BackendTest, ExposedAreaIsBlittedAgain) {
  const RECT box{200, 200, 400, 300};
  Log& log = NewLog();
  HWND hint = MakeWindow(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST | WS_EX_NOACTIVATE, box, "expose-popup", &log);
  ASSERT_NE(WaitXWindow("expose-popup"), 0u);
  auto allRed = [&] {
    std::vector<std::uint32_t> px = Grab(box);
    return px.size() == 20000 &&
           std::all_of(px.begin(), px.end(), [](std::uint32_t p) { return p == 0xFF0000; });
  };
  ASSERT_TRUE(Pump(allRed));

  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x0000FF;
  Window cover = XCreateWindow(probe_, root_, 250, 220, 100, 50, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(probe_, cover);
  XSync(probe_, False);
  std::vector<std::uint32_t> covered = Grab(RECT{260, 230, 261, 231});
  ASSERT_EQ(covered.size(), 1u);
  EXPECT_EQ(covered[0], 0x0000FFu);
  XDestroyWindow(probe_, cover);
  XSync(probe_, False);
  EXPECT_TRUE(Pump(allRed)) << "the uncovered part was not blitted again";
  EXPECT_TRUE(desktop_->IsWindow(hint));
}

TEST_F(X11BackendTest, FormIsADecoratedWindowWithItsTitle) {
  Log& log = NewLog();
  // "Café € 1", in code page 1252.
  const std::string title = "Caf\xE9 \x80 1";
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 50, 440, 350}, title, &log);
  ASSERT_NE(form, nullptr);
  Window xw = WaitXWindow("Caf\xE9 ? 1");
  ASSERT_NE(xw, 0u) << "no X window with the Latin-1 WM_NAME";
  Atom type = 0;
  EXPECT_EQ(Property(xw, "_NET_WM_NAME", &type), "Caf\xC3\xA9 \xE2\x82\xAC 1");
  EXPECT_EQ(type, XInternAtom(probe_, "UTF8_STRING", False));

  XWindowAttributes a;
  XGetWindowAttributes(probe_, xw, &a);
  EXPECT_FALSE(a.override_redirect);
  EXPECT_EQ(a.x, 40);
  EXPECT_EQ(a.y, 50);
  EXPECT_EQ(a.width, 400);
  EXPECT_EQ(a.height, 300);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(probe_, xw, &hints, &supplied));
  EXPECT_TRUE(hints.flags & USPosition);
  EXPECT_TRUE(hints.flags & PPosition);
  EXPECT_FALSE(hints.flags & PMaxSize) << "a sizeable form must not be fixed in size";

  Atom* protocols = nullptr;
  int n = 0;
  ASSERT_TRUE(XGetWMProtocols(probe_, xw, &protocols, &n));
  Atom del = XInternAtom(probe_, "WM_DELETE_WINDOW", False);
  EXPECT_TRUE(std::find(protocols, protocols + n, del) != protocols + n);
  XFree(protocols);

  SetWindowTextA(form, "Second");
  EXPECT_TRUE(Pump([&] {
    return Property(xw, "_NET_WM_NAME") == "Second" && Property(xw, "WM_NAME") == "Second";
  })) << "_NET_WM_NAME "
      << Property(xw, "_NET_WM_NAME") << ", WM_NAME " << Property(xw, "WM_NAME");

  // A dialog owned by the form is transient for it; a hint never takes the focus.
  HWND dialog = MakeWindow(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_DLGMODALFRAME,
                           RECT{100, 100, 300, 200}, "dialog", &log, form);
  Window xd = WaitXWindow("dialog");
  ASSERT_NE(xd, 0u);
  Window transientFor = 0;
  EXPECT_TRUE(XGetTransientForHint(probe_, xd, &transientFor));
  EXPECT_EQ(transientFor, xw);
  XGetWindowAttributes(probe_, xd, &a);
  EXPECT_FALSE(a.override_redirect) << "a pop-up with a caption is a dialog for the window manager";
  ASSERT_TRUE(XGetWMNormalHints(probe_, xd, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMaxSize) << "a dialog without a sizing frame keeps its size";

  HWND hint = MakeWindow(WS_POPUP | WS_BORDER, WS_EX_TOPMOST, RECT{10, 10, 60, 30}, "hint", &log, form);
  Window xh = WaitXWindow("hint");
  ASSERT_NE(xh, 0u);
  XWMHints* wmh = XGetWMHints(probe_, xh);
  ASSERT_NE(wmh, nullptr);
  EXPECT_TRUE(wmh->flags & InputHint);
  EXPECT_FALSE(wmh->input);
  XFree(wmh);
  ShowWindow(hint, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Pump([&] { return Viewable(xh); }));
  ASSERT_TRUE(CaughtUp(xh, log));  // the hint's MapNotify handled
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(probe_, &focus, &revert);
  EXPECT_NE(focus, xh);
  EXPECT_EQ(desktop_->GetActiveWindow(), dialog);
}

// The server's stacking follows the model's z-order; top-most hints stay above every form.
TEST_F(X11BackendTest, StackingFollowsTheModel) {
  Log& log = NewLog();
  HWND a = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 300, 300}, "A", &log);
  HWND hint = MakeWindow(WS_POPUP, WS_EX_TOPMOST, RECT{100, 100, 200, 150}, "H", &log);
  ShowWindow(hint, SW_SHOWNOACTIVATE);
  HWND b = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{50, 50, 350, 350}, "B", &log);
  HWND c = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{80, 80, 380, 380}, "C", &log);
  ASSERT_NE(WaitXWindow("C"), 0u);
  const std::pair<HWND, Window> all[] = {
      {a, FindXWindow("A")}, {b, FindXWindow("B")}, {c, FindXWindow("C")}, {hint, FindXWindow("H")}};
  // Bottom to top, by name, as the server and as the model have it.
  auto server = [&] {
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    std::string out;
    XSync(probe_, False);
    XQueryTree(probe_, root_, &r, &p, &kids, &n);
    for (unsigned i = 0; i < n; ++i) {
      char* name = nullptr;
      XWindowAttributes at;
      if (XGetWindowAttributes(probe_, kids[i], &at) && at.map_state == IsViewable &&
          XFetchName(probe_, kids[i], &name) && name) {
        out += name;
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    return out;
  };
  auto model = [&] {
    std::string out;
    std::vector<HWND> top = desktop_->TopLevelWindows();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
      for (const auto& [h, x] : all)
        if (h == *it && IsWindowVisible(h)) out += GetWindowTextA(h);
    return out;
  };
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"as created", [] {}},
      {"A to the top", [&] { SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"A to the bottom", [&] { SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"C below B", [&] { SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"B hidden and shown",
       [&] {
         ShowWindow(b, SW_HIDE);
         ShowWindow(b, SW_SHOW);
       }},
  };
  for (const Step& st : steps) {
    st.run();
    EXPECT_TRUE(Pump([&] { return server() == model(); }))
        << st.what << ": server " << server() << ", model " << model();
    EXPECT_EQ(server().back(), 'H') << st.what;
  }
}

// The keyboard focus that the server (a window manager, a click) gives one of our forms makes it
// the active window; the focus going elsewhere leaves none of ours active.
TEST_F(X11BackendTest, ServerFocusActivatesTheForm) {
  Log& log = NewLog();
  HWND a = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 300, 300}, "fa", &log);
  HWND b = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{400, 0, 700, 300}, "fb", &log);
  Window xa = WaitXWindow("fa");
  ASSERT_NE(xa, 0u);
  const Window xb = WaitXWindow("fb");
  ASSERT_NE(xb, 0u);
  // Both mapped, and their MapNotify and focus events handled.
  ASSERT_TRUE(Pump([&] { return Viewable(xa) && Viewable(xb); }));
  Window focus = 0;
  int revert = 0;
  ASSERT_TRUE(Pump([&] {
    XGetInputFocus(probe_, &focus, &revert);
    return focus == xb;
  })) << "the last form shown does not have the keyboard";
  ASSERT_TRUE(CaughtUp(xa, log));
  EXPECT_EQ(desktop_->GetActiveWindow(), b);
  XSetInputFocus(probe_, xa, RevertToParent, CurrentTime);
  XFlush(probe_);
  EXPECT_TRUE(Pump([&] { return desktop_->GetActiveWindow() == a; }));
  XSetInputFocus(probe_, root_, RevertToParent, CurrentTime);
  XFlush(probe_);
  EXPECT_TRUE(Pump([&] { return desktop_->GetActiveWindow() == nullptr; }));
  // Our own activation moves the keyboard between our windows.
  XSetInputFocus(probe_, xa, RevertToParent, CurrentTime);
  XFlush(probe_);
  ASSERT_TRUE(Pump([&] { return desktop_->GetActiveWindow() == a; }));
  desktop_->SetFocus(b);
  EXPECT_TRUE(Pump([&] {
    XGetInputFocus(probe_, &focus, &revert);
    return focus == xb;
  }));
  ASSERT_TRUE(CaughtUp(xb, log));  // the focus events of the move handled
  EXPECT_EQ(desktop_->GetActiveWindow(), b);
}

// The server's report that a form got the keyboard, which the backend asked for, comes after the
// program activated another form: the newer activation stays, and the keyboard follows it.
TEST_F(X11BackendTest, ALateFocusReportDoesNotUndoANewerActivation) {
  Log& log = NewLog();
  HWND a = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 300, 300}, "first", &log);
  const Window xa = WaitXWindow("first");
  ASSERT_NE(xa, 0u);
  Window focus = 0;
  int revert = 0;
  // The server gave the first form the keyboard; its FocusIn waits, unread, for the backend.
  ASSERT_TRUE(Pump([&] {
    XGetInputFocus(probe_, &focus, &revert);
    return focus == xa;
  }));
  HWND b = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{400, 0, 700, 300}, "second", &log);
  EXPECT_EQ(desktop_->GetActiveWindow(), b);
  const Window xb = WaitXWindow("second");
  ASSERT_NE(xb, 0u);
  ASSERT_TRUE(Pump([&] { return Viewable(xb); }));
  ASSERT_TRUE(CaughtUp(xb, log));
  EXPECT_EQ(desktop_->GetActiveWindow(), b)
      << (desktop_->GetActiveWindow() == a ? "the first form" : "another");
  EXPECT_TRUE(Pump([&] {
    XGetInputFocus(probe_, &focus, &revert);
    return focus == xb;
  })) << "the keyboard stays with the first form";
}

// The window manager's close button arrives as WM_DELETE_WINDOW; the form gets WM_CLOSE.
TEST_F(X11BackendTest, DeleteWindowBecomesWmClose) {
  Log& log = NewLog();
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 50, 440, 350}, "closable", &log);
  Window xw = WaitXWindow("closable");
  ASSERT_NE(xw, 0u);
  xvfbtest::SendDeleteWindow(probe_, xw);
  XFlush(probe_);
  EXPECT_TRUE(Pump([&] { return log.Has(WM_CLOSE); }));
  EXPECT_EQ(log.Last(WM_CLOSE)->hwnd, form);
}

// Another client destroying our windows: a form gets WM_CLOSE, and every window gets a fresh X
// window in its place, shown again as the model says.
TEST_F(X11BackendTest, WindowsDestroyedByAnotherClientAreReplaced) {
  Log& formLog = NewLog();
  Log& popupLog = NewLog();
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 50, 440, 350}, "destroyed", &formLog);
  MakeWindow(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, RECT{500, 60, 600, 100}, "destroyed pop-up", &popupLog);
  for (const char* name : {"destroyed", "destroyed pop-up"}) {
    SCOPED_TRACE(name);
    Window xw = WaitXWindow(name);
    ASSERT_NE(xw, 0u);
    XDestroyWindow(probe_, xw);
    XFlush(probe_);
    Window fresh = 0;
    EXPECT_TRUE(Pump([&] {
      fresh = FindXWindow(name);
      if (!fresh || fresh == xw) return false;
      XWindowAttributes a{};
      return XGetWindowAttributes(probe_, fresh, &a) && a.map_state == IsViewable;
    })) << "no viewable window replaced the destroyed one";
  }
  EXPECT_TRUE(formLog.Has(WM_CLOSE));
  EXPECT_EQ(formLog.Last(WM_CLOSE)->hwnd, form);
  EXPECT_FALSE(popupLog.Has(WM_CLOSE));
}

// A move made on the server (the user dragging the frame) reaches the model; the backend's own
// quick succession of moves is not undone by the server's late reports of the earlier ones.
TEST_F(X11BackendTest, MovesOnTheServerReachTheModel) {
  Log& log = NewLog();
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 50, 440, 350}, "movable", &log);
  Window xw = WaitXWindow("movable");
  ASSERT_NE(xw, 0u);
  XMoveWindow(probe_, xw, 300, 200);
  XFlush(probe_);
  RECT r{};
  EXPECT_TRUE(Pump([&] {
    GetWindowRect(form, &r);
    return r == RECT{300, 200, 700, 500};
  })) << r.left
      << "," << r.top;
  EXPECT_TRUE(log.Has(WM_MOVE));

  log.msgs.clear();
  for (int i = 0; i < 20; ++i) SetWindowPos(form, HWND_TOP, 10 + i, 20 + i, 400, 300, SWP_NOZORDER);
  // The server at the last place, and the backend through every report of the moves.
  ASSERT_TRUE(Pump([&] {
    XWindowAttributes at{};
    XSync(probe_, False);
    return XGetWindowAttributes(probe_, xw, &at) && at.x == 29 && at.y == 39;
  }));
  ASSERT_TRUE(CaughtUp(xw, log));
  std::string moves;
  for (const MSG& m : log.msgs)
    if (m.message == WM_MOVE)
      moves += std::to_string(GET_X_LPARAM(m.lParam)) + "," + std::to_string(GET_Y_LPARAM(m.lParam)) + " ";
  std::string want;
  for (int i = 0; i < 20; ++i) want += std::to_string(10 + i) + "," + std::to_string(20 + i) + " ";
  EXPECT_EQ(moves, want) << "the window went back to a position it had left";
  GetWindowRect(form, &r);
  EXPECT_EQ(r, (RECT{29, 39, 429, 339}));
  XWindowAttributes a;
  XGetWindowAttributes(probe_, xw, &a);
  EXPECT_EQ(a.x, 29);
  EXPECT_EQ(a.y, 39);
}

// Pointer input comes from the server: motion, buttons and leaving all our windows.
TEST_F(X11BackendTest, PointerInputReachesTheWindow) {
  if (!InPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Log& log = NewLog();
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{100, 100, 500, 400}, "pointer", &log);
  const Window xw = WaitXWindow("pointer");
  ASSERT_NE(xw, 0u);
  ASSERT_TRUE(Pump([&] { return Viewable(xw); }));
  Run("mousemove 150 170");
  ASSERT_TRUE(Pump([&] {
    const MSG* m = log.Last(WM_MOUSEMOVE);
    return m && GET_X_LPARAM(m->lParam) == 50 && GET_Y_LPARAM(m->lParam) == 70;
  })) << "no WM_MOUSEMOVE at (50, 70)";
  EXPECT_EQ(desktop_->GetCursorPos(), (POINT{150, 170}));
  Run("click 1");
  EXPECT_TRUE(Pump([&] { return log.Has(WM_LBUTTONDOWN) && log.Has(WM_LBUTTONUP); }));
  EXPECT_EQ(log.Last(WM_LBUTTONDOWN)->hwnd, form);
  Run("click 3");
  EXPECT_TRUE(Pump([&] { return log.Has(WM_RBUTTONDOWN) && log.Has(WM_RBUTTONUP); }));
  Run("mousemove 900 700");
  EXPECT_TRUE(Pump([&] { return log.Has(WM_MOUSELEAVE); })) << "no WM_MOUSELEAVE after leaving";
  EXPECT_EQ(desktop_->GetCursorPos(), (POINT{900, 700}));

  // Warping moves the server's pointer.
  desktop_->backend().WarpPointer(POINT{400, 300});
  desktop_->backend().Flush();
  XSync(probe_, False);
  Window r1, c1;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(probe_, root_, &r1, &c1, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ(rx, 400);
  EXPECT_EQ(ry, 300);
  EXPECT_TRUE(Pump([&] { return desktop_->GetCursorPos() == POINT{400, 300}; }));
}

// The pointer passes through the parts of a hint that its region cuts away.
TEST_F(X11BackendTest, InputShapeLetsThePointerThrough) {
  if (!InPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Log& formLog = NewLog();
  Log& hintLog = NewLog();
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 600, 500}, "under", &formLog);
  HWND hint = MakeWindow(WS_POPUP, WS_EX_TOPMOST, RECT{100, 100, 300, 200}, "over", &hintLog);
  SetWindowRgn(hint, CreateEllipticRgn(0, 0, 200, 100), false);
  ShowWindow(hint, SW_SHOWNOACTIVATE);
  const Window over = WaitXWindow("over"), beneath = WaitXWindow("under");
  ASSERT_NE(over, 0u);
  ASSERT_NE(beneath, 0u);
  HRGN ellipse = CreateEllipticRgn(0, 0, 200, 100);
  const std::string cut = RectsText(RegionRects(ellipse));
  DeleteObject(ellipse);
  ASSERT_TRUE(Pump([&] {
    return Viewable(over) && Viewable(beneath) && RectsText(ServerShape(over, ShapeInput)) == cut;
  }));
  Run("mousemove 102 102");  // the box's corner, outside the ellipse
  EXPECT_TRUE(Pump([&] {
    const MSG* m = formLog.Last(WM_MOUSEMOVE);
    return m && GET_X_LPARAM(m->lParam) == 102 && GET_Y_LPARAM(m->lParam) == 102;
  }));
  EXPECT_FALSE(hintLog.Has(WM_MOUSEMOVE));
  Run("mousemove 200 150");  // the centre
  EXPECT_TRUE(Pump([&] { return hintLog.Has(WM_MOUSEMOVE); }));
  EXPECT_EQ(hintLog.Last(WM_MOUSEMOVE)->lParam, MAKELPARAM(100, 50));
  (void)form;
}

TEST_F(X11BackendTest, KeyboardReachesTheFocusedForm) {
  if (!InPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Log& log = NewLog();
  HWND form = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{100, 100, 500, 400}, "keys", &log);
  const Window xw = WaitXWindow("keys");
  ASSERT_NE(xw, 0u);
  Window focus = 0;
  int revert = 0;
  ASSERT_TRUE(Pump([&] {
    XGetInputFocus(probe_, &focus, &revert);
    return focus == xw;
  })) << "a shown form takes the keyboard when no window manager runs";
  Run("key a Return Tab Escape shift+b Down space");
  struct Want {
    UINT msg;
    WPARAM wp;
  };
  const Want want[] = {{WM_KEYDOWN, 'A'},       {WM_CHAR, 'a'},          {WM_KEYUP, 'A'},
                       {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'},         {WM_KEYDOWN, VK_TAB},
                       {WM_CHAR, '\t'},         {WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 0x1B},
                       {WM_KEYDOWN, VK_SHIFT},  {WM_KEYDOWN, 'B'},       {WM_CHAR, 'B'},
                       {WM_KEYDOWN, VK_DOWN},   {WM_KEYDOWN, VK_SPACE},  {WM_CHAR, ' '}};
  auto seen = [&](const Want& w) {
    for (const MSG& m : log.msgs)
      if (m.message == w.msg && m.wParam == w.wp) return true;
    return false;
  };
  EXPECT_TRUE(Pump([&] { return seen(want[std::size(want) - 1]); }));
  for (const Want& w : want)
    EXPECT_TRUE(seen(w)) << "message 0x" << std::hex << w.msg << " wParam 0x" << w.wp;
  for (const MSG& m : log.msgs) {
    if (m.message == WM_KEYDOWN || m.message == WM_CHAR) {
      EXPECT_EQ(m.hwnd, form);
    }
  }
}

// The cursor image is read from the server: over our windows it is the arrow, whose tip is the
// hot spot, with visible rows below it.
TEST_F(X11BackendTest, CursorImageComesFromTheServer) {
  Log& log = NewLog();
  MakeWindow(WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE, RECT{0, 0, 400, 400}, "cursor", &log);
  const Window xw = WaitXWindow("cursor");
  ASSERT_NE(xw, 0u);
  ASSERT_TRUE(Pump([&] { return Viewable(xw); }));
  // The warp and the question for the cursor's image go over the backend's one connection, in
  // that order.
  desktop_->backend().WarpPointer(POINT{200, 200});
  CursorInfo c = desktop_->Cursor();
  ASSERT_GT(c.width, 0);
  ASSERT_GT(c.height, 0);
  ASSERT_EQ(c.alpha.size(), std::size_t(c.width) * std::size_t(c.height)) << "no cursor image";
  EXPECT_GE(c.hotSpot.x, 0);
  EXPECT_LT(c.hotSpot.x, c.width);
  EXPECT_GE(c.hotSpot.y, 0);
  EXPECT_LT(c.hotSpot.y, c.height);
  int lowest = -1;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.alpha[std::size_t(y) * c.width + x]) lowest = y;
  EXPECT_GT(lowest - c.hotSpot.y, 5) << "the arrow reaches below its tip";
  EXPECT_EQ(desktop_->GetSystemMetrics(SM_CYCURSOR), c.height);

  // Over the bare root the server shows its own cursor, which is not our arrow.
  desktop_->backend().WarpPointer(POINT{800, 600});
  CursorInfo root = desktop_->Cursor();
  EXPECT_NE(root.alpha, c.alpha);
}

// Losing the display ends the program with status 1 and a message, not with a crash: whether the
// program learns of it waiting for events, with requests still to send, or from a write the
// broken line refuses (a server gone between the program's look at the socket and its write,
// which a socket of the program's shut for writing under a frozen server shows every time).
enum class LineEnd { ServerDies, ServerDiesBeforeRequests, WriteRefused };
struct LostServerCase {
  const char* name;
  LineEnd how;
};
void PrintTo(const LostServerCase& c, std::ostream* os) {
  *os << c.name;
}

// The sockets among the open descriptors.
std::vector<int> OpenSockets() {
  std::vector<int> out;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) out.push_back(fd);
  }
  return out;
}

class X11BackendLostServerTest : public X11BackendTest,
                                 public ::testing::WithParamInterface<LostServerCase> {};

TEST_P(X11BackendLostServerTest, EndsTheProgramWithAMessageAndStatusOne) {
  const LineEnd how = GetParam().how;
  desktop_.reset();
  int err[2], ready[2], go[2];
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(err[0]);
    close(ready[0]);
    close(go[1]);
    dup2(err[1], 2);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(unsigned(kSafetyNetMs / 1000));  // a program that hangs ends and fails the test
    SteadyClock clock;
    std::string error;
    const std::vector<int> before = OpenSockets();
    auto backend = CreateX11Backend(server_.display().c_str(), &error);
    if (!backend) _exit(3);
    int connection = -1;
    for (int fd : OpenSockets())
      if (std::find(before.begin(), before.end(), fd) == before.end()) connection = fd;
    Desktop d(clock, std::move(backend));
    WindowParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.width = 50;
    p.height = 50;
    const HWND w = d.CreateWindowExA(p);
    d.backend().Flush();
    if (write(ready[1], "r", 1) != 1) _exit(4);
    if (how != LineEnd::ServerDies) {
      char c = 0;
      if (read(go[0], &c, 1) != 1) _exit(5);
      if (how == LineEnd::WriteRefused && (connection < 0 || shutdown(connection, SHUT_WR) != 0)) _exit(6);
      MoveWindow(w, 10, 20, 300, 200, true);
    }
    MSG m;
    while (d.GetMessageA(&m, nullptr, 0, 0)) d.DispatchMessageA(&m);
    _exit(2);
  }
  close(err[1]);
  close(ready[1]);
  close(go[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  XCloseDisplay(probe_);
  probe_ = nullptr;
  if (how == LineEnd::WriteRefused)
    server_.Freeze();  // it neither reads nor closes: only the program's own end of the line is broken
  else
    server_.Kill();  // reaped: the server's end of every connection is closed
  if (how != LineEnd::ServerDies) {
    ASSERT_EQ(write(go[1], "g", 1), 1);
  }
  close(go[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  server_.Kill();
  ASSERT_TRUE(WIFEXITED(status)) << "the program did not exit but ended by signal " << WTERMSIG(status)
                                 << " (" << strsignal(WTERMSIG(status)) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(text.find("lost the connection to the X display"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(, X11BackendLostServerTest,
                         ::testing::Values(LostServerCase{"WhileWaiting", LineEnd::ServerDies},
                                           LostServerCase{"WithRequestsToSend",
                                                          LineEnd::ServerDiesBeforeRequests},
                                           LostServerCase{"UnderAWrite", LineEnd::WriteRefused}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
#endif  // NIMBHINT_HAVE_X11
