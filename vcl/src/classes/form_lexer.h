// The lexer of the text form format: identifiers, strings (quoted runs and #codes), numbers and
// single characters, one token at a time, with the line each starts on for error messages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "nimbhint/vcl/classes.h"

namespace vcl::streaming_detail {

enum class Tok { Eof, Ident, String, Integer, Float, Char };

struct Token {
  Tok kind = Tok::Eof;
  int line = 1;
  char ch = 0;
  std::string text;  // identifier or string value
  std::int64_t i = 0;
  bool hex = false;
  double f = 0;
};

class Lexer {
 public:
  Lexer(std::string_view text, std::string_view source) : text_(text), source_(source) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  const Token& Current() const { return tok_; }
  bool IsChar(char c) const { return tok_.kind == Tok::Char && tok_.ch == c; }
  bool IsIdent(std::string_view word) const { return tok_.kind == Tok::Ident && SameText(tok_.text, word); }
  bool StartsWith(std::string_view prefix) const { return text_.substr(pos_, prefix.size()) == prefix; }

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
  void ScanNumber();

  std::string_view text_;
  std::string source_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
};

}  // namespace vcl::streaming_detail
