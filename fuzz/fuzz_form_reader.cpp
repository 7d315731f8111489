// Arbitrary bytes as a form description: the reader must raise its errors and never crash, hang
// or leak. A small class set with a property of every kind stands in for a form's classes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/streaming.h"
#include "nimbhint/vcl/strings.h"

namespace {

using namespace vcl;

constexpr const char* kKinds[] = {"kA", "kB", "kC"};

class TFuzzSub : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TFuzzSub)
 public:
  std::string text;
  std::int64_t number = 0;
};

class TFuzzItem : public TComponent {
  NIMBHINT_DECLARE_CLASS(TFuzzItem)
 public:
  explicit TFuzzItem(TComponent* owner) : TComponent(owner) {}
  std::int64_t number = 0, kind = 0, set = 0, color = 0, flag = 0;
  double real = 0;
  std::string text;
  TFuzzSub sub;
  TStringList lines;
  std::vector<std::uint8_t> data;
  TNotifyEvent OnClick;
  void Click(TObject*) {}
};

template <std::int64_t TFuzzItem::*F>
TPropInfo Ord(const char* name, TPropKind kind, std::span<const char* const> names = {}) {
  return TPropInfo{.name = name,
                   .kind = kind,
                   .enumNames = names,
                   .getOrd = [](TObject* o) { return static_cast<TFuzzItem*>(o)->*F; },
                   .setOrd = [](TObject* o, std::int64_t v) { static_cast<TFuzzItem*>(o)->*F = v; }};
}

const TClassInfo& TFuzzSub::StaticClass() {
  static const TClassInfo info{
      "TFuzzSub",
      &TPersistent::StaticClass(),
      nullptr,
      {TPropInfo{.name = "Text",
                 .kind = TPropKind::String,
                 .getStr = [](TObject* o) { return static_cast<TFuzzSub*>(o)->text; },
                 .setStr = [](TObject* o, const std::string& v) { static_cast<TFuzzSub*>(o)->text = v; }},
       TPropInfo{.name = "Number",
                 .kind = TPropKind::Integer,
                 .getOrd = [](TObject* o) { return static_cast<TFuzzSub*>(o)->number; },
                 .setOrd = [](TObject* o, std::int64_t v) { static_cast<TFuzzSub*>(o)->number = v; }}},
      {},
      {}};
  return info;
}

const TClassInfo& TFuzzItem::StaticClass() {
  using T = TFuzzItem;
  static const TClassInfo info{
      "TFuzzItem",
      &TComponent::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TFuzzItem(owner); },
      {Ord<&T::number>("Number", TPropKind::Integer), Ord<&T::kind>("Kind", TPropKind::Enum, kKinds),
       Ord<&T::set>("Set", TPropKind::Set, kKinds), Ord<&T::color>("Color", TPropKind::Color),
       Ord<&T::flag>("Flag", TPropKind::Boolean),
       TPropInfo{.name = "Real",
                 .kind = TPropKind::Float,
                 .getFloat = [](TObject* o) { return static_cast<T*>(o)->real; },
                 .setFloat = [](TObject* o, double v) { static_cast<T*>(o)->real = v; }},
       TPropInfo{.name = "Text",
                 .kind = TPropKind::String,
                 .getStr = [](TObject* o) { return static_cast<T*>(o)->text; },
                 .setStr = [](TObject* o, const std::string& v) { static_cast<T*>(o)->text = v; }},
       TPropInfo{.name = "Sub",
                 .kind = TPropKind::Class,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->sub; }},
       TPropInfo{.name = "Lines",
                 .kind = TPropKind::Strings,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->lines; }},
       TPropInfo{.name = "Data",
                 .kind = TPropKind::Binary,
                 .getBytes = [](TObject* o) { return static_cast<T*>(o)->data; },
                 .setBytes =
                     [](TObject* o, std::span<const std::uint8_t> b) {
                       static_cast<T*>(o)->data.assign(b.begin(), b.end());
                     }},
       TPropInfo{.name = "OnClick",
                 .kind = TPropKind::Event,
                 .event = [](TObject* o) { return &static_cast<T*>(o)->OnClick; }}},
      {{"Click", [](TObject* self, TObject* sender) { static_cast<T*>(self)->Click(sender); }}},
      {}};
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterClass(&TFuzzItem::StaticClass());
    return true;
  }();
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TComponent* root = nullptr;
  try {
    root = CreateComponentFromText(text, nullptr, "fuzz");
  } catch (const Exception&) {
    return 0;
  }
  // What was read is written back and read again.
  const std::string written = WriteComponentToText(root);
  TComponent* again = CreateComponentFromText(written, nullptr, "written");
  if (WriteComponentToText(again) != written) __builtin_trap();
  delete again;
  delete root;
  return 0;
}
