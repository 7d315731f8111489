// The application object and the screen: creating forms, their events, the message loop, modal
// forms, the exception display, message boxes, start-up and exit.
#include "vcl_fixture.h"

namespace vcltest {
namespace {

// Drives the application object, the screen and forms through a test desktop and checks what
// happens and in which order. Handlers and destructors append to this shared journal, which the
// fixture empties before each test, so comparing it whole checks order as well as content. Tests
// of the message loop install an idle hook that acts as the user: it injects input or posts a
// message when the queue runs dry and returns true to keep the loop going. Hooks capture locals by
// reference and are removed before those locals go out of scope.
std::vector<std::string> journal;

// A component that notes when it goes.
class TSentinel : public TComponent {
 public:
  // The owner frees the sentinel along with its other components, so tests create one with new and
  // never delete it; the journal entry marks when the owner's components went.
  TSentinel(TComponent* owner, std::string name) : TComponent(owner), name_(std::move(name)) {}
  ~TSentinel() override { journal.push_back(name_ + " destroyed"); }

 private:
  std::string name_;
};

class TRecordingForm;
// Declared ahead of the class because the constructor reads it. CreateForm receives this same
// variable by reference, which lets the form see whether it was assigned before construction
// finished.
TRecordingForm* recordingForm = nullptr;

// A form that notes what it saw while it was made.
class TRecordingForm : public TForm {
  NIMBHINT_DECLARE_CLASS(TRecordingForm)
 public:
  // OnCreate is attached here, in the constructor, so that it is in place by the time CreateForm
  // fires it.
  explicit TRecordingForm(TComponent* owner) : TForm(owner) {
    refDuringConstruction = recordingForm;
    OnCreate = TNotifyEvent([this](TObject*) {
      mainFormInOnCreate = Application->MainForm();
      childInOnCreate = FindComponent("Child");
      journal.push_back("OnCreate");
    });
  }
  TRecordingForm* refDuringConstruction = nullptr;
  // Starts as a non-null dummy that is never dereferenced: the test expects nullptr, and that can
  // only come from OnCreate having run and stored it.
  TCustomForm* mainFormInOnCreate = reinterpret_cast<TCustomForm*>(1);
  TComponent* childInOnCreate = nullptr;
};

// The class info is a local static, built on first use, so there is one object per class and its
// address serves as the identity that tests compare. The lambda constructs an instance for a given
// owner.
const TClassInfo& TRecordingForm::StaticClass() {
  static const TClassInfo info{"TRecordingForm",
                               &TForm::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TRecordingForm(owner); },
                               {},
                               {},
                               {}};
  return info;
}

class TFailingForm : public TForm {
  NIMBHINT_DECLARE_CLASS(TFailingForm)
 public:
  // Throws after the TForm base is complete, so unwinding runs the base destructors and must undo
  // whatever the base had registered with its owner and the screen.
  explicit TFailingForm(TComponent* owner) : TForm(owner) { throw EInvalidOperation("no form today"); }
};

const TClassInfo& TFailingForm::StaticClass() {
  static const TClassInfo info{"TFailingForm",
                               &TForm::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TFailingForm(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// A hint window that notes when it goes.
class TJournalHintWindow : public THintWindow {
  NIMBHINT_DECLARE_CLASS(TJournalHintWindow)
 public:
  explicit TJournalHintWindow(TComponent* owner) : THintWindow(owner) {}
  ~TJournalHintWindow() override { journal.emplace_back("hint window destroyed"); }
};

const TClassInfo& TJournalHintWindow::StaticClass() {
  static const TClassInfo info{"TJournalHintWindow",
                               &THintWindow::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TJournalHintWindow(owner); },
                               {},
                               {},
                               {}};
  return info;
}

class ApplicationTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    // Cleared after the base set-up, so anything noted up to then is dropped. The form pointer is
    // reset too, as it may still name a form of an earlier test.
    journal.clear();
    recordingForm = nullptr;
  }
};

// ---- creating forms ---------------------------------------------------------------------------

TEST_F(ApplicationTest, CreateFormRefersToTheFormFirstAndMakesItMainFormAfterOnCreate) {
  // The Child exists only in this description, so finding it in OnCreate proves that the
  // description was read first.
  RegisterFormResource("TRECORDINGFORM",
                       "object RecordingForm: TRecordingForm\n"
                       "  Caption = 'Recorded'\n"
                       "  object Child: TWinControl\n"
                       "    Left = 4\n"
                       "  end\n"
                       "end\n");
  EXPECT_EQ(Application->MainForm(), nullptr);
  Application->CreateForm(recordingForm);
  ASSERT_NE(recordingForm, nullptr);
  EXPECT_EQ(recordingForm->refDuringConstruction, recordingForm);
  // The main form is assigned only after OnCreate has returned, so the handler still saw none.
  EXPECT_EQ(recordingForm->mainFormInOnCreate, nullptr);
  EXPECT_NE(recordingForm->childInOnCreate, nullptr) << "OnCreate ran before the description was read";
  EXPECT_EQ(recordingForm->Caption(), "Recorded");
  EXPECT_EQ(Application->MainForm(), recordingForm);
  EXPECT_TRUE(recordingForm->HandleAllocated());
  EXPECT_EQ(recordingForm->Owner(), Application);
  EXPECT_EQ(journal, (std::vector<std::string>{"OnCreate"}));

  // A later form must not displace the first one as main form.
  TForm* second = nullptr;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), recordingForm);
  EXPECT_EQ(Screen->FormCount(), 2);
  EXPECT_FALSE(recordingForm->Visible());
  // Registers a bare description under the same name, with neither caption nor child.
  RegisterFormResource("TRECORDINGFORM", "object RecordingForm: TRecordingForm\nend\n");
}

