// The lexer of the text form format.
#include "classes/form_lexer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vcl::form_detail {

namespace {

// Cuts form text into tokens, holding one current token that each call of Next replaces. Next
// skips blanks, notes the line, and picks a scanner by the first character; the scanner leaves the
// position just after the token. A caller must call Next once before looking at the first token.
// Binary data bypasses the tokens: ReadBinary takes hex digits straight from the text, then loads
// the token that follows. Errors throw EParserError with the source name and a line.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Gives -1 for anything else, which callers use to end a run of digits or to report an error.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsFloatSuffix(char c) {
  return c == 's' || c == 'S' || c == 'c' || c == 'C' || c == 'd' || c == 'D';
}

}  // namespace

void Lexer::Error(const std::string& message) const {
  // Next stores the line before scanning, so an error inside a token points to where the token
  // began.
  throw EParserError(Where(tok_.line) + message);
}

// For places where the current token lags behind the position, as in ReadBinary, where it is still
// the opening brace.
void Lexer::ErrorAt(int line, const std::string& message) const {
  throw EParserError(Where(line) + message);
}

void Lexer::Expected(const std::string& what) const {
  Error(what + " expected but " + Describe() + " found");
}

std::string Lexer::Describe() const {
  switch (tok_.kind) {
    case Tok::Eof:
      return "end of file";
    case Tok::Ident:
      return "identifier " + tok_.text;
    case Tok::String:
      return "string";
    case Tok::Integer:
    case Tok::Float:
      return "number";
    case Tok::Char:
      return std::string("'") + tok_.ch + "'";
  }
  return "token";
}

void Lexer::Next() {
  SkipBlanks();
  // A fresh token has kind Eof, so the early return below reports the end of the text, however
  // often Next is called.
  tok_ = Token{};
  tok_.line = line_;
  if (pos_ >= text_.size()) return;
  const char c = text_[pos_];
  if (IsIdentStart(c)) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    if (pos_ - start > kMaxIdentifier) Error("Identifier too long");
    tok_.kind = Tok::Ident;
    tok_.text.assign(text_.substr(start, pos_ - start));
  } else if (c == '\'' || c == '#') {
    ScanString();
  } else if (IsDigit(c) || c == '$' ||
             (c == '-' && pos_ + 1 < text_.size() && (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '$'))) {
    // A minus directly before a digit or $ belongs to the number: -5 is one token, while - 5 gives
    // a character and then a number.
    ScanNumber();
  } else if (std::string_view(":=.[],()<>{}+-").find(c) != std::string_view::npos) {
    tok_.kind = Tok::Char;
    tok_.ch = c;
    ++pos_;
  } else {
    char buf[8];
    // Without the cast to unsigned char, a byte such as E9 could be sign-extended and print as
    // FFFFFFE9.
    std::snprintf(buf, sizeof buf, "%02X", unsigned(static_cast<unsigned char>(c)));
    Error(std::string("Invalid character $") + buf);
  }
}

std::vector<std::uint8_t> Lexer::ReadBinary() {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    SkipBlanks();
    if (pos_ >= text_.size()) ErrorAt(line_, "'}' expected but end of file found");
    const char c = text_[pos_];
    if (c == '}') {
      ++pos_;
      break;
    }
    const int hi = HexValue(c);
    // Both digits of a pair must be adjacent: 0A 1B is two bytes, but 0 A fails. The -1 also
    // catches a single digit at the end of the text.
    const int lo = pos_ + 1 < text_.size() ? HexValue(text_[pos_ + 1]) : -1;
    if (hi < 0 || lo < 0) ErrorAt(line_, "Invalid binary value");
    bytes.push_back(std::uint8_t(hi * 16 + lo));
    pos_ += 2;
  }
  Next();
  return bytes;
}

void Lexer::SkipBlanks() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) {
    const char c = text_[pos_++];
    // A CR LF pair counts once, at the LF; a lone CR counts as a line end itself.
    if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
  }
}

