/*
 * Plays a scripted user on an in-memory desktop and writes the hints that appear into one PNG.
 * RunTour lists the scenes, installs a dialog responder and an idle hook, and starts the demo
 * program; from then on its message loop drives Tour::Idle, one small step per call. Each scene
 * acts, moves the mouse away, rests it on a control and waits for the hint to capture. Closing the
 * form after the last scene ends the loop, and Gallery then lays out the captures. Scenes build on
 * the settings left by earlier ones, so their order matters.
 */
#include "Tour.h"
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include "Unit1.h"

namespace demo {
namespace {

using namespace vcl;

// Take crops each image to the same size, which Gallery relies on when it measures only the first
// one.
struct Capture {
  std::string label;
  gdi::Surface image;
};

// One scene of the tour: what the user does, then where the mouse rests for the hint.
struct Scene {
  std::string label;
  // May be empty, as in the first scene; Idle then goes straight on to moving the mouse.
  std::function<void()> act;
  // A function and not a pointer, because the list is built before RunProject1 starts; the control
  // is looked up when the mouse is about to rest on it.
  std::function<TControl*()> restOn;
};

// A state machine with one step per idle call, so that the program can handle the injected input
// between steps. Idle returns true when it did something and false when there was nothing to do
// but wait.
class Tour {
 public:
  explicit Tour(gdi::Desktop& desktop) : desktop_(desktop) {}

  std::vector<Scene> scenes;
  std::vector<Capture> captures;
  int missed = 0;

  // Called by the message loop whenever it runs dry: does the next thing a user would do.
  bool Idle() {
    if (Application->ModalLevel() > 0) return false;  // dialogs are answered by the responder
    if (current_ >= scenes.size()) {
      // closing_ makes sure Close is called once, although the loop may run dry again before it
      // ends.
      if (!closing_) {
        closing_ = true;
        Form1->Close();
        return true;
      }
      return false;
    }
    Scene& s = scenes[current_];
    switch (phase_) {
      case 0:
        if (s.act) s.act();
        phase_ = 1;
        return true;
      case 1:  // off every control, so the next rest starts a fresh hint
        MoveTo(Form1->ClientToScreen(Point(560, 240)));
        phase_ = 2;
        return true;
      case 2: {
        TControl* c = s.restOn();
        // The middle of the control: one of 100 x 24 gets the point (50, 12), turned into screen
        // coordinates.
        MoveTo(c->ClientToScreen(Point(c->Width() / 2, c->Height() / 2)));
        waits_ = 0;
        phase_ = 3;
        return true;
      }
      case 3: {
        THintWindow* w = Application->HintWindow();
        // The tests run from left to right, so Handle is asked for only once a hint window exists
        // and has its handle allocated.
        const bool shown = w && w->HandleAllocated() && gdi::IsWindowVisible(w->Handle());
        if (!shown) {
          // The first 39 calls without a hint return false; the 40th counts the scene as missed,
          // so a hint that fails to appear cannot stall the tour.
          if (++waits_ < 40) return false;  // let the hint timer come due
          ++missed;
          std::fprintf(stderr, "tour: no hint showed for \"%s\"\n", s.label.c_str());
        } else {
          Take(s.label);
        }
        // A captured and a missed scene both end here, and the next one starts again from its act.
        phase_ = 0;
        ++current_;
        return true;
      }
    }
    return false;
  }

  // The button events carry no position, so the mouse has to be moved onto the control first. It
  // stays there afterwards, which is why Idle moves it off before the rest.
  void Click(TControl* c) {
    MoveTo(c->ClientToScreen(Point(c->Width() / 2, c->Height() / 2)));
    desktop_.InjectMouseButton(0, true);
    desktop_.InjectMouseButton(0, false);
  }

 private:
  void MoveTo(TPoint p) { desktop_.InjectMouseMove({p.X, p.Y}); }

  // The neighbourhood of the mouse: the control it rests on and the hint below it.
  void Take(const std::string& label) {
    const gdi::Surface screen = desktop_.Capture();
    const gdi::POINT cur = desktop_.GetCursorPos();
    const int w = 380, h = 130;
    // The crop starts 60 pixels left of and 40 above the cursor, but not outside the screen: a
    // cursor at (30, 200) gives x0 = 0 and y0 = 160.
    const int x0 = std::max(0, cur.x - 60), y0 = std::max(0, cur.y - 40);
    // Pixels past the right or bottom screen edge keep this background. On a 1280 wide screen a
    // cursor at x = 1000 starts the crop at 940, so its last 40 columns are not copied.
    gdi::Surface crop(w, h, gdi::Desktop::kBackgroundPixel);
    for (int y = 0; y < h && y0 + y < screen.height(); ++y)
      for (int x = 0; x < w && x0 + x < screen.width(); ++x) crop.set(x, y, screen.at(x0 + x, y0 + y));
    captures.push_back({label, std::move(crop)});
  }

