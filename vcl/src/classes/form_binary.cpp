// The binary form format: its parser into the value tree and its writer from it.
//
// Every count is checked against the bytes that remain before anything is allocated for it;
// nesting and the numbers of objects and values are bounded as in the text format, and names
// must be identifiers, so whatever is read can also be written as text.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "classes/form_internal.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/formdata.h"

namespace vcl {

namespace {

using namespace form_limits;

// Turns a binary form stream into a tree of objects, properties and values, and such a tree back
// into bytes. The parser moves one position through the data: an optional resource header, the
// signature, then the root object, whose properties and children are read recursively. The readers
// share that position and the running totals of objects and values, so the limits hold for the
// whole stream. The writer walks the tree in the same order and appends to one string. Bad input
// throws EReadError with a byte offset; a name or length that does not fit the format throws
// EWriteError.
constexpr std::string_view kSignature = "TPF0";
constexpr std::size_t kMaxResourceName = 256;

// With dotted, each part between dots must itself be an identifier: start goes back to true after
// a dot, so A.B passes while .A, A..B, A. and A.1 fail.
bool IsIdentifier(std::string_view s, bool dotted) {
  if (s.empty()) return false;
  bool start = true;
  for (char c : s) {
    // Plain ASCII ranges keep the result independent of the locale; a byte of 128 or more is
    // neither letter nor digit.
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (dotted && c == '.' && !start) {
      start = true;
      continue;
    }
    if (start ? !alpha : !(alpha || digit)) return false;
    start = false;
  }
  return !start;
}

// An identifier, or a number as the text format writes it (sets of integers).
bool IsSetElement(std::string_view s) {
  if (IsIdentifier(s, false)) return true;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Accepts just the spelling std::to_string gives, so 7 and -7 pass, while 007 and -0 parse but
  // do not match their own text.
  return ec == std::errc() && end == s.data() + s.size() && std::to_string(v) == s;
}

// Value of a ten-byte little-endian extended: bytes 0 to 7 hold the mantissa with an explicit
// integer bit, bytes 8 and 9 the sign and a 15-bit exponent biased by 16383. Working from the
// bytes makes it independent of the host's own long double layout.
long double DecodeExtended(const std::uint8_t* b, bool& finite) {
  std::uint64_t mantissa = 0;
  for (int k = 7; k >= 0; --k) mantissa = (mantissa << 8) | b[k];
  const unsigned top = unsigned(b[8]) | (unsigned(b[9]) << 8);
  const bool negative = (top & 0x8000u) != 0;
  const int exponent = int(top & 0x7FFFu);
  // An exponent of all ones means infinity or NaN. The caller must look at finite, since the 0
  // returned then does not come from the data.
  finite = exponent != 0x7FFF;
  if (!finite) return 0;
  // The mantissa is taken as an integer, hence the extra 63. For 1.0 the exponent is 16383 and the
  // mantissa 2^63, and 2^63 * 2^(16383 - 16383 - 63) is 1. A stored exponent of 0 scales as 1
  // does.
  const long double magnitude =
      std::ldexp(static_cast<long double>(mantissa), (exponent ? exponent : 1) - 16383 - 63);
  return negative ? -magnitude : magnitude;
}

// Inverse of DecodeExtended; b must have room for ten bytes. Zero keeps mantissa and exponent 0
// but still carries its sign, because signbit tells -0 from 0.
void EncodeExtended(long double v, std::uint8_t* b) {
  std::uint64_t mantissa = 0;
  int biased = 0;
  const bool negative = std::signbit(v);
  const long double a = std::fabs(v);
  if (a != 0) {
    int e = 0;
    const long double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    // frexp gives a fraction below 1 where the format wants one from 1 up to 2, so the exponent
    // drops by one: 1.0 comes as 0.5 * 2^1 and is stored with exponent 16383 and mantissa 2^63.
    biased = e - 1 + 16383;
    if (biased > 0) {
      mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    } else {
      // Below the normal range the stored exponent is 0 and the scale is fixed, so the mantissa is
      // a * 2^16445, undoing the 1 - 16383 - 63 used when decoding.
      mantissa = static_cast<std::uint64_t>(std::ldexp(a, 16382 + 63));
      biased = 0;
    }
  }
  for (int k = 0; k < 8; ++k) b[k] = std::uint8_t(mantissa >> (8 * k));
  const unsigned top = unsigned(biased) | (negative ? 0x8000u : 0u);
  b[8] = std::uint8_t(top);
  b[9] = std::uint8_t(top >> 8);
}

// Reads one stream from front to back. The data is viewed and not copied, so it must outlive the
// parser, and position and totals are not reset, so a parser serves one Run.
class BinaryParser {
 public:
  BinaryParser(std::string_view data, std::string_view source) : data_(data), source_(source) {}

