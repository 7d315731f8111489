// The smooth side of a hint window: on a desktop that composites windows with an alpha channel,
// a hint whose settings ask for it is a layered window showing today's binary hint with an
// antialiased rim, a soft shadow and, where the desktop wants animations, a short fade-in.
// Elsewhere it does nothing and the window stays exactly the binary one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "SmoothHintRender.h"
#include "kinds.h"
#include "nimbhint/NimbHint.h"

namespace nimbhint {

class SmoothHint {
 public:
  explicit SmoothHint(TNimbHintWindow& window) : window_(window) {}
  ~SmoothHint();
  SmoothHint(const SmoothHint&) = delete;
  SmoothHint& operator=(const SmoothHint&) = delete;

  // Whether the window is made with an alpha channel (WS_EX_LAYERED).
  bool Layered() const { return layered_; }
  // The start of an activation: decides whether this hint is smooth, and makes the window again
  // when its alpha channel has to come or go. Called before anything uses the window's handle.
  void BeginActivation();
  // The regions are built: for a smooth hint, keeps the binary shape, moves the region that
  // becomes the window's input shape by the margin and grows the rectangle around the shape.
  void Place(const ShapeKindRow* kind, gdi::HRGN shape, TRect& rect);
  // Paints a smooth hint; false when the hint is binary and the window paints as always.
  bool Paint();
  // The fade's timer; true when the message was the fade's.
  bool HandleMessage(vcl::TMessage& msg);
  // The settings went away: the window is to be made again without its alpha channel (the
  // caller makes it).
  void SettingsGone();

 private:
  bool EnsureBuffers(int boxWidth, int boxHeight, int width, int height);
  void FreeBuffers();
  bool TextCoverage(smooth::AlphaMask& mask, int width, int height);  // false: no surface to draw in
  void StartFade();
  void Present(int width, int height);

  TNimbHintWindow& window_;
  bool layered_ = false;
  bool active_ = false;
  bool notText_ = false;  // the rim lies inside the letters cut out of the block
  smooth::Margins margins_;
  bool shadow_ = false;
  gdi::POINT shadowOffset_{};
  std::vector<smooth::RoundedBox> outline_;  // geometric kinds; empty for the text kinds
  std::vector<gdi::RECT> binary_;            // the shape's box coordinates
  smooth::AlphaMask edge_;
  // The outline edge_ was computed for, with the margins: the same hint shown again keeps it.
  std::vector<smooth::RoundedBox> edgeOutline_;
  gdi::POINT edgeOrigin_{};
  // What the letters' coverage in edge_ was drawn from, besides its size and origin; it is kept
  // while they stay the same.
  struct TextEdge {
    std::string text;
    gdi::LOGFONTA font{};
    gdi::SIZE block{};
    bool notText = false;
    bool operator==(const TextEdge& o) const;
  };
  std::optional<TextEdge> textEdge_;
  smooth::ComposeScratch scratch_;
  smooth::CoverageScratch coverageScratch_;
  gdi::SIZE block_{};  // skNotText: the text's cell rectangle
  // The paint of the shape's box, and the window's ARGB pixels, each in a memory DC.
  gdi::HDC boxDC_ = nullptr, outDC_ = nullptr;
  gdi::HBITMAP boxBitmap_ = nullptr, outBitmap_ = nullptr;
  gdi::HGDIOBJ boxOld_ = nullptr, outOld_ = nullptr;
  // The fade: running while fadeStart_ is set; its constant alpha so far.
  bool fadePending_ = false;
  bool fading_ = false;
  std::uint64_t fadeStart_ = 0;
  std::uint8_t opacity_ = 255;
};

}  // namespace nimbhint
