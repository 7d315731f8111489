// The window system on the headless desktop: regions, z-order, children, painting, the message
// queue, timers, input, capture and the backend notifications.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "nimbhint/gdi.h"
#include "scratch_dir.h"

using namespace gdi;

namespace {

// Messages one window received, for the tests that look at order and arguments.
struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Per-window test state, reached through the window's user data.
struct Probe {
  // The probes made by NewProbe share one log, so the messages of several windows stand in it in
  // the order they arrived.
  std::vector<Received>* log = nullptr;
  COLORREF paintColor = CLR_INVALID;  // WM_PAINT fills the update area with it when set
  // Counts each WM_PAINT received, whether it was filled here or left to the default procedure.
  int paints = 0;
};

// Logs a message before handling it, so messages sent during the handling come after it in the
// log. A window without a probe goes straight to the default procedure and leaves no trace. So
// does a WM_PAINT with no colour set, apart from being logged and counted; the default procedure
// then validates the window.
LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = static_cast<Probe*>(GetWindowUserData(hwnd));
  if (p && p->log) p->log->push_back({hwnd, msg, wp, lp});
  if (p && msg == WM_PAINT) {
    ++p->paints;
    if (p->paintColor != CLR_INVALID) {
      PAINTSTRUCT ps;
      // BeginPaint empties the update region; without it the same WM_PAINT would be offered again
      // and again. It also clips the DC, so filling the whole client area below touches the
      // invalid part alone.
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH b = CreateSolidBrush(p->paintColor);
      RECT all;
      GetClientRect(hwnd, &all);
      FillRect(dc, &all, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Prints the rectangles as an initializer list, for instance {{0, 0, 3, 3}, }. The trailing comma
// is valid C++, so the text can go into a test as it is.
std::string RectList(const std::vector<RECT>& rs) {
  std::ostringstream o;
  o << "{";
  for (const RECT& r : rs)
    o << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}, ";
  o << "}";
  return o.str();
}

std::string Hex(std::uint32_t v) {
  // Room enough for any value: six digits is the least width, eight the most, which with 0x and
  // the terminator makes 11 characters.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", unsigned(v));
  return buf;
}

// Checks every pixel of `s` against expected(x, y); returns a paste-able description of the
// first mismatches, empty when all match.
std::string Mismatches(const Surface& s, const std::function<std::uint32_t(int, int)>& expected,
                       int limit = 16) {
  std::ostringstream o;
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) != expected(x, y)) {
        // Details stop after limit pixels while the count goes on, so a large mismatch gives a
        // short text with the true total. A surface without pixels has nothing to differ and gives
        // the empty string too.
        if (n < limit)
          o << "(" << x << ", " << y << "): " << Hex(s.at(x, y)) << " want " << Hex(expected(x, y)) << "\n";
        ++n;
      }
  if (n) o << n << " pixels differ\n";
  return o.str();
}

// Surface pixels hold red in the high byte, 0xRRGGBB, while a COLORREF holds it in the low one:
// RGB(255, 0, 0) is 0x0000FF. Fills therefore take RGB() and pixel checks take these constants.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    live_ = LiveObjectCount();
    desk_ = std::make_unique<Desktop>(clock_);
  }
  void TearDown() override {
    // The desktop goes before the count is read, as it takes windows still alive along with their
    // regions and DCs.
    desk_.reset();
    EXPECT_EQ(LiveObjectCount(), live_) << "GDI objects leaked by the test";
  }

  // Left to its defaults this makes a visible top-level popup without a probe. Every window gets
  // ProbeProc; the probe passed here is what makes it log. Position is relative to the parent for
  // a child. A failed creation is reported but still returns null to the test.
  HWND Make(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex = 0,
            HWND parent = nullptr, Probe* probe = nullptr, UINT classStyle = 0) {
    WindowParams p;
    p.style = style;
    p.exStyle = ex;
    p.classStyle = classStyle;
    p.parent = parent;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.proc = &ProbeProc;
    p.userData = probe;
    HWND hwnd = desk_->CreateWindowExA(p);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }

  // The default rectangle is far larger than the windows these tests fill, so the DC's clip alone
  // decides which pixels change. That is what the clipping tests look at.
  static void Fill(HWND hwnd, COLORREF c, RECT rc = {-1000, -1000, 1000, 1000}) {
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &rc, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
  }

  // Retrieves and dispatches everything pending; returns the retrieved messages.
  std::vector<MSG> Pump(HWND filter = nullptr) {
    std::vector<MSG> out;
    MSG m;
    // The guard ends the loop if a window stays invalid after its WM_PAINT, since such a message
    // comes back for ever. Messages sent directly to a window procedure do not appear in the
    // result, only in the probe log.
    for (int guard = 0; guard < 10000 && desk_->PeekMessageA(&m, filter, 0, 0, PM_REMOVE); ++guard) {
      out.push_back(m);
      desk_->DispatchMessageA(&m);
    }
    return out;
  }

  // Window procedures may run until the desktop goes, so their state lives as long as the fixture.
  Probe& NewProbe() {
    // Windows keep the address of their probe and tests keep references. A deque leaves existing
    // elements in place on push_back, where a vector could move them.
    probes_.push_back(Probe{&log_});
    return probes_.back();
  }

  // The clock, the log and the probes stand before desk_, so they are destroyed after it and
  // window procedures run by a dying desktop still find them.
  ManualClock clock_{1000};
  std::vector<Received> log_;
  std::deque<Probe> probes_;
  std::unique_ptr<Desktop> desk_;

 private:
  std::size_t live_ = 0;
};

// ---- regions -------------------------------------------------------------------------------------

TEST_F(WindowTest, WindowRegionClipsDrawingAndCapture) {
  const RECT wr{50, 40, 170, 110};  // 120 x 70
  HWND w = Make(wr.left, wr.top, 120, 70);
  // Blue goes on while the window has no region, so that later any pixel outside the region shows
  // whether the red fill reached it.
  Fill(w, RGB(0, 0, 255));
  // A ring: an ellipse less a smaller one, so the region has a hole as well as corners outside.
  HRGN shape = CreateEllipticRgn(0, 0, 120, 70);
  HRGN hole = CreateEllipticRgn(40, 20, 80, 50);
  CombineRgn(shape, shape, hole, RGN_DIFF);
  DeleteObject(hole);
  // SetWindowRgn takes shape over, so the test keeps an equal region of its own to compare with
  // and deletes that itself.
  HRGN mask = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(mask, shape, nullptr, RGN_COPY);
  ASSERT_NE(SetWindowRgn(w, shape, true), 0);
  Fill(w, RGB(255, 0, 0));

  // Drawing reached exactly the region: inside red, outside still the blue from before.
  const Surface own = desk_->CaptureWindow(w);
  std::string bad = Mismatches(own, [&](int x, int y) { return PtInRegion(mask, x, y) ? kRed : kBlue; });
  EXPECT_EQ(bad, "") << "region " << RectList(RegionRects(mask));

  // The screen shows the window only through its region; the rest is the desktop background.
  const Surface screen = desk_->Capture();
  bad = Mismatches(screen, [&](int x, int y) {
    // The capture is in screen coordinates and the region in window ones: screen (60, 75) is
    // tested as (10, 35). The capture of the window alone above needs no such shift.
    const bool in = x >= wr.left && x < wr.right && y >= wr.top && y < wr.bottom &&
                    PtInRegion(mask, x - wr.left, y - wr.top);
    return in ? kRed : Desktop::kBackgroundPixel;
  });
  EXPECT_EQ(bad, "") << "region " << RectList(RegionRects(mask));

  // Hit-testing follows the region: the hole and the corners fall through to the desktop.
  EXPECT_EQ(desk_->WindowFromPoint({wr.left + 60, wr.top + 35}), nullptr);  // hole
  EXPECT_EQ(desk_->WindowFromPoint({wr.left, wr.top}), nullptr);            // corner
  EXPECT_EQ(desk_->WindowFromPoint({wr.left + 10, wr.top + 35}), w);

  // GetWindowRgn gives an equal copy; SetWindowRgn(0) restores the full rectangle.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w, copy), COMPLEXREGION);
  EXPECT_TRUE(EqualRgn(copy, mask));
  ASSERT_NE(SetWindowRgn(w, nullptr, true), 0);
  // ERROR is how GetWindowRgn reports a window without a region. The hole, checked next, belongs
  // to the window again.
  EXPECT_EQ(GetWindowRgn(w, copy), ERROR);
  EXPECT_EQ(desk_->WindowFromPoint({wr.left + 60, wr.top + 35}), w);
  DeleteObject(copy);
  DeleteObject(mask);
}

