// Form descriptions: reading a description into components, the conversions between the
// formats, and the registry of named descriptions.
//
// A description is first parsed whole into the value tree (formdata.h), then applied: values
// reach a component in the order in which they stand, and any failure frees the components made
// by the failed read before the error leaves.
#include "nimbhint/vcl/streaming.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <ostream>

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
using form_limits::kMaxComponents;
using form_limits::kMaxObjectDepth;

// Streams handed to the conversions are read to their end, up to this size.
constexpr std::size_t kMaxStreamSize = std::size_t(1) << 28;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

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

bool NamesClassOf(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->parent)
    if (SameText(c->name, name)) return true;
  return false;
}

std::vector<std::string> SplitPath(const std::string& name) {
  std::vector<std::string> path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    path.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return path;
    start = dot + 1;
  }
}

// The error an OnError handler may pass over.
struct Skippable : EReadError {
  using EReadError::EReadError;
};

// One description of a read, parsed, with the name its messages carry.
struct Description {
  std::string source;
  bool binary = false;
  TFormObject tree;
};

Description Parse(std::string_view data, std::string_view sourceName) {
  Description d{std::string(sourceName), IsBinaryFormData(data), {}};
  d.tree = d.binary ? ParseFormBinary(data, sourceName) : ParseFormText(data, sourceName);
  return d;
}

class Reader {
 public:
  Reader(TComponent* root, TComponent* newOwner, const TReadOptions& options)
      : root_(root), newOwner_(newOwner), options_(options) {}

  // Reads the descriptions one after the other into the same root (an inherited form's
  // ancestors first): each may update what the ones before it made; Loaded runs once, after
  // the last.
  TComponent* Run(const std::vector<Description>& descriptions) {
    try {
      for (const Description& d : descriptions) {
        source_ = d.source;
        binary_ = d.binary;
        const std::size_t first = created_.size();
        Context top{nullptr, nullptr};
        ApplyObject(d.tree, nullptr, nullptr, top, 0);
        inheritable_.insert(inheritable_.end(), created_.begin() + std::ptrdiff_t(first), created_.end());
        reusedHere_.clear();
      }
      Finish(descriptions.empty() ? 0 : descriptions.back().tree.where);
    } catch (...) {
      Rollback();
      throw;
    }
    return root_;
  }

 private:
  // The component that owns what a block creates and binds its events and fields, and, inside
  // an inline block, the frame whose components its inherited blocks update.
  struct Context {
    TComponent* owner;
    TComponent* frame;
  };

  std::string Where(std::int64_t at) const {
    return source_ + (binary_ ? "(offset " : "(") + std::to_string(at) + "): ";
  }
  [[noreturn]] void Fail(std::int64_t at, const std::string& message) const {
    throw EReadError(Where(at) + message);
  }
  // An error that OnError may pass over: returns when the handler took it (the item is then
  // skipped), raises it otherwise.
  void Offer(std::int64_t at, const std::string& message) const {
    const std::string full = Where(at) + message;
    bool handled = false;
    if (options_.OnError) options_.OnError(full, handled);
    if (!handled) throw EReadError(full);
  }
  template <class F>
  void Guard(std::int64_t at, F&& f) {
    try {
      f();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw EReadError(Where(at) + e.what());
    }
  }

