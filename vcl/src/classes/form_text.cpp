// The text form format: its parser into the value tree and its writer from it.
//
// The parser scans one token at a time. Nesting of objects and of values is bounded, so are the
// numbers of objects and values, and every buffer grows only with the input consumed.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "classes/form_internal.h"
#include "classes/form_lexer.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/formdata.h"

namespace vcl {

namespace {

using namespace form_detail;
using namespace form_limits;

// Reads form text into a tree of objects, properties and values, and writes such a tree as
// indented text. The parser looks at one current token from the lexer; a reading method starts
// with its first token current and leaves the token after its construct current. Objects,
// properties and values are read recursively, with totals shared across the whole parse. The
// writer builds one string line by line, and closing brackets are added to the line written last.
// Some type detail is not kept in text: integer widths, for instance, are chosen anew from the
// value when it is read.
constexpr std::size_t kStringChunk = 64;  // characters per line of a long string
constexpr std::size_t kBinaryLine = 32;   // bytes (64 hex digits) per line of binary data

// Picks the narrowest type that holds v: 127 is vaInt8, 128 vaInt16, 40000 vaInt32. The binary
// writer then keeps that width.
TValueType IntegerType(std::int64_t v) {
  if (v >= -128 && v <= 127) return TValueType::vaInt8;
  if (v >= -32768 && v <= 32767) return TValueType::vaInt16;
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
    return TValueType::vaInt32;
  return TValueType::vaInt64;
}

// A string of the text: bytes while every #code is below 256 (vaString up to 255 of them,
// vaLString beyond), else UTF-16, the quoted bytes then taken as cp1252 characters.
void SetString(TFormValue& v, const std::u32string& chars) {
  bool wide = false;
  // Quoted bytes cannot force the wide form, whatever their value; a single #code of 256 or more
  // does so for the whole string.
  for (char32_t c : chars)
    if (!(c & kRawByte) && c >= 256) wide = true;
  if (!wide) {
    v.s.reserve(chars.size());
    // The mask removes kRawByte, so #65 and a quoted A give the same byte.
    for (char32_t c : chars) v.s += char(c & 0xFF);
    v.type = v.s.size() <= 255 ? TValueType::vaString : TValueType::vaLString;
    return;
  }
  // For example 'A'#8364 becomes the two units 0041 and 20AC.
  v.type = TValueType::vaWString;
  for (char32_t c : chars)
    AppendUtf16(v.w, (c & kRawByte) ? ByteToCode(std::uint8_t(c & 0xFF)) : std::uint32_t(c));
}

class TextParser {
 public:
  TextParser(std::string_view text, std::string_view source) : lex_(text, source) {}

  // The first Next loads the first token, which ReadObject expects to be current. Anything after
  // the root's end is an error, so a text holds exactly one root.
  TFormObject Run() {
    lex_.Next();
    TFormObject root = ReadObject(0);
    if (lex_.Current().kind != Tok::Eof) lex_.Expected("End of file");
    return root;
  }

 private:
  // Exceeded totals throw EReadError, as in the binary parser, whereas syntax errors from the
  // lexer throw EParserError.
  [[noreturn]] void Limit(int line, const std::string& message) const {
    throw EReadError(lex_.Where(line) + message);
  }

  bool AtObject() const {
    return lex_.IsIdent("object") || lex_.IsIdent("inherited") || lex_.IsIdent("inline");
  }

  std::string Ident() {
    if (lex_.Current().kind != Tok::Ident) lex_.Expected("Identifier");
    // The text must be copied before Next, which replaces the current token.
    std::string s = lex_.Current().text;
    lex_.Next();
    return s;
  }

