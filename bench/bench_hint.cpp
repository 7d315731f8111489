// One activation plus one paint of a styled hint, for every shape kind and every background, and
// the same picture drawn with cairo as the peer figure (outline as a clip, the gradient, the
// text, a one-pixel frame, and the outline as a one-bit mask).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "nimbhint/NimbHint.h"
#ifdef NIMBHINT_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace vcl;
using namespace nimbhint;

const std::string kText = "Styled hints of exactly forty characters";

enum Background { kUpDown, kLeftRight, kDiagonal1, kDiagonal2, kTiles };
const char* const kBackgroundNames[] = {"GradUpDown", "GradLeftRight", "GradDiagonal1", "GradDiagonal2", "Tiles"};

struct Scene {
  gdi::ManualClock clock;
  std::unique_ptr<gdi::Desktop> desktop;
  TForm* form = nullptr;
  TNimbHint* settings = nullptr;
  TNimbHintWindow* window = nullptr;
  TBitmap tile;

  Scene() {
    desktop = std::make_unique<gdi::Desktop>(clock, gdi::CreateHeadlessBackend({1920, 1080}));
    StartUp(*desktop);
    nimbhint::Register();
    Application->CreateForm(form);
    settings = new TNimbHint(form);
    settings->SetStartColor(RGB(255, 255, 196));
    settings->SetEndColor(RGB(128, 128, 64));
    tile.SetSize(24, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) tile.Canvas().SetPixels(x, y, ((x / 6 + y / 6) % 2) ? RGB(250, 200, 120) : RGB(255, 236, 170));
    settings->SetEnabled(true);
    window = static_cast<TNimbHintWindow*>(Application->HintWindow());
  }
  ~Scene() { ShutDown(); }

  void Style(TShapeKind kind, Background bg) {
    settings->SetShapeKind(kind);
    if (bg == kTiles) {
      settings->SetPicture(&tile);
      settings->SetBackgroundKind(bkPicture);
    } else {
      settings->SetFillMode(TFillType(bg));
      settings->SetBackgroundKind(bkFill);
    }
  }
  // One activation and the paint that follows it. The application hides a shown hint before it
  // shows the next one (the mouse left its control), so the activation does not also repaint
  // the old hint in place.
  void ShowOnce(TRect r, const std::string& text) {
    Application->HideHint();
    window->ActivateHintData(r, text, nullptr);
    Application->ProcessMessages();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_NimbHint(benchmark::State& state) {
  Scene& s = TheScene();
  const auto kind = TShapeKind(state.range(0));
  const auto bg = Background(state.range(1));
  s.Style(kind, bg);
  TRect r = s.window->CalcHintRect(1920, kText, nullptr);
  OffsetRect(r, 100, 100);
  s.ShowOnce(r, kText);
  for (auto _ : state) s.ShowOnce(r, kText);
  state.SetLabel(std::string(ShapeKindNames()[kind]) + "/" + kBackgroundNames[bg]);
}

void BM_NimbHintFullScreen(benchmark::State& state) {
  Scene& s = TheScene();
  s.Style(skEllipse, Background(state.range(0)));
  const TRect r{0, 0, 1920 - 18, 1080 - 16};  // grows to 1920 x 1080
  s.ShowOnce(r, kText);
  for (auto _ : state) s.ShowOnce(r, kText);
  state.SetLabel(std::string("skEllipse 1920x1080/") + kBackgroundNames[state.range(0)]);
}

#ifdef NIMBHINT_HAVE_CAIRO
// The same picture with cairo: a w x h image, the outline as a clip, the background, the text,
// the frame, and the outline rendered into a one-bit mask as a window shape would need.
void CairoOutline(cairo_t* cr, TShapeKind kind, int w, int h) {
  switch (kind) {
    case skEllipse:
    case skCircle: {
      const int lobes = kind == skCircle ? 2 : 1;
      for (int i = 0; i < lobes; ++i) {
        const double lw = lobes == 1 ? w : w * 2.0 / 3.0, x0 = i == 0 ? 0 : w - lw;
        cairo_save(cr);
        cairo_translate(cr, x0 + lw / 2, h / 2.0);
        cairo_scale(cr, lw / 2, h / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 6.283185307);
        cairo_restore(cr);
        cairo_close_path(cr);
      }
      break;
    }
    case skRectangle: cairo_rectangle(cr, 0, 0, w, h); break;
    case skRoundRectangle: {
      const double rr = 12.5;
      cairo_new_sub_path(cr);
      cairo_arc(cr, w - rr, rr, rr, -1.5707963, 0);
      cairo_arc(cr, w - rr, h - rr, rr, 0, 1.5707963);
      cairo_arc(cr, rr, h - rr, rr, 1.5707963, 3.14159265);
      cairo_arc(cr, rr, rr, rr, 3.14159265, 4.71238898);
      cairo_close_path(cr);
      break;
    }
    case skText:
    case skNotText:
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      if (kind == skNotText) cairo_rectangle(cr, 0, 0, w, h);
      cairo_move_to(cr, 0, h * 0.8);
      cairo_text_path(cr, kText.c_str());
      break;
  }
}

void CairoSetBackground(cairo_t* cr, Background bg, int w, int h, cairo_surface_t* tile) {
  if (bg == kTiles) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return;
  }
  double x1 = 0, y1 = 0, x2 = 0, y2 = h;
  if (bg == kLeftRight) x2 = w, y2 = 0;
  if (bg == kDiagonal1) x2 = w, y2 = h;
  if (bg == kDiagonal2) y1 = h, x2 = w, y2 = 0;
  cairo_pattern_t* p = cairo_pattern_create_linear(x1, y1, x2, y2);
  cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 196 / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.5, 0.5, 0.25);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void CairoPicture(cairo_surface_t* target, cairo_surface_t* mask, cairo_surface_t* tile, TShapeKind kind, Background bg,
                  int w, int h) {
  cairo_t* cr = cairo_create(target);
  cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kind >= skText ? 21 : 11);
  CairoOutline(cr, kind, w, h);
  cairo_path_t* outline = cairo_copy_path(cr);
  cairo_clip(cr);
  CairoSetBackground(cr, bg, w, h, tile);
  cairo_paint(cr);
  if (kind < skText) {
    cairo_set_source_rgb(cr, 0.5, 0, 0);
    cairo_move_to(cr, 8, 5 + 11);
    cairo_show_text(cr, kText.c_str());
  }
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, outline);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);

  cairo_t* m = cairo_create(mask);
  cairo_set_operator(m, CAIRO_OPERATOR_CLEAR);
  cairo_paint(m);
  cairo_set_operator(m, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
  if (kind >= skText) cairo_set_fill_rule(m, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_append_path(m, outline);
  cairo_fill(m);
  cairo_destroy(m);
  cairo_path_destroy(outline);
}

void RunCairo(benchmark::State& state, TShapeKind kind, Background bg, int w, int h) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 24, 24);
  for (auto _ : state) {
    CairoPicture(target, mask, tile, kind, bg, w, h);
    cairo_surface_flush(target);
  }
  cairo_surface_destroy(tile);
  cairo_surface_destroy(mask);
  cairo_surface_destroy(target);
}