  TFormObject Run() {
    SkipResourceHeader();
    // Data too short for the signature yields a shorter piece that cannot match, so no separate
    // length check is needed.
    if (data_.substr(pos_, kSignature.size()) != kSignature)
      Fail(pos_, "Invalid stream format (no TPF0 signature)");
    pos_ += kSignature.size();
    return ReadObject(0);
  }

 private:
  [[noreturn]] void Fail(std::size_t at, const std::string& message) const {
    throw EReadError(source_ + "(offset " + std::to_string(at) + "): " + message);
  }

  void Need(std::size_t n) const {
    // Compares with the remaining length instead of adding n to pos_, which could wrap for a huge
    // n.
    if (n > data_.size() - pos_) Fail(pos_, "Unexpected end of data");
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint8_t Peek() const {
    Need(1);
    return static_cast<std::uint8_t>(data_[pos_]);
  }
  // Little-endian: the loop takes the highest byte first, so 2C 01 gives 0x012C, which is 300. The
  // result is unsigned; callers cast it to a signed type to get the sign back.
  std::uint64_t UInt(int bytes) {
    Need(std::size_t(bytes));
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k)
      v = (v << 8) | static_cast<std::uint8_t>(data_[pos_ + std::size_t(k)]);
    pos_ += std::size_t(bytes);
    return v;
  }
  // A 32-bit count of elements of `size` bytes each, checked against what remains.
  std::size_t Count(std::size_t size) {
    const std::size_t at = pos_;
    const std::uint64_t n = UInt(4);
    // Dividing what remains avoids an overflow in n * size: with 5 bytes left and size 2, a count
    // of 2 passes and 3 fails.
    if (n > (data_.size() - pos_) / size)
      Fail(at, "Count " + std::to_string(n) + " beyond the end of the data");
    return std::size_t(n);
  }
  std::string_view Bytes(std::size_t n) {
    Need(n);
    std::string_view s = data_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  std::string ShortString() {
    const std::size_t n = U8();
    return std::string(Bytes(n));
  }
  std::string Name(bool dotted, const char* what) {
    const std::size_t at = pos_;
    std::string s = ShortString();
    if (!IsIdentifier(s, dotted)) Fail(at, std::string("Invalid ") + what);
    return s;
  }

  // A 16-bit resource header: type (FF 0A 00 for RCDATA), name (FF and an id, or a string and
  // a zero), flags, size.
  void SkipResourceHeader() {
    // The explicit length 3 keeps the closing zero byte in the comparison; a plain literal would
    // end before it.
    if (data_.substr(0, 3) != std::string_view("\xFF\x0A\x00", 3)) return;
    pos_ = 3;
    if (Peek() == 0xFF) {
      pos_ += 1;
      UInt(2);
    } else {
      const std::size_t start = pos_;
      // U8 throws at the end of the data, so a name without its zero cannot run on. A name of 256
      // characters passes; the 257th fails.
      while (U8() != 0)
        if (pos_ - start > kMaxResourceName) Fail(start, "Resource name too long");
    }
    UInt(2);
    const std::size_t at = pos_;
    const std::uint64_t size = UInt(4);
    if (size > data_.size() - pos_)
      Fail(at, "Resource size " + std::to_string(size) + " beyond the end of the data");
    // Cuts off whatever follows the resource, so the form cannot read past its stated size. The
    // front is kept, so offsets in messages still count from the start of the input.
    data_ = data_.substr(0, pos_ + std::size_t(size));
  }

  void CountValue(std::size_t at) {
    // Exactly kMaxValues are accepted. Set elements and collection items count as well as tagged
    // values.
    if (++values_ > kMaxValues) Fail(at, "Too many values");
  }

  // Named values up to the list's closing zero, which is consumed; the values sit at `depth`.
  void ReadProperties(std::vector<TFormProperty>& into, int depth) {
    // A zero byte would be an empty name, which Name refuses, so it can serve as the terminator.
    // Peek throws at the end of the data, so an unclosed list is an error.
    while (Peek() != 0) {
      TFormProperty p;
      p.where = std::int64_t(pos_);
      p.name = Name(true, "property name");
      p.value = ReadValue(depth);
      into.push_back(std::move(p));
    }
    ++pos_;
  }

  TFormObject ReadObject(int depth) {
    TFormObject obj;
    obj.where = std::int64_t(pos_);
    // Bounds the recursion and so the stack it uses: depths 0 to kMaxObjectDepth - 1 are accepted.
    if (depth >= kMaxObjectDepth) Fail(pos_, "Objects nested too deeply");
    // The extra one is for the root, which is counted here along with the components below it.
    if (++objects_ > kMaxComponents + 1) Fail(pos_, "Too many components");
    // The prefix byte is optional: F in its high half marks it and the low half holds the flags.
    // Peek leaves any other byte unread, to serve as the length of the class name.
    if ((Peek() & 0xF0) == 0xF0) {
      const std::size_t at = pos_;
      obj.flags = U8() & 0x0F;
      if (obj.flags & ~(ffInherited | ffChildPos | ffInline)) Fail(at, "Invalid object flags");
      if (obj.flags & ffChildPos) {
        // The position is a tagged value of whatever integer width was written, so it goes through
        // ReadValue and counts towards kMaxValues.
        const TFormValue pos = ReadValue(depth + 1);
        if (!pos.IsInteger()) Fail(std::size_t(pos.where), "Integer expected for the child position");
        obj.childPos = pos.i;
      }
    }
    obj.className = Name(false, "class name");
    // A component may be unnamed. The zero length is handled here because Name would reject an
    // empty string.
    if (Peek() != 0)
      obj.name = Name(false, "component name");
    else
      ++pos_;
    ReadProperties(obj.props, depth + 1);
    while (Peek() != 0) {
      // Entry k tells how many properties stood before child k. Here the properties are complete
      // before the first child, so each entry is the full count; the text parser can record
      // smaller ones.
      obj.propsBefore.push_back(obj.props.size());
      obj.children.push_back(ReadObject(depth + 1));
    }
    ++pos_;
    return obj;
  }

  // Infinities, NaNs and extended values below the normal range have no text.
  long double Float(std::size_t at, long double f, bool finite) {
    // f arrives widened, so a subnormal single such as 1e-40 is normal by now and passes. isfinite
    // is needed beside the flag because a large extended can overflow where long double is
    // narrower.
    if (!finite || !std::isfinite(f) || std::fpclassify(f) == FP_SUBNORMAL)
      Fail(at, "Invalid floating point value");
    return f;
  }

  TFormValue ReadValue(int depth) {
    TFormValue v;
    const std::size_t at = pos_;
    v.where = std::int64_t(at);
    if (depth >= kMaxValueDepth) Fail(at, "Values nested too deeply");
    CountValue(at);
    const std::uint8_t tag = U8();
    // Checked before the cast, so the switch sees no number past vaDouble; a type added after it
    // needs this bound moved.
    if (tag > std::uint8_t(TValueType::vaDouble)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02X", unsigned(tag));
      Fail(at, std::string("Invalid value type $") + buf);
    }
    v.type = TValueType(tag);
    switch (v.type) {
      case TValueType::vaNull:
        // Reached when a value must follow but the list ends, for example after a property name.
        // Fail does not return, so nothing falls into the next case.
        Fail(at, "Value expected but end of list found");
      case TValueType::vaList:
        while (Peek() != 0) v.list.push_back(ReadValue(depth + 1));
        ++pos_;
        break;
      case TValueType::vaInt8:
        // The signed cast extends the sign: the byte FE becomes -2.
        v.i = std::int8_t(U8());
        break;
      case TValueType::vaInt16:
        v.i = std::int16_t(UInt(2));
        break;
      case TValueType::vaInt32:
        v.i = std::int32_t(UInt(4));
        break;
      case TValueType::vaInt64:
      // Currency stays a scaled integer in i and does not pass through floating point, so no digit
      // is lost.
      case TValueType::vaCurrency:
        v.i = std::int64_t(UInt(8));
        break;
      case TValueType::vaExtended: {
        // DecodeExtended does no bounds check of its own, so the ten bytes must be secured first.
        Need(10);
        bool finite = true;
        v.f = DecodeExtended(reinterpret_cast<const std::uint8_t*>(data_.data() + pos_), finite);
        pos_ += 10;
        v.f = Float(at, v.f, finite);
        break;
      }
      case TValueType::vaSingle:
        v.f = Float(at, std::bit_cast<float>(std::uint32_t(UInt(4))), true);
        break;
      case TValueType::vaDouble:
      case TValueType::vaDate:
        v.f = Float(at, std::bit_cast<double>(UInt(8)), true);
        break;
      case TValueType::vaString:
        v.s = ShortString();
        break;
      case TValueType::vaLString:
      case TValueType::vaUTF8String:
        v.s = std::string(Bytes(Count(1)));
        break;
      case TValueType::vaWString: {
        // The count is in 16-bit units, so Count(2) makes sure twice as many bytes remain before
        // resize allocates.
        const std::size_t n = Count(2);
        v.w.resize(n);
        for (std::size_t k = 0; k < n; ++k) v.w[k] = char16_t(UInt(2));
        break;
      }
      case TValueType::vaIdent:
        pos_ = at + 1;  // the identifier follows its tag
        v.s = Name(true, "identifier");
        break;
      case TValueType::vaFalse:
      case TValueType::vaTrue:
      case TValueType::vaNil:
        break;
      case TValueType::vaBinary: {
        const std::string_view b = Bytes(Count(1));
        v.bytes.assign(b.begin(), b.end());
        break;
      }
      case TValueType::vaSet:
        for (;;) {
          const std::size_t elementAt = pos_;
          std::string name = ShortString();
          // A set has no count; an empty name, which is a single zero byte, ends it.
          if (name.empty()) break;
          if (!IsSetElement(name)) Fail(elementAt, "Invalid set element");
          CountValue(elementAt);
          v.names.push_back(std::move(name));
        }
        break;
      case TValueType::vaCollection:
        while (Peek() != 0) {
          TFormItem item;
          item.where = std::int64_t(pos_);
          CountValue(pos_);
          const std::uint8_t t = Peek();
          // An integer tag here can only be the item's index, since its property list opens with
          // vaList. All four widths are accepted because the writer picks the width by size.
          if (t == std::uint8_t(TValueType::vaInt8) || t == std::uint8_t(TValueType::vaInt16) ||
              t == std::uint8_t(TValueType::vaInt32) || t == std::uint8_t(TValueType::vaInt64))
            item.index = ReadValue(depth + 1).i;
          // U8 has already moved past the tag, so its offset is pos_ - 1.
          if (U8() != std::uint8_t(TValueType::vaList)) Fail(pos_ - 1, "Collection item expected");
          // Two levels down, one for the collection and one for the item, which matches the depth
          // the text parser gives the same values.
          ReadProperties(item.props, depth + 2);
          v.items.push_back(std::move(item));
        }
        ++pos_;
        break;
    }
    return v;
  }

  std::string_view data_;
  std::string source_;
  // Offset of the next unread byte. It stays at or below data_.size(); the subtractions in Need
  // and Count would wrap otherwise.
  std::size_t pos_ = 0;
  std::size_t objects_ = 0;
  std::size_t values_ = 0;
};

// ---------------------------------------------------------------------------------------------

bool Fits(TValueType type, std::int64_t v) {
  switch (type) {
    case TValueType::vaInt8:
      return v >= -128 && v <= 127;
    case TValueType::vaInt16:
      return v >= -32768 && v <= 32767;
    case TValueType::vaInt32:
      return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    default:
      return true;
  }
}

// Appends in the order BinaryParser reads. Signature has to be called before WriteObject, and Take
// moves the string out, so it comes last.
class BinaryWriter {
 public:
  std::string Take() { return std::move(out_); }