  TFormObject ReadObject(int depth) {
    if (depth >= kMaxObjectDepth) lex_.Error("Objects nested too deeply");
    if (!AtObject()) lex_.Expected("'object'");
    TFormObject obj;
    obj.where = lex_.Current().line;
    // The root is counted too, hence the extra one.
    if (++objects_ > kMaxComponents + 1) Limit(lex_.Current().line, "Too many components");
    if (lex_.IsIdent("inherited")) obj.flags |= ffInherited;
    if (lex_.IsIdent("inline")) obj.flags |= ffInline;
    lex_.Next();
    // The colon decides what the first identifier was: in object A: B it is the name, in object B
    // the class of an unnamed component.
    std::string first = Ident();
    if (lex_.IsChar(':')) {
      lex_.Next();
      obj.name = std::move(first);
      obj.className = Ident();
    } else {
      obj.className = std::move(first);
    }
    if (lex_.IsChar('[')) {
      lex_.Next();
      if (lex_.Current().kind != Tok::Integer) lex_.Expected("Integer");
      // Setting the flag records that a position was given, so an explicit [0] differs from none.
      obj.flags |= ffChildPos;
      obj.childPos = lex_.Current().i;
      lex_.Next();
      if (!lex_.IsChar(']')) lex_.Expected("']'");
      lex_.Next();
    }
    for (;;) {
      // Also catches the end of the text, so an object without its end is reported and the loop
      // cannot run on.
      if (lex_.Current().kind != Tok::Ident) lex_.Expected("'end'");
      // end and the object keywords are tested before properties, so none of them can start a
      // property name here.
      if (lex_.IsIdent("end")) {
        lex_.Next();
        return obj;
      }
      if (AtObject()) {
        // Properties may stand between children in the text. With one property, a child and
        // another property, the entry is 1 while props ends up with 2.
        obj.propsBefore.push_back(obj.props.size());
        obj.children.push_back(ReadObject(depth + 1));
        continue;
      }
      obj.props.push_back(ReadProperty(depth));
    }
  }

  // depth is that of the owner; the value is read one level deeper, as in the binary parser.
  TFormProperty ReadProperty(int depth) {
    TFormProperty p;
    p.where = lex_.Current().line;
    p.name = Ident();
    while (lex_.IsChar('.')) {
      lex_.Next();
      // Parts are joined with a bare dot, so blanks around a dot in the text do not reach the
      // name.
      p.name += '.';
      p.name += Ident();
    }
    if (!lex_.IsChar('=')) lex_.Expected("'='");
    lex_.Next();
    p.value = ReadValue(depth + 1);
    return p;
  }

