// Form descriptions: the writer of the text form format.
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "classes/streaming_internal.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"
#include "nimbhint/vcl/streaming.h"
#include "nimbhint/vcl/strings.h"

namespace vcl {

namespace {

using namespace streaming_detail;

constexpr std::size_t kStringChunk = 64;  // characters per line of a long string
constexpr std::size_t kBinaryLine = 32;   // bytes (64 hex digits) per line of binary data
constexpr int kMaxSubObjectDepth = 8;

// Printable characters in quotes, with a quote doubled; everything else as #nn, so the text stays
// plain ASCII.
std::string Quote(std::string_view s) {
  if (s.empty()) return "''";
  std::string out;
  bool quoted = false;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127) {
      if (!quoted) out += '\'';
      quoted = true;
      out += ch;
      if (ch == '\'') out += '\'';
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

// Type-information order, ancestors first; a property a descendant declares again keeps its
// ancestor's place with the descendant's information.
std::vector<const TPropInfo*> PropsOf(TClass cls) {
  std::vector<TClass> chain;
  for (TClass c = cls; c; c = c->parent) chain.push_back(c);
  std::vector<const TPropInfo*> props;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->props) {
      bool replaced = false;
      for (const TPropInfo*& q : props)
        if (SameText(q->name, p.name)) {
          q = &p;
          replaced = true;
        }
      if (!replaced) props.push_back(&p);
    }
  return props;
}

bool HasProp(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->parent)
    for (const TPropInfo& p : c->props)
      if (SameText(p.name, name)) return true;
  return false;
}

class Writer {
 public:
  std::string Take() { return std::move(out_); }