TEST_F(ApplicationTest, AFormThatFailsToConstructLeavesTheReferenceEmpty) {
  // A non-null start value, never dereferenced, so the nullptr below shows that CreateForm cleared
  // the reference when the constructor threw.
  TFailingForm* failing = reinterpret_cast<TFailingForm*>(1);
  // The application may own other components already, so the count is compared with its earlier
  // value and not with zero.
  const int owned = Application->ComponentCount();
  EXPECT_THROW(Application->CreateForm(failing), EInvalidOperation);
  EXPECT_EQ(failing, nullptr);
  EXPECT_EQ(Application->ComponentCount(), owned);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(ApplicationTest, OnDestroyRunsBeforeTheComponentsGo) {
  for (bool oldOrder : {false, true}) {
    journal.clear();
    TForm* form = nullptr;
    Application->CreateForm(form);
    // Set after creation, so it affects only the destruction order here: false fires OnDestroy
    // while the components still exist, true fires it once they are gone.
    form->SetOldCreateOrder(oldOrder);
    new TSentinel(form, "component");
    auto* child = new TProbe(form);
    child->SetParent(form);
    form->OnDestroy = TNotifyEvent([&](TObject*) { journal.push_back("OnDestroy"); });
    Free(form);
    if (!oldOrder)
      EXPECT_EQ(journal, (std::vector<std::string>{"OnDestroy", "component destroyed"}));
    else
      EXPECT_EQ(journal, (std::vector<std::string>{"component destroyed", "OnDestroy"}));
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Screen->FormCount(), 0);
  }
}

TEST_F(ApplicationTest, ShutDownFreesTheHintWindowBeforeTheForms) {
  // The class must be chosen before RecreateHintWindow, which then builds the window from it; the
  // window made at start-up is a plain THintWindow.
  HintWindowClass = &TJournalHintWindow::StaticClass();
  Application->RecreateHintWindow();
  journal.clear();
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->OnDestroy = TNotifyEvent([](TObject*) { journal.push_back("form destroyed"); });
  new TSentinel(form, "settings");
  ShutDown();
  // The form's OnDestroy precedes its owned sentinel, and the hint window goes before both.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"hint window destroyed", "form destroyed", "settings destroyed"}));
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(Screen, nullptr);
  // Shutting down also puts the standard hint class back, so the test's choice does not carry
  // over.
  EXPECT_EQ(HintWindowClass, &THintWindow::StaticClass());
  // Nothing of the library's windows is left on the desktop.
  EXPECT_TRUE(desktop_->TopLevelWindows().empty());
}

TEST_F(ApplicationTest, StartUpSwitchesHintsOnWithAStandardWindow) {
  EXPECT_TRUE(Application->ShowHint());
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_EQ(Application->HintWindow()->ClassType(), &THintWindow::StaticClass());
  EXPECT_EQ(FindClass("TForm"), &TForm::StaticClass());
  EXPECT_EQ(FindClass("THintWindow"), &THintWindow::StaticClass());
  EXPECT_EQ(FindClass("TFont"), &TFont::StaticClass());
}

// ---- the message loop ---------------------------------------------------------------------------

