// Run-time type information, the class registry, persistent objects and components.
#include "nimbhint/vcl/classes.h"
#include "classes/classes_internal.h"

#include <algorithm>
#include <memory>

namespace vcl {

namespace {

// Keeps the registry of class records, looks up published members along a record's parent chain,
// and manages the naming, ownership and teardown of components. A name leads through GetClass to a
// record, whose CreateInstance calls the factory; the component's constructor then joins it to its
// owner. An owner's components_ and the component's owner_ are two halves of one link, changed
// together by InsertComponent and RemoveComponent, which also keep the owner's published field in
// step. Names of classes, members and components are matched by SameText, which folds ASCII
// letters only.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Takes an ASCII letter or underscore, then letters, digits or underscores: "Edit1" passes,
// "1Edit" and the empty string fail.
bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// A local static is built on first use, so classes can be registered even while other globals are
// still being initialized. The list holds pointers only, so a registered record must outlive its
// use.
std::vector<TClass>& Registry() {
  static std::vector<TClass> classes;
  return classes;
}

}  // namespace

[[noreturn]] void detail::ListIndexError(int i) {
  throw EListError("List index out of bounds (" + std::to_string(i) + ")");
}

// Bytes outside A to Z are compared as they are, so the result does not depend on the locale and
// accented letters must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TClassInfo

bool TClassInfo::InheritsFrom(TClass other) const {
  // A class counts as inheriting from itself; null is nobody's ancestor.
  if (!other) return false;
  for (TClass c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

// A property redeclared by a descendant keeps the place of the ancestor's declaration.
std::vector<const TPropInfo*> TClassInfo::AllProps() const {
  std::vector<TClass> chain;
  for (TClass c = this; c; c = c->parent) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  // Goes from the root down, so ancestors' properties come first. TComponent gives Name, Tag,
  // Left, Top; a descendant that declares Left and Color yields Name, Tag, its own Left, Top,
  // Color. The pointers refer into the class records themselves.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->props) {
      auto same = std::find_if(result.begin(), result.end(),
                               [&](const TPropInfo* q) { return SameText(q->name, p.name); });
      if (same != result.end())
        *same = &p;
      else
        result.push_back(&p);
    }
  }
  return result;
}

// Searches from this class upward, so a redeclared property hides the ancestor's, which agrees
// with the choice AllProps makes.
const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  for (TClass c = this; c; c = c->parent)
    for (const TPropInfo& p : c->props)
      if (SameText(p.name, name)) return &p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (TClass c = this; c; c = c->parent)
    for (const TMethodInfo& m : c->methods)
      if (SameText(m.name, name)) return &m;
  return nullptr;
}

const TFieldInfo* TClassInfo::FindField(std::string_view name) const {
  for (TClass c = this; c; c = c->parent)
    for (const TFieldInfo& f : c->fields)
      if (SameText(f.name, name)) return &f;
  return nullptr;
}

// A missing factory and a factory that returns null end in the same exception, so callers need not
// test the result of the factory. The new object passes through AfterConstructed before it is
// handed out.
TComponent* TClassInfo::CreateInstance(TComponent* owner) const {
  if (!factory) throw EInvalidOperation(std::string("Cannot create an instance of ") + name);
  TComponent* obj = factory(owner);
  if (!obj) throw EInvalidOperation(std::string("Cannot create an instance of ") + name);
  return detail::AfterConstructed(obj);
}

// ---------------------------------------------------------------------------------------------
// Class registry

void RegisterClass(TClass cls) {
  if (!cls) return;
  auto& reg = Registry();
  // The whole list is checked before the push, so registering the same record again is harmless
  // and a name clash leaves the registry unchanged.
  for (TClass c : reg) {
    if (c == cls) return;
    if (SameText(c->name, cls->name))
      throw EFilerError(std::string("A class named ") + cls->name + " already exists");
  }
  reg.push_back(cls);
}

TClass FindClass(std::string_view name) {
  for (TClass c : Registry())
    if (SameText(c->name, name)) return c;
  return nullptr;
}

// Raises an exception where FindClass returns null; use FindClass when an unknown name is an
// ordinary case.
TClass GetClass(std::string_view name) {
  if (TClass c = FindClass(name)) return c;
  throw EClassNotFound("Class " + std::string(name) + " not found");
}

