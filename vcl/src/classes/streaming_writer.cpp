// Form descriptions: a component tree as the value tree of its stored values, written in
// either format.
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

// Walks a component tree through its published property tables and builds a TFormObject tree,
// which FormToText or FormToBinary then renders. Writer first groups the root's owned components
// by the object they nest in; Object then recurses over that map while Props turns the properties
// into typed values. Props leaves out what carries no information, such as properties that are not
// stored, equal their default or hold an empty string. Sub-objects are flattened into dotted names
// and collections become item lists. The limit here bounds that descent, so objects that refer to
// each other cannot keep it going without end.
constexpr int kMaxSubObjectDepth = 8;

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
          // Overwrites the slot in place: with A, B from an ancestor and a new B, C from the
          // descendant, the result is A, the descendant's B, C. Appending instead would write B
          // twice.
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

// Picks the narrowest type that holds the value: 127 fits vaInt8, 128 needs vaInt16, and 40000
// goes to vaInt32.
TFormValue Integer(std::int64_t v) {
  TFormValue r;
  r.type = v >= -128 && v <= 127              ? TValueType::vaInt8
           : v >= -32768 && v <= 32767        ? TValueType::vaInt16
           : v >= INT32_MIN && v <= INT32_MAX ? TValueType::vaInt32
                                              : TValueType::vaInt64;
  r.i = v;
  return r;
}

TFormValue Ident(std::string s) {
  TFormValue r;
  r.type = TValueType::vaIdent;
  r.s = std::move(s);
  return r;
}

TFormValue String(std::string s) {
  TFormValue r;
  r.type = s.size() <= 255 ? TValueType::vaString : TValueType::vaLString;
  r.s = std::move(s);
  return r;
}

TFormValue Bytes(std::vector<std::uint8_t> b) {
  TFormValue r;
  r.type = TValueType::vaBinary;
  r.bytes = std::move(b);
  return r;
}

TFormValue Float(const TPropInfo& p, double f) {
  TFormValue r;
  r.f = f;
  switch (p.floatType) {
    case TFloatType::ftSingle:
      r.type = TValueType::vaSingle;
      break;
    case TFloatType::ftDouble:
      r.type = TValueType::vaDouble;
      break;
    case TFloatType::ftCurrency:
      r.type = TValueType::vaCurrency;
      // Currency carries a scaled integer beside the double: 12.34 becomes 123400. Rounding
      // matters, because the product may land just below the whole number and truncation would
      // lose a unit.
      r.i = std::llround(f * 10000.0);
      break;
    case TFloatType::ftDate:
      r.type = TValueType::vaDate;
      break;
    case TFloatType::ftExtended:
      r.type = TValueType::vaExtended;
      break;
  }
  return r;
}

TFormValue OrdValue(const TPropInfo& p, std::int64_t v) {
  std::string ident;
  switch (p.kind) {
    case TPropKind::Boolean: {
      TFormValue r;
      r.type = v ? TValueType::vaTrue : TValueType::vaFalse;
      return r;
    }
    case TPropKind::Enum:
      // A value outside the name table, or one whose name is null, drops to the plain integer at
      // the end instead of reading past the table.
      if (v >= 0 && std::uint64_t(v) < p.enumNames.size() && p.enumNames[std::size_t(v)])
        return Ident(p.enumNames[std::size_t(v)]);
      break;
    case TPropKind::Set: {
      TFormValue r;
      r.type = TValueType::vaSet;
      // Bit k stands for name k, so 5 with three names gives the first and the third. Bits without
      // a name are dropped, and the bound of 64 keeps the shift within the value's width.
      for (std::size_t k = 0; k < p.enumNames.size() && k < 64; ++k)
        if (((std::uint64_t(v) >> k) & 1u) && p.enumNames[k]) r.names.push_back(p.enumNames[k]);
      return r;
    }
    case TPropKind::Color:
      if (ColorToIdent(TColor(v), ident)) return Ident(ident);
      return Integer(TColor(v));
    case TPropKind::Charset:
      if (CharsetToIdent(int(v), ident)) return Ident(ident);
      break;
    default:
      break;
  }
  return Integer(v);
}

