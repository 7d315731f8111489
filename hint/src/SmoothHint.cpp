/*
 * Shows a hint as a layered window with an alpha channel, giving it soft edges, a shadow and a
 * short fade-in. BeginActivation decides whether this mode applies, then Place records the shape
 * and widens the window's rectangle by margins, and Paint relies on what both left behind. Paint
 * has the window draw its box into one buffer, combines that with a coverage mask in a second
 * buffer and presents the result. Timer messages then raise the opacity without painting again.
 */
#include "SmoothHint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include "HintMetrics.h"

namespace nimbhint {

using namespace vcl;

namespace {

constexpr std::uintptr_t kFadeTimer = 0x5E00;
constexpr gdi::UINT kFadeStepMs = 10;
constexpr std::uint64_t kFadeMs = 100;
constexpr std::uint8_t kFadeFrom = 64;  // the first full paint already shows a quarter of the hint

gdi::Desktop* DesktopOf(TNimbHintWindow& w) {
  return w.HandleAllocated() ? gdi::WindowDesktop(w.Handle()) : nullptr;
}

bool Composites(gdi::Desktop* d) {
  return d && d->backend().Capabilities().alphaChannel;
}

bool Animates(gdi::Desktop* d) {
  // The variable's mere presence turns the fade off, whatever its value.
  if (std::getenv("NIMBHINT_NO_ANIMATION")) return false;
  return d && d->backend().DesktopAnimations();
}

}  // namespace

SmoothHint::~SmoothHint() {
  FreeBuffers();
}

// Each DC gets its first bitmap back before it is deleted, because a bitmap still selected into a
// DC cannot be deleted. The handles end up null, so a second call does nothing and EnsureBuffers
// can start afresh.
void SmoothHint::FreeBuffers() {
  for (auto [dc, bmp, old] :
       {std::tuple{&boxDC_, &boxBitmap_, &boxOld_}, std::tuple{&outDC_, &outBitmap_, &outOld_}}) {
    if (*dc) {
      gdi::SelectObject(*dc, *old);
      gdi::DeleteDC(*dc);
    }
    if (*bmp) gdi::DeleteObject(*bmp);
    *dc = nullptr;
    *bmp = nullptr;
    *old = nullptr;
  }
}

bool SmoothHint::EnsureBuffers(int boxWidth, int boxHeight, int width, int height) {
  auto fit = [](gdi::HDC& dc, gdi::HBITMAP& bmp, gdi::HGDIOBJ& old, int w, int h) {
    if (bmp) {
      gdi::BITMAP info{};
      // Kept while large enough: hints of changing sizes in turn reuse it.
      if (gdi::GetObjectA(bmp, sizeof info, &info) && info.bmWidth >= w && info.bmHeight >= h) return true;
    }
    if (!dc) dc = gdi::CreateCompatibleDC(nullptr);
    if (!dc) return false;
    gdi::BITMAP info{};
    if (bmp && gdi::GetObjectA(bmp, sizeof info, &info)) {
      // Growing never shrinks the other side: a 100x40 bitmap asked for 60x50 becomes 100x50, so
      // alternating hints soon stop reallocating.
      w = std::max<int>(w, info.bmWidth);
      h = std::max<int>(h, info.bmHeight);
    }
    gdi::HBITMAP fresh = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    if (!fresh) return false;
    gdi::HGDIOBJ prev = gdi::SelectObject(dc, fresh);
    // Only the first selection returns the DC's own bitmap, which FreeBuffers needs. Later ones
    // return the bitmap being replaced, which is deleted below once `fresh` has taken its place in
    // the DC.
    if (!old) old = prev;
    if (bmp) gdi::DeleteObject(bmp);
    bmp = fresh;
    return true;
  };
  return fit(boxDC_, boxBitmap_, boxOld_, boxWidth, boxHeight) &&
         fit(outDC_, outBitmap_, outOld_, width, height);
}

void SmoothHint::BeginActivation() {
  gdi::Desktop* d = DesktopOf(window_);
  TNimbHint* settings = window_.Settings();
  const bool want = settings && settings->Smooth() && Composites(d);
  // The timer belongs to the present handle, so it is stopped before RecreateWnd can replace that
  // handle.
  if (fading_ && d) d->KillTimer(window_.Handle(), kFadeTimer);
  fading_ = false;
  fadePending_ = false;
  opacity_ = 255;
  active_ = want;
  if (want != layered_) {
    layered_ = want;
    window_.RecreateWnd();  // the alpha channel is chosen when a window is made
  }
}

// Fonts are compared byte by byte. A needless mismatch only costs a redraw of the mask, while a
// wrong match would show the edges of other letters.
bool SmoothHint::TextEdge::operator==(const TextEdge& o) const {
  return text == o.text && std::memcmp(&font, &o.font, sizeof font) == 0 && block.cx == o.block.cx &&
         block.cy == o.block.cy && notText == o.notText;
}

void SmoothHint::SettingsGone() {
  active_ = false;
  layered_ = false;
}

// Does nothing when inactive, leaving `shape` and `rect` as the caller made them. Otherwise it
// must run after BeginActivation, which sets `active_`.
void SmoothHint::Place(const ShapeKindRow* kind, gdi::HRGN shape, TRect& rect) {
  if (!active_ || !kind) return;
  notText_ = kind == FindShapeKind(skNotText);
  const THintMetrics metrics = THintMetrics::ForScreen();
  shadowOffset_ = kind->shadowBeside ? gdi::POINT{-metrics.ShadowLeft, metrics.ShadowDown} : gdi::POINT{0, 0};
  shadow_ = shadowOffset_.x != 0 || shadowOffset_.y != 0;
  margins_ = smooth::MarginsFor(shadow_, shadowOffset_);
  // Taken before the offset below, so these rectangles stay in the box's own coordinates.
  binary_ = shape ? gdi::RegionRects(shape) : std::vector<gdi::RECT>{};
  // The figures' regions were made at the window's size of this moment; the letters' at the
  // text's cell, which the block of skNotText fills.
  outline_ =
      kind->outline ? kind->outline(window_.Width(), window_.Height()) : std::vector<smooth::RoundedBox>{};
  block_ = notText_ ? window_.MeasureText(window_.FHintText) : gdi::SIZE{};
  // The window's origin moves out by the margins and the region moves in by the same amount, so
  // the shape keeps its place on the screen.
  if (shape) gdi::OffsetRgn(shape, margins_.left, margins_.top);
  rect.Left -= margins_.left;
  rect.Top -= margins_.top;
  rect.Right += margins_.right;
  rect.Bottom += margins_.bottom;
  fadePending_ = Animates(DesktopOf(window_));
}

// Uses the output bitmap as scratch, so it must run before Compose writes the final picture there.
// The mask must already have the given size. On false the mask is all zero and the caller must not
// remember it as valid.
bool SmoothHint::TextCoverage(smooth::AlphaMask& mask, int width, int height) {
  gdi::Surface* out = gdi::BitmapSurface(outBitmap_);
  if (!out) {
    std::fill(mask.a.begin(), mask.a.end(), std::uint8_t(0));
    return false;
  }
  // The bitmap still holds the last composed hint, which would otherwise count as coverage.
  out->fill(0);
  const std::string& text = window_.FHintText;
  gdi::HGDIOBJ oldFont = gdi::SelectObject(outDC_, window_.Canvas().Font().Handle());
  gdi::SetBkMode(outDC_, gdi::TRANSPARENT);
  gdi::SetTextColor(outDC_, gdi::RGB(255, 255, 255));
  gdi::TextOutA(outDC_, margins_.left, margins_.top, text.data(), int(text.size()));
  gdi::SelectObject(outDC_, oldFont);
  // White over black leaves each pixel's coverage in its channels; skNotText keeps the block's
  // complement of it, nothing outside the block.
  const int bx0 = std::clamp(margins_.left, 0, width), by0 = std::clamp(margins_.top, 0, height);
  const int bx1 = std::clamp(margins_.left + block_.cx, bx0, width),
            by1 = std::clamp(margins_.top + block_.cy, by0, height);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* __restrict src = out->row(y);
    std::uint8_t* __restrict dst = mask.a.data() + std::size_t(y) * std::size_t(mask.width);
    if (!notText_) {
      for (int x = 0; x < width; ++x) dst[x] = std::uint8_t(src[x] & 0xFF);
      continue;
    }
    std::fill_n(dst, width, std::uint8_t(0));
    if (y < by0 || y >= by1) continue;
    // A letter pixel with coverage 200 keeps 55 of the block, and one with none keeps 255.
    for (int x = bx0; x < bx1; ++x) dst[x] = std::uint8_t(255 - (src[x] & 0xFF));
  }
  return true;
}

