/*
 * Converts between code page 1252 bytes and Unicode through one 32-entry table for 0x80 to 0x9F;
 * elsewhere byte and code point are equal. The UTF-8 conversion widens each byte this way, then
 * encodes it.
 */
#include "draw/cp1252.h"

namespace gdi::detail {
namespace {

constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else {
    // Three bytes suffice, since the largest value in kHigh is 0x2122; 0x20AC becomes E2 82 AC.
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? char32_t(kHigh[byte - 0x80]) : char32_t(byte);
}

unsigned char Cp1252FromUnicode(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return (unsigned char)u;
  // Inverts the table by search: 0x20AC matches at i = 0 and gives 0x80.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return (unsigned char)(0x80 + i);
  return 0;
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) AppendUtf8(out, Cp1252ToUnicode(c));
  return out;
}

}  // namespace gdi::detail