void BM_Cairo(benchmark::State& state) {
  const auto kind = TShapeKind(state.range(0));
  const auto bg = Background(state.range(1));
  // The styled window's size for the same text (measured once, outside the timing).
  Scene& s = TheScene();
  s.Style(kind, bg);
  TRect r = s.window->CalcHintRect(1920, kText, nullptr);
  OffsetRect(r, 100, 100);
  s.ShowOnce(r, kText);
  s.ShowOnce(r, kText);
  RunCairo(state, kind, bg, s.window->Width(), s.window->Height());
  state.SetLabel(std::string(ShapeKindNames()[kind]) + "/" + kBackgroundNames[bg]);
}

void BM_CairoFullScreen(benchmark::State& state) {
  RunCairo(state, skEllipse, Background(state.range(0)), 1920, 1080);
  state.SetLabel(std::string("skEllipse 1920x1080/") + kBackgroundNames[state.range(0)]);
}
#endif

void Kinds(benchmark::internal::Benchmark* b) {
  for (int k = 0; k < 6; ++k)
    for (int bg = 0; bg < 5; ++bg) b->Args({k, bg});
}

BENCHMARK(BM_NimbHint)->Apply(Kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NimbHintFullScreen)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#ifdef NIMBHINT_HAVE_CAIRO
BENCHMARK(BM_Cairo)->Apply(Kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoFullScreen)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The console report, then a table that sets each case beside cairo's figure for the same
// picture: medians when the run has repetitions, else the single figures. Run it with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so that both sides of a
// case are measured across the same stretch of time on a busy machine.
class ComparisonReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      if (r.error_occurred) continue;
      const bool cairo = r.run_name.function_name.find("Cairo") != std::string::npos;
      Figures& f = cases_[r.report_label];
      // Listed as registered: the 40-character cases by kind and background, then full screen.
      f.order = r.run_name.function_name.find("FullScreen") != std::string::npos ? "1/" + r.run_name.args
                                                                                 : "0/" + r.run_name.args;
      const double us = r.GetAdjustedRealTime() * ToMicroseconds(r.time_unit);
      // With repetitions the median comes after the single runs and replaces them.
      (cairo ? f.cairo : f.nimbhint) = us;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& [label, f] : cases_)
      if (f.nimbhint >= 0 && f.cairo >= 0) order.push_back({f.order, label});
    if (order.empty()) return;
    std::sort(order.begin(), order.end());
    int slower = 0;
    std::printf("\n| case | nimbhint (us) | cairo (us) | ratio | at or below cairo |\n|---|---:|---:|---:|---|\n");
    for (const auto& [_, label] : order) {
      const Figures& f = cases_[label];
      const bool ok = f.nimbhint <= f.cairo;
      slower += !ok;
      std::printf("| %s | %.1f | %.1f | %.2f | %s |\n", label.c_str(), f.nimbhint, f.cairo, f.nimbhint / f.cairo,
                  ok ? "yes" : "**no**");
    }
    std::printf("\n%d of %zu cases at or below cairo\n", int(order.size()) - slower, order.size());
  }

 private:
  struct Figures {
    std::string order;
    double nimbhint = -1, cairo = -1;
  };
  static double ToMicroseconds(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1e-3;
      case benchmark::kMicrosecond: return 1;
      case benchmark::kMillisecond: return 1e3;
      case benchmark::kSecond: return 1e6;
    }
    return 1;
  }
  std::map<std::string, Figures> cases_;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifdef NIMBHINT_HAVE_CAIRO
  ComparisonReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#else
  benchmark::RunSpecifiedBenchmarks();
#endif
  benchmark::Shutdown();
  return 0;
}
