// The background painters paint with batched drawing calls; their loops of single calls are the
// reference. On random sizes, window regions (the clip), colours and pen states, both give the
// same pixels, and where a batch declines (a wide pen, another mix) the loop runs instead.
#include <random>
#include "hint_fixture.h"
#include "painters_by_calls.h"

namespace nimbhint::testing {
namespace {

class Painters : public TNimbHintWindow {
 public:
  using TNimbHintWindow::FillGradDiagonal1;
  using TNimbHintWindow::FillGradDiagonal2;
  using TNimbHintWindow::FillGradLeftRight;
  using TNimbHintWindow::FillGradUpDown;
  using TNimbHintWindow::PaintBackground;
  using TNimbHintWindow::TNimbHintWindow;
};

// The gradient painters in fill order, each with its loop of calls.
struct FillPair {
  void (*batched)(Painters&, TColor, TColor, int, int);
  void (*byCalls)(TCanvas&, TColor, TColor, int, int);
};
constexpr FillPair kFills[] = {
    {[](Painters& w, TColor a, TColor b, int x, int y) { w.FillGradUpDown(a, b, x, y); },
     &detail::FillGradUpDownByCalls},
    {[](Painters& w, TColor a, TColor b, int x, int y) { w.FillGradLeftRight(a, b, x, y); },
     &detail::FillGradLeftRightByCalls},
    {[](Painters& w, TColor a, TColor b, int x, int y) { w.FillGradDiagonal1(a, b, x, y); },
     &detail::FillGradDiagonal1ByCalls},
    {[](Painters& w, TColor a, TColor b, int x, int y) { w.FillGradDiagonal2(a, b, x, y); },
     &detail::FillGradDiagonal2ByCalls},
};

class BatchedPainters : public HintTest {
 protected:
  static constexpr int kSize = 140;
  void SetUp() override {
    HintTest::SetUp();
    w_ = vcl::Create<Painters>(nullptr);
    w_->SetBounds(0, 0, kSize, kSize);
  }
  void TearDown() override {
    delete w_;
    HintTest::TearDown();
  }
  // The window's pixels as they are, read past the clip (a pixel painted outside it shows).
  std::vector<std::uint32_t> Snapshot() {
    gdi::POINT origin{};
    const gdi::Surface* s = gdi::DCSurface(w_->Canvas().Handle(), &origin);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) px.push_back(s->at(origin.x + x, origin.y + y));
    return px;
  }
  // The whole surface in one colour, past the clip too, so that both passes start alike.
  void Clear() { gdi::DCSurface(w_->Canvas().Handle())->fill(0x123456); }
  gdi::HRGN RandomShape() {
    std::uniform_int_distribution<int> c(-10, kSize + 10), kind(0, 3);
    switch (kind(rng_)) {
      case 0:
        return nullptr;
      case 1:
        return gdi::CreateEllipticRgn(c(rng_) / 3, c(rng_) / 3, kSize - c(rng_) / 3, kSize - c(rng_) / 4);
      case 2:
        return gdi::CreateRoundRectRgn(c(rng_) / 4, c(rng_) / 4, kSize - c(rng_) / 4, kSize / 2, 25, 25);
      default: {
        gdi::HRGN r = gdi::CreateRectRgn(0, 0, 0, 0);
        for (int i = 0; i < 5; ++i) {
          int l = c(rng_), t = c(rng_), rr = c(rng_), b = c(rng_);
          if (l > rr) std::swap(l, rr);
          if (t > b) std::swap(t, b);
          gdi::HRGN part = gdi::CreateEllipticRgn(l, t, rr + 4, b + 4);
          gdi::CombineRgn(r, r, part, i % 2 ? gdi::RGN_XOR : gdi::RGN_OR);
          gdi::DeleteObject(part);
        }
        return r;
      }
    }
  }
  TColor RandomColour() {
    const TColor system[] = {clBtnFace, clWindow, clHighlight, clInfoBk};
    if (rng_() % 6 == 0) return system[rng_() % 4];
    return RGB(rng_() % 256, rng_() % 256, rng_() % 256);
  }
  std::mt19937 rng_{2024};
  Painters* w_ = nullptr;
};

TEST_F(BatchedPainters, PaintWhatTheirLoopsOfCallsPaint) {
  std::uniform_int_distribution<int> size(-2, kSize + 10);
  TBitmap tile;
  for (int round = 0; round < 160; ++round) {
    const int painter = round % 5, width = size(rng_), height = size(rng_);
    const TColor from = RandomColour(), to = RandomColour();
    const std::string what = "round " + std::to_string(round) + " painter " + std::to_string(painter) + " " +
                             std::to_string(width) + "x" + std::to_string(height);
    gdi::SetWindowRgn(w_->Handle(), RandomShape(), false);
    // Pen states the diagonal painters meet: mostly the solid one-pixel copy pen.
    const int pen = int(rng_() % 6);
    auto setPen = [&] {
      w_->Canvas().Pen().SetWidth(pen == 4 ? 3 : 1);
      w_->Canvas().Pen().SetMode(pen == 5 ? pmXor : pmCopy);
    };
    if (painter == 4) {
      tile.SetSize(1 + int(rng_() % 30), 1 + int(rng_() % 30));
      for (int y = 0; y < tile.Height(); ++y)
        for (int x = 0; x < tile.Width(); ++x) tile.Canvas().SetPixels(x, y, RandomColour());
      settings_->Picture()->Assign(&tile);
      settings_->SetBackgroundKind(bkPicture);
    }
    std::vector<std::uint32_t> batched, calls;
    for (int pass = 0; pass < 2; ++pass) {
      Clear();
      setPen();
      TCanvas& canvas = w_->Canvas();
      if (painter < int(std::size(kFills))) {
        const FillPair& fill = kFills[painter];
        pass ? fill.byCalls(canvas, from, to, width, height) : fill.batched(*w_, from, to, width, height);
      } else {
        TGraphic* g = settings_->Picture()->Graphic();
        if (pass)
          detail::TileByCalls(canvas, g, width / g->Width() + 1, height / g->Height() + 1);
        else
          w_->PaintBackground(width, height);
      }
      (pass ? calls : batched) = Snapshot();
    }
    for (std::size_t i = 0; i < batched.size(); ++i)
      ASSERT_EQ(batched[i], calls[i]) << what << " at " << i % kSize << "," << i / kSize;
  }
  settings_->SetBackgroundKind(bkFill);
}

}  // namespace
}  // namespace nimbhint::testing
