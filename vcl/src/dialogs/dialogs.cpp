// The common dialogs: the modal form they share, the responder, and the font dialog.
#include <algorithm>
#include <cctype>
#include <charconv>
#include "dialogs/dialogs_internal.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;
using namespace dialogs_detail;

namespace {
// The one slot that all dialogs share. As a function-local static it is constructed at first use,
// so a responder can be set even during the initialisation of other statics.
TDialogResponder& Responder() {
  static TDialogResponder responder;
  return responder;
}
}  // namespace

// Replaces the previous responder. Passing an empty one turns the mechanism off, since DoShow then
// posts nothing.
void SetDialogResponder(TDialogResponder responder) {
  Responder() = std::move(responder);
}
const TDialogResponder& DialogResponder() {
  return Responder();
}

// ---------------------------------------------------------------------------------------------
// The dialog form.

namespace dialogs_detail {

const TClassInfo& TDialogForm::StaticClass() {
  static const TClassInfo info = MakeClassInfo("TDialogForm", &TForm::StaticClass(), nullptr);
  return info;
}

// The form has no owner, so it is up to the DialogFormPtr to free it. It keeps a reference to the
// dialog, which therefore has to outlive the form.
TDialogForm::TDialogForm(TCommonDialog& dialog, const std::string& caption, int width, int height)
    : TForm(nullptr), dialog_(dialog) {
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetCaption(caption);
  SetBounds(0, 0, ScreenPixels(width), ScreenPixels(height));
  // Both buttons sit in the top left corner until PlaceButtons moves them, so a dialog has to call
  // it once.
  ok_ = Add<TButton>("OkButton", this, 0, 0, 75, 25);
  ok_->SetCaption("OK");
  ok_->SetDefault(true);
  // OK carries no modal result of its own: the form closes with mrOk only if OnAccept returns true
  // or is not set. Cancel has its result attached and so does not go through OnAccept.
  ok_->OnClick = TNotifyEvent([this](TObject*) {
    if (!OnAccept || OnAccept()) SetModalResult(mrOk);
  });
  cancel_ = Add<TButton>("CancelButton", this, 0, 0, 75, 25);
  cancel_->SetCaption("Cancel");
  cancel_->SetCancel(true);
  cancel_->SetModalResult(mrCancel);
}

TLabel* TDialogForm::AddLabel(const char* name, TWinControl* parent, int left, int top, int width,
                              const std::string& text) {
  auto* l = Add<TLabel>(name, parent, left, top, width, 13);
  l->SetCaption(text);
  return l;
}

// Side by side (gapY 0) or one below the other (gapX 0).
void TDialogForm::PlaceButtons(int left, int top, int gapX, int gapY) {
  const int w = ScreenPixels(75), h = ScreenPixels(25);
  ok_->SetBounds(ScreenPixels(left), ScreenPixels(top), w, h);
  // A gap counts from the edge of OK, so the button's own size is added to it. The colour dialog's
  // 8, 212, 47, 0 puts Cancel at left 8 + 75 + 47 = 130, and the font dialog's 353, 196, 0, 8 puts
  // it at top 196 + 25 + 8 = 229.
  cancel_->SetBounds(ScreenPixels(left + (gapX ? 75 + gapX : 0)), ScreenPixels(top + (gapY ? 25 + gapY : 0)),
                     w, h);
}

bool TDialogForm::Run() {
  return ShowModal() == mrOk;
}

// Posts a message instead of calling the responder here, so that showing the form is finished
// first and the responder runs from the message loop. Nothing is posted without a responder or a
// window handle, or once the responder has run.
void TDialogForm::DoShow() {
  TForm::DoShow();
  if (responded_ || !DialogResponder() || !HandleAllocated()) return;
  if (gdi::Desktop* d = gdi::WindowDesktop(Handle())) d->PostMessageA(Handle(), CM_DIALOGRESPOND, 0, 0);
}

void TDialogForm::WndProc(TMessage& msg) {
  if (msg.Msg != CM_DIALOGRESPOND) {
    TForm::WndProc(msg);
    return;
  }
  if (responded_) return;
  // Set before the call, so that a second message handled while the responder is still running is
  // dropped.
  responded_ = true;
  // A copy: the responder may replace itself.
  const TDialogResponder responder = DialogResponder();
  // Tested again, because the responder may have been cleared between the posting and this point.
  if (responder) responder(dialog_, *this);
}

DialogFormPtr MakeDialogForm(TCommonDialog& dialog, const std::string& caption, int width, int height) {
  return DialogFormPtr(Create<TDialogForm>(dialog, caption, width, height));
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here; with b at npos the substr below would throw.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::optional<long long> ParseInteger(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  long long v = 0;
  // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over. A lone
  // "+" leaves nothing to read and fails below.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  // The error code covers missing digits and values too large for long long; the end pointer
  // catches trailing text, as in "12pt".
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace dialogs_detail

// ---------------------------------------------------------------------------------------------
// TCommonDialog

const TClassInfo& TCommonDialog::StaticClass() {
  static const TClassInfo info =
      MakeClassInfo("TCommonDialog", &TComponent::StaticClass(), nullptr,
                    {WithDefault(BoolProp("Ctl3D", &TCommonDialog::Ctl3D, &TCommonDialog::SetCtl3D), 1)});
  return info;
}

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

// ---------------------------------------------------------------------------------------------
// TFontDialog

const TClassInfo& TFontDialog::StaticClass() {
  static const TClassInfo info = [] {
    // The font is registered with a getter alone; the size limits have setters too and use 0 or
    // less for no limit, as Execute reads them.
    std::vector<TPropInfo> props{
        ObjProp("Font", TPropKind::Class, &TFontDialog::Font),
        IntProp("MinFontSize", &TFontDialog::MinFontSize, &TFontDialog::SetMinFontSize),
        IntProp("MaxFontSize", &TFontDialog::MaxFontSize, &TFontDialog::SetMaxFontSize),
    };
    return MakeClassInfo(
        "TFontDialog", &TCommonDialog::StaticClass(),
        [](TComponent* owner) -> TComponent* { return new TFontDialog(owner); }, std::move(props));
  }();
  return info;
}

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

namespace {

constexpr int kMaxPointSize = 1638;  // beyond, the pixel height no longer fits a font
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The platform's faces and the classic names, each once, sorted as a person looks for them.
std::vector<std::string> FaceNames(const std::string& current) {
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    // Names that differ only in case count as the same, and the spelling added first is kept: the
    // screen's, then the classic one, then the current font's.
    if (n.empty()) return;
    for (const std::string& have : names)
      if (SameText(have, n)) return;
    names.push_back(n);
  };
  if (Screen)
    for (const std::string& n : Screen->Fonts()) add(n);
  for (const std::string& n : gdi::ClassicFaceNames()) add(n);
  // The current face is added even if the platform does not have it, so that Execute can find and
  // select it in the list.
  add(current);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return names;
}

}  // namespace

// The controls are filled from font_, and each change rebuilds a temporary font through chosen for
// the sample. The same lambda makes the result after OK, so the sample and the result follow the
// same rules. After Cancel font_ is untouched.
bool TFontDialog::Execute() {
  const int minSize = minFontSize_ > 0 ? minFontSize_ : 1;
  // A maximum below the minimum is raised to it: with limits 20 and 10, 20 is the one size
  // accepted.
  const int maxSize = maxFontSize_ > 0 ? std::max(maxFontSize_, minSize) : kMaxPointSize;
  DialogFormPtr form = MakeDialogForm(*this, "Font", 436, 300);
  TDialogForm& f = *form;

  f.AddLabel("FaceLabel", &f, 8, 8, 180, "Font:");
  auto* faces = f.Add<TListBox>("FaceList", &f, 8, 24, 180, 160);
  for (const std::string& n : FaceNames(font_->Name())) faces->Items().Add(n);

  f.AddLabel("SizeLabel", &f, 196, 8, 60, "Size:");
  auto* sizeEdit = f.Add<TEdit>("SizeEdit", &f, 196, 24, 60, 21);
  auto* sizeList = f.Add<TListBox>("SizeList", &f, 196, 48, 60, 136);
  for (int s : kSizes)
    if (s >= minSize && s <= maxSize) sizeList->Items().Add(std::to_string(s));

  auto* styles = f.Add<TGroupBox>("StyleGroup", &f, 264, 8, 164, 106);
  styles->SetCaption("Style");
  const char* checkNames[] = {"BoldCheck", "ItalicCheck", "UnderlineCheck", "StrikeOutCheck"};
  const char* checkCaptions[] = {"Bold", "Italic", "Underline", "Strikeout"};
  TCheckBox* checks[4];
  for (int i = 0; i < 4; ++i) {
    checks[i] = f.Add<TCheckBox>(checkNames[i], styles, 10, 20 + i * 20, 140, 17);
    checks[i]->SetCaption(checkCaptions[i]);
    // The loop index doubles as the TFontStyle value here and in chosen, so the names and captions
    // above must stay in the order of that enumeration.
    checks[i]->SetChecked(font_->Style().Contains(TFontStyle(i)));
  }

  auto* sampleGroup = f.Add<TGroupBox>("SampleGroup", &f, 8, 192, 336, 100);
  sampleGroup->SetCaption("Sample");
  auto* sample = f.Add<TLabel>("Sample", sampleGroup, 10, 18, 316, 74);
  sample->SetCaption("AaBbYyZz");
  f.PlaceButtons(353, 196, 0, 8);

  // Kept as text, so that chosen can tell whether the user has changed the size.
  const std::string initialSize = std::to_string(font_->Size());
  auto parseSize = [&]() -> std::optional<int> {
    const auto v = ParseInteger(sizeEdit->Text());
    // The limits are compared as long long, before the conversion to int, so a huge number is
    // refused rather than cut down.
    if (!v || *v < minSize || *v > maxSize) return std::nullopt;
    return int(*v);
  };
  // The choice as a font: the dialog's font with the chosen face, size and style.
  auto chosen = [&](TFont& out) {
    // Starts from a copy of font_, so what the dialog has no control for is carried over. With no
    // face selected the name stays too.
    out.Assign(font_.get());
    if (faces->ItemIndex() >= 0) out.SetName(faces->Items().Get(faces->ItemIndex()));
    // An unchanged size is not set again, which leaves the size exactly as Assign copied it. A
    // size that does not parse is passed over as well, so the sample keeps the original size while
    // the user types.
    if (Trim(sizeEdit->Text()) != initialSize)
      if (auto s = parseSize()) out.SetSize(*s);
    // The set starts empty, so clearing a check box really removes that style.
    TFontStyles st;
    for (int i = 0; i < 4; ++i)
      if (checks[i]->Checked()) st.Include(TFontStyle(i));
    out.SetStyle(st);
  };
  auto updateSample = [&] {
    TFont font;
    chosen(font);
    sample->SetFont(&font);
  };

  faces->OnClick = TNotifyEvent([&](TObject*) { updateSample(); });
  // Picking a size only writes the text; the change handler of the text box then updates the
  // sample.
  sizeList->OnClick = TNotifyEvent([&](TObject*) {
    if (sizeList->ItemIndex() >= 0) sizeEdit->SetText(sizeList->Items().Get(sizeList->ItemIndex()));
  });
  sizeEdit->OnChange = TNotifyEvent([&](TObject*) {
    // The list follows the typed size: "12" selects its row, while 13 is a valid size without a
    // row and leaves none selected.
    sizeList->SetItemIndex(sizeList->Items().IndexOf(Trim(sizeEdit->Text())));
    updateSample();
  });
  for (TCheckBox* c : checks) c->OnClick = TNotifyEvent([&](TObject*) { updateSample(); });

  faces->SetItemIndex(faces->Items().IndexOf(font_->Name()));
  sizeEdit->SetText(initialSize);
  updateSample();
  f.SetActiveControl(faces);

  f.OnAccept = [&] {
    // The size is checked even if it was not touched, so a font of size 8 in a dialog with a
    // minimum of 10 has to be changed before OK works.
    if (parseSize()) return true;
    MessageBox("Size must be between " + std::to_string(minSize) + " and " + std::to_string(maxSize) + ".",
               "Font", MB_OK);
    sizeEdit->SetFocus();
    return false;
  };
  if (!f.Run()) return false;
  // The form is closed but still exists until this function returns, so chosen can still read its
  // controls.
  TFont result;
  chosen(result);
  font_->Assign(&result);
  return true;
}

}  // namespace vcl
