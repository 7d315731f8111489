// Form descriptions: the reader of the text form format (over the lexer in form_lexer.h) and the
// registry of named descriptions.
//
// The reader scans one token at a time and applies every stored value as soon as it has read it,
// so values reach a component in the order in which they stand. Nesting of objects and of values
// is bounded, every buffer grows only with the input consumed, and any failure frees the
// components made by the failed read before the error leaves.
#include "nimbhint/vcl/streaming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <new>

#include "classes/form_lexer.h"
#include "classes/streaming_internal.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"
#include "nimbhint/vcl/strings.h"

namespace vcl {

namespace streaming_detail {

bool IsNameProp(const TPropInfo& prop) {
  return prop.kind == TPropKind::String && SameText(prop.name, "Name");
}

}  // namespace streaming_detail

namespace {

using namespace streaming_detail;

constexpr int kMaxObjectDepth = 64;
constexpr int kMaxValueDepth = 64;
// More components than any form holds: the owner's bookkeeping for each new component (name
// checks, notifications) grows with its component count, so a huge description is refused.
constexpr std::size_t kMaxComponents = 4096;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

struct Value {
  enum Kind { Integer, Float, String, Ident, Set, List, Collection, Binary } kind = Integer;
  int line = 0;
  std::int64_t i = 0;
  bool hex = false;
  double f = 0;
  std::string s;                    // String and Ident
  std::vector<std::string> names;   // Set
  std::vector<std::string> items;   // List: its strings
  int otherLine = 0;                // List: line of the first item that is not a string
  std::vector<std::uint8_t> bytes;  // Binary
};

// The property with that name on the class or its ancestors, the most derived one first.
const TPropInfo* FindPropIn(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->parent)
    for (const TPropInfo& p : c->props)
      if (SameText(p.name, name)) return &p;
  return nullptr;
}

const TMethodInfo* FindMethodIn(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->parent)
    for (const TMethodInfo& m : c->methods)
      if (m.name && SameText(m.name, name)) return &m;
  return nullptr;
}

bool ToInt32(const Value& v, std::int32_t& out) {
  if (v.hex && v.i >= 0 && v.i <= std::int64_t(0xFFFFFFFFu)) {
    out = std::int32_t(std::uint32_t(v.i));
    return true;
  }
  if (v.i < std::numeric_limits<std::int32_t>::min() || v.i > std::numeric_limits<std::int32_t>::max())
    return false;
  out = std::int32_t(v.i);
  return true;
}

class Reader {
 public:
  Reader(std::string_view text, std::string_view source, TComponent* root, TComponent* newOwner)
      : lex_(text, source), root_(root), newOwner_(newOwner) {}

  TComponent* Run() {
    try {
      if (lex_.StartsWith("TPF0")) lex_.ErrorAt(1, "Binary form descriptions are not supported");
      lex_.Next();
      ReadObject(nullptr, 0);
      if (lex_.Current().kind != Tok::Eof) lex_.Expected("End of file");
      Finish();
    } catch (...) {
      Rollback();
      throw;
    }
    return root_;
  }