  // Loaded runs once every stored value of the tree is in place: csLoading is cleared on each
  // component first, then Loaded is called on the components in the order they were read, the
  // root last.
  void Finish(std::int64_t at) {
    if (!loading_.empty()) Guard(at, [&] { loading_[0]->ReadingFinished(); });
    for (TComponent* c : loading_) c->SetLoadingState(false);
    for (std::size_t k = 1; k < loading_.size(); ++k) Guard(at, [&] { loading_[k]->Loaded(); });
    if (!loading_.empty()) Guard(at, [&] { loading_[0]->Loaded(); });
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

  // host is the windowed control that controls nested here are parented to: the enclosing
  // object when it is one, else the host of the level above (a control stored inside a
  // non-visual component goes to the window around it).
  void ApplyObject(const TFormObject& obj, TComponent* enclosing, TWinControl* host, const Context& ctx,
                   int depth) {
    if (depth >= kMaxObjectDepth) Fail(obj.where, "Objects nested too deeply");
    Context inner = ctx;
    TComponent* comp = nullptr;
    if (!enclosing) {
      comp = Root(obj);
      inner = Context{root_, nullptr};
    } else {
      comp = Child(obj, host, ctx, depth);
      if (!comp) return;  // an unknown class, skipped
      if (obj.flags & ffInline) inner.frame = comp;
    }
    ApplyBody(obj, comp, inner, depth, host);
  }

  void ApplyBody(const TFormObject& obj, TComponent* comp, const Context& ctx, int depth,
                 TWinControl* outerHost) {
    TWinControl* host = dynamic_cast<TWinControl*>(comp);
    if (!host) host = outerHost;
    std::size_t next = 0;
    for (std::size_t k = 0; k < obj.children.size(); ++k) {
      const std::size_t before = k < obj.propsBefore.size() ? obj.propsBefore[k] : obj.props.size();
      for (; next < before && next < obj.props.size(); ++next) ApplyProperty(comp, obj.props[next], ctx);
      ApplyObject(obj.children[k], comp, host, ctx, depth + 1);
    }
    for (; next < obj.props.size(); ++next) ApplyProperty(comp, obj.props[next], ctx);
    if (obj.flags & ffChildPos)
      if (auto* control = dynamic_cast<TControl*>(comp))
        if (TWinControl* parent = control->Parent())
          Guard(obj.where, [&] { SetChildOrder(parent, control, obj.childPos); });
  }

  // Moves a control to a place among its parent's children (its z-order), as an inherited
  // block's order index asks.
  static void SetChildOrder(TWinControl* parent, TControl* control, std::int64_t order) {
    const int count = parent->ControlCount();
    if (order < 0 || order >= count) return;
    int current = -1;
    for (int i = 0; i < count; ++i)
      if (parent->Controls(i) == control) current = i;
    if (current < 0 || current == order) return;
    // Re-inserting appends: take out and put back every control from the target place on.
    std::vector<TControl*> tail;
    for (int i = int(order); i < count; ++i)
      if (parent->Controls(i) != control) tail.push_back(parent->Controls(i));
    for (TControl* c : tail) parent->RemoveControl(c);
    parent->RemoveControl(control);
    parent->InsertControl(control);
    for (TControl* c : tail) parent->InsertControl(c);
  }

  TComponent* Root(const TFormObject& obj) {
    const std::int64_t line = obj.where;
    if (!root_) {
      TClass cls = FindClass(obj.className);
      if (!cls) Fail(line, "Class " + obj.className + " not found");
      if (!cls->InheritsFrom(&TComponent::StaticClass()))
        Fail(line, "Class " + obj.className + " is not a component");
      Guard(line, [&] { root_ = cls->CreateInstance(newOwner_); });
      ownsRoot_ = true;
    } else if (!NamesClassOf(root_->ClassType(), obj.className)) {
      // An ancestor's description reads into a descendant's instance (an inherited form).
      Fail(line,
           "Class " + obj.className + " does not match the component read into, a " + root_->ClassName());
    }
    if (!root_->HasState(csLoading)) {
      root_->SetLoadingState(true);
      loading_.push_back(root_);
    }
    if (!obj.name.empty()) {
      // A second instance of a form gets a name of its own among its owner's components.
      std::string unique = obj.name;
      if (TComponent* owner = root_->Owner())
        for (int n = 1;; ++n) {
          TComponent* other = owner->FindComponent(unique);
          if (!other || other == root_) break;
          unique = obj.name + "_" + std::to_string(n);
        }
      if (root_->Name() != unique) Guard(line, [&] { root_->SetName(unique); });
    }
    return root_;
  }

  static bool Contains(const std::vector<TComponent*>& v, TComponent* c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  }

  TComponent* Child(const TFormObject& obj, TWinControl* host, const Context& ctx, int depth) {
    const std::int64_t line = obj.where;
    const std::string& name = obj.name;
    const std::string& className = obj.className;
    TComponent* owner = ctx.owner;
    const bool inherited = (obj.flags & (ffInherited | ffInline)) != 0;
    if (inherited && !name.empty()) {
      TComponent* existing = ctx.frame ? ctx.frame->FindComponent(name) : nullptr;
      if (!existing) existing = owner->FindComponent(name);
      if (existing) {
        // What the root held before this description is inherited (what an earlier description
        // or a frame's own made, too); a second block for a component this description made, or
        // one it already inherited, is a duplicate.
        const bool earlier = Contains(inheritable_, existing);
        if (Contains(reusedHere_, existing) || (!earlier && Contains(created_, existing)))
          Fail(line, "A component named " + name + " already exists");
        if (!SameText(existing->ClassName(), className))
          Fail(line, "Component " + name + " is a " + existing->ClassName() + ", not a " + className);
        if (!existing->HasState(csLoading)) {
          existing->SetLoadingState(true);
          loading_.push_back(existing);
          reused_.push_back(existing);
        }
        reusedHere_.push_back(existing);
        return existing;
      }
    }
    TClass cls = FindClass(className);
    if (!cls) {
      Offer(line, "Class " + className + " not found");
      return nullptr;
    }
    if (!cls->InheritsFrom(&TComponent::StaticClass()))
      Fail(line, "Class " + className + " is not a component");
    if (!name.empty() && owner->FindComponent(name))
      Fail(line, "A component named " + name + " already exists");
    if (created_.size() >= kMaxComponents) Fail(line, "Too many components");
    TComponent* comp = nullptr;
    Guard(line, [&] { comp = cls->CreateInstance(owner); });
    created_.push_back(comp);
    comp->SetLoadingState(true);
    loading_.push_back(comp);
    if (!name.empty()) Guard(line, [&] { comp->SetName(name); });
    if (auto* control = dynamic_cast<TControl*>(comp))
      if (host) Guard(line, [&] { control->SetParent(host); });
    if (obj.flags & ffInline) ReadFrame(comp, line, depth);
    return comp;
  }

  // An inline component created here (a frame) first gets its own class's description, whose
  // components it owns and whose events bind to its methods.
  void ReadFrame(TComponent* frame, std::int64_t line, int depth) {
    const std::string* data = FindFormResource(Upper(frame->ClassName()));
    if (!data) return;
    const TFormObject tree = ParseFormData(*data, Upper(frame->ClassName()));  // its errors name it
    if (!NamesClassOf(frame->ClassType(), tree.className))
      Fail(line,
           "Class " + tree.className + " does not match the component read into, a " + frame->ClassName());
    // Errors in it name the frame's description.
    struct Source {
      Reader& r;
      std::string name;
      bool binary;
      ~Source() {
        r.source_ = std::move(name);
        r.binary_ = binary;
      }
    } outer{*this, source_, binary_};
    source_ = Upper(frame->ClassName());
    binary_ = IsBinaryFormData(*data);
    const std::size_t first = created_.size();
    ApplyBody(tree, frame, Context{frame, nullptr}, depth + 1, nullptr);
    inheritable_.insert(inheritable_.end(), created_.begin() + std::ptrdiff_t(first), created_.end());
  }

  void ApplyProperty(TObject* obj, const TFormProperty& p, const Context& ctx) {
    try {
      Apply(obj, p, ctx);
    } catch (const Skippable& e) {
      bool handled = false;
      if (options_.OnError) options_.OnError(e.what(), handled);
      if (!handled) throw EReadError(e.what());
    }
  }

  [[noreturn]] void Missing(std::int64_t at, const std::string& full) const {
    throw Skippable(Where(at) + "Property " + full + " does not exist");
  }

  // Walks a dotted path to the object holding its last property, then stores the value there.
  void Apply(TObject* obj, const TFormProperty& prop, const Context& ctx) {
    const std::int64_t line = prop.where;
    const std::string& full = prop.name;
    const std::vector<std::string> path = SplitPath(full);
    const TFormValue& v = prop.value;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      const TPropInfo* p = FindPropIn(obj->ClassType(), path[k]);
      if (!p || (p->kind != TPropKind::Class && p->kind != TPropKind::Strings) || !p->getObj)
        Missing(line, full);
      TPersistent* sub = nullptr;
      Guard(line, [&] { sub = p->getObj(obj); });
      if (!sub) Missing(line, full);
      obj = sub;
    }
    const std::string& last = path.back();
    const TPropInfo* p = FindPropIn(obj->ClassType(), last);
    if (!p) {
      if (path.size() > 1 && SameText(last, "Strings"))
        if (auto* strings = dynamic_cast<TStrings*>(obj)) return SetStrings(strings, v, full, line);
      if (path.size() > 1 && SameText(last, "Data"))
        if (auto* picture = dynamic_cast<TPicture*>(obj)) {
          if (v.type != TValueType::vaBinary) Fail(line, "Invalid property value (" + full + ")");
          return Guard(line, [&] { picture->LoadData(v.bytes); });
        }
      Missing(line, full);
    }
    SetValue(obj, *p, v, full, line, ctx);
  }