  TFormValue ReadValue(int depth) {
    if (depth >= kMaxValueDepth) lex_.Error("Values nested too deeply");
    if (++values_ > kMaxValues) Limit(lex_.Current().line, "Too many values");
    TFormValue v;
    // Refers to the lexer's own token, so it changes with every Next: whatever is needed from t
    // has to be taken before moving on.
    const Token& t = lex_.Current();
    v.where = t.line;
    switch (t.kind) {
      case Tok::Integer:
        v.type = IntegerType(t.i);
        v.i = t.i;
        lex_.Next();
        return v;
      case Tok::Float:
        switch (t.floatType) {
          case 's':
            v.type = TValueType::vaSingle;
            v.f = t.f;
            break;
          case 'd':
            // The suffix d means a date. A plain double is written without a suffix, so it reads
            // back as vaExtended.
            v.type = TValueType::vaDate;
            v.f = t.f;
            break;
          case 'c': {
            // A count of 1/10000 units in 64 bits.
            const long double units = std::nearbyint(t.f);
            // The upper bound is strict because 2^63 itself does not fit 64 signed bits; the
            // negated form would turn away a NaN too.
            if (!(units >= -9223372036854775808.0L && units < 9223372036854775808.0L))
              lex_.Error("Invalid floating point value");
            // The number before c is the raw count, not the amount: 15000c stores 15000, which
            // stands for 1.5.
            v.type = TValueType::vaCurrency;
            v.i = std::int64_t(units);
            break;
          }
          default:
            v.type = TValueType::vaExtended;
            v.f = t.f;
            break;
        }
        lex_.Next();
        return v;
      case Tok::String: {
        std::u32string chars = t.chars;
        lex_.Next();
        // Joins pieces such as those WriteString makes from a long string. They are collected
        // first, so the choice between bytes and UTF-16 is made once for the whole.
        while (lex_.IsChar('+')) {
          lex_.Next();
          if (lex_.Current().kind != Tok::String) lex_.Expected("String");
          chars += lex_.Current().chars;
          lex_.Next();
        }
        SetString(v, chars);
        return v;
      }
      case Tok::Ident:
        if (SameText(t.text, "True") || SameText(t.text, "False")) {
          v.type = SameText(t.text, "True") ? TValueType::vaTrue : TValueType::vaFalse;
          lex_.Next();
          return v;
        }
        if (SameText(t.text, "nil")) {
          v.type = TValueType::vaNil;
          lex_.Next();
          return v;
        }
        v.type = TValueType::vaIdent;
        v.s = Ident();
        while (lex_.IsChar('.')) {
          lex_.Next();
          v.s += '.';
          v.s += Ident();
        }
        return v;
      case Tok::Eof:
        // Expected does not return, so the end of the text cannot fall into the next case.
        lex_.Expected("Property value");
      case Tok::Char:
        break;
    }
    // Only character tokens get this far, and t is still the opening bracket.
    switch (t.ch) {
      case '[':
        v.type = TValueType::vaSet;
        lex_.Next();
        if (!lex_.IsChar(']'))
          for (;;) {
            // Elements are identifiers, or numbers for sets of integers.
            if (lex_.Current().kind == Tok::Integer) {
              // Stored in plain decimal, whatever the spelling: $0A becomes 10. The binary parser
              // accepts numbers in this form only.
              v.names.push_back(std::to_string(lex_.Current().i));
              lex_.Next();
            } else {
              v.names.push_back(Ident());
            }
            if (lex_.IsChar(']')) break;
            if (!lex_.IsChar(',')) lex_.Expected("']'");
            // After a comma another element must follow, so [A,] is an error while [] is the empty
            // set.
            lex_.Next();
          }
        lex_.Next();
        return v;
      case '(':
        v.type = TValueType::vaList;
        lex_.Next();
        // Elements follow one another without commas; each ReadValue stops at the first token that
        // is not part of it.
        while (!lex_.IsChar(')')) {
          // Gives a message about the missing bracket instead of the one ReadValue would give for
          // a missing value.
          if (lex_.Current().kind == Tok::Eof) lex_.Expected("')'");
          v.list.push_back(ReadValue(depth + 1));
        }
        lex_.Next();
        return v;
      case '<':
        v.type = TValueType::vaCollection;
        lex_.Next();
        while (!lex_.IsChar('>')) {
          if (!lex_.IsIdent("item")) lex_.Expected("'item'");
          TFormItem item;
          item.where = lex_.Current().line;
          // Items are counted apart from their values, so a collection of empty items is limited
          // too.
          if (++values_ > kMaxValues) Limit(item.where, "Too many values");
          lex_.Next();
          if (lex_.IsChar('[')) {
            lex_.Next();
            if (lex_.Current().kind != Tok::Integer) lex_.Expected("Integer");
            item.index = lex_.Current().i;
            lex_.Next();
            if (!lex_.IsChar(']')) lex_.Expected("']'");
            lex_.Next();
          }
          while (!lex_.IsIdent("end")) {
            if (lex_.Current().kind != Tok::Ident) lex_.Expected("'end'");
            // ReadProperty adds another level, so these values sit at depth + 2.
            item.props.push_back(ReadProperty(depth + 1));
          }
          lex_.Next();
          v.items.push_back(std::move(item));
        }
        lex_.Next();
        return v;
      case '{':
        v.type = TValueType::vaBinary;
        // No Next before this call: the lexer must still stand just after the brace, or hex digits
        // would be scanned as tokens. ReadBinary loads the token after the closing brace itself.
        v.bytes = lex_.ReadBinary();
        return v;
      default:
        lex_.Expected("Property value");
    }
  }

