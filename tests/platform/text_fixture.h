// Fonts for the text and path tests.
#pragma once
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include "dc_fixture.h"
#include "nimbhint/gdi.h"

namespace texttest {

inline gdi::LOGFONTA LogFont(const char* face, gdi::LONG height, gdi::LONG weight = gdi::FW_NORMAL,
                             bool italic = false) {
  gdi::LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = gdi::DEFAULT_CHARSET;
  std::strncpy(lf.lfFaceName, face, gdi::LF_FACESIZE - 1);
  return lf;
}

// A font selected into a DC for the life of the object.
class Selected {
 public:
  Selected(gdi::HDC dc, const gdi::LOGFONTA& lf) : dc_(dc), font_(gdi::CreateFontIndirectA(&lf)) {
    old_ = gdi::SelectObject(dc_, font_);
  }
  Selected(gdi::HDC dc, const char* face, gdi::LONG height, gdi::LONG weight = gdi::FW_NORMAL,
           bool italic = false)
      : Selected(dc, LogFont(face, height, weight, italic)) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(font_);
  }
  gdi::HFONT font() const { return font_; }

 private:
  gdi::HDC dc_;
  gdi::HFONT font_;
  gdi::HGDIOBJ old_ = nullptr;
};

inline gdi::TEXTMETRICA Metrics(gdi::HDC dc) {
  gdi::TEXTMETRICA tm{};
  EXPECT_TRUE(gdi::GetTextMetricsA(dc, &tm));
  return tm;
}

inline gdi::SIZE Extent(gdi::HDC dc, std::string_view text) {
  gdi::SIZE s{};
  EXPECT_TRUE(gdi::GetTextExtentPoint32A(dc, text.data(), int(text.size()), &s));
  return s;
}

// Printable form of a byte string for failure messages ("a\x80" -> "a\\x80"), a C++ literal: a
// hex escape followed by a hex digit ends the literal, and the next one continues it.
inline std::string Quoted(std::string_view s) {
  std::ostringstream out;
  out << '"';
  bool afterEscape = false;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      if (afterEscape && std::isxdigit(b)) out << "\" \"";
      out << c;
      afterEscape = false;
    } else {
      afterEscape = true;
      static const char* hex = "0123456789ABCDEF";
      out << "\\x" << hex[b >> 4] << hex[b & 15];
    }
  }
  out << '"';
  return out.str();
}

}  // namespace texttest
