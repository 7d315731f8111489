// Code page 1252 and Unicode: the bytes the code page defines, the five it leaves undefined, and
// the conversions the text path and the X11 titles use.
#include <gtest/gtest.h>
#include <string>
#include "draw/cp1252.h"

namespace {

using gdi::detail::Cp1252FromUnicode;
using gdi::detail::Cp1252ToUnicode;
using gdi::detail::Cp1252ToUtf8;

TEST(Cp1252, BytesMapAsWindowsConvertsThem) {
  struct Case {
    unsigned char byte;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x82, 0x201A},
      {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018}, {0x96, 0x2013},
      {0x99, 0x2122}, {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0},
      {0xE9, 0x00E9}, {0xFF, 0x00FF},
      // Undefined in the code page: the C1 control of the same value (MultiByteToWideChar, and
      // the WHATWG index), never U+FFFD, so that the byte survives a round trip.
      {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(Cp1252FromUnicode(c.unicode), c.byte);
  }
}

TEST(Cp1252, EveryByteRoundTripsAndForeignCodePointsHaveNone) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(Cp1252FromUnicode(Cp1252ToUnicode((unsigned char)b)), b) << b;
  for (char32_t u : {char32_t(0x0080), char32_t(0x0100), char32_t(0x20AD), char32_t(0xFFFD), char32_t(0x1F600)})
    EXPECT_EQ(Cp1252FromUnicode(u), 0) << std::hex << std::uint32_t(u);
}

TEST(Cp1252, Utf8KeepsEveryCharacter) {
  EXPECT_EQ(Cp1252ToUtf8("A\x80\xE9\x81"), "A\xE2\x82\xAC\xC3\xA9\xC2\x81");
  EXPECT_EQ(Cp1252ToUtf8(""), "");
}

}  // namespace
