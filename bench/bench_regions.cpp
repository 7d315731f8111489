// Region operations: CombineRgn modes on rectangle sets, curved regions, and the region data
// round trip used for region copies.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "nimbhint/gdi.h"

using namespace gdi;

namespace {

// n random rectangles in a 1000 x 1000 area, merged into one region.
HRGN RandomRegion(int n, unsigned seed) {
  // The explicit seed makes mt19937 give the same rectangles on every run, so two runs time the
  // same work; different seeds give BM_CombineRgn two different operands.
  std::mt19937 rng(seed);
  std::vector<RECT> rects;
  for (int i = 0; i < n; ++i) {
    const int l = int(rng() % 1000), t = int(rng() % 1000);
    // The 1 + keeps every rectangle at least one pixel wide and high. Only the top-left corners
    // stay below 1000: l = 999 with a remainder of 119 puts the right edge at 1119.
    rects.push_back({l, t, l + 1 + int(rng() % 120), t + 1 + int(rng() % 120)});
  }
  return CreateRegionFromRects(rects);
}

void BM_CombineRgn(benchmark::State& state) {
  const int mode = int(state.range(0)), n = int(state.range(1));
  // d is only a destination, made once so that the loop times the combining and not the creation
  // of a region.
  HRGN a = RandomRegion(n, 1), b = RandomRegion(n, 2), d = CreateRectRgn(0, 0, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(CombineRgn(d, a, b, mode));
  state.counters["rects_a"] = double(RegionRects(a).size());
  // Each pass combines the same operands, so the result left in d by the last one stands for them
  // all.
  state.counters["rects_out"] = double(RegionRects(d).size());
  DeleteObject(a), DeleteObject(b), DeleteObject(d);
}
BENCHMARK(BM_CombineRgn)
    ->ArgNames({"mode", "n"})
    ->ArgsProduct({{RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}, {10, 100, 1000}});

// The shadow of a hint shape: copy, move by (-2, 2), subtract the shape.
void BM_HintShadow(benchmark::State& state) {
  HRGN shape = CreateRoundRectRgn(0, 0, 400, 60, 25, 25), shadow = CreateRectRgn(0, 0, 0, 0);
  for (auto _ : state) {
    // The copy has to come first in each pass: shadow still holds the previous difference, and
    // moving that again would let the offset add up.
    CombineRgn(shadow, shape, nullptr, RGN_COPY);
    OffsetRgn(shadow, -2, 2);
    benchmark::DoNotOptimize(CombineRgn(shadow, shadow, shape, RGN_DIFF));
  }
  DeleteObject(shape), DeleteObject(shadow);
}
BENCHMARK(BM_HintShadow);

void BM_CreateEllipticRgn(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  for (auto _ : state) {
    HRGN r = CreateEllipticRgn(0, 0, w, h);
    benchmark::DoNotOptimize(r);
    DeleteObject(r);
  }
  // The counter is multiplied by the iterations and divided by the time, giving rows per second:
  // 100 rows over 1000 iterations in 2 seconds show as 50,000.
  state.counters["rows"] = benchmark::Counter(double(h), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CreateEllipticRgn)
    ->Args({10, 5})
    ->Args({118, 26})
    ->Args({400, 100})
    ->Args({1000, 1000})
    ->Args({4000, 4000});

void BM_CreateRoundRectRgn(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1)), c = int(state.range(2));
  for (auto _ : state) {
    HRGN r = CreateRoundRectRgn(0, 0, w, h, c, c);
    benchmark::DoNotOptimize(r);
    DeleteObject(r);
  }
}
BENCHMARK(BM_CreateRoundRectRgn)->Args({118, 26, 25})->Args({400, 100, 25})->Args({1920, 1080, 200});

void BM_CreateRectRgn(benchmark::State& state) {
  for (auto _ : state) {
    HRGN r = CreateRectRgn(0, 0, 118, 26);
    benchmark::DoNotOptimize(r);
    DeleteObject(r);
  }
}
BENCHMARK(BM_CreateRectRgn);

// The region copy of the hint window: size query, fill, ExtCreateRegion, delete.
void BM_RegionDataRoundTrip(benchmark::State& state) {
  // Argument 0 selects the ellipse; another value is the number of random rectangles.
  HRGN src = state.range(0) == 0 ? CreateEllipticRgn(0, 0, 400, 100) : RandomRegion(int(state.range(0)), 3);
  std::vector<unsigned char> buf;
  for (auto _ : state) {
    const DWORD n = GetRegionData(src, 0, nullptr);
    // src does not change, so the buffer grows in the first pass and later passes reuse its
    // memory.
    buf.resize(n);
    GetRegionData(src, n, reinterpret_cast<RGNDATA*>(buf.data()));
    HRGN copy = ExtCreateRegion(nullptr, n, reinterpret_cast<RGNDATA*>(buf.data()));
    benchmark::DoNotOptimize(copy);
    DeleteObject(copy);
  }
  state.counters["rects"] = double(RegionRects(src).size());
  DeleteObject(src);
}
BENCHMARK(BM_RegionDataRoundTrip)->ArgName("random_n")->Arg(0)->Arg(100)->Arg(1000);

void BM_PtInRegion(benchmark::State& state) {
  HRGN r = RandomRegion(1000, 4);
  int x = 0;
  for (auto _ : state) {
    // The points spread over an area slightly larger than the one holding the corners, so hits and
    // misses mix: x = 200 tests (200, 300), as 1400 % 1100 is 300.
    benchmark::DoNotOptimize(PtInRegion(r, x % 1100, (x * 7) % 1100));
    ++x;
  }
  DeleteObject(r);
}
BENCHMARK(BM_PtInRegion);

}  // namespace

BENCHMARK_MAIN();
