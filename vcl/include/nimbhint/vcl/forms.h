// Forms: top-level windows with their events, modal loops and dialog keys.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "nimbhint/gdi.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/graphics.h"

namespace vcl {

class TCustomForm;
namespace detail {
struct FormHooks;
}  // namespace detail

enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : std::uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
// The caption buttons a form shows; a set of them is a bit mask of (1 << icon).
enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = std::uint8_t;
constexpr TBorderIcons kDefaultBorderIcons = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TScrollBarStyle : std::uint8_t { ssRegular, ssFlat, ssHotTrack };

// A scrolling form's scroll bar settings (HorzScrollBar, VertScrollBar): kept and stored; the
// form draws no scroll bars.
class TControlScrollBar : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TControlScrollBar)
 public:
  int Range = 0, Position = 0, Increment = 8, Margin = 0, Size = 0, ThumbSize = 0, ButtonSize = 0;
  bool Visible = true, Tracking = false, Smooth = false, ParentColor = true;
  TColor Color = clBtnHighlight;
  TScrollBarStyle Style = ssRegular;
  void Assign(TPersistent* source) override;
};
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7;

class TCustomForm : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TCustomForm)
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  // OnDestroy, before the components go (OldCreateOrder False) or after them (True); it runs
  // here, while the derived form still exists, so a form is freed through Free.
  void BeforeDestruction() override;
  // Reads the form description resource named after the class (when one is registered), then
  // runs OnCreate (when OldCreateOrder is False).
  void AfterConstruction() override;

  void Show();  // visible, brought to front; OnShow runs when it becomes visible
  void Hide();
  void Close();  // OnClose decides; the main form's closing ends Application.Run
  // Runs a modal loop until ModalResult is set; other windows of the application are disabled
  // meanwhile.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  void Release();  // frees the form from the message loop

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition v) { position_ = v; }
  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool v) { oldCreateOrder_ = v; }
  // The density the form's stored measures were designed at (the screen's for a new form).
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int v) { pixelsPerInch_ = v; }
  // Whether a description read at another density is scaled to the screen's (ScaleFormToScreen).
  bool Scaled() const { return scaled_; }
  void SetScaled(bool v) { scaled_ = v; }
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int v) { textHeight_ = v; }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  // Caption buttons: the system menu, minimise and maximise boxes are left out when absent
  // (bsSingle and bsSizeable forms; a dialog has only its system menu).
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons v);
  // Stored and kept: the window system here has no minimised or maximised windows.
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState v) { windowState_ = v; }
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v) { autoScroll_ = v; }
  TControlScrollBar& HorzScrollBar() { return horzScrollBar_; }
  TControlScrollBar& VertScrollBar() { return vertScrollBar_; }
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* c);
  // The button that Enter presses, and the one Escape presses (set by TButton's Default/Cancel).
  TControl* DefaultButton = nullptr;
  TControl* CancelButton = nullptr;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnDestroy;
  // When the form becomes the active window, and when another window does.
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;

 protected:
  void CreateParams(TCreateParams& params) override;
  void ReadingFinished() override;  // scales to the screen
  void Paint() override;            // the form's colour
  void WndProc(TMessage& msg) override;
  void VisibleChanged() override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  // Tab, Shift+Tab, Enter and Escape for the form's controls; true when handled.
  virtual bool DialogKey(gdi::WORD key, TShiftState shift);

 private:
  friend struct detail::FormHooks;  // focus changes set ActiveControl; key handling reaches DialogKey
  void CloseModal();
  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  bool oldCreateOrder_ = false;
  int pixelsPerInch_ = 96;
  bool scaled_ = true;
  int textHeight_ = 13;
  bool keyPreview_ = false;
  TBorderIcons borderIcons_ = kDefaultBorderIcons;
  TWindowState windowState_ = wsNormal;
  bool autoScroll_ = true;
  TControlScrollBar horzScrollBar_, vertScrollBar_;
  TModalResult modalResult_ = mrNone;
  TWinControl* activeControl_ = nullptr;
  bool destroyed_ = false;
  bool inModal_ = false;
};

class TForm : public TCustomForm {
  NIMBHINT_DECLARE_CLASS(TForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The form a control lies on (its top-most parent when that is a form), else nullptr.
TCustomForm* GetParentForm(TControl* control);

}  // namespace vcl
