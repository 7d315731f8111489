// Objects, class references, persistent objects, components, string lists and exceptions.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

struct TDesignPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TDesignPoint&, const TDesignPoint&) = default;
};
class TObject;
class TPersistent;
class TComponent;
struct TClassInfo;
struct TPropInfo;
using TClass = const TClassInfo*;  // a class reference; nullptr means none

// ---------------------------------------------------------------------------------------------
// Exceptions.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
  virtual const char* ClassName() const { return "Exception"; }
};
#define NIMBHINT_EXCEPTION(Name, Base)                                          \
  class Name : public Base {                                                    \
   public:                                                                      \
    using Base::Base;                                                           \
    const char* ClassName() const override { return #Name; }                    \
  }
NIMBHINT_EXCEPTION(EConvertError, Exception);
NIMBHINT_EXCEPTION(EInvalidGraphic, Exception);
NIMBHINT_EXCEPTION(EInvalidOperation, Exception);
NIMBHINT_EXCEPTION(EListError, Exception);
NIMBHINT_EXCEPTION(EComponentError, Exception);
NIMBHINT_EXCEPTION(EStreamError, Exception);
NIMBHINT_EXCEPTION(EFOpenError, EStreamError);
NIMBHINT_EXCEPTION(EFilerError, EStreamError);
NIMBHINT_EXCEPTION(EReadError, EFilerError);
NIMBHINT_EXCEPTION(EWriteError, EFilerError);
NIMBHINT_EXCEPTION(EClassNotFound, EFilerError);
NIMBHINT_EXCEPTION(EParserError, Exception);
#undef NIMBHINT_EXCEPTION

// ---------------------------------------------------------------------------------------------
// Events: a callable plus, when it was bound by name (form descriptions), the method's name.
struct TNotifyEvent {
  std::function<void(TObject* sender)> fn;
  std::string methodName;  // empty unless bound to a published method
  TNotifyEvent() = default;
  TNotifyEvent(std::function<void(TObject*)> f, std::string name = {}) : fn(std::move(f)), methodName(std::move(name)) {}
  explicit operator bool() const { return bool(fn); }
  void operator()(TObject* sender) const {
    if (fn) fn(sender);
  }
};

// ---------------------------------------------------------------------------------------------
// Run-time type information: what a class reference knows and what the form reader and writer
// need (published properties in type-information order, published methods and fields).

enum class TPropKind {
  Integer,  // int32
  Float,    // double
  String,   // std::string (cp1252 bytes)
  Boolean,
  Enum,     // an enumeration stored by identifier; values are ordinals
  Set,      // a set of enumeration ordinals as a bit mask, stored as [a, b]
  Color,    // TColor, stored by identifier where one exists, else as an integer
  Class,    // an owned TPersistent sub-object, stored as dotted sub-properties (Font.Name)
  Strings,  // a TStrings sub-object, stored as Name.Strings = ( 'a' 'b' )
  Binary,   // opaque bytes, stored as { hex }
  Event,    // a TNotifyEvent bound by method name
  Charset,  // a TFontCharset, stored by identifier where one exists (DEFAULT_CHARSET), else as an integer
};

// How a Float property is stored: the binary format's value type, and in text the suffix
// (605s, 2c, 1.5d); Extended and Double read the same in text.
enum class TFloatType : std::uint8_t { ftExtended, ftSingle, ftDouble, ftCurrency, ftDate };

struct TPropInfo {
  const char* name;
  TPropKind kind;
  // Enum and Set: identifiers of the ordinals 0..n-1.
  std::span<const char* const> enumNames{};
  // Ordinal default; the writer omits a property equal to it. std::nullopt-like: hasDefault.
  bool hasDefault = false;
  std::int64_t defaultValue = 0;
  // Accessors; only those fitting the kind are set.
  std::function<std::int64_t(TObject*)> getOrd{};  // Integer, Boolean, Enum, Set, Color
  std::function<void(TObject*, std::int64_t)> setOrd{};
  std::function<double(TObject*)> getFloat{};
  std::function<void(TObject*, double)> setFloat{};
  std::function<std::string(TObject*)> getStr{};
  std::function<void(TObject*, const std::string&)> setStr{};
  std::function<TPersistent*(TObject*)> getObj{};  // Class and Strings
  std::function<std::vector<std::uint8_t>(TObject*)> getBytes{};
  std::function<void(TObject*, std::span<const std::uint8_t>)> setBytes{};
  std::function<TNotifyEvent*(TObject*)> event{};
  // Whether the property is worth storing at all (a picture with a graphic; false for TFont.Size,
  // which Height already stores). When unset the property is stored (subject to hasDefault).
  std::function<bool(TObject*)> stored{};
  TFloatType floatType = TFloatType::ftExtended;
};

// A published method of a form class: bound by name to events by the form reader.
struct TMethodInfo {
  const char* name;
  void (*invoke)(TObject* self, TObject* sender);
};
// A published component field of a form class: set by name when the component is created and
// cleared when it is destroyed.
struct TFieldInfo {
  const char* name;
  void (*set)(TObject* self, TComponent* value);
};

struct TClassInfo {
  const char* name;
  TClass parent;
  // Constructs an instance with an owner (nullptr for classes that cannot be constructed so);
  // CreateInstance below also runs AfterConstruction.
  TComponent* (*factory)(TComponent* owner);
  std::vector<TPropInfo> props;  // this class's own published properties, in declared order
  std::vector<TMethodInfo> methods;
  std::vector<TFieldInfo> fields;

  bool InheritsFrom(TClass other) const;
  // Properties of the ancestors first, then this class's own: type-information order.
  std::vector<const TPropInfo*> AllProps() const;
  const TPropInfo* FindProp(std::string_view name) const;  // case-insensitive
  const TMethodInfo* FindMethod(std::string_view name) const;
  const TFieldInfo* FindField(std::string_view name) const;
  TComponent* CreateInstance(TComponent* owner) const;  // EInvalidOperation when not constructible
};

// Class registry by name, for the form reader. Registration is explicit (RegisterStandardClasses
// and the component units' Register functions), never by static constructors.
void RegisterClass(TClass cls);
TClass FindClass(std::string_view name);  // case-insensitive; nullptr when unknown
TClass GetClass(std::string_view name);   // throws EClassNotFound "Class TFoo not found"
void RegisterStandardClasses();           // every class of this library that a form may hold

// Declares the class-reference members of a class: a static ClassInfo() and the virtual ClassType().
#define NIMBHINT_DECLARE_CLASS(Name)                  \
 public:                                              \
  static const ::vcl::TClassInfo& StaticClass();      \
  ::vcl::TClass ClassType() const override { return &StaticClass(); }

// ---------------------------------------------------------------------------------------------
class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  static const TClassInfo& StaticClass();
  virtual TClass ClassType() const { return &StaticClass(); }
  std::string ClassName() const { return ClassType()->name; }
  bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
  // Runs after the constructor for objects made through a class reference or CreateInstance.
  virtual void AfterConstruction() {}
  // Runs before the destructor when the object is freed through Free (owners, the application
  // and released forms free that way): the whole object, derived parts included, still exists.
  virtual void BeforeDestruction() {}
};

