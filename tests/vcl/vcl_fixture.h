// A headless desktop on a manual clock with the class library started for each test, and small
// controls that record what happens to them.
#pragma once
#include <sstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "nimbhint/vcl.h"

namespace vcltest {

using namespace vcl;

// A windowed control that counts its paints and its window creations.
class TProbe : public TCustomControl {
 public:
  explicit TProbe(TComponent* owner) : TCustomControl(owner) {}
  int paints = 0;
  int createParamsCalls = 0;
  bool throwInPaint = false;
  std::vector<gdi::WORD> keys;
  bool wantsEnter = false;

 protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    ++createParamsCalls;
  }
  void Paint() override {
    ++paints;
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect(ClientRect());
    if (throwInPaint) throw EInvalidOperation("paint failed");
  }
  void KeyDown(gdi::WORD& key, TShiftState) override { keys.push_back(key); }
  bool WantsKey(gdi::WORD key) const override { return wantsEnter && key == gdi::VK_RETURN; }
};

// A control without a window.
class TGraphicProbe : public TGraphicControl {
 public:
  explicit TGraphicProbe(TComponent* owner) : TGraphicControl(owner) {}
  int paints = 0;
  void Paint() override {
    ++paints;
    Canvas().Brush().SetColor(clRed);
    Canvas().FillRect(ClientRect());
  }
};

// A backend that is not the headless one (so the class library treats it as a display), with a
// chosen screen size and cursor; input comes only from the Desktop's Inject* calls.
class TestDisplay : public gdi::Backend {
 public:
  TestDisplay(gdi::SIZE screen, gdi::CursorInfo cursor) : screen_(screen), cursor_(std::move(cursor)) {}
  const char* Name() const override { return "test display"; }
  gdi::SIZE ScreenSize() const override { return screen_; }
  gdi::CursorInfo Cursor() const override { return cursor_; }
  bool WaitForEvents(std::optional<std::uint64_t> deadline) override {
    if (!deadline || !desktop_) return false;
    if (auto* manual = dynamic_cast<gdi::ManualClock*>(&desktop_->clock());
        manual && manual->NowMs() < *deadline)
      manual->Set(*deadline);
    return true;
  }

 private:
  gdi::SIZE screen_;
  gdi::CursorInfo cursor_;
};

class VclTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(nullptr); }
  void TearDown() override { Stop(); }

  // Starts the class library on a fresh desktop (the headless one when backend is nullptr).
  void Start(std::unique_ptr<gdi::Backend> backend) {
    desktop_ = std::make_unique<gdi::Desktop>(clock_, std::move(backend));
    StartUp(*desktop_);
  }
  void Stop() {
    ShutDown();
    desktop_.reset();
  }
  void Restart(std::unique_ptr<gdi::Backend> backend) {
    Stop();
    Start(std::move(backend));
  }

  void Pump() { Application->ProcessMessages(); }
  void Advance(std::uint64_t ms) {
    clock_.Advance(ms);
    Pump();
  }
  void MoveTo(int x, int y) {
    desktop_->InjectMouseMove({x, y});
    Pump();
  }
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    desktop_->InjectMouseButton(0, true);
    desktop_->InjectMouseButton(0, false);
    Pump();
  }
  void Key(gdi::UINT vk) {
    desktop_->InjectKey(vk, true);
    desktop_->InjectKey(vk, false);
    Pump();
  }

  // A shown main form at (left, top) with the given size.
  TForm* MakeForm(int left = 100, int top = 100, int width = 400, int height = 300) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBounds(left, top, width, height);
    form->Show();
    Pump();
    return form;
  }

  template <class T>
  T* AddControl(TWinControl* parent, int left, int top, int width, int height) {
    auto* c = new T(parent);
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
  }

  static gdi::RECT WindowRect(gdi::HWND h) {
    gdi::RECT r{};
    gdi::GetWindowRect(h, &r);
    return r;
  }

  gdi::ManualClock clock_;
  std::unique_ptr<gdi::Desktop> desktop_;
};

inline std::string Str(const gdi::RECT& r) {
  std::ostringstream out;
  out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
  return out.str();
}

}  // namespace vcltest
