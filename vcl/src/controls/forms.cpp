// Forms: top-level windows with their create, show, hide and destroy events, closing, modal
// loops and the dialog keys.
#include "nimbhint/vcl/forms.h"
#include <algorithm>
#include "controls/controls_internal.h"
#include "nimbhint/vcl/application.h"
#include "nimbhint/vcl/published.h"
#include "nimbhint/vcl/scaling.h"
#include "nimbhint/vcl/streaming.h"

namespace vcl {

namespace {

using namespace published;

// Publishes the properties of forms and their scroll bars, and runs a form from its creation
// events to its destruction. The constructor sets fields and registers with Screen;
// AfterConstruction reads the form's description and fires OnCreate; the window waits until a
// handle is needed, when CreateParams turns border style, icons and position into window settings.
// Close and ShowModal cooperate through inModal_ and modalResult_: inside a modal loop a close
// request just sets a result, and the loop does the rest. destroyed_ marks the point after which
// visibility changes fire no events.
constexpr const char* kBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                             "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr const char* kPositionNames[] = {"poDesigned",        "poDefault",        "poDefaultPosOnly",
                                          "poDefaultSizeOnly", "poScreenCenter",   "poDesktopCenter",
                                          "poMainFormCenter",  "poOwnerFormCenter"};

constexpr const char* kBorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
constexpr const char* kWindowStateNames[] = {"wsNormal", "wsMinimized", "wsMaximized"};
constexpr const char* kScrollBarStyleNames[] = {"ssRegular", "ssFlat", "ssHotTrack"};

// A scroll bar's settings are plain fields.
template <class T>
TPropInfo BarProp(const char* name, TPropKind kind, T TControlScrollBar::*field, Ord def,
                  std::span<const char* const> names = {}) {
  // The accessors capture the member pointer and cast the object unchecked, so these entries must
  // be used with a TControlScrollBar. The setter writes the field and does nothing else.
  TPropInfo p{name, kind, names};
  p.getOrd = [field](TObject* o) { return Ord(static_cast<TControlScrollBar*>(o)->*field); };
  p.setOrd = [field](TObject* o, Ord x) { static_cast<TControlScrollBar*>(o)->*field = T(x); };
  return WithDefault(std::move(p), def);
}

std::vector<TPropInfo> ScrollBarProps() {
  using K = TPropKind;
  using B = TControlScrollBar;
  return {BarProp("ButtonSize", K::Integer, &B::ButtonSize, 0),
          BarProp("Color", K::Color, &B::Color, clBtnHighlight),
          BarProp("Increment", K::Integer, &B::Increment, 8),
          BarProp("Margin", K::Integer, &B::Margin, 0),
          BarProp("ParentColor", K::Boolean, &B::ParentColor, 1),
          BarProp("Position", K::Integer, &B::Position, 0),
          BarProp("Range", K::Integer, &B::Range, 0),
          BarProp("Smooth", K::Boolean, &B::Smooth, 0),
          BarProp("Size", K::Integer, &B::Size, 0),
          BarProp("Style", K::Enum, &B::Style, ssRegular, kScrollBarStyleNames),
          BarProp("ThumbSize", K::Integer, &B::ThumbSize, 0),
          BarProp("Tracking", K::Boolean, &B::Tracking, 0),
          BarProp("Visible", K::Boolean, &B::Visible, 1)};
}

std::vector<TPropInfo> FormProps() {
  using C = TCustomForm;
  return {
      WithDefault(BoolProp("AutoScroll", &C::AutoScroll, &C::SetAutoScroll), 1),
      WithDefault(SetProp("BorderIcons", kBorderIconNames, &C::BorderIcons, &C::SetBorderIcons),
                  kDefaultBorderIcons),
      WithDefault(EnumProp("BorderStyle", kBorderStyleNames, &C::BorderStyle, &C::SetBorderStyle),
                  bsSizeable),
      // The client area, inside the frame a window manager adds: readable, never written.
      NotStored(IntProp("ClientWidth", &C::ClientWidth, &C::SetClientWidth)),
      NotStored(IntProp("ClientHeight", &C::ClientHeight, &C::SetClientHeight)),
      ObjProp("HorzScrollBar", TPropKind::Class, &C::HorzScrollBar),
      ObjProp("VertScrollBar", TPropKind::Class, &C::VertScrollBar),
      WithDefault(BoolProp("KeyPreview", &C::KeyPreview, &C::SetKeyPreview), 0),
      BoolProp("OldCreateOrder", &C::OldCreateOrder, &C::SetOldCreateOrder),
      WithDefault(EnumProp("Position", kPositionNames, &C::Position, &C::SetPosition), poDesigned),
      // A form has no parent font and starts hidden: those are its defaults.
      WithDefault(BoolProp("ParentFont", &C::ParentFont, &C::SetParentFont), 0),
      WithDefault(BoolProp("Visible", &C::Visible, &C::SetVisible), 0),
      WithDefault(EnumProp("WindowState", kWindowStateNames, &C::WindowState, &C::SetWindowState), wsNormal),
      EventProp("OnActivate", &C::OnActivate),
      EventProp("OnCreate", &C::OnCreate),
      EventProp("OnDeactivate", &C::OnDeactivate),
      EventProp("OnDestroy", &C::OnDestroy),
      EventProp("OnHide", &C::OnHide),
      EventProp("OnShow", &C::OnShow),
      IntProp("PixelsPerInch", &C::PixelsPerInch, &C::SetPixelsPerInch),
      WithDefault(BoolProp("Scaled", &C::Scaled, &C::SetScaled), 1),
      IntProp("TextHeight", &C::TextHeight, &C::SetTextHeight),
  };
}

// Runs a form event; an exception from the handler goes to the application's display.
void RunEvent(TCustomForm* form, const TNotifyEvent& event) {
  if (!event) return;
  try {
    event(form);
  } catch (...) {
    // Without an application there is nobody to display the error, so it goes on to the caller;
    // DoDestroy has its own catch for that case.
    if (!Application) throw;
    Application->HandleException(form);
  }
}

}  // namespace