class Writer {
 public:
  explicit Writer(TComponent* root) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
      TComponent* child = root->Components(i);
      if (child != root) children_[Container(root, child)].push_back(child);
    }
  }

  TFormObject Object(TComponent* comp) {
    TFormObject obj;
    obj.className = comp->ClassName();
    obj.name = comp->Name();
    Props(comp, "", 0, obj.props);
    // A component with no entry in the map has no children. Using find avoids inserting an empty
    // entry, which could rehash the map while outer calls still iterate over it.
    if (auto it = children_.find(comp); it != children_.end())
      for (TComponent* child : it->second) obj.children.push_back(Object(child));
    return obj;
  }

 private:
  // The object a component is nested in: its parent control when the root owns that parent,
  // the root otherwise.
  static TComponent* Container(TComponent* root, TComponent* comp) {
    if (auto* control = dynamic_cast<TControl*>(comp))
      if (TWinControl* parent = control->Parent())
        if (parent != root && parent->Owner() == root) return parent;
    // A control whose parent is unset, or owned by something other than the root, is listed here,
    // so it is not lost from the tree.
    return root;
  }

  static void Add(std::vector<TFormProperty>& out, std::string name, TFormValue v) {
    out.push_back(TFormProperty{std::move(name), std::move(v), 0});
  }

  void Props(TObject* obj, const std::string& prefix, int depth, std::vector<TFormProperty>& out) {
    const bool component = dynamic_cast<TComponent*>(obj) != nullptr;
    for (const TPropInfo* pp : PropsOf(obj->ClassType())) {
      const TPropInfo& p = *pp;
      // The object header already holds the name. A sub-object has a non-empty prefix, so its own
      // Name is still written.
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
          Add(out, name, OrdValue(p, v));
          break;
        }
        case TPropKind::Float: {
          if (!p.getFloat) break;
          const double f = p.getFloat(obj);
          if (!std::isfinite(f) || (p.hasDefault && f == double(p.defaultValue))) break;
          Add(out, name, Float(p, f));
          break;
        }
        case TPropKind::String:
          if (!p.getStr) break;
          if (std::string s = p.getStr(obj); !s.empty()) Add(out, name, String(std::move(s)));
          break;
        case TPropKind::Class:
        case TPropKind::Strings: {
          if (!p.getObj) break;
          TPersistent* sub = p.getObj(obj);
          if (!sub) break;
          // The object's real class picks the form, whatever the declared kind; only the last
          // branch, the plain sub-object walk, requires the kind Class.
          if (auto* strings = dynamic_cast<TStrings*>(sub)) {
            if (strings->Count() == 0) break;
            TFormValue list;
            list.type = TValueType::vaList;
            for (int i = 0; i < strings->Count(); ++i) list.list.push_back(String(strings->Get(i)));
            Add(out, name + ".Strings", std::move(list));
          } else if (auto* collection = dynamic_cast<TCollection*>(sub)) {
            if (collection->Count() == 0 || depth >= kMaxSubObjectDepth) break;
            TFormValue items;
            items.type = TValueType::vaCollection;
            for (int i = 0; i < collection->Count(); ++i) {
              TFormItem item;
              // Items start again with an empty prefix, since each has its own property list.
              Props(collection->Items(i), "", depth + 1, item.props);
              items.items.push_back(std::move(item));
            }
            Add(out, name, std::move(items));
          } else if (auto* picture = dynamic_cast<TPicture*>(sub);
                     picture && !HasProp(picture->ClassType(), "Data")) {
            // A picture class that publishes its own Data property does not come here but is
            // walked like other sub-objects of kind Class, so Data comes from that property's
            // getter.
            if (picture->Graphic())
              if (auto data = picture->SaveData(); !data.empty())
                Add(out, name + ".Data", Bytes(std::move(data)));
          } else if (p.kind == TPropKind::Class && depth < kMaxSubObjectDepth) {
            // A nested object's properties join the same list under a dotted prefix: a control's
            // constraints with only MinWidth set to 50 yield Constraints.MinWidth, while the three
            // limits at 0 match their default and vanish.
            Props(sub, name + ".", depth + 1, out);
          }
          break;
        }
        case TPropKind::Binary:
          if (!p.getBytes) break;
          if (auto b = p.getBytes(obj); !b.empty()) Add(out, name, Bytes(std::move(b)));
          break;
        case TPropKind::Event:
          if (!p.event) break;
          if (const TNotifyEvent* e = p.event(obj); e && !e->methodName.empty())
            Add(out, name, Ident(e->methodName));
          break;
      }
    }
  }

  // Owned components of the root by the object they are nested in, each in component order.
  std::unordered_map<TComponent*, std::vector<TComponent*>> children_;
};

}  // namespace

std::string WriteComponentToText(TComponent* root) {
  if (!root) return {};
  return FormToText(Writer(root).Object(root));
}

std::string WriteComponentToBinary(TComponent* root) {
  if (!root) return {};
  return FormToBinary(Writer(root).Object(root));
}

}  // namespace vcl
