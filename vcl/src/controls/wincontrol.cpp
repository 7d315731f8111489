// Windowed controls: controls on the platform's windows, their messages, keyboard input, focus
// and tab order.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include "controls/controls_internal.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/published.h"

namespace vcl {

namespace {

using namespace published;

// Controls that own a live window: a window's user data is trusted only when it names one.
std::unordered_set<const TWinControl*>& WindowOwners() {
  // Ties controls to windows of the platform and carries traffic both ways between them. Windows
  // are made when needed: HandleNeeded sees to the parent's window first, then CreateHandle makes
  // this one and its children's from what CreateParams supplies. Messages enter at StaticWndProc,
  // which finds the control through the window's user data and this set, and go on to WndProc,
  // which routes mouse input to graphic children and keys through the form. Setters store the
  // control's own field before they touch the window, so the message that comes back finds nothing
  // left to change.
  static std::unordered_set<const TWinControl*> owners;
  return owners;
}

bool IsMouseMessage(gdi::UINT m) {
  return m >= gdi::WM_MOUSEMOVE && m <= gdi::WM_MBUTTONDBLCLK;
}

// The casts are unchecked, so the Canvas() of both classes must be a TControlCanvas. For a control
// of neither class this does nothing.
void FreeCanvasOf(TControl* c) {
  if (auto* cc = dynamic_cast<TCustomControl*>(c))
    static_cast<TControlCanvas&>(cc->Canvas()).FreeHandle();
  else if (auto* gc = dynamic_cast<TGraphicControl*>(c))
    static_cast<TControlCanvas&>(gc->Canvas()).FreeHandle();
}

std::vector<TPropInfo> WinControlProps() {
  using C = TWinControl;
  return {
      WithDefault(IntProp("TabOrder", &C::TabOrder, &C::SetTabOrder), -1),
      WithDefault(BoolProp("TabStop", &C::TabStop, &C::SetTabStop), 0),
  };
}

}  // namespace

using detail::MouseButtonOf;

const TClassInfo& TWinControl::StaticClass() {
  static const TClassInfo info{"TWinControl",
                               &TControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TWinControl(owner); },
                               WinControlProps(),
                               {},
                               {}};
  return info;
}

// ---------------------------------------------------------------------------------------------
// TWinControl.

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  Destroying();
  detail::ApplicationHooks::ControlDestroying(this);
  // Leave the parent while this is still a TWinControl, so that it drops us from its tab order.
  if (parent_) parent_->RemoveControl(this);
  DestroyHandle();
  // Children go with their parent, whoever owns them.
  while (!controls_.empty()) {
    // A windowed child takes itself out of controls_ in its own destructor. The test after the
    // delete drops an entry that is still there, so that the loop moves on.
    TControl* c = controls_.back();
    delete c;
    if (!controls_.empty() && controls_.back() == c) controls_.pop_back();
  }
  WindowOwners().erase(this);
}

gdi::HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

// Works from the top down, because a child window needs its parent's handle. If the parent already
// had its window, its HandleNeeded returns at once and this control's window is made below.
void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (parent_) {
    parent_->HandleNeeded();  // which makes the children's windows too
    if (handle_) return;
  }
  CreateHandle();
}

