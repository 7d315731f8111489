// Standard controls drawn in a plain classic look: buttons, check and radio buttons, labels,
// edits, list boxes, group boxes, radio groups and images.
#pragma once
#include <memory>
#include <string>
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/forms.h"

namespace vcl {

// A push button: clicked by the mouse (press and release inside), and by Space or Enter while it
// has the focus. Default: Enter on its form presses it; Cancel: Escape does. A ModalResult other
// than mrNone is given to its form when clicked.
class TButton : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TButton)
 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void KeyUp(gdi::WORD& key, TShiftState shift) override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

 private:
  bool default_ = false, cancel_ = false, pressed_ = false;
  TModalResult modalResult_ = mrNone;
};

class TCheckBox : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TCheckBox)
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);  // fires OnClick when it changes
 protected:
  void Paint() override;
  void Click() override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;

 private:
  bool checked_ = false;
};

class TRadioButton : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TRadioButton)
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const { return checked_; }
  // Checking one unchecks its siblings; OnClick fires when it becomes checked.
  void SetChecked(bool v);
 protected:
  void Paint() override;
  void Click() override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;

 private:
  bool checked_ = false;
};

class TLabel : public TGraphicControl {
  NIMBHINT_DECLARE_CLASS(TLabel)
 public:
  explicit TLabel(TComponent* owner);
  void Paint() override;
};

// A one-line text box.
class TEdit : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TEdit)
 public:
  explicit TEdit(TComponent* owner);
  TNotifyEvent OnChange;
 protected:
  void Paint() override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void TextChanged() override;
};

// A list of strings with one selected item.
class TListBox : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TListBox)
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;
  TStrings& Items() { return *items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int v);  // scrolls it into view; OnClick when it changes
  int TopIndex() const { return topIndex_; }
  int ItemHeight() const;
  TNotifyEvent OnDblClick;
 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  bool WantsKey(gdi::WORD key) const override;

 private:
  std::unique_ptr<TStringList> items_;
  int itemIndex_ = -1, topIndex_ = 0;
  std::uint64_t lastClickTime_ = 0;
};

class TGroupBox : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TGroupBox)
 public:
  explicit TGroupBox(TComponent* owner);
 protected:
  void Paint() override;  // a frame with the caption in its top edge
};

// A group box with one radio button per item. ItemIndex is -1 until an item is selected;
// selecting an item sets ItemIndex and then fires OnClick, only when the selection changes; a
// click on the frame or the caption fires nothing. The radio buttons have ParentShowHint and
// ShowHint false, so over them the group's own hint shows.
class TRadioGroup : public TGroupBox {
  NIMBHINT_DECLARE_CLASS(TRadioGroup)
 public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;
  TStrings& Items() { return *items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int v);
  int Columns() const { return columns_; }
  void SetColumns(int v);
  int ButtonCount() const { return int(buttons_.size()); }
  TRadioButton* Buttons(int i) const { return buttons_.at(std::size_t(i)); }

 protected:
  void Loaded() override;
  void BoundsChanged() override;
  bool WantsKey(gdi::WORD key) const override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;

 private:
  void ItemsChanged();
  void ArrangeButtons();
  void ButtonClicked(TRadioButton* b);
  std::unique_ptr<TStringList> items_;
  std::vector<TRadioButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

// Shows a picture (empty by default).
class TImage : public TGraphicControl {
  NIMBHINT_DECLARE_CLASS(TImage)
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  TPicture& Picture() { return *picture_; }
  void SetPicture(TPicture* p) { picture_->Assign(p); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  void Paint() override;  // the picture; a dashed frame at design time only

 private:
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false, center_ = false;
};

}  // namespace vcl