  gdi::Desktop& desktop_;
  std::size_t current_ = 0;
  // The step of the current scene: 0 acts, 1 moves off the controls, 2 rests on the target, 3
  // waits for the hint.
  int phase_ = 0;
  int waits_ = 0;
  bool closing_ = false;
};

// The captures in a labelled grid.
gdi::Surface Gallery(const std::vector<Capture>& caps) {
  const int cols = 3, labelH = 22, pad = 8;
  const int cw = caps.empty() ? 1 : caps[0].image.width(), ch = caps.empty() ? 1 : caps[0].image.height();
  // Rounds up, so a partly filled last row still gets its space: 22 captures make (22 + 2) / 3 = 8
  // rows. With no captures there are none, and the image is only a narrow strip.
  const int rows = int((caps.size() + cols - 1) / cols);
  const int W = pad + cols * (cw + pad), H = pad + rows * (ch + labelH + pad);
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  gdi::HBITMAP bmp = gdi::CreateBitmap(W, H, 1, 32, nullptr);
  gdi::HGDIOBJ oldBmp = gdi::SelectObject(dc, bmp);
  // A reference to the bitmap's own pixels: the labels drawn through dc and the captures set
  // directly land in the same image.
  gdi::Surface& out = *gdi::BitmapSurface(bmp);
  out.fill(0x00F0F0F0);
  gdi::LOGFONTA lf{};
  lf.lfHeight = -13;
  lf.lfWeight = gdi::FW_BOLD;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, gdi::RGB(40, 40, 40));
  for (std::size_t i = 0; i < caps.size(); ++i) {
    // Capture 4 falls in column 1 of row 1; with images of 380 x 130 its cell starts at x = 8 +
    // 388 = 396 and y = 8 + 160 = 168.
    const int x = pad + int(i % cols) * (cw + pad), y = pad + int(i / cols) * (ch + labelH + pad);
    gdi::TextOutA(dc, x, y + 3, caps[i].label.data(), int(caps[i].label.size()));
    for (int yy = 0; yy < ch; ++yy)
      for (int xx = 0; xx < cw; ++xx) out.set(x + xx, y + labelH + yy, caps[i].image.at(xx, yy));
  }
  // Has to happen before the bitmap is deleted, because out refers to its surface.
  gdi::Surface result = out;
  // The old objects go back into the DC first, as GDI objects should not be deleted while they are
  // selected.
  gdi::SelectObject(dc, oldFont);
  gdi::SelectObject(dc, oldBmp);
  gdi::DeleteObject(font);
  gdi::DeleteObject(bmp);
  gdi::DeleteDC(dc);
  return result;
}

// Answers the dialogs the tour opens, through their own controls.
struct Answers {
  std::string file;
  TColor color = clBlack;
};

void Confirm(TCustomForm& form) {
  // The cast yields null for a missing component or one of another type, and the dialog is then
  // left unanswered.
  if (auto* ok = dynamic_cast<TButton*>(form.FindComponent("OkButton"))) ok->Click();
}

void SetEditText(TCustomForm& form, const char* name, const std::string& text) {
  if (auto* e = dynamic_cast<TEdit*>(form.FindComponent(name))) e->SetText(text);
}

}  // namespace

