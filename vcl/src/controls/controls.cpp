// Controls: the tree of visual components, their bounds, painting and mouse input, and the
// painted control bases (TGraphicControl, TCustomControl) with their canvas.
#include "nimbhint/vcl/controls.h"
#include <algorithm>
#include <cstring>
#include <utility>
#include "controls/controls_internal.h"
#include "nimbhint/vcl/published.h"

namespace vcl {

// ---------------------------------------------------------------------------------------------
// Shared state of the unit.

namespace {

// Gives controls their parent tree, bounds, inherited colour, font and hint state, mouse handling
// and a canvas. A setter such as SetEnabled returns when nothing changes, otherwise stores the
// value, notifies and invalidates; colour, font and hint changes also run down to children that
// still follow their parent. A control without its own window draws, repaints and captures the
// mouse through the parent's window. A control canvas uses either a DC fetched on demand from a
// window or the paint DC lent to it for one Paint. The variable here is shared by the whole unit
// and consumed by the next TControl constructed.
void* pendingFormRef = nullptr;

TShiftState ShiftFromMouseKeys(gdi::WPARAM wp) {
  TShiftState s = 0;
  if (wp & gdi::MK_SHIFT) s |= ssShift;
  if (wp & gdi::MK_CONTROL) s |= ssCtrl;
  if (wp & gdi::MK_LBUTTON) s |= ssLeft;
  if (wp & gdi::MK_RBUTTON) s |= ssRight;
  if (wp & gdi::MK_MBUTTON) s |= ssMiddle;
  return s;
}

gdi::RECT ToRECT(const TRect& r) {
  return {r.Left, r.Top, r.Right, r.Bottom};
}

}  // namespace

namespace detail {

// A double-click message counts as a press, like the first one. For other messages the result is
// false and b and down stay as they were.
bool MouseButtonOf(gdi::UINT m, TMouseButton& b, bool& down) {
  switch (m) {
    case gdi::WM_LBUTTONDOWN:
    case gdi::WM_LBUTTONDBLCLK:
      b = mbLeft, down = true;
      return true;
    case gdi::WM_RBUTTONDOWN:
    case gdi::WM_RBUTTONDBLCLK:
      b = mbRight, down = true;
      return true;
    case gdi::WM_MBUTTONDOWN:
    case gdi::WM_MBUTTONDBLCLK:
      b = mbMiddle, down = true;
      return true;
    case gdi::WM_LBUTTONUP:
      b = mbLeft, down = false;
      return true;
    case gdi::WM_RBUTTONUP:
      b = mbRight, down = false;
      return true;
    case gdi::WM_MBUTTONUP:
      b = mbMiddle, down = false;
      return true;
    default:
      return false;
  }
}

// The address must stay valid until the next TControl is constructed or ClearPendingFormRef runs,
// since the constructor writes through it.
void SetPendingFormRef(void* ref) {
  pendingFormRef = ref;
}
void ClearPendingFormRef() {
  pendingFormRef = nullptr;
}

}  // namespace detail

using detail::MouseButtonOf;

// ---------------------------------------------------------------------------------------------
// Type information.

namespace {

using namespace published;

std::vector<TPropInfo> ControlProps() {
  using C = TControl;
  return {
      IntProp("Left", &C::Left, &C::SetLeft),
      IntProp("Top", &C::Top, &C::SetTop),
      IntProp("Width", &C::Width, &C::SetWidth),
      IntProp("Height", &C::Height, &C::SetHeight),
      StrProp("Caption", &C::Caption, &C::SetCaption),
      // Colour and font are stored only where they are the control's own.
      StoredUnless(ColorProp("Color", &C::Color, &C::SetColor), &C::ParentColor),
      WithDefault(BoolProp("Enabled", &C::Enabled, &C::SetEnabled), 1),
      StoredUnless(ObjProp("Font", TPropKind::Class, &C::Font), &C::ParentFont),
      ObjProp("Constraints", TPropKind::Class, &C::Constraints),
      StrProp("Hint", &C::Hint, &C::SetHint),
      WithDefault(BoolProp("ParentColor", &C::ParentColor, &C::SetParentColor), 0),
      WithDefault(BoolProp("ParentFont", &C::ParentFont, &C::SetParentFont), 1),
      WithDefault(BoolProp("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint), 1),
      // ShowHint taken from the parent is not the control's own: writing it back would cut the
      // link. The control's own value is always written, False too, since the parent's may differ.
      StoredUnless(BoolProp("ShowHint", &C::ShowHint, &C::SetShowHint), &C::ParentShowHint),
      WithDefault(BoolProp("Visible", &C::Visible, &C::SetVisible), 1),
      EventProp("OnClick", &C::OnClick),
  };
}

}  // namespace

const TClassInfo& TControl::StaticClass() {
  static const TClassInfo info{"TControl", &TComponent::StaticClass(), nullptr, ControlProps(), {}, {}};
  return info;
}

const TClassInfo& TControlCanvas::StaticClass() {
  static const TClassInfo info{"TControlCanvas", &TCanvas::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

const TClassInfo& TGraphicControl::StaticClass() {
  static const TClassInfo info{"TGraphicControl",
                               &TControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TGraphicControl(owner); },
                               {},
                               {},
                               {}};
  return info;
}

const TClassInfo& TCustomControl::StaticClass() {
  static const TClassInfo info{"TCustomControl",
                               &TWinControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TCustomControl(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// ---------------------------------------------------------------------------------------------
// TSizeConstraints.

const TClassInfo& TSizeConstraints::StaticClass() {
  using C = TSizeConstraints;
  // Zero, the default for each limit, means no limit, so unset limits do not appear in a stored
  // form.
  static const TClassInfo info{"TSizeConstraints",
                               &TPersistent::StaticClass(),
                               nullptr,
                               {WithDefault(IntProp("MaxHeight", &C::MaxHeight, &C::SetMaxHeight), 0),
                                WithDefault(IntProp("MaxWidth", &C::MaxWidth, &C::SetMaxWidth), 0),
                                WithDefault(IntProp("MinHeight", &C::MinHeight, &C::SetMinHeight), 0),
                                WithDefault(IntProp("MinWidth", &C::MinWidth, &C::SetMinWidth), 0)},
                               {},
                               {}};
  return info;
}

void TSizeConstraints::Assign(TPersistent* source) {
  auto* c = dynamic_cast<TSizeConstraints*>(source);
  if (!c) {
    TPersistent::Assign(source);
    return;
  }
  minWidth_ = c->minWidth_;
  minHeight_ = c->minHeight_;
  maxWidth_ = c->maxWidth_;
  maxHeight_ = c->maxHeight_;
  // One notice after all four fields are set; going through the setters would apply half-copied
  // limits to the control.
  OnChange(this);
}

void TSizeConstraints::Set(int& field, int v) {
  v = std::max(v, 0);
  if (v == field) return;
  field = v;
  OnChange(this);
}
void TSizeConstraints::SetMinWidth(int v) {
  Set(minWidth_, v);
}
void TSizeConstraints::SetMinHeight(int v) {
  Set(minHeight_, v);
}
void TSizeConstraints::SetMaxWidth(int v) {
  Set(maxWidth_, v);
}
void TSizeConstraints::SetMaxHeight(int v) {
  Set(maxHeight_, v);
}

// The minimum is applied last and so wins a conflict: with a maximum of 100 and a minimum of 150,
// a width of 200 becomes 100 and then 150.
void TSizeConstraints::Apply(int& width, int& height) const {
  if (maxWidth_ > 0) width = std::min(width, maxWidth_);
  if (maxHeight_ > 0) height = std::min(height, maxHeight_);
  width = std::max(width, minWidth_);
  height = std::max(height, minHeight_);
}

// ---------------------------------------------------------------------------------------------
// TControl.

TControl::TControl(TComponent* owner)
    : TComponent(owner),
      font_(std::make_unique<TFont>()),
      constraints_(std::make_unique<TSizeConstraints>()) {
  // The exchange empties the variable as it is read, so only the first control built after
  // SetPendingFormRef takes it. The form variable is thus set before the constructors of derived
  // classes run their bodies, and code there can already use it.
  if (void* ref = std::exchange(pendingFormRef, nullptr)) {
    // The variable is a pointer to the form's own class; with single inheritance from
    // TComponent that pointer has the same value as this one.
    TComponent* self = this;
    std::memcpy(ref, &self, sizeof self);
  }
  font_->OnChange = TNotifyEvent([this](TObject*) { FontChanged(); });
  // A new limit takes effect at once: the current bounds go through SetBounds again, which applies
  // the constraints and returns early if they already fit.
  constraints_->OnChange = TNotifyEvent([this](TObject*) { SetBounds(left_, top_, width_, height_); });
}

TControl::~TControl() {
  Destroying();
  detail::ApplicationHooks::ControlDestroying(this);
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Starts at the new parent itself, so making a control its own parent fails as well as placing
  // it under one of its descendants. The check precedes any change, so the tree is intact when it
  // throws.
  for (TWinControl* p = parent; p; p = p->parent_)
    if (static_cast<TControl*>(p) == this) throw EInvalidOperation("A control cannot be its own parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
  ParentChanged();
}

// Stores bounds without constraints, repaint or notice, which callers must see to. Negative sizes
// become 0.
void TControl::SetBoundsFields(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  constraints_->Apply(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const bool paint = parent_ && parent_->handle_ && visible_;
  // Invalidate marks the rectangle held at the moment of the call, so the old area must be marked
  // before the fields change and the new one after.
  if (paint) Invalidate();
  SetBoundsFields(left, top, width, height);
  if (paint) Invalidate();
  BoundsChanged();
}

void TControl::UpdateBoundsRect(const TRect& r) {
  SetBoundsFields(r.Left, r.Top, r.Width(), r.Height());
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  if (!v) Invalidate();  // the parent paints where the control was
  visible_ = v;
  VisibleChanged();
}

void TControl::VisibleChanged() {
  if (visible_) Invalidate();
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void TControl::SetText(const std::string& v) {
  if (v == caption_) return;
  caption_ = v;
  TextChanged();
  Invalidate();
}

// Leaves parentShowHint_ alone, so both the setter and the inherited path can use it. The child
// list is copied so that a change to it during the loop does no harm to the iteration.
void TControl::ApplyShowHint(bool v) {
  if (showHint_ == v) return;
  showHint_ = v;
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : std::vector<TControl*>(w->controls_)) c->ParentShowHintChanged();
}

void TControl::SetShowHint(bool v) {
  // Cleared even when the value stays the same: setting the property is what makes it the
  // control's own.
  parentShowHint_ = false;
  ApplyShowHint(v);
}

void TControl::SetParentShowHint(bool v) {
  if (parentShowHint_ == v) return;
  parentShowHint_ = v;
  if (v) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
  if (parentShowHint_ && parent_) ApplyShowHint(parent_->showHint_);
}

void TControl::SetColor(TColor v) {
  // An outside call makes the colour the control's own, even if it equals the current one; a call
  // from ParentColorChanged keeps the link. The test must come before the early return.
  if (!inheritingColor_) parentColor_ = false;
  if (v == color_) return;
  color_ = v;
  Invalidate();
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : std::vector<TControl*>(w->controls_)) c->ParentColorChanged();
}

void TControl::SetParentColor(bool v) {
  if (parentColor_ == v) return;
  parentColor_ = v;
  if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!parentColor_ || !parent_) return;
  // Tells SetColor that this change comes from the parent. It has to be reset on an exception too,
  // or the next direct SetColor would leave parentColor_ set.
  inheritingColor_ = true;
  try {
    SetColor(parent_->color_);
  } catch (...) {
    inheritingColor_ = false;
    throw;
  }
  inheritingColor_ = false;
}

void TControl::SetParentFont(bool v) {
  if (parentFont_ == v) return;
  parentFont_ = v;
  if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parentFont_ || !parent_) return;
  // Changing the font reports back through its OnChange, so FontChanged runs inside this call and
  // reads the flag to tell an inherited font from one set directly.
  inheritingFont_ = true;
  try {
    font_->Assign(parent_->font_.get());
  } catch (...) {
    inheritingFont_ = false;
    throw;
  }
  inheritingFont_ = false;
}

void TControl::FontChanged() {
  if (!inheritingFont_) parentFont_ = false;
  Invalidate();
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : std::vector<TControl*>(w->controls_)) c->ParentFontChanged();
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  EnabledChanged();
  Invalidate();
}

// Adds up positions along the parent chain: a control at (10, 20) in a parent whose origin is
// (100, 50) starts at (110, 70). Without a parent the sum starts from zero.
TPoint TControl::ClientOrigin() const {
  TPoint o = parent_ ? parent_->ClientOrigin() : TPoint{};
  return {o.X + left_, o.Y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) const {
  const TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  const TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

void TControl::Invalidate() {
  // The rectangle is in the parent's client coordinates and the parent's window is the one marked,
  // so nothing happens while that window does not exist.
  if (!parent_ || !parent_->handle_ || !visible_) return;
  const gdi::RECT r = ToRECT(BoundsRect());
  gdi::InvalidateRect(parent_->handle_, &r, true);
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!parent_ || !parent_->handle_ || !Showing()) return;
  Invalidate();
  parent_->Update();
}

gdi::LRESULT TControl::Perform(gdi::UINT msg, gdi::WPARAM wp, gdi::LPARAM lp) {
  TMessage m{msg, wp, lp, 0};
  WndProc(m);
  return m.Result;
}

bool TControl::MouseCapture() const {
  if (auto* w = dynamic_cast<const TWinControl*>(this)) {
    if (!w->handle_) return false;
    gdi::Desktop* d = gdi::WindowDesktop(w->handle_);
    return d && d->GetCapture() == w->handle_;
  }
  // A window holds the capture, so a child without one counts as capturing only when the parent's
  // window has it and names this child.
  return parent_ && parent_->captureChild_ == this && parent_->MouseCapture();
}

void TControl::SetMouseCapture(bool v) {
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (v) {
      w->HandleNeeded();
      if (gdi::Desktop* d = gdi::WindowDesktop(w->handle_)) d->SetCapture(w->handle_);
    } else if (MouseCapture()) {
      if (gdi::Desktop* d = gdi::WindowDesktop(w->handle_)) d->ReleaseCapture();
    }
    return;
  }
  if (!parent_) return;
  if (v) {
    parent_->captureChild_ = this;
    parent_->SetMouseCapture(true);
  } else if (parent_->captureChild_ == this) {
    // Only the child on record may give the capture back; another child's call leaves it
    // untouched.
    parent_->captureChild_ = nullptr;
    parent_->SetMouseCapture(false);
  }
}

void TControl::WndProc(TMessage& msg) {
  TMouseButton button{};
  bool down = false;
  if (MouseButtonOf(msg.Msg, button, down)) {
    const int x = gdi::GET_X_LPARAM(msg.LParam), y = gdi::GET_Y_LPARAM(msg.LParam);
    const TShiftState shift = ShiftFromMouseKeys(msg.WParam);
    if (down) {
      if (button == mbLeft) clickPending_ = true;
      // With the capture held, the button's release reaches this control even if the pointer has
      // left it by then.
      SetMouseCapture(true);
      MouseDown(button, shift, x, y);
    } else {
      // A click needs a left press seen by this control and a release inside it; a press dragged
      // off, or a release whose press went elsewhere, gives none.
      const bool click = button == mbLeft && clickPending_;
      if (button == mbLeft) clickPending_ = false;
      // The capture lasts until no button is down: left released while right is held leaves
      // ssRight in shift and keeps it.
      if (!(shift & (ssLeft | ssRight | ssMiddle))) SetMouseCapture(false);
      MouseUp(button, shift, x, y);
      // Last: a click handler may free the control.
      if (click && PtInRect(ClientRect(), {x, y})) Click();
    }
    return;
  }
  switch (msg.Msg) {
    case gdi::WM_MOUSEMOVE:
      // The first move after the pointer was outside stands in for an enter message; the flag
      // keeps MouseEnter and MouseLeave alternating, whichever messages arrive.
      if (!mouseInside_) {
        mouseInside_ = true;
        MouseEnter();
      }
      MouseMove(ShiftFromMouseKeys(msg.WParam), gdi::GET_X_LPARAM(msg.LParam), gdi::GET_Y_LPARAM(msg.LParam));
      break;
    case CM_MOUSEENTER:
      if (!mouseInside_) {
        mouseInside_ = true;
        MouseEnter();
      }
      break;
    case gdi::WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
      if (mouseInside_) {
        mouseInside_ = false;
        MouseLeave();
      }
      break;
    default:
      break;
  }
}

void TControl::Click() {
  OnClick(this);
}
void TControl::MouseDown(TMouseButton, TShiftState, int, int) {}
void TControl::MouseUp(TMouseButton, TShiftState, int, int) {}
void TControl::MouseMove(TShiftState, int, int) {}

// ---------------------------------------------------------------------------------------------
// TControlCanvas.

TControlCanvas::~TControlCanvas() {
  FreeHandle();
}

void TControlCanvas::SetControl(TControl* c) {
  if (c == control_) return;
  // The cached DC belongs to the old control's window, so it goes before the control changes.
  FreeHandle();
  control_ = c;
}

void TControlCanvas::FreeHandle() {
  if (!windowDC_) return;
  // Objects are deselected while the DC is still held, and the release names the window it was
  // fetched from, which may no longer be the control's current one.
  if (onWindowDC_) DeselectHandles();
  onWindowDC_ = false;
  gdi::HDC dc = std::exchange(windowDC_, nullptr);
  gdi::HWND owner = std::exchange(windowDCOwner_, nullptr);
  gdi::ReleaseDC(owner, dc);
}

void TControlCanvas::CreateHandle() {
  if (!control_) {
    TCanvas::CreateHandle();  // raises: a canvas without a control has nothing to draw on
    return;
  }
  gdi::HWND h = nullptr;
  TPoint origin{};
  if (auto* w = dynamic_cast<TWinControl*>(control_)) {
    h = w->Handle();
  } else {
    TWinControl* p = control_->Parent();
    if (!p) throw EInvalidOperation("Control '" + control_->Name() + "' has no parent window");
    h = p->Handle();
    origin = {control_->Left(), control_->Top()};
  }
  if (windowDC_ && windowDCOwner_ != h) FreeHandle();
  if (!windowDC_) {
    gdi::HDC dc = gdi::GetDC(h);
    if (!dc) throw EInvalidOperation("Cannot get a device context for '" + control_->ClassName() + "'");
    if (origin.X || origin.Y) {
      gdi::SetViewportOrgEx(dc, origin.X, origin.Y, nullptr);
      // Clip regions are in device units, which the viewport origin does not shift, hence the
      // explicit offsets. Selecting copies the region, so it can be deleted at once.
      gdi::HRGN clip =
          gdi::CreateRectRgn(origin.X, origin.Y, origin.X + control_->Width(), origin.Y + control_->Height());
      gdi::SelectClipRgn(dc, clip);
      gdi::DeleteObject(clip);
    }
    windowDC_ = dc;
    windowDCOwner_ = h;
  }
  SetHandle(windowDC_);
  onWindowDC_ = true;
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl and TCustomControl.

namespace {

// Attaches a paint DC to a control canvas for one paint and takes it off again, also when the
// paint raises.
class PaintScope {
 public:
  PaintScope(TControlCanvas& canvas, gdi::HDC dc, bool& onWindowDC) : canvas_(canvas) {
    canvas_.Lock();
    // With the flag off, a FreeHandle during the paint releases the cached DC without deselecting
    // objects from the paint DC.
    onWindowDC = false;
    canvas_.SetHandle(dc);
  }
  ~PaintScope() {
    canvas_.SetHandle(nullptr);
    canvas_.Unlock();
  }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  TControlCanvas& canvas_;
};

}  // namespace

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
  canvas_->SetControl(this);
}

TGraphicControl::~TGraphicControl() {
  // Frees the canvas, and any window DC it holds, while the control it points to still has its
  // TControl part.
  canvas_.reset();
}

void TGraphicControl::PaintOn(gdi::HDC dc) {
  const int saved = gdi::SaveDC(dc);
  struct Restore {
    gdi::HDC dc;
    int saved;
    ~Restore() { gdi::RestoreDC(dc, saved); }
  } restore{dc, saved};
  gdi::SetViewportOrgEx(dc, Left(), Top(), nullptr);
  gdi::HRGN clip = gdi::CreateRectRgn(Left(), Top(), Left() + Width(), Top() + Height());
  gdi::SelectClipRgn(dc, clip);
  gdi::DeleteObject(clip);
  // Declared after restore, so destroyed first: the canvas lets go of the DC before RestoreDC puts
  // back its origin and clipping, even if Paint throws.
  PaintScope scope(*canvas_, dc, canvas_->onWindowDC_);
  Paint();
}

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
  canvas_->SetControl(this);
}

TCustomControl::~TCustomControl() {
  canvas_.reset();
}

void TCustomControl::PaintWindow(gdi::HDC dc) {
  // The DC is used as it comes, with no shift or extra clip, since this control has a window of
  // its own.
  PaintScope scope(*canvas_, dc, canvas_->onWindowDC_);
  Paint();
}

}  // namespace vcl
