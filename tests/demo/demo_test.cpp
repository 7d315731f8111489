// The demo form: what its description creates, what its handlers do to the settings, and the
// headless tour.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include "Tour.h"
#include "Unit1.h"
#include "scratch_dir.h"

namespace demo {
namespace {

using namespace vcl;
using nimbhint::TNimbHintWindow;

// Runs the real demo form on a desktop in memory with a clock that the test moves by hand. SetUp
// creates and shows Form1; the tests then act as a user through ClickOn, which injects pointer
// events, and read the outcome from the form and its settings component NimbH. Answer must be
// called before a click that opens a dialog, because the dialog is filled in and closed from
// inside that click. TearDown takes everything down again, so each test starts from the stored
// description. The tour at the end does without this fixture.
class DemoTest : public ::testing::Test {
 protected:
  // The order counts: the form needs the desktop and its registered description, and clicks need a
  // shown form whose messages have been handled.
  void SetUp() override {
    desktop_ = std::make_unique<gdi::Desktop>(clock_);
    StartUp(*desktop_);
    RegisterUnit1();
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The responder holds a pointer to this fixture, so it goes before anything else.
    SetDialogResponder(nullptr);
    ShutDown();
    // Form1 is a global that outlasts the test and must not keep pointing at this test's form.
    Form1 = nullptr;
    desktop_.reset();
  }

  // Presses and releases the left button over the middle of a control.
  void ClickOn(TControl* c) {
    // For a 75 by 25 button this is the client point (37, 12). The events enter through the
    // desktop, so they reach the control by hit-testing, which a direct call of its Click would
    // bypass.
    const TPoint p = c->ClientToScreen(Point(c->Width() / 2, c->Height() / 2));
    desktop_->InjectMouseMove({p.X, p.Y});
    desktop_->InjectMouseButton(0, true);
    desktop_->InjectMouseButton(0, false);
    // Handlers run in here, including a whole dialog when one opens.
    Application->ProcessMessages();
  }
  // Answers the next dialogs: confirm (after `choose`) or cancel; counts how many came.
  void Answer(bool confirm, std::function<void(TCustomForm&)> choose = nullptr) {
    // The responder stays in place for later dialogs until another replaces it. It keeps its own
    // copies of confirm and choose, since Answer has returned long before a dialog comes.
    SetDialogResponder([this, confirm, choose](TCommonDialog&, TCustomForm& form) {
      ++dialogs_;
      if (choose) choose(form);
      // The button is found by its component name; a missing one or another class gives null and
      // fails the check.
      auto* b = dynamic_cast<TButton*>(form.FindComponent(confirm ? "OkButton" : "CancelButton"));
      ASSERT_NE(b, nullptr);
      b->Click();
    });
  }
  // ASSERT_NE needs a function that returns void and leaves only this function, not the calling
  // test.
  static void SetEdit(TCustomForm& form, const char* name, const std::string& text) {
    auto* e = dynamic_cast<TEdit*>(form.FindComponent(name));
    ASSERT_NE(e, nullptr) << name;
    e->SetText(text);
  }