void TWinControl::CreateHandle() {
  CreateWnd();
  // Runs over a copy, since making a window sends messages whose handlers may change controls_. A
  // child that already has a window is skipped.
  for (TControl* c : std::vector<TControl*>(controls_))
    if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->handle_) w->CreateHandle();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = Caption();
  params.Style = gdi::WS_CLIPCHILDREN | gdi::WS_CLIPSIBLINGS;
  if (parent_) {
    params.Style |= gdi::WS_CHILD;
    params.WndParent = parent_->Handle();
  }
  if (Visible()) params.Style |= gdi::WS_VISIBLE;
  if (!Enabled()) params.Style |= gdi::WS_DISABLED;
  if (tabStop_) params.Style |= gdi::WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.WindowClassStyle = gdi::CS_HREDRAW | gdi::CS_VREDRAW | gdi::CS_DBLCLKS;
  params.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if (handle_) return;  // CreateParams made the parent's window, and with it ours
  gdi::Desktop* desktop =
      params.WndParent ? gdi::WindowDesktop(params.WndParent) : detail::ApplicationHooks::Desktop();
  if (!desktop) throw EInvalidOperation("Control '" + ClassName() + "' has no desktop to make its window on");
  gdi::WindowParams wp;
  wp.style = params.Style;
  wp.exStyle = params.ExStyle;
  wp.classStyle = params.WindowClassStyle;
  // WndParent has two meanings: with WS_CHILD it is the containing window, without it the owner,
  // which is how a dialog form stays above the form that opened it.
  if (params.Style & gdi::WS_CHILD)
    wp.parent = params.WndParent;
  else
    wp.owner = params.WndParent;
  wp.x = params.X;
  wp.y = params.Y;
  wp.width = params.Width;
  wp.height = params.Height;
  wp.title = params.Caption;
  wp.proc = &TWinControl::StaticWndProc;
  wp.userData = this;
  // Registered before the call, because StaticWndProc hands messages of unregistered controls to
  // the default procedure, and the first ones come while CreateWindowExA is still running.
  WindowOwners().insert(this);
  gdi::HWND h = desktop->CreateWindowExA(wp);
  if (!h) {
    // An early message may already have stored a handle through StaticWndProc; after a failure it
    // must not stay.
    handle_ = nullptr;
    WindowOwners().erase(this);
    throw EInvalidOperation("Error creating window of " + ClassName());
  }
  handle_ = h;
}

void TWinControl::DestroyWnd() {
  if (!handle_) return;
  // A null desktop means the window is already gone. handle_ is not cleared here: StaticWndProc
  // does that after WM_DESTROY, or DestroyHandle afterwards.
  if (gdi::Desktop* d = gdi::WindowDesktop(handle_)) d->DestroyWindow(handle_);
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  DestroyWnd();
  // Windows the platform took down without a WM_DESTROY reaching us are forgotten as well.
  std::vector<TWinControl*> stack{this};
  while (!stack.empty()) {
    TWinControl* w = stack.back();
    stack.pop_back();
    // The whole subtree is walked, since destroying a window takes its child windows along and
    // their controls would otherwise keep dead handles.
    if (w->handle_ && !gdi::WindowDesktop(w->handle_)) w->WindowDestroyed();
    for (TControl* c : w->controls_)
      if (auto* cw = dynamic_cast<TWinControl*>(c)) stack.push_back(cw);
  }
}

void TWinControl::RecreateWnd() {
  if (!handle_) return;
  DestroyHandle();
  HandleNeeded();
}

void TWinControl::WindowDestroyed() {
  FreeCanvasOf(this);
  // Graphic children draw on this window, so their canvases are let go with it; windowed children
  // do this for their own windows.
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c)) FreeCanvasOf(c);
  if (handle_) gdi::SetWindowUserData(handle_, nullptr);
  handle_ = nullptr;
  captureChild_ = nullptr;
  hoverChild_ = nullptr;
  WindowOwners().erase(this);
}

TWinControl* TWinControl::FromHandle(gdi::HWND hwnd) {
  if (!hwnd) return nullptr;
  auto* c = static_cast<TWinControl*>(gdi::GetWindowUserData(hwnd));
  if (!c || !WindowOwners().count(c)) return nullptr;
  return c->handle_ == hwnd ? c : nullptr;
}

gdi::LRESULT TWinControl::StaticWndProc(gdi::HWND hwnd, gdi::UINT msg, gdi::WPARAM wp, gdi::LPARAM lp) {
  auto* c = static_cast<TWinControl*>(gdi::GetWindowUserData(hwnd));
  if (!c || !WindowOwners().count(c)) return gdi::DefWindowProcA(hwnd, msg, wp, lp);
  if (!c->handle_) c->handle_ = hwnd;  // messages sent while CreateWindowExA runs
  if (c->handle_ != hwnd) return gdi::DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == CM_RELEASE && detail::FormHooks::IsForm(c)) {
    // The control is gone after this, hence the return before WndProc and the checks that read it.
    Free(c);
    return 0;
  }
  TMessage m{msg, wp, lp, 0};
  try {
    c->WndProc(m);
  } catch (...) {
    if (!detail::ApplicationHooks::HandleException(c)) throw;
  }
  // A handler may have freed the control or remade its window in the meantime. The set is asked
  // first, as reading handle_ of a deleted control would be invalid; comparing handles keeps a new
  // window from being forgotten.
  if (msg == gdi::WM_DESTROY && WindowOwners().count(c) && c->handle_ == hwnd) c->WindowDestroyed();
  return m.Result;
}

