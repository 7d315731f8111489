// Form descriptions as data: what the value tree answers about itself, the character helpers of
// both formats, and the choice between them.
#include "nimbhint/vcl/formdata.h"

#include "classes/form_internal.h"

namespace vcl {

namespace form_detail {

namespace {
// Unicode characters of the cp1252 bytes $80..$9F (0: none).
constexpr std::uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

// The slot in k80 gives the byte: U+201C sits at index 19, so it becomes 0x80 + 19 = 0x93. Codes
// below 256 pass through before the search, so the zero slots can never match.
char CodeToByte(std::uint32_t code) {
  if (code < 256) return char(code);
  for (int i = 0; i < 32; ++i)
    if (k80[i] == code) return char(0x80 + i);
  return '?';
}

std::uint32_t ByteToCode(std::uint8_t byte) {
  // A byte with an empty slot, such as 0x81, keeps its own value, which CodeToByte turns back into
  // the same byte.
  if (byte >= 0x80 && byte < 0xA0 && k80[byte - 0x80]) return k80[byte - 0x80];
  return byte;
}

void AppendUtf16(std::u16string& out, std::uint32_t code) {
  if (code >= 0x10000) {
    // For 0x1F600 this leaves 0xF600: the high ten bits (0x3D) give 0xD83D and the low ten (0x200)
    // give 0xDE00. The code must not exceed 0x10FFFF; nothing here checks it.
    code -= 0x10000;
    out += char16_t(0xD800 + (code >> 10));
    out += char16_t(0xDC00 + (code & 0x3FF));
  } else {
    out += char16_t(code);
  }
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace form_detail

using namespace form_detail;

bool TFormValue::IsInteger() const {
  return type == TValueType::vaInt8 || type == TValueType::vaInt16 || type == TValueType::vaInt32 ||
         type == TValueType::vaInt64;
}

// vaCurrency counts as a float although the reader takes its number from the integer field, scaled
// by 10000, so test for it before using f.
bool TFormValue::IsFloat() const {
  return type == TValueType::vaExtended || type == TValueType::vaSingle || type == TValueType::vaDouble ||
         type == TValueType::vaDate || type == TValueType::vaCurrency;
}

bool TFormValue::IsString() const {
  return type == TValueType::vaString || type == TValueType::vaLString || type == TValueType::vaWString ||
         type == TValueType::vaUTF8String;
}

// Byte strings come back unconverted, while wide and UTF-8 text is narrowed code by code, with '?'
// for what has no byte. Other types give an empty string, so check IsString first to tell them
// from empty text.
std::string TFormValue::AnsiText() const {
  std::string out;
  switch (type) {
    case TValueType::vaString:
    case TValueType::vaLString:
      return s;
    case TValueType::vaWString:
      ForEachUtf16(w, [&](std::uint32_t c) { out += CodeToByte(c); });
      return out;
    case TValueType::vaUTF8String:
      ForEachUtf8(s, [&](std::uint32_t c) { out += CodeToByte(c); });
      return out;
    default:
      return out;
  }
}

bool IsBinaryFormData(std::string_view data) {
  // The explicit length keeps the trailing zero byte in the comparison; data shorter than a
  // signature simply compares unequal.
  return data.substr(0, 4) == "TPF0" || data.substr(0, 3) == std::string_view("\xFF\x0A\x00", 3);
}

TFormObject ParseFormData(std::string_view data, std::string_view sourceName) {
  return IsBinaryFormData(data) ? ParseFormBinary(data, sourceName) : ParseFormText(data, sourceName);
}

}  // namespace vcl
