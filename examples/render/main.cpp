// Renders one hint style to a PNG on the headless screen, over an empty form: pictures for documentation and
// bug reports without writing code. `render --help` lists the options.
#include <nimbhint/NimbHint.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace vcl;

namespace {

const char* const kUsage =
    "usage: render [options]\n"
    "  --shape KIND         skEllipse (default), skCircle, skRectangle, skRoundRectangle, skText, skNotText\n"
    "  --fill FILL          GradUpDown (default), GradLeftRight, GradDiagonal1, GradDiagonal2, or bkPicture\n"
    "  --start-color C      the gradient's first colour (default clRed)\n"
    "  --end-color C        the gradient's second colour (default clGray)\n"
    "  --text-color C       the text's colour (default clMaroon)\n"
    "  --frame-color C      the frame's colour (default clGray)\n"
    "  --no-frame           no frame along the outline\n"
    "  --font NAME          the hint's face (default Arial)\n"
    "  --size PT            its size in points (default 8)\n"
    "Without an option the component's own default stays.\n"
    "  --picture FILE.bmp   the picture that bkPicture tiles\n"
    "  --text TEXT          the hint's text (default \"A styled hint\")\n"
    "  --output FILE.png    where the picture goes (default hint.png)\n"
    "  --help               this text\n"
    "Colours: a name (clRed, clInfoBk, ...), #RRGGBB, or $BBGGRR as form descriptions store them.\n";

// An empty optional means the option was not given, and Render then leaves the component's default
// alone.
struct Options {
  std::optional<nimbhint::TShapeKind> shape;
  std::optional<nimbhint::TFillType> fill;
  // Kept apart from fill because bkPicture is a background kind and not a TFillType.
  bool picture = false;
  std::optional<TColor> start, end, text, frame;
  bool hasFrame = true;
  std::optional<std::string> font;
  std::optional<int> size;
  std::string pictureFile;
  std::string hint = "A styled hint";
  std::string output = "hint.png";
  bool help = false;
};

// The position in the list becomes the enumerator, so the names must stand in ordinal order. The
// match is exact, including case.
template <class E>
std::optional<E> FindName(std::span<const char* const> names, std::string_view s) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (s == names[i]) return E(i);
  return std::nullopt;
}

// Tries the colour names first, then a hexadecimal number whose prefix decides the byte order.
std::optional<TColor> ParseColor(const std::string& s) {
  TColor c{};
  if (IdentToColor(s, c)) return c;
  // A prefix with no digits after it is refused here, before the number is read.
  if (s.size() < 2 || (s[0] != '#' && s[0] != '$')) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
  // Refuses trailing characters and values above 24 bits. A number too long for strtoul comes back
  // as its maximum and fails the same test.
  if (*end || v > 0xFFFFFFul) return std::nullopt;
  if (s[0] == '$') return TColor(v);
  // TColor keeps red in the low byte, so the # form has to be turned round: #FF8000 splits into
  // 255, 128 and 0 and gives the same colour as $0080FF.
  return RGB(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
}

// Fills `o` from the command line; a message for the first bad option, empty when all is well.
std::string Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    if (opt == "--help") {
      o.help = true;
      // Returns at once, so options after --help are not examined, while a bad one before it is
      // still reported.
      return "";
    }
    if (opt == "--no-frame") {
      o.hasFrame = false;
      continue;
    }
    // Everything below consumes the next argument as its value. An option without a value has to
    // be handled above this line.
    if (i + 1 >= argc) return std::string(opt) + " needs a value";
    const std::string value = argv[++i];
    // Returns the message for Parse to pass on, or an empty string on success. A bad colour leaves
    // the target untouched.
    auto color = [&](std::optional<TColor>& out) -> std::string {
      if (auto c = ParseColor(value)) {
        out = *c;
        return "";
      }
      return std::string(opt) + ": \"" + value + "\" is not a colour";
    };
    if (opt == "--shape") {
      auto k = FindName<nimbhint::TShapeKind>(nimbhint::ShapeKindNames(), value);
      if (!k) return "--shape: \"" + value + "\" is not a shape kind";
      o.shape = *k;
    } else if (opt == "--fill") {
      // Each --fill rewrites the flag, so the last one decides between picture and gradient. A
      // gradient named before bkPicture stays in fill and is still set by Render.
      o.picture = value == "bkPicture";
      if (!o.picture) {
        auto f = FindName<nimbhint::TFillType>(nimbhint::FillTypeNames(), value);
        if (!f) return "--fill: \"" + value + "\" is not a fill";
        o.fill = *f;
      }
    } else if (opt == "--start-color") {
      if (auto e = color(o.start); !e.empty()) return e;
    } else if (opt == "--end-color") {
      if (auto e = color(o.end); !e.empty()) return e;
    } else if (opt == "--text-color") {
      if (auto e = color(o.text); !e.empty()) return e;
    } else if (opt == "--frame-color") {
      if (auto e = color(o.frame); !e.empty()) return e;
    } else if (opt == "--font") {
      o.font = value;
    } else if (opt == "--size") {
      char* end = nullptr;
      const long pt = std::strtol(value.c_str(), &end, 10);
      // An empty value leaves nothing unread but parses as 0, so the lower bound is what refuses
      // it.
      if (*end || pt < 1 || pt > 500) return "--size: \"" + value + "\" is not a size from 1 to 500";
      o.size = int(pt);
    } else if (opt == "--picture") {
      o.pictureFile = value;
    } else if (opt == "--text") {
      o.hint = value;
    } else if (opt == "--output") {
      o.output = value;
    } else {
      return "unknown option " + std::string(opt);
    }
  }
  // Checked after the loop so that --picture may come before or after --fill.
  if (o.picture && o.pictureFile.empty()) return "--fill bkPicture needs --picture FILE.bmp";
  return "";
}

