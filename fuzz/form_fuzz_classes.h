// The classes the form reader fuzz targets read into: a small set with a property of every kind
// (a collection, floats of each stored kind), next to the library's standard classes, and the
// checks both targets make of what they read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimbhint/vcl.h"

namespace fuzzforms {

using namespace vcl;

// Shared by the Kind and Set properties of TFuzzItem.
constexpr const char* kKinds[] = {"kA", "kB", "kC"};

// Lives only as a member of TFuzzItem, so its class information carries no factory.
class TFuzzSub : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TFuzzSub)
 public:
  std::string text;
  std::int64_t number = 0;
};

// Created by the function given to the columns collection, not through its class information.
class TFuzzColumn : public TCollectionItem {
  NIMBHINT_DECLARE_CLASS(TFuzzColumn)
 public:
  using TCollectionItem::TCollectionItem;
  std::string title;
  std::int64_t width = 0;
};

// The one fuzz class that is registered and has a factory, so it can be created by name. Its
// ordinal properties, flags and colours included, are all 64-bit fields so that the single Ord
// template serves them.
class TFuzzItem : public TComponent {
  NIMBHINT_DECLARE_CLASS(TFuzzItem)
 public:
  explicit TFuzzItem(TComponent* owner) : TComponent(owner) {}
  std::int64_t number = 0, kind = 0, set = 0, color = 0, flag = 0;
  double real = 0, single = 0, price = 0, stamp = 0;
  std::string text;
  TFuzzSub sub;
  TStringList lines;
  TCollection columns{&TFuzzColumn::StaticClass(),
                      [](TCollection* c) -> TCollectionItem* { return new TFuzzColumn(c); }, this};
  std::vector<std::uint8_t> data;
  TNotifyEvent OnClick;
  void Click(TObject*) {}
};

// The field is a template argument, so the accessors capture nothing. The setter stores the value
// as it comes, without checking it against the names; the kind alone tells how the value is to be
// read and written.
template <class C, std::int64_t C::*F>
TPropInfo Ord(const char* name, TPropKind kind, std::span<const char* const> names = {}) {
  return TPropInfo{.name = name,
                   .kind = kind,
                   .enumNames = names,
                   .getOrd = [](TObject* o) { return static_cast<C*>(o)->*F; },
                   .setOrd = [](TObject* o, std::int64_t v) { static_cast<C*>(o)->*F = v; }};
}

// Every float lives in memory as a double, and only floatType tells the stored kinds apart. The
// setter does not round to that kind.
template <double TFuzzItem::*F>
TPropInfo Real(const char* name, TFloatType type) {
  return TPropInfo{.name = name,
                   .kind = TPropKind::Float,
                   .getFloat = [](TObject* o) { return static_cast<TFuzzItem*>(o)->*F; },
                   .setFloat = [](TObject* o, double v) { static_cast<TFuzzItem*>(o)->*F = v; },
                   .floatType = type};
}

template <class C, std::string C::*F>
TPropInfo Str(const char* name) {
  return TPropInfo{.name = name,
                   .kind = TPropKind::String,
                   .getStr = [](TObject* o) { return static_cast<C*>(o)->*F; },
                   .setStr = [](TObject* o, const std::string& v) { static_cast<C*>(o)->*F = v; }};
}

// An inline function's static is one object for the whole program, so a class has a single
// identity in every source that includes this header.
inline const TClassInfo& TFuzzSub::StaticClass() {
  using T = TFuzzSub;
  static const TClassInfo info{
      "TFuzzSub", &TPersistent::StaticClass(),
      nullptr,    {Str<T, &T::text>("Text"), Ord<T, &T::number>("Number", TPropKind::Integer)},
      {},         {}};
  return info;
}

inline const TClassInfo& TFuzzColumn::StaticClass() {
  using T = TFuzzColumn;
  static const TClassInfo info{"TFuzzColumn",
                               &TCollectionItem::StaticClass(),
                               nullptr,
                               {Str<T, &T::title>("Title"), Ord<T, &T::width>("Width", TPropKind::Integer)},
                               {},
                               {}};
  return info;
}

