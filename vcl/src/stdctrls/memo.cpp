// TMemo: lines of text in a sunken box.
#include <algorithm>

#include "nimbhint/vcl/stdctrls.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;

namespace {

// Holds text as a string list and edits it at the end: typing extends the last line, Enter appends
// one and Backspace shortens or removes the last. These edits go through lines_, whose change
// event leads to LinesChanged, which repaints and passes the event on. No caret position is
// stored; Paint derives it from the last line. Paint also measures the lines afresh each time and
// shifts them up when they are taller than the box, so the end of the text stays in view.
constexpr const char* kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* kScrollNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
constexpr int kMargin = 2;  // pixels between the edge and the text

int TextLength(const TStrings& lines) {
  std::size_t n = 0;
  // Each break between lines counts as two characters, as CR LF would: "ab" and "c" give 2 + 1 + 2
  // = 5.
  for (int i = 0; i < lines.Count(); ++i) n += lines.Get(i).size() + (i ? 2 : 0);
  return int(n);
}

}  // namespace

const TClassInfo& TMemo::StaticClass() {
  using C = TMemo;
  static const TClassInfo info = MakeClassInfo(
      "TMemo", &TCustomControl::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TMemo(owner); },
      {
          WithDefault(EnumProp("Alignment", kAlignmentNames, &C::Alignment, &C::SetAlignment), taLeftJustify),
          ObjProp("Lines", TPropKind::Strings, &C::Lines),
          WithDefault(IntProp("MaxLength", &C::MaxLength, &C::SetMaxLength), 0),
          ParentColorProp(false),
          WithDefault(BoolProp("ReadOnly", &C::ReadOnly, &C::SetReadOnly), 0),
          WithDefault(EnumProp("ScrollBars", kScrollNames, &C::ScrollBars, &C::SetScrollBars), ssNone),
          TabStopProp(true),
          WithDefault(BoolProp("WantReturns", &C::WantReturns, &C::SetWantReturns), 1),
          WithDefault(BoolProp("WantTabs", &C::WantTabs, &C::SetWantTabs), 0),
          WithDefault(BoolProp("WordWrap", &C::WordWrap, &C::SetWordWrap), 1),
          EventProp("OnChange", &C::OnChange),
      });
  return info;
}

TMemo::TMemo(TComponent* owner) : TCustomControl(owner), lines_(std::make_unique<TStringList>()) {
  SetBounds(0, 0, 185, 89);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  lines_->OnChange = TNotifyEvent([this](TObject*) { LinesChanged(); });
}

TMemo::~TMemo() {
  // Marks the control as being destroyed first, which LinesChanged checks before it fires
  // OnChange; then the handler that captures this is removed.
  Destroying();
  lines_->OnChange = TNotifyEvent();
}

void TMemo::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Invalidate();
}

void TMemo::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  Invalidate();
}

void TMemo::LinesChanged() {
  Invalidate();
  // Filling the lines while a form loads repaints but does not report a change by the user or the
  // program.
  if (!HasState(csLoading) && !HasState(csDestroying)) OnChange(this);
}

bool TMemo::WantsKey(gdi::WORD key) const {
  // Enter and Tab are claimed when their options are on; otherwise the base class decides, so they
  // can keep their usual role in a dialog.
  return (key == gdi::VK_RETURN && wantReturns_) || (key == gdi::VK_TAB && wantTabs_) ||
         TCustomControl::WantsKey(key);
}

void TMemo::KeyPress(char& key) {
  const auto ch = static_cast<unsigned char>(key);
  if (readOnly_ || !Enabled()) return;
  const bool tab = ch == '\t' && wantTabs_;
  // Enter and Backspace also arrive as control characters, but KeyDown edits for them. Returning
  // here leaves key as it was, while a character that is taken sets it to 0.
  if ((ch < 32 && !tab) || ch == 127) return;
  // A limit of 0 means none. Text that is already at the limit refuses one more character.
  if (maxLength_ && TextLength(*lines_) >= maxLength_) return;
  if (lines_->Count() == 0)
    lines_->Add(std::string(1, key));
  else
    lines_->Put(lines_->Count() - 1, lines_->Get(lines_->Count() - 1) + key);
  key = 0;
}

