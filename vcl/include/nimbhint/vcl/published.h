// Builders for a component's published-property table, one line a property, for the class
// library's own components and for component writers outside it:
//
//   ci.props = {IntProp("Left", &TControl::Left, &TControl::SetLeft),
//               WithDefault(BoolProp("Visible", &TControl::Visible, &TControl::SetVisible), 1),
//               StoredUnless(ColorProp("Color", &TControl::Color, &TControl::SetColor),
//                            &TControl::ParentColor),
//               EventProp("OnClick", &TControl::OnClick)};
//
// Getters and setters are member pointers; the object is cast to the class that declares them.
// The setter receives the getter's type: bool from any non-zero ordinal, an enumeration or a set
// (a type with Bits and FromBits) from its ordinal or mask, an integer type as converted.
#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include "nimbhint/vcl/classes.h"

namespace vcl::published {

using Ord = std::int64_t;

namespace accessors {

template <class M>
struct MemberOf;
template <class M, class C>
struct MemberOf<M C::*> {
  using Class = C;
};
// The class that declares a member (function) pointer.
template <class M>
using ClassOf = typename MemberOf<M>::Class;

template <class Get>
using ValueOf = std::remove_cvref_t<std::invoke_result_t<Get, ClassOf<Get>*>>;

template <class V>
concept BitSet = requires(const V v) {
  {v.Bits()};
  { V::FromBits(v.Bits()) } -> std::same_as<V>;
};

template <class V>
Ord ToOrd(const V& v) {
  if constexpr (BitSet<V>)
    return Ord(v.Bits());
  else if constexpr (std::is_enum_v<V>)
    return Ord(std::underlying_type_t<V>(v));
  else
    return Ord(v);
}

template <class V>
V FromOrd(Ord x) {
  if constexpr (std::is_same_v<V, bool>)
    return x != 0;
  else if constexpr (BitSet<V>)
    return V::FromBits(decltype(std::declval<const V&>().Bits())(x));
  else if constexpr (std::is_enum_v<V>)
    return V(std::underlying_type_t<V>(x));
  else
    return V(x);
}

template <class T>
TPersistent* AsPersistent(T&& obj) {
  if constexpr (std::is_pointer_v<std::remove_cvref_t<T>>)
    return obj;
  else
    return &obj;
}

}  // namespace accessors

// An ordinal property of any kind (Integer, Boolean, Enum, Set, Color, Charset).
template <class Get, class Set>
TPropInfo OrdinalProp(const char* name, TPropKind kind, Get get, Set set,
                      std::span<const char* const> names = {}) {
  using G = accessors::ClassOf<Get>;
  using S = accessors::ClassOf<Set>;
  using V = accessors::ValueOf<Get>;
  TPropInfo p{name, kind, names};
  p.getOrd = [get](TObject* o) { return accessors::ToOrd(std::invoke(get, static_cast<G*>(o))); };
  p.setOrd = [set](TObject* o, Ord x) { std::invoke(set, static_cast<S*>(o), accessors::FromOrd<V>(x)); };
  return p;
}

namespace accessors {
template <TPropKind Kind>
struct Ordinal {
  template <class Get, class Set>
  TPropInfo operator()(const char* name, Get get, Set set) const {
    return OrdinalProp(name, Kind, get, set);
  }
};
// An enumeration or a set: names holds its identifiers in ordinal order, as forms store them.
template <TPropKind Kind>
struct NamedOrdinal {
  template <class Get, class Set>
  TPropInfo operator()(const char* name, std::span<const char* const> names, Get get, Set set) const {
    return OrdinalProp(name, Kind, get, set, names);
  }
};
}  // namespace accessors

inline constexpr accessors::Ordinal<TPropKind::Integer> IntProp{};
inline constexpr accessors::Ordinal<TPropKind::Boolean> BoolProp{};
inline constexpr accessors::Ordinal<TPropKind::Color> ColorProp{};
inline constexpr accessors::Ordinal<TPropKind::Charset> CharsetProp{};
inline constexpr accessors::NamedOrdinal<TPropKind::Enum> EnumProp{};  // EnumProp(name, names, get, set)
inline constexpr accessors::NamedOrdinal<TPropKind::Set> SetProp{};

template <class Get, class Set>
TPropInfo StrProp(const char* name, Get get, Set set) {
  using G = accessors::ClassOf<Get>;
  using S = accessors::ClassOf<Set>;
  TPropInfo p{name, TPropKind::String};
  p.getStr = [get](TObject* o) -> std::string { return std::invoke(get, static_cast<G*>(o)); };
  p.setStr = [set](TObject* o, const std::string& s) { std::invoke(set, static_cast<S*>(o), s); };
  return p;
}

// An owned sub-object (kind Class or Strings), read through a getter returning a pointer or a
// reference; the reader sets its sub-properties in place.
template <class Get>
TPropInfo ObjProp(const char* name, TPropKind kind, Get get) {
  using G = accessors::ClassOf<Get>;
  TPropInfo p{name, kind};
  p.getObj = [get](TObject* o) { return accessors::AsPersistent(std::invoke(get, static_cast<G*>(o))); };
  return p;
}

template <class C>
TPropInfo EventProp(const char* name, TNotifyEvent C::*event) {
  TPropInfo p{name, TPropKind::Event};
  p.event = [event](TObject* o) { return &(static_cast<C*>(o)->*event); };
  return p;
}

// The writer leaves a property out while it holds its declared default.
inline TPropInfo WithDefault(TPropInfo p, Ord value) {
  p.hasDefault = true;
  p.defaultValue = value;
  return p;
}

// Stored only while a condition holds: a member predicate (bool getter) or a callable on the object.
template <class Pred>
TPropInfo StoredWhen(TPropInfo p, Pred pred) {
  if constexpr (std::is_member_function_pointer_v<Pred>) {
    using C = accessors::ClassOf<Pred>;
    p.stored = [pred](TObject* o) { return bool(std::invoke(pred, static_cast<C*>(o))); };
  } else {
    p.stored = std::move(pred);
  }
  return p;
}

// Stored only while a member predicate is false (Color while not ParentColor).
template <class Pred>
TPropInfo StoredUnless(TPropInfo p, Pred pred) {
  using C = accessors::ClassOf<Pred>;
  p.stored = [pred](TObject* o) { return !std::invoke(pred, static_cast<C*>(o)); };
  return p;
}

// Readable and settable, never written (a value another property already stores).
inline TPropInfo NotStored(TPropInfo p) {
  p.stored = [](TObject*) { return false; };
  return p;
}

}  // namespace vcl::published