void TWinControl::InsertControl(TControl* c) {
  if (!c || c->parent_ == this) return;
  if (c->parent_) c->parent_->RemoveControl(c);
  // New controls go to the end, which is the top: ControlAtPos searches from the back and
  // PaintControls paints from the front.
  controls_.push_back(c);
  c->parent_ = this;
  auto* w = dynamic_cast<TWinControl*>(c);
  if (w) tabList_.push_back(w);
  c->ParentShowHintChanged();
  c->ParentFontChanged();
  c->ParentColorChanged();
  if (w) {
    if (handle_) w->HandleNeeded();
  } else {
    c->Invalidate();
  }
}

void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end()) return;
  std::erase_if(tabList_, [&](TWinControl* w) { return static_cast<TControl*>(w) == c; });
  if (captureChild_ == c) captureChild_ = nullptr;
  if (hoverChild_ == c) hoverChild_ = nullptr;
  auto* w = dynamic_cast<TWinControl*>(c);
  // A graphic child has no window of its own, so its area must be invalidated while parent_ still
  // leads here.
  if (!w) c->Invalidate();
  controls_.erase(it);
  c->parent_ = nullptr;
  if (w) {
    w->DestroyHandle();
  } else {
    FreeCanvasOf(c);
  }
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    // A hidden control, or a disabled one that is not allowed, does not block the search: one
    // lying beneath it at the same point can still be found.
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (PtInRect(c->BoundsRect(), p)) return c;
  }
  return nullptr;
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  const auto& v = parent_->tabList_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : int(it - v.begin());
}

void TWinControl::SetTabOrder(int v) {
  if (HasState(csLoading)) {
    // While loading, siblings may still be to come, so a position cannot be settled yet; the
    // parent's Loaded puts the stored numbers to use.
    storedTabOrder_ = v;
    return;
  }
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The limit is taken after the removal. In the list A, B, C, moving A to 1 leaves B, C and gives
  // B, A, C; a negative number or one beyond the end puts it last.
  const int at = v < 0 ? int(list.size()) : std::min(v, int(list.size()));
  list.insert(list.begin() + at, this);
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Children with a stored tab order take those places; the others keep theirs.
  bool any = false;
  for (TWinControl* c : tabList_) any = any || c->storedTabOrder_ >= 0;
  if (any) {
    std::vector<std::pair<int, TWinControl*>> keyed;
    for (std::size_t i = 0; i < tabList_.size(); ++i) {
      TWinControl* c = tabList_[i];
      // For A, B, C with stored orders none, 2 and 0 the keys are 0, 2 and 0. The stable sort
      // keeps A before C on the tie, so the result is A, C, B.
      keyed.emplace_back(c->storedTabOrder_ >= 0 ? c->storedTabOrder_ : int(i), c);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) tabList_[i] = keyed[i].second;
  }
  for (TWinControl* c : tabList_) c->storedTabOrder_ = -1;
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  TWinControl* form = detail::FormHooks::FormOf(this);
  if (form && form != this && !form->Showing()) {
    detail::FormHooks::SetActiveControl(form, this);  // focused when the form shows
    return;
  }
  // A control on a form that is not showing has returned above, so it can be chosen in advance
  // without this exception.
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  HandleNeeded();
  if (gdi::Desktop* d = gdi::WindowDesktop(handle_)) d->SetFocus(handle_);
}

