// List boxes: a column of strings with one selected item, scrolled by keys, the wheel and a
// strip at the right edge that pages.
#include <algorithm>
#include <utility>
#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

namespace {
// At 96 pixels per inch, scaled with the screen.
int Edge() {  // the sunken edge
  // At 96 pixels per inch this is the two rings SunkenEdge draws. Row layout, hit tests and the
  // scroll strip all measure from it, so a change here moves them together.
  return ScreenPixels(2);
}
int StripWidth() {  // the scroll strip, shown while not every item fits
  return ScreenPixels(12);
}

// The thumb of the scroll strip: as long as the visible share of the list, placed by TopIndex.
std::pair<int, int> ThumbSpan(int trackTop, int trackLen, int count, int rows, int top) {
  // Worked at 96 pixels per inch: a 100 pixel track with 20 items and 5 rows gives a length of 25.
  // At the last top index, 15, the offset is 75 * 15 / 15, so the thumb ends flush with the track.
  // The minimum length keeps it visible in a very long list, and both divisors are held at 1 or
  // more for short ones.
  const int len = std::min(trackLen, std::max(ScreenPixels(8), trackLen * rows / std::max(1, count)));
  const int y = trackTop + (trackLen - len) * top / std::max(1, count - rows);
  return {y, y + len};
}
}  // namespace

const TClassInfo& TListBox::StaticClass() {
  static const TClassInfo info =
      MakeClassInfo("TListBox", &TCustomControl::StaticClass(),
                    [](TComponent* owner) -> TComponent* { return new TListBox(owner); },
                    {
                        TabStopProp(true),
                        ObjProp("Items", TPropKind::Strings, &TListBox::Items),
                        EventProp("OnDblClick", &TListBox::OnDblClick),
                    });
  return info;
}

// The list box owns its string list and listens to it, so edits made directly through Items still
// reach ItemsChanged.
TListBox::TListBox(TComponent* owner) : TCustomControl(owner), items_(std::make_unique<TStringList>()) {
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  items_->OnChange = TNotifyEvent([this](TObject*) { ItemsChanged(); });
}

TListBox::~TListBox() {
  Destroying();
  // The handler captures this, so it is detached before the members go away.
  items_->OnChange = TNotifyEvent();
}

int TListBox::ItemHeight() const {
  // Measured on first use and kept until FontChanged zeroes it. The floor of 1 matters because
  // VisibleRows and ItemAtPos divide by the result.
  if (itemHeight_ <= 0) itemHeight_ = std::max(1, FontCellHeight(const_cast<TListBox*>(this)->Font()));
  return itemHeight_;
}

void TListBox::FontChanged() {
  itemHeight_ = 0;
  TCustomControl::FontChanged();
  // A new row height changes how many rows fit, so the old top index is clamped again.
  SetTopIndex(topIndex_);
}

int TListBox::VisibleRows() const {
  // Counts whole rows: a height of 97 with 2 pixel edges and 13 pixel rows gives 93 / 13 = 7. A
  // box too low for one row still reports 1, which keeps paging and scrolling moving.
  return std::max(1, (Height() - 2 * Edge()) / ItemHeight());
}

bool TListBox::HasScrollStrip() const {
  return items_->Count() > VisibleRows();
}

int TListBox::ItemAtPos(TPoint p) const {
  const int right = Width() - Edge() - (HasScrollStrip() ? StripWidth() : 0);
  if (p.X < Edge() || p.X >= right || p.Y < Edge() || p.Y >= Height() - Edge()) return -1;
  const int i = topIndex_ + (p.Y - Edge()) / ItemHeight();
  return i < items_->Count() ? i : -1;
}

void TListBox::ItemsChanged() {
  const int n = items_->Count();
  // The selection is a position, not a string: inserting above it leaves the index as it was, and
  // an index past the new end is cleared without firing OnClick.
  if (itemIndex_ >= n) itemIndex_ = -1;
  SetTopIndex(topIndex_);
  // Needed even after SetTopIndex, which returns early when the top stays put although the strings
  // may differ.
  Invalidate();
}

void TListBox::SetTopIndex(int v) {
  // The last allowed top fills the box with the final rows: 20 items and 7 rows allow 0 to 13. A
  // list that fits is held at 0, so callers may pass values beyond either end.
  v = std::clamp(v, 0, std::max(0, items_->Count() - VisibleRows()));
  if (v == topIndex_) return;
  topIndex_ = v;
  Invalidate();
}

// An index outside the items selects nothing.
void TListBox::SetItemIndex(int v) {
  if (v < 0 || v >= items_->Count()) v = -1;
  // Scrolling comes before the test for an unchanged index, so selecting the current item again
  // brings it back into view. With 7 rows and top 0, item 10 moves the top to 4, which makes it
  // the last full row.
  if (v >= 0) {
    const int rows = VisibleRows();
    if (v < topIndex_)
      SetTopIndex(v);
    else if (v >= topIndex_ + rows)
      SetTopIndex(v - rows + 1);
  }
  if (v == itemIndex_) return;
  itemIndex_ = v;
  Invalidate();
  // Fires for changes by code as well as by mouse or key, and for deselection too. The index is
  // already updated, so a handler reads the new one.
  if (!HasState(csLoading)) OnClick(this);
}

