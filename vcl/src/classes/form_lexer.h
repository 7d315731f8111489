// The lexer of the text form format: identifiers, strings (quoted runs and #codes), numbers
// (with the float suffixes s, c and d) and single characters, one token at a time, with the line
// each starts on for error messages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "nimbhint/vcl/classes.h"

namespace vcl::form_detail {

constexpr std::size_t kMaxIdentifier = 255;
constexpr std::size_t kMaxNumber = 64;

enum class Tok { Eof, Ident, String, Integer, Float, Char };

// Marks a character of a string token that stood in quotes (a byte of the file) rather than as
// a #code.
constexpr char32_t kRawByte = 0x80000000u;

struct Token {
  Tok kind = Tok::Eof;
  int line = 1;
  char ch = 0;
  std::string text;      // identifier
  std::u32string chars;  // string: #nn codes as given, bytes of quoted runs marked with kRawByte
  std::int64_t i = 0;
  long double f = 0;
  char floatType = 0;  // 0, 's', 'c' or 'd'
};

class Lexer {
 public:
  Lexer(std::string_view text, std::string_view source) : text_(text), source_(source) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  const Token& Current() const { return tok_; }
  bool IsChar(char c) const { return tok_.kind == Tok::Char && tok_.ch == c; }
  bool IsIdent(std::string_view word) const { return tok_.kind == Tok::Ident && SameText(tok_.text, word); }

  std::string Where(int line) const { return source_ + "(" + std::to_string(line) + "): "; }
  [[noreturn]] void Error(const std::string& message) const;
  [[noreturn]] void ErrorAt(int line, const std::string& message) const;
  [[noreturn]] void Expected(const std::string& what) const;

  std::string Describe() const;  // the current token, for error messages
  void Next();

  // The current token is '{': reads hex digit pairs up to the closing '}' and moves past it.
  std::vector<std::uint8_t> ReadBinary();

 private:
  void SkipBlanks();
  void ScanString();
  // A number in the precision of its suffix (none: extended), so its shortest text reads back
  // exactly.
  template <class T>
  long double ParseFloat(std::string_view lexeme) const;

  void ScanNumber();

  std::string_view text_;
  std::string source_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
};

}  // namespace vcl::form_detail