TEST_F(ApplicationTest, RunShowsTheMainFormAndEndsWhenItCloses) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  int shows = 0;
  form->OnShow = TNotifyEvent([&](TObject*) {
    ++shows;
    EXPECT_TRUE(form->Visible());
  });
  int idle = 0;
  // The first idle call closes the form by message, as a user would. A second call would mean that
  // the loop outlived its main form, so it fails the test and returns false to let the loop end.
  desktop_->SetIdleHook([&] {
    if (++idle == 1) {
      EXPECT_TRUE(gdi::IsWindowVisible(form->Handle()));
      desktop_->PostMessageA(form->Handle(), gdi::WM_CLOSE, 0, 0);
      return true;
    }
    ADD_FAILURE() << "the loop went on after the main form closed";
    return false;
  });
  Application->Run();
  desktop_->SetIdleHook(nullptr);
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(idle, 1);
}

TEST_F(ApplicationTest, RunEndsWhenNoMessageCanCome) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  // With no idle hook nothing can produce another message, so Run returns instead of waiting.
  // Terminated stays false because nobody closed the main form.
  Application->Run();
  EXPECT_TRUE(form->Visible());
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(ApplicationTest, AnExceptionInAClickHandlerReachesTheDisplayAndTheLoopGoesOn) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(100, 100, 300, 200);
  auto* button = AddControl<TProbe>(form, 10, 10, 80, 25);
  int clicks = 0;
  // The first two clicks throw, one a library exception and one a standard one. The third returns
  // normally and shows that clicks still arrive after both failures.
  button->OnClick = TNotifyEvent([&](TObject*) {
    ++clicks;
    if (clicks == 1) throw EConvertError("Cannot assign a nil to a TFont");
    if (clicks == 2) throw std::runtime_error("plain failure");
  });
  int step = 0;
  desktop_->SetIdleHook([&] {
    switch (step++) {
      case 0:
      case 1:
      case 2:
        // With the client area at the form's corner, the button spans 110 to 190 across and 110 to
        // 135 down, so this point lies on it.
        desktop_->InjectMouseMove({120, 120});
        desktop_->InjectMouseButton(0, true);
        desktop_->InjectMouseButton(0, false);
        return true;
      // Closing the main form is what sets Terminated; running out of input would end the loop
      // without it.
      case 3:
        form->Close();
        return true;
      default:
        return false;
    }
  });
  testing::internal::CaptureStderr();
  Application->Run();
  const std::string err = testing::internal::GetCapturedStderr();
  desktop_->SetIdleHook(nullptr);
  EXPECT_EQ(clicks, 3);
  // The log keeps the message alone, while the text on stderr also names the exception type.
  EXPECT_EQ(Application->ExceptionLog(),
            (std::vector<std::string>{"Cannot assign a nil to a TFont", "plain failure"}));
  EXPECT_NE(err.find("Exception: EConvertError: Cannot assign a nil to a TFont"), std::string::npos) << err;
  EXPECT_NE(err.find("Exception: std::runtime_error: plain failure"), std::string::npos) << err;
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationTest, ExceptionsInFormEventsReachTheDisplay) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  // The exception must be caught inside Show: it does not reach the caller, and the form stays
  // visible.
  form->OnShow = TNotifyEvent([](TObject*) { throw EReadError("show failed"); });
  testing::internal::CaptureStderr();
  form->Show();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(Application->ExceptionLog(), (std::vector<std::string>{"show failed"}));
}

TEST_F(ApplicationTest, FormsShowAndHideWithTheirEventsAndCaptionTheirWindow) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  int shows = 0, hides = 0;
  form->OnShow = TNotifyEvent([&](TObject*) { ++shows; });
  form->OnHide = TNotifyEvent([&](TObject*) { ++hides; });
  form->SetCaption("First");
  EXPECT_EQ(gdi::GetWindowTextA(form->Handle()), "First");
  form->Show();
  // Showing a visible form again is no transition, so OnShow does not fire twice.
  form->Show();
  EXPECT_EQ(shows, 1);
  form->Hide();
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(gdi::IsWindowVisible(form->Handle()));
  form->Show();
  EXPECT_EQ(shows, 2);
  EXPECT_TRUE(gdi::IsWindowVisible(form->Handle()));
  form->SetCaption("Second");
  EXPECT_EQ(gdi::GetWindowTextA(form->Handle()), "Second");
  // The constant combines several style bits, so the masked value is compared with the whole mask;
  // a test for non-zero would pass with just one of them set.
  EXPECT_EQ(gdi::GetWindowStyle(form->Handle()) & gdi::WS_OVERLAPPEDWINDOW, gdi::WS_OVERLAPPEDWINDOW);
}

