// Builders for the property tables of the library's classes (type information in declared order).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "nimbhint/vcl/classes.h"

namespace vcl::props {

using Ord = std::int64_t;

template <class T>
T* Self(TObject* o) {
  return static_cast<T*>(o);
}

inline TPropInfo OrdProp(const char* name, TPropKind kind, std::function<Ord(TObject*)> get,
                         std::function<void(TObject*, Ord)> set) {
  TPropInfo p{name, kind};
  p.getOrd = std::move(get);
  p.setOrd = std::move(set);
  return p;
}

// The writer leaves a property out while it holds its declared default.
inline TPropInfo WithDefault(TPropInfo p, Ord value) {
  p.hasDefault = true;
  p.defaultValue = value;
  return p;
}

inline TPropInfo StoredWhen(TPropInfo p, std::function<bool(TObject*)> stored) {
  p.stored = std::move(stored);
  return p;
}

inline TPropInfo StrProp(const char* name, std::function<std::string(TObject*)> get,
                         std::function<void(TObject*, const std::string&)> set) {
  TPropInfo p{name, TPropKind::String};
  p.getStr = std::move(get);
  p.setStr = std::move(set);
  return p;
}

inline TPropInfo ObjProp(const char* name, TPropKind kind, std::function<TPersistent*(TObject*)> get) {
  TPropInfo p{name, kind};
  p.getObj = std::move(get);
  return p;
}

inline TPropInfo EventProp(const char* name, std::function<TNotifyEvent*(TObject*)> event) {
  TPropInfo p{name, TPropKind::Event};
  p.event = std::move(event);
  return p;
}

}  // namespace vcl::props