const TClassInfo& TControlScrollBar::StaticClass() {
  static const TClassInfo info{
      "TControlScrollBar", &TPersistent::StaticClass(), nullptr, ScrollBarProps(), {}, {}};
  return info;
}

void TControlScrollBar::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TControlScrollBar*>(source);
  if (!other) return TPersistent::Assign(source);
  // The list matches the thirteen fields in ScrollBarProps; a new published field belongs in both
  // places.
  Range = other->Range;
  Position = other->Position;
  Increment = other->Increment;
  Margin = other->Margin;
  Size = other->Size;
  ThumbSize = other->ThumbSize;
  ButtonSize = other->ButtonSize;
  Visible = other->Visible;
  Tracking = other->Tracking;
  Smooth = other->Smooth;
  ParentColor = other->ParentColor;
  Color = other->Color;
  Style = other->Style;
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (v == borderIcons_) return;
  borderIcons_ = v;
  // The icons become window style bits in CreateParams, so a live window has to be made anew to
  // show them. Without a window the stored value is enough, as the next creation reads it.
  if (HandleAllocated()) RecreateWnd();
}

const TClassInfo& TCustomForm::StaticClass() {
  static const TClassInfo info{"TCustomForm",
                               &TCustomControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TCustomForm(owner); },
                               FormProps(),
                               {},
                               {}};
  return info;
}

const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info{"TForm",
                               &TCustomForm::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TForm(owner); },
                               {},
                               {},
                               {}};
  return info;
}

TCustomForm* GetParentForm(TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  // The loop ends at the topmost control, which may be a plain control outside a form; the cast
  // then gives nullptr. A form without a parent is returned as its own parent form.
  return dynamic_cast<TCustomForm*>(control);
}

