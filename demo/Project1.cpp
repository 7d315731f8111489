// Project1: the demo program. On an X display it runs interactively; without one (or with
// --headless) it takes the headless tour and prints the path of the gallery it wrote. --smooth
// switches the hints' Smooth setting on at start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include "Tour.h"
#include "Unit1.h"
#include "nimbhint/version.h"

namespace {

const char* const kUsage =
    "usage: Project1 [--headless] [--gallery FILE.png] [--smooth] [--version] [--help]\n"
    "  On an X display ($DISPLAY) the demo runs interactively until its form is closed.\n"
    "  --headless          take the scripted tour on the in-memory screen instead (the default\n"
    "                      without a display) and write the gallery of its hints\n"
    "  --gallery FILE.png  where the tour writes the gallery (default out/gallery.png); implies --headless\n"
    "  --smooth            smooth hints (antialiased edges, a soft shadow) where a compositor runs\n"
    "  --version           print the version and exit\n"
    "  --help              print this text and exit\n"
    "Environment: NIMBHINT_BACKEND=headless|x11 forces a backend; NIMBHINT_FONTCONFIG names another\n"
    "font configuration.\n";

}  // namespace

// Options are handled from left to right, so --help or --version ends the program as soon as it is
// reached. The exit status is 2 for a bad option, 1 for a failed run or a missed hint, and
// otherwise 0 or what RunProject1 returns.
int main(int argc, char** argv) {
  bool headless = false;
  bool smooth = false;
  std::string gallery = "out/gallery.png";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("Project1 (nimbhint) %s\n", NIMBHINT_VERSION);
      return 0;
    } else if (arg == "--headless") {
      headless = true;
    } else if (arg == "--gallery" && i + 1 < argc) {
      // ++i consumes the file name. A --gallery in last place fails the i + 1 test above and ends
      // up as an unknown option.
      gallery = argv[++i];
      headless = true;
    } else if (arg == "--smooth") {
      smooth = true;
    } else {
      std::fprintf(stderr, "Project1: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  std::string error;
  // With --headless no backend is made here, so the display is not touched; RunTour makes its own.
  std::unique_ptr<gdi::Backend> backend = headless ? nullptr : gdi::CreateDefaultBackend(&error);
  const char* forced = std::getenv("NIMBHINT_BACKEND");
  // NIMBHINT_BACKEND outranks DISPLAY: with the value headless and DISPLAY set this is false, and
  // the tour runs.
  const bool wantedDisplay = (forced && !std::strcmp(forced, "x11")) || (!forced && std::getenv("DISPLAY"));
  // A display that was asked for but cannot be used is an error; without this test the run would
  // slip into the tour below.
  if (!headless && wantedDisplay && (!backend || gdi::BackendIsHeadless(*backend))) {
    std::fprintf(stderr, "Project1: %s\n", error.empty() ? "the X display cannot be used" : error.c_str());
    return 1;
  }
  try {
    if (headless || !backend || gdi::BackendIsHeadless(*backend)) {
      std::fprintf(stderr,
                   "Project1: %s; the headless tour works the form and collects its hints (a few seconds)\n",
                   headless ? "headless run" : "no X display");
      const std::filesystem::path dir = std::filesystem::path(gallery).parent_path();
      // A bare name such as a.png has an empty parent path, and then there is no directory to
      // create.
      if (!dir.empty()) std::filesystem::create_directories(dir);
      const demo::TourResult r = demo::RunTour(gallery, NIMBHINT_DEMO_SOURCE_DIR, smooth);
      // RunTour leaves galleryPath empty when the PNG could not be written.
      if (r.galleryPath.empty()) return 1;
      std::printf("%s\n", std::filesystem::absolute(r.galleryPath).lexically_normal().c_str());
      // The path is printed even when some scenes showed no hint; only the exit status tells of
      // them.
      return r.missed == 0 ? 0 : 1;
    }
    // The clock is declared before the desktop that is given it, so it is destroyed after it.
    gdi::SteadyClock clock;
    gdi::Desktop desktop(clock, std::move(backend));
    vcl::StartUp(desktop);
    demo::RegisterUnit1();
    const int status = demo::RunProject1(smooth);
    // ShutDown comes while the desktop still exists, since StartUp was given a reference to it.
    vcl::ShutDown();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Project1: %s\n", e.what());
    return 1;
  }
}