  explicit Writer(TComponent* root) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
      TComponent* child = root->Components(i);
      if (child != root) children_[Container(root, child)].push_back(child);
    }
  }

  void WriteObject(TComponent* comp, int indent) {
    Line(indent,
         "object " + (comp->Name().empty() ? std::string() : comp->Name() + ": ") + comp->ClassName());
    WriteProps(comp, "", indent + 2, 0);
    if (auto it = children_.find(comp); it != children_.end())
      for (TComponent* child : it->second) WriteObject(child, indent + 2);
    Line(indent, "end");
  }

 private:
  // The object a component is nested in: its parent control when the root owns that parent,
  // the root otherwise.
  static TComponent* Container(TComponent* root, TComponent* comp) {
    if (auto* control = dynamic_cast<TControl*>(comp))
      if (TWinControl* parent = control->Parent())
        if (parent != root && parent->Owner() == root) return parent;
    return root;
  }

  void Line(int indent, const std::string& text) {
    out_.append(std::size_t(indent), ' ');
    out_ += text;
    out_ += '\n';
  }

  void WriteString(int indent, const std::string& name, const std::string& s) {
    if (s.size() <= kStringChunk) return Line(indent, name + " = " + Quote(s));
    Line(indent, name + " = ");
    for (std::size_t k = 0; k < s.size(); k += kStringChunk) {
      const bool last = k + kStringChunk >= s.size();
      Line(indent + 2, Quote(std::string_view(s).substr(k, kStringChunk)) + (last ? "" : " +"));
    }
  }

  void WriteStrings(int indent, const std::string& name, const TStrings& strings) {
    const int n = strings.Count();
    if (n == 0) return;
    Line(indent, name + " = (");
    for (int i = 0; i < n; ++i) Line(indent + 2, Quote(strings.Get(i)) + (i + 1 == n ? ")" : ""));
  }

  void WriteBinary(int indent, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    Line(indent, name + " = {");
    for (std::size_t k = 0; k < bytes.size(); k += kBinaryLine) {
      std::string hex;
      for (std::size_t j = k; j < bytes.size() && j < k + kBinaryLine; ++j) {
        hex += kHex[bytes[j] >> 4];
        hex += kHex[bytes[j] & 15];
      }
      if (k + kBinaryLine >= bytes.size()) hex += '}';
      Line(indent + 2, hex);
    }
  }

  static std::string OrdText(const TPropInfo& p, std::int64_t v) {
    std::string ident;
    switch (p.kind) {
      case TPropKind::Boolean:
        return v ? "True" : "False";
      case TPropKind::Enum:
        if (v >= 0 && std::uint64_t(v) < p.enumNames.size() && p.enumNames[std::size_t(v)])
          return p.enumNames[std::size_t(v)];
        break;
      case TPropKind::Set: {
        std::string s = "[";
        for (std::size_t k = 0; k < p.enumNames.size() && k < 64; ++k)
          if (((std::uint64_t(v) >> k) & 1u) && p.enumNames[k]) {
            if (s.size() > 1) s += ", ";
            s += p.enumNames[k];
          }
        return s + "]";
      }
      case TPropKind::Color:
        if (ColorToIdent(TColor(v), ident)) return ident;
        return std::to_string(TColor(v));
      case TPropKind::Charset:
        if (CharsetToIdent(int(v), ident)) return ident;
        break;
      default:
        break;
    }
    return std::to_string(v);
  }

  void WriteProps(TObject* obj, const std::string& prefix, int indent, int depth) {
    const bool component = dynamic_cast<TComponent*>(obj) != nullptr;
    for (const TPropInfo* pp : PropsOf(obj->ClassType())) {
      const TPropInfo& p = *pp;
      if (component && prefix.empty() && IsNameProp(p)) continue;
      if (p.stored && !p.stored(obj)) continue;
      const std::string name = prefix + p.name;
      switch (p.kind) {
        case TPropKind::Integer:
        case TPropKind::Charset:
        case TPropKind::Boolean:
        case TPropKind::Enum:
        case TPropKind::Set:
        case TPropKind::Color: {
          if (!p.getOrd) break;
          const std::int64_t v = p.getOrd(obj);
          if (p.hasDefault && v == p.defaultValue) break;
          Line(indent, name + " = " + OrdText(p, v));
          break;
        }
        case TPropKind::Float: {
          if (!p.getFloat) break;
          const double f = p.getFloat(obj);
          if (!std::isfinite(f) || (p.hasDefault && f == double(p.defaultValue))) break;
          char buf[64];
          auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
          if (ec != std::errc()) break;
          // A float keeps a point or an exponent, so -0 reads back as a float.
          std::string text(buf, end);
          if (text.find_first_of(".e") == std::string::npos) text += ".0";
          Line(indent, name + " = " + text);
          break;
        }
        case TPropKind::String:
          if (!p.getStr) break;
          if (std::string s = p.getStr(obj); !s.empty()) WriteString(indent, name, s);
          break;
        case TPropKind::Class:
        case TPropKind::Strings: {
          if (!p.getObj) break;
          TPersistent* sub = p.getObj(obj);
          if (!sub) break;
          if (auto* strings = dynamic_cast<TStrings*>(sub)) {
            WriteStrings(indent, name + ".Strings", *strings);
          } else if (auto* picture = dynamic_cast<TPicture*>(sub);
                     picture && !HasProp(picture->ClassType(), "Data")) {
            if (picture->Graphic()) WriteBinary(indent, name + ".Data", picture->SaveData());
          } else if (p.kind == TPropKind::Class && depth < kMaxSubObjectDepth) {
            WriteProps(sub, name + ".", indent, depth + 1);
          }
          break;
        }
        case TPropKind::Binary:
          if (p.getBytes) WriteBinary(indent, name, p.getBytes(obj));
          break;
        case TPropKind::Event:
          if (!p.event) break;
          if (const TNotifyEvent* e = p.event(obj); e && !e->methodName.empty())
            Line(indent, name + " = " + e->methodName);
          break;
      }
    }
  }

  std::string out_;
  // Owned components of the root by the object they are nested in, each in component order.
  std::unordered_map<TComponent*, std::vector<TComponent*>> children_;
};

}  // namespace

std::string WriteComponentToText(TComponent* root) {
  if (!root) return {};
  Writer w(root);
  w.WriteObject(root, 0);
  return w.Take();
}

}  // namespace vcl