// `obj is T` and `obj as T` of the class library.
template <class T>
bool Is(const TObject* obj) {
  return obj && obj->InheritsFrom(&T::StaticClass());
}

class TPersistent : public TObject {
  NIMBHINT_DECLARE_CLASS(TPersistent)
 public:
  // Copies source into this object; an incompatible or missing source raises EConvertError
  // ("Cannot assign a nil to a TFont", "Cannot assign a TBrush to a TFont").
  virtual void Assign(TPersistent* source);

 protected:
  virtual void AssignTo(TPersistent* dest);
};

enum TComponentStateFlag : std::uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
};
using TComponentState = std::uint32_t;

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TComponent)
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;  // notifies, clears the owner's field, frees what it owns

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int i) const;  // EListError out of range
  TComponent* FindComponent(std::string_view name) const;
  int ComponentIndex() const;
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  void DestroyComponents();

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);  // binds the owner's published field of that name
  std::intptr_t Tag() const { return tag_; }
  // Where a form designer shows a non-visual component (stored as Left and Top); controls have
  // bounds of their own instead.
  TDesignPoint DesignInfo() const { return designInfo_; }
  void SetDesignInfo(TDesignPoint p) { designInfo_ = p; }
  void SetTag(std::intptr_t t) { tag_ = t; }
  TComponentState ComponentState() const { return state_; }
  bool HasState(TComponentStateFlag f) const { return (state_ & f) != 0; }
  void SetDesigning(bool on);  // what a form designer does to the components it edits
  void SetLoadingState(bool on);  // the form reader
  // Marks the component as being destroyed (csDestroying); destructors of descendants call it
  // before they take their parts down.
  void Destroying() { state_ |= csDestroying; }
  // Called by the form reader after all stored values of the tree are set.
  virtual void Loaded();
  // Called by the form reader on the root of the tree it read, once every stored value is set and
  // before any Loaded (a form scales itself to the screen here).
  virtual void ReadingFinished() {}

  // Free notification: `c` is told through Notification(this, opRemove) when this component
  // goes away.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

 protected:
  virtual void Notification(TComponent* component, TOperation op);

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::uint64_t componentsVersion_ = 0;  // counts changes of components_
  std::vector<TComponent*> freeNotifies_;
  std::string name_;
  std::intptr_t tag_ = 0;
  TDesignPoint designInfo_{};
  TComponentState state_ = 0;
};