TourResult RunTour(const std::string& galleryPath, const std::string& sourceDir, bool smooth) {
  gdi::ManualClock clock;
  gdi::Desktop desktop(clock, gdi::CreateHeadlessBackend({1280, 800}, 96, {.compositing = true}));
  vcl::StartUp(desktop);
  RegisterUnit1();

  Tour tour(desktop);
  Answers answers;
  answers.file = sourceDir + "/demo/tile.bmp";
  // Reads answers by reference at the time a dialog opens, so a scene can change the reply just
  // before its click.
  vcl::SetDialogResponder([&](TCommonDialog& dialog, TCustomForm& form) {
    if (Is<TOpenDialog>(&dialog)) {
      SetEditText(form, "FileNameEdit", answers.file);
    } else if (Is<TColorDialog>(&dialog)) {
      char text[16];
      // The mask keeps the text to six digits: with the usual Windows layout, blue in the high
      // byte, RGB(160, 220, 255) becomes $FFDCA0.
      std::snprintf(text, sizeof text, "$%06X", unsigned(answers.color) & 0xFFFFFF);
      SetEditText(form, "CustomEdit", text);
    } else if (Is<TFontDialog>(&dialog)) {
      if (auto* faces = dynamic_cast<TListBox*>(form.FindComponent("FaceList"))) {
        const int i = faces->Items().IndexOf("Times New Roman");
        // IndexOf gives a negative index when the face is not listed, and the dialog's own
        // selection then stays.
        if (i >= 0) faces->SetItemIndex(i);
      }
      SetEditText(form, "SizeEdit", "14");
      if (auto* bold = dynamic_cast<TCheckBox*>(form.FindComponent("BoldCheck"))) bold->SetChecked(true);
    }
    // Runs for every kind of dialog. One left open would keep Idle returning false, since it does
    // nothing at a modal level above 0.
    Confirm(form);
  });

  const char* kinds[] = {"skEllipse", "skCircle", "skRectangle", "skRoundRectangle", "skText", "skNotText"};
  const char* fills[] = {"GradUpDown", "GradLeftRight", "GradDiagonal1", "GradDiagonal2"};
  // The inner function holds its own copy of i, because it runs long after the loop that passed
  // the index has ended.
  auto shape = [&](int i) { return [&tour, i] { tour.Click(Form1->rgShapeKind->Buttons(i)); }; };
  auto fill = [&](int i) { return [&tour, i] { tour.Click(Form1->rgFillType->Buttons(i)); }; };
  tour.scenes.push_back({"skEllipse, GradUpDown (as stored)", nullptr, [] { return Form1->Button5; }});
  for (int i = 1; i < 6; ++i)
    tour.scenes.push_back({kinds[i], shape(i), [] { return static_cast<TControl*>(Form1->rgShapeKind); }});
  tour.scenes.push_back({"skEllipse again", shape(0), [] { return static_cast<TControl*>(Form1->Button6); }});
  for (int i = 1; i < 4; ++i)
    tour.scenes.push_back({fills[i], fill(i), [] { return static_cast<TControl*>(Form1->rgFillType); }});
  tour.scenes.push_back({"bkPicture (tile.bmp)",
                         [&] {
                           // This click opens the file dialog, which the responder answers with
                           // tile.bmp; the background kind is switched after it.
                           tour.Click(Form1->btnPicture);
                           tour.Click(Form1->rgBackgroundKind->Buttons(0));
                         },
                         [] { return static_cast<TControl*>(Form1->btnPicture); }});
  tour.scenes.push_back({"bkPicture, skRoundRectangle", shape(3), [] { return static_cast<TControl*>(Form1->rgShapeKind); }});
  tour.scenes.push_back({"HasFrame off", [&] { tour.Click(Form1->btnHasFrame); },
                         [] { return static_cast<TControl*>(Form1->btnHasFrame); }});
  tour.scenes.push_back({"StartColor, skCircle, bkFill",
                         [&] {
                           tour.Click(Form1->btnHasFrame);
                           tour.Click(Form1->rgBackgroundKind->Buttons(1));
                           tour.Click(Form1->rgFillType->Buttons(0));
                           tour.Click(Form1->rgShapeKind->Buttons(1));
                           // Set before the click that opens the colour dialog; otherwise the
                           // responder would still type the initial clBlack.
                           answers.color = RGB(160, 220, 255);
                           tour.Click(Form1->Button7);
                         },
                         [] { return static_cast<TControl*>(Form1->Button7); }});
  tour.scenes.push_back({"Font: Times New Roman 14 bold",
                         [&] {
                           tour.Click(Form1->rgShapeKind->Buttons(0));
                           tour.Click(Form1->Button5);
                         },
                         [] { return static_cast<TControl*>(Form1->Button5); }});
  // Depends on the scene before it, whose font dialog chose the larger bold font.
  tour.scenes.push_back({"skText in that font", shape(4), [] { return static_cast<TControl*>(Form1->rgShapeKind); }});
  // The same shapes smooth, on this compositing desktop. The larger font's hint may cover the
  // next radio item, so it goes before the click.
  for (int i = 0; i < 6; ++i)
    tour.scenes.push_back({std::string("Smooth ") + kinds[i],
                           [&tour, i] {
                             Form1->NimbH->SetSmooth(true);
                             Application->HideHint();
                             tour.Click(Form1->rgShapeKind->Buttons(i));
                           },
                           [] { return static_cast<TControl*>(Form1->rgShapeKind); }});

  // Must be in place before RunProject1, which does not return until the form is closed, and it is
  // the hook that closes it.
  desktop.SetIdleHook([&] { return tour.Idle(); });
  RunProject1(smooth);
  // Both callbacks refer to locals of this function, so they are removed before those go out of
  // scope.
  desktop.SetIdleHook(nullptr);
  vcl::SetDialogResponder(nullptr);
  vcl::ShutDown();

  TourResult result;
  // The counts are filled in before the PNG is written, so a failed write still reports them, with
  // an empty galleryPath as the sign of failure.
  result.captures = int(tour.captures.size());
  result.missed = tour.missed;
  std::string error;
  if (!gdi::WritePng(Gallery(tour.captures), galleryPath, &error)) {
    std::fprintf(stderr, "tour: %s\n", error.c_str());
    return result;
  }
  result.galleryPath = galleryPath;
  return result;
}

}  // namespace demo