namespace detail {
bool FormHooks::IsForm(const TControl* control) {
  return Is<TCustomForm>(control);
}
TWinControl* FormHooks::FormOf(TControl* control) {
  return GetParentForm(control);
}
bool FormHooks::KeyPreview(TWinControl* form) {
  return static_cast<TCustomForm*>(form)->KeyPreview();
}
void FormHooks::SetActiveControl(TWinControl* form, TWinControl* control) {
  // Stores the pointer directly instead of calling TCustomForm::SetActiveControl, which could call
  // SetFocus again while the focus change that led here is still being handled.
  static_cast<TCustomForm*>(form)->activeControl_ = control;
}
void FormHooks::DialogKey(TWinControl* form, gdi::WORD key, TShiftState shift) {
  static_cast<TCustomForm*>(form)->DialogKey(key, shift);
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
  // Visibility and bounds are set as plain fields, so no window is made and no OnHide runs during
  // construction.
  SetVisibleFlag(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetBoundsFields(0, 0, 320, 240);
  if (Screen) {
    pixelsPerInch_ = Screen->PixelsPerInch();
    Screen->AddForm(this);
  }
}

void TCustomForm::ReadingFinished() {
  TCustomControl::ReadingFinished();
  ScaleFormToScreen(*this);
}

void TCustomForm::BeforeDestruction() {
  TCustomControl::BeforeDestruction();
  if (destroyed_) return;
  // Set first, so that OnDestroy cannot run twice and VisibleChanged stays silent during teardown.
  destroyed_ = true;
  Destroying();
  // With the old order the owned components are gone before OnDestroy runs; otherwise the handler
  // can still use them.
  if (oldCreateOrder_) DestroyComponents();
  DoDestroy();
}

TCustomForm::~TCustomForm() {
  // A form deleted without Free skips OnDestroy: its handlers belong to a class already gone.
  destroyed_ = true;
  Destroying();
  activeControl_ = nullptr;
  DefaultButton = CancelButton = nullptr;
  // Application would otherwise keep a pointer to a form that no longer exists, and Close and
  // CreateParams both ask it for the main form.
  if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
  if (Screen) Screen->RemoveForm(this);
}

void TCustomForm::AfterConstruction() {
  TCustomControl::AfterConstruction();
  // OnCreate is itself a published property, so this read may be what sets its handler; DoCreate
  // therefore has to come after it.
  ReadComponentRes(this);
  // With the description read in AfterConstruction both orders create at the same point; they
  // differ in when OnDestroy runs.
  DoCreate();
}

void TCustomForm::DoCreate() {
  RunEvent(this, OnCreate);
}
void TCustomForm::DoDestroy() {
  try {
    RunEvent(this, OnDestroy);
  } catch (...) {
    // a destructor lets nothing escape
  }
}
void TCustomForm::DoShow() {
  RunEvent(this, OnShow);
}
void TCustomForm::DoHide() {
  RunEvent(this, OnHide);
}

void TCustomForm::VisibleChanged() {
  TCustomControl::VisibleChanged();
  if (destroyed_) return;
  if (Visible())
    DoShow();
  else
    DoHide();
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // For a control with a parent the base adds WS_CHILD and the parent's window. A form is a
  // top-level window, so both are taken out before the border style adds its bits.
  params.Style &= ~gdi::DWORD(gdi::WS_CHILD);
  params.WndParent = nullptr;
  switch (borderStyle_) {
    case bsNone:
      params.Style |= gdi::WS_POPUP;
      break;
    case bsSingle:
      params.Style |= gdi::WS_CAPTION | gdi::WS_SYSMENU | gdi::WS_MINIMIZEBOX | gdi::WS_MAXIMIZEBOX;
      break;
    case bsSizeable:
      params.Style |= gdi::WS_OVERLAPPEDWINDOW;
      break;
    case bsDialog: {
      params.Style |= gdi::WS_POPUP | gdi::WS_CAPTION | gdi::WS_SYSMENU;
      params.ExStyle |= gdi::WS_EX_DLGMODALFRAME;
      // A dialog stays above the form it was opened from.
      TCustomForm* owner = Screen ? Screen->ActiveForm() : nullptr;
      if (!owner || owner == this) owner = Application ? Application->MainForm() : nullptr;
      // HandleAllocated is asked first, so that opening a dialog does not create the other form's
      // window. Since the style lacks WS_CHILD, CreateWnd passes this handle on as the owner, not
      // the parent.
      if (owner && owner != this && owner->HandleAllocated()) params.WndParent = owner->Handle();
      break;
    }
    case bsToolWindow:
      params.Style |= gdi::WS_CAPTION | gdi::WS_SYSMENU;
      params.ExStyle |= gdi::WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      params.Style |= gdi::WS_CAPTION | gdi::WS_SYSMENU | gdi::WS_THICKFRAME;
      params.ExStyle |= gdi::WS_EX_TOOLWINDOW;
      break;
  }
  // Caption buttons the form leaves out; without the system menu there are none.
  if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable || borderStyle_ == bsDialog) {
    // Each icon is one bit of the set. With just biSystemMenu present, WS_SYSMENU stays and the
    // next two tests strip the minimise and maximise boxes; with it missing, all three go whatever
    // the other bits say.
    if (!(borderIcons_ & (1u << biSystemMenu)))
      params.Style &= ~gdi::DWORD(gdi::WS_SYSMENU | gdi::WS_MINIMIZEBOX | gdi::WS_MAXIMIZEBOX);
    if (!(borderIcons_ & (1u << biMinimize))) params.Style &= ~gdi::DWORD(gdi::WS_MINIMIZEBOX);
    if (!(borderIcons_ & (1u << biMaximize))) params.Style &= ~gdi::DWORD(gdi::WS_MAXIMIZEBOX);
  }
  // Centred positions are worked out when the window is made.
  TRect area{};
  bool centre = false;
  switch (position_) {
    case poScreenCenter:
      if (Screen) area = {0, 0, Screen->Width(), Screen->Height()};
      centre = Screen != nullptr;
      break;
    case poDesktopCenter:
      if (Screen) area = Screen->DesktopRect();
      centre = Screen != nullptr;
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* main = Application ? Application->MainForm() : nullptr;
      if (main && main != this)
        area = main->BoundsRect();
      else if (Screen)
        area = {0, 0, Screen->Width(), Screen->Height()};
      centre = main || Screen;
      break;
    }
    default:
      break;
  }
  if (centre) {
    // Half of the spare room goes on each side: a 320 by 240 form in a 1024 by 768 area at the
    // origin gets x = (1024 - 320) / 2 = 352 and y = (768 - 240) / 2 = 264.
    const int x = area.Left + (area.Width() - Width()) / 2, y = area.Top + (area.Height() - Height()) / 2;
    // The fields are updated along with params; otherwise Left and Top would disagree with the
    // window about to be made.
    SetBoundsFields(x, y, Width(), Height());
    params.X = x;
    params.Y = y;
  }
}