// The names here are the vocabulary an input has to use to reach a property. Sub, Lines and
// Columns offer only getObj, which hands out the address of the member, so they are filled in
// place and never replaced.
inline const TClassInfo& TFuzzItem::StaticClass() {
  using T = TFuzzItem;
  static const TClassInfo info{
      "TFuzzItem",
      &TComponent::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TFuzzItem(owner); },
      {Ord<T, &T::number>("Number", TPropKind::Integer), Ord<T, &T::kind>("Kind", TPropKind::Enum, kKinds),
       Ord<T, &T::set>("Set", TPropKind::Set, kKinds), Ord<T, &T::color>("Color", TPropKind::Color),
       Ord<T, &T::flag>("Flag", TPropKind::Boolean), Real<&T::real>("Real", TFloatType::ftExtended),
       Real<&T::single>("Single", TFloatType::ftSingle), Real<&T::price>("Price", TFloatType::ftCurrency),
       Real<&T::stamp>("Stamp", TFloatType::ftDate), Str<T, &T::text>("Text"),
       TPropInfo{.name = "Sub",
                 .kind = TPropKind::Class,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->sub; }},
       TPropInfo{.name = "Lines",
                 .kind = TPropKind::Strings,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->lines; }},
       TPropInfo{.name = "Columns",
                 .kind = TPropKind::Class,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->columns; }},
       TPropInfo{.name = "Data",
                 .kind = TPropKind::Binary,
                 .getBytes = [](TObject* o) { return static_cast<T*>(o)->data; },
                 .setBytes =
                     [](TObject* o, std::span<const std::uint8_t> b) {
                       // Copied, since the span only views bytes that belong to the caller.
                       static_cast<T*>(o)->data.assign(b.begin(), b.end());
                     }},
       TPropInfo{.name = "OnClick",
                 .kind = TPropKind::Event,
                 .event = [](TObject* o) { return &static_cast<T*>(o)->OnClick; }}},
      {{"Click", [](TObject* self, TObject* sender) { static_cast<T*>(self)->Click(sender); }}},
      {}};
  return info;
}

// The class library on a headless desktop, with the standard classes and the fuzz classes.
inline void StartOnce() {
  // The desktop holds on to the clock, so the clock is declared first and is destroyed last.
  static gdi::ManualClock clock;
  static gdi::Desktop desktop(clock);
  // The initialiser of a static runs once, so StartOnce may be called for every input without
  // starting the library again.
  static const bool started = [] {
    StartUp(desktop);
    RegisterClass(&TFuzzItem::StaticClass());
    return true;
  }();
  (void)started;
}

// What was read is written back in the target's format and read again: from the first writing
// on, reading and writing give the same (the first may differ, as an empty string read over a
// constructor's default is not written); a conversion to the other format and back gives the
// same text.
inline void Check(std::string_view data, bool binary) {
  auto write = [binary](TComponent* c) {
    return binary ? WriteComponentToBinary(c) : WriteComponentToText(c);
  };
  // The first check works on the description alone and creates no components. The flag only
  // selects which converter turns the input into text.
  std::string text;
  bool converted = true;
  try {
    text = binary ? ObjectBinaryToText(data, "fuzz") : FormToText(ParseFormText(data, "fuzz"));
  } catch (const Exception&) {
    // Refused input is no failure. The component check below still runs, as it reads the data by
    // another route.
    converted = false;
  }
  if (converted) {
    std::string again;
    try {
      // This handler must stand before the one for Exception, its base class, which would
      // otherwise catch the write error and trap.
      again = ObjectBinaryToText(ObjectTextToBinary(text, "text"), "binary");
    } catch (const EWriteError&) {
      again = text;  // a name too long for the binary format
    } catch (const Exception&) {
      __builtin_trap();  // the converter's own text must read back
    }
    // The trap kills the process, which is how the fuzzer learns that this input broke a rule.
    if (again != text) __builtin_trap();
  }
  // Components are released through Free, not by a plain delete, on every way out of the function.
  struct Freer {
    void operator()(TComponent* c) const { Free(c); }
  };
  std::unique_ptr<TComponent, Freer> root;
  try {
    root.reset(CreateComponentFromText(data, nullptr, "fuzz"));
  } catch (const Exception&) {
    // Input the reader refuses ends the check quietly.
    return;
  }
  // Messages queued while reading are handled before the first writing, so the state that is
  // written has settled.
  if (Application) Application->ProcessMessages();
  const std::string first = write(root.get());
  // Outside the try block on purpose: what was just written must be readable, and an exception
  // here ends the run as a failure.
  std::unique_ptr<TComponent, Freer> again(CreateComponentFromText(first, nullptr, "written"));
  const std::string written = write(again.get());
  std::unique_ptr<TComponent, Freer> third(CreateComponentFromText(written, nullptr, "written again"));
  // The third component is compared with the second writing, not the first, because only from
  // there on must the output stay the same.
  if (write(third.get()) != written) __builtin_trap();
  // The components go before the last round of messages, so work their release leaves behind is
  // handled now and does not reach the next input.
  third.reset();
  again.reset();
  root.reset();
  if (Application) Application->ProcessMessages();
}

}  // namespace fuzzforms