  void Signature() { out_ += kSignature; }

  void WriteObject(const TFormObject& obj) {
    // An object without flags gets no prefix byte. The position starts as vaInt8 and Integer
    // widens it when needed: 200 goes out as vaInt16.
    if (obj.flags) {
      U8(0xF0 | (obj.flags & 0x0F));
      if (obj.flags & ffChildPos) Integer(TValueType::vaInt8, obj.childPos);
    }
    ShortString(obj.className, "class name");
    // Written by hand since an unnamed component is legal and ShortString refuses an empty string.
    if (obj.name.size() > 255) Fail("component name", obj.name);
    U8(std::uint8_t(obj.name.size()));
    out_ += obj.name;
    for (const TFormProperty& p : obj.props) Property(p);
    U8(0);
    // Children need no count: a child begins with a flag byte or the length of a non-empty class
    // name, so the zero after them cannot be mistaken for another child.
    for (const TFormObject& child : obj.children) WriteObject(child);
    U8(0);
  }

 private:
  [[noreturn]] static void Fail(const char* what, const std::string& name) {
    throw EWriteError(std::string("Cannot write the ") + what + " " + name.substr(0, 64) +
                      " in a binary form description");
  }
  void U8(std::uint8_t b) { out_ += char(b); }
  // Lowest byte first, as BinaryParser::UInt expects. Higher bytes are dropped, which keeps the
  // two's complement form: -2 in two bytes is FE FF.
  void UInt(std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out_ += char(std::uint8_t(v >> (8 * k)));
  }
  void Tag(TValueType t) { U8(std::uint8_t(t)); }
  void ShortString(const std::string& s, const char* what) {
    // The length has one byte, and an empty string would be read as the end of a list or set, so
    // both cases are refused.
    if (s.empty() || s.size() > 255) Fail(what, s);
    U8(std::uint8_t(s.size()));
    out_ += s;
  }
  void Count(std::size_t n, const char* what) {
    if (n > 0xFFFFFFFFu) Fail(what, "");
    UInt(n, 4);
  }