  // Declared before the desktop that uses it, so it is destroyed after it.
  gdi::ManualClock clock_;
  std::unique_ptr<gdi::Desktop> desktop_;
  int dialogs_ = 0;
};

TEST_F(DemoTest, DescriptionCreatesEveryComponentInStoredOrder) {
  const char* order[] = {"Image1",      "Button5",     "Button6",          "rgShapeKind",        "Button7",
                         "Button8",     "Button9",     "rgBackgroundKind", "rgFillType",         "btnPicture",
                         "btnHasFrame", "FontDialog1", "ColorDialog1",     "OpenPictureDialog1", "NimbH"};
  // A wrong count ends the test here, before the loop asks for components that do not exist.
  ASSERT_EQ(Form1->ComponentCount(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Form1->Components(i)->Name(), order[i]) << i;
  EXPECT_EQ(Application->MainForm(), Form1);
  EXPECT_EQ(Form1->Caption(), "Form1");
  // Bounds takes left, top, width and height, so the right edge is 215 + 585 = 800.
  EXPECT_EQ(Form1->BoundsRect(), Bounds(215, 144, 585, 275));
  EXPECT_EQ(Form1->Color(), clBtnFace);
  EXPECT_EQ(Form1->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(Form1->Font().Height(), -11);
  EXPECT_FALSE(Form1->ShowHint());
  // Events are compared by the method name stored in the description.
  EXPECT_EQ(Form1->OnCreate.methodName, "FormCreate");
  EXPECT_EQ(Form1->OnShow.methodName, "FormShow");
  EXPECT_EQ(Form1->OnDestroy.methodName, "FormDestroy");
}

TEST_F(DemoTest, ControlsHaveTheirStoredValues) {
  struct Row {
    TControl* c;
    TRect bounds;
    const char* caption;
    const char* hint;
    const char* onClick;
  };
  // Spaces and colons in the captions belong to the stored text. The image's empty last field
  // means that no click handler is bound.
  const Row rows[] = {
      {Form1->Button5, Bounds(8, 16, 75, 25), "Font", "Assigns Font", "Button5Click"},
      {Form1->Button6, Bounds(8, 48, 75, 25), "Color", "Changes color of the component", "Button6Click"},
      {Form1->rgShapeKind, Bounds(96, 24, 113, 169), " ShapeKind: ", "Changes shape of the component",
       "rgShapeKindClick"},
      {Form1->Button7, Bounds(8, 80, 75, 25), "StartColor", "Sets Start Color", "Button7Click"},
      {Form1->Button8, Bounds(8, 112, 75, 25), "EndColor", "Sets end Color", "Button8Click"},
      {Form1->Button9, Bounds(8, 144, 75, 25), "FrameColor", "Sets Frame Color", "Button9Click"},
      {Form1->rgBackgroundKind, Bounds(224, 24, 121, 57), "BackgroundKind: ", "Select BackgroundKind",
       "rgBackgroundKindClick"},
      {Form1->rgFillType, Bounds(224, 96, 121, 105), "FillType:", "Select FillType", "rgFillTypeClick"},
      {Form1->btnPicture, Bounds(416, 32, 75, 25), "btnPicture", "Assigns background picture",
       "btnPictureClick"},
      {Form1->btnHasFrame, Bounds(8, 184, 75, 25), "HasFrame", "Enables/Disables frame", "btnHasFrameClick"},
      {Form1->Image1, Bounds(400, 64, 105, 105), "", "The Picture", ""},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.c, nullptr);
    SCOPED_TRACE(r.c->Name());
    EXPECT_EQ(r.c->BoundsRect(), r.bounds);
    if (!Is<TImage>(r.c)) {
      EXPECT_EQ(r.c->Caption(), r.caption);
    }
    EXPECT_EQ(r.c->Hint(), r.hint);
    EXPECT_EQ(r.c->OnClick.methodName, r.onClick);
    EXPECT_EQ(r.c->Parent(), Form1);
    // FormCreate switched the last three on; the rest stored their flags.
    EXPECT_TRUE(r.c->ShowHint());
    // The form's own ShowHint is false, so a control that followed its parent would show no hint.
    EXPECT_FALSE(r.c->ParentShowHint());
  }
  // The comma in the second item is part of the stored text.
  EXPECT_EQ(Form1->rgShapeKind->Items().ToVector(),
            (std::vector<std::string>{"skEllipse", "skCircle,", "skRectangle", "skRoundRectangle", "skText",
                                      "skNotText"}));
  EXPECT_EQ(Form1->rgBackgroundKind->Items().ToVector(), (std::vector<std::string>{"bkPicture", "bkFill"}));
  EXPECT_EQ(Form1->rgFillType->Items().Count(), 4);
  for (TRadioGroup* g : {Form1->rgShapeKind, Form1->rgBackgroundKind, Form1->rgFillType}) {
    // No item is selected at the start, although the settings already have values.
    EXPECT_EQ(g->ItemIndex(), -1);
    EXPECT_EQ(g->Columns(), 1);
  }
  EXPECT_EQ(Form1->Image1->Picture().Graphic(), nullptr);
  // Only windowed controls count, in stored order: Image1 is passed over, Button5 is 0 and Button9
  // the sixth, hence 5.
  EXPECT_EQ(Form1->Button9->TabOrder(), 5);
  EXPECT_EQ(Form1->btnHasFrame->TabOrder(), 9);
}

TEST_F(DemoTest, SettingsHaveTheirStoredValuesAndFormShowEnabledThem) {
  nimbhint::TNimbHint* s = Form1->NimbH;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Font()->Name(), "Arial");
  EXPECT_EQ(s->Font()->Height(), -11);
  EXPECT_EQ(s->TextColor(), clMaroon);
  EXPECT_TRUE(s->Enabled());
  EXPECT_TRUE(s->HasFrame());
  EXPECT_EQ(s->ShapeKind(), nimbhint::skEllipse);
  // Red lies in the low byte: 12910591 is 0xC4FFFF, which is red 255, green 255, blue 196.
  EXPECT_EQ(s->StartColor(), 12910591);
  EXPECT_EQ(s->EndColor(), 4227200);
  EXPECT_EQ(s->FrameColor(), clGray);
  EXPECT_EQ(s->FillMode(), nimbhint::GradUpDown);
  EXPECT_EQ(s->BackgroundKind(), nimbhint::bkFill);
  // The cast gives null if the application still used another hint window class; the window must
  // also read this very settings object.
  auto* w = dynamic_cast<TNimbHintWindow*>(Application->HintWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Settings(), s);
  EXPECT_EQ(Form1->FontDialog1->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(Form1->ColorDialog1->Color(), clBlack);
}

TEST_F(DemoTest, RadioGroupsWriteTheirEnumerations) {
  nimbhint::TNimbHint* s = Form1->NimbH;
  // The click goes to the radio button inside the group, so the group's own handling is part of
  // the test.
  ClickOn(Form1->rgShapeKind->Buttons(1));
  EXPECT_EQ(s->ShapeKind(), nimbhint::skCircle) << "\"skCircle,\" stands for skCircle";
  ClickOn(Form1->rgShapeKind->Buttons(5));
  EXPECT_EQ(s->ShapeKind(), nimbhint::skNotText);
  ClickOn(Form1->rgFillType->Buttons(3));
  EXPECT_EQ(s->FillMode(), nimbhint::GradDiagonal2);
  ClickOn(Form1->rgBackgroundKind->Buttons(0));
  EXPECT_EQ(s->BackgroundKind(), nimbhint::bkPicture);
  // Selecting the selected item again fires nothing, even after the settings moved on.
  s->SetShapeKind(nimbhint::skRectangle);
  // Item 5 is still the selected one. A handler run would bring skNotText back, so skRectangle
  // proves that none took place.
  ClickOn(Form1->rgShapeKind->Buttons(5));
  EXPECT_EQ(s->ShapeKind(), nimbhint::skRectangle);
  // The frame and caption of a group fire nothing.
  const TPoint caption = Form1->rgFillType->ClientToScreen(Point(10, 2));
  // ClickOn aims at the middle of a control, so this click near the top edge is sent by hand.
  desktop_->InjectMouseMove({caption.X, caption.Y});
  desktop_->InjectMouseButton(0, true);
  desktop_->InjectMouseButton(0, false);
  Application->ProcessMessages();
  EXPECT_EQ(s->FillMode(), nimbhint::GradDiagonal2);
}

TEST_F(DemoTest, AnEmptyPictureBackgroundShowsAsFillInTheGroupToo) {
  nimbhint::TNimbHint* s = Form1->NimbH;
  // The case depends on there being no picture.
  ASSERT_EQ(s->Picture()->Graphic(), nullptr);
  ClickOn(Form1->rgBackgroundKind->Buttons(0));
  ASSERT_EQ(s->BackgroundKind(), nimbhint::bkPicture);
  // The pointer rests on a control with a hint until the hint shows and paints.
  const TPoint p = Form1->Button5->ClientToScreen(Point(10, 10));
  desktop_->InjectMouseMove({p.X, p.Y});
  // The move has to be handled before the clock advances, because the hint's waiting time starts
  // with it.
  Application->ProcessMessages();
  // Ten milliseconds beyond the pause make the wait run out without any real waiting.
  clock_.Advance(std::uint64_t(Application->HintPause()) + 10);
  Application->ProcessMessages();
  ASSERT_TRUE(Application->HintWindow()->HandleAllocated());
  EXPECT_TRUE(gdi::IsWindowVisible(Application->HintWindow()->Handle())) << "the hint showed";
  EXPECT_EQ(s->BackgroundKind(), nimbhint::bkFill);
  // The items stand in the order of the enumeration, so bkFill is also the index of its item.
  EXPECT_EQ(Form1->rgBackgroundKind->ItemIndex(), int(nimbhint::bkFill));
}

TEST_F(DemoTest, ColourButtonsWriteAConfirmedColour) {
  struct Row {
    TButton* button;
    // A pointer to the getter lets one loop check four buttons against four different properties.
    TColor (nimbhint::TNimbHint::*read)() const;
  };
  nimbhint::TNimbHint* s = Form1->NimbH;
  const Row rows[] = {{Form1->Button6, &nimbhint::TNimbHint::TextColor},
                      {Form1->Button7, &nimbhint::TNimbHint::StartColor},
                      {Form1->Button8, &nimbhint::TNimbHint::EndColor},
                      {Form1->Button9, &nimbhint::TNimbHint::FrameColor}};
  TColor next = RGB(10, 20, 30);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.button->Name());
    // Kept for the cancelled dialog, after which the property must be unchanged.
    const TColor before = (s->*r.read)();
    Answer(false);
    ClickOn(r.button);
    EXPECT_EQ((s->*r.read)(), before) << "cancel changes nothing";
    // The colour is captured by value, so the dialog gets this round's colour.
    Answer(true, [next](TCustomForm& f) {
      char text[16];
      // The text is the hexadecimal value with blue first: RGB(10, 20, 30) becomes $1E140A.
      std::snprintf(text, sizeof text, "$%06X", unsigned(next));
      SetEdit(f, "CustomEdit", text);
    });
    ClickOn(r.button);
    EXPECT_EQ((s->*r.read)(), next);
    EXPECT_EQ(Form1->ColorDialog1->Color(), next) << "the next dialog opens on it";
    // Each button gets a colour of its own, so one that wrote to another's property would be
    // noticed. The last is RGB(70, 80, 90), so no channel runs over into the next.
    next += RGB(20, 20, 20);
  }
}

TEST_F(DemoTest, FontButtonHandsOverOnlyAConfirmedFont) {
  nimbhint::TNimbHint* s = Form1->NimbH;
  Answer(false);
  ClickOn(Form1->Button5);
  // The count shows that the dialog did open, without which an unchanged font would prove nothing.
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(s->Font()->Name(), "Arial") << "a cancelled dialog leaves the font";
  Answer(true, [](TCustomForm& f) {
    auto* faces = dynamic_cast<TListBox*>(f.FindComponent("FaceList"));
    ASSERT_NE(faces, nullptr);
    // If the face is not in the list, IndexOf finds no item to select and the name check below
    // fails.
    faces->SetItemIndex(faces->Items().IndexOf("Courier New"));
    SetEdit(f, "SizeEdit", "14");
  });
  ClickOn(Form1->Button5);
  EXPECT_EQ(s->Font()->Name(), "Courier New");
  EXPECT_EQ(s->Font()->Size(), 14);
}

TEST_F(DemoTest, FrameButtonToggles) {
  nimbhint::TNimbHint* s = Form1->NimbH;
  // The stored value is true, so the first click has to switch the frame off.
  ClickOn(Form1->btnHasFrame);
  EXPECT_FALSE(s->HasFrame());
  ClickOn(Form1->btnHasFrame);
  EXPECT_TRUE(s->HasFrame());
}

TEST_F(DemoTest, PictureButtonLoadsABitmapCopy) {
  const std::string tile = std::string(NIMBHINT_SOURCE_DIR) + "/demo/tile.bmp";
  Answer(true, [tile](TCustomForm& f) { SetEdit(f, "FileNameEdit", tile); });
  ClickOn(Form1->btnPicture);
  ASSERT_TRUE(Is<TBitmap>(Form1->NimbH->Picture()->Graphic()));
  // The width is that of the tile, which shows that the file's content arrived and not just an
  // empty bitmap.
  EXPECT_EQ(Form1->NimbH->Picture()->Width(), 24);
  EXPECT_EQ(Form1->NimbH->BackgroundKind(), nimbhint::bkFill) << "choosing a picture does not switch to it";
  Answer(false);
  ClickOn(Form1->btnPicture);
  // A cancelled dialog keeps the picture loaded before.
  EXPECT_EQ(Form1->NimbH->Picture()->Width(), 24);
}

TEST_F(DemoTest, BrokenPictureFileReachesTheExceptionDisplayAndTheProgramGoesOn) {
  const testutil::ScratchDir dir;
  const std::string notBitmap = (dir / "icon.ico").string();
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  // The temporary stream closes at the end of the statement, before the program opens the file.
  std::ofstream(notBitmap, std::ios::binary) << std::string("\0\0\1\0\1\0", 6);
  const std::string broken = (dir / "broken.bmp").string();
  // The 13 bytes are 2 for the signature, 4 more and 7 of text, fewer than the 14 of a bitmap file
  // header.
  std::ofstream(broken, std::ios::binary) << std::string("BM\x10\0\0\0garbage", 13);
  for (const std::string& path : {notBitmap, broken}) {
    SCOPED_TRACE(path);
    // The log grows over both rounds, so each one compares with its own starting size.
    const std::size_t before = Application->ExceptionLog().size();
    Answer(true, [path](TCustomForm& f) { SetEdit(f, "FileNameEdit", path); });
    // The exception must end inside the message handling; one that came through here would fail
    // the test.
    ClickOn(Form1->btnPicture);
    EXPECT_EQ(Application->ExceptionLog().size(), before + 1) << "the error reaches the display";
    EXPECT_EQ(Form1->NimbH->Picture()->Graphic(), nullptr) << "the settings stay";
  }
  ClickOn(Form1->btnHasFrame);
  EXPECT_FALSE(Form1->NimbH->HasFrame()) << "the program goes on";
}

TEST_F(DemoTest, HandlersLeaveTheSettingsAloneWithoutThem) {
  // The component is deleted directly, as any owner of the pointer could do, and the form has to
  // notice.
  delete Form1->NimbH;
  EXPECT_EQ(Form1->NimbH, nullptr) << "the form's field follows the component";
  // A confirming answer is ready, so a dialog that did open would be counted and could go on to
  // write to the settings.
  Answer(true);
  // The list type is spelled out because the entries are pointers to different control classes.
  for (TControl* c :
       std::initializer_list<TControl*>{Form1->Button6, Form1->Button7, Form1->btnPicture, Form1->btnHasFrame,
                                        Form1->rgShapeKind->Buttons(2), Form1->rgFillType->Buttons(1)})
    ClickOn(c);
  EXPECT_EQ(dialogs_, 0) << "no dialog opens without settings";
  ClickOn(Form1->Button5);
  EXPECT_EQ(dialogs_, 1) << "the font button still runs its dialog";
  EXPECT_TRUE(Application->ExceptionLog().empty());
}

TEST_F(DemoTest, WriterAndReaderRoundTripTheForm) {
  const std::string text = WriteComponentToText(Form1);
  EXPECT_NE(text.find("StartColor = 12910591"), std::string::npos) << text;
  EXPECT_NE(text.find("TextColor = clMaroon"), std::string::npos);
  EXPECT_NE(text.find("ShapeKind = skEllipse"), std::string::npos)
      << "all nine ordinal properties are stored";
  EXPECT_NE(text.find("FillMode = GradUpDown"), std::string::npos);
  EXPECT_EQ(text.find("Picture.Data"), std::string::npos) << "an empty picture is not stored";

  // With a picture, the copy reads back equal.
  TBitmap bmp;
  bmp.SetSize(3, 2);
  // One pixel differs from the rest, so the picture data is not uniform.
  bmp.Canvas().SetPixels(1, 1, RGB(1, 2, 3));
  Form1->NimbH->SetPicture(&bmp);
  const std::string withPicture = WriteComponentToText(Form1->NimbH);
  EXPECT_NE(withPicture.find("Picture.Data"), std::string::npos) << withPicture;
  // The copy has no owner, so the smart pointer is the one that frees it.
  std::unique_ptr<TComponent> copy(CreateComponentFromText(withPicture, nullptr, "copy"));
  auto* s = dynamic_cast<nimbhint::TNimbHint*>(copy.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Picture()->Width(), 3);
  // Equal text covers the picture data too, since that is part of what is written.
  EXPECT_EQ(WriteComponentToText(s), withPicture);
}

// The form's description converted to the binary format makes the same form, and converts back
// to the same text.
TEST_F(DemoTest, TheBinaryFormOfTheDescriptionMakesTheSameForm) {
  ASSERT_NE(FindFormResource("TFORM1"), nullptr);
  // This is a copy, not a reference: the registration is replaced below and has to be put back
  // from it.
  const std::string text = *FindFormResource("TFORM1");
  const std::string binary = ObjectTextToBinary(text, "Unit1.dfm");
  // TPF0 is the signature at the start of a binary form.
  EXPECT_EQ(binary.substr(0, 4), "TPF0");
  EXPECT_EQ(ObjectBinaryToText(binary, "Unit1.dfm"), text);
  // A form made from each (not shown, unlike Form1).
  auto make = [&](const std::string& resource) {
    RegisterFormResource("TFORM1", resource);
    std::unique_ptr<TForm1, void (*)(TForm1*)> form(new TForm1(nullptr), [](TForm1* f) { Free(f); });
    try {
      form->AfterConstruction();
    } catch (...) {
      // The text is put back on this path as well, or later tests would build their forms from the
      // other description.
      RegisterFormResource("TFORM1", text);
      throw;
    }
    RegisterFormResource("TFORM1", text);
    return form;
  };
  auto fromBinary = make(binary);
  auto fromText = make(text);
  ASSERT_NE(fromBinary->NimbH, nullptr);
  EXPECT_EQ(fromBinary->ComponentCount(), fromText->ComponentCount());
  // Both forms are written out in the same state, so a difference can come only from the
  // description they were read from.
  EXPECT_EQ(WriteComponentToText(fromBinary.get()), WriteComponentToText(fromText.get()));
  EXPECT_EQ(WriteComponentToBinary(fromBinary.get()), WriteComponentToBinary(fromText.get()));
}

TEST(DemoTour, RunsTheProgramAndWritesAGallery) {
  const std::string out = (std::filesystem::path(NIMBHINT_BINARY_DIR) / "gallery-test.png").string();
  // A picture left by an earlier run could otherwise pass for this run's result.
  std::filesystem::remove(out);
  const TourResult r = RunTour(out, NIMBHINT_SOURCE_DIR);
  EXPECT_EQ(r.galleryPath, out);
  EXPECT_EQ(r.missed, 0);
  // This is a lower limit, so the tour may gain captures without a change here.
  EXPECT_GE(r.captures, 15);
  gdi::Surface png;
  // Reading the file back proves that it is a whole picture; the width check then needs a loaded
  // surface.
  ASSERT_TRUE(gdi::ReadPng(out, png));
  EXPECT_GT(png.width(), 1000);
}

}  // namespace
}  // namespace demo