// False means that this mode does not apply and nothing was drawn. True also covers an empty box
// or buffers that could not be made, in which case nothing is presented and a pending fade stays
// pending.
bool SmoothHint::Paint() {
  if (!active_ || !layered_ || !window_.Settings()) return false;
  gdi::RECT rc{};
  gdi::GetClientRect(window_.Handle(), &rc);
  const int width = rc.right, height = rc.bottom;
  const int boxWidth = width - margins_.left - margins_.right,
            boxHeight = height - margins_.top - margins_.bottom;
  if (boxWidth <= 0 || boxHeight <= 0 || !EnsureBuffers(boxWidth, boxHeight, width, height)) return true;

  // Today's paint of the shape's box, without the window region's clip.
  TCanvas& canvas = window_.Canvas();
  // The canvas is lent the box buffer and must get its own DC back on both paths, or later drawing
  // would land in the buffer.
  const gdi::HDC paintDC = canvas.Handle();
  canvas.SetHandle(boxDC_);
  try {
    window_.PaintShape(boxWidth, boxHeight);
  } catch (...) {
    canvas.SetHandle(paintDC);
    throw;
  }
  canvas.SetHandle(paintDC);

  std::optional<TextEdge> textEdge;
  if (outline_.empty()) {
    textEdge = TextEdge{window_.FHintText, {}, block_, notText_};
    // Without the font's description there is no key to compare, so the mask is made again at each
    // paint.
    if (!gdi::GetObjectA(canvas.Font().Handle(), sizeof textEdge->font, &textEdge->font)) textEdge.reset();
  }
  // The mask depends on size, origin and either outline or text, not on colours, so a repaint that
  // changes only colours reuses it.
  const bool sameEdge =
      edge_.width == width && edge_.height == height && edgeOrigin_.x == margins_.left &&
      edgeOrigin_.y == margins_.top &&
      (outline_.empty() ? textEdge && textEdge_ && *textEdge == *textEdge_ : edgeOutline_ == outline_);
  if (!sameEdge) {
    if (edge_.width != width || edge_.height != height) {
      edge_.width = width, edge_.height = height;
      edge_.a.resize(std::size_t(width) * std::size_t(height));  // every pixel is written below
    }
    edgeOutline_ = outline_;
    edgeOrigin_ = {margins_.left, margins_.top};
    if (!outline_.empty())
      smooth::OutlineCoverage(outline_, margins_.left, margins_.top, edge_, coverageScratch_);
    else if (!TextCoverage(edge_, width, height))
      textEdge.reset();
    // For a figure this stores no key, so a later text hint cannot match a mask made from an
    // outline.
    textEdge_ = std::move(textEdge);
  }

  TNimbHint* s = window_.Settings();
  const ShapeKindRow* now = FindShapeKind(s->ShapeKind());
  const bool geometric = now && !now->fromText;
  smooth::ComposeInput in;
  in.painted = gdi::BitmapSurface(boxBitmap_);
  in.paintedSize = {boxWidth, boxHeight};
  in.origin = {margins_.left, margins_.top};
  in.binary = binary_;
  if (s->HasFrame()) in.edgePixel = gdi::PixelFromColorRef(gdi::COLORREF(ColorToRGB(s->FrameColor())));
  in.shadow = shadow_;
  in.shadowOffset = shadowOffset_;
  // Figures cast a shadow in the text colour, text shapes in black. An unknown kind counts as not
  // geometric and also gets black.
  in.shadowPixel = gdi::PixelFromColorRef(gdi::COLORREF(ColorToRGB(geometric ? s->TextColor() : clBlack)));
  smooth::Compose(in, edge_, scratch_, *gdi::BitmapSurface(outBitmap_));

  // Started before presenting, so the first frame already goes out at the low opacity instead of
  // flashing at full strength.
  if (fadePending_) StartFade();
  Present(width, height);
  return true;
}

