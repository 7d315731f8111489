// The canvas, a device context with a font, a pen and a brush applied on demand, and the
// rectangle helpers.
#include <algorithm>
#include <cstring>
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"

namespace vcl {

// Left and Top belong to the rectangle, Right and Bottom do not: with Left 0 and Right 10, X 9 is
// inside and X 10 is outside. Two rectangles that merely share an edge therefore never both
// contain a point, and an empty one contains none.
bool PtInRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

bool OffsetRect(TRect& r, int dx, int dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TCanvas

const TClassInfo& TCanvas::StaticClass() {
  static const TClassInfo info{"TCanvas", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// The listeners hold a plain this pointer, so the canvas has to stay at one address. They are also
// the only way the canvas learns that a tool changed: replacing a tool's OnChange leaves the old
// object selected in the context.
TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  font_->OnChange = TNotifyEvent([this](TObject*) { FontChanged(); });
  pen_->OnChange = TNotifyEvent([this](TObject*) { PenChanged(); });
  brush_->OnChange = TNotifyEvent([this](TObject*) { BrushChanged(); });
}

TCanvas::~TCanvas() {
  // Runs while the tools still exist, so the context gets its former objects back before the
  // members are destroyed and delete their own handles.
  if (handle_) DeselectHandles();
  font_->OnChange = {};
  pen_->OnChange = {};
  brush_->OnChange = {};
}

// Applies all three tools, because the caller may draw anything with the raw handle. Changing is
// raised but Changed is not, since that drawing happens after the return.
gdi::HDC TCanvas::Handle() {
  Changing();
  RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
  return handle_;
}

// Passing null only detaches the canvas. A new context starts with nothing but csHandleValid set,
// so each tool is selected into it when a drawing call first asks for it.
void TCanvas::SetHandle(gdi::HDC hdc) {
  if (hdc == handle_) return;
  if (handle_) DeselectHandles();
  if (hdc) {
    handle_ = hdc;
    state_ = csHandleValid;
  }
}

void TCanvas::CreateHandle() {
  throw EInvalidOperation("Canvas does not allow drawing");
}

// Does only the work whose bits are missing from state_, which makes it cheap to call before every
// operation. The handle comes first because the tool steps select into it.
void TCanvas::RequiredState(unsigned state) {
  const unsigned needed = state & ~state_;
  if (!needed) return;
  if (needed & csHandleValid) {
    CreateHandle();
    if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
    state_ |= csHandleValid;
  }
  if (needed & csFontValid) {
    gdi::HGDIOBJ prev = gdi::SelectObject(handle_, font_->Handle());
    // The object found in the context is kept so that it can be put back later; one already
    // recorded is not overwritten.
    if (!oldFont_) oldFont_ = prev;
    gdi::SetTextColor(handle_, gdi::COLORREF(ColorToRGB(font_->Color())));
    state_ |= csFontValid;
  }
  if (needed & csPenValid) {
    // Indexed by the ordinal of the pen mode: mode 4 gives 13. An ordinal past the sixteen entries
    // falls back to R2_COPYPEN.
    static constexpr int kRop2[] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    gdi::HGDIOBJ prev = gdi::SelectObject(handle_, pen_->Handle());
    if (!oldPen_) oldPen_ = prev;
    const unsigned mode = pen_->Mode();
    gdi::SetROP2(handle_, mode < std::size(kRop2) ? kRop2[mode] : gdi::R2_COPYPEN);
    state_ |= csPenValid;
  }
  if (needed & csBrushValid) {
    gdi::HGDIOBJ prev = gdi::SelectObject(handle_, brush_->Handle());
    if (!oldBrush_) oldBrush_ = prev;
    gdi::SetBkColor(handle_, gdi::COLORREF(ColorToRGB(brush_->Color())));
    gdi::SetBkMode(handle_, brush_->Style() == bsSolid ? gdi::OPAQUE : gdi::TRANSPARENT);
    state_ |= csBrushValid;
  }
}

// Puts back whatever the context held before the canvas used it, then forgets the context. The
// context itself is not released here.
void TCanvas::DeselectHandles() {
  if (handle_) {
    if (oldFont_) gdi::SelectObject(handle_, oldFont_);
    if (oldPen_) gdi::SelectObject(handle_, oldPen_);
    if (oldBrush_) gdi::SelectObject(handle_, oldBrush_);
  }
  oldFont_ = oldPen_ = oldBrush_ = nullptr;
  handle_ = nullptr;
  state_ = 0;
}

// Takes the font out of the context and clears its bit, so the next RequiredState that asks for
// csFontValid selects the font and sets the text colour again. PenChanged and BrushChanged follow
// the same pattern.
void TCanvas::FontChanged() {
  if (state_ & csFontValid) {
    state_ &= ~unsigned(csFontValid);
    if (oldFont_) gdi::SelectObject(handle_, oldFont_);
    oldFont_ = nullptr;
  }
}

void TCanvas::PenChanged() {
  if (state_ & csPenValid) {
    state_ &= ~unsigned(csPenValid);
    if (oldPen_) gdi::SelectObject(handle_, oldPen_);
    oldPen_ = nullptr;
  }
}

void TCanvas::BrushChanged() {
  if (state_ & csBrushValid) {
    state_ &= ~unsigned(csBrushValid);
    if (oldBrush_) gdi::SelectObject(handle_, oldBrush_);
    oldBrush_ = nullptr;
  }
}

void TCanvas::Changing() {
  OnChanging(this);
}
void TCanvas::Changed() {
  OnChange(this);
}

// An empty rectangle still applies the brush (and its background mode) but paints nothing.
void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  const gdi::RECT rc = r.ToRECT();
  if (rc.left < rc.right && rc.top < rc.bottom) gdi::FillRect(handle_, &rc, brush_->Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  const gdi::RECT rc = r.ToRECT();
  gdi::FrameRect(handle_, &rc, brush_->Handle());
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  gdi::Rectangle(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  gdi::Ellipse(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  RequiredState(csHandleValid);
  gdi::MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush is needed as well as the pen, because it sets the background colour and mode that
  // GDI uses for the gaps of a styled line.
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  gdi::LineTo(handle_, x, y);
  Changed();
}

TPoint TCanvas::PenPos() {
  RequiredState(csHandleValid);
  gdi::POINT p{};
  gdi::GetCurrentPositionEx(handle_, &p);
  return {p.x, p.y};
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  gdi::TextOutA(handle_, x, y, text.data(), int(text.size()));
  gdi::SIZE sz{};
  gdi::GetTextExtentPoint32A(handle_, text.data(), int(text.size()), &sz);
  // Leaves the pen position at the right end of the text: x 10 and a width of 42 put it at 52,
  // with y unchanged.
  gdi::MoveToEx(handle_, x + sz.cx, y, nullptr);
  Changed();
}

// Clipped to r; a brush that is not clear fills r with the background colour first. The clip
// intersects r with the bounds of the context's own clip.
void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  gdi::RECT clip = r.ToRECT();
  gdi::RECT box{};
  // SelectClipRgn replaces the current clip instead of narrowing it, so the intersection is worked
  // out here. Sides 0 to 100 against a box from 20 to 60 leave 20 to 60.
  if (gdi::GetClipBox(handle_, &box) != gdi::ERROR) {
    clip.left = std::max(clip.left, box.left);
    clip.top = std::max(clip.top, box.top);
    clip.right = std::min(clip.right, box.right);
    clip.bottom = std::min(clip.bottom, box.bottom);
  }
  if (clip.right <= clip.left || clip.bottom <= clip.top) {
    Changed();
    return;
  }
  // The saved state brings the earlier clip back at the end; without it, later drawing would stay
  // confined to this rectangle.
  const int saved = gdi::SaveDC(handle_);
  gdi::HRGN rgn = gdi::CreateRectRgnIndirect(&clip);
  gdi::SelectClipRgn(handle_, rgn);
  gdi::DeleteObject(rgn);
  if (brush_->Style() != bsClear) {
    gdi::HBRUSH bk = gdi::CreateSolidBrush(gdi::GetBkColor(handle_));
    gdi::FillRect(handle_, &clip, bk);
    gdi::DeleteObject(bk);
  }
  gdi::TextOutA(handle_, x, y, text.data(), int(text.size()));
  gdi::RestoreDC(handle_, saved);
  Changed();
}

gdi::SIZE TCanvas::TextExtent(const std::string& text) {
  RequiredState(csHandleValid | csFontValid);
  gdi::SIZE sz{};
  gdi::GetTextExtentPoint32A(handle_, text.data(), int(text.size()), &sz);
  return sz;
}

int TCanvas::TextWidth(const std::string& text) {
  return TextExtent(text).cx;
}
int TCanvas::TextHeight(const std::string& text) {
  return TextExtent(text).cy;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(this, r);
  Changed();
}

// A dotted frame that inverts every other pixel, so drawing it twice restores the picture.
void TCanvas::DrawFocusRect(const TRect& r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  Changing();
  RequiredState(csHandleValid);
  auto invert = [this](int x, int y) {
    // Only points with an even coordinate sum are touched, which makes the dots continue evenly
    // around the corners.
    if (((x + y) & 1) != 0) return;
    const gdi::COLORREF c = gdi::GetPixel(handle_, x, y);
    if (c != gdi::CLR_INVALID) gdi::SetPixel(handle_, x, y, ~c & 0xFFFFFF);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    invert(x, r.Top);
    if (r.Bottom - 1 > r.Top) invert(x, r.Bottom - 1);
  }
  // Starts below the top row and stops above the bottom one. A corner visited twice would be
  // inverted back and vanish from the frame.
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    invert(r.Left, y);
    if (r.Right - 1 > r.Left) invert(r.Right - 1, y);
  }
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState(csHandleValid);
  return TColor(gdi::GetPixel(handle_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor c) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  gdi::SetPixel(handle_, x, y, gdi::COLORREF(ColorToRGB(c)));
  Changed();
}

void TCanvas::CopyRect(const TRect& dst, TCanvas* src, const TRect& srcRect) {
  if (!src) return;
  Changing();
  // In GDI a blit from a monochrome source takes its two colours from the text and background
  // colours, which the font and brush steps set.
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  gdi::HDC from = src->Handle();
  gdi::StretchBlt(handle_, dst.Left, dst.Top, dst.Width(), dst.Height(), from, srcRect.Left, srcRect.Top,
                  srcRect.Width(), srcRect.Height(), gdi::SRCCOPY);
  Changed();
}

// Lock and Unlock keep a nesting count, which an extra Unlock cannot push below zero.
void TCanvas::Lock() {
  ++lockCount_;
}

void TCanvas::Unlock() {
  if (lockCount_ > 0) --lockCount_;
}

}  // namespace vcl