TEST_F(WindowTest, SetWindowRgnOwnsTheRegion) {
  // Taken before the window is made. The count then rises by exactly one with a region installed,
  // which shows that windows do not count as GDI objects but their regions do.
  const std::size_t start = LiveObjectCount();
  HWND w = Make(0, 0, 50, 50);

  HRGN a = CreateRectRgn(0, 0, 10, 10);
  ASSERT_NE(SetWindowRgn(w, a, false), 0);
  EXPECT_EQ(LiveObjectCount(), start + 1) << "the installed region must stay alive";
  RECT box;
  EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION) << "the window's region was deleted early";

  // Installing the same handle again keeps it.
  ASSERT_NE(SetWindowRgn(w, a, false), 0);
  EXPECT_EQ(LiveObjectCount(), start + 1);

  HRGN b = CreateEllipticRgn(0, 0, 40, 40);
  ASSERT_NE(SetWindowRgn(w, b, true), 0);
  EXPECT_EQ(LiveObjectCount(), start + 1) << "replacing must delete the previous region";
  // The handle of the replaced region no longer works, so a caller must not use it after giving it
  // away.
  EXPECT_EQ(GetRgnBox(a, &box), ERROR);

  ASSERT_NE(SetWindowRgn(w, nullptr, true), 0);
  EXPECT_EQ(LiveObjectCount(), start);

  // A region given to a dead window stays the caller's.
  HRGN c = CreateRectRgn(0, 0, 5, 5);
  ASSERT_NE(SetWindowRgn(w, c, true), 0);
  EXPECT_TRUE(desk_->DestroyWindow(w));
  EXPECT_EQ(LiveObjectCount(), start) << "destroying the window must delete its region";
  HRGN d = CreateRectRgn(0, 0, 5, 5);
  // Zero means refused, and a refused region was not taken over: it still answers GetRgnBox and
  // has to be deleted by hand.
  EXPECT_EQ(SetWindowRgn(w, d, true), 0);
  EXPECT_EQ(GetRgnBox(d, &box), SIMPLEREGION);
  DeleteObject(d);

  // Regions of windows still alive go with the desktop.
  HWND e = Make(0, 0, 20, 20);
  SetWindowRgn(e, CreateRectRgn(0, 0, 3, 3), false);
  desk_.reset();
  EXPECT_EQ(LiveObjectCount(), start);
  // The desktop had to end inside the test for the count to be read after it; this puts the
  // fixture back as the test found it.
  desk_ = std::make_unique<Desktop>(clock_);
}

// ---- z-order -------------------------------------------------------------------------------------

