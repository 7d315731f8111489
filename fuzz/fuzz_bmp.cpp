// libFuzzer target: the BMP reader, from memory and from a stream read in small pieces (which must
// give the same pixels or the same error); input that starts like an icon directory also goes through
// the icon reader, and input that starts like stored picture data through the picture reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "nimbhint/vcl/pictures.h"

// The decoder is compiled into this target so that its branches carry coverage instrumentation
// (the libraries are built without it); the library's own copy is then not linked in.
#include "../vcl/src/graphics/bmp_decode.cpp"

namespace {

struct Outcome {
  std::string error;  // empty when decoded
  vcl::DecodedBitmap bitmap;
};

template <typename Decode>
Outcome Try(Decode decode) {
  Outcome o;
  try {
    o.bitmap = decode();
  } catch (const vcl::EInvalidGraphic& e) {
    o.error = e.what();
  }
  return o;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.error != b.error || a.bitmap.alpha != b.bitmap.alpha) return false;
  const gdi::Surface &p = a.bitmap.pixels, &q = b.bitmap.pixels;
  if (p.width() != q.width() || p.height() != q.height()) return false;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.at(x, y) != q.at(x, y)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Outcome whole = Try([&] { return vcl::DecodeBmp(bytes); });
  // Every pixel and alpha value was written: read them all.
  std::uint32_t sum = 0;
  for (int y = 0; y < whole.bitmap.pixels.height(); ++y)
    for (int x = 0; x < whole.bitmap.pixels.width(); ++x) sum += whole.bitmap.pixels.at(x, y);
  for (std::uint8_t a : whole.bitmap.alpha) sum += a;
  volatile std::uint32_t sink = sum;
  (void)sink;

  // Read from a stream through a window of a few bytes (the last byte of the input picks how
  // many), the decoding must be the same in pixels and in error.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Outcome streamed = Try([&] {
    std::istringstream in(text);
    vcl::StreamSource source(in, in.tellg(), size);
    vcl::Decoder dec(vcl::Bytes(source, size ? 1 + data[size - 1] % 61 : 1), true);
    dec.Run();
    return std::move(dec.out);
  });
  if (!Same(whole, streamed)) {
    std::fprintf(stderr, "streamed decoding differs: \"%s\" against \"%s\"\n", whole.error.c_str(),
                 streamed.error.c_str());
    std::abort();
  }
  const Outcome viaStream = Try([&] {
    std::istringstream in(text);
    return vcl::DecodeBmp(in);
  });
  if (!Same(whole, viaStream)) std::abort();

  if (size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0) {
    vcl::TIcon icon;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
      icon.LoadFromStream(in);
    } catch (const vcl::EInvalidGraphic&) {
    }
  }
  if (size >= 1 && data[0] >= 5 && data[0] <= 9) {
    vcl::TPicture picture;
    try {
      picture.LoadData(bytes);
    } catch (const vcl::EReadError&) {
    }
  }
  return 0;
}
