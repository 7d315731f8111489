// Loads a form description (the class library's text form format) from a file and shows it: on
// an X display until it is closed, on the headless screen as a PNG (--output, default form.png).
// A broken description is reported with the reader's message, naming the file and the line.
#include <nimbhint/NimbHint.h>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

using namespace vcl;

namespace {

const char* const kUsage =
    "usage: forms FILE.dfm [--output FILE.png]\n"
    "  The description's root is a TForm; its components may be any registered class\n"
    "  (the standard controls, the dialogs, TNimbHint).\n";

}  // namespace

int main(int argc, char** argv) {
  std::string file, output = "form.png";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (file.empty() && !arg.starts_with("--")) {
      file = arg;
    } else {
      std::fprintf(stderr, "forms: unexpected argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "forms: %s cannot be read\n", file.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  std::string why;
  gdi::SteadyClock clock;
  gdi::Desktop desktop(clock, gdi::CreateDefaultBackend(&why));
  if (!why.empty()) std::fprintf(stderr, "forms: %s\n", why.c_str());
  StartUp(desktop);
  nimbhint::Register();
  int status = 0;
  try {
    TForm* form = nullptr;
    Application->CreateForm(form);
    ReadComponentFromText(form, text.str(), file);
    if (gdi::BackendIsHeadless(desktop.backend())) {
      form->Show();
      Application->ProcessMessages();
      std::string error;
      if (gdi::WritePng(desktop.CaptureWindow(form->Handle()), output, &error)) {
        std::printf("forms: wrote %s\n", output.c_str());
      } else {
        std::fprintf(stderr, "forms: %s\n", error.c_str());
        status = 1;
      }
    } else {
      Application->Run();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forms: %s\n", e.what());
    status = 1;
  }
  ShutDown();
  return status;
}
