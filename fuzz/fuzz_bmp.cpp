// libFuzzer target: the BMP reader; input that starts like an icon directory also goes through
// the icon reader, and input that starts like stored picture data through the picture reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "nimbhint/vcl/pictures.h"

// The decoder is compiled into this target so that its branches carry coverage instrumentation
// (the libraries are built without it); the library's own copy is then not linked in.
#include "../vcl/src/graphics/bmp_decode.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const vcl::DecodedBitmap d = vcl::DecodeBmp(bytes);
    // Every pixel and alpha value was written: read them all.
    std::uint32_t sum = 0;
    for (int y = 0; y < d.pixels.height(); ++y)
      for (int x = 0; x < d.pixels.width(); ++x) sum += d.pixels.at(x, y);
    for (std::uint8_t a : d.alpha) sum += a;
    volatile std::uint32_t sink = sum;
    (void)sink;
  } catch (const vcl::EInvalidGraphic&) {
  }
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
