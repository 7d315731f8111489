// The application object, the screen, and the hint machinery: the hint window and its class
// reference.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "nimbhint/gdi.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/forms.h"
#include "nimbhint/vcl/graphics.h"

namespace vcl {

class THintWindow;
namespace detail {
struct ApplicationHooks;
}  // namespace detail

// MessageBox buttons and answers (the answers equal the modal results).
constexpr int MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// ---------------------------------------------------------------------------------------------
class THintWindow : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(THintWindow)
 public:
  // Colour $80FFFF, canvas font a copy of Screen->HintFont(), canvas brush bsClear.
  explicit THintWindow(TComponent* owner);
  ~THintWindow() override;

  // Sets the caption while flagged as activating, grows Bottom by 4, takes the rectangle as the
  // bounds, keeps it on the virtual screen, places it top-most without activating it, shows it
  // and invalidates it; the flag is cleared also when a step fails.
  virtual void ActivateHint(TRect rect, const std::string& hint);
  // Passes a copy of the rectangle and the text to ActivateHint; the data is ignored.
  virtual void ActivateHintData(TRect rect, const std::string& hint, void* data);
  // DrawText with DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX from (0, 0, maxWidth, 0) in the
  // canvas font, then Right + 6 and Bottom + 2.
  virtual TRect CalcHintRect(int maxWidth, const std::string& hint, void* data);
  // Messages that hide a shown hint: key presses, clicks, the application losing activity.
  virtual bool IsHintMsg(const gdi::MSG& msg);
  void ReleaseHandle();  // hides and destroys the window handle
  bool Activating() const { return activating_; }

 protected:
  // WS_POPUP | WS_BORDER, class style CS_SAVEBITS, WS_EX_TOOLWINDOW.
  void CreateParams(TCreateParams& params) override;
  // The caption in the canvas font, at (2, 2) in the classic look.
  void Paint() override;
  // The one-pixel border of WS_BORDER windows (there is no non-client area: drawn over the edge).
  virtual void NCPaint(gdi::HDC dc);
  void PaintWindow(gdi::HDC dc) override;
  // A caption change outside ActivateHint sizes the window to the text.
  void TextChanged() override;

 private:
  bool activating_ = false;
};

// The class library's hint-window class reference; THintWindow at start.
extern TClass HintWindowClass;

// ---------------------------------------------------------------------------------------------
class TScreen : public TComponent {
  NIMBHINT_DECLARE_CLASS(TScreen)
 public:
  TScreen(TComponent* owner, gdi::Desktop& desktop);
  ~TScreen() override;
  int Width() const;  // the primary screen
  int Height() const;
  TRect DesktopRect() const;  // the virtual screen
  int DesktopLeft() const { return DesktopRect().Left; }
  int DesktopTop() const { return DesktopRect().Top; }
  int DesktopWidth() const { return DesktopRect().Width(); }
  int DesktopHeight() const { return DesktopRect().Height(); }
  // The display's logical density (on X the Xft.dpi resource, else 96).
  int PixelsPerInch() const;
  // The font hints are drawn in; a change re-creates the application's hint window.
  TFont& HintFont() { return *hintFont_; }
  TFont& MenuFont() { return *menuFont_; }
  // From the cursor's hot spot down to the lowest visible row of its image; the cursor's
  // height when the image is not available.
  int CursorHeightMargin() const;
  TPoint CursorPos() const;
  int FormCount() const { return int(forms_.size()); }
  TCustomForm* Forms(int i) const { return forms_.at(size_t(i)); }
  TCustomForm* ActiveForm() const;
  std::vector<std::string> Fonts() const;  // face names the platform offers
  void AddForm(TCustomForm* f);
  void RemoveForm(TCustomForm* f);

 private:
  void HintFontChanged();
  gdi::Desktop& desktop_;
  std::unique_ptr<TFont> hintFont_, menuFont_;
  std::vector<TCustomForm*> forms_;
};

// ---------------------------------------------------------------------------------------------
class TApplication : public TComponent {
  NIMBHINT_DECLARE_CLASS(TApplication)
 public:
  TApplication(TComponent* owner, gdi::Desktop& desktop);
  ~TApplication() override;
  gdi::Desktop& Desktop() const { return desktop_; }

