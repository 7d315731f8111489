// The screen, the application object with its message loop and hint machinery, the exception
// display, message boxes, and the class library's start-up and exit.
#include "nimbhint/vcl/application.h"
#include <cxxabi.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>
#include <utility>
#include "controls/controls_internal.h"
#include "nimbhint/vcl/scaling.h"

namespace vcl {

// Pulls window messages from the desktop, tracks which control's hint is due before each one is
// dispatched, and shows exceptions and message boxes. A mouse message picks a hint control and
// starts a timer on the application's own window; AppWndProc receives the timer, and the hint is
// shown after the pointer is checked again. The screen object supplies the metrics and cursor
// details that place hints and boxes. StartUp must run before the two globals below can be used,
// and ShutDown frees both and sets them back to null.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

constexpr std::uintptr_t kShowHintTimer = 1;  // the mouse rested long enough
constexpr std::uintptr_t kHideHintTimer = 2;  // the hint was up long enough

// The part of a hint before '|' (the part after it is the long hint for status lines).
std::string ShortHint(const std::string& hint) {
  const auto bar = hint.find('|');
  // "Save|Writes the file" gives "Save"; "|Writes the file" gives an empty string, which
  // ActivateHintFor takes as nothing to show.
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

// The first control from c up through its parents whose ShowHint is on.
TControl* HintControlOf(TControl* c) {
  while (c && !c->ShowHint()) c = c->Parent();
  // Null when no control up the chain shows hints. A child with ShowHint off yields its nearest
  // parent with it on, so moving between such children counts as staying on one hint control.
  return c;
}

// The control under a screen point: the library's window there, then its graphic child.
TControl* ControlAt(gdi::HWND hwnd, gdi::POINT screen) {
  TWinControl* w = TWinControl::FromHandle(hwnd);
  // A window that is not the library's gives null, and HintMouseMessage then cancels the hint.
  if (!w) return nullptr;
  gdi::POINT p = screen;
  gdi::ScreenToClient(hwnd, &p);
  TControl* g = w->ControlAtPos({p.x, p.y}, true, false);
  return g ? g : w;
}

std::string TypeName(const std::exception& e) {
  if (auto* ve = dynamic_cast<const Exception*>(&e)) return ve->ClassName();
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(e).name();
  // __cxa_demangle allocates its result with malloc, so it is freed here once out holds a copy; on
  // failure the pointer is null and free does nothing.
  std::free(name);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TScreen.

const TClassInfo& TScreen::StaticClass() {
  static const TClassInfo info{"TScreen", &TComponent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

TScreen::TScreen(TComponent* owner, gdi::Desktop& desktop) : TComponent(owner), desktop_(desktop) {
  // Fonts made from now on, the screen's own first, are measured at the display's density.
  SetScreenLogPixels(desktop_.PixelsPerInch());
  hintFont_ = std::make_unique<TFont>();
  menuFont_ = std::make_unique<TFont>();
  hintFont_->SetColor(clInfoText);
  menuFont_->SetColor(clMenuText);
  // Attached only after the colour is set, so setting up the font cannot ask for a new hint
  // window.
  hintFont_->OnChange = TNotifyEvent([this](TObject*) { HintFontChanged(); });
}

TScreen::~TScreen() {
  // The handler captures this, so it is detached before the members go.
  hintFont_->OnChange = {};
  SetScreenLogPixels(96);
}

int TScreen::PixelsPerInch() const {
  return desktop_.PixelsPerInch();
}

int TScreen::Width() const {
  return desktop_.GetSystemMetrics(gdi::SM_CXSCREEN);
}
int TScreen::Height() const {
  return desktop_.GetSystemMetrics(gdi::SM_CYSCREEN);
}
TRect TScreen::DesktopRect() const {
  return TRect::From(desktop_.VirtualScreen());
}

// Distance from the hot spot to just below the lowest visible pixel of the cursor, used to place a
// hint under the pointer. Rows are scanned from the bottom up: with the hot spot at y 0 and the
// last non-zero alpha in row 20, the result is 20 - 0 + 1 = 21. A fully transparent cursor, or one
// without a complete alpha mask, gets the system cursor height instead.
int TScreen::CursorHeightMargin() const {
  const gdi::CursorInfo c = desktop_.Cursor();
  if (c.width > 0 && c.height > 0 && c.alpha.size() >= std::size_t(c.width) * std::size_t(c.height)) {
    for (int y = c.height - 1; y >= 0; --y) {
      const std::uint8_t* row = c.alpha.data() + std::size_t(y) * std::size_t(c.width);
      for (int x = 0; x < c.width; ++x)
        if (row[x]) return y - c.hotSpot.y + 1;
    }
  }
  return desktop_.GetSystemMetrics(gdi::SM_CYCURSOR);
}

TPoint TScreen::CursorPos() const {
  const gdi::POINT p = desktop_.GetCursorPos();
  return {p.x, p.y};
}

TCustomForm* TScreen::ActiveForm() const {
  const gdi::HWND active = desktop_.GetActiveWindow();
  if (!active) return nullptr;
  // HandleAllocated is tested first, so forms without a window are passed over. Null also results
  // when the active window belongs to no listed form.
  for (TCustomForm* f : forms_)
    if (f->HandleAllocated() && f->Handle() == active) return f;
  return nullptr;
}

std::vector<std::string> TScreen::Fonts() const {
  // The faces the platform maps to fonts of its own; any other name falls back to its default.
  return gdi::ClassicFaceNames();
}

void TScreen::AddForm(TCustomForm* f) {
  // A form is listed once, however often it is added.
  if (std::find(forms_.begin(), forms_.end(), f) == forms_.end()) forms_.push_back(f);
}

void TScreen::RemoveForm(TCustomForm* f) {
  std::erase(forms_, f);
}

void TScreen::HintFontChanged() {
  if (Application) Application->RecreateHintWindow();
}

// ---------------------------------------------------------------------------------------------
// TApplication.

const TClassInfo& TApplication::StaticClass() {
  static const TClassInfo info{"TApplication", &TComponent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

TApplication::TApplication(TComponent* owner, gdi::Desktop& desktop) : TComponent(owner), desktop_(desktop) {
  gdi::WindowParams p;
  p.style = gdi::WS_POPUP;
  p.exStyle = gdi::WS_EX_TOOLWINDOW | gdi::WS_EX_NOACTIVATE;
  p.proc = &TApplication::AppWndProc;
  // AppWndProc finds its object through this pointer.
  p.userData = this;
  appWnd_ = desktop_.CreateWindowExA(p);
  if (!appWnd_) throw EInvalidOperation("Cannot create the application's window");
}

TApplication::~TApplication() {
  // The hint window is deleted before the other owned components. The user data is cleared before
  // DestroyWindow, so messages sent during the destruction find no application and get default
  // handling.
  Destroying();
  SetShowHint(false);
  DestroyComponents();
  if (gdi::Desktop* d = gdi::WindowDesktop(appWnd_)) {
    gdi::SetWindowUserData(appWnd_, nullptr);
    d->DestroyWindow(appWnd_);
  }
  appWnd_ = nullptr;
}

gdi::LRESULT TApplication::AppWndProc(gdi::HWND hwnd, gdi::UINT msg, gdi::WPARAM wp, gdi::LPARAM lp) {
  auto* app = static_cast<TApplication*>(gdi::GetWindowUserData(hwnd));
  // The global is still null while the constructor creates the window, and null again once
  // ShutDown has begun deleting the application; messages arriving then take the default path.
  if (!app || app != Application) return gdi::DefWindowProcA(hwnd, msg, wp, lp);
  try {
    switch (msg) {
      case gdi::WM_TIMER:
        if (wp == kShowHintTimer) app->HintTimerExpired();
        if (wp == kHideHintTimer) app->HideHint();
        return 0;
      case gdi::WM_SETTINGCHANGE:
        // The screen's metrics and hint settings may have changed: a fresh hint window.
        app->RecreateHintWindow();
        return 0;
      case gdi::WM_CLOSE:
        // Swallowed, because default handling would destroy the window that carries the hint
        // timers.
        return 0;
      default:
        return gdi::DefWindowProcA(hwnd, msg, wp, lp);
    }
  } catch (...) {
    // Reported here so that no exception unwinds through the code that called the window
    // procedure.
    app->HandleException(app);
    return 0;
  }
}

void TApplication::Initialize() {}

void TApplication::CreateForm(TClass cls, void* ref) {
  if (!cls) throw EInvalidOperation("CreateForm needs a form class");
  // ref points at a variable of the form's own class type. With the single inheritance of the
  // class library a pointer to the form has the same value as TComponent* and as that type, so
  // the address is written as bytes.
  auto store = [ref](TComponent* value) {
    if (ref) std::memcpy(ref, &value, sizeof value);
  };
  detail::SetPendingFormRef(ref);
  TComponent* obj = nullptr;
  try {
    obj = cls->CreateInstance(this);
  } catch (...) {
    detail::ClearPendingFormRef();
    // The caller's variable becomes null before the exception goes on, so it cannot keep a pointer
    // to a form that failed to construct.
    store(nullptr);
    throw;
  }
  detail::ClearPendingFormRef();
  store(obj);
  if (!mainForm_)
    if (auto* form = dynamic_cast<TCustomForm*>(obj)) {
      // The first form created becomes the main form. Its window is made before mainForm_ is set,
      // so a failure here leaves the application without a main form.
      form->HandleNeeded();
      mainForm_ = form;
    }
}

void TApplication::Run() {
  if (!mainForm_) return;
  try {
    mainForm_->Show();
  } catch (...) {
    // A failure while showing the form is reported, and the loop below still runs.
    HandleException(this);
  }
  while (!terminated_ && mainForm_) {
    if (!HandleMessage()) break;
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  // The flag ends Run's loop at its next test; the quit message wakes a GetMessageA that would
  // otherwise keep waiting.
  desktop_.PostQuitMessage(0);
}

void TApplication::ProcessMessages() {
  gdi::MSG msg;
  while (desktop_.PeekMessageA(&msg, nullptr, 0, 0, gdi::PM_REMOVE)) {
    if (msg.message == gdi::WM_QUIT) {
      // The quit message is consumed here, so the flag carries the request out to Run's loop.
      terminated_ = true;
      break;
    }
    ProcessMessage(msg);
  }
}

bool TApplication::HandleMessage() {
  gdi::MSG msg;
  if (!desktop_.GetMessageA(&msg, nullptr, 0, 0)) {
    // GetMessageA returns zero for a quit message, whose wParam is the exit code. Terminate posts
    // 0 and so sets the flag; a code of -1 ends the caller's loop without setting it.
    if (msg.wParam != gdi::WPARAM(-1)) terminated_ = true;
    return false;
  }
  ProcessMessage(msg);
  return true;
}

void TApplication::ProcessMessage(gdi::MSG& msg) {
  try {
    // Hint tracking comes before the dispatch, since a handler may free the control or window the
    // message names. The range below covers moves and the left, right and middle buttons, but not
    // the wheel.
    if (hintWindow_ && hintWindow_->IsHintMsg(msg)) CancelHint();
    if (msg.message >= gdi::WM_MOUSEMOVE && msg.message <= gdi::WM_MBUTTONDBLCLK)
      HintMouseMessage(ControlAt(msg.hwnd, msg.pt), msg);
    else if (msg.message == gdi::WM_MOUSELEAVE)
      MouseLeft(msg);
    desktop_.DispatchMessageA(&msg);
  } catch (...) {
    HandleException(this);
  }
}

// ---- hints ------------------------------------------------------------------------------------

void TApplication::SetShowHint(bool v) {
  if (v == showHint_) return;
  if (v) {
    // Checked before the static_cast below, which would not notice a class of another kind.
    if (!HintWindowClass || !HintWindowClass->InheritsFrom(&THintWindow::StaticClass()))
      throw EInvalidOperation("HintWindowClass does not name a hint window class");
    auto* w = static_cast<THintWindow*>(HintWindowClass->CreateInstance(this));
    hintWindow_ = w;
    showHint_ = true;
    w->SetColor(hintColor_);
  } else {
    showHint_ = false;
    CancelHint();
    // CancelHint has already hidden the window and stopped both timers. The exchange clears
    // hintWindow_ before the deletion starts, so code running during it finds null.
    delete std::exchange(hintWindow_, nullptr);
  }
}

void TApplication::SetHintColor(TColor v) {
  hintColor_ = v;
  if (hintWindow_) hintWindow_->SetColor(v);
}

void TApplication::RecreateHintWindow() {
  // With hints off there is nothing to rebuild. Otherwise the off step also drops a pending or
  // visible hint.
  if (!showHint_) return;
  SetShowHint(false);
  SetShowHint(true);
}

void TApplication::StartHintTimer(int ms) {
  // A negative pause counts as 0; converted to unsigned it would become an extremely long wait.
  if (gdi::Desktop* d = gdi::WindowDesktop(appWnd_))
    d->SetTimer(appWnd_, kShowHintTimer, gdi::UINT(std::max(ms, 0)));
}

void TApplication::StopHintTimer() {
  if (gdi::Desktop* d = gdi::WindowDesktop(appWnd_)) {
    d->KillTimer(appWnd_, kShowHintTimer);
    d->KillTimer(appWnd_, kHideHintTimer);
  }
}

// Leaves hintControl_ set. When the hide timer fires with the mouse still on the control,
// HintMouseMessage sees the same control and returns, so the hint does not pop up again at the
// next movement.
void TApplication::HideHint() {
  if (gdi::Desktop* d = gdi::WindowDesktop(appWnd_)) d->KillTimer(appWnd_, kHideHintTimer);
  if (hintWindow_ && hintWindow_->HandleAllocated() && gdi::IsWindowVisible(hintWindow_->Handle()))
    gdi::ShowWindow(hintWindow_->Handle(), gdi::SW_HIDE);
  hintActive_ = false;
}

// Unlike HideHint, also forgets the control and stops the waiting timer, so the next movement over
// a hint control starts afresh.
void TApplication::CancelHint() {
  HideHint();
  hintControl_ = nullptr;
  StopHintTimer();
}

void TApplication::ControlDestroying(TControl* control) {
  // hintControl_ is a plain pointer, so it must be dropped before the control is gone.
  if (control == hintControl_) CancelHint();
}

namespace detail {
gdi::Desktop* ApplicationHooks::Desktop() {
  return Application ? &Application->Desktop() : nullptr;
}
void ApplicationHooks::ControlDestroying(TControl* control) {
  if (Application) Application->ControlDestroying(control);
}
bool ApplicationHooks::HandleException(TObject* sender) {
  // False tells the caller that nobody has reported the exception.
  if (!Application) return false;
  Application->HandleException(sender);
  return true;
}
}  // namespace detail

void TApplication::HintMouseMessage(TControl* control, const gdi::MSG& msg) {
  TControl* hintControl = HintControlOf(control);
  if (!hintControl || !showHint_) {
    CancelHint();
    return;
  }
  // Movement within one control neither restarts the wait nor hides a visible hint.
  if (hintControl == hintControl_) return;
  // Only movement starts a new wait; buttons merely end the old one.
  const bool wasShowing = hintActive_;
  // This clears hintActive_, which is why wasShowing is read first; it selects the shorter pause
  // when the mouse goes straight from a visible hint to another control.
  CancelHint();
  if (msg.message != gdi::WM_MOUSEMOVE) return;
  hintControl_ = hintControl;
  StartHintTimer(wasShowing ? hintShortPause_ : hintPause_);
}

void TApplication::MouseLeft(const gdi::MSG&) {
  if (!hintControl_) return;
  // The window the mouse left may lie inside the hint control, and another of our windows may
  // now be under it: that window's own mouse message follows and decides.
  const gdi::HWND under = desktop_.WindowFromPoint(desktop_.GetCursorPos());
  // A disabled window receives no mouse messages, so no later one would decide; the hint is
  // cancelled in that case.
  if (under && TWinControl::FromHandle(under) && gdi::IsWindowEnabled(under)) return;
  CancelHint();
}

void TApplication::HintTimerExpired() {
  // A timer repeats until it is killed, and the wait must end only once.
  if (gdi::Desktop* d = gdi::WindowDesktop(appWnd_)) d->KillTimer(appWnd_, kShowHintTimer);
  if (!showHint_ || !hintControl_) return;
  const gdi::POINT cursor = desktop_.GetCursorPos();
  // The control under the pointer is looked up afresh, because windows may have moved or closed
  // during the wait without a mouse message.
  if (HintControlOf(ControlAt(desktop_.WindowFromPoint(cursor), cursor)) != hintControl_) {
    CancelHint();
    return;
  }
  ActivateHintFor(hintControl_);
}

void TApplication::ActivateHintFor(TControl* control) {
  const std::string hint = ShortHint(control->Hint());
  if (hint.empty()) return;
  // The program may have put another class in HintWindowClass since this window was made, so the
  // window is rebuilt from it.
  if (hintWindow_ && hintWindow_->ClassType() != HintWindowClass) {
    SetShowHint(false);
    SetShowHint(true);
  }
  if (!hintWindow_) {
    // The window was freed behind the application's back: make a new one.
    showHint_ = false;
    // SetShowHint returns at once when the value is unchanged, so the flag has to be false before
    // this call.
    SetShowHint(true);
  }
  const TPoint cursor = Screen ? Screen->CursorPos() : TPoint{};
  const int width = Screen ? Screen->Width() : desktop_.GetSystemMetrics(gdi::SM_CXSCREEN);
  const int margin = Screen ? Screen->CursorHeightMargin() : 0;
  TRect r = hintWindow_->CalcHintRect(width, hint, nullptr);
  // With the cursor at (100, 200) and a margin of 21, the rectangle moves by (100, 221), clearing
  // the visible part of the pointer.
  OffsetRect(r, cursor.X, cursor.Y + margin);
  hintWindow_->SetColor(hintColor_);
  hintWindow_->ActivateHintData(r, hint, nullptr);
  hintActive_ = true;
  if (gdi::Desktop* d = gdi::WindowDesktop(appWnd_))
    d->SetTimer(appWnd_, kHideHintTimer, gdi::UINT(std::max(hintHidePause_, 0)));
}

// ---- exceptions -------------------------------------------------------------------------------

void TApplication::HandleException(TObject*) {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& e) {
  const std::string message = e.what();
  // Logged before the choice of output, so the log has the message whether it is printed or shown
  // in a box.
  exceptionLog_.push_back(message);
  if (gdi::BackendIsHeadless(desktop_.backend())) {
    std::fprintf(stderr, "Exception: %s: %s\n", TypeName(e).c_str(), message.c_str());
    return;
  }
  MessageBox(message, title_.empty() ? std::string("Error") : title_, MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Message boxes.

namespace {

// A button of a message box. A click stores its result in the form's ModalResult, which is how
// MessageBox learns the answer from ShowModal.
class TMessageButton : public TCustomControl {
 public:
  TMessageButton(TComponent* owner, TModalResult result) : TCustomControl(owner), result_(result) {
    SetTabStop(true);
  }

 protected:
  void Paint() override {
    TCanvas& c = Canvas();
    const TRect r = ClientRect();
    c.Brush().SetColor(clBtnFace);
    c.FillRect(r);
    c.Brush().SetColor(Focused() ? clWindowFrame : clBtnShadow);
    c.FrameRect(r);
    c.Font().Assign(&Font());
    c.Brush().SetStyle(bsClear);
    const gdi::SIZE s = c.TextExtent(Caption());
    c.TextOut((r.Width() - s.cx) / 2, (r.Height() - s.cy) / 2, Caption());
  }
  void Click() override {
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(result_);
  }
  void KeyDown(gdi::WORD& key, TShiftState) override {
    if (key == gdi::VK_SPACE || key == gdi::VK_RETURN) {
      // Zero marks the key as used, so that Enter is not also taken as a press of the form's
      // default button.
      key = 0;
      Click();
    }
  }
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

 private:
  TModalResult result_;
};

// Paints the text of a message box. The drawing flags must match those MessageBox measures with,
// or the wrapped lines may not fit the height computed there.
class TMessageForm : public TForm {
 public:
  explicit TMessageForm(TComponent* owner) : TForm(owner) {}
  std::string Text;

 protected:
  void Paint() override {
    TForm::Paint();
    Canvas().Font().Assign(&Font());
    Canvas().Brush().SetStyle(bsClear);
    const int margin = ScreenPixels(12);
    // The bottom 48 pixels, at 96 per inch, are kept for the buttons. MessageBox adds 24 + 25 + 16
    // = 65 to the text height, so this rectangle is 65 - 48 - 12 = 5 pixels taller than the text.
    gdi::RECT r{margin, margin, Width() - margin, Height() - ScreenPixels(48)};
    gdi::DrawTextA(Canvas().Handle(), Text.c_str(), int(Text.size()), &r,
                   gdi::DT_LEFT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
  }
};

}  // namespace

int MessageBox(const std::string& text, const std::string& caption, int buttons) {
  struct Choice {
    const char* label;
    int id;
  };
  std::vector<Choice> choices;
  // Only the low four bits choose the buttons; other flags are ignored, and an unlisted value gets
  // a single OK.
  switch (buttons & 0xF) {
    case MB_OKCANCEL:
      choices = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
      break;
    case MB_YESNOCANCEL:
      choices = {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{"Yes", IDYES}, {"No", IDNO}};
      break;
    default:
      choices = {{"OK", IDOK}};
      break;
  }
  if (!Application || gdi::BackendIsHeadless(Application->Desktop().backend())) {
    // Nobody to ask: recorded, and answered with the first button.
    if (Application) Application->messageBoxLog_.push_back(caption + ": " + text);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // That is OK or Yes, so unattended code takes the affirmative branch.
    return choices.front().id;
  }
  std::unique_ptr<TMessageForm> form(new TMessageForm(nullptr));
  form->SetBorderStyle(bsDialog);
  form->SetCaption(caption);
  form->Text = text;
  // Sized to the text, wrapped at a third of the screen.
  const int maxText = std::max(ScreenPixels(200), (Screen ? Screen->Width() : 640) / 3);
  // On a 1920-pixel screen at 96 per inch the limit is max(200, 640) = 640. DT_CALCRECT draws
  // nothing and writes the size of the wrapped text back into measure.
  gdi::RECT measure{0, 0, maxText, 0};
  gdi::DrawTextA(form->Canvas().Handle(), text.c_str(), int(text.size()), &measure,
                 gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
  // Designed at 96 pixels per inch, as the dialogs are.
  const int kButtonW = ScreenPixels(75), kButtonH = ScreenPixels(25), kGap = ScreenPixels(8);
  const int margins = ScreenPixels(24);
  // Three buttons at 96 per inch take 3 * 75 + 2 * 8 = 241 pixels, so the form is at least 265
  // wide however short the text.
  const int buttonsW = int(choices.size()) * kButtonW + int(choices.size() - 1) * kGap;
  const int w = std::max<int>(measure.right + margins, buttonsW + margins);
  const int h = measure.bottom + margins + kButtonH + ScreenPixels(16);
  const int sw = Screen ? Screen->Width() : w, sh = Screen ? Screen->Height() : h;
  form->SetBounds((sw - w) / 2, (sh - h) / 2, w, h);
  int x = (w - buttonsW) / 2;
  for (const Choice& c : choices) {
    // Owned by the form, which frees it.
    auto* b = new TMessageButton(form.get(), c.id);
    b->SetCaption(c.label);
    b->SetBounds(x, h - kButtonH - ScreenPixels(12), kButtonW, kButtonH);
    b->SetParent(form.get());
    // A lone OK also answers Escape. A Yes/No box gets no cancel button.
    if (c.id == IDCANCEL || choices.size() == 1) form->CancelButton = b;
    if (&c == &choices.front()) {
      form->DefaultButton = b;
      form->SetActiveControl(b);
    }
    x += kButtonW + kGap;
  }
  const int result = form->ShowModal();
  // A box closed without a choice counts as Cancel, even when it has no such button.
  return result == mrNone ? IDCANCEL : result;
}

// ---------------------------------------------------------------------------------------------
// Start-up and exit.

void StartUp(gdi::Desktop& desktop) {
  // A second start first takes down the previous application. HintWindowClass is set early because
  // SetShowHint reads it, and the screen is made before the hint window so that the window's fonts
  // are measured at the display's density.
  if (Application) ShutDown();
  HintWindowClass = &THintWindow::StaticClass();
  Application = new TApplication(nullptr, desktop);
  Screen = new TScreen(nullptr, desktop);
  RegisterStandardClasses();
  Application->SetShowHint(true);
}

void ShutDown() {
  if (!Application) return;
  // The hint window goes before the forms, and with them the components it may refer to.
  Application->SetShowHint(false);
  // Forms and other owned components are freed while both globals still exist. Each exchange below
  // then nulls its global before the deletion, so destructors that consult it find null, not a
  // half-destroyed object.
  Application->DestroyComponents();
  delete std::exchange(Screen, nullptr);
  delete std::exchange(Application, nullptr);
  HintWindowClass = &THintWindow::StaticClass();
}

}  // namespace vcl
