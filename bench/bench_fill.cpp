// Fill speed of memory DCs: FillRect and FillRgn against memset over the same bytes.
#include <benchmark/benchmark.h>
#include <cstring>
#include "nimbhint/gdi.h"

namespace {

// A memory DC with its own 32-bit bitmap selected into it. The destructor selects the old object
// back first, so the bitmap is no longer held by the DC when it is deleted.
struct Target {
  gdi::HDC dc;
  gdi::HBITMAP bmp;
  gdi::HGDIOBJ old;
  Target(int w, int h) {
    dc = gdi::CreateCompatibleDC(nullptr);
    bmp = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    old = gdi::SelectObject(dc, bmp);
  }
  ~Target() {
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(bmp);
  }
  gdi::Surface& surface() const { return *gdi::BitmapSurface(bmp); }
};

// Counts four bytes a pixel over the full w x h, whatever shape was filled, so an ellipse's rate
// is that of its box. The 64-bit cast comes first because 1920 x 1080 is 8,294,400 bytes a pass,
// and 259 passes would overflow an int.
void SetBytes(benchmark::State& state, int w, int h) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

// The reference: memset over the bitmap's pixel bytes.
void BM_Memset(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t(w, h);
  gdi::Surface& s = t.surface();
  int value = 0;
  for (auto _ : state) {
    // The stride is in pixels, hence the factor of 4. The byte value changes from pass to pass.
    std::memset(s.data(), value++ & 0xFF, std::size_t(s.stride()) * h * 4);
    // Makes the compiler treat the written pixels as read, so it cannot drop the store.
    benchmark::ClobberMemory();
  }
  SetBytes(state, w, h);
}

void BM_FillRect(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t(w, h);
  // Two colours alternate, so each pass changes the pixels the one before it left.
  gdi::HBRUSH brushes[2] = {gdi::CreateSolidBrush(gdi::RGB(10, 20, 30)),
                            gdi::CreateSolidBrush(gdi::RGB(30, 20, 10))};
  const gdi::RECT rc{0, 0, w, h};
  int i = 0;
  for (auto _ : state) {
    gdi::FillRect(t.dc, &rc, brushes[i++ & 1]);
    benchmark::ClobberMemory();
  }
  SetBytes(state, w, h);
  for (gdi::HBRUSH b : brushes) gdi::DeleteObject(b);
}

// range(2): 0 a rectangle, 1 an ellipse, 2 a rounded rectangle (many bands).
void BM_FillRgn(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t(w, h);
  gdi::HRGN rgn = state.range(2) == 0   ? gdi::CreateRectRgn(0, 0, w, h)
                  : state.range(2) == 1 ? gdi::CreateEllipticRgn(0, 0, w + 1, h + 1)
                                        : gdi::CreateRoundRectRgn(0, 0, w + 1, h + 1, 24, 24);
  gdi::HBRUSH brushes[2] = {gdi::CreateSolidBrush(gdi::RGB(10, 20, 30)),
                            gdi::CreateSolidBrush(gdi::RGB(30, 20, 10))};
  int i = 0;
  for (auto _ : state) {
    gdi::FillRgn(t.dc, rgn, brushes[i++ & 1]);
    benchmark::ClobberMemory();
  }
  SetBytes(state, w, h);
  for (gdi::HBRUSH b : brushes) gdi::DeleteObject(b);
  gdi::DeleteObject(rgn);
}

// Sets no byte rate, since a frame covers only the region's edge; the result is time alone.
void BM_FrameRgn(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t(w, h);
  gdi::HRGN rgn = gdi::CreateRoundRectRgn(0, 0, w + 1, h + 1, 24, 24);
  gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(10, 20, 30));
  for (auto _ : state) {
    gdi::FrameRgn(t.dc, rgn, brush, 1, 1);
    benchmark::ClobberMemory();
  }
  gdi::DeleteObject(brush);
  gdi::DeleteObject(rgn);
}

// A vertical gradient as the hint paints it: 256 bands, each with its own brush.
void BM_GradientBands(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t(w, h);
  for (auto _ : state) {
    for (int k = 0; k < 256; ++k) {
      gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::RGB(gdi::BYTE(k), 0, gdi::BYTE(255 - k)));
      // Each band ends where the next begins and the last ends at h, so no row is missed or filled
      // twice. With h = 30 most bands are empty: MulDiv rounds to nearest, so k = 0 to 3 give 0..0
      // and k = 4 gives 0..1.
      const gdi::RECT band{0, gdi::MulDiv(k, h, 256), w, gdi::MulDiv(k + 1, h, 256)};
      gdi::FillRect(t.dc, &band, b);
      gdi::DeleteObject(b);
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, w, h);
}

// The diagonal gradient: one 45° line per step of width + height.
void BM_DiagonalLines(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t(w, h);
  for (auto _ : state) {
    for (int k = 0; k <= w + h; ++k) {
      // The red value wraps after 255, so k = 256 starts again at 0.
      gdi::HPEN p = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::RGB(gdi::BYTE(k), 0, 0));
      gdi::HGDIOBJ old = gdi::SelectObject(t.dc, p);
      gdi::MoveToEx(t.dc, k, 0, nullptr);
      gdi::LineTo(t.dc, 0, k);
      // The pen leaves the DC before it is deleted.
      gdi::SelectObject(t.dc, old);
      gdi::DeleteObject(p);
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, w, h);
}

}  // namespace

BENCHMARK(BM_Memset)->Args({250, 30})->Args({1920, 1080});
BENCHMARK(BM_FillRect)->Args({250, 30})->Args({1920, 1080});
// BM_FillRgn reads range(2), so every entry here needs a third value.
BENCHMARK(BM_FillRgn)
    ->Args({250, 30, 0})
    ->Args({1920, 1080, 0})
    ->Args({250, 30, 1})
    ->Args({1920, 1080, 1})
    ->Args({250, 30, 2});
BENCHMARK(BM_FrameRgn)->Args({250, 30})->Args({1920, 1080});
BENCHMARK(BM_GradientBands)->Args({250, 30})->Args({1920, 1080});
BENCHMARK(BM_DiagonalLines)->Args({250, 30})->Args({1920, 1080});

BENCHMARK_MAIN();
