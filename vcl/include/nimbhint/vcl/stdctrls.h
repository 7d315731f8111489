// Standard controls drawn in a plain classic look: buttons, check and radio buttons, labels,
// edits, list boxes, group boxes, radio groups and images.
#pragma once
#include <memory>
#include <string>
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/forms.h"
#include "nimbhint/vcl/pictures.h"
#include "nimbhint/vcl/strings.h"

namespace vcl {

// A push button: clicked by the mouse (press and release inside), and by Space or Enter while it
// has the focus. Default: Enter on its form presses it; Cancel: Escape does. A ModalResult other
// than mrNone is given to its form when clicked.
class TButton : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TButton)
 public:
  explicit TButton(TComponent* owner);
  ~TButton() override;
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  // Gives ModalResult to the form, then runs OnClick.
  void Click() override;
  // Moving to another form moves the Default and Cancel registrations along.
  void SetParent(TWinControl* parent) override;
  bool Pressed() const { return pressed_; }  // drawn pushed in (mouse held inside, Space held)

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void KeyUp(gdi::WORD& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;
  // Whether the button is drawn as the one Enter presses: it has the focus, or it is the form's
  // default button while no other button has it.
  bool ShowsDefaultFrame();

 private:
  void Register(bool on);
  void SetPressed(bool v);
  bool default_ = false, cancel_ = false, pressed_ = false;
  bool tracking_ = false;  // left button went down on the button and is still held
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
  void Click() override;  // toggles
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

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
  void Click() override;  // checks it
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // Arrow keys inside a radio group move the group's selection.
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

 private:
  bool checked_ = false;
};

class TLabel : public TGraphicControl {
  NIMBHINT_DECLARE_CLASS(TLabel)
 public:
  explicit TLabel(TComponent* owner);
  // A transparent label leaves its parent's background; an opaque one fills with Color.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  void Paint() override;

 private:
  bool transparent_ = false, wordWrap_ = false;
};

// A one-line text box.
class TEdit : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TEdit)
 public:
  explicit TEdit(TComponent* owner);
  TNotifyEvent OnChange;  // after every change of Text
  // The caret stands before character CaretPos (0..length); a new Text puts it at the end.
  int CaretPos() const { return caret_; }
  void SetCaretPos(int v);
  int MaxLength() const { return maxLength_; }  // 0: no limit
  void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void TextChanged() override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

 private:
  void Replace(std::string text, int caret);
  int caret_ = 0;
  int scroll_ = 0;  // pixels of text scrolled off the left edge
  bool placingCaret_ = false;
  int maxLength_ = 0;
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
  void SetTopIndex(int v);
  int ItemHeight() const;
  int VisibleRows() const;  // whole rows that fit
  int ItemAtPos(TPoint p) const;  // -1 outside the items
  TNotifyEvent OnDblClick;
  void WndProc(TMessage& msg) override;

 protected:
  void Paint() override;
  // OnClick fires from SetItemIndex when the selection changes, not for every click.
  void Click() override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  bool WantsKey(gdi::WORD key) const override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }
  void FontChanged() override;

 private:
  void ItemsChanged();
  bool HasScrollStrip() const;
  std::unique_ptr<TStringList> items_;
  int itemIndex_ = -1, topIndex_ = 0;
  mutable int itemHeight_ = 0;  // measured on first use after a font change
  bool doubleClick_ = false;  // the press being handled is the second of a double click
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
// click on the frame or the caption fires nothing. Setting ItemIndex to another item in code
// fires OnClick too, as a click would (setting -1, or the value a description stores, does not).
// The radio buttons, owned by the group and nameless, have ParentShowHint and ShowHint false, so
// over them the group's own hint shows. Items are laid out column-major in Columns columns below
// the caption. A change of Items rebuilds the buttons; an ItemIndex past the new end becomes -1.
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
  void FontChanged() override;
  void EnabledChanged() override;
  bool WantsKey(gdi::WORD key) const override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  void DoEnter() override;
  // A click on the frame or the caption fires nothing; OnClick comes from a changed selection.
  void Click() override {}

 private:
  friend class TRadioButton;  // passes the group's arrow keys on
  void MoveSelection(int step);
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
  // Where the picture is drawn in client coordinates (empty when there is none).
  TRect DestRect() const;

 private:
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false, center_ = false;
};

// ---------------------------------------------------------------------------------------------
// Panels, bevels, memos and static text.

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
// A panel's or a static text's own border (the form's border styles are TFormBorderStyle).
enum TControlBorder : std::uint8_t { cbNone, cbSingle, cbSunken };
enum TBevelShape : std::uint8_t {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
enum TBevelStyle : std::uint8_t { bsLowered, bsRaised };
enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// A container with an outer and an inner bevel, a border between them, and its caption in the
// middle (Alignment across, always centred down).
class TPanel : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TPanel)
 public:
  explicit TPanel(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel v);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel v);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int v);  // 1 or more
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int v);  // 0 or more
  // cbNone or cbSingle (a black line around everything).
  TControlBorder BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TControlBorder v);
  // Where the bevels and the border leave room for children and the caption.
  TRect InnerRect() const;

 protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }

 private:
  TAlignment alignment_ = taCenter;
  TPanelBevel bevelInner_ = bvNone, bevelOuter_ = bvRaised;
  int bevelWidth_ = 1, borderWidth_ = 0;
  TControlBorder borderStyle_ = cbNone;
};

// A 3-D box, frame or line.
class TBevel : public TGraphicControl {
  NIMBHINT_DECLARE_CLASS(TBevel)
 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape v);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle v);
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

// Lines of text in a sunken box. Typing adds at the end of the text (Enter starts a line when
// WantReturns, Backspace takes the last character) unless ReadOnly; the view shows the last
// lines when they do not all fit.
class TMemo : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TMemo)
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;
  TStrings& Lines() { return *lines_; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool v) { wantReturns_ = v; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v) { wantTabs_ = v; }
  int MaxLength() const { return maxLength_; }  // characters of all lines; 0: no limit
  void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
  // Kept and stored; the memo draws no scroll bars.
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle v) { scrollBars_ = v; }
  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void KeyPress(char& key) override;
  void KeyDown(gdi::WORD& key, TShiftState shift) override;
  bool WantsKey(gdi::WORD key) const override;
  void DoEnter() override { Invalidate(); }
  void DoExit() override { Invalidate(); }

 private:
  void LinesChanged();
  std::unique_ptr<TStringList> lines_;
  TAlignment alignment_ = taLeftJustify;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true, readOnly_ = false, wantReturns_ = true, wantTabs_ = false;
  int maxLength_ = 0;
};

// A caption in a window of its own, with an optional border; AutoSize fits the window to the
// caption (single line).
class TStaticText : public TCustomControl {
  NIMBHINT_DECLARE_CLASS(TStaticText)
 public:
  explicit TStaticText(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TControlBorder BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TControlBorder v);
  // & marks the next character as the accelerator (underlined) unless this is false.
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);

 protected:
  void Loaded() override;
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;

 private:
  void Fit();
  std::string Shown(std::size_t& accel) const;
  TAlignment alignment_ = taLeftJustify;
  TControlBorder borderStyle_ = cbNone;
  bool autoSize_ = true, showAccelChar_ = true;
};

}  // namespace vcl