  void SetStrings(TStrings* strings, const TFormValue& v, const std::string& full, std::int64_t line) {
    if (v.type != TValueType::vaList) Fail(line, "Invalid property value (" + full + ")");
    for (const TFormValue& item : v.list)
      if (!item.IsString()) Fail(item.where, "Invalid property value (" + full + ")");
    Guard(line, [&] {
      strings->Clear();
      for (const TFormValue& item : v.list) strings->Add(item.AnsiText());
    });
  }

  void SetCollection(TCollection* collection, const TFormValue& v, std::int64_t line, const Context& ctx) {
    Guard(line, [&] {
      collection->BeginUpdate();
      collection->Clear();
    });
    try {
      for (const TFormItem& stored : v.items) {
        TCollectionItem* item = nullptr;
        Guard(stored.where, [&] { item = collection->Add(); });
        for (const TFormProperty& p : stored.props) ApplyProperty(item, p, ctx);
      }
    } catch (...) {
      collection->EndUpdate();
      throw;
    }
    Guard(line, [&] { collection->EndUpdate(); });
  }

  void SetOrd(TObject* obj, const TPropInfo& p, std::int64_t value, const std::string& full,
              std::int64_t line) {
    if (!p.setOrd) Fail(line, "Property " + full + " is read-only");
    Guard(line, [&] { p.setOrd(obj, value); });
  }

