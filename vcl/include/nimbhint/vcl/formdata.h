// Form descriptions as data: the tree of objects, properties and values that the text and the
// binary form formats both hold, read and written without creating any component.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// The value types of the binary format, by their tag byte.
enum class TValueType : std::uint8_t {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  vaUTF8String,
  vaDouble,
};

// Object header flags of the binary format ($F0 | flags before the class name).
enum TFilerFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormProperty;

struct TFormItem {
  std::optional<std::int64_t> index;  // `item [n]`
  std::vector<TFormProperty> props;
  std::int64_t where = 0;
};

struct TFormValue {
  TValueType type = TValueType::vaNull;
  // Where the value stands: a line in a text description, a byte offset in a binary one.
  std::int64_t where = 0;
  std::int64_t i = 0;               // integers; vaCurrency: the amount in units of 1/10000
  long double f = 0;                // vaExtended, vaSingle, vaDouble, vaDate
  std::string s;                    // vaString, vaLString (cp1252 bytes), vaUTF8String (UTF-8), vaIdent
  std::u16string w;                 // vaWString
  std::vector<std::string> names;   // vaSet
  std::vector<std::uint8_t> bytes;  // vaBinary
  std::vector<TFormValue> list;     // vaList
  std::vector<TFormItem> items;     // vaCollection

  bool IsInteger() const;
  bool IsFloat() const;
  bool IsString() const;
  // The string as cp1252 bytes (characters without one become '?'); empty for other types.
  std::string AnsiText() const;
};

struct TFormProperty {
  std::string name;  // dotted for sub-objects: Font.Name
  TFormValue value;
  std::int64_t where = 0;
};

struct TFormObject {
  std::uint8_t flags = 0;  // TFilerFlag
  std::int64_t childPos = 0;
  std::string className;
  std::string name;
  std::vector<TFormProperty> props;
  std::vector<TFormObject> children;
  // How many of props stand before each child in a text description (the reader applies them
  // in that order); a binary description holds all properties first.
  std::vector<std::size_t> propsBefore;
  std::int64_t where = 0;
};

// Which format a description is in: a binary one starts with the signature TPF0, possibly
// behind the 16-bit resource header that compiled resources carry (FF 0A 00 ...).
bool IsBinaryFormData(std::string_view data);

// Parsers: text errors raise EParserError naming the source and line ("form(12): ..."), binary
// errors raise EReadError naming the source and offset ("form(offset 26): ...").
TFormObject ParseFormText(std::string_view text, std::string_view sourceName = "form");
TFormObject ParseFormBinary(std::string_view data, std::string_view sourceName = "form");
TFormObject ParseFormData(std::string_view data, std::string_view sourceName = "form");  // either
// Writers: the text format as the classic tool lays it out, and the binary format with the
// signature (no resource header); a name the binary format cannot hold (over 255 characters,
// as a long dotted property name can be) raises EWriteError.
std::string FormToText(const TFormObject& root);
std::string FormToBinary(const TFormObject& root);

namespace form_limits {
constexpr int kMaxObjectDepth = 64;
constexpr int kMaxValueDepth = 64;
// More components than any form holds: the owner's bookkeeping for each new component (name
// checks, notifications) grows with its component count, so a huge description is refused.
constexpr std::size_t kMaxComponents = 4096;
// Values of all kinds in one description; every one costs memory of its own in the tree.
constexpr std::size_t kMaxValues = std::size_t(1) << 18;
}  // namespace form_limits

}  // namespace vcl