bool TWinControl::Focused() const {
  if (!handle_) return false;
  gdi::Desktop* d = gdi::WindowDesktop(handle_);
  return d && d->GetFocus() == handle_;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const {
  // Tab order runs through containers: each windowed child, then its own children.
  std::vector<TWinControl*> order;
  // Depth first: a container comes directly before its children. With P holding X and Y, followed
  // by Q, the order is P, X, Y, Q.
  auto collect = [&](auto&& self, const TWinControl* w) -> void {
    for (TWinControl* c : w->tabList_) {
      order.push_back(c);
      self(self, c);
    }
  };
  collect(collect, this);
  if (order.empty()) return nullptr;
  const int n = int(order.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (order[std::size_t(i)] == current) start = i;
  // A null or unlisted control starts just outside the list, so that the first step lands on index
  // 0 going forward or n - 1 going back.
  if (start < 0) start = goForward ? -1 : n;
  for (int step = 1; step <= n; ++step) {
    int i = goForward ? start + step : start - step;
    // Wraps both ways, also for negative values: with n = 3, going forward from 2 gives 3, which
    // becomes 0, and going back from 0 gives -1, which becomes (-1 + 3) % 3 = 2.
    i = ((i % n) + n) % n;
    TWinControl* c = order[std::size_t(i)];
    if (c == current) continue;
    if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop)) next->SetFocus();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  Constraints().Apply(width, height);
  const bool same = left == Left() && top == Top() && width == Width() && height == Height();
  if (!handle_) {
    if (same) return;
    SetBoundsFields(left, top, width, height);
    BoundsChanged();
    return;
  }
  // The fields come first: moving the window brings WM_MOVE and WM_SIZE, and SyncBoundsFromWindow
  // then finds them equal and does not report the change a second time.
  SetBoundsFields(left, top, width, height);
  // The window follows the new bounds even when only the fields held them already.
  gdi::RECT wr{};
  gdi::GetWindowRect(handle_, &wr);
  if (gdi::HWND p = gdi::GetParent(handle_)) {
    gdi::POINT tl{wr.left, wr.top};
    // The window rectangle is in screen coordinates, while a child's bounds are relative to the
    // parent's client area: screen (150, 130) with that area starting at (100, 100) becomes (50,
    // 30).
    gdi::ScreenToClient(p, &tl);
    wr = {tl.x, tl.y, tl.x + (wr.right - wr.left), tl.y + (wr.bottom - wr.top)};
  }
  if (wr.left != Left() || wr.top != Top() || wr.right - wr.left != Width() || wr.bottom - wr.top != Height())
    gdi::SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(),
                      gdi::SWP_NOZORDER | gdi::SWP_NOACTIVATE);
  if (!same) BoundsChanged();
}

TRect TWinControl::ClientRect() const {
  gdi::RECT r{};
  if (handle_ && gdi::GetClientRect(handle_, &r)) return TRect::From(r);
  return TControl::ClientRect();
}

void TWinControl::SyncBoundsFromWindow() {
  if (!handle_) return;
  gdi::RECT wr{};
  if (!gdi::GetWindowRect(handle_, &wr)) return;
  if (gdi::HWND p = gdi::GetParent(handle_)) {
    gdi::POINT tl{wr.left, wr.top};
    gdi::ScreenToClient(p, &tl);
    wr = {tl.x, tl.y, tl.x + (wr.right - wr.left), tl.y + (wr.bottom - wr.top)};
  }
  if (wr.left == Left() && wr.top == Top() && wr.right - wr.left == Width() && wr.bottom - wr.top == Height())
    return;
  SetBoundsFields(wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top);
  BoundsChanged();
}

void TWinControl::SetVisible(bool v) {
  if (v == Visible()) return;
  // A top-level window is made hidden and then shown, after the visibility handlers ran.
  if (v && !parent_) HandleNeeded();
  // Changed after HandleNeeded, so that CreateParams still saw a hidden control and left
  // WS_VISIBLE out.
  SetVisibleFlag(v);
  VisibleChanged();
  // A handler run by VisibleChanged may have called SetVisible again; the window follows just if
  // the flag still holds v.
  if (handle_ && Visible() == v) gdi::ShowWindow(handle_, v ? gdi::SW_SHOW : gdi::SW_HIDE);
}

void TWinControl::SetText(const std::string& v) {
  if (v == Caption()) return;
  TControl::SetText(v);
  if (handle_) gdi::SetWindowTextA(handle_, Caption().c_str());
}