  std::int64_t EnumOrdinal(const TPropInfo& p, const TFormValue& v, const std::string& name,
                           const std::string& full) {
    for (std::size_t k = 0; k < p.enumNames.size(); ++k)
      if (p.enumNames[k] && SameText(p.enumNames[k], name)) return std::int64_t(k);
    Fail(v.where, "Invalid property value (" + full + " = " + name + ")");
  }

  static bool FloatOf(const TFormValue& v, double& out) {
    if (v.IsInteger())
      out = double(v.i);
    else if (v.type == TValueType::vaCurrency)
      out = double(v.i) / 10000.0;
    else if (v.IsFloat())
      out = static_cast<double>(v.f);
    else
      return false;
    return std::isfinite(out);
  }

  void SetValue(TObject* obj, const TPropInfo& p, const TFormValue& v, const std::string& full,
                std::int64_t line, const Context& ctx) {
    const std::string invalid = "Invalid property value (" + full + ")";
    switch (p.kind) {
      case TPropKind::Integer:
      case TPropKind::Color:
      case TPropKind::Charset: {
        std::int64_t value = 0;
        if (v.IsInteger()) {
          if (v.i < std::numeric_limits<std::int32_t>::min() ||
              v.i > std::numeric_limits<std::int32_t>::max())
            Fail(v.where, "Integer overflow (" + full + ")");
          value = v.i;
          if (p.kind == TPropKind::Charset && (value < 0 || value > 255)) Fail(v.where, invalid);
        } else if (v.type == TValueType::vaIdent) {
          TColor color = 0;
          int charset = 0;
          if (p.kind == TPropKind::Color && IdentToColor(v.s, color))
            value = color;
          else if (p.kind == TPropKind::Charset && IdentToCharset(v.s, charset))
            value = charset;
          else
            Fail(v.where, "Invalid property value (" + full + " = " + v.s + ")");
        } else {
          Fail(v.where, invalid);
        }
        return SetOrd(obj, p, value, full, line);
      }
      case TPropKind::Boolean:
        if (v.type == TValueType::vaTrue) return SetOrd(obj, p, 1, full, line);
        if (v.type == TValueType::vaFalse) return SetOrd(obj, p, 0, full, line);
        Fail(v.where, invalid);
      case TPropKind::Enum:
        if (v.type != TValueType::vaIdent) Fail(v.where, invalid);
        return SetOrd(obj, p, EnumOrdinal(p, v, v.s, full), full, line);
      case TPropKind::Set: {
        if (v.type != TValueType::vaSet) Fail(v.where, invalid);
        std::uint64_t mask = 0;
        for (const std::string& name : v.names) {
          const std::int64_t ord = EnumOrdinal(p, v, name, full);
          if (ord >= 64) Fail(v.where, invalid);
          mask |= std::uint64_t(1) << ord;
        }
        return SetOrd(obj, p, std::int64_t(mask), full, line);
      }
      case TPropKind::Float: {
        double value = 0;
        if (!FloatOf(v, value)) Fail(v.where, invalid);
        if (!p.setFloat) Fail(line, "Property " + full + " is read-only");
        return Guard(line, [&] { p.setFloat(obj, value); });
      }
      case TPropKind::String:
        if (!v.IsString()) Fail(v.where, invalid);
        if (!p.setStr) Fail(line, "Property " + full + " is read-only");
        return Guard(line, [&] { p.setStr(obj, v.AnsiText()); });
      case TPropKind::Strings: {
        TPersistent* sub = nullptr;
        if (p.getObj) Guard(line, [&] { sub = p.getObj(obj); });
        auto* strings = dynamic_cast<TStrings*>(sub);
        if (!strings) Fail(line, "Property " + full + " is read-only");
        return SetStrings(strings, v, full, line);
      }
      case TPropKind::Binary:
        if (v.type != TValueType::vaBinary) Fail(v.where, invalid);
        if (!p.setBytes) Fail(line, "Property " + full + " is read-only");
        return Guard(line, [&] { p.setBytes(obj, v.bytes); });
      case TPropKind::Class: {
        if (v.type != TValueType::vaCollection) Fail(v.where, invalid);
        TPersistent* sub = nullptr;
        if (p.getObj) Guard(line, [&] { sub = p.getObj(obj); });
        auto* collection = dynamic_cast<TCollection*>(sub);
        if (!collection) Fail(v.where, "Property " + full + " is not a collection");
        return SetCollection(collection, v, line, ctx);
      }
      case TPropKind::Event: {
        TNotifyEvent* event = nullptr;
        if (v.type != TValueType::vaIdent && v.type != TValueType::vaNil) Fail(v.where, invalid);
        if (p.event) Guard(line, [&] { event = p.event(obj); });
        if (!event) Fail(line, "Property " + full + " is read-only");
        if (v.type == TValueType::vaNil) {
          *event = TNotifyEvent();
          return;
        }
        TComponent* root = ctx.owner;
        const TMethodInfo* method = FindMethodIn(root->ClassType(), v.s);
        if (!method || !method->invoke) Fail(v.where, "Method " + v.s + " not found in " + root->ClassName());
        auto invoke = method->invoke;
        *event = TNotifyEvent([root, invoke](TObject* sender) { invoke(root, sender); }, method->name);
        return;
      }
    }
    Fail(line, invalid);
  }

