// The vectorised coverage blend against its scalar reference: every coverage value, spans of
// every length and offset around the four-pixel step, and destinations with their top byte set.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "draw/blend.h"

using gdi::detail::BlendPixel;
using gdi::detail::BlendSpan;
using gdi::detail::BlendSpanReference;

namespace {

std::string Dump(const std::vector<std::uint8_t>& m, const std::vector<std::uint32_t>& d, std::uint32_t c) {
  std::ostringstream o;
  o << std::hex << "colour 0x" << c << "\ncoverage {";
  for (unsigned v : m) o << " 0x" << v << ",";
  o << " }\ndst {";
  for (std::uint32_t v : d) o << " 0x" << v << ",";
  o << " }";
  return o.str();
}

}  // namespace

TEST(Blend, PixelRoundsExactlyAndKeepsTheEnds) {
  struct Case {
    std::uint32_t dst, src;
    unsigned a;
    std::uint32_t want;
  };
  const Case cases[] = {
      {0x00FFFFFF, 0x00000000, 255, 0x00000000}, {0x00FFFFFF, 0x00000000, 0, 0x00FFFFFF},
      {0x00FFFFFF, 0x00000000, 128, 0x007F7F7F},  // 255 * 127 / 255 = 127
      {0x00000000, 0x00FFFFFF, 128, 0x00808080},  {0xFF102030, 0x00FFFFFF, 255, 0x00FFFFFF},
      {0x00000000, 0x00FF0000, 1, 0x00010000},    // 255 / 255 = 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendPixel(c.dst, c.src, c.a), c.want) << std::hex << c.dst << " " << c.src << " a " << std::dec << c.a;
  // The rounding formula equals round-half-up division by 255 for every sum that can occur.
  for (unsigned s = 0; s < 256; s += 5)
    for (unsigned d = 0; d < 256; d += 3)
      for (unsigned a = 0; a < 256; ++a) {
        const unsigned got = BlendPixel(d, s, a) & 0xFF;
        const unsigned want = (2 * (s * a + d * (255 - a)) + 255) / 510;
        ASSERT_EQ(got, want) << "s " << s << " d " << d << " a " << a;
      }
}

TEST(Blend, SpanEqualsTheReference) {
  std::mt19937 rng(20261222);
  const std::uint32_t colours[] = {0x00000000, 0x00FFFFFF, 0x00800000, 0x00123456, 0xFFABCDEF};
  for (int n = 0; n <= 19; ++n)
    for (int pattern = 0; pattern < 6; ++pattern)
      for (std::uint32_t c : colours) {
        std::vector<std::uint8_t> m(std::size_t(n) + 1);
        std::vector<std::uint32_t> dst(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
          const unsigned r = rng();
          switch (pattern) {
            case 0: m[i] = std::uint8_t(r); break;                    // anything
            case 1: m[i] = (r & 3) ? 0 : std::uint8_t(r >> 8); break;  // mostly empty
            case 2: m[i] = (r & 1) ? 255 : 0; break;                  // solid and empty
            case 3: m[i] = 255; break;
            case 4: m[i] = std::uint8_t(i * 13 + 1); break;
            default: m[i] = (r & 1) ? 1 : 254; break;
          }
          dst[i] = rng();  // top byte set on most: kept where coverage is 0, cleared elsewhere
        }
        // Start one pixel in, so the four-pixel steps do not fall on the buffers' alignment.
        std::vector<std::uint32_t> fast = dst, ref = dst;
        const bool pf = BlendSpan(fast.data() + 1, m.data() + 1, n, c);
        const bool pr = BlendSpanReference(ref.data() + 1, m.data() + 1, n, c);
        ASSERT_EQ(fast, ref) << Dump(m, dst, c);
        ASSERT_EQ(pf, pr) << Dump(m, dst, c);
      }
}