// ---------------------------------------------------------------------------------------------
// TObject, TPersistent

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info{"TObject", nullptr, nullptr, {}, {}, {}};
  return info;
}

const TClassInfo& TPersistent::StaticClass() {
  static const TClassInfo info{"TPersistent", &TObject::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// The fallback for a target that cannot copy from this source: the source is asked to write itself
// into the target instead.
void TPersistent::Assign(TPersistent* source) {
  if (!source) throw EConvertError("Cannot assign a nil to a " + ClassName());
  source->AssignTo(this);
}

// Reached when neither side knows how to copy. It must not call Assign on dest, or the two
// fallbacks would call each other without end.
void TPersistent::AssignTo(TPersistent* dest) {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                      (dest ? dest->ClassName() : std::string("nil")));
}

// ---------------------------------------------------------------------------------------------
// TComponent

const TClassInfo& TComponent::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci{"TComponent", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
    TPropInfo name{"Name", TPropKind::String};
    // The casts in these accessors are unchecked, so they may be called only with an object that
    // is a TComponent.
    name.getStr = [](TObject* o) { return static_cast<TComponent*>(o)->Name(); };
    name.setStr = [](TObject* o, const std::string& v) { static_cast<TComponent*>(o)->SetName(v); };
    // The form format keeps the name in the object's header line.
    name.stored = [](TObject*) { return false; };
    TPropInfo tag{"Tag", TPropKind::Integer};
    tag.hasDefault = true;
    tag.defaultValue = 0;
    tag.getOrd = [](TObject* o) { return std::int64_t(static_cast<TComponent*>(o)->Tag()); };
    tag.setOrd = [](TObject* o, std::int64_t v) { static_cast<TComponent*>(o)->SetTag(std::intptr_t(v)); };
    // Designer positions of non-visual components; TControl's own Left and Top take precedence.
    TPropInfo left{"Left", TPropKind::Integer};
    left.hasDefault = true;
    left.getOrd = [](TObject* o) { return std::int64_t(static_cast<TComponent*>(o)->DesignInfo().X); };
    // The point is written as a whole, so the other coordinate is read back and kept.
    left.setOrd = [](TObject* o, std::int64_t v) {
      auto* c = static_cast<TComponent*>(o);
      c->SetDesignInfo({int(v), c->DesignInfo().Y});
    };
    TPropInfo top{"Top", TPropKind::Integer};
    top.hasDefault = true;
    top.getOrd = [](TObject* o) { return std::int64_t(static_cast<TComponent*>(o)->DesignInfo().Y); };
    top.setOrd = [](TObject* o, std::int64_t v) {
      auto* c = static_cast<TComponent*>(o);
      c->SetDesignInfo({c->DesignInfo().X, int(v)});
    };
    ci.props = {name, tag, left, top};
    return ci;
  }();
  return info;
}

TComponent::TComponent(TComponent* owner) {
  // At this moment the name is still empty, so no owner field is bound yet; SetName does that
  // later. The constructors of descendants have not run either, so whoever receives the opInsert
  // notice must treat the object as a plain TComponent.
  if (owner) owner->InsertComponent(this);
}

// Order of teardown: free-notification subscribers hear of it first, then the owner's field of
// this name is cleared and the owner forgets this component, and last the components this one
// owns are destroyed, the most recently inserted first.
TComponent::~TComponent() {
  // Set before anything else, so that Notification no longer passes notices on to the components
  // owned here.
  state_ |= csDestroying;
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    // Both halves of the link are removed before the call, and the list is read afresh on each
    // round, so a handler may change it and no subscriber keeps a pointer to this object.
    freeNotifies_.pop_back();
    auto& theirs = c->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, TOperation::opRemove);
  }
  if (owner_) owner_->RemoveComponent(this);
  DestroyComponents();
}