// Frees an object: BeforeDestruction, then the destructor. Nothing for nullptr.
void Free(TObject* obj);

// Creates a component through its class reference semantics: constructor, then AfterConstruction.
namespace detail {
// Runs AfterConstruction on a new object; when it throws, the object is deleted and the exception
// goes on.
template <class T>
T* AfterConstructed(T* obj) {
  try {
    obj->AfterConstruction();
  } catch (...) {
    delete obj;
    throw;
  }
  return obj;
}
}  // namespace detail

template <class T, class... Args>
T* Create(Args&&... args) {
  return detail::AfterConstructed(new T(std::forward<Args>(args)...));
}

// ---------------------------------------------------------------------------------------------
// Collections: owned lists of items of one class, stored in form descriptions as
// `Columns = < item ... end >` with each item's published properties.
class TCollection;

class TCollectionItem : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TCollectionItem)
 public:
  // Joins collection (when given) as its last item.
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;  // leaves its collection
  TCollection* Collection() const { return collection_; }
  void SetCollection(TCollection* c);
  int Index() const;  // -1 outside a collection
  void SetIndex(int i);
  int ID() const { return id_; }
  virtual std::string DisplayName() const;
  // Copies the published ordinal, float and string values of an item of the same class.
  void Assign(TPersistent* source) override;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TCollection)
 public:
  using ItemFactory = TCollectionItem* (*)(TCollection* collection);
  // Items are made by factory (which constructs one joined to the collection) and are of
  // itemClass; owner is the object whose property the collection is.
  TCollection(TClass itemClass, ItemFactory factory, TPersistent* owner = nullptr);
  ~TCollection() override;  // frees the items
  TClass ItemClass() const { return itemClass_; }
  TPersistent* Owner() const { return owner_; }
  int Count() const { return int(items_.size()); }
  TCollectionItem* Items(int i) const;  // EListError out of range
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int i);  // frees the item
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  // Replaces the items by copies of source's (a collection of the same item class).
  void Assign(TPersistent* source) override;
  // Runs after each change (with the item changed, or nullptr for many), outside BeginUpdate.
  TNotifyEvent OnChange;

 protected:
  virtual void Update(TCollectionItem* item);

 private:
  friend class TCollectionItem;
  void Changed(TCollectionItem* item);
  TClass itemClass_;
  ItemFactory factory_;
  TPersistent* owner_;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0;
  int updateCount_ = 0;
};

// Case-insensitive ASCII comparison, as identifiers and names compare in the class library.
bool SameText(std::string_view a, std::string_view b);

}  // namespace vcl
