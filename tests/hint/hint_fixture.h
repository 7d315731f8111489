// A headless desktop with the class library started, a main form owning a TNimbHint, and helpers
// to activate and paint hints and to look at what the screen shows.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "nimbhint/NimbHint.h"

namespace nimbhint::testing {

using namespace vcl;

// A region as a paste-able rectangle table, for failure messages.
inline std::string RectTable(gdi::HRGN rgn) {
  std::ostringstream out;
  out << "{";
  for (const gdi::RECT& r : gdi::RegionRects(rgn))
    out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "},";
  out << "}";
  return out.str();
}

class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<gdi::Desktop>(
        clock_, gdi::CreateHeadlessBackend({1920, 1080}, pixelsPerInch_, headless_));
    vcl::StartUp(*desktop_);
    nimbhint::Register();
    Application->CreateForm(form_);
    form_->SetBounds(0, 0, 400, 300);
    settings_ = new TNimbHint(form_);
    settings_->SetName("NimbH");
  }
  void TearDown() override {
    vcl::ShutDown();
    desktop_.reset();
  }

  TNimbHintWindow* Enable() {
    settings_->SetEnabled(true);
    auto* w = dynamic_cast<TNimbHintWindow*>(Application->HintWindow());
    EXPECT_NE(w, nullptr);
    return w;
  }

  // The application's rectangle for a text measured as the application would: CalcHintRect, then
  // offset to (x, y).
  TRect AppRect(THintWindow* w, const std::string& text, int x, int y) {
    TRect r = w->CalcHintRect(Screen->Width(), text, nullptr);
    OffsetRect(r, x, y);
    return r;
  }

  void Show(THintWindow* w, TRect r, const std::string& text) {
    w->ActivateHintData(r, text, nullptr);
    Application->ProcessMessages();
  }

  gdi::RECT WindowRect(THintWindow* w) {
    gdi::RECT rc{};
    gdi::GetWindowRect(w->Handle(), &rc);
    return rc;
  }

  // The installed window region, in window coordinates (0 when none).
  gdi::HRGN InstalledRegion(THintWindow* w) {
    gdi::HRGN r = gdi::CreateRectRgn(0, 0, 0, 0);
    if (gdi::GetWindowRgn(w->Handle(), r) == gdi::ERROR) {
      gdi::DeleteObject(r);
      return nullptr;
    }
    return r;
  }

  gdi::HeadlessOptions headless_;  // set before SetUp for a compositing or animating desktop
  int pixelsPerInch_ = 96;         // and for another density
  gdi::ManualClock clock_;
  std::unique_ptr<gdi::Desktop> desktop_;
  TForm* form_ = nullptr;
  TNimbHint* settings_ = nullptr;
};

}  // namespace nimbhint::testing