void TCustomForm::Paint() {
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(ClientRect());
}

void TCustomForm::Show() {
  SetVisible(true);
  // OnShow has run by now and may have hidden the form again; in that case nothing is raised or
  // focused.
  if (!HandleAllocated() || !Visible()) return;
  gdi::SetWindowPos(Handle(), gdi::HWND_TOP, 0, 0, 0, 0, gdi::SWP_NOMOVE | gdi::SWP_NOSIZE);
  gdi::ShowWindow(Handle(), gdi::SW_SHOW);
  if (activeControl_ && activeControl_->CanFocus()) {
    activeControl_->SetFocus();
  } else {
    // A remembered control that cannot take the focus is dropped in favour of the first usable tab
    // stop.
    activeControl_ = nullptr;
    if (TWinControl* first = FindNextControl(nullptr, true, true)) first->SetFocus();
  }
}

void TCustomForm::Hide() {
  SetVisible(false);
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c == activeControl_) return;
  activeControl_ = c;
  if (c && Showing() && HandleAllocated() && c->CanFocus()) c->SetFocus();
}

void TCustomForm::Close() {
  if (inModal_) {
    // The modal loop sees the result after the current message and then calls CloseModal, which
    // asks OnClose. Calling OnClose here as well would ask twice.
    modalResult_ = mrCancel;
    return;
  }
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    // Closing the main form ends the program for each action but caNone; the form is neither
    // hidden nor released here.
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
    case caMinimize:
      Hide();
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

void TCustomForm::CloseModal() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  // Going back to mrNone keeps the loop in ShowModal running, which is how OnClose refuses. Other
  // actions make no difference here: caFree does not release a modal form.
  if (action == caNone) modalResult_ = mrNone;
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || inModal_) throw EInvalidOperation("Cannot make a visible window modal");
  if (!Application) throw EInvalidOperation("There is no application to run a modal form");
  TApplication& app = *Application;
  app.CancelHint();
  // Every other form waits while this one is up.
  std::vector<gdi::HWND> disabled;
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      // Windows already disabled are not recorded, so that they stay disabled afterwards. If A
      // runs modally over B and C, and then D over A, D records just A; when D closes, B and C
      // still wait for A.
      if (f == this || !f->HandleAllocated() || !gdi::IsWindowEnabled(f->Handle())) continue;
      gdi::EnableWindow(f->Handle(), false);
      disabled.push_back(f->Handle());
    }
  struct Restore {
    TCustomForm& form;
    std::vector<gdi::HWND>& disabled;
    bool done = false;
    void Now() {
      // Now runs explicitly before Hide and again from the destructor; the flag makes the second
      // call do nothing. The destructor covers an exception from Show or the loop.
      if (done) return;
      done = true;
      // Handles are kept rather than form pointers, since a form may be freed during the loop; a
      // handle whose window is gone has no desktop and is skipped.
      for (gdi::HWND h : disabled)
        if (gdi::WindowDesktop(h)) gdi::EnableWindow(h, true);
      form.inModal_ = false;
      Application->LeaveModal();
    }
    ~Restore() { Now(); }
  } restore{*this, disabled};
  inModal_ = true;
  // Clears the result of an earlier run, which would end the loop at once. It precedes Show so
  // that a result set in OnShow survives; the loop is then not entered.
  modalResult_ = mrNone;
  app.EnterModal();
  Show();
  gdi::Desktop& desktop = app.Desktop();
  while (modalResult_ == mrNone) {
    gdi::MSG msg;
    if (!desktop.GetMessageA(&msg, nullptr, 0, 0)) {
      // A real quit ends the outer loop too; no more input can come either way.
      if (msg.wParam != gdi::WPARAM(-1)) desktop.PostQuitMessage(int(msg.wParam));
      // This way out bypasses CloseModal, so OnClose is not asked and cannot refuse.
      modalResult_ = mrCancel;
      break;
    }
    app.ProcessMessage(msg);
    if (app.Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
    if (modalResult_ != mrNone) CloseModal();
  }
  // The other windows are enabled before this one hides; otherwise the platform might find no
  // enabled window of the program to activate and turn to another program's.
  restore.Now();
  Hide();
  return modalResult_;
}