  std::string source_;
  bool binary_ = false;
  TComponent* root_;
  TComponent* newOwner_;
  const TReadOptions& options_;
  bool ownsRoot_ = false;
  std::vector<TComponent*> created_;  // in creation order; freed when the read fails
  std::vector<TComponent*> reused_;   // components the root held before, named by `inherited` blocks
  std::vector<TComponent*> reusedHere_;  // those named so by the description being read
  // Components made by earlier descriptions and by those of inline frames, which later
  // `inherited` and `inline` blocks update.
  std::vector<TComponent*> inheritable_;
  std::vector<TComponent*> loading_;  // the root first, then every component read, in order
};

std::map<std::string, std::string>& Resources() {
  static std::map<std::string, std::string> resources;
  return resources;
}

TComponent* Read(TComponent* root, TComponent* owner, std::string_view data, std::string_view sourceName,
                 const TReadOptions& options) {
  std::vector<Description> one;
  one.push_back(Parse(data, sourceName));
  return Reader(root, owner, options).Run(one);
}

std::string ReadAll(std::istream& input, std::string_view sourceName) {
  std::string data;
  char buf[65536];
  while (input.read(buf, sizeof buf) || input.gcount() > 0) {
    data.append(buf, std::size_t(input.gcount()));
    if (data.size() > kMaxStreamSize)
      throw EReadError(std::string(sourceName) + ": Form description too large");
  }
  if (input.bad()) throw EReadError(std::string(sourceName) + ": Stream read error");
  return data;
}

}  // namespace

