// Radio groups: a group box with one radio button per item.
#include <algorithm>
#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

const TClassInfo& TRadioGroup::StaticClass() {
  static const TClassInfo info = MakeClassInfo(
      "TRadioGroup", &TGroupBox::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TRadioGroup(owner); },
      {
          TabStopProp(true),
          WithDefault(IntProp("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns), 1),
          WithDefault(IntProp("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex), -1),
          ObjProp("Items", TPropKind::Strings, &TRadioGroup::Items),
      });
  return info;
}

TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner), items_(std::make_unique<TStringList>()) {
  SetTabStop(true);
  items_->OnChange = TNotifyEvent([this](TObject*) { ItemsChanged(); });
}

TRadioGroup::~TRadioGroup() {
  Destroying();
  items_->OnChange = TNotifyEvent();
  updating_ = true;
  for (TRadioButton* b : buttons_) delete b;
  buttons_.clear();
}

// While a description is read, the items and the index wait for Loaded.
void TRadioGroup::ItemsChanged() {
  if (HasState(csLoading)) return;
  const int n = items_->Count();
  if (itemIndex_ >= n) itemIndex_ = -1;
  updating_ = true;
  try {
    while (int(buttons_.size()) > n) {
      TRadioButton* b = buttons_.back();
      buttons_.pop_back();
      delete b;
    }
    while (int(buttons_.size()) < n) {
      // Owned by the group, so the form's components do not list them; nameless.
      auto* b = new TRadioButton(this);
      b->SetTabStop(false);
      b->SetShowHint(false);  // also makes ParentShowHint false: the group's hint shows over them
      b->SetEnabled(Enabled());
      b->OnClick = TNotifyEvent([this, b](TObject*) { ButtonClicked(b); });
      buttons_.push_back(b);
      b->SetParent(this);
    }
    for (int i = 0; i < n; ++i) {
      buttons_[std::size_t(i)]->SetCaption(items_->Get(i));
      buttons_[std::size_t(i)]->SetChecked(i == itemIndex_);
    }
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int n = int(buttons_.size());
  const int cols = std::max(1, columns_);
  const int perCol = (n + cols - 1) / cols;
  const int caption = FontCellHeight(Font());
  // Below the caption, inside the frame; rows share the height, left-over pixels split above and
  // below; column-major order.
  const int avail = std::max(0, Height() - caption - 5);
  const int rowH = avail / perCol;
  const int top = caption + 1 + (avail % perCol) / 2;
  const int colW = std::max(0, (Width() - 12) / cols);
  for (int i = 0; i < n; ++i) {
    const int col = i / perCol, row = i % perCol;
    buttons_[std::size_t(i)]->SetBounds(8 + col * colW, top + row * rowH, colW, rowH);
  }
}

void TRadioGroup::SetColumns(int v) {
  v = std::clamp(v, 1, 16);
  if (v == columns_) return;
  columns_ = v;
  ArrangeButtons();
  Invalidate();
}

// A programmatic change to another item fires OnClick as a click would; deselecting (-1) and
// the values a description stores fire nothing.
void TRadioGroup::SetItemIndex(int v) {
  if (HasState(csLoading)) {
    itemIndex_ = v;
    return;
  }
  if (v < 0 || v >= int(buttons_.size())) v = -1;
  if (v == itemIndex_) return;
  itemIndex_ = v;
  updating_ = true;
  try {
    for (int i = 0; i < int(buttons_.size()); ++i) buttons_[std::size_t(i)]->SetChecked(i == v);
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  if (v >= 0) TGroupBox::Click();
}

void TRadioGroup::ButtonClicked(TRadioButton* b) {
  if (updating_) return;
  const auto it = std::find(buttons_.begin(), buttons_.end(), b);
  if (it == buttons_.end()) return;
  const int i = int(it - buttons_.begin());
  if (i == itemIndex_) return;
  itemIndex_ = i;
  TGroupBox::Click();
}

void TRadioGroup::Loaded() {
  TGroupBox::Loaded();
  ItemsChanged();
}

void TRadioGroup::BoundsChanged() {
  TGroupBox::BoundsChanged();
  ArrangeButtons();
}

void TRadioGroup::FontChanged() {
  TGroupBox::FontChanged();
  ArrangeButtons();
}

void TRadioGroup::EnabledChanged() {
  TGroupBox::EnabledChanged();
  for (TRadioButton* b : buttons_) b->SetEnabled(Enabled());
}

bool TRadioGroup::WantsKey(gdi::WORD key) const {
  return key == gdi::VK_UP || key == gdi::VK_DOWN || key == gdi::VK_LEFT || key == gdi::VK_RIGHT;
}

void TRadioGroup::KeyDown(gdi::WORD& key, TShiftState shift) {
  switch (key) {
    case gdi::VK_UP:
    case gdi::VK_LEFT:
      key = 0;
      MoveSelection(-1);
      return;
    case gdi::VK_DOWN:
    case gdi::VK_RIGHT:
      key = 0;
      MoveSelection(1);
      return;
    default:
      TGroupBox::KeyDown(key, shift);
  }
}

// The next item after the selected one (or after the focused button while nothing is selected)
// is selected and focused, wrapping at the ends.
void TRadioGroup::MoveSelection(int step) {
  const int n = int(buttons_.size());
  if (n == 0) return;
  int from = itemIndex_;
  if (from < 0)
    for (int i = 0; i < n; ++i)
      if (buttons_[std::size_t(i)]->Focused()) from = i;
  const int to = from < 0 ? (step > 0 ? 0 : n - 1) : ((from + step) % n + n) % n;
  TRadioButton* b = buttons_[std::size_t(to)];
  if (b->CanFocus() && Showing()) b->SetFocus();
  b->SetChecked(true);
}

// The focus passes on to the selected button, or the first one.
void TRadioGroup::DoEnter() {
  TGroupBox::DoEnter();
  if (buttons_.empty()) return;
  TRadioButton* b = buttons_[std::size_t(itemIndex_ >= 0 ? itemIndex_ : 0)];
  if (b->CanFocus()) b->SetFocus();
}

}  // namespace vcl