void Lexer::ScanString() {
  tok_.kind = Tok::String;
  // Quoted runs and #codes that touch form one token, so 'a'#13#10'b' has four characters.
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\'') {
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n') Error("Unterminated string");
        const char d = text_[pos_++];
        if (d == '\'') {
          // Two quotes in a row inside a run stand for one: 'It''s' gives It's.
          if (pos_ < text_.size() && text_[pos_] == '\'') {
            tok_.chars += kRawByte | U'\'';
            ++pos_;
            continue;
          }
          break;
        }
        tok_.chars += kRawByte | char32_t(static_cast<unsigned char>(d));
      }
    } else if (c == '#') {
      ++pos_;
      bool hex = pos_ < text_.size() && text_[pos_] == '$';
      if (hex) ++pos_;
      std::uint32_t code = 0;
      int digits = 0;
      while (pos_ < text_.size()) {
        const int d = hex ? HexValue(text_[pos_]) : (IsDigit(text_[pos_]) ? text_[pos_] - '0' : -1);
        if (d < 0) break;
        code = code * (hex ? 16 : 10) + std::uint32_t(d);
        // Testing after each digit keeps code small enough that the next multiplication cannot
        // overflow 32 bits.
        if (code > 0x10FFFF) Error("Invalid character code");
        ++digits;
        ++pos_;
      }
      if (digits == 0) Error("Invalid character code");
      tok_.chars += char32_t(code);
    } else {
      break;
    }
  }
}

template <class T>
long double Lexer::ParseFloat(std::string_view lexeme) const {
  T f = 0;
  auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), f);
  // The whole lexeme must be consumed and fit T, so 1e39 is refused with the suffix s although a
  // double could hold it.
  if (ec != std::errc() || end != lexeme.data() + lexeme.size() || !std::isfinite(f))
    Error("Invalid floating point value");
  return f;
}

void Lexer::ScanNumber() {
  const std::size_t start = pos_;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (text_[pos_] == '$') {
    ++pos_;
    std::uint64_t v = 0;
    int digits = 0;
    while (pos_ < text_.size() && HexValue(text_[pos_]) >= 0) {
      // Tested before multiplying: a larger v would lose its top four bits.
      if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) Error("Integer overflow");
      v = v * 16 + std::uint64_t(HexValue(text_[pos_]));
      ++digits;
      ++pos_;
    }
    if (digits == 0 || (pos_ < text_.size() && IsIdentChar(text_[pos_]))) Error("Invalid integer");
    // Hexadecimal literals are bit patterns: $FFFFFFFF is a 32-bit -1, $FFFFFFFFFFFFFFFF a
    // 64-bit one.
    tok_.kind = Tok::Integer;
    // $7FFFFFFF stays 2147483647, $80000000 becomes -2147483648, and $100000000 is positive again.
    if (v >= 0x80000000u && v <= 0xFFFFFFFFu)
      tok_.i = std::int32_t(std::uint32_t(v));
    else
      tok_.i = std::int64_t(v);
    // A minus takes the digits as a plain magnitude, not a bit pattern: -$FFFFFFFF is -4294967295.
    if (negative) {
      if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) Error("Integer overflow");
      tok_.i = -std::int64_t(v);
    }
    return;
  }
  while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
  bool isFloat = false;
  // The point needs a digit after it; otherwise it is left to become a token of its own.
  if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
    isFloat = true;
    ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    std::size_t p = pos_ + 1;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    if (p >= text_.size() || !IsDigit(text_[p])) Error("Invalid number");
    while (p < text_.size() && IsDigit(text_[p])) ++p;
    pos_ = p;
    isFloat = true;
  }
  const std::string_view lexeme = text_.substr(start, pos_ - start);
  char suffix = 0;
  // A suffix counts only as the last character of the number: 5d is a float, while 5dx falls
  // through to the error below.
  if (pos_ < text_.size() && IsFloatSuffix(text_[pos_]) &&
      (pos_ + 1 >= text_.size() || !IsIdentChar(text_[pos_ + 1]))) {
    suffix = char(text_[pos_] | 0x20);
    isFloat = true;
    ++pos_;
  }
  if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Error("Invalid number");
  if (lexeme.size() > kMaxNumber) Error("Invalid number");
  if (isFloat) {
    // Each kind parses in its own precision, so its shortest text reads back exactly.
    tok_.kind = Tok::Float;
    tok_.floatType = suffix;
    if (suffix == 's')
      tok_.f = ParseFloat<float>(lexeme);
    else if (suffix == 'd')
      tok_.f = ParseFloat<double>(lexeme);
    else
      tok_.f = ParseFloat<long double>(lexeme);
    return;
  }
  std::int64_t v = 0;
  // The lexeme includes the minus, so the lowest value, -9223372036854775808, parses without
  // overflow.
  auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
  if (ec == std::errc::result_out_of_range) Error("Integer overflow");
  if (ec != std::errc() || end != lexeme.data() + lexeme.size()) Error("Invalid integer");
  tok_.kind = Tok::Integer;
  tok_.i = v;
}

}  // namespace vcl::form_detail
