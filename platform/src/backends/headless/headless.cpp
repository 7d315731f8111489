// The in-memory display: a screen of a given size that shows nothing anywhere. Input comes only
// from the Desktop's Inject* calls, so waiting means waiting for the clock: a manual clock jumps
// to the deadline at once, a real clock is slept on.
#include "nimbhint/gdi/backend.h"
#include "nimbhint/gdi/dc.h"  // MulDiv
#include "nimbhint/gdi/window.h"

namespace gdi {
namespace {

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(SIZE screen, int pixelsPerInch, HeadlessOptions options)
      : screen_(screen), ppi_(pixelsPerInch), options_(options) {}
  const char* Name() const override { return "headless"; }
  BackendCapabilities Capabilities() const override {
    BackendCapabilities c;
    c.headless = true;
    c.shapedWindows = true;  // Capture composes and WindowFromPoint hit-tests through regions
    c.alphaChannel = options_.compositing;
    return c;
  }
  SIZE ScreenSize() const override { return screen_; }
  int PixelsPerInch() const override { return ppi_; }
  CursorInfo Cursor() const override { return StandardArrowCursor(ppi_); }
  bool DesktopAnimations() const override { return options_.animations; }
  void SetOptions(HeadlessOptions options) { options_ = options; }

  bool WaitForEvents(std::optional<std::uint64_t> deadlineMs) override {
    if (!deadlineMs || !desktop_) return false;
    desktop_->clock().WaitUntil(*deadlineMs);
    return true;
  }

 private:
  SIZE screen_;
  int ppi_;
  HeadlessOptions options_;
};

// The arrow, drawn as rows of '#' (outline) and 'o' (fill), both opaque; the tip is the hot spot.
// Its lowest visible row is 20, so the distance from the hot spot to the bottom of the image is 21.
constexpr const char* kArrow[] = {
    "#",             // 0
    "##",            // 1
    "#o#",           // 2
    "#oo#",          // 3
    "#ooo#",         // 4
    "#oooo#",        // 5
    "#ooooo#",       // 6
    "#oooooo#",      // 7
    "#ooooooo#",     // 8
    "#oooooooo#",    // 9
    "#ooooooooo#",   // 10
    "#oooooo#####",  // 11
    "#ooo#oo#",      // 12
    "#oo# #oo#",     // 13
    "#o#  #oo#",     // 14
    "##    #oo#",    // 15
    "#     #oo#",    // 16
    "       #oo#",   // 17
    "       #oo#",   // 18
    "        #oo#",  // 19
    "        ###",   // 20
};

}  // namespace

CursorInfo StandardArrowCursor(int pixelsPerInch) {
  constexpr int kSize = 32;
  if (pixelsPerInch < kMinPixelsPerInch || pixelsPerInch > kMaxPixelsPerInch) pixelsPerInch = 96;
  std::uint8_t base[kSize][kSize] = {};
  int row = 0;
  for (const char* line : kArrow) {
    for (int x = 0; line[x]; ++x)
      if (line[x] != ' ') base[row][x] = 255;
    ++row;
  }
  CursorInfo c;
  c.width = c.height = MulDiv(kSize, pixelsPerInch, 96);
  c.hotSpot = {0, 0};
  c.alpha.resize(std::size_t(c.width) * std::size_t(c.height));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      c.alpha[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] =
          base[y * 96 / pixelsPerInch][x * 96 / pixelsPerInch];
  return c;
}

std::unique_ptr<Backend> CreateHeadlessBackend(SIZE screen, int pixelsPerInch, HeadlessOptions options) {
  if (screen.cx <= 0 || screen.cy <= 0) screen = {1920, 1080};
  if (pixelsPerInch < kMinPixelsPerInch || pixelsPerInch > kMaxPixelsPerInch) pixelsPerInch = 96;
  return std::make_unique<HeadlessBackend>(screen, pixelsPerInch, options);
}

bool SetHeadlessOptions(Backend& b, HeadlessOptions options) {
  auto* headless = dynamic_cast<HeadlessBackend*>(&b);
  if (!headless) return false;
  headless->SetOptions(options);
  return true;
}

bool BackendIsHeadless(const Backend& b) {
  return b.Capabilities().headless;
}

}  // namespace gdi
