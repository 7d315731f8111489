// The common dialogs answered through the dialog responder and through input on the headless
// desktop: confirm, cancel, initial values, the picture dialog's folders, filter and preview.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "nimbhint/vcl.h"
#include "vcl_fixture.h"

namespace vcltest {
namespace {

namespace fs = std::filesystem;

// Drives the common dialogs with no user present and checks what they show, accept and hand back.
// A test stores a callback through Respond; Execute shows the dialog, calls the callback with the
// dialog and its form, and then runs the modal loop until the dialog ends. The callback finds
// controls by name, changes them and presses OkButton or CancelButton, or leaves the dialog open
// so that injected input or a posted message ends it. OpenDialogTest adds a folder of known files
// on disk. The responder and the idle hook outlast a single Execute, so TearDown clears both.
class DialogsTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = MakeForm(100, 100, 585, 275);
  }
  void TearDown() override {
    // Both callbacks may hold references to locals of a test body that has already returned, and
    // the responder also holds this fixture. They are cleared before the base tear-down so that
    // nothing can call them while it runs.
    SetDialogResponder(nullptr);
    desktop_->SetIdleHook(nullptr);
    VclTest::TearDown();
  }

  template <class T>
  static T* Find(TCustomForm& form, const char* name) {
    // The cast gives null both for a missing name and for a control of another type, and the check
    // fails in both cases. It is EXPECT, since ASSERT cannot be used in a function that returns a
    // value, so the test goes on and the null reaches the caller.
    auto* c = dynamic_cast<T*>(form.FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static void Ok(TCustomForm& form) {
    if (auto* b = Find<TButton>(form, "OkButton")) b->Click();
  }
  static void Cancel(TCustomForm& form) {
    if (auto* b = Find<TButton>(form, "CancelButton")) b->Click();
  }
  static void SetText(TCustomForm& form, const char* name, const std::string& text) {
    if (auto* e = Find<TEdit>(form, name)) e->SetText(text);
  }
  // Answers with `act` and counts the calls.
  void Respond(std::function<void(TCommonDialog&, TCustomForm&)> act) {
    // Each call replaces the former responder. The closure keeps its own copy of act, so a lambda
    // passed as a temporary stays usable, but locals that act captures by reference must live
    // until Execute returns. responses_ is not reset here and adds up over the responders of one
    // test.
    SetDialogResponder([this, act](TCommonDialog& d, TCustomForm& f) {
      ++responses_;
      act(d, f);
    });
  }

  TForm* form_ = nullptr;
  int responses_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The responder and the modal loop.

TEST_F(DialogsTest, ResponderRunsOnceWithTheDialogShownAndModal) {
  auto* dlg = new TColorDialog(form_);
  bool shown = false, modal = false, mainDisabled = false;
  Respond([&](TCommonDialog& d, TCustomForm& f) {
    EXPECT_EQ(&d, dlg);
    // HandleAllocated is tested before Handle is read, because asking a VCL control for its handle
    // creates the window. The three tests cover the form's own flag, the existence of its window
    // and the desktop's view of it.
    shown = f.Visible() && f.HandleAllocated() && gdi::IsWindowVisible(f.Handle());
    modal = Application->ModalLevel() > 0;
    mainDisabled = !gdi::IsWindowEnabled(form_->Handle());
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(responses_, 1);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(mainDisabled) << "the other forms wait while the dialog is up";
  EXPECT_TRUE(gdi::IsWindowEnabled(form_->Handle()));
  EXPECT_EQ(Application->ModalLevel(), 0);
  EXPECT_EQ(dlg->Color(), clBlack);
}

TEST_F(DialogsTest, WithoutAResponderAHeadlessDialogEndsCancelled) {
  auto* dlg = new TFontDialog(form_);
  const std::string name = dlg->Font().Name();
  EXPECT_FALSE(dlg->Execute()) << "no input can come: the loop ends and the dialog cancels";
  EXPECT_EQ(dlg->Font().Name(), name);
  EXPECT_EQ(Application->ModalLevel(), 0);
}

TEST_F(DialogsTest, ADialogTheResponderLeavesOpenIsAnsweredByInput) {
  auto* dlg = new TColorDialog(form_);
  // The responder types a value but sets no result, so Execute goes on into the modal loop.
  // $00FF00 has only the green byte set, which gives RGB(0, 255, 0).
  Respond([](TCommonDialog&, TCustomForm& f) { SetText(f, "CustomEdit", "$00FF00"); });
  // The keys come from the idle hook, as a scripted run feeds them.
  std::vector<gdi::UINT> keys{gdi::VK_RETURN};
  // Each call feeds one key, pressed and released, and returns true to say that there is input to
  // handle. The key is erased so that it is sent once; with the list empty the hook returns false.
  desktop_->SetIdleHook([&] {
    if (keys.empty()) return false;
    desktop_->InjectKey(keys.front(), true);
    desktop_->InjectKey(keys.front(), false);
    keys.erase(keys.begin());
    return true;
  });
  EXPECT_TRUE(dlg->Execute()) << "Enter reaches the default button";
  EXPECT_EQ(dlg->Color(), RGB(0, 255, 0));

  // The hook still refers to this vector, so refilling it is enough for a second run. The text
  // typed next is valid and would give red, so the green that remains shows that Escape takes
  // nothing.
  keys = {gdi::VK_ESCAPE};
  Respond([](TCommonDialog&, TCustomForm& f) { SetText(f, "CustomEdit", "$0000FF"); });
  EXPECT_FALSE(dlg->Execute()) << "Escape cancels";
  EXPECT_EQ(dlg->Color(), RGB(0, 255, 0));
}

TEST_F(DialogsTest, ClosingTheDialogCancels) {
  auto* dlg = new TColorDialog(form_);
  Respond([](TCommonDialog&, TCustomForm& f) {
    SetText(f, "CustomEdit", "$123456");
    // Posted, not sent, so the message waits in the queue until the responder has returned and the
    // modal loop fetches it. The valid text typed before it shows that closing discards a usable
    // choice.
    gdi::WindowDesktop(f.Handle())->PostMessageA(f.Handle(), gdi::WM_CLOSE, 0, 0);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(dlg->Color(), clBlack);
}

TEST_F(DialogsTest, DialogsAreModalFormsOfTheClassLibrarysControls) {
  auto* dlg = new TFontDialog(form_);
  Respond([&](TCommonDialog&, TCustomForm& f) {
    EXPECT_EQ(f.BorderStyle(), bsDialog);
    EXPECT_EQ(f.DefaultButton, f.FindComponent("OkButton"));
    EXPECT_EQ(f.CancelButton, f.FindComponent("CancelButton"));
    // Over the main form.
    const TRect main = form_->BoundsRect(), r = f.BoundsRect();
    // Left plus right is twice the centre, so comparing sums avoids a division. A difference below
    // 4 means that the two centres lie less than 2 pixels apart.
    EXPECT_LT(std::abs((r.Left + r.Right) - (main.Left + main.Right)), 4);
    EXPECT_LT(std::abs((r.Top + r.Bottom) - (main.Top + main.Bottom)), 4);
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
}

// ---------------------------------------------------------------------------------------------
// The font dialog.

TEST_F(DialogsTest, FontDialogStartsFromItsFont) {
  auto* dlg = new TFontDialog(form_);
  dlg->Font().SetName("Courier New");
  dlg->Font().SetSize(12);
  dlg->Font().SetStyle({fsItalic, fsStrikeOut});
  Respond([](TCommonDialog&, TCustomForm& f) {
    auto* faces = Find<TListBox>(f, "FaceList");
    // A failed ASSERT returns from this lambda only. The dialog then stays open, and with no input
    // to come Execute ends it as cancelled.
    ASSERT_GE(faces->ItemIndex(), 0);
    EXPECT_EQ(faces->Items().Get(faces->ItemIndex()), "Courier New");
    for (const char* face : {"Arial", "Courier New", "MS Sans Serif", "System", "Times New Roman"})
      EXPECT_GE(faces->Items().IndexOf(face), 0) << face;
    EXPECT_EQ(Find<TEdit>(f, "SizeEdit")->Text(), "12");
    EXPECT_FALSE(Find<TCheckBox>(f, "BoldCheck")->Checked());
    EXPECT_TRUE(Find<TCheckBox>(f, "ItalicCheck")->Checked());
    EXPECT_FALSE(Find<TCheckBox>(f, "UnderlineCheck")->Checked());
    EXPECT_TRUE(Find<TCheckBox>(f, "StrikeOutCheck")->Checked());
    auto* sample = Find<TLabel>(f, "Sample");
    EXPECT_EQ(sample->Font().Name(), "Courier New");
    EXPECT_EQ(sample->Font().Size(), 12);
    // The sample follows the choice.
    Find<TCheckBox>(f, "BoldCheck")->SetChecked(true);
    SetText(f, "SizeEdit", "20");
    EXPECT_TRUE(sample->Font().Style().Contains(fsBold));
    EXPECT_EQ(sample->Font().Size(), 20);
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(responses_, 1);
}

TEST_F(DialogsTest, FontDialogConfirmTakesNameSizeAndStyleAndKeepsColourAndCharset) {
  auto* dlg = new TFontDialog(form_);
  // Neither value is a new font's default, so a dialog that rebuilt the font from its controls
  // alone would lose them and fail the checks at the end.
  dlg->Font().SetColor(clMaroon);
  dlg->Font().SetCharset(ANSI_CHARSET);
  Respond([](TCommonDialog&, TCustomForm& f) {
    auto* faces = Find<TListBox>(f, "FaceList");
    faces->SetItemIndex(faces->Items().IndexOf("Times New Roman"));
    SetText(f, "SizeEdit", "14");
    Find<TCheckBox>(f, "BoldCheck")->SetChecked(true);
    Find<TCheckBox>(f, "UnderlineCheck")->SetChecked(true);
    Ok(f);
  });
  EXPECT_TRUE(dlg->Execute());
  EXPECT_EQ(dlg->Font().Name(), "Times New Roman");
  EXPECT_EQ(dlg->Font().Size(), 14);
  EXPECT_EQ(dlg->Font().Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(dlg->Font().Color(), clMaroon);
  EXPECT_EQ(dlg->Font().Charset(), ANSI_CHARSET);
}

TEST_F(DialogsTest, FontDialogCancelLeavesTheFontAndAnUnchangedSizeKeepsTheHeight) {
  auto* dlg = new TFontDialog(form_);
  // -11 is 8 points at 96 pixels per inch: 8 * 96 / 72 = 10.67, rounded to 11 and negative as a
  // character height.
  ASSERT_EQ(dlg->Font().Height(), -11);
  Respond([](TCommonDialog&, TCustomForm& f) {
    auto* faces = Find<TListBox>(f, "FaceList");
    faces->SetItemIndex(faces->Items().IndexOf("Arial"));
    SetText(f, "SizeEdit", "30");
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(dlg->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(dlg->Font().Height(), -11);

  Respond([](TCommonDialog&, TCustomForm& f) {
    auto* faces = Find<TListBox>(f, "FaceList");
    faces->SetItemIndex(faces->Items().IndexOf("Arial"));
    Ok(f);
  });
  EXPECT_TRUE(dlg->Execute());
  EXPECT_EQ(dlg->Font().Name(), "Arial");
  EXPECT_EQ(dlg->Font().Height(), -11) << "the size was not touched";
}

TEST_F(DialogsTest, FontDialogRefusesSizesOutsideItsLimits) {
  struct Case {
    int minSize, maxSize;
    const char* text;
    bool accepted;
  };
  // A limit of 0 means no limit on that side, but the size must still be at least 1. Limits are
  // inclusive: with a minimum of 8, 7 is refused and 8 passes; with a maximum of 20, 21 is refused
  // and 20 passes. Blanks around the number are ignored, but the rest must be a whole number, so
  // 12pt and the empty text fail. 99999999999, too large for a 32-bit int, is refused and not cut
  // down.
  const Case cases[] = {
      {0, 0, "1", true},
      {0, 0, "0", false},
      {0, 0, "-3", false},
      {0, 0, "12pt", false},
      {0, 0, "", false},
      {8, 0, "7", false},
      {8, 0, "8", true},
      {0, 20, "21", false},
      {0, 20, "20", true},
      {6, 10, " 9 ", true},
      {0, 0, "99999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("size '") + c.text + "' limits " + std::to_string(c.minSize) + ".." +
                 std::to_string(c.maxSize));
    auto* dlg = new TFontDialog(form_);
    dlg->SetMinFontSize(c.minSize);
    dlg->SetMaxFontSize(c.maxSize);
    bool closedByOk = false;
    Respond([&](TCommonDialog&, TCustomForm& f) {
      SetText(f, "SizeEdit", c.text);
      Ok(f);
      // Click returns with the form still open after a refusal. The result is noted first, because
      // the Cancel that follows, needed to end Execute, changes it.
      closedByOk = f.ModalResult() == mrOk;
      if (!closedByOk) Cancel(f);
    });
    EXPECT_EQ(dlg->Execute(), c.accepted);
    EXPECT_EQ(closedByOk, c.accepted);
    if (c.accepted) {
      // stoi skips the leading blank and stops at the trailing one, so ' 9 ' gives 9. Refused rows
      // must not get here, as stoi throws on the empty text.
      EXPECT_EQ(dlg->Font().Size(), std::stoi(c.text));
    }
    delete dlg;
  }
}

// ---------------------------------------------------------------------------------------------
// The colour dialog.

TEST_F(DialogsTest, ColorDialogStartsBlackAndShowsItsColour) {
  auto* dlg = new TColorDialog(form_);
  EXPECT_EQ(dlg->Color(), clBlack);
  std::string text;
  bool blackSwatchIsBlack = false;
  Respond([&](TCommonDialog&, TCustomForm& f) {
    text = Find<TEdit>(f, "CustomEdit")->Text();
    // Swatches are numbered from 0 in rows of eight, so 40 = 5 * 8 is the first of the sixth row.
    blackSwatchIsBlack = Find<TControl>(f, "BasicColor40")->Color() == clBlack;
    for (int i = 0; i < 48; ++i) EXPECT_NE(f.FindComponent("BasicColor" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(f.FindComponent("BasicColor48"), nullptr);
    EXPECT_EQ(Find<TControl>(f, "ColorSample")->Color(), clBlack);
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(text, "$000000");
  EXPECT_TRUE(blackSwatchIsBlack);

  // RGB puts red in the low byte: 0x12, 0x34, 0x56 becomes 0x563412, and the edit box shows that
  // number as six hexadecimal digits.
  dlg->SetColor(RGB(0x12, 0x34, 0x56));
  Respond([&](TCommonDialog&, TCustomForm& f) {
    text = Find<TEdit>(f, "CustomEdit")->Text();
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(text, "$563412") << "blue, green, red";
  EXPECT_EQ(dlg->Color(), RGB(0x12, 0x34, 0x56));
}

TEST_F(DialogsTest, ColorDialogConfirmsASwatchOrACustomValue) {
  auto* dlg = new TColorDialog(form_);
  TColor swatch = clNone;
  Respond([&](TCommonDialog&, TCustomForm& f) {
    auto* s = Find<TButton>(f, "BasicColor9");
    swatch = s->Color();
    s->Click();
    EXPECT_EQ(Find<TControl>(f, "ColorSample")->Color(), swatch);
    Ok(f);
  });
  EXPECT_TRUE(dlg->Execute());
  EXPECT_EQ(dlg->Color(), swatch);
  EXPECT_EQ(dlg->Color(), RGB(255, 255, 0)) << "the second row starts red, yellow";

  struct Case {
    const char* text;
    bool valid;
    TColor color;
  };
  // $ and 0x introduce hexadecimal and bare digits are decimal, so 0x00C4FFFF and 12910591 are one
  // colour. $00FF8040 reads blue FF, green 80, red 40. With the top bit set the low byte is a
  // system colour index: 0x0F is 15, clBtnFace, while 0x63 is 99 and names none. $01000000 is one
  // more than the largest plain colour, and a bare word must be a colour identifier, which green
  // is not.
  const Case cases[] = {
      {"$00FF8040", true, RGB(0x40, 0x80, 0xFF)},
      {"$ff", true, RGB(255, 0, 0)},
      {"0x00C4FFFF", true, 12910591},
      {"12910591", true, 12910591},
      {" 4227200 ", true, 4227200},
      {"clMaroon", true, clMaroon},
      {"$8000000F", true, clBtnFace},
      {"$80000063", false, 0},
      {"$01000000", false, 0},
      {"$", false, 0},
      {"$123456789", false, 0},
      {"-1", false, 0},
      {"green", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // The dialog is shared by all rows, so the colour goes back to black each time; a refused row
    // must leave exactly that value.
    dlg->SetColor(clBlack);
    Respond([&](TCommonDialog&, TCustomForm& f) {
      SetText(f, "CustomEdit", c.text);
      Ok(f);
      if (f.ModalResult() != mrOk) Cancel(f);
    });
    EXPECT_EQ(dlg->Execute(), c.valid);
    EXPECT_EQ(dlg->Color(), c.valid ? c.color : clBlack);
  }
}

TEST_F(DialogsTest, ColorSwatchIsChosenByAMouseClick) {
  auto* dlg = new TColorDialog(form_);
  Respond([&](TCommonDialog&, TCustomForm& f) {
    auto* s = Find<TControl>(f, "BasicColor0");
    // Injected mouse input is in screen coordinates, so the middle of the swatch is converted from
    // its client area. The order matters: the move puts the pointer over the swatch, press and
    // release choose it and give it the focus, and Enter then confirms. The responder itself sets
    // no result and leaves the ending to this input.
    const TPoint p = s->ClientToScreen({s->Width() / 2, s->Height() / 2});
    desktop_->InjectMouseMove({p.X, p.Y});
    desktop_->InjectMouseButton(0, true);
    desktop_->InjectMouseButton(0, false);
    desktop_->InjectKey(gdi::VK_RETURN, true);
    desktop_->InjectKey(gdi::VK_RETURN, false);
  });
  EXPECT_TRUE(dlg->Execute()) << "Enter on the focused swatch confirms";
  EXPECT_EQ(dlg->Color(), RGB(0xFF, 0x80, 0x80));
}

// ---------------------------------------------------------------------------------------------
// The open and picture dialogs.

class OpenDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // The process id and the test name keep test runs that work at the same time out of each
    // other's folders. A reused id could meet leftovers, so the folder is removed before it is
    // made.
    dir_ = fs::temp_directory_path() / ("nimbhint-open-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub" / "deeper");
    fs::create_directories(dir_ / "Another");
    fs::create_directories(dir_ / ".hiddendir");
    // The set has names in both cases, dot names, a file of another kind and two pictures that
    // cannot be loaded. The listing tests compare whole lists, so a file added here must be added
    // to their expected values too.
    WriteBitmap(dir_ / "b.bmp", 20, 10);
    WriteBitmap(dir_ / "A.BMP", 300, 100);
    WriteBitmap(dir_ / "sub" / "inner.bmp", 4, 4);
    WriteFile(dir_ / "c.txt", "text");
    WriteFile(dir_ / ".hidden.bmp", "x");
    WriteFile(dir_ / "broken.bmp", "BM not really a bitmap");
    WriteFile(dir_ / "icon.ico", "not an icon");
  }
  void TearDown() override {
    DialogsTest::TearDown();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so cleaning up does not
    // fail a test.
    fs::remove_all(dir_, ec);
  }
  static void WriteFile(const fs::path& p, const std::string& data) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // dialog reads it.
    std::ofstream(p, std::ios::binary) << data;
  }
  static void WriteBitmap(const fs::path& p, int w, int h) {
    TBitmap bmp;
    bmp.SetSize(w, h);
    bmp.Canvas().Brush().SetColor(clRed);
    bmp.Canvas().FillRect({0, 0, w, h});
    bmp.SaveToFile(p.string());
  }
  static std::vector<std::string> Items(TCustomForm& f, const char* name) {
    auto* l = Find<TListBox>(f, name);
    return l ? l->Items().ToVector() : std::vector<std::string>{};
  }
  static void Pick(TCustomForm& f, const std::string& item) {
    auto* l = Find<TListBox>(f, "FileList");
    const int i = l->Items().IndexOf(item);
    ASSERT_GE(i, 0) << item;
    // Setting the index also runs the dialog's selection handling: the file name box and the
    // preview follow it.
    l->SetItemIndex(i);
  }
  static void DoubleClick(TCustomForm& f, const std::string& item) {
    // The handler acts on the selected item, so the item is picked first. It is called directly,
    // with a null sender, instead of through two mouse clicks.
    Pick(f, item);
    Find<TListBox>(f, "FileList")->OnDblClick(nullptr);
  }

  fs::path dir_;
};

TEST_F(OpenDialogTest, PictureDialogFilterOffersTheFourPictureKinds) {
  auto* dlg = new TOpenPictureDialog(form_);
  EXPECT_EQ(dlg->Filter(), GraphicFilter());
  std::vector<std::string> filters;
  Respond([&](TCommonDialog&, TCustomForm& f) {
    filters = Items(f, "FilterList");
    Cancel(f);
  });
  dlg->SetInitialDir(dir_.string());
  EXPECT_FALSE(dlg->Execute());
  ASSERT_EQ(filters.size(), 5u);
  EXPECT_EQ(filters[0], "All (*.bmp;*.ico;*.emf;*.wmf)");
  const char* exts[] = {"*.bmp", "*.ico", "*.emf", "*.wmf"};
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(filters[std::size_t(i + 1)].find(exts[i]), std::string::npos) << filters[i + 1];
}

TEST_F(OpenDialogTest, FolderBrowsingListsFoldersAndMatchingFilesSorted) {
  auto* dlg = new TOpenPictureDialog(form_);
  dlg->SetInitialDir(dir_.string());
  std::vector<std::vector<std::string>> listings;
  std::vector<std::string> folders;
  Respond([&](TCommonDialog&, TCustomForm& f) {
    auto* folder = Find<TEdit>(f, "FolderEdit");
    folders.push_back(folder->Text());
    listings.push_back(Items(f, "FileList"));
    DoubleClick(f, "[sub]");
    folders.push_back(folder->Text());
    listings.push_back(Items(f, "FileList"));
    DoubleClick(f, "[..]");
    folders.push_back(folder->Text());
    // The bitmap filter alone.
    auto* filter = Find<TListBox>(f, "FilterList");
    // List items count from 0, and 0 is the combined entry, so 1 leaves the bitmaps and 2 the
    // icons.
    filter->SetItemIndex(1);
    listings.push_back(Items(f, "FileList"));
    filter->SetItemIndex(2);
    listings.push_back(Items(f, "FileList"));
    // A folder named in the file name box is opened, not confirmed.
    SetText(f, "FileNameEdit", "sub");
    Ok(f);
    folders.push_back(folder->Text());
    EXPECT_EQ(Find<TEdit>(f, "FileNameEdit")->Text(), "");
    // Enter on a folder in the list (the list has the focus) opens it.
    Find<TListBox>(f, "FileList")->SetFocus();
    Pick(f, "[deeper]");
    Ok(f);
    folders.push_back(folder->Text());
    EXPECT_NE(f.ModalResult(), mrOk);
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  ASSERT_EQ(listings.size(), 4u);
  // Folders come first, in brackets, and are listed whatever the filter is. c.txt fails the
  // picture masks; .hidden.bmp and .hiddendir are left out for their leading dot, though the first
  // would match *.bmp. A.BMP shows that masks ignore case.
  EXPECT_EQ(listings[0], (std::vector<std::string>{"[..]", "[Another]", "[sub]", "A.BMP", "b.bmp",
                                                   "broken.bmp", "icon.ico"}));
  EXPECT_EQ(listings[1], (std::vector<std::string>{"[..]", "[deeper]", "inner.bmp"}));
  EXPECT_EQ(listings[2],
            (std::vector<std::string>{"[..]", "[Another]", "[sub]", "A.BMP", "b.bmp", "broken.bmp"}));
  EXPECT_EQ(listings[3], (std::vector<std::string>{"[..]", "[Another]", "[sub]", "icon.ico"}));
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_EQ(folders[0], dir_.string());
  EXPECT_EQ(folders[1], (dir_ / "sub").string());
  EXPECT_EQ(folders[2], dir_.string());
  EXPECT_EQ(folders[3], (dir_ / "sub").string());
  EXPECT_EQ(folders[4], (dir_ / "sub" / "deeper").string());
}

TEST_F(OpenDialogTest, SelectingAFileNamesItAndPreviewsIt) {
  auto* dlg = new TOpenPictureDialog(form_);
  dlg->SetInitialDir(dir_.string());
  Respond([&](TCommonDialog&, TCustomForm& f) {
    auto* preview = Find<TImage>(f, "Preview");
    auto* note = Find<TLabel>(f, "PreviewNote");
    EXPECT_EQ(preview->Picture().Graphic(), nullptr);
    Pick(f, "b.bmp");
    EXPECT_EQ(Find<TEdit>(f, "FileNameEdit")->Text(), "b.bmp");
    ASSERT_NE(preview->Picture().Graphic(), nullptr);
    EXPECT_EQ(preview->Picture().Width(), 20);
    EXPECT_FALSE(note->Visible());
    EXPECT_EQ(preview->Width(), 20) << "a small picture at its own size";
    // A large picture fits its area and keeps its proportions (300 x 100).
    Pick(f, "A.BMP");
    EXPECT_TRUE(preview->Stretch());
    // 300 x 100 is 3 to 1. Rounding the height by one pixel moves 3 * height by 3, hence the
    // tolerance.
    EXPECT_NEAR(preview->Width(), 3 * preview->Height(), 3) << preview->Width() << " x " << preview->Height();
    EXPECT_LE(preview->Width(), preview->Parent()->Width());
    // Files that do not load show the note and raise nothing.
    const std::size_t errors = Application->ExceptionLog().size();
    for (const char* bad : {"broken.bmp", "icon.ico"}) {
      Pick(f, bad);
      EXPECT_EQ(preview->Picture().Graphic(), nullptr) << bad;
      EXPECT_TRUE(note->Visible()) << bad;
      EXPECT_EQ(note->Caption(), "(no preview)");
    }
    EXPECT_EQ(Application->ExceptionLog().size(), errors);
    SetText(f, "FileNameEdit", "no-such-file.bmp");
    EXPECT_EQ(preview->Picture().Graphic(), nullptr);
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(responses_, 1);
}

TEST_F(OpenDialogTest, ConfirmGivesTheFullPath) {
  auto* dlg = new TOpenPictureDialog(form_);
  dlg->SetInitialDir(dir_.string());
  struct Case {
    std::string typed;
    bool confirmed;
    fs::path expected;
  };
  // Relative names are joined to the folder shown, absolute ones are kept and outer blanks are
  // dropped. Each Execute starts in InitialDir again: b.bmp still means the one in dir_ after the
  // row that confirmed sub/inner.bmp. An empty name, a missing file and a mask leave the dialog
  // open.
  const std::vector<Case> cases = {
      {"b.bmp", true, dir_ / "b.bmp"},
      {"sub/inner.bmp", true, dir_ / "sub" / "inner.bmp"},
      {(dir_ / "A.BMP").string(), true, dir_ / "A.BMP"},
      {"  b.bmp  ", true, dir_ / "b.bmp"},
      {"", false, {}},
      {"missing.bmp", false, {}},
      {"*.txt", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'");
    // A marker that names no file: it must survive each refused and cancelled row.
    dlg->SetFileName("before");
    Respond([&](TCommonDialog&, TCustomForm& f) {
      SetText(f, "FileNameEdit", c.typed);
      Ok(f);
      if (f.ModalResult() != mrOk) Cancel(f);
    });
    EXPECT_EQ(dlg->Execute(), c.confirmed);
    EXPECT_EQ(dlg->FileName(), c.confirmed ? c.expected.string() : std::string("before"));
  }
  // A mask typed as the file name filters the list.
  Respond([&](TCommonDialog&, TCustomForm& f) {
    SetText(f, "FileNameEdit", "*.txt");
    Ok(f);
    // c.txt matches none of the picture masks, so its appearance shows that the typed mask
    // replaced the chosen filter. Folders stay in the list.
    EXPECT_EQ(Items(f, "FileList"), (std::vector<std::string>{"[..]", "[Another]", "[sub]", "c.txt"}));
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
}

TEST_F(OpenDialogTest, DoubleClickOnAFileConfirmsAndFilterIndexFollows) {
  auto* dlg = new TOpenPictureDialog(form_);
  dlg->SetInitialDir(dir_.string());
  Respond([&](TCommonDialog&, TCustomForm& f) {
    Find<TListBox>(f, "FilterList")->SetItemIndex(1);
    DoubleClick(f, "b.bmp");
  });
  EXPECT_TRUE(dlg->Execute());
  EXPECT_EQ(dlg->FileName(), (dir_ / "b.bmp").string());
  // FilterIndex counts from 1 while the list counts from 0, so item 1 is filter 2.
  EXPECT_EQ(dlg->FilterIndex(), 2);
  // Next time it opens with that filter and in the chosen file's folder.
  dlg->SetInitialDir("");
  std::vector<std::string> listing;
  std::string name;
  Respond([&](TCommonDialog&, TCustomForm& f) {
    listing = Items(f, "FileList");
    name = Find<TEdit>(f, "FileNameEdit")->Text();
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(listing,
            (std::vector<std::string>{"[..]", "[Another]", "[sub]", "A.BMP", "b.bmp", "broken.bmp"}));
  EXPECT_EQ(name, "b.bmp");
}

TEST_F(OpenDialogTest, PlainOpenDialogHasNoPreviewAndListsEverythingWithoutAFilter) {
  auto* dlg = new TOpenDialog(form_);
  dlg->SetInitialDir(dir_.string());
  std::vector<std::string> listing, filters;
  bool hasPreview = true;
  Respond([&](TCommonDialog&, TCustomForm& f) {
    listing = Items(f, "FileList");
    filters = Items(f, "FilterList");
    hasPreview = f.FindComponent("Preview") != nullptr;
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_FALSE(hasPreview);
  EXPECT_TRUE(filters.empty());
  EXPECT_EQ(listing, (std::vector<std::string>{"[..]", "[Another]", "[sub]", "A.BMP", "b.bmp", "broken.bmp",
                                               "c.txt", "icon.ico"}));
  // Labels and masks alternate, split by |. The last label has no mask and is dropped, which
  // leaves two entries, and *.TXT matches c.txt because case is ignored.
  dlg->SetFilter("Text files (*.txt)|*.TXT|Everything|*.*|dangling");
  dlg->SetFilterIndex(7);  // out of range: the first
  Respond([&](TCommonDialog&, TCustomForm& f) {
    listing = Items(f, "FileList");
    filters = Items(f, "FilterList");
    Cancel(f);
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(filters, (std::vector<std::string>{"Text files (*.txt)", "Everything"}));
  EXPECT_EQ(listing, (std::vector<std::string>{"[..]", "[Another]", "[sub]", "c.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Stored form.

TEST_F(DialogsTest, DialogsReadAndWriteTheirStoredValues) {
  // FontDialog1 states its zero limits, while ColorDialog1 has no colour and OpenPictureDialog1 no
  // filter, so those two must read as the defaults. Left and Top of these components end up in
  // DesignInfo.
  const char* text =
      "object Form1: TForm\n"
      "  object FontDialog1: TFontDialog\n"
      "    Font.Charset = DEFAULT_CHARSET\n"
      "    Font.Color = clWindowText\n"
      "    Font.Height = -11\n"
      "    Font.Name = 'MS Sans Serif'\n"
      "    Font.Style = []\n"
      "    MinFontSize = 0\n"
      "    MaxFontSize = 0\n"
      "    Left = 488\n"
      "    Top = 184\n"
      "  end\n"
      "  object ColorDialog1: TColorDialog\n"
      "    Ctl3D = True\n"
      "    Left = 520\n"
      "    Top = 184\n"
      "  end\n"
      "  object OpenPictureDialog1: TOpenPictureDialog\n"
      "    Left = 456\n"
      "    Top = 184\n"
      "  end\n"
      "end\n";
  TComponent* root = CreateComponentFromText(text, Application);
  auto* font = dynamic_cast<TFontDialog*>(root->FindComponent("FontDialog1"));
  auto* color = dynamic_cast<TColorDialog*>(root->FindComponent("ColorDialog1"));
  auto* open = dynamic_cast<TOpenPictureDialog*>(root->FindComponent("OpenPictureDialog1"));
  ASSERT_TRUE(font && color && open);
  EXPECT_EQ(font->DesignInfo().X, 488);
  EXPECT_EQ(font->DesignInfo().Y, 184);
  EXPECT_EQ(font->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(color->DesignInfo().X, 520);
  EXPECT_TRUE(color->Ctl3D());
  EXPECT_EQ(color->Color(), clBlack);
  EXPECT_EQ(open->DesignInfo().X, 456);
  EXPECT_EQ(open->Filter(), GraphicFilter());
  // Written back: what differs from the defaults, and nothing else.
  const std::string written = WriteComponentToText(root);
  // Cuts the text from the object's first line to the next indented end, which suffices because
  // these dialogs contain no nested objects. An object that was not written gives an empty string,
  // and the searches for expected lines then fail.
  auto block = [&](const std::string& name) {
    const std::size_t at = written.find("object " + name);
    return at == std::string::npos ? std::string() : written.substr(at, written.find("  end", at) - at);
  };
  const std::string fontBlock = block("FontDialog1"), colorBlock = block("ColorDialog1"),
                    openBlock = block("OpenPictureDialog1");
  for (const char* line :
       {"Font.Name = 'MS Sans Serif'", "MinFontSize = 0", "MaxFontSize = 0", "Left = 488", "Top = 184"})
    EXPECT_NE(fontBlock.find(line), std::string::npos) << line << "\n" << written;
  EXPECT_EQ(fontBlock.find("Ctl3D"), std::string::npos) << written;
  for (const char* line : {"Ctl3D = True", "Left = 520"})
    EXPECT_NE(colorBlock.find(line), std::string::npos) << line << "\n" << written;
  EXPECT_EQ(colorBlock.find("Color ="), std::string::npos) << "black is not stored\n" << written;
  EXPECT_EQ(openBlock.find("Filter"), std::string::npos) << "the picture filter is the default\n" << written;
  EXPECT_EQ(openBlock.find("FilterIndex"), std::string::npos) << written;
  EXPECT_NE(openBlock.find("Left = 456"), std::string::npos) << written;
  delete root;
}

}  // namespace
}  // namespace vcltest