void TWinControl::SetEnabled(bool v) {
  if (v == Enabled()) return;
  TControl::SetEnabled(v);
  if (handle_) gdi::EnableWindow(handle_, v);
}

void TWinControl::Invalidate() {
  if (handle_) gdi::InvalidateRect(handle_, nullptr, true);
}

void TWinControl::Update() {
  if (handle_) gdi::UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  if (!handle_) return;
  gdi::InvalidateRect(handle_, nullptr, true);
  if (gdi::IsWindowVisible(handle_)) gdi::UpdateWindow(handle_);
}

TPoint TWinControl::ClientOrigin() const {
  if (!handle_) return TControl::ClientOrigin();
  gdi::POINT p{0, 0};
  gdi::ClientToScreen(handle_, &p);
  return {p.x, p.y};
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // The window cannot move to another parent: it is made again when next needed.
  DestroyHandle();
  TControl::SetParent(parent);
}

void TWinControl::PaintWindow(gdi::HDC) {}

void TWinControl::PaintControls(gdi::HDC dc) {
  // Loops over a copy, because painting may run code that adds or removes controls.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible()) continue;
    g->PaintOn(dc);
  }
}

TShiftState TWinControl::KeyShift() const {
  TShiftState s = 0;
  gdi::Desktop* d = handle_ ? gdi::WindowDesktop(handle_) : nullptr;
  if (!d) return s;
  if (d->KeyIsDown(gdi::VK_SHIFT)) s |= ssShift;
  if (d->KeyIsDown(gdi::VK_CONTROL)) s |= ssCtrl;
  if (d->KeyIsDown(gdi::VK_MENU)) s |= ssAlt;
  return s;
}

// The key comes by reference so that an override can set it to 0, which WndProc takes as handled.
void TWinControl::KeyDown(gdi::WORD&, TShiftState) {}
void TWinControl::KeyUp(gdi::WORD&, TShiftState) {}
void TWinControl::KeyPress(char&) {}
// False leaves keys such as Tab, Enter and Escape to the form's DialogKey; a control that uses
// them itself returns true.
bool TWinControl::WantsKey(gdi::WORD) const {
  return false;
}

bool TWinControl::RouteMouse(TMessage& msg) {
  const TPoint p{gdi::GET_X_LPARAM(msg.LParam), gdi::GET_Y_LPARAM(msg.LParam)};
  // A capturing child gets the mouse wherever it is; otherwise the topmost visible, enabled
  // graphic child under the pointer does.
  TControl* target = captureChild_ ? captureChild_ : ControlAtPos(p, false, false);
  if (msg.Msg == gdi::WM_MOUSEMOVE && target != hoverChild_) {
    // hoverChild_ is changed before the messages go out, since their handlers may alter it. The
    // second test skips CM_MOUSEENTER if the leave handler changed the hover again, for instance
    // by removing the target.
    TControl* old = std::exchange(hoverChild_, target);
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (target && hoverChild_ == target) target->Perform(CM_MOUSEENTER, 0, 0);
  }
  if (!target) return false;
  TMessage m = msg;
  // The child expects its own coordinates: pointer (50, 40) over a child at (30, 10) becomes (20,
  // 30). The copy leaves the caller's message untouched except for the result.
  m.LParam = gdi::MAKELPARAM(p.X - target->Left(), p.Y - target->Top());
  target->WndProc(m);
  msg.Result = m.Result;
  return true;
}