// ---- closing, releasing and modal forms ----------------------------------------------------

TEST_F(ApplicationTest, CloseHidesOrFreesOtherFormsAndTerminatesForTheMainForm) {
  TForm* main = MakeForm();
  TForm* other = nullptr;
  Application->CreateForm(other);
  other->Show();
  // Without an OnClose handler, closing a form other than the main one only hides it, and it can
  // be shown again.
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_FALSE(Application->Terminated());

  other->Show();
  other->OnClose = [](TObject*, TCloseAction& action) { action = caNone; };
  other->Close();
  EXPECT_TRUE(other->Visible());

  // The sentinel shows when the form is really freed: still alive right after Close, gone once
  // Pump has run the queue. The pointer is dangling from then on and must not be used.
  new TSentinel(other, "released");
  other->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  other->Close();
  EXPECT_TRUE(journal.empty()) << "Release frees the form from the loop, not at once";
  Pump();
  EXPECT_EQ(journal, (std::vector<std::string>{"released destroyed"}));
  EXPECT_EQ(Screen->FormCount(), 1);

  main->Close();
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationTest, ShowModalRunsItsOwnLoopAndDisablesTheOtherForms) {
  TForm* main = MakeForm();
  TForm* dialog = nullptr;
  Application->CreateForm(dialog);
  dialog->SetBorderStyle(bsDialog);
  dialog->SetBounds(150, 150, 200, 100);
  int closeQueries = 0;
  // Setting a modal result goes through OnClose like any other close. Refusing the first one with
  // caNone must keep the loop running.
  dialog->OnClose = [&](TObject*, TCloseAction& action) {
    if (++closeQueries == 1) action = caNone;  // the first answer is refused
  };
  int step = 0;
  bool mainWasDisabled = false, dialogWasShown = false;
  gdi::HWND dialogOwner = nullptr;
  desktop_->SetIdleHook([&] {
    ++step;
    // These are overwritten on each call, so they end up holding the state at the second step,
    // just before the dialog closes.
    mainWasDisabled = !gdi::IsWindowEnabled(main->Handle());
    dialogWasShown = gdi::IsWindowVisible(dialog->Handle());
    dialogOwner = gdi::GetOwner(dialog->Handle());
    // Step 1 offers mrCancel, which OnClose refuses; step 2 offers mrOk, which is accepted. The
    // result is therefore mrOk after two steps and two close queries.
    dialog->SetModalResult(step == 1 ? mrCancel : mrOk);
    desktop_->PostMessageA(dialog->Handle(), gdi::WM_NULL, 0, 0);  // wakes the loop
    return true;
  });
  const TModalResult result = dialog->ShowModal();
  desktop_->SetIdleHook(nullptr);
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(closeQueries, 2);
  EXPECT_TRUE(mainWasDisabled);
  EXPECT_TRUE(dialogWasShown);
  EXPECT_EQ(dialogOwner, main->Handle());
  EXPECT_TRUE(gdi::IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(gdi::IsWindowVisible(dialog->Handle()));
  EXPECT_EQ(Application->ModalLevel(), 0);

  // Close inside the loop answers Cancel; a loop that no input can reach ends with Cancel too.
  desktop_->SetIdleHook([&] {
    dialog->Close();
    desktop_->PostMessageA(dialog->Handle(), gdi::WM_NULL, 0, 0);
    return true;
  });
  dialog->OnClose = nullptr;
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  desktop_->SetIdleHook(nullptr);
  // Here the hook is gone, so the loop cannot receive anything and has to return by itself.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  dialog->Show();
  // A form that is already visible cannot be shown modally, and the call raises instead of
  // entering a loop.
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
}

// ---- message boxes ------------------------------------------------------------------------------

TEST_F(ApplicationTest, HeadlessMessageBoxesAreRecordedAndAnsweredWithTheFirstButton) {
  testing::internal::CaptureStderr();
  // Yes is the first button of MB_YESNO. The next call passes no flags and gets the sole OK
  // button.
  EXPECT_EQ(MessageBox("Overwrite?", "Question", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBox("Done", "Info"), IDOK);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Application->MessageBoxLog(), (std::vector<std::string>{"Question: Overwrite?", "Info: Done"}));
}

TEST_F(ApplicationTest, OnADisplayExceptionsAndMessageBoxesShowAModalForm) {
  // The restart comes first because the title, the form and the hook below have to belong to the
  // new start.
  Restart(std::make_unique<TestDisplay>(gdi::SIZE{800, 600}, gdi::StandardArrowCursor()));
  Application->SetTitle("Demo");
  TForm* main = MakeForm();
  std::vector<std::string> seen;
  desktop_->SetIdleHook([&] {
    TCustomForm* top = Screen->ActiveForm();
    // A box must be the active form and differ from the main form; otherwise "?" is recorded and
    // the comparison below fails readably instead of through a null pointer.
    seen.push_back(top && top != main ? top->Caption() : "?");
    // The entry was just added, so size 1 means the first box: Return accepts the exception
    // display, then Escape cancels the question.
    desktop_->InjectKey(seen.size() == 1 ? gdi::VK_RETURN : gdi::VK_ESCAPE, true);
    return true;
  });
  try {
    throw EFOpenError("Cannot open file \"missing.bmp\"");
  } catch (...) {
    // The argument carries no exception, so the call must stay inside the catch block, where the
    // current one can still be examined.
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(MessageBox("Keep going?", "Question", MB_OKCANCEL), IDCANCEL);
  desktop_->SetIdleHook(nullptr);
  // The exception box takes the application's title as its caption, the message box the caption it
  // was given.
  EXPECT_EQ(seen, (std::vector<std::string>{"Demo", "Question"}));
  EXPECT_EQ(Application->ExceptionLog(), (std::vector<std::string>{"Cannot open file \"missing.bmp\""}));
  // Only boxes answered without a display are logged; one really shown leaves no entry.
  EXPECT_TRUE(Application->MessageBoxLog().empty());
  EXPECT_TRUE(gdi::IsWindowEnabled(main->Handle()));
  EXPECT_EQ(Screen->FormCount(), 1);
}

// ---- the screen ---------------------------------------------------------------------------------

TEST_F(ApplicationTest, ScreenReportsTheDesktopAndTheHintFont) {
  EXPECT_EQ(Screen->Width(), 1920);
  EXPECT_EQ(Screen->Height(), 1080);
  EXPECT_EQ(Screen->DesktopRect(), Rect(0, 0, 1920, 1080));
  EXPECT_EQ(Screen->HintFont().Name(), "MS Sans Serif");
  // A negative height counts the character height without internal leading. At 96 pixels per inch,
  // 8 points are 8 * 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(Screen->HintFont().Height(), -11);
  EXPECT_EQ(Screen->HintFont().Size(), 8);
  EXPECT_EQ(Screen->HintFont().Color(), clInfoText);
  const auto fonts = Screen->Fonts();
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Arial"), fonts.end());
  TForm* form = MakeForm();
  EXPECT_EQ(Screen->ActiveForm(), form);
  EXPECT_EQ(Screen->CursorPos(), Point(desktop_->GetCursorPos().x, desktop_->GetCursorPos().y));
}

TEST_F(ApplicationTest, CursorHeightMarginComesFromTheCursorImage) {
  struct Case {
    const char* what;
    int height, hotY, lowestRow;  // lowestRow -1: an image without visible pixels
    bool image;
    int margin;
  };
  // The margin counts rows from the hot spot down to the lowest visible one, both included: 9 - 3
  // + 1 = 7 and 18 - 0 + 1 = 19. Without an image or a visible pixel it is the full cursor height.
  const Case cases[] = {
      {"rows below the hot spot", 32, 3, 9, true, 7},
      {"hot spot at the top", 32, 0, 18, true, 19},
      {"no image: the cursor height", 20, 0, 0, false, 20},
      {"nothing visible: the cursor height", 24, 0, -1, true, 24},
  };
  for (const Case& c : cases) {
    gdi::CursorInfo cursor;
    cursor.width = 16;
    cursor.height = c.height;
    cursor.hotSpot = {1, c.hotY};
    if (c.image) {
      cursor.alpha.assign(std::size_t(cursor.width) * cursor.height, 0);
      // Makes one pixel visible in column 2 of each row down to lowestRow. With -1 the loop does
      // not run and the image stays fully transparent.
      for (int y = 0; y <= c.lowestRow; ++y) cursor.alpha[std::size_t(y) * cursor.width + 2] = 200;
    }
    Restart(std::make_unique<TestDisplay>(gdi::SIZE{800, 600}, cursor));
    EXPECT_EQ(Screen->CursorHeightMargin(), c.margin) << c.what;
  }
}

}  // namespace
}  // namespace vcltest
