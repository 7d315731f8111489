// Peak heap while a bitmap file loads, beside the size of the pixels it decodes to: a picture
// should hold its pixels once. Every operator new of the process is counted, so the figure covers
// the file's bytes, the decoder's buffers and the bitmap together. Counters: peak_MB, decoded_MB
// and peak_per_decoded (the target is at most 1.2).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include "nimbhint/vcl/pictures.h"

namespace {

std::atomic<std::int64_t> liveBytes{0}, peakBytes{0};

void Count(std::int64_t delta) {
  const std::int64_t now = liveBytes += delta;
  std::int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

void Put16(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A BMP file: headers, a palette of `colours` entries, then `data`.
std::string BmpFile(int w, int h, int bits, int compression, int colours, const std::string& data) {
  std::string info;
  Put32(info, 40);
  Put32(info, std::uint32_t(w));
  Put32(info, std::uint32_t(h));
  Put16(info, 1);
  Put16(info, unsigned(bits));
  Put32(info, std::uint32_t(compression));
  Put32(info, std::uint32_t(data.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, std::uint32_t(colours));
  Put32(info, 0);
  for (int i = 0; i < colours; ++i) Put32(info, std::uint32_t(0x00102030 * (i + 1)));
  std::string file = "BM";
  Put32(file, std::uint32_t(14 + info.size() + data.size()));
  Put32(file, 0);
  Put32(file, std::uint32_t(14 + info.size()));
  return file + info + data;
}

void Load(benchmark::State& state, const std::string& file) {
  double decoded = 0;
  for (auto _ : state) {
    std::istringstream in(file);
    const std::int64_t before = liveBytes.load();
    peakBytes = before;
    {
      vcl::TBitmap bitmap;
      bitmap.LoadFromStream(in);
      decoded = double(bitmap.Width()) * bitmap.Height() * 4;
    }
    state.counters["peak_MB"] = double(peakBytes.load() - before) / 1e6;
  }
  state.counters["decoded_MB"] = decoded / 1e6;
  state.counters["file_bytes"] = double(file.size());
  state.counters["peak_per_decoded"] = state.counters["peak_MB"] * 1e6 / decoded;
}

// 64 bytes that claim 8192 x 8192 pixels: the run-length data is just the end-of-bitmap mark.
void BM_LoadRle8ClaimingAHugeImage(benchmark::State& state) {
  const std::string file = BmpFile(8192, 8192, 8, 1, 2, std::string("\0\1", 2));
  Load(state, file);
}

// An ordinary 24-bit file of 2000 x 1500 pixels, its bytes read whole before decoding.
void BM_Load24Bit(benchmark::State& state) {
  const int w = 2000, h = 1500, row = (w * 3 + 3) & ~3;
  std::string data(std::size_t(row) * h, '\x5A');
  Load(state, BmpFile(w, h, 24, 0, 0, data));
}

BENCHMARK(BM_LoadRle8ClaimingAHugeImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load24Bit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(std::int64_t(malloc_usable_size(p)));
  return p;
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  if (p) Count(std::int64_t(malloc_usable_size(p)));
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void operator delete(void* p) noexcept {
  if (!p) return;
  Count(-std::int64_t(malloc_usable_size(p)));
  std::free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}

BENCHMARK_MAIN();
