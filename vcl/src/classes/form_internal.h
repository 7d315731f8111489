// Shared by the parsers and writers of the two form formats: characters and their encodings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl::form_detail {

// cp1252 byte of a Unicode character; '?' where cp1252 has none. Codes below 256 are taken as
// the byte of that value, as the text format's #nn codes always were.
char CodeToByte(std::uint32_t code);
// Unicode character of a cp1252 byte.
std::uint32_t ByteToCode(std::uint8_t byte);

void AppendUtf16(std::u16string& out, std::uint32_t code);
void AppendUtf8(std::string& out, std::uint32_t code);
// Calls f(code) for each character; broken sequences give U+FFFD.
template <class F>
void ForEachUtf16(std::u16string_view s, F&& f) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    std::uint32_t c = s[k];
    if (c >= 0xD800 && c < 0xDC00 && k + 1 < s.size() && s[k + 1] >= 0xDC00 && s[k + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (std::uint32_t(s[++k]) - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    f(c);
  }
}
template <class F>
void ForEachUtf8(std::string_view s, F&& f) {
  std::size_t k = 0;
  while (k < s.size()) {
    const auto b = static_cast<unsigned char>(s[k]);
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    std::uint32_t c = n == 0 ? b : n == 1 ? (b & 0x1Fu) : n == 2 ? (b & 0x0Fu) : (b & 0x07u);
    bool ok = n >= 0 && k + std::size_t(n) < s.size();
    for (int j = 1; ok && j <= n; ++j) {
      const auto t = static_cast<unsigned char>(s[k + std::size_t(j)]);
      if ((t >> 6) != 2) ok = false;
      c = (c << 6) | (t & 0x3Fu);
    }
    if (!ok) {
      f(0xFFFDu);
      ++k;
      continue;
    }
    f(c);
    k += std::size_t(n) + 1;
  }
}

}  // namespace vcl::form_detail
