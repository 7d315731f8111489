// The standard hint window: a bordered pop-up tool window that shows a caption and is sized,
// placed and shown by the application's hint machinery.
#include <cstring>
#include "nimbhint/vcl/application.h"
#include "nimbhint/vcl/scaling.h"

namespace vcl {

TClass HintWindowClass = &THintWindow::StaticClass();

const TClassInfo& THintWindow::StaticClass() {
  static const TClassInfo info{"THintWindow",
                               &TCustomControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new THintWindow(owner); },
                               {},
                               {},
                               {}};
  return info;
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetVisibleFlag(false);
  SetColor(TColor(0x80FFFF));
  if (Screen) Canvas().Font().Assign(&Screen->HintFont());
  Canvas().Brush().SetStyle(bsClear);
}

THintWindow::~THintWindow() {
  // Freed by someone else than the application: forgotten, and made again for the next hint.
  if (Application && Application->hintWindow_ == this) {
    Application->CancelHint();
    Application->hintWindow_ = nullptr;
  }
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = gdi::WS_POPUP | gdi::WS_BORDER;
  params.WindowClassStyle |= gdi::CS_SAVEBITS;
  params.ExStyle = gdi::WS_EX_TOOLWINDOW;
  params.WndParent = nullptr;
}

namespace {

// The text up to its first NUL, as the classic string calls read it.
int CStringLength(const std::string& s) {
  return int(std::strlen(s.c_str()));
}

}  // namespace

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& hint, void*) {
  gdi::RECT r{0, 0, maxWidth, 0};
  gdi::DrawTextA(Canvas().Handle(), hint.c_str(), CStringLength(hint), &r,
                 gdi::DT_CALCRECT | gdi::DT_LEFT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
  r.right += ScreenPixels(6);
  r.bottom += ScreenPixels(2);
  return TRect::From(r);
}

void THintWindow::ActivateHintData(TRect rect, const std::string& hint, void*) {
  ActivateHint(rect, hint);
}

void THintWindow::ActivateHint(TRect rect, const std::string& hint) {
  struct Activating {
    bool& flag;
    explicit Activating(bool& f) : flag(f) { flag = true; }
    ~Activating() { flag = false; }
  } activating(activating_);

  SetCaption(hint);
  rect.Bottom += ScreenPixels(4);
  UpdateBoundsRect(rect);
  // Keep the window on the virtual screen. Its right and bottom edges are the limits; on a
  // virtual screen at the origin they equal its width and height.
  const TRect desk = Screen ? Screen->DesktopRect() : rect;
  if (rect.Top + Height() > desk.Bottom) rect.Top = desk.Bottom - Height();
  if (rect.Left + Width() > desk.Right) rect.Left = desk.Right - Width();
  if (rect.Left < desk.Left) rect.Left = desk.Left;
  gdi::SetWindowPos(Handle(), gdi::HWND_TOPMOST, rect.Left, rect.Top, Width(), Height(), gdi::SWP_NOACTIVATE);
  SetBoundsFields(rect.Left, rect.Top, Width(), Height());
  gdi::ShowWindow(Handle(), gdi::SW_SHOWNOACTIVATE);
  Invalidate();
}

bool THintWindow::IsHintMsg(const gdi::MSG& msg) {
  const gdi::UINT m = msg.message;
  if (m >= gdi::WM_KEYDOWN && m <= 0x0109) return true;   // keys and characters
  if (m > gdi::WM_MOUSEMOVE && m <= 0x020E) return true;  // buttons and wheels
  switch (m) {
    case gdi::WM_ACTIVATE:
    case gdi::WM_CLOSE:
      return true;
    default:
      return false;
  }
}

void THintWindow::ReleaseHandle() {
  if (!HandleAllocated()) return;
  gdi::ShowWindow(Handle(), gdi::SW_HIDE);
  DestroyHandle();
}

void THintWindow::Paint() {
  gdi::HDC dc = Canvas().Handle();
  gdi::RECT r{0, 0, Width(), Height()};
  // The background in the window's colour with a brush of our own: the canvas brush stays clear,
  // so the caption is drawn without a background box.
  gdi::HBRUSH back = gdi::CreateSolidBrush(gdi::COLORREF(ColorToRGB(Color())));
  gdi::FillRect(dc, &r, back);
  gdi::DeleteObject(back);
  if (Screen) Canvas().Font().SetColor(Screen->HintFont().Color());
  dc = Canvas().Handle();
  r.left += ScreenPixels(2);
  r.top += ScreenPixels(2);
  gdi::DrawTextA(dc, Caption().c_str(), CStringLength(Caption()), &r,
                 gdi::DT_LEFT | gdi::DT_NOPREFIX | gdi::DT_WORDBREAK);
}

void THintWindow::NCPaint(gdi::HDC dc) {
  gdi::RECT r{};
  gdi::GetClientRect(Handle(), &r);
  gdi::HBRUSH frame = gdi::CreateSolidBrush(gdi::COLORREF(ColorToRGB(clWindowFrame)));
  gdi::FrameRect(dc, &r, frame);
  gdi::DeleteObject(frame);
}

void THintWindow::PaintWindow(gdi::HDC dc) {
  TCustomControl::PaintWindow(dc);
  if (gdi::GetWindowStyle(Handle()) & gdi::WS_BORDER) NCPaint(dc);
}

void THintWindow::TextChanged() {
  TCustomControl::TextChanged();
  if (activating_) return;
  SetWidth(Canvas().TextWidth(Caption()) + ScreenPixels(6));
  SetHeight(Canvas().TextHeight(Caption()) + ScreenPixels(4));
}

}  // namespace vcl