void TMemo::KeyDown(gdi::WORD& key, TShiftState shift) {
  if (readOnly_ || !Enabled()) return TCustomControl::KeyDown(key, shift);
  if (key == gdi::VK_RETURN && wantReturns_) {
    // A break costs two characters: with a limit of 10, Enter works at length 8 and is refused at
    // 9.
    if (maxLength_ && TextLength(*lines_) + 2 > maxLength_) return;
    // An empty memo needs two lines to show a break, one before it and one after, so the first is
    // added here. Each Add raises its own change event.
    if (lines_->Count() == 0) lines_->Add("");
    lines_->Add("");
    key = 0;
  } else if (key == gdi::VK_BACK && lines_->Count() > 0) {
    const int last = lines_->Count() - 1;
    std::string s = lines_->Get(last);
    // Backspace on an empty last line removes the line itself, which puts the end of the text back
    // on the line above.
    if (s.empty())
      lines_->Delete(last);
    else
      lines_->Put(last, s.substr(0, s.size() - 1));
    key = 0;
  } else {
    TCustomControl::KeyDown(key, shift);
  }
}

void TMemo::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  SunkenEdge(c, r);
  FillSolid(c, r, Color());
  c.Font().Assign(&Font());
  const TRect text = Inflate(r, -kMargin, -kMargin);
  // A box too small for its edge and margins has no room for text, so measuring and clipping are
  // skipped.
  if (text.Right <= text.Left || text.Bottom <= text.Top) return;
  const gdi::UINT format = (alignment_ == taCenter         ? gdi::DT_CENTER
                            : alignment_ == taRightJustify ? gdi::DT_RIGHT
                                                           : gdi::DT_LEFT) |
                           gdi::DT_EXPANDTABS | gdi::DT_NOPREFIX |
                           (wordWrap_ ? gdi::DT_WORDBREAK : gdi::DT_SINGLELINE);
  // Each line's height as drawn; the last lines stay in view.
  const int lineHeight = c.TextHeight("Wg");
  std::vector<int> heights;
  int total = 0;
  for (int i = 0; i < lines_->Count(); ++i) {
    int h = lineHeight;
    // Just wrapped, non-empty lines can need more than one row. The others take the plain line
    // height, which also gives empty lines their space.
    if (wordWrap_ && !lines_->Get(i).empty()) {
      const TRect e = CaptionExtent(c, {text.Left, 0, text.Right, 0}, lines_->Get(i), format);
      h = std::max(lineHeight, e.Bottom - e.Top);
    }
    heights.push_back(h);
    total += h;
  }
  // Text that fits starts at the top. When 130 pixels of lines meet a box of 80, drawing starts 50
  // pixels above it, so the last line ends at the bottom.
  int y = text.Top - std::max(0, total - (text.Bottom - text.Top));
  const int saved = gdi::SaveDC(c.Handle());
  gdi::HRGN clip = gdi::CreateRectRgn(text.Left, text.Top, text.Right, text.Bottom);
  gdi::SelectClipRgn(c.Handle(), clip);
  gdi::DeleteObject(clip);
  for (int i = 0; i < lines_->Count(); ++i) {
    // Lines wholly above the box are not drawn, but y still advances past them to keep the rest in
    // place.
    if (y + heights[std::size_t(i)] > text.Top)
      DrawCaption(c, {text.Left, y, text.Right, y + heights[std::size_t(i)]}, lines_->Get(i), format,
                  Enabled(), Font().Color());
    y += heights[std::size_t(i)];
  }
  // The caret after the last character, when that line is drawn on one row.
  if (Focused() && !readOnly_) {
    const std::string last = lines_->Count() ? lines_->Get(lines_->Count() - 1) : std::string();
    const int width = c.TextWidth(last);
    // After the loop y is the bottom of the last line, so its own height leads back to its top.
    const int top = lines_->Count() ? y - heights.back() : text.Top;
    if (alignment_ == taLeftJustify && width < text.Right - text.Left)
      FillSolid(c, {text.Left + width, top, text.Left + width + 1, top + lineHeight}, Font().Color());
  }
  gdi::RestoreDC(c.Handle(), saved);
}

}  // namespace vcl