void TWinControl::WndProc(TMessage& msg) {
  if (IsMouseMessage(msg.Msg)) {
    TMouseButton button{};
    bool down = false;
    // The focus moves before the click is handed on, also when the click lands on a graphic child
    // of this control.
    if (MouseButtonOf(msg.Msg, button, down) && down && TabStop() && CanFocus() && !Focused()) SetFocus();
    if (!RouteMouse(msg)) TControl::WndProc(msg);
    return;
  }
  switch (msg.Msg) {
    case gdi::WM_PAINT: {
      gdi::PAINTSTRUCT ps;
      gdi::HDC dc = gdi::BeginPaint(handle_, &ps);
      // Calls EndPaint even when painting throws, since a successful BeginPaint must be matched.
      // It keeps its own copy of the handle, as handle_ may change meanwhile.
      struct End {
        gdi::HWND h;
        gdi::PAINTSTRUCT& ps;
        ~End() { gdi::EndPaint(h, &ps); }
      } end{handle_, ps};
      if (dc) {
        PaintWindow(dc);
        PaintControls(dc);
      }
      return;
    }
    case gdi::WM_ERASEBKGND: {
      auto dc = reinterpret_cast<gdi::HDC>(msg.WParam);
      gdi::RECT r{};
      gdi::GetClientRect(handle_, &r);
      gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::COLORREF(ColorToRGB(Color())));
      gdi::FillRect(dc, &r, b);
      gdi::DeleteObject(b);
      msg.Result = 1;
      return;
    }
    case gdi::WM_MOVE:
    case gdi::WM_SIZE:
      SyncBoundsFromWindow();
      return;
    case gdi::WM_SHOWWINDOW:
      // Just the flag follows the window here; a form's OnShow and OnHide come from SetVisible
      // through VisibleChanged.
      SetVisibleFlag(msg.WParam != 0);
      return;
    case gdi::WM_ENABLE:
      if (Enabled() != (msg.WParam != 0)) TControl::SetEnabled(msg.WParam != 0);
      return;
    case gdi::WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(msg.LParam);
      const std::string t = text ? text : "";
      if (t != Caption()) TControl::SetText(t);
      msg.Result = gdi::DefWindowProcA(handle_, msg.Msg, msg.WParam, msg.LParam);
      return;
    }
    case gdi::WM_SETFOCUS:
      if (TWinControl* form = detail::FormHooks::FormOf(this); form && form != this)
        detail::FormHooks::SetActiveControl(form, this);
      DoEnter();
      return;
    case gdi::WM_KILLFOCUS:
      DoExit();
      return;
    case gdi::WM_MOUSELEAVE:
      if (hoverChild_) std::exchange(hoverChild_, nullptr)->Perform(CM_MOUSELEAVE, 0, 0);
      TControl::WndProc(msg);
      return;
    case gdi::WM_KEYDOWN: {
      gdi::WORD key = gdi::WORD(msg.WParam);
      const TShiftState shift = KeyShift();
      TWinControl* form = detail::FormHooks::FormOf(this);
      // When the form itself has the focus the preview is skipped, as its KeyDown runs below
      // anyway and would be called twice.
      if (form && form != this && detail::FormHooks::KeyPreview(form)) {
        form->KeyDown(key, shift);
        if (!key) return;
      }
      KeyDown(key, shift);
      // Comes last: a key the control set to 0, or wants for itself, neither moves the focus nor
      // presses the form's default or cancel button.
      if (key && form && !WantsKey(key)) detail::FormHooks::DialogKey(form, key, shift);
      return;
    }
    case gdi::WM_KEYUP: {
      gdi::WORD key = gdi::WORD(msg.WParam);
      const TShiftState shift = KeyShift();
      TWinControl* form = detail::FormHooks::FormOf(this);
      if (form && form != this && detail::FormHooks::KeyPreview(form)) {
        form->KeyUp(key, shift);
        if (!key) return;
      }
      KeyUp(key, shift);
      return;
    }
    case gdi::WM_CHAR: {
      char ch = char(msg.WParam);
      TWinControl* form = detail::FormHooks::FormOf(this);
      if (form && form != this && detail::FormHooks::KeyPreview(form)) {
        form->KeyPress(ch);
        if (!ch) return;
      }
      KeyPress(ch);
      return;
    }
    case gdi::WM_DESTROY:
      return;  // StaticWndProc forgets the window afterwards
    default:
      // The library's own messages mean nothing to the platform, so they go to TControl instead of
      // the default procedure.
      if (msg.Msg >= CM_BASE) {
        TControl::WndProc(msg);
        return;
      }
      msg.Result = gdi::DefWindowProcA(handle_, msg.Msg, msg.WParam, msg.LParam);
      return;
  }
}

}  // namespace vcl