// Rests the mouse on a button that carries the hint, as a user would, twice (a text shape is
// measured in the font of the hint before it, so only the second hint shows it whole), and writes
// the hint's neighbourhood on the screen.
int Render(const Options& o) {
  // Time moves only through Advance, so the hint's delay costs no real waiting.
  gdi::ManualClock clock;
  gdi::Desktop desktop(clock, gdi::CreateHeadlessBackend({1280, 800}));
  StartUp(desktop);
  nimbhint::Register();
  int status = 0;
  try {
    TForm* form = nullptr;
    Application->CreateForm(form);
    // The form covers the whole 1280 by 800 screen, which leaves plenty of empty form to rest the
    // mouse on away from the button.
    form->SetBounds(0, 0, 1280, 800);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(8, 8, 40, 20);
    button->SetHint(o.hint);
    button->SetShowHint(true);
    auto* settings = new nimbhint::TNimbHint(form);
    if (o.shape) settings->SetShapeKind(*o.shape);
    if (o.fill) settings->SetFillMode(*o.fill);
    if (o.start) settings->SetStartColor(*o.start);
    if (o.end) settings->SetEndColor(*o.end);
    if (o.text) settings->SetTextColor(*o.text);
    if (o.frame) settings->SetFrameColor(*o.frame);
    settings->SetHasFrame(o.hasFrame);
    if (o.font) settings->Font()->SetName(*o.font);
    if (o.size) settings->Font()->SetSize(*o.size);
    if (o.picture) {
      // The picture is loaded before the kind is switched, because a picture background without a
      // picture falls back to the fill.
      settings->Picture()->LoadFromFile(o.pictureFile);
      settings->SetBackgroundKind(nimbhint::bkPicture);
    }
    form->Show();
    settings->SetEnabled(true);
    Application->ProcessMessages();

    // The first ProcessMessages delivers the move, so the pause is counted from there. The clock
    // then goes 100 ms past it, 600 ms for a pause of 500, and the second call lets the hint
    // appear.
    auto restOn = [&](TPoint p) {
      desktop.InjectMouseMove({p.X, p.Y});
      Application->ProcessMessages();
      clock.Advance(std::uint64_t(Application->HintPause()) + 100);
      Application->ProcessMessages();
    };
    const TPoint onButton = button->ClientToScreen(Point(20, 10));
    restOn(onButton);
    // Leaving the button ends the first hint. Without this step the mouse would not move at all
    // between the two rests.
    restOn(form->ClientToScreen(Point(600, 400)));
    restOn(onButton);
    THintWindow* hint = Application->HintWindow();
    // The order matters: the handle is asked for only once the window object exists and has one
    // allocated.
    if (!hint || !hint->HandleAllocated() || !gdi::IsWindowVisible(hint->Handle()))
      throw std::runtime_error("the hint did not show");
    gdi::RECT box{};
    gdi::GetWindowRect(hint->Handle(), &box);
    // The screen is captured, not the hint's window, so the form shows around the outline of a
    // shape that is not a rectangle.
    const gdi::Surface screen = desktop.Capture();
    const int margin = 8;
    // The margin is cut off at the screen's edges, which keeps the copy below inside the capture:
    // a box from 5 to 1276 gives columns 0 to 1280, not -3 to 1284.
    const int x0 = std::max(0, int(box.left) - margin), y0 = std::max(0, int(box.top) - margin);
    const int x1 = std::min(screen.width(), int(box.right) + margin);
    const int y1 = std::min(screen.height(), int(box.bottom) + margin);
    gdi::Surface picture(x1 - x0, y1 - y0);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) picture.set(x, y, screen.at(x0 + x, y0 + y));
    std::string error;
    if (!gdi::WritePng(picture, o.output, &error)) {
      std::fprintf(stderr, "render: %s\n", error.c_str());
      status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "render: %s\n", e.what());
    status = 1;
  }
  // Placed after the handlers so that it also runs after a caught exception, while the desktop and
  // the clock still exist.
  ShutDown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string error = Parse(argc, argv, options); !error.empty()) {
    std::fprintf(stderr, "render: %s\n%s", error.c_str(), kUsage);
    // Status 2 marks a wrong command line, 1 a failure while rendering. Both this and --help end
    // before a desktop is created.
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Render(options);
}
