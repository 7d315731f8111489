// Code page 1252, the byte encoding of every string in this library, and Unicode.
//
// The five bytes that the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control of the same value, as Windows converts them and as the WHATWG index does, so that every
// byte survives a round trip and the text path finds no glyph for them.
#pragma once
#include <string>
#include <string_view>

namespace gdi::detail {

char32_t Cp1252ToUnicode(unsigned char byte);
// The byte for a code point, 0 when the code page has none (U+0000 itself gives 0 too).
unsigned char Cp1252FromUnicode(char32_t u);
std::string Cp1252ToUtf8(std::string_view s);

}  // namespace gdi::detail
