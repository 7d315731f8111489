// A smooth hint against its binary twin: one activation and the paint that follows, for every
// shape kind, on a compositing desktop with Smooth on and off, the same hint again and again (a
// smooth hint keeps the coverage of an unchanged outline or text) and two hints in turn (it
// computes the coverage every time). The table at the end gives each case's ratio; a smooth hint
// should cost at most twice the binary one.
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so that both
// sides of a kind are measured across the same stretch of time.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "nimbhint/NimbHint.h"

namespace {

using namespace vcl;
using namespace nimbhint;

const std::string kText = "Styled hints of exactly forty characters";
const std::string kOtherText = "Another hint, of thirty-nine characters";  // a new outline each time

struct Scene {
  gdi::ManualClock clock;
  std::unique_ptr<gdi::Desktop> desktop;
  TForm* form = nullptr;
  TNimbHint* settings = nullptr;

  Scene() {
    desktop = std::make_unique<gdi::Desktop>(
        clock, gdi::CreateHeadlessBackend({1920, 1080}, 96, {.compositing = true}));
    StartUp(*desktop);
    nimbhint::Register();
    Application->CreateForm(form);
    settings = new TNimbHint(form);
    settings->SetStartColor(RGB(255, 255, 196));
    settings->SetEndColor(RGB(128, 128, 64));
    settings->SetEnabled(true);
  }
  ~Scene() { ShutDown(); }
  TNimbHintWindow* Window() { return static_cast<TNimbHintWindow*>(Application->HintWindow()); }
  void ShowOnce(TRect r, const std::string& text = kText) {
    Application->HideHint();
    Window()->ActivateHintData(r, text, nullptr);
    Application->ProcessMessages();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Args: the kind, smooth or binary, and whether the text alternates between two of different
// lengths (so that nothing of the previous hint's outline can be reused) or stays the same.
void BM_Hint(benchmark::State& state) {
  Scene& s = TheScene();
  const auto kind = TShapeKind(state.range(0));
  const bool smooth = state.range(1) != 0;
  const bool alternate = state.range(2) != 0;
  s.settings->SetShapeKind(kind);
  s.settings->SetSmooth(smooth);
  s.ShowOnce(TRect{0, 0, 10, 10});  // the window made with or without its alpha channel
  TRect r = s.Window()->CalcHintRect(1920, kText, nullptr);
  OffsetRect(r, 100, 100);
  TRect other = s.Window()->CalcHintRect(1920, kOtherText, nullptr);
  OffsetRect(other, 100, 100);
  s.ShowOnce(r);
  bool flip = false;
  for (auto _ : state) {
    if (alternate && (flip = !flip))
      s.ShowOnce(other, kOtherText);
    else
      s.ShowOnce(r);
  }
  state.SetLabel(std::string(ShapeKindNames()[kind]) + (alternate ? " (texts alternating)" : "") +
                 (smooth ? "/smooth" : "/binary"));
}

BENCHMARK(BM_Hint)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")) continue;
      const std::string& label = r.report_label;
      const auto slash = label.rfind('/');
      if (slash == std::string::npos) continue;
      Pair& p = kinds_[label.substr(0, slash)];
      (label.substr(slash + 1) == "smooth" ? p.smooth : p.binary) = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n| kind | binary (us) | smooth (us) | ratio | at most 2 |\n|---|---:|---:|---:|---|\n");
    for (const auto& [kind, p] : kinds_) {
      if (p.binary <= 0 || p.smooth <= 0) continue;
      const double ratio = p.smooth / p.binary;
      std::printf("| %s | %.1f | %.1f | %.2f | %s |\n", kind.c_str(), p.binary, p.smooth, ratio,
                  ratio <= 2 ? "yes" : "**no**");
    }
  }

 private:
  struct Pair {
    double binary = -1, smooth = -1;
  };
  std::map<std::string, Pair> kinds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