 private:
  template <class F>
  void Guard(int line, F&& f) {
    try {
      f();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw EReadError(lex_.Where(line) + e.what());
    }
  }
  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw EReadError(lex_.Where(line) + message);
  }

  // Loaded runs once every stored value of the tree is in place: csLoading is cleared on each
  // component first, then Loaded is called on the components in the order they were read, the
  // root last.
  void Finish() {
    if (!loading_.empty()) Guard(lex_.Current().line, [&] { loading_[0]->ReadingFinished(); });
    for (TComponent* c : loading_) c->SetLoadingState(false);
    for (std::size_t k = 1; k < loading_.size(); ++k)
      Guard(lex_.Current().line, [&] { loading_[k]->Loaded(); });
    if (!loading_.empty()) Guard(lex_.Current().line, [&] { loading_[0]->Loaded(); });
  }

  void Rollback() noexcept {
    for (TComponent* c : reused_) c->SetLoadingState(false);
    reused_.clear();
    for (std::size_t k = created_.size(); k-- > 0;) delete created_[k];
    created_.clear();
    if (root_) {
      if (ownsRoot_) {
        delete root_;
        root_ = nullptr;
      } else {
        root_->SetLoadingState(false);
      }
    }
  }

  void ReadObject(TComponent* enclosing, int depth) {
    if (depth >= kMaxObjectDepth) lex_.Error("Objects nested too deeply");
    const bool inherited = lex_.IsIdent("inherited") || lex_.IsIdent("inline");
    if (!inherited && !lex_.IsIdent("object")) lex_.Expected("'object'");
    const int line = lex_.Current().line;
    lex_.Next();
    if (lex_.Current().kind != Tok::Ident) lex_.Expected("Identifier");
    std::string name = lex_.Current().text, className;
    lex_.Next();
    if (lex_.IsChar(':')) {
      lex_.Next();
      if (lex_.Current().kind != Tok::Ident) lex_.Expected("Identifier");
      className = lex_.Current().text;
      lex_.Next();
    } else {
      className = std::move(name);
      name.clear();
    }

    TComponent* comp =
        enclosing ? Child(enclosing, name, className, inherited, line) : Root(name, className, line);

    for (;;) {
      if (lex_.Current().kind != Tok::Ident) lex_.Expected("'end'");
      if (lex_.IsIdent("end")) {
        lex_.Next();
        return;
      }
      if (lex_.IsIdent("object") || lex_.IsIdent("inherited") || lex_.IsIdent("inline")) {
        ReadObject(comp, depth + 1);
        continue;
      }
      ReadProperty(comp);
    }
  }

  TComponent* Root(const std::string& name, const std::string& className, int line) {
    if (!root_) {
      TClass cls = FindClass(className);
      if (!cls) Fail(line, "Class " + className + " not found");
      if (!cls->InheritsFrom(&TComponent::StaticClass()))
        Fail(line, "Class " + className + " is not a component");
      Guard(line, [&] { root_ = cls->CreateInstance(newOwner_); });
      ownsRoot_ = true;
    } else if (!SameText(className, root_->ClassName())) {
      Fail(line, "Class " + className + " does not match the component read into, a " + root_->ClassName());
    }
    root_->SetLoadingState(true);
    loading_.push_back(root_);
    if (!name.empty()) {
      // A second instance of a form gets a name of its own among its owner's components.
      std::string unique = name;
      if (TComponent* owner = root_->Owner())
        for (int n = 1;; ++n) {
          TComponent* other = owner->FindComponent(unique);
          if (!other || other == root_) break;
          unique = name + "_" + std::to_string(n);
        }
      if (root_->Name() != unique) Guard(line, [&] { root_->SetName(unique); });
    }
    return root_;
  }

  TComponent* Child(TComponent* enclosing, const std::string& name, const std::string& className,
                    bool inherited, int line) {
    if (inherited && !name.empty())
      if (TComponent* existing = root_->FindComponent(name)) {
        // Only what the root held before this read is inherited; a second block for a
        // component read here, or one already inherited, is a duplicate.
        if (std::find(created_.begin(), created_.end(), existing) != created_.end() ||
            std::find(reused_.begin(), reused_.end(), existing) != reused_.end())
          Fail(line, "A component named " + name + " already exists");
        if (!SameText(existing->ClassName(), className))
          Fail(line, "Component " + name + " is a " + existing->ClassName() + ", not a " + className);
        existing->SetLoadingState(true);
        loading_.push_back(existing);
        reused_.push_back(existing);
        return existing;
      }
    TClass cls = FindClass(className);
    if (!cls) Fail(line, "Class " + className + " not found");
    if (!cls->InheritsFrom(&TComponent::StaticClass()))
      Fail(line, "Class " + className + " is not a component");
    if (!name.empty() && root_->FindComponent(name))
      Fail(line, "A component named " + name + " already exists");
    if (created_.size() >= kMaxComponents) Fail(line, "Too many components");
    TComponent* comp = nullptr;
    Guard(line, [&] { comp = cls->CreateInstance(root_); });
    created_.push_back(comp);
    comp->SetLoadingState(true);
    loading_.push_back(comp);
    if (!name.empty()) Guard(line, [&] { comp->SetName(name); });
    if (auto* control = dynamic_cast<TControl*>(comp))
      if (auto* parent = dynamic_cast<TWinControl*>(enclosing))
        Guard(line, [&] { control->SetParent(parent); });
    return comp;
  }

  std::vector<std::string> ReadPath() {
    std::vector<std::string> path{lex_.Current().text};
    lex_.Next();
    while (lex_.IsChar('.')) {
      lex_.Next();
      if (lex_.Current().kind != Tok::Ident) lex_.Expected("Identifier");
      path.push_back(lex_.Current().text);
      lex_.Next();
    }
    return path;
  }

  void ReadProperty(TComponent* comp) {
    const int line = lex_.Current().line;
    std::vector<std::string> path = ReadPath();
    if (!lex_.IsChar('=')) lex_.Expected("'='");
    lex_.Next();
    Value v = ReadValue(0);
    Apply(comp, path, v, line);
  }

  Value ReadValue(int depth) {
    if (depth >= kMaxValueDepth) lex_.Error("Values nested too deeply");
    Value v;
    const Token& t = lex_.Current();
    v.line = t.line;
    switch (t.kind) {
      case Tok::Integer:
        v.kind = Value::Integer;
        v.i = t.i;
        v.hex = t.hex;
        lex_.Next();
        return v;
      case Tok::Float:
        v.kind = Value::Float;
        v.f = t.f;
        lex_.Next();
        return v;
      case Tok::String:
        v.kind = Value::String;
        v.s = t.text;
        lex_.Next();
        while (lex_.IsChar('+')) {
          lex_.Next();
          if (lex_.Current().kind != Tok::String) lex_.Expected("String");
          v.s += lex_.Current().text;
          lex_.Next();
        }
        return v;
      case Tok::Ident:
        v.kind = Value::Ident;
        v.s = t.text;
        lex_.Next();
        while (lex_.IsChar('.')) {
          lex_.Next();
          if (lex_.Current().kind != Tok::Ident) lex_.Expected("Identifier");
          v.s += '.';
          v.s += lex_.Current().text;
          lex_.Next();
        }
        return v;
      case Tok::Eof:
        lex_.Expected("Property value");
      case Tok::Char:
        break;
    }
    switch (t.ch) {
      case '[':
        v.kind = Value::Set;
        lex_.Next();
        if (!lex_.IsChar(']'))
          for (;;) {
            if (lex_.Current().kind != Tok::Ident) lex_.Expected("Identifier");
            v.names.push_back(lex_.Current().text);
            lex_.Next();
            if (lex_.IsChar(']')) break;
            if (!lex_.IsChar(',')) lex_.Expected("']'");
            lex_.Next();
          }
        lex_.Next();
        return v;
      case '(':
        v.kind = Value::List;
        lex_.Next();
        // Only string lists are read, so other items are parsed and kept as a line number.
        while (!lex_.IsChar(')')) {
          if (lex_.Current().kind == Tok::Eof) lex_.Expected("')'");
          Value item = ReadValue(depth + 1);
          if (item.kind == Value::String)
            v.items.push_back(std::move(item.s));
          else if (!v.otherLine)
            v.otherLine = item.line;
        }
        lex_.Next();
        return v;
      case '<':
        v.kind = Value::Collection;
        lex_.Next();
        while (!lex_.IsChar('>')) {
          if (!lex_.IsIdent("item")) lex_.Expected("'item'");
          lex_.Next();
          if (lex_.IsChar('[')) {
            lex_.Next();
            if (lex_.Current().kind != Tok::Integer) lex_.Expected("Integer");
            lex_.Next();
            if (!lex_.IsChar(']')) lex_.Expected("']'");
            lex_.Next();
          }
          while (!lex_.IsIdent("end")) {
            if (lex_.Current().kind != Tok::Ident) lex_.Expected("'end'");
            ReadPath();
            if (!lex_.IsChar('=')) lex_.Expected("'='");
            lex_.Next();
            ReadValue(depth + 1);
          }
          lex_.Next();
          ++v.i;
        }
        lex_.Next();
        return v;
      case '{':
        v.kind = Value::Binary;
        v.bytes = lex_.ReadBinary();
        return v;
      default:
        lex_.Expected("Property value");
    }
  }

  // Walks a dotted path to the object holding its last property, then stores the value there.
  void Apply(TComponent* comp, const std::vector<std::string>& path, const Value& v, int line) {
    std::string full = path[0];
    for (std::size_t k = 1; k < path.size(); ++k) full += "." + path[k];
    TObject* obj = comp;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      const TPropInfo* p = FindPropIn(obj->ClassType(), path[k]);
      if (!p || (p->kind != TPropKind::Class && p->kind != TPropKind::Strings) || !p->getObj)
        Fail(line, "Property " + full + " does not exist");
      TPersistent* sub = nullptr;
      Guard(line, [&] { sub = p->getObj(obj); });
      if (!sub) Fail(line, "Property " + full + " does not exist");
      obj = sub;
    }
    const std::string& last = path.back();
    const TPropInfo* p = FindPropIn(obj->ClassType(), last);
    if (!p) {
      if (path.size() > 1 && SameText(last, "Strings"))
        if (auto* strings = dynamic_cast<TStrings*>(obj)) return SetStrings(strings, v, full, line);
      if (path.size() > 1 && SameText(last, "Data"))
        if (auto* picture = dynamic_cast<TPicture*>(obj)) {
          if (v.kind != Value::Binary) Fail(line, "Invalid property value (" + full + ")");
          return Guard(line, [&] { picture->LoadData(v.bytes); });
        }
      Fail(line, "Property " + full + " does not exist");
    }
    SetValue(obj, *p, v, full, line);
  }

  void SetStrings(TStrings* strings, const Value& v, const std::string& full, int line) {
    if (v.kind != Value::List) Fail(line, "Invalid property value (" + full + ")");
    if (v.otherLine) Fail(v.otherLine, "Invalid property value (" + full + ")");
    Guard(line, [&] {
      strings->Clear();
      for (const std::string& item : v.items) strings->Add(item);
    });
  }

  void SetOrd(TObject* obj, const TPropInfo& p, std::int64_t value, const std::string& full, int line) {
    if (!p.setOrd) Fail(line, "Property " + full + " is read-only");
    Guard(line, [&] { p.setOrd(obj, value); });
  }

  std::int64_t EnumOrdinal(const TPropInfo& p, const Value& v, const std::string& name,
                           const std::string& full) {
    for (std::size_t k = 0; k < p.enumNames.size(); ++k)
      if (p.enumNames[k] && SameText(p.enumNames[k], name)) return std::int64_t(k);
    Fail(v.line, "Invalid property value (" + full + " = " + name + ")");
  }

  void SetValue(TObject* obj, const TPropInfo& p, const Value& v, const std::string& full, int line) {
    const std::string invalid = "Invalid property value (" + full + ")";
    switch (p.kind) {
      case TPropKind::Integer:
      case TPropKind::Color:
      case TPropKind::Charset: {
        std::int32_t value = 0;
        if (v.kind == Value::Integer) {
          if (!ToInt32(v, value)) Fail(v.line, "Integer overflow (" + full + ")");
          if (p.kind == TPropKind::Charset && (value < 0 || value > 255)) Fail(v.line, invalid);
        } else if (v.kind == Value::Ident) {
          TColor color = 0;
          int charset = 0;
          if (p.kind == TPropKind::Color && IdentToColor(v.s, color))
            value = color;
          else if (p.kind == TPropKind::Charset && IdentToCharset(v.s, charset))
            value = charset;
          else
            Fail(v.line, "Invalid property value (" + full + " = " + v.s + ")");
        } else {
          Fail(v.line, invalid);
        }
        return SetOrd(obj, p, value, full, line);
      }
      case TPropKind::Boolean:
        if (v.kind == Value::Ident && SameText(v.s, "True")) return SetOrd(obj, p, 1, full, line);
        if (v.kind == Value::Ident && SameText(v.s, "False")) return SetOrd(obj, p, 0, full, line);
        Fail(v.line, invalid);
      case TPropKind::Enum:
        if (v.kind != Value::Ident) Fail(v.line, invalid);
        return SetOrd(obj, p, EnumOrdinal(p, v, v.s, full), full, line);
      case TPropKind::Set: {
        if (v.kind != Value::Set) Fail(v.line, invalid);
        std::uint64_t mask = 0;
        for (const std::string& name : v.names) {
          const std::int64_t ord = EnumOrdinal(p, v, name, full);
          if (ord >= 64) Fail(v.line, invalid);
          mask |= std::uint64_t(1) << ord;
        }
        return SetOrd(obj, p, std::int64_t(mask), full, line);
      }
      case TPropKind::Float: {
        double value = 0;
        if (v.kind == Value::Integer)
          value = double(v.i);
        else if (v.kind == Value::Float)
          value = v.f;
        else
          Fail(v.line, invalid);
        if (!p.setFloat) Fail(line, "Property " + full + " is read-only");
        return Guard(line, [&] { p.setFloat(obj, value); });
      }
      case TPropKind::String:
        if (v.kind != Value::String) Fail(v.line, invalid);
        if (!p.setStr) Fail(line, "Property " + full + " is read-only");
        return Guard(line, [&] { p.setStr(obj, v.s); });
      case TPropKind::Strings: {
        TPersistent* sub = nullptr;
        if (p.getObj) Guard(line, [&] { sub = p.getObj(obj); });
        auto* strings = dynamic_cast<TStrings*>(sub);
        if (!strings) Fail(line, "Property " + full + " is read-only");
        return SetStrings(strings, v, full, line);
      }
      case TPropKind::Binary:
        if (v.kind != Value::Binary) Fail(v.line, invalid);
        if (!p.setBytes) Fail(line, "Property " + full + " is read-only");
        return Guard(line, [&] { p.setBytes(obj, v.bytes); });
      case TPropKind::Class:
        if (v.kind == Value::Collection)
          Fail(v.line, "Property " + full + " is not a collection this library reads");
        Fail(v.line, invalid);
      case TPropKind::Event: {
        if (v.kind != Value::Ident) Fail(v.line, invalid);
        TNotifyEvent* event = nullptr;
        if (p.event) Guard(line, [&] { event = p.event(obj); });
        if (!event) Fail(line, "Property " + full + " is read-only");
        if (SameText(v.s, "nil")) {
          *event = TNotifyEvent();
          return;
        }
        const TMethodInfo* method = FindMethodIn(root_->ClassType(), v.s);
        if (!method || !method->invoke) Fail(v.line, "Method " + v.s + " not found in " + root_->ClassName());
        TComponent* root = root_;
        auto invoke = method->invoke;
        *event = TNotifyEvent([root, invoke](TObject* sender) { invoke(root, sender); }, method->name);
        return;
      }
    }
    Fail(line, invalid);
  }

  Lexer lex_;
  TComponent* root_;
  TComponent* newOwner_;
  bool ownsRoot_ = false;
  std::vector<TComponent*> created_;  // in creation order; freed when the read fails
  std::vector<TComponent*> reused_;   // components of the root named by `inherited` blocks
  std::vector<TComponent*> loading_;  // the root first, then every component read, in order
};

std::map<std::string, std::string>& Resources() {
  static std::map<std::string, std::string> resources;
  return resources;
}

}  // namespace

void RegisterFormResource(std::string_view name, std::string_view text) {
  Resources()[Upper(name)] = std::string(text);
}

const std::string* FindFormResource(std::string_view name) {
  auto it = Resources().find(Upper(name));
  return it == Resources().end() ? nullptr : &it->second;
}

void ReadComponentFromText(TComponent* root, std::string_view text, std::string_view sourceName) {
  if (!root) throw EReadError(std::string(sourceName) + ": no component to read into");
  Reader(text, sourceName, root, nullptr).Run();
}

bool ReadComponentRes(TComponent* root) {
  if (!root) return false;
  const std::string name = Upper(root->ClassName());
  const std::string* text = FindFormResource(name);
  if (!text) return false;
  ReadComponentFromText(root, *text, name);
  return true;
}

TComponent* CreateComponentFromText(std::string_view text, TComponent* owner, std::string_view sourceName) {
  return Reader(text, sourceName, nullptr, owner).Run();
}

}  // namespace vcl