TEST_F(WindowTest, ZOrderAndTopMostCompose) {
  // The three squares are stepped by 10, so each point sampled below tells which window wins: (15,
  // 15) lies in top and a, (45, 45) in a and b, (25, 25) in all three.
  HWND top = Make(0, 0, 40, 40, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
  HWND a = Make(10, 10, 40, 40);
  HWND b = Make(20, 20, 40, 40);
  Fill(top, RGB(255, 0, 0));
  Fill(a, RGB(0, 255, 0));
  Fill(b, RGB(0, 0, 255));
  // The list runs from the top down. Made in the order top, a, b, the newest ordinary window comes
  // before the older one but after the top-most one.
  EXPECT_EQ(desk_->TopLevelWindows(), (std::vector<HWND>{top, b, a}));
  // Captures the screen afresh on each call, so a check sees the order as it is at that moment.
  auto px = [&](int x, int y) { return desk_->Capture().at(x, y); };
  EXPECT_EQ(px(15, 15), kRed) << "a top-most window stays above windows made later";
  EXPECT_EQ(px(45, 45), kBlue);

  ASSERT_TRUE(SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(desk_->TopLevelWindows(), (std::vector<HWND>{top, a, b}));
  EXPECT_EQ(px(45, 45), kGreen);
  EXPECT_EQ(px(15, 15), kRed) << "HWND_TOP stays below the top-most band";

  // Puts b at the head of the top-most band, above the window already there, and sets the style
  // bit along with it.
  ASSERT_TRUE(SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_TRUE(GetWindowExStyle(b) & WS_EX_TOPMOST);
  EXPECT_EQ(desk_->TopLevelWindows(), (std::vector<HWND>{b, top, a}));
  EXPECT_EQ(px(25, 25), kBlue);

  // Leaving the band puts b first among the ordinary windows, not back in its earlier place below
  // a.
  ASSERT_TRUE(SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_FALSE(GetWindowExStyle(b) & WS_EX_TOPMOST);
  EXPECT_EQ(desk_->TopLevelWindows(), (std::vector<HWND>{top, b, a}));

  ASSERT_TRUE(SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(desk_->TopLevelWindows(), (std::vector<HWND>{top, a, b}));

  ShowWindow(top, SW_HIDE);
  EXPECT_EQ(px(15, 15), kGreen) << "hidden windows are not composed";
  // (5, 5) was covered by the hidden window alone, so the bare desktop shows there.
  EXPECT_EQ(px(5, 5), Desktop::kBackgroundPixel);
}

// ---- child windows -------------------------------------------------------------------------------

TEST_F(WindowTest, ChildWindowsClip) {
  HWND parent = Make(100, 100, 100, 80);
  HWND child = Make(20, 10, 30, 20, WS_CHILD | WS_VISIBLE, 0, parent);
  // It covers 80..120 by 60..100 in a parent of 100 by 80, so just the 20 by 20 corner from (80,
  // 60) can be seen.
  HWND edge = Make(80, 60, 40, 40, WS_CHILD | WS_VISIBLE, 0, parent);  // sticks out bottom-right
  HWND hidden = Make(60, 5, 10, 10, WS_CHILD, 0, parent);
  Fill(parent, RGB(0, 0, 255));
  Fill(child, RGB(255, 0, 0));
  Fill(edge, RGB(0, 255, 0));

  auto inRect = [](int x, int y, RECT r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  const Surface s = desk_->CaptureWindow(parent);
  const std::string bad = Mismatches(s, [&](int x, int y) {
    if (inRect(x, y, {20, 10, 50, 30})) return kRed;
    if (inRect(x, y, {80, 60, 100, 80})) return kGreen;
    return kBlue;  // the hidden child does not exclude its area
  });
  EXPECT_EQ(bad, "");

  RECT rc;
  ASSERT_TRUE(GetWindowRect(child, &rc));
  // The child's place plus its parent's: 100 + 20 and 100 + 10, then its size of 30 by 20.
  EXPECT_EQ(rc, (RECT{120, 110, 150, 130}));
  POINT pt{0, 0};
  ClientToScreen(child, &pt);
  EXPECT_EQ(pt, (POINT{120, 110}));
  EXPECT_EQ(desk_->WindowFromPoint({125, 115}), child);
  // In parent coordinates this is (62, 7), inside the hidden child's rectangle of 60..70 by 5..15.
  EXPECT_EQ(desk_->WindowFromPoint({162, 107}), parent) << "hidden children are not hit";
  EXPECT_EQ(desk_->CaptureWindow(child).at(0, 0), kRed);
  // The newest child comes first, as with top-level windows, and hidden ones are listed too.
  EXPECT_EQ(desk_->Children(parent), (std::vector<HWND>{hidden, edge, child}));
}

TEST_F(WindowTest, ChildDrawingClipsToRegionsOfItselfAndItsTopLevel) {
  HWND parent = Make(0, 0, 60, 60);
  // Filled before the regions are set, so blue marks every pixel that no later drawing reaches.
  Fill(parent, RGB(0, 0, 255));
  HWND child = Make(10, 10, 40, 40, WS_CHILD | WS_VISIBLE, 0, parent);
  // The top-level shows only its left half; the child only its top half (child coordinates).
  SetWindowRgn(parent, CreateRectRgn(0, 0, 30, 60), false);
  // In parent coordinates this region is 10..50 by 10..30. The parent's region cuts it at x = 30,
  // which leaves the square 10..30 by 10..30 for the red fill.
  SetWindowRgn(child, CreateRectRgn(0, 0, 40, 20), false);
  Fill(child, RGB(255, 0, 0));
  const Surface s = desk_->CaptureWindow(parent);
  const std::string bad =
      Mismatches(s, [&](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30 ? kRed : kBlue; });
  EXPECT_EQ(bad, "");
  // The parent's DC now excludes only the child's region part, not its whole rectangle.
  Fill(parent, RGB(0, 255, 0));
  const Surface t = desk_->CaptureWindow(parent);
  EXPECT_EQ(t.at(15, 15), kRed);
  EXPECT_EQ(t.at(15, 40), kGreen) << "below the child's region the parent draws";
  EXPECT_EQ(t.at(45, 15), kBlue) << "outside the top-level's region nothing draws";
}

TEST_F(WindowTest, ClipSiblingsExcludesSiblingsAbove) {
  HWND parent = Make(0, 0, 50, 50);
  // Made first, so it lies under the next child. The two overlap in 20..30 by 20..30, and
  // WS_CLIPSIBLINGS keeps this one out of that square.
  HWND below = Make(0, 0, 30, 30, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, parent);
  HWND above = Make(20, 20, 30, 30, WS_CHILD | WS_VISIBLE, 0, parent);
  (void)above;
  Fill(below, RGB(255, 0, 0));
  const Surface s = desk_->CaptureWindow(parent);
  EXPECT_EQ(s.at(10, 10), kRed);
  // Nothing else has drawn there, so the pixel still has the white a new surface starts with.
  EXPECT_EQ(s.at(25, 25), kWhite) << "the sibling above keeps its pixels";
}

TEST_F(WindowTest, OverlappingSiblingsRepaintInZOrder) {
  HWND parent = Make(0, 0, 60, 60);
  Probe& lower = NewProbe();
  Probe& upper = NewProbe();
  lower.paintColor = RGB(255, 0, 0);
  upper.paintColor = RGB(0, 255, 0);
  // Neither sibling has WS_CLIPSIBLINGS, so both may draw in the overlap 20..40 by 20..40. The
  // colour at (30, 30) therefore depends on which of them paints last.
  HWND a = Make(0, 0, 40, 40, WS_CHILD | WS_VISIBLE, 0, parent, &lower);
  HWND b = Make(20, 20, 40, 40, WS_CHILD | WS_VISIBLE, 0, parent, &upper);
  Pump();
  EXPECT_EQ(desk_->CaptureWindow(parent).at(30, 30), kGreen) << "the upper sibling shows in the overlap";
  ASSERT_TRUE(SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(desk_->Children(parent), (std::vector<HWND>{a, b}));
  // Raising a has to invalidate it, or this pump would paint nothing and the overlap would stay
  // green.
  Pump();
  EXPECT_EQ(desk_->CaptureWindow(parent).at(30, 30), kRed) << "raised sibling repainted over the other";
  EXPECT_EQ(desk_->CaptureWindow(parent).at(50, 50), kGreen);
}

// ---- painting ------------------------------------------------------------------------------------

TEST_F(WindowTest, PaintComesAfterPostedInputAndTimers) {
  std::vector<Received>& log = log_;
  Probe& probe = NewProbe();
  HWND w = Make(10, 10, 50, 50, WS_POPUP | WS_VISIBLE, 0, nullptr, &probe);
  // Uses up the first paint of the new window; the log and the counter are then cleared so that
  // the checks count only what follows.
  Pump();
  log.clear();
  probe.paints = 0;
  // The four events are made in the reverse of the order expected: paint, timer, mouse, posted
  // message. Delivery in order of creation would fail the test.
  InvalidateRect(w, nullptr, true);
  desk_->SetTimer(w, 7, 100);
  clock_.Advance(100);
  desk_->InjectMouseMove({20, 20});
  desk_->PostMessageA(w, WM_USER + 1, 0, 0);
  const std::vector<MSG> got = Pump();
  std::vector<UINT> order;
  for (const MSG& m : got) order.push_back(m.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_MOUSEMOVE, WM_TIMER, WM_PAINT}))
      << "DefWindowProc validates, so WM_PAINT comes once";
  EXPECT_EQ(probe.paints, 1);

  // UpdateWindow paints at once, and only when something is invalid.
  InvalidateRect(w, nullptr, false);
  ASSERT_TRUE(UpdateWindow(w));
  // The second call finds nothing invalid, as the default procedure validated the window during
  // the first, so the counter stays at 2.
  EXPECT_EQ(probe.paints, 2);
  ASSERT_TRUE(UpdateWindow(w));
  EXPECT_EQ(probe.paints, 2);
  MSG m;
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));

  // A hidden window keeps its update region but gets no paint until shown.
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, false);
  // PM_NOREMOVE looks without taking anything, so what is pending stays the same for the next
  // look.
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ShowWindow(w, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(desk_->PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, w);
}

TEST_F(WindowTest, BeginPaintClipsToTheUpdateRegionAndEmptiesIt) {
  HWND w = Make(0, 0, 40, 30);
  Pump();  // the first paint (DefWindowProc) validates everything
  Fill(w, RGB(0, 0, 255));
  RECT inv{5, 6, 15, 20};
  InvalidateRect(w, &inv, false);
  RECT ur;
  EXPECT_TRUE(GetUpdateRect(w, &ur, false));
  EXPECT_EQ(ur, inv);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.rcPaint, inv);
  EXPECT_FALSE(GetUpdateRect(w, &ur, false)) << "BeginPaint empties the update region";
  // Asks for the whole window, 40 by 30, yet just the invalid 10 by 14 pixels may turn red; the
  // rest keep the blue from before.
  RECT all{0, 0, 40, 30};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  EndPaint(w, &ps);
  const std::string bad = Mismatches(desk_->CaptureWindow(w), [&](int x, int y) {
    return x >= inv.left && x < inv.right && y >= inv.top && y < inv.bottom ? kRed : kBlue;
  });
  EXPECT_EQ(bad, "");
  MSG m;
  // With the update region emptied and nothing posted, no message of any kind is left.
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowTest, ResizeKeepsContentAndRepaintsTheNewPart) {
  std::vector<Received>& log = log_;
  Probe& probe = NewProbe();
  HWND w = Make(0, 0, 20, 20, WS_POPUP | WS_VISIBLE, 0, nullptr, &probe);
  Pump();
  Fill(w, RGB(255, 0, 0));
  log.clear();
  // Moves and resizes in one call, which must give both a WM_MOVE and a WM_SIZE with the new
  // values in lParam.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 5, 6, 30, 25, SWP_NOZORDER | SWP_NOACTIVATE));
  const Surface s = desk_->CaptureWindow(w);
  ASSERT_EQ(s.width(), 30);
  ASSERT_EQ(s.height(), 25);
  // The last pixel of the old 20 by 20 content, which must survive the growth of the surface.
  EXPECT_EQ(s.at(19, 19), kRed);
  bool sawMove = false, sawSize = false;
  for (const Received& r : log) {
    // Each WM_MOVE overwrites the result of the one before, so the last one decides; the same goes
    // for WM_SIZE.
    if (r.msg == WM_MOVE) sawMove = GET_X_LPARAM(r.lp) == 5 && GET_Y_LPARAM(r.lp) == 6;
    if (r.msg == WM_SIZE) sawSize = GET_X_LPARAM(r.lp) == 30 && GET_Y_LPARAM(r.lp) == 25;
  }
  EXPECT_TRUE(sawMove);
  EXPECT_TRUE(sawSize);
  RECT ur;
  ASSERT_TRUE(GetUpdateRect(w, &ur, false));
  // The new strips are 20..30 on the right and 20..25 at the bottom. GetUpdateRect gives their
  // bounding box, which is the whole window although the old part need not be invalid.
  EXPECT_EQ(ur, (RECT{0, 0, 30, 25})) << "the uncovered L-shape needs painting";
  // An absurd size is refused and changes nothing.
  EXPECT_FALSE(SetWindowPos(w, nullptr, 0, 0, 30000, 30000, SWP_NOZORDER | SWP_NOMOVE));
  EXPECT_EQ(desk_->CaptureWindow(w).width(), 30);
}

// ---- timers and the loop -------------------------------------------------------------------------

TEST_F(WindowTest, TimersFireOnTheManualClock) {
  // Not visible, so no WM_PAINT can mix with the timer messages.
  HWND w = Make(0, 0, 10, 10, WS_POPUP);
  ASSERT_EQ(desk_->SetTimer(w, 42, 100), 42u);
  MSG m;
  clock_.Advance(99);
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock_.Advance(1);
  ASSERT_TRUE(desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.wParam, 42u);
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "once per period";

  // Far past the due time the timer still yields one message, then waits a full period.
  clock_.Advance(1000);
  int count = 0;
  while (desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ++count;
  EXPECT_EQ(count, 1);
  clock_.Advance(100);
  EXPECT_TRUE(desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // GetMessage waits for the next deadline by advancing the manual clock to it.
  const std::uint64_t before = clock_.NowMs();
  ASSERT_TRUE(desk_->GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  // The timer was taken at the time in before, so its next deadline is 100 later, and the clock
  // stands at exactly that.
  EXPECT_EQ(clock_.NowMs(), before + 100);

  EXPECT_TRUE(desk_->KillTimer(w, 42));
  EXPECT_FALSE(desk_->KillTimer(w, 42));
  clock_.Advance(500);
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // Destroying a window removes its timers; thread timers get fresh ids.
  desk_->SetTimer(w, 1, 50);
  const std::uintptr_t t1 = desk_->SetTimer(nullptr, 0, 30);
  const std::uintptr_t t2 = desk_->SetTimer(nullptr, 0, 30);
  EXPECT_NE(t1, 0u);
  EXPECT_NE(t1, t2);
  desk_->DestroyWindow(w);
  desk_->KillTimer(nullptr, t2);
  clock_.Advance(1000);
  ASSERT_TRUE(desk_->PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, t1);
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(desk_->SetTimer(w, 3, 10), 0u) << "a dead window gets no timer";
}

TEST_F(WindowTest, GetMessageNeverHangsHeadless) {
  MSG m;
  // Nothing queued, nothing scheduled: the loop ends instead of waiting forever.
  EXPECT_FALSE(desk_->GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  // The exit code -1 tells this forced end from a real quit, which carries the code given to
  // PostQuitMessage, as the 3 below.
  EXPECT_EQ(m.wParam, WPARAM(-1));

  // With a real clock as well.
  SteadyClock steady;
  Desktop real(steady);
  EXPECT_FALSE(real.GetMessageA(&m, nullptr, 0, 0));

  // A timer excluded by the filter does not keep the loop spinning.
  HWND w = Make(0, 0, 10, 10, WS_POPUP);
  HWND other = Make(0, 0, 10, 10, WS_POPUP);
  // Its timer can become due but can give no message for w. Waiting on it would advance the clock
  // over and over without ever returning.
  desk_->SetTimer(other, 1, 10);
  EXPECT_FALSE(desk_->GetMessageA(&m, w, 0, 0));

  // PostQuitMessage ends the loop with the exit code after what was posted before.
  desk_->PostMessageA(w, WM_USER, 0, 0);
  desk_->PostQuitMessage(3);
  // The quit request waits behind the message posted before it: WM_USER comes out first, then
  // WM_QUIT.
  ASSERT_TRUE(desk_->GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_FALSE(desk_->GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowTest, IdleHookDrivesTheLoop) {
  HWND w = Make(0, 0, 50, 50);
  int step = 0;
  // The hook runs when the queue has nothing to give. Returning true makes the loop look again, so
  // the hook can feed it step by step: the first paint comes without its help, then it adds a
  // mouse move, then the quit.
  desk_->SetIdleHook([&] {
    switch (step++) {
      case 0:
        desk_->InjectMouseMove({5, 5});
        return true;
      case 1:
        desk_->PostQuitMessage(0);
        return true;
      default:
        return false;
    }
  });
  MSG m;
  std::vector<UINT> seen;
  while (desk_->GetMessageA(&m, nullptr, 0, 0)) {
    seen.push_back(m.message);
    desk_->DispatchMessageA(&m);
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_PAINT, WM_MOUSEMOVE}));
  // After the loop m holds the WM_QUIT that ended it, with the exit code in wParam.
  EXPECT_EQ(m.wParam, 0u);
  (void)w;
}

// ---- input ---------------------------------------------------------------------------------------

TEST_F(WindowTest, MouseMovesAndLeaves) {
  HWND a = Make(0, 0, 50, 50);
  HWND b = Make(50, 0, 50, 50);
  HWND off = Make(100, 0, 50, 50, WS_POPUP | WS_VISIBLE | WS_DISABLED);
  Pump();
  struct Step {
    POINT at;
    std::vector<std::pair<HWND, UINT>> want;
  };
  // The rows build on each other: whether a WM_MOUSELEAVE is due depends on the window under the
  // previous point. After (120, 5) no window has the mouse, so (500, 500) gives nothing at all.
  const std::vector<Step> steps = {
      {{10, 20}, {{a, WM_MOUSEMOVE}}},
      {{12, 20}, {{a, WM_MOUSEMOVE}}},
      {{60, 5}, {{a, WM_MOUSELEAVE}, {b, WM_MOUSEMOVE}}},
      {{120, 5}, {{b, WM_MOUSELEAVE}}},  // the disabled window gets nothing
      {{500, 500}, {}},
      {{55, 5}, {{b, WM_MOUSEMOVE}}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    desk_->InjectMouseMove(steps[i].at);
    std::vector<std::pair<HWND, UINT>> got;
    for (const MSG& m : Pump()) got.push_back({m.hwnd, m.message});
    EXPECT_EQ(got, steps[i].want) << "step " << i << " to (" << steps[i].at.x << ", " << steps[i].at.y << ")";
  }
  desk_->InjectMouseMove({70, 33});
  MSG m;
  ASSERT_TRUE(desk_->PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // b starts at x = 50, so screen x 70 is 20 in its client area, while m.pt keeps the screen
  // position.
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 20) << "client coordinates";
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), 33);
  EXPECT_EQ(m.pt, (POINT{70, 33}));
  EXPECT_EQ(m.time, clock_.NowMs());
  EXPECT_EQ(desk_->GetCursorPos(), (POINT{70, 33}));

  // The capture window gets every move, in its own coordinates.
  desk_->SetCapture(a);
  // The point lies over b, but with the capture set a gets the move. Its x of 80 is beyond a's own
  // width of 50, so a captured position may lie outside the client area.
  desk_->InjectMouseMove({80, 10});
  std::vector<std::pair<HWND, UINT>> got;
  MSG last{};
  for (const MSG& x : Pump()) {
    got.push_back({x.hwnd, x.message});
    last = x;
  }
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{a, WM_MOUSEMOVE}}));
  EXPECT_EQ(GET_X_LPARAM(last.lParam), 80);
  EXPECT_TRUE(desk_->ReleaseCapture());
  EXPECT_EQ(desk_->GetCapture(), nullptr);
  (void)off;
}

TEST_F(WindowTest, DisabledTopLevelBlocksItsChildren) {
  HWND top = Make(0, 0, 50, 50);
  HWND child = Make(10, 10, 20, 20, WS_CHILD | WS_VISIBLE, 0, top);
  Pump();
  // The child itself stays enabled; the disabled top-level above it is enough to block it.
  EnableWindow(top, false);
  desk_->InjectMouseMove({15, 15});
  desk_->InjectMouseButton(0, true);
  desk_->InjectMouseButton(0, false);
  // Input that meets a disabled window is dropped, not held back: after the window is enabled
  // again just the new events arrive.
  EXPECT_TRUE(Pump().empty());
  EXPECT_TRUE(EnableWindow(top, true)) << "returns whether it was disabled";
  desk_->InjectMouseMove({16, 15});
  // A button event carries no position of its own. It goes where the last move left the cursor,
  // here (16, 15) over the child.
  desk_->InjectMouseButton(0, true);
  std::vector<std::pair<HWND, UINT>> got;
  for (const MSG& m : Pump()) got.push_back({m.hwnd, m.message});
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{child, WM_MOUSEMOVE}, {child, WM_LBUTTONDOWN}}));
}

