// Coverage blending of a solid colour over 32-bit pixels, as anti-aliased text paints.
//
// Per channel: (src * a + dst * (255 - a) + 128) / 255, rounded as ((t + (t >> 8)) >> 8), which
// is exact for every t that can occur. A blended pixel's top byte is cleared; where coverage is 0
// the pixel is left exactly as it was, top byte included. BlendSpan is the fast form (four pixels
// at a time where SSE2 is there) and must equal BlendSpanReference for every input.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdi::detail {

inline std::uint32_t BlendPixel(std::uint32_t dst, std::uint32_t src, unsigned a) {
  if (a == 255) return src & 0x00FFFFFF;
  const unsigned na = 255 - a;
  auto ch = [&](int shift) {
    const unsigned t = ((src >> shift) & 0xFF) * a + ((dst >> shift) & 0xFF) * na + 128;
    return ((t + (t >> 8)) >> 8) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// Blends `colour` over row[0..n) with coverage m[0..n); true when any coverage was non-zero.
inline bool BlendSpanReference(std::uint32_t* row, const std::uint8_t* m, int n, std::uint32_t colour) {
  bool painted = false;
  for (int i = 0; i < n; ++i)
    if (m[i]) {
      row[i] = BlendPixel(row[i], colour, m[i]);
      painted = true;
    }
  return painted;
}

inline bool BlendSpan(std::uint32_t* row, const std::uint8_t* m, int n, std::uint32_t colour) {
  bool painted = false;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i solid = _mm_and_si128(_mm_set1_epi32(int(colour)), rgbMask);
  const __m128i src16 = _mm_unpacklo_epi8(solid, zero);  // two pixels' channels, 16 bits each
  for (; i + 4 <= n; i += 4) {
    std::uint32_t a4;
    std::memcpy(&a4, m + i, 4);
    if (a4 == 0) continue;
    painted = true;
    __m128i* p = reinterpret_cast<__m128i*>(row + i);
    if (a4 == 0xFFFFFFFFu) {
      _mm_storeu_si128(p, solid);
      continue;
    }
    const __m128i dst = _mm_loadu_si128(p);
    const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a4)), zero);  // a0 a1 a2 a3
    const __m128i a32 = _mm_unpacklo_epi16(a16, a16);                          // a0 a0 a1 a1 ...
    const __m128i aLo = _mm_unpacklo_epi32(a32, a32), aHi = _mm_unpackhi_epi32(a32, a32);
    auto half = [&](__m128i d16, __m128i a) {
      __m128i t = _mm_add_epi16(_mm_mullo_epi16(src16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a)));
      t = _mm_add_epi16(t, c128);
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(dst, zero), aLo);
    const __m128i hi = half(_mm_unpackhi_epi8(dst, zero), aHi);
    const __m128i blended = _mm_and_si128(_mm_packus_epi16(lo, hi), rgbMask);
    // Pixels without coverage stay as they were.
    const __m128i keep = _mm_cmpeq_epi32(_mm_unpacklo_epi16(a16, zero), zero);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, blended)));
  }
#endif
  return BlendSpanReference(row + i, m + i, n - i, colour) || painted;
}

}  // namespace gdi::detail