  void Integer(TValueType type, std::int64_t v) {
    // A type wide enough for v is kept even if a smaller one would do, so a value read from a
    // stream keeps its width. One too narrow is replaced: 300 marked vaInt8 goes out as vaInt16
    // with the bytes 2C 01.
    if (!Fits(type, v))
      type = Fits(TValueType::vaInt8, v)    ? TValueType::vaInt8
             : Fits(TValueType::vaInt16, v) ? TValueType::vaInt16
             : Fits(TValueType::vaInt32, v) ? TValueType::vaInt32
                                            : TValueType::vaInt64;
    Tag(type);
    UInt(std::uint64_t(v), type == TValueType::vaInt8    ? 1
                           : type == TValueType::vaInt16 ? 2
                           : type == TValueType::vaInt32 ? 4
                                                         : 8);
  }

  void Property(const TFormProperty& p) {
    ShortString(p.name, "property name");
    Value(p.value);
  }

  void Value(const TFormValue& v) {
    switch (v.type) {
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        return Integer(v.type, v.i);
      case TValueType::vaExtended: {
        Tag(v.type);
        std::uint8_t b[10];
        EncodeExtended(v.f, b);
        out_.append(reinterpret_cast<const char*>(b), 10);
        return;
      }
      case TValueType::vaSingle:
        Tag(v.type);
        return UInt(std::bit_cast<std::uint32_t>(static_cast<float>(v.f)), 4);
      case TValueType::vaDouble:
      case TValueType::vaDate:
        Tag(v.type);
        return UInt(std::bit_cast<std::uint64_t>(static_cast<double>(v.f)), 8);
      case TValueType::vaCurrency:
        Tag(v.type);
        return UInt(std::uint64_t(v.i), 8);
      case TValueType::vaString:
        // Up to 255 bytes fit the one-byte length; a longer string falls through and is tagged
        // vaLString, which has a four-byte count.
        if (v.s.size() <= 255) {
          Tag(v.type);
          U8(std::uint8_t(v.s.size()));
          out_ += v.s;
          return;
        }
        [[fallthrough]];
      case TValueType::vaLString:
      case TValueType::vaUTF8String:
        Tag(v.type == TValueType::vaString ? TValueType::vaLString : v.type);
        Count(v.s.size(), "string");
        out_ += v.s;
        return;
      case TValueType::vaWString:
        Tag(v.type);
        Count(v.w.size(), "string");
        for (char16_t c : v.w) UInt(c, 2);
        return;
      case TValueType::vaIdent:
        Tag(v.type);
        return ShortString(v.s, "identifier");
      case TValueType::vaFalse:
      case TValueType::vaTrue:
      case TValueType::vaNil:
        return Tag(v.type);
      case TValueType::vaNull:
        // ReadValue rejects vaNull, so a null value goes out as nil and reads back as vaNil.
        return Tag(TValueType::vaNil);
      case TValueType::vaBinary:
        Tag(v.type);
        Count(v.bytes.size(), "binary value");
        out_.append(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
        return;
      case TValueType::vaSet:
        Tag(v.type);
        for (const std::string& name : v.names) ShortString(name, "set element");
        return U8(0);
      case TValueType::vaList:
        Tag(v.type);
        for (const TFormValue& item : v.list) Value(item);
        return U8(0);
      case TValueType::vaCollection:
        Tag(v.type);
        for (const TFormItem& item : v.items) {
          // Tests whether an index is present, not its value, so index 0 is written too.
          if (item.index) Integer(TValueType::vaInt8, *item.index);
          Tag(TValueType::vaList);
          for (const TFormProperty& p : item.props) Property(p);
          U8(0);
        }
        return U8(0);
    }
  }

  std::string out_;
};

}  // namespace

TFormObject ParseFormBinary(std::string_view data, std::string_view sourceName) {
  return BinaryParser(data, sourceName).Run();
}

// Produces the bare stream from the signature on; a resource header skipped on reading is not put
// back.
std::string FormToBinary(const TFormObject& root) {
  BinaryWriter w;
  w.Signature();
  w.WriteObject(root);
  return w.Take();
}

}  // namespace vcl