TEST_F(WindowTest, ClickActivatesWithoutMovingFocusAndDoubleClicks) {
  HWND a = Make(0, 0, 50, 50, WS_OVERLAPPED | WS_VISIBLE, 0, nullptr, nullptr, CS_DBLCLKS);
  HWND b = Make(60, 0, 50, 50, WS_OVERLAPPED | WS_VISIBLE);
  HWND field = Make(5, 5, 20, 10, WS_CHILD | WS_VISIBLE, 0, b);
  EXPECT_EQ(desk_->GetActiveWindow(), b) << "showing a window activates it";
  // The focus goes to a child of b, so that a click on a would show any change of focus.
  desk_->SetFocus(field);
  Pump();
  desk_->InjectMouseMove({10, 10});
  desk_->InjectMouseButton(0, true);
  EXPECT_EQ(desk_->GetActiveWindow(), a);
  EXPECT_EQ(desk_->GetFocus(), field) << "a click does not move the focus";
  EXPECT_EQ(desk_->TopLevelWindows().front(), a) << "the clicked window comes to the top";
  desk_->InjectMouseButton(0, false);
  // The second press comes 200 ms later at the same place. As a has CS_DBLCLKS, it arrives as
  // WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN.
  clock_.Advance(200);
  desk_->InjectMouseButton(0, true);
  desk_->InjectMouseButton(0, false);
  std::vector<UINT> got;
  for (const MSG& m : Pump(a))
    if (m.message != WM_MOUSEMOVE) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(WindowTest, KeysGoToTheFocusWindow) {
  std::vector<Received>& log = log_;
  // The top-level gets no probe, so the log holds messages of the two children alone.
  Probe &pa = NewProbe(), &pb = NewProbe();
  HWND top = Make(0, 0, 100, 50, WS_OVERLAPPED | WS_VISIBLE);
  HWND a = Make(0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0, top, &pa);
  HWND b = Make(20, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0, top, &pb);
  Pump();
  log.clear();
  // SetFocus returns the window that had the focus before. Its messages are sent at once, so the
  // log has them without a pump, the loss before the gain.
  EXPECT_EQ(desk_->SetFocus(a), nullptr);
  EXPECT_EQ(desk_->SetFocus(b), a);
  std::vector<std::pair<HWND, UINT>> got;
  for (const Received& r : log) got.push_back({r.hwnd, r.msg});
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
  desk_->InjectKey(VK_SHIFT, true);
  desk_->InjectChar('Q');
  desk_->InjectKey(VK_SHIFT, false);
  // The key state changes when the key is injected, not when its message is taken: this is read
  // before the pump.
  EXPECT_FALSE(desk_->KeyIsDown(VK_SHIFT));
  const std::vector<MSG> msgs = Pump();
  // Keys and characters are injected separately, and the Shift press yields no character, so there
  // are exactly three messages.
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
  EXPECT_EQ(msgs[1].message, WM_CHAR);
  EXPECT_EQ(msgs[1].wParam, WPARAM('Q'));
  EXPECT_EQ(msgs[2].message, WM_KEYUP);
  for (const MSG& m : msgs) EXPECT_EQ(m.hwnd, b);
  // Disabling the focus window takes the focus away.
  EnableWindow(b, false);
  EXPECT_EQ(desk_->GetFocus(), nullptr);
}

// ---- the hint-window case ------------------------------------------------------------------------

TEST_F(WindowTest, TopMostPopupShownWithoutActivation) {
  std::vector<Received>& log = log_;
  Probe& hintProbe = NewProbe();
  HWND form = Make(100, 100, 300, 200, WS_OVERLAPPED | WS_VISIBLE);
  HWND button = Make(10, 10, 80, 25, WS_CHILD | WS_VISIBLE, 0, form);
  HWND other = Make(150, 150, 300, 200, WS_OVERLAPPED | WS_VISIBLE);
  // Showing other made it the active window; giving the focus to a child of form has to bring form
  // back.
  desk_->SetFocus(button);
  ASSERT_EQ(desk_->GetActiveWindow(), form);
  HWND hint = Make(0, 0, 10, 10, WS_POPUP, WS_EX_TOOLWINDOW, nullptr, &hintProbe);
  Pump();
  log.clear();

  // Set while the hint is still 10 by 10, and not cut to that size: it takes effect in full once
  // the window has grown to 118 by 30. The last four rows, 26 to 29, stay outside it.
  HRGN shape = CreateEllipticRgn(0, 0, 118, 26);
  ASSERT_NE(SetWindowRgn(hint, shape, true), 0);
  SetWindowTextA(hint, "Hint text");
  ASSERT_TRUE(SetWindowPos(hint, HWND_TOPMOST, 140, 160, 118, 30, SWP_NOACTIVATE));
  // ShowWindow returns whether the window was visible before, hence false here.
  EXPECT_FALSE(ShowWindow(hint, SW_SHOWNOACTIVATE));
  InvalidateRect(hint, nullptr, true);

  EXPECT_EQ(desk_->GetActiveWindow(), form);
  EXPECT_EQ(desk_->GetFocus(), button);
  EXPECT_EQ(desk_->TopLevelWindows().front(), hint);
  EXPECT_TRUE(GetWindowExStyle(hint) & WS_EX_TOPMOST);
  EXPECT_EQ(GetWindowTextA(hint), "Hint text");
  // Only the hint has a probe, so this looks at what the hint itself received; the checks above
  // cover the other windows.
  for (const Received& r : log) {
    EXPECT_NE(r.msg, WM_ACTIVATE);
    EXPECT_NE(r.msg, WM_SETFOCUS);
  }
  hintProbe.paintColor = RGB(0, 255, 0);
  Pump();
  // Resizing, showing and invalidating add to one update region, so they end in a single paint,
  // made in the pump after the colour was set.
  EXPECT_EQ(hintProbe.paints, 1);
  const Surface s = desk_->Capture();
  // (59, 13) is the centre of the 118 by 26 ellipse; adding the hint's corner gives the screen
  // position.
  EXPECT_EQ(s.at(140 + 59, 160 + 13), kGreen) << "the hint's centre shows over the other window";
  EXPECT_EQ(s.at(140, 160), kWhite) << "the corner outside the ellipse shows the form beneath";
  EXPECT_EQ(s.at(150, 160 + 28), kWhite) << "the rows below the region are never visible";
  (void)other;
  ShowWindow(hint, SW_HIDE);
  EXPECT_EQ(desk_->GetActiveWindow(), form);
  EXPECT_EQ(desk_->GetFocus(), button);
}

// ---- destruction and stale handles ---------------------------------------------------------------

TEST_F(WindowTest, DestroyWindowTakesChildrenOwnedWindowsAndMessages) {
  std::vector<Received>& log = log_;
  Probe &pp = NewProbe(), &pc = NewProbe(), &po = NewProbe();
  HWND parent = Make(0, 0, 100, 100, WS_OVERLAPPED | WS_VISIBLE, 0, nullptr, &pp);
  HWND child = Make(0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0, parent, &pc);
  // Filled in by hand because Make has no argument for an owner. An owned window is a top-level of
  // its own that goes with its owner.
  WindowParams op;
  op.style = WS_POPUP;
  op.owner = parent;
  op.proc = &ProbeProc;
  op.userData = &po;
  HWND owned = desk_->CreateWindowExA(op);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetOwner(owned), parent);
  HDC leaked = GetDC(child);  // a DC never released goes with its window
  (void)leaked;
  // A posted message, a timer and the focus are all left pending on the windows, so that
  // destroying the parent has to clear each kind.
  desk_->PostMessageA(child, WM_USER, 0, 0);
  desk_->SetTimer(parent, 1, 10);
  desk_->SetFocus(child);
  log.clear();
  ASSERT_TRUE(desk_->DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> got;
  for (const Received& r : log) got.push_back({r.hwnd, r.msg});
  // The order is part of what is tested: the focus leaves first, then the owned window goes, then
  // the parent hears of its end before its child does.
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{
                     {child, WM_KILLFOCUS}, {owned, WM_DESTROY}, {parent, WM_DESTROY}, {child, WM_DESTROY}}));
  EXPECT_FALSE(desk_->IsWindow(parent));
  EXPECT_FALSE(desk_->IsWindow(child));
  EXPECT_FALSE(desk_->IsWindow(owned));
  EXPECT_EQ(desk_->GetFocus(), nullptr);
  clock_.Advance(100);
  MSG m;
  // The timer would have been due after 10 ms and the posted message at once; both went with their
  // windows.
  EXPECT_FALSE(desk_->PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // Stale handles are harmless everywhere, and never come back.
  EXPECT_FALSE(desk_->DestroyWindow(parent));
  EXPECT_FALSE(ShowWindow(child, SW_SHOW));
  EXPECT_FALSE(InvalidateRect(child, nullptr, true));
  EXPECT_EQ(GetDC(child), nullptr);
  // The DC already went with its window, so there is nothing to release and the call returns 0.
  EXPECT_EQ(ReleaseDC(child, leaked), 0);
  EXPECT_FALSE(desk_->PostMessageA(child, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(child, WM_USER, 0, 0), 0);
  EXPECT_EQ(WindowDesktop(child), nullptr);
  EXPECT_EQ(desk_->CaptureWindow(child).width(), 0);
  HWND fresh = Make(0, 0, 10, 10);
  // A handle must not be used again for a new window, or a stale one could reach the wrong window.
  EXPECT_NE(fresh, parent);
  EXPECT_NE(fresh, child);
  EXPECT_EQ(WindowDesktop(fresh), desk_.get());
}

TEST_F(WindowTest, CloseDestroysByDefaultAndDesktopCleansUp) {
  HWND w = Make(0, 0, 10, 10);
  HWND c = Make(0, 0, 5, 5, WS_CHILD | WS_VISIBLE, 0, w);
  GetDC(c);
  SetWindowRgn(w, CreateRectRgn(0, 0, 4, 4), false);
  HWND w2 = Make(20, 0, 10, 10);
  // No probe handles WM_CLOSE, so the default procedure destroys the window, and with it the
  // child, the child's unreleased DC and the region. The fixture's count shows whether any of them
  // was left over.
  desk_->PostMessageA(w, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(desk_->IsWindow(w));
  EXPECT_TRUE(desk_->IsWindow(w2));
  GetDC(w2);  // left for the desktop's destructor, which the fixture checks for leaks
}

// ---- backend notifications -----------------------------------------------------------------------

struct Event {
  std::string what;
  HWND hwnd;
  // Set by the pixels event alone. It stays all zero in the others, so the comparison of all
  // fields works for each kind.
  RECT rc{};
  friend bool operator==(const Event&, const Event&) = default;
};

// Writes each notification into a list the caller owns, and leaves screen size and waiting to a
// headless backend inside it. It does not override Capabilities, so it answers as the base class
// does and not as a headless screen.
class RecordingBackend : public Backend {
 public:
  explicit RecordingBackend(std::vector<Event>* events)
      : inner_(CreateHeadlessBackend({800, 600})), ev_(events) {}
  const char* Name() const override { return "recording"; }
  void Attach(Desktop& d) override {
    // Both need the desktop: the base class for this object, and the inner backend because it
    // waits on the desktop's clock.
    Backend::Attach(d);
    inner_->Attach(d);
  }
  SIZE ScreenSize() const override { return inner_->ScreenSize(); }
  void WindowCreated(HWND h) override { ev_->push_back({"created", h}); }
  void WindowDestroyed(HWND h) override { ev_->push_back({"destroyed", h}); }
  void WindowBoundsChanged(HWND h) override { ev_->push_back({"bounds", h}); }
  void WindowShown(HWND h, bool v) override { ev_->push_back({v ? "shown" : "hidden", h}); }
  void WindowZOrderChanged(HWND h) override { ev_->push_back({"zorder", h}); }
  void WindowRegionChanged(HWND h) override { ev_->push_back({"region", h}); }
  void WindowTitleChanged(HWND h) override { ev_->push_back({"title", h}); }
  void WindowPixelsChanged(HWND h, const RECT& r) override { ev_->push_back({"pixels", h, r}); }
  bool WaitForEvents(std::optional<std::uint64_t> deadline) override {
    return inner_->WaitForEvents(deadline);
  }

 private:
  std::unique_ptr<Backend> inner_;
  // Not owned; the list must outlive the desktop that holds this backend.
  std::vector<Event>* ev_;
};

TEST_F(WindowTest, BackendHearsOfEveryChange) {
  // Declared before the desktop, so it is still there if the desktop's destructor reports
  // anything.
  std::vector<Event> ev;
  Desktop d(clock_, std::make_unique<RecordingBackend>(&ev));
  EXPECT_EQ(d.GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(d.VirtualScreen(), (RECT{0, 0, 800, 600}));
  EXPECT_FALSE(BackendIsHeadless(d.backend()));
  WindowParams p;
  p.style = WS_POPUP;
  p.width = 40;
  p.height = 30;
  HWND w = d.CreateWindowExA(p);
  p.style = WS_CHILD | WS_VISIBLE;
  p.parent = w;
  p.x = 10;
  p.y = 5;
  p.width = 10;
  p.height = 10;
  HWND child = d.CreateWindowExA(p);
  // One call changes order and position, and the backend hears of each separately, the order
  // first.
  SetWindowPos(w, HWND_TOPMOST, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  SetWindowRgn(w, CreateRectRgn(0, 0, 20, 20), true);
  SetWindowTextA(w, "t");
  HDC dc = GetDC(child);
  // Clipped to the child of 10 by 10 this is 2..10 both ways. Moved by the child's place (10, 5)
  // it is reported as {12, 7, 20, 15} on the top-level.
  RECT rc{2, 2, 50, 50};
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(child, dc);
  d.DestroyWindow(w);
  // The child appears in no event of its own: its drawing is reported for w, and its creation and
  // end are not reported.
  const std::vector<Event> want = {
      {"created", w},
      {"zorder", w},
      {"bounds", w},
      {"shown", w},
      {"region", w},
      {"title", w},
      {"pixels", w, {12, 7, 20, 15}},
      {"destroyed", w},
  };
  EXPECT_EQ(ev, want);
  // Names each recorded event that differs from its place in the list. An event missing at the end
  // shows in the comparison above alone.
  for (std::size_t i = 0; i < ev.size(); ++i)
    if (i >= want.size() || !(ev[i] == want[i]))
      ADD_FAILURE() << "event " << i << ": " << ev[i].what << " rect " << RectList({ev[i].rc});
}

// ---- capture files, cursor, metrics, colours ----------------------------------------------------

TEST_F(WindowTest, CaptureWritesPng) {
  HWND w = Make(10, 20, 30, 40);
  Fill(w, RGB(200, 100, 50));
  const Surface shot = desk_->Capture();
  EXPECT_EQ(shot.width(), 1920);
  EXPECT_EQ(shot.height(), 1080);
  const testutil::ScratchDir dir;
  const std::string path = (dir / "capture.png").string();
  std::string err;
  ASSERT_TRUE(WritePng(shot, path, &err)) << err;
  Surface back;
  ASSERT_TRUE(ReadPng(path, back, &err)) << err;
  ASSERT_EQ(back.width(), shot.width());
  // (15, 25) lies inside the window and (5, 5) outside, so both the drawing and the background are
  // checked through the file.
  EXPECT_EQ(back.at(15, 25), PixelFromColorRef(RGB(200, 100, 50)));
  EXPECT_EQ(back.at(5, 5), Desktop::kBackgroundPixel);
}

TEST(Cursor, StandardArrowHasItsTipAtTheHotSpot) {
  const CursorInfo c = StandardArrowCursor();
  ASSERT_EQ(c.alpha.size(), std::size_t(c.width * c.height));
  EXPECT_EQ(c.hotSpot, (POINT{0, 0}));
  EXPECT_NE(c.alpha[0], 0) << "the tip is visible";
  // lowest is a row index and widest a count of columns, as x + 1 is kept: the arrow ends in row
  // 20 and fills 12 columns, 0 to 11.
  int lowest = -1, widest = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.alpha[std::size_t(y) * c.width + x]) {
        lowest = y;
        widest = std::max(widest, x + 1);
      }
  EXPECT_EQ(lowest, 20) << "the hint offset below the cursor depends on this row";
  EXPECT_EQ(widest, 12);
}

TEST_F(WindowTest, BackendsReportWhatTheyCanDo) {
  const BackendCapabilities headless = desk_->backend().Capabilities();
  EXPECT_TRUE(headless.headless);
  EXPECT_TRUE(headless.shapedWindows);
  EXPECT_FALSE(headless.alphaChannel);
  EXPECT_EQ(headless.monitors, 1);
  std::vector<Event> ev;
  Desktop other(clock_, std::make_unique<RecordingBackend>(&ev));
  // The inner backend is headless, but RecordingBackend does not pass its capabilities on.
  EXPECT_FALSE(other.backend().Capabilities().headless) << "a backend is a display unless it says otherwise";
}

// The headless screen waits through whatever clock the desktop has, not only the two it knows.
TEST(HeadlessBackend, WaitsOnTheDesktopsOwnClock) {
  // Neither the manual nor the steady clock, so a wait that knew just those two would not get
  // through. It jumps straight to the time asked for, does not go back, and notes each request.
  class JumpingClock final : public Clock {
   public:
    std::uint64_t NowMs() const override { return now; }
    void WaitUntil(std::uint64_t ms) override {
      waits.push_back(ms);
      if (now < ms) now = ms;
    }
    std::uint64_t now = 5000;
    std::vector<std::uint64_t> waits;
  } clock;
  Desktop d(clock, CreateHeadlessBackend());
  const std::uintptr_t id = d.SetTimer(nullptr, 0, 250);
  MSG msg;
  ASSERT_TRUE(d.GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  // One wait to the deadline, 5000 + 250, and no polling on the way.
  EXPECT_EQ(clock.waits, (std::vector<std::uint64_t>{5250}));
  d.KillTimer(nullptr, id);
  EXPECT_FALSE(d.GetMessageA(&msg, nullptr, 0, 0)) << "nothing scheduled: no event can come";
}

TEST_F(WindowTest, TheBackendsViewSeesOnlyItsOwnDesktop) {
  HWND top = Make(10, 20, 30, 40);
  HWND child = Make(3, 4, 5, 6, WS_CHILD | WS_VISIBLE, 0, top);
  const WindowView view(*desk_);
  EXPECT_EQ(view.TopLevelOf(child), top);
  // The child's corner plus the top-level's, 10 + 3 and 20 + 4, with its own size of 5 by 6. Next,
  // the child has no surface, since it draws on its top-level's.
  EXPECT_EQ(view.WindowScreenRect(child), (RECT{13, 24, 18, 30}));
  EXPECT_EQ(view.WindowSurface(child), nullptr);
  ASSERT_NE(view.WindowSurface(top), nullptr);
  EXPECT_EQ(view.WindowSurface(top)->width(), 30);
  EXPECT_EQ(view.ActiveWindow(), top);
  EXPECT_EQ(view.NowMs(), clock_.NowMs());
  Desktop other(clock_);
  // Handles of one desktop mean nothing to a view of another: it answers with null, an empty
  // rectangle or an empty list.
  const WindowView foreign(other);
  EXPECT_EQ(foreign.TopLevelOf(child), nullptr);
  EXPECT_EQ(foreign.WindowScreenRect(top), RECT{});
  EXPECT_TRUE(foreign.VisibleTopLevelsBottomUp().empty());
  EXPECT_EQ(foreign.ActiveWindow(), nullptr);
  EXPECT_FALSE(WindowView().IsTopLevel(top)) << "a view of no desktop sees nothing";
}

TEST_F(WindowTest, MetricsComeFromTheScreen) {
  Desktop small(clock_, CreateHeadlessBackend({640, 480}));
  EXPECT_TRUE(BackendIsHeadless(small.backend()));
  EXPECT_EQ(small.GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(small.GetSystemMetrics(SM_CYVIRTUALSCREEN), 480);
  EXPECT_EQ(small.GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
  EXPECT_EQ(small.GetSystemMetrics(SM_CYCURSOR), 32);
  EXPECT_EQ(small.VirtualScreen(), (RECT{0, 0, 640, 480}));
  EXPECT_EQ(desk_->GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(std::string(desk_->backend().Name()), "headless");
}

TEST_F(WindowTest, SettingChangeReachesEveryTopLevelWindow) {
  HWND a = Make(0, 0, 5, 5, WS_POPUP);
  HWND b = Make(0, 0, 5, 5, WS_POPUP);
  // A child that must not turn up in the result: the broadcast goes to top-level windows alone.
  Make(0, 0, 2, 2, WS_CHILD, 0, a);
  desk_->BroadcastSettingChange();
  std::vector<HWND> got;
  MSG m;
  while (desk_->PeekMessageA(&m, nullptr, WM_SETTINGCHANGE, WM_SETTINGCHANGE, PM_REMOVE))
    got.push_back(m.hwnd);
  // Both sides are sorted, so the test does not depend on the order in which the windows are told.
  std::sort(got.begin(), got.end());
  std::vector<HWND> want{a, b};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(SysColors, ClassicStandardScheme) {
  // The last two rows are indexes outside the range and give 0, the same value as black.
  const struct {
    int index;
    COLORREF want;
  } table[] = {
      {COLOR_BTNFACE, RGB(192, 192, 192)},
      {COLOR_WINDOW, RGB(255, 255, 255)},
      {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_INFOBK, RGB(255, 255, 225)},
      {COLOR_INFOTEXT, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(0, 0, 128)},
      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
      {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
      {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
      {COLOR_ACTIVECAPTION, RGB(0, 0, 128)},
      {COLOR_BACKGROUND, RGB(0, 128, 128)},
      {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
      {COLOR_BTNTEXT, RGB(0, 0, 0)},
      {COLOR_GRAYTEXT, RGB(128, 128, 128)},
      {-1, 0},
      {31, 0},
  };
  for (const auto& t : table) EXPECT_EQ(GetSysColor(t.index), t.want) << "index " << t.index;
  // Ties two constants together: the desktop's background pixel is the system background colour
  // with its bytes in pixel order.
  EXPECT_EQ(PixelFromColorRef(GetSysColor(COLOR_BACKGROUND)), Desktop::kBackgroundPixel);
}

}  // namespace

namespace gdi {
namespace {

// A window manager's frame: the whole window keeps the place and size it was given, the client
// area shrinks inside it, and moves and sizes keep speaking of the whole window.
TEST_F(WindowTest, AFrameFromTheDisplayKeepsTheWholeWindowWhereItWas) {
  HWND w = Make(215, 144, 585, 275, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Pump();
  // The widths are left 1, top 20, right 1, bottom 5. The client area becomes 585 - 2 = 583 by 275
  // - 25 = 250, and its corner moves to (215 + 1, 144 + 20).
  desk_->NoteFrameExtents(w, RECT{1, 20, 1, 5});
  RECT rc{};
  ASSERT_TRUE(GetWindowRect(w, &rc));
  EXPECT_EQ(rc, (RECT{215, 144, 800, 419}));
  ASSERT_TRUE(GetClientRect(w, &rc));
  EXPECT_EQ(rc, (RECT{0, 0, 583, 250}));
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin.x, 216);
  EXPECT_EQ(origin.y, 164);
  // The backend's view gives the client area on the screen, without the frame: 216 + 583 = 799 and
  // 164 + 250 = 414.
  EXPECT_EQ(WindowView(*desk_).WindowScreenRect(w), (RECT{216, 164, 799, 414}));
  // The same widths again change nothing.
  desk_->NoteFrameExtents(w, RECT{1, 20, 1, 5});
  EXPECT_EQ(WindowView(*desk_).WindowScreenRect(w), (RECT{216, 164, 799, 414}));

  ASSERT_TRUE(MoveWindow(w, 100, 50, 300, 200, true));
  ASSERT_TRUE(GetWindowRect(w, &rc));
  EXPECT_EQ(rc, (RECT{100, 50, 400, 250}));
  ASSERT_TRUE(GetClientRect(w, &rc));
  // MoveWindow was given the whole window, so the frame comes off again: 300 - 2 and 200 - 25.
  EXPECT_EQ(rc, (RECT{0, 0, 298, 175}));
  // Without a frame again: the client area is the whole window.
  desk_->NoteFrameExtents(w, RECT{});
  ASSERT_TRUE(GetClientRect(w, &rc));
  EXPECT_EQ(rc, (RECT{0, 0, 300, 200}));
  // A frame wider than the window leaves an empty client area, never a negative one.
  desk_->NoteFrameExtents(w, RECT{1, 20, 1, 5});
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 10, 10, SWP_NOZORDER | SWP_NOMOVE));
  ASSERT_TRUE(GetClientRect(w, &rc));
  // 10 - 2 leaves 8 across; 10 - 25 would be -15 down and is held at 0.
  EXPECT_EQ(rc, (RECT{0, 0, 8, 0}));
}

}  // namespace
}  // namespace gdi

// A display asked for through $DISPLAY that cannot be opened: the default backend is the headless
// screen, and the reason reaches the caller that asks for it, or stderr once when it does not.
// A forced backend that cannot be had: none, with the reason.
TEST(DefaultBackend, FallingBackToHeadlessTellsWhy) {
  const char* oldDisplay = std::getenv("DISPLAY");
  const char* oldForced = std::getenv("NIMBHINT_BACKEND");
  // Copied before the first setenv, which may make the pointers from getenv invalid. After that
  // the pointers serve just to tell an unset variable from an empty one.
  const std::string keepDisplay = oldDisplay ? oldDisplay : "", keepForced = oldForced ? oldForced : "";
  setenv("DISPLAY", "unix:-1", 1);
  unsetenv("NIMBHINT_BACKEND");

  std::string error;
  std::unique_ptr<Backend> b = CreateDefaultBackend(&error);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(BackendIsHeadless(*b));
  EXPECT_NE(error.find("headless"), std::string::npos) << error;

  ::testing::internal::CaptureStderr();
  // Called twice without an error argument: the reason goes to stderr the first time, and the
  // second call must stay silent.
  b = CreateDefaultBackend();
  b = CreateDefaultBackend();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(BackendIsHeadless(*b));
  const std::size_t first = printed.find("X11 unavailable");
  EXPECT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find("X11 unavailable", first + 1), std::string::npos)
      << "said more than once: " << printed;

  // A forced choice that cannot be had gives no backend, with the reason.
  for (const char* forced : {"x11", "wayland"}) {
    SCOPED_TRACE(forced);
    // DISPLAY still has the value that cannot be opened, so the forced x11 has no display to
    // connect to.
    setenv("NIMBHINT_BACKEND", forced, 1);
    error.clear();
    EXPECT_EQ(CreateDefaultBackend(&error), nullptr);
    EXPECT_NE(error.find(std::string("NIMBHINT_BACKEND=") + forced), std::string::npos) << error;
  }
  unsetenv("NIMBHINT_BACKEND");

  // A variable that was not set before is removed again, not set to an empty string, so later
  // tests find the environment as it was.
  if (oldDisplay)
    setenv("DISPLAY", keepDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (oldForced) setenv("NIMBHINT_BACKEND", keepForced.c_str(), 1);
}