void TCustomForm::Release() {
  // The message needs a window to arrive at, so a form without one gets it now. StaticWndProc
  // frees the form when CM_RELEASE is delivered, not inside the handler that called Release.
  HandleNeeded();
  if (gdi::Desktop* d = gdi::WindowDesktop(Handle())) d->PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

bool TCustomForm::DialogKey(gdi::WORD key, TShiftState shift) {
  auto press = [](TControl* button) {
    if (!button || !button->Enabled() || !button->Showing()) return false;
    button->Click();
    return true;
  };
  switch (key) {
    case gdi::VK_TAB:
      if (shift & (ssCtrl | ssAlt)) return false;
      // Shift turns the direction round. The search starts at activeControl_, which WM_SETFOCUS
      // keeps at the control that last took the focus.
      SelectNext(activeControl_, !(shift & ssShift), true);
      return true;
    case gdi::VK_RETURN:
      return press(DefaultButton);
    case gdi::VK_ESCAPE:
      return press(CancelButton);
    default:
      return false;
  }
}

void TCustomForm::WndProc(TMessage& msg) {
  switch (msg.Msg) {
    case gdi::WM_CLOSE:
      // The base is not called, since default handling of WM_CLOSE would destroy the window even
      // if OnClose refused.
      Close();
      msg.Result = 0;
      return;
    case gdi::WM_ACTIVATE:
      // The activation is sent, not posted: the message loop's check for messages that end a
      // hint never sees it, so a form losing the activation takes the hint down here.
      if (msg.WParam == gdi::WA_INACTIVE && Application) Application->CancelHint();
      TCustomControl::WndProc(msg);
      RunEvent(this, msg.WParam == gdi::WA_INACTIVE ? OnDeactivate : OnActivate);
      return;
    case gdi::WM_SETFOCUS:
      // The base runs DoEnter but does not record the form as its own active control, so the
      // earlier choice is still there to pass the focus on to.
      TCustomControl::WndProc(msg);
      // The form passes the focus on to its active control.
      if (activeControl_ && activeControl_ != this && activeControl_->CanFocus() &&
          !activeControl_->Focused())
        activeControl_->SetFocus();
      return;
    default:
      TCustomControl::WndProc(msg);
      return;
  }
}

}  // namespace vcl