void TListBox::WndProc(TMessage& msg) {
  switch (msg.Msg) {
    case gdi::WM_LBUTTONDBLCLK:
      // MouseDown reads this flag while the base class handles the message. It is cleared on the
      // exception path too, or the next single click could count as a double one.
      doubleClick_ = true;
      try {
        TCustomControl::WndProc(msg);
      } catch (...) {
        doubleClick_ = false;
        throw;
      }
      doubleClick_ = false;
      return;
    case gdi::WM_MOUSEWHEEL: {
      // The wheel distance is the signed high word: 0xFF88 becomes -120, which scrolls three rows
      // down. Distances under 120 divide to zero and move nothing.
      const int delta = std::int16_t(std::uint16_t((msg.WParam >> 16) & 0xFFFF));
      SetTopIndex(topIndex_ - delta / 120 * 3);
      msg.Result = 0;
      return;
    }
    default:
      TCustomControl::WndProc(msg);
  }
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  if (HasScrollStrip() && x >= Width() - Edge() - StripWidth() && x < Width() - Edge()) {
    // Above the thumb pages up, below it pages down.
    const int rows = VisibleRows();
    const auto [thumbTop, thumbBottom] =
        ThumbSpan(Edge(), Height() - 2 * Edge(), items_->Count(), rows, topIndex_);
    if (y < thumbTop)
      SetTopIndex(topIndex_ - rows);
    else if (y >= thumbBottom)
      SetTopIndex(topIndex_ + rows);
    return;
  }
  const int i = ItemAtPos({x, y});
  if (i < 0) return;
  // Must be taken before SetItemIndex changes the index; afterwards the comparison would hold for
  // every item hit. A double click thus counts when its item was already selected.
  const bool second = doubleClick_ && i == itemIndex_;
  SetItemIndex(i);
  if (second) OnDblClick(this);
}

bool TListBox::WantsKey(gdi::WORD key) const {
  switch (key) {
    case gdi::VK_UP:
    case gdi::VK_DOWN:
    case gdi::VK_PRIOR:
    case gdi::VK_NEXT:
    case gdi::VK_HOME:
    case gdi::VK_END:
      return true;
    default:
      return false;
  }
}

void TListBox::KeyDown(gdi::WORD& key, TShiftState shift) {
  if (!Enabled()) return;
  const int n = items_->Count();
  // One row less than a full page, so a row of the old view stays visible as context.
  const int page = std::max(1, VisibleRows() - 1);
  int to = itemIndex_;
  switch (key) {
    case gdi::VK_UP:
      // With nothing selected, Up and Down both go to item 0; the other targets may overshoot and
      // are clamped at the end.
      to = itemIndex_ < 0 ? 0 : itemIndex_ - 1;
      break;
    case gdi::VK_DOWN:
      to = itemIndex_ + 1;
      break;
    case gdi::VK_PRIOR:
      to = itemIndex_ - page;
      break;
    case gdi::VK_NEXT:
      to = itemIndex_ < 0 ? page : itemIndex_ + page;
      break;
    case gdi::VK_HOME:
      to = 0;
      break;
    case gdi::VK_END:
      to = n - 1;
      break;
    default:
      TCustomControl::KeyDown(key, shift);
      return;
  }
  key = 0;
  // The key counts as used even in an empty list, but clamping to 0..-1 would be invalid, so the
  // method stops here.
  if (n == 0) return;
  SetItemIndex(std::clamp(to, 0, n - 1));
}

void TListBox::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  SunkenEdge(c, r);
  FillSolid(c, r, Enabled() ? Color() : clBtnFace);
  const bool strip = HasScrollStrip();
  if (strip) r.Right -= StripWidth();
  c.Font().Assign(&Font());
  const int ih = ItemHeight(), n = items_->Count();
  const int saved = gdi::SaveDC(c.Handle());
  // The bottom row may be cut off, and the clip keeps it off the edge and the strip. Selecting a
  // region copies it, so the handle can be deleted at once.
  gdi::HRGN clip = gdi::CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
  gdi::SelectClipRgn(c.Handle(), clip);
  gdi::DeleteObject(clip);
  for (int i = topIndex_, y = r.Top; i < n && y < r.Bottom; ++i, y += ih) {
    const TRect row{r.Left, y, r.Right, y + ih};
    const bool selected = i == itemIndex_;
    if (selected) FillSolid(c, row, Enabled() ? clHighlight : clBtnShadow);
    DrawCaption(c, {row.Left + ScreenPixels(2), row.Top, row.Right, row.Bottom}, items_->Get(i),
                gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE, Enabled() || selected,
                selected ? clHighlightText : Font().Color());
    // Without a selection the focus rectangle marks the first visible row.
    if (Focused() && (selected || (itemIndex_ < 0 && i == topIndex_))) c.DrawFocusRect(row);
  }
  if (Focused() && n == 0) c.DrawFocusRect({r.Left, r.Top, r.Right, r.Top + ih});
  // The strip lies outside the clip, so the clip has to be lifted before it is drawn.
  gdi::RestoreDC(c.Handle(), saved);
  if (strip) {
    TRect track{r.Right, r.Top, r.Right + StripWidth(), r.Bottom};
    FillSolid(c, track, cl3DLight);
    const auto [thumbTop, thumbBottom] = ThumbSpan(track.Top, track.Height(), n, VisibleRows(), topIndex_);
    TRect thumb{track.Left, thumbTop, track.Right, thumbBottom};
    FillSolid(c, thumb, clBtnFace);
    RaisedEdge(c, thumb);
  }
}

}  // namespace vcl
