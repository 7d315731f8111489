// The clip of window DCs kept from one drawing call to the next: after every kind of change to the
// windows or to the DC, what a drawing call paints through equals the clip computed afresh from
// the window model.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "draw/gdi_internal.h"
#include "nimbhint/gdi.h"
#include "window/desktop_impl.h"

using namespace gdi;

namespace {

// The count printed is the full one even when the list stops after 12 boxes, so a long region
// still shows its size.
std::string Boxes(const pixman_region32_t& r) {
  int n = 0;
  const pixman_box32_t* b = detail::RegionBoxes(r, n);
  // An empty region prints as 0 boxes whatever count RegionBoxes gave for it.
  if (!pixman_region32_not_empty(&r)) n = 0;
  std::ostringstream o;
  o << n << " boxes:";
  for (int i = 0; i < n && i < 12; ++i)
    o << " (" << b[i].x1 << "," << b[i].y1 << "," << b[i].x2 << "," << b[i].y2 << ")";
  return o.str();
}

// Compares the lists box by box in order. That is enough because pixman keeps a region in sorted,
// merged bands, so the same area gives the same boxes.
bool SameBoxes(const pixman_region32_t& a, const pixman_region32_t& b) {
  const bool ea = !pixman_region32_not_empty(&a), eb = !pixman_region32_not_empty(&b);
  // With an empty region on either side emptiness alone decides and the lists are not read; two
  // empty regions match.
  if (ea || eb) return ea == eb;
  int na = 0, nb = 0;
  const pixman_box32_t* pa = detail::RegionBoxes(a, na);
  const pixman_box32_t* pb = detail::RegionBoxes(b, nb);
  if (na != nb) return false;
  for (int i = 0; i < na; ++i)
    if (pa[i].x1 != pb[i].x1 || pa[i].y1 != pb[i].y1 || pa[i].x2 != pb[i].x2 || pa[i].y2 != pb[i].y2)
      return false;
  return true;
}

// Three top-level windows (the last layered), overlapping children and a grandchild; window DCs
// held open on all of them while the windows and the DCs change in random order.
class WindowDCClip : public testing::Test {
 public:
  // Counted before the desktop exists, so that TearDown can compare once the desktop is gone.
  void SetUp() override {
    live_ = LiveObjectCount();
    desk_ = std::make_unique<Desktop>(clock_);
  }
  void TearDown() override {
    Close();
    EXPECT_EQ(LiveObjectCount(), live_) << "GDI objects leaked by the test";
  }
  // Releases the DCs held and takes the windows away with their desktop.
  void Close() {
    // The DCs go back while the desktop still knows their windows. Both lists are emptied, so a
    // second call, as from TearDown after a test that closed already, has nothing left to release.
    for (Held& h : held_) ReleaseDC(h.hwnd, h.dc);
    held_.clear();
    windows_.clear();
    desk_.reset();
  }
  // Windows destroyed with an ancestor take their DCs with them.
  void ForgetDestroyed() {
    // Asks the desktop about each handle instead of removing one, because destroying a window
    // takes its descendants too. Call it after a DestroyWindow and before the next random pick.
    std::erase_if(held_, [&](const Held& h) { return !desk_->IsWindow(h.hwnd); });
    std::erase_if(windows_, [&](HWND w) { return !desk_->IsWindow(w); });
  }

  HWND Make(int x, int y, int w, int h, DWORD style, HWND parent = nullptr, DWORD ex = 0) {
    WindowParams p;
    p.style = style;
    p.exStyle = ex;
    p.parent = parent;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    HWND hwnd = desk_->CreateWindowExA(p);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }

  // Gives the clip something to cut: a covers 5..65 by 5..45 in t1 and b covers 30..90 by 20..70,
  // so they overlap in 30..65 by 20..45. Children with and without WS_CLIPSIBLINGS are mixed.
  void Build() {
    const DWORD top = WS_POPUP | WS_VISIBLE, child = WS_CHILD | WS_VISIBLE;
    HWND t1 = Make(10, 10, 120, 90, top);
    HWND t2 = Make(60, 40, 100, 70, top);
    HWND t3 = Make(0, 0, 50, 40, top, nullptr, WS_EX_LAYERED);
    HWND a = Make(5, 5, 60, 40, child | WS_CLIPSIBLINGS, t1);
    HWND b = Make(30, 20, 60, 50, child | WS_CLIPSIBLINGS, t1);
    HWND c = Make(50, 10, 40, 70, child, t1);
    HWND g = Make(4, 6, 30, 20, child | WS_CLIPSIBLINGS, a);
    HWND d = Make(10, 10, 50, 30, child, t2);
    HWND e = Make(5, 5, 20, 20, child, t3);
    windows_ = {t1, t2, t3, a, b, c, g, d, e};
    for (HWND w : windows_) Hold(w);
  }