TComponent* TComponent::Components(int i) const {
  if (i < 0 || i >= ComponentCount()) detail::ListIndexError(i);
  return components_[std::size_t(i)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

// Searches the owner's list, so the cost grows with its length; a component without an owner gives
// -1.
int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

namespace {
// Binds or clears the owner's published field that carries the component's name.
void SetReference(TComponent* owner, TComponent* c, const std::string& name, bool enable) {
  // An unnamed component has no field to bind, and an owner that publishes no field of that name
  // is not an error.
  if (!owner || name.empty()) return;
  if (const TFieldInfo* f = owner->ClassType()->FindField(name); f && f->set)
    f->set(owner, enable ? c : nullptr);
}
}  // namespace

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->owner_ == this) return;
  if (c->owner_) c->owner_->RemoveComponent(c);
  // Checked before the component enters the list. Any number of unnamed components may share an
  // owner.
  if (!c->name_.empty()) {
    if (TComponent* other = FindComponent(c->name_); other && other != c)
      throw EComponentError("A component named " + c->name_ + " already exists");
  }
  components_.push_back(c);
  ++componentsVersion_;
  // Set before the field is bound and the notice goes out, so handlers see a finished link.
  c->owner_ = this;
  SetReference(this, c, c->name_, true);
  Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c || c->owner_ != this) return;
  SetReference(this, c, c->name_, false);
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  // Insertions and removals both raise this count, by which Notification learns that its copy of
  // the list may be stale.
  ++componentsVersion_;
  c->owner_ = nullptr;
  Notification(c, TOperation::opRemove);
}

// BeforeDestruction runs while the object is still whole; a plain delete would skip it.
void Free(TObject* obj) {
  if (!obj) return;
  obj->BeforeDestruction();
  delete obj;
}

void TComponent::DestroyComponents() {
  // Each destructor takes its component out of components_.
  while (!components_.empty()) Free(components_.back());
}

void TComponent::SetName(const std::string& name) {
  // Compares exactly, so changing "edit1" to "Edit1" counts as a rename; the duplicate test below
  // then finds this very component and lets it pass.
  if (name == name_) return;
  if (!name.empty() && !IsIdentifier(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (owner_ && !name.empty()) {
    if (TComponent* other = owner_->FindComponent(name); other && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  // The old field must be cleared while name_ still holds the old name. Renaming Button1 to
  // OkButton sets the owner's Button1 field to null, then points OkButton here.
  SetReference(owner_, this, name_, false);
  name_ = name;
  SetReference(owner_, this, name_, true);
}

// Reaches everything owned at the time of the call, at any depth; InsertComponent does not hand
// the flag to later arrivals.
void TComponent::SetDesigning(bool on) {
  if (on)
    state_ |= csDesigning;
  else
    state_ &= ~TComponentState(csDesigning);
  for (TComponent* c : components_) c->SetDesigning(on);
}

void TComponent::SetLoadingState(bool on) {
  if (on)
    state_ |= csLoading | csReading;
  else
    state_ &= ~TComponentState(csLoading | csReading);
}

// Clears csLoading alone; csReading stays set until SetLoadingState(false).
void TComponent::Loaded() {
  state_ &= ~TComponentState(csLoading);
}

// Each side records the other, so whichever is destroyed first tells the survivor. The searches
// keep a repeated request from adding a second entry.
void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) == freeNotifies_.end())
    freeNotifies_.push_back(c);
  if (std::find(c->freeNotifies_.begin(), c->freeNotifies_.end(), this) == c->freeNotifies_.end())
    c->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), c), freeNotifies_.end());
  c->freeNotifies_.erase(std::remove(c->freeNotifies_.begin(), c->freeNotifies_.end(), this),
                         c->freeNotifies_.end());
}

// Inserts and removals reach the owner and, through it, the owner's other components; while the
// owner itself is being destroyed they are not passed on.
void TComponent::Notification(TComponent* component, TOperation op) {
  if (op == TOperation::opRemove && component) {
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                        freeNotifies_.end());
  }
  if (state_ & csDestroying) return;
  // Copy: a handler may insert or free components.
  std::vector<TComponent*> owned = components_;
  // While this number stays the same the copy is current, which spares a search of the list for
  // each component.
  const std::uint64_t version = componentsVersion_;
  for (TComponent* c : owned) {
    if (c == component) continue;
    // Only when a handler changed the list can a component of the copy be gone.
    if (componentsVersion_ != version && std::find(components_.begin(), components_.end(), c) == components_.end())
      continue;
    c->Notification(component, op);
  }
}

}  // namespace vcl
