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
#include <span>
#include <sstream>
#include <string>
#include <vector>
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

// The heap's peak while `decode` reads one input (made by `make` before the count starts) into a
// picture and frees it again; `decode` returns the size of the pixels it decoded.
template <class Make, class Decode>
void MeasurePeak(benchmark::State& state, std::size_t inputBytes, Make&& make, Decode&& decode) {
  double decoded = 0;
  for (auto _ : state) {
    auto input = make();
    const std::int64_t before = liveBytes.load();
    peakBytes = before;
    decoded = decode(input);
    state.counters["peak_MB"] = double(peakBytes.load() - before) / 1e6;
  }
  state.counters["decoded_MB"] = decoded / 1e6;
  state.counters["file_bytes"] = double(inputBytes);
  state.counters["peak_per_decoded"] = state.counters["peak_MB"] * 1e6 / decoded;
}

void Load(benchmark::State& state, const std::string& file) {
  MeasurePeak(
      state, file.size(), [&] { return std::istringstream(file); },
      [](std::istringstream& in) {
        vcl::TBitmap bitmap;
        bitmap.LoadFromStream(in);
        return double(bitmap.Width()) * bitmap.Height() * 4;
      });
}

// 64 bytes that claim 8192 x 8192 pixels: the run-length data is just the end-of-bitmap mark.
void BM_LoadRle8ClaimingAHugeImage(benchmark::State& state) {
  const std::string file = BmpFile(8192, 8192, 8, 1, 2, std::string("\0\1", 2));
  Load(state, file);
}

// Ordinary uncompressed files of 2000 x 1500 pixels at each depth: the pixel data is read from the
// stream in pieces straight into the bitmap.
std::string Uncompressed(int bits, int colours) {
  const int w = 2000, h = 1500, row = ((w * bits + 31) / 32) * 4;
  std::string data(std::size_t(row) * h, '\x01');
  for (std::size_t i = 0; i < data.size(); i += 7) data[i] = char(i % std::size_t(colours ? colours : 251));
  return BmpFile(w, h, bits, 0, colours, data);
}
void BM_Load24Bit(benchmark::State& state) {
  Load(state, Uncompressed(24, 0));
}
void BM_Load32Bit(benchmark::State& state) {
  Load(state, Uncompressed(32, 0));
}
void BM_Load16Bit(benchmark::State& state) {
  Load(state, Uncompressed(16, 0));
}
void BM_Load8BitPalette(benchmark::State& state) {
  Load(state, Uncompressed(8, 256));
}

// The same 24-bit file as stored picture data (a form's Picture.Data): class name, byte count, file.
void BM_LoadPictureData24Bit(benchmark::State& state) {
  const std::string file = Uncompressed(24, 0);
  std::string stored = std::string(1, char(7)) + "TBitmap";
  Put32(stored, std::uint32_t(file.size()));
  stored += file;
  const std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
  MeasurePeak(
      state, bytes.size(), [&] { return std::span<const std::uint8_t>(bytes); },
      [](std::span<const std::uint8_t> data) {
        vcl::TPicture picture;
        picture.LoadData(data);
        return double(picture.Width()) * picture.Height() * 4;
      });
}

BENCHMARK(BM_LoadRle8ClaimingAHugeImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load24Bit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load32Bit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load16Bit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load8BitPalette)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPictureData24Bit)->Unit(benchmark::kMillisecond)->Iterations(3);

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