  void Initialize();
  // Creates a form of class cls owned by the application; *ref (a pointer to a form pointer of
  // that class) refers to the new form before its construction starts. The first form made
  // becomes MainForm after its construction, loading and create handler. The address is written
  // as a TComponent*: form classes derive from TComponent by single inheritance only, so that
  // value equals the pointer to the form's own class. On failure *ref becomes nullptr.
  void CreateForm(TClass cls, void* ref);
  template <class T>
  void CreateForm(T*& ref) {
    CreateForm(&T::StaticClass(), static_cast<void*>(&ref));
  }
  // Shows the main form and dispatches messages until it closes or Terminate is called.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Dispatches everything pending without waiting.
  void ProcessMessages();
  // Waits for and dispatches one message; false when no message can come.
  bool HandleMessage();
  TCustomForm* MainForm() const { return mainForm_; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& t) { title_ = t; }

  // Hints. Writing an unchanged value does nothing; False frees the hint window; True creates one
  // through HintWindowClass with the application as owner and sets its Color to HintColor.
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor v);
  int HintPause() const { return hintPause_; }
  void SetHintPause(int ms) { hintPause_ = ms; }
  int HintShortPause() const { return hintShortPause_; }
  void SetHintShortPause(int ms) { hintShortPause_ = ms; }
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int ms) { hintHidePause_ = ms; }
  THintWindow* HintWindow() const { return hintWindow_; }
  void CancelHint();  // hides a shown hint and stops the timers
  void HideHint();
  // Re-creates the hint window (off and on again), as after a system settings change.
  void RecreateHintWindow();
  // What the message loop does with mouse messages for the hint machinery.
  void HintMouseMessage(TControl* control, const gdi::MSG& msg);

  // An exception escaping an event handler: shown by the standard display and the program goes
  // on. Headless: recorded (ExceptionLog) and printed on stderr; on a display, a message box.
  void HandleException(TObject* sender);  // call inside a catch block
  void ShowException(const std::exception& e);
  const std::vector<std::string>& ExceptionLog() const { return exceptionLog_; }
  // Message boxes of a headless run, as "caption: text".
  const std::vector<std::string>& MessageBoxLog() const { return messageBoxLog_; }

  int ModalLevel() const { return modalLevel_; }
  void EnterModal() { ++modalLevel_; }
  void LeaveModal() { --modalLevel_; }

 private:
  friend class TCustomForm;
  friend struct detail::ApplicationHooks;  // a control going away stops being the hint control
  friend class THintWindow;                // the hint window going away is forgotten
  friend int MessageBox(const std::string&, const std::string&, int);
  void ProcessMessage(gdi::MSG& msg);
  void ControlDestroying(TControl* control);
  void MouseLeft(const gdi::MSG& msg);
  void HintTimerExpired();
  void ActivateHintFor(TControl* control);
  void StartHintTimer(int ms);
  void StopHintTimer();
  static gdi::LRESULT AppWndProc(gdi::HWND, gdi::UINT, gdi::WPARAM, gdi::LPARAM);

  gdi::Desktop& desktop_;
  gdi::HWND appWnd_ = nullptr;  // hidden window that owns the application's timers
  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::string title_;
  bool showHint_ = false;
  TColor hintColor_ = clInfoBk;
  int hintPause_ = 500, hintShortPause_ = 50, hintHidePause_ = 2500;
  THintWindow* hintWindow_ = nullptr;
  TControl* hintControl_ = nullptr;  // the control the mouse rests on
  bool hintActive_ = false;
  std::vector<std::string> exceptionLog_;
  std::vector<std::string> messageBoxLog_;
  int modalLevel_ = 0;
};

// The class library's globals.
extern TApplication* Application;
extern TScreen* Screen;

// The class library's start-up: creates Application and Screen on the desktop, registers the
// standard classes and switches Application->ShowHint on (a standard THintWindow exists before
// any form).
void StartUp(gdi::Desktop& desktop);
// The exit procedure: ShowHint off (frees the hint window), then the forms, Screen and
// Application.
void ShutDown();

// A modal message box made of our controls; in headless runs it is recorded instead.
int MessageBox(const std::string& text, const std::string& caption, int buttons = 0);

}  // namespace vcl