TReadOptions SkipUnknown(std::vector<std::string>& skipped) {
  TReadOptions options;
  options.OnError = [&skipped](const std::string& message, bool& handled) {
    skipped.push_back(message);
    handled = true;
  };
  return options;
}

void RegisterFormResource(std::string_view name, std::string_view data) {
  Resources()[Upper(name)] = std::string(data);
}

const std::string* FindFormResource(std::string_view name) {
  auto it = Resources().find(Upper(name));
  return it == Resources().end() ? nullptr : &it->second;
}

void ReadComponentFromText(TComponent* root, std::string_view data, std::string_view sourceName,
                           const TReadOptions& options) {
  if (!root) throw EReadError(std::string(sourceName) + ": no component to read into");
  Read(root, nullptr, data, sourceName, options);
}

bool ReadComponentRes(TComponent* root) {
  if (!root) return false;
  if (!FindFormResource(Upper(root->ClassName()))) return false;
  std::vector<TClass> chain;
  for (TClass c = root->ClassType(); c && c != &TComponent::StaticClass(); c = c->parent) chain.push_back(c);
  std::vector<Description> descriptions;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string name = Upper((*it)->name);
    if (const std::string* data = FindFormResource(name)) descriptions.push_back(Parse(*data, name));
  }
  static const TReadOptions kDefault;
  Reader(root, nullptr, kDefault).Run(descriptions);
  return true;
}

TComponent* CreateComponentFromText(std::string_view data, TComponent* owner, std::string_view sourceName,
                                    const TReadOptions& options) {
  return Read(nullptr, owner, data, sourceName, options);
}

std::string ObjectTextToBinary(std::string_view text, std::string_view sourceName) {
  return FormToBinary(ParseFormText(text, sourceName));
}

std::string ObjectBinaryToText(std::string_view data, std::string_view sourceName) {
  return FormToText(ParseFormBinary(data, sourceName));
}

void ObjectTextToBinary(std::istream& input, std::ostream& output, std::string_view sourceName) {
  output << ObjectTextToBinary(ReadAll(input, sourceName), sourceName);
}

void ObjectBinaryToText(std::istream& input, std::ostream& output, std::string_view sourceName) {
  output << ObjectBinaryToText(ReadAll(input, sourceName), sourceName);
}

}  // namespace vcl