  struct Held {
    HWND hwnd;
    HDC dc;
    // True while dc comes from BeginPaint; the paint step uses it to choose which kind of DC comes
    // next.
    bool painting = false;
    PAINTSTRUCT ps{};
  };
  void Hold(HWND w) { held_.push_back({w, GetDC(w)}); }

  // The clip computed afresh for a window DC: the window's visible clip, narrowed by the update
  // region BeginPaint gave it, through the DC's own clip, within the surface.
  testing::AssertionResult Matches(const Held& h) {
    DesktopModel& m = DesktopAccess::Of(*desk_);
    Window* w = m.Get(h.hwnd);
    detail::DCObj* dc = detail::AsDC(h.dc);
    if (!w || !dc) return testing::AssertionFailure() << "the window or its DC is gone";
    detail::DrawTarget t;
    if (!detail::GetDrawTarget(dc, t)) return testing::AssertionFailure() << "no draw target";
    // A child draws on the surface of its top-level window, so what follows is in that window's
    // coordinates. For g as built the offset is (5 + 4, 5 + 6) = (9, 11).
    Window* top = DesktopModel::Top(w);
    const POINT o = DesktopModel::OffsetInTop(w);
    if (t.surface != &top->surface)
      return testing::AssertionFailure() << "the DC draws on another window's surface";
    if (t.origin.x != o.x + dc->st.viewportOrg.x || t.origin.y != o.y + dc->st.viewportOrg.y)
      return testing::AssertionFailure() << "origin (" << t.origin.x << ", " << t.origin.y << ")";
    // Stays null under a layered top-level: there the clip is expected to come from the surface
    // bounds and the DC's own clip alone.
    std::shared_ptr<const detail::Rgn> system;
    if (!top->layered()) {
      detail::Rgn fresh = DesktopModel::VisibleClip(w);
      for (const auto& l : m.dcs)
        if (l.hdc == h.dc && l.extra) {
          // Works on a copy, as the offset would otherwise move the region kept in the DC's
          // record. The update region is in window coordinates and has to reach those of the
          // top-level before it is intersected.
          detail::Rgn area = *l.extra;
          area.offset(o.x, o.y);
          fresh.intersect(area);
        }
      system = std::make_shared<const detail::Rgn>(fresh);
    }
    const pixman_box32_t bounds{0, 0, top->surface.width(), top->surface.height()};
    // The offset passed is o without the viewport origin: moving the viewport origin shifts the
    // drawing but must leave the clip where it is.
    const detail::Rgn want = detail::EffectiveClipOf(bounds, true, system.get(), dc->st.clip.get(), o);
    if (SameBoxes(t.clip(), *want.get())) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "kept " << Boxes(t.clip()) << "\n  fresh " << Boxes(*want.get());
  }

  // Declared before desk_, so it outlives the desktop that is built on it.
  ManualClock clock_{1000};
  std::unique_ptr<Desktop> desk_;
  std::vector<HWND> windows_;
  std::vector<Held> held_;

