// A form with a button whose hint TNimbHint draws as an ellipse. On an X display it runs until
// the form is closed; on the headless screen the mouse rests on the button and the hint is
// written to hello.png.
#include <nimbhint/NimbHint.h>
#include <cstdio>
#include <string>

using namespace vcl;

int main() {
  std::string why;  // set when $DISPLAY names a display that cannot be opened
  gdi::SteadyClock clock;
  gdi::Desktop desktop(clock, gdi::CreateDefaultBackend(&why));
  if (!why.empty()) std::fprintf(stderr, "hello: %s\n", why.c_str());
  StartUp(desktop);      // the class library's start-up: Application, Screen, hints on
  nimbhint::Register();  // for form descriptions that hold a TNimbHint

  TForm* form = nullptr;
  Application->CreateForm(form);  // the first form is the main form
  form->SetCaption("Hello");
  form->SetBounds(100, 100, 320, 160);
  auto* button = new TButton(form);
  button->SetParent(form);
  button->SetBounds(90, 50, 140, 30);
  button->SetCaption("Rest the mouse here");
  button->SetHint("Hello from nimbhint");
  button->SetShowHint(true);

  auto* settings = new nimbhint::TNimbHint(form);
  settings->SetShapeKind(nimbhint::skEllipse);
  settings->SetStartColor(clYellow);
  settings->SetEndColor(clWhite);
  settings->Font()->SetName("Arial");
  settings->Font()->SetSize(12);
  settings->SetEnabled(true);  // from now on every hint is a TNimbHintWindow

  int status = 0;
  if (gdi::BackendIsHeadless(desktop.backend())) {
    // Nobody to move the mouse: rest it on the button, wait for the hint, write it, close.
    bool rested = false;
    desktop.SetIdleHook([&] {
      if (!rested) {
        const TPoint p = button->ClientToScreen(Point(70, 15));
        desktop.InjectMouseMove({p.X, p.Y});
        return rested = true;
      }
      THintWindow* hint = Application->HintWindow();
      if (!hint || !hint->HandleAllocated() || !gdi::IsWindowVisible(hint->Handle())) return false;
      const gdi::Surface screen = desktop.Capture();
      gdi::Surface picture(400, 240);
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.set(x, y, screen.at(60 + x, 80 + y));
      std::string error;
      if (gdi::WritePng(picture, "hello.png", &error)) {
        std::printf("hello: wrote hello.png\n");
      } else {
        std::fprintf(stderr, "hello: %s\n", error.c_str());
        status = 1;
      }
      form->Close();
      return true;
    });
  }
  Application->Run();
  ShutDown();
  return status;
}