void SmoothHint::Present(int width, int height) {
  const gdi::BLENDFUNCTION blend{gdi::AC_SRC_OVER, 0, opacity_, gdi::AC_SRC_ALPHA};
  // The buffer may be larger than the window, so the size limits what is shown to its top left
  // part.
  const gdi::SIZE size{width, height};
  const gdi::POINT from{0, 0};
  gdi::UpdateLayeredWindow(window_.Handle(), nullptr, nullptr, &size, outDC_, &from, 0, &blend,
                           gdi::ULW_ALPHA);
}

void SmoothHint::StartFade() {
  // Cleared first, so a repaint during or after the fade does not start it again.
  fadePending_ = false;
  gdi::Desktop* d = DesktopOf(window_);
  if (!d) return;
  fading_ = true;
  fadeStart_ = d->clock().NowMs();
  opacity_ = kFadeFrom;
  d->SetTimer(window_.Handle(), kFadeTimer, kFadeStepMs);
}

bool SmoothHint::HandleMessage(TMessage& msg) {
  if (msg.Msg != gdi::WM_TIMER || msg.WParam != kFadeTimer) return false;
  gdi::Desktop* d = DesktopOf(window_);
  if (!d) return true;
  const std::uint64_t elapsed = d->clock().NowMs() - fadeStart_;
  // A timer message that arrives when no fade is running also ends here, with full opacity and the
  // timer stopped.
  if (!fading_ || elapsed >= kFadeMs) {
    opacity_ = 255;
    fading_ = false;
    d->KillTimer(window_.Handle(), kFadeTimer);
  } else {
    // At 50 ms this gives 64 + 191 * 50 / 100 = 159. Elapsed time is below 100 here, so the result
    // stays under 255 and fits the byte.
    opacity_ = std::uint8_t(kFadeFrom + (255 - kFadeFrom) * elapsed / kFadeMs);
  }
  const gdi::BLENDFUNCTION blend{gdi::AC_SRC_OVER, 0, opacity_, gdi::AC_SRC_ALPHA};
  // With no source DC or size, only the opacity changes and the window keeps the picture last
  // presented.
  gdi::UpdateLayeredWindow(window_.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, &blend,
                           gdi::ULW_ALPHA);
  return true;
}

}  // namespace nimbhint