 private:
  std::size_t live_ = 0;
};

// Gives a rectangle or an ellipse, half of the time less a small hole, so that both simple and
// many-box clips turn up. The caller owns the result. A rectangle is 3 to 45 wide, an ellipse 5 to
// 90; the hole starts 3 in, so it takes nothing from a rectangle 3 wide.
HRGN RandomRegion(std::mt19937& rng) {
  std::uniform_int_distribution<int> c(-5, 80);
  const int x = c(rng), y = c(rng);
  HRGN r = (rng() % 2) ? CreateEllipticRgn(x, y, x + 10 + c(rng), y + 10 + c(rng))
                       : CreateRectRgn(x, y, x + 5 + c(rng) / 2, y + 5 + c(rng) / 2);
  HRGN hole = CreateRectRgn(x + 3, y + 3, x + 9, y + 7);
  if (rng() % 2) CombineRgn(r, r, hole, RGN_DIFF);
  DeleteObject(hole);
  return r;
}

TEST_F(WindowDCClip, KeptClipEqualsTheFreshOneAfterEveryKindOfChange) {
  struct Step {
    // Goes into the history that a failure prints, so that the run of changes can be read back.
    const char* name;
    std::function<void(WindowDCClip&, std::mt19937&)> apply;
  };
  // Both pickers need a list that is not empty. The destroy step keeps to children, so the three
  // top-level windows and their DCs remain.
  auto anyWindow = [](WindowDCClip& f, std::mt19937& rng) { return f.windows_[rng() % f.windows_.size()]; };
  auto anyHeld = [](WindowDCClip& f, std::mt19937& rng) -> Held& { return f.held_[rng() % f.held_.size()]; };
  const Step steps[] = {
      {"move",
       [&](WindowDCClip& f, std::mt19937& rng) {
         // Positions run from -10 to 49, so a window can stick out of its parent at the top and
         // left.
         SetWindowPos(anyWindow(f, rng), nullptr, int(rng() % 60) - 10, int(rng() % 60) - 10, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       }},
      {"resize",
       [&](WindowDCClip& f, std::mt19937& rng) {
         SetWindowPos(anyWindow(f, rng), nullptr, 0, 0, 10 + int(rng() % 120), 10 + int(rng() % 90),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
       }},
      {"set window region",
       [&](WindowDCClip& f, std::mt19937& rng) {
         // SetWindowRgn takes the region over, so it is not deleted here.
         SetWindowRgn(anyWindow(f, rng), RandomRegion(rng), rng() % 2 == 0);
       }},
      {"remove window region",
       [&](WindowDCClip& f, std::mt19937& rng) { SetWindowRgn(anyWindow(f, rng), nullptr, true); }},
      {"raise",
       [&](WindowDCClip& f, std::mt19937& rng) {
         SetWindowPos(anyWindow(f, rng), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
       }},
      {"lower",
       [&](WindowDCClip& f, std::mt19937& rng) {
         SetWindowPos(anyWindow(f, rng), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
       }},
      {"place after a sibling",
       [&](WindowDCClip& f, std::mt19937& rng) {
         // The two picks may be the same window or have different parents. The result of the call
         // is not looked at: the clip only has to agree with the model as it then stands.
         HWND w = anyWindow(f, rng), after = anyWindow(f, rng);
         SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
       }},
      {"hide", [&](WindowDCClip& f, std::mt19937& rng) { ShowWindow(anyWindow(f, rng), SW_HIDE); }},
      {"show", [&](WindowDCClip& f, std::mt19937& rng) { ShowWindow(anyWindow(f, rng), SW_SHOWNA); }},
      {"destroy a child and make another",
       [&](WindowDCClip& f, std::mt19937& rng) {
         // The window tree changes: a new child under a random parent, in the place of an old one.
         std::vector<std::size_t> kids;
         for (std::size_t i = 0; i < f.windows_.size(); ++i)
           if (GetParent(f.windows_[i])) kids.push_back(i);
         if (kids.empty()) return;
         const std::size_t i = kids[rng() % kids.size()];
         f.desk_->DestroyWindow(f.windows_[i]);
         // Must come before the parent is picked, or a dead handle could be chosen. Destroying a
         // also takes g: nine windows become seven, and the new child makes eight.
         f.ForgetDestroyed();
         HWND parent = f.windows_[rng() % f.windows_.size()];
         HWND made = f.Make(int(rng() % 50), int(rng() % 50), 10 + int(rng() % 60), 10 + int(rng() % 50),
                            WS_CHILD | WS_VISIBLE | ((rng() % 2) ? WS_CLIPSIBLINGS : 0), parent);
         f.windows_.push_back(made);
         f.Hold(made);
       }},
      {"select a clip region",
       [&](WindowDCClip& f, std::mt19937& rng) {
         HRGN r = RandomRegion(rng);
         SelectClipRgn(anyHeld(f, rng).dc, r);
         // The DC keeps its own copy of the region, so the caller deletes this one at once.
         DeleteObject(r);
       }},
      {"select no clip region",
       [&](WindowDCClip& f, std::mt19937& rng) { SelectClipRgn(anyHeld(f, rng).dc, nullptr); }},
      {"save, clip, restore",
       [&](WindowDCClip& f, std::mt19937& rng) {
         Held& h = anyHeld(f, rng);
         const int saved = SaveDC(h.dc);
         HRGN r = RandomRegion(rng);
         SelectClipRgn(h.dc, r);
         DeleteObject(r);
         // Checked here because the check after the step sees just the restored state. EXPECT
         // rather than ASSERT lets RestoreDC run even after a failure.
         EXPECT_TRUE(f.Matches(h)) << "inside SaveDC";
         RestoreDC(h.dc, saved);
       }},
      {"move the viewport origin",
       [&](WindowDCClip& f, std::mt19937& rng) {
         SetViewportOrgEx(anyHeld(f, rng).dc, int(rng() % 20) - 10, int(rng() % 20) - 10, nullptr);
       }},
      {"begin or end paint",
       [&](WindowDCClip& f, std::mt19937& rng) {
         Held& h = anyHeld(f, rng);
         ReleaseDC(h.hwnd, h.dc);
         if (h.painting) {
           h.dc = GetDC(h.hwnd);
           h.painting = false;
           return;
         }
         const int x = int(rng() % 60), y = int(rng() % 60);
         const RECT rc{x, y, x + 5 + int(rng() % 60), y + 5 + int(rng() % 40)};
         // Invalidating first gives BeginPaint an update region, which then narrows the clip of
         // its DC; Matches finds it as the extra region of the DC.
         InvalidateRect(h.hwnd, &rc, false);
         h.dc = BeginPaint(h.hwnd, &h.ps);
         h.painting = true;
       }},
  };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // Each seed starts from a new desktop, so a failure depends on its own seed and the 60 steps
    // after it, not on earlier rounds.
    Close();
    desk_ = std::make_unique<Desktop>(clock_);
    Build();
    std::mt19937 rng(seed);
    std::string history;
    for (int n = 0; n < 60; ++n) {
      const Step& s = steps[rng() % std::size(steps)];
      history += std::string(history.empty() ? "" : ", ") + s.name;
      s.apply(*this, rng);
      for (const Held& h : held_) {
        // Every DC held is checked, not just the one touched: moving b, for example, also changes
        // what its sibling a may draw on.
        ASSERT_TRUE(Matches(h)) << "seed " << seed << " after: " << history;
        // Asked again with nothing changed in between, the kept clip stays right.
        ASSERT_TRUE(Matches(h)) << "seed " << seed << " asked twice after: " << history;
      }
      // A DC made now agrees with the ones kept open.
      HWND w = anyWindow(*this, rng);
      Held fresh{w, GetDC(w)};
      EXPECT_TRUE(Matches(fresh)) << "seed " << seed << " fresh DC after: " << history;
      ReleaseDC(w, fresh.dc);
    }
  }
}

// A memory DC keeps its clip the same way: through its own clip region, within the bitmap
// selected into it, whichever bitmap that is now.
TEST_F(WindowDCClip, MemoryDCClipFollowsItsBitmapAndClipRegion) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmaps differ in both directions, so a clip kept from the large one would reach outside
  // the small one.
  HBITMAP small = CreateBitmap(30, 20, 1, 32, nullptr), large = CreateBitmap(90, 70, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, small);
  std::mt19937 rng(7);
  auto check = [&](const char* what) {
    detail::DCObj* d = detail::AsDC(dc);
    detail::DrawTarget t;
    // Inside the lambda a failed ASSERT leaves only this check; the loop goes on.
    ASSERT_TRUE(detail::GetDrawTarget(d, t));
    // The bounds are read from the surface in use now, so they change with each selected bitmap.
    // There is no window here, hence no visible region and no offset.
    const pixman_box32_t bounds{0, 0, t.surface->width(), t.surface->height()};
    const detail::Rgn want = detail::EffectiveClipOf(bounds, false, nullptr, d->st.clip.get(), {0, 0});
    EXPECT_TRUE(SameBoxes(t.clip(), *want.get()))
        << what << ": kept " << Boxes(t.clip()) << ", fresh " << Boxes(*want.get());
  };
  for (int n = 0; n < 200; ++n) {
    switch (rng() % 5) {
      case 0: {
        HRGN r = RandomRegion(rng);
        SelectClipRgn(dc, r);
        DeleteObject(r);
        check("clip region");
        break;
      }
      case 1:
        SelectClipRgn(dc, nullptr);
        check("no clip region");
        break;
      case 2:
        SelectObject(dc, (rng() % 2) ? small : large);
        check("bitmap");
        break;
      case 3: {
        const int saved = SaveDC(dc);
        HRGN r = RandomRegion(rng);
        SelectClipRgn(dc, r);
        DeleteObject(r);
        check("inside SaveDC");
        RestoreDC(dc, saved);
        // Checked on both sides of RestoreDC, since the clip changes on the way in and again on
        // the way out.
        check("restored");
        break;
      }
      case 4:
        SetViewportOrgEx(dc, int(rng() % 20) - 10, int(rng() % 20) - 10, nullptr);
        check("viewport origin");
        break;
    }
  }
  // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old one
  // goes back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(small);
  DeleteObject(large);
}

}  // namespace