  Lexer lex_;
  // Totals for the whole text, not reset between objects.
  std::size_t objects_ = 0;
  std::size_t values_ = 0;
};

// ---------------------------------------------------------------------------------------------

// Printable characters in quotes, with a quote doubled; everything else as #nn, so the text stays
// plain ASCII.
template <class Codes>
std::string QuoteCodes(const Codes& codes) {
  // The loop would give no text at all for an empty string, and the lexer needs the two quotes to
  // see a string.
  if (codes.empty()) return "''";
  std::string out;
  bool quoted = false;
  for (std::uint32_t c : codes) {
    // quoted tracks whether a run is open, so quotes are written only where the kind changes: the
    // codes 65, 13, 66 give 'A'#13'B', and a lone 39 gives four quotes.
    if (c >= 32 && c < 127) {
      if (!quoted) out += '\'';
      quoted = true;
      out += char(c);
      if (c == '\'') out += '\'';
    } else {
      if (quoted) out += '\'';
      quoted = false;
      out += '#';
      out += std::to_string(c);
    }
  }
  if (quoted) out += '\'';
  return out;
}

std::vector<std::uint32_t> CodesOf(const TFormValue& v) {
  std::vector<std::uint32_t> codes;
  switch (v.type) {
    case TValueType::vaWString:
      // A surrogate pair arrives as one code, so it is written as one #code; AppendUtf16 takes
      // that code on reading.
      ForEachUtf16(v.w, [&](std::uint32_t c) { codes.push_back(c); });
      break;
    case TValueType::vaUTF8String:
      // Text has no mark for UTF-8, so such a string reads back as vaString, vaLString or
      // vaWString, depending on its characters.
      ForEachUtf8(v.s, [&](std::uint32_t c) { codes.push_back(c); });
      break;
    default:
      // The cast gives bytes of 128 and more as 128 to 255; a signed char would turn them into
      // huge codes.
      for (char c : v.s) codes.push_back(static_cast<unsigned char>(c));
      break;
  }
  return codes;
}

template <class T>
std::string Shortest(T f) {
  char buf[128];
  // Without a format or precision, to_chars gives the fewest digits that read back as the same
  // value of type T, and it ignores the locale.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// A float keeps a point or an exponent (or its suffix), so it reads back as a float, -0 too.
std::string FloatText(const TFormValue& v) {
  std::string text;
  switch (v.type) {
    case TValueType::vaSingle:
      return Shortest(static_cast<float>(v.f)) + "s";
    case TValueType::vaDate:
      return Shortest(static_cast<double>(v.f)) + "d";
    case TValueType::vaCurrency:
      // Writes the raw count that the parser expects before c, with no decimal point.
      return std::to_string(v.i) + "c";
    default: {
      const auto d = static_cast<double>(v.f);
      text = static_cast<long double>(d) == v.f ? Shortest(d) : Shortest(v.f);
      // 3 becomes 3.0, while 0.5 and 1e+20 stay as they are; the n covers inf and nan.
      if (text.find_first_of(".en") == std::string::npos) text += ".0";
      return text;
    }
  }
}

class TextWriter {
 public:
  std::string Take() { return std::move(out_); }

  void WriteObject(const TFormObject& obj, int indent) {
    // inherited takes precedence when both flags are set, since the text has room for one keyword.
    std::string head = (obj.flags & ffInherited) ? "inherited "
                       : (obj.flags & ffInline)  ? "inline "
                                                 : "object ";
    if (!obj.name.empty()) head += obj.name + ": ";
    head += obj.className;
    if (obj.flags & ffChildPos) head += " [" + std::to_string(obj.childPos) + "]";
    Line(indent, head);
    // Properties come before children whatever propsBefore says, so mixed input is regrouped on
    // writing.
    for (const TFormProperty& p : obj.props) WriteValue(indent + 2, p.name + " = ", p.value);
    for (const TFormObject& child : obj.children) WriteObject(child, indent + 2);
    Line(indent, "end");
  }

 private:
  void Line(int indent, const std::string& text) {
    out_.append(std::size_t(indent), ' ');
    out_ += text;
    out_ += '\n';
  }
  // Closes the last line written with a bracket.
  void Close(char c) {
    // Removes the newline that Line has just added, so it may only follow a call of Line.
    out_.pop_back();
    out_ += c;
    out_ += '\n';
  }

  void WriteString(int indent, const std::string& prefix, const TFormValue& v) {
    const std::vector<std::uint32_t> codes = CodesOf(v);
    if (codes.size() <= kStringChunk) return Line(indent, prefix + QuoteCodes(codes));
    int at = indent;
    // A property leaves its name and = on a line of their own and indents the pieces below; a list
    // element has no prefix and starts at its own indent.
    if (!prefix.empty()) {
      Line(indent, prefix);
      at = indent + 2;
    }
    // 150 codes give lines of 64, 64 and 22, the first two ending in +. Cutting the codes and not
    // the finished text keeps a #nn or a doubled quote whole.
    for (std::size_t k = 0; k < codes.size(); k += kStringChunk) {
      const bool last = k + kStringChunk >= codes.size();
      const std::vector<std::uint32_t> part(
          codes.begin() + std::ptrdiff_t(k),
          last ? codes.end() : codes.begin() + std::ptrdiff_t(k + kStringChunk));
      Line(at, QuoteCodes(part) + (last ? "" : " +"));
    }
  }

  void WriteValue(int indent, const std::string& prefix, const TFormValue& v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    switch (v.type) {
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        return Line(indent, prefix + std::to_string(v.i));
      case TValueType::vaExtended:
      case TValueType::vaSingle:
      case TValueType::vaDouble:
      case TValueType::vaDate:
      case TValueType::vaCurrency:
        return Line(indent, prefix + FloatText(v));
      case TValueType::vaString:
      case TValueType::vaLString:
      case TValueType::vaWString:
      case TValueType::vaUTF8String:
        return WriteString(indent, prefix, v);
      case TValueType::vaIdent:
        return Line(indent, prefix + v.s);
      case TValueType::vaFalse:
        return Line(indent, prefix + "False");
      case TValueType::vaTrue:
        return Line(indent, prefix + "True");
      case TValueType::vaNil:
      // Text has no word for null, so it is written as nil and reads back as vaNil.
      case TValueType::vaNull:
        return Line(indent, prefix + "nil");
      case TValueType::vaSet: {
        std::string s = "[";
        for (std::size_t k = 0; k < v.names.size(); ++k) s += (k ? ", " : "") + v.names[k];
        return Line(indent, prefix + s + "]");
      }
      case TValueType::vaList:
        if (v.list.empty()) return Line(indent, prefix + "()");
        Line(indent, prefix + "(");
        // Elements get an empty prefix and a line each; the bracket then joins the last line, so a
        // list of 1 and 2 ends in 2).
        for (const TFormValue& item : v.list) WriteValue(indent + 2, "", item);
        return Close(')');
      case TValueType::vaCollection:
        if (v.items.empty()) return Line(indent, prefix + "<>");
        Line(indent, prefix + "<");
        for (const TFormItem& item : v.items) {
          // Tests whether an index is present, so index 0 is written as item [0].
          Line(indent + 2, item.index ? "item [" + std::to_string(*item.index) + "]" : std::string("item"));
          for (const TFormProperty& p : item.props) WriteValue(indent + 4, p.name + " = ", p.value);
          Line(indent + 2, "end");
        }
        return Close('>');
      case TValueType::vaBinary:
        if (v.bytes.empty()) return Line(indent, prefix + "{}");
        Line(indent, prefix + "{");
        // 70 bytes give lines of 32, 32 and 6; the inner loop stops at whichever comes first, the
        // line or the data.
        for (std::size_t k = 0; k < v.bytes.size(); k += kBinaryLine) {
          std::string hex;
          for (std::size_t j = k; j < v.bytes.size() && j < k + kBinaryLine; ++j) {
            // High half first, the order ReadBinary expects: 0x3F is written as 3F.
            hex += kHex[v.bytes[j] >> 4];
            hex += kHex[v.bytes[j] & 15];
          }
          Line(indent + 2, hex);
        }
        return Close('}');
    }
  }

  std::string out_;
};

}  // namespace

// The parser only views text, which must stay valid for the length of the call.
TFormObject ParseFormText(std::string_view text, std::string_view sourceName) {
  return TextParser(text, sourceName).Run();
}

std::string FormToText(const TFormObject& root) {
  TextWriter w;
  w.WriteObject(root, 0);
  return w.Take();
}

}  // namespace vcl
