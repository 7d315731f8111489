// The text form format: reader (value syntax, objects, owners and parents, fields, events,
// errors and clean-up), writer (defaults, identifiers, quoting, binary) and round trips.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nimbhint/gdi/objects.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"
#include "nimbhint/vcl/streaming.h"
#include "nimbhint/vcl/strings.h"

namespace {

using namespace vcl;

// What the test classes saw: every property write in order (with the component's loading state
// at that moment), and every Loaded call.
struct Journal {
  // Record appends to this list and to loadingAtWrite together, so entry i of one belongs to entry
  // i of the other. The lists loaded and loadingAtLoaded are paired in the same way by the Loaded
  // overrides.
  std::vector<std::string> writes;
  std::vector<bool> loadingAtWrite;
  std::vector<std::string> loaded;
  std::vector<bool> loadingAtLoaded;
  // Raised by the constructors of TTestItem and TTestGrid and lowered by their destructors, so
  // both classes share one balance. liveRoots does the same for TTestRoot and the classes derived
  // from it.
  int liveItems = 0;
  int liveRoots = 0;
  // Resets the live counters as well as the lists, so it belongs where no test object exists: an
  // object that outlived the call would take its counter below zero when destroyed. Tests that
  // already hold objects clear only the list they need.
  void Clear() { *this = Journal{}; }
};
// One instance at file level, because the property setters are plain functions held in static
// class tables and have no other way to reach the running test.
Journal journal;

// Both lists grow on every call, even when the object is not a component: the dynamic_cast then
// gives null and false is recorded. TTestSub takes that path, being only a TPersistent.
void Record(TObject* obj, const char* prop) {
  journal.writes.push_back(prop);
  auto* c = dynamic_cast<TComponent*>(obj);
  journal.loadingAtWrite.push_back(c && c->HasState(csLoading));
}

// Builds the description of a property kept in an integer-like field, going through int64 in both
// directions whatever the field's own width. A missing def is not the same as a def of 0: without
// one hasDefault is left alone, and the writer tests expect such a property to be stored even when
// it is 0. The accessors cast without a check, so the object passed in must really be a C.
template <class C, class T>
TPropInfo OrdProp(const char* name, TPropKind kind, T C::*field, std::optional<std::int64_t> def = {},
                  std::span<const char* const> names = {}) {
  // names is a span, which points at the array and does not copy it, so the array must live as
  // long as the class table. The file-level constexpr arrays meet this.
  TPropInfo p{.name = name, .kind = kind, .enumNames = names};
  if (def) {
    p.hasDefault = true;
    p.defaultValue = *def;
  }
  p.getOrd = [field](TObject* o) { return std::int64_t(static_cast<C*>(o)->*field); };
  // Captures the name as a pointer, so it has to be a string literal or something equally
  // long-lived. T(v) narrows without a range check; an out-of-range number has to be refused
  // before it gets here, as the Integer overflow cases expect.
  p.setOrd = [field, name](TObject* o, std::int64_t v) {
    static_cast<C*>(o)->*field = T(v);
    Record(o, name);
  };
  return p;
}

// String counterpart of OrdProp. It declares no default, yet the writer tests expect an empty
// string to be left out and a non-empty one to be stored, even if it equals what the constructor
// set.
template <class C>
TPropInfo StrProp(const char* name, std::string C::*field) {
  // Designated initialisers must follow the order in which TPropInfo declares its members; members
  // not named here keep their own initial values.
  return TPropInfo{.name = name,
                   .kind = TPropKind::String,
                   .getStr = [field](TObject* o) { return static_cast<C*>(o)->*field; },
                   .setStr =
                       [field, name](TObject* o, const std::string& v) {
                         static_cast<C*>(o)->*field = v;
                         Record(o, name);
                       }};
}

// The position in the array is the stored ordinal: shTriangle reads as 2. Reordering the names
// changes what the shape checks mean.
constexpr const char* kShapeNames[] = {"shCircle", "shSquare", "shTriangle"};
// Here the position is a bit number, not a value: stBold is bit 0 and stUnderline bit 2, so
// [stBold, stUnderline] is 1 + 4 = 5.
constexpr const char* kStyleNames[] = {"stBold", "stItalic", "stUnderline"};

// A persistent sub-object with properties of its own, as a font is.
class TTestSub : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TTestSub)
 public:
  // Not empty on purpose of the writer tests: Sub.Label appears in the output of an untouched
  // item, while size, being equal to its declared default of 8, does not.
  std::string label = "sub";
  std::int32_t size = 8;
};

// The table is a local static, built on the first call and valid until the program ends, so its
// address can be kept. Calling the parent's StaticClass inside the initialiser makes sure the
// parent's table exists first, independent of the order of global initialisation.
const TClassInfo& TTestSub::StaticClass() {
  // The null factory fits a class that is not created by name: a TTestSub is a member of its item
  // and is reached through the getObj of the property.
  static const TClassInfo info{
      "TTestSub",
      &TPersistent::StaticClass(),
      nullptr,
      {StrProp("Label", &TTestSub::label), OrdProp("Size", TPropKind::Integer, &TTestSub::size, 8)},
      {},
      {}};
  return info;
}

// A component with a property of every kind.
class TTestItem : public TComponent {
  NIMBHINT_DECLARE_CLASS(TTestItem)
 public:
  // With an owner the new item belongs to that owner and is freed with it; with a null owner the
  // caller has to delete it. Either way the destructor balances the count.
  explicit TTestItem(TComponent* owner) : TComponent(owner) { ++journal.liveItems; }
  ~TTestItem() override { --journal.liveItems; }
  // The inherited call comes first, and the state is sampled after it, because the tests require
  // csLoading to be clear by the time the override does its own work.
  void Loaded() override {
    TComponent::Loaded();
    journal.loaded.push_back(Name());
    journal.loadingAtLoaded.push_back(HasState(csLoading));
  }

  // A start value other than 0 lets a test tell a property that was left alone from one that was
  // read as 0.
  std::int32_t count = 5;  // no declared default
  // Must equal the default declared in the class table. The writer leaves out a value equal to the
  // declared default, and the reader then leaves what the constructor set, so two different
  // numbers would make a round trip change the width.
  std::int32_t width = 10;
  double ratio = 0.5;
  std::string caption;
  bool active = false;
  bool visible = true;  // no declared default
  std::uint8_t shape = 0;
  std::uint8_t styles = 0;
  // The declared default is clBtnFace as well, so an untouched color is not written. back has no
  // declared default and shows up as clWhite even when nobody set it.
  TColor color = clBtnFace;
  TColor back = clWhite;
  std::int32_t charset = 1;
  // Held by value, so the pointer handed out by the property's getObj is valid exactly as long as
  // the item and must not be deleted by whoever gets it.
  TTestSub sub;
  TStringList items;
  // Its class is a plain TPersistent and not a collection, which is what makes the reader refuse
  // Group = <> with a message of its own. The stored function returns false, so the writer leaves
  // it out.
  TTestSub group;  // stands for a collection-valued property
  std::vector<std::uint8_t> data;
  TNotifyEvent OnClick;
};

// The order of the entries matters: the writer tests expect the properties in this order, from
// Count to OnClick. A new entry with no default also changes the text they compare against.
const TClassInfo& TTestItem::StaticClass() {
  using T = TTestItem;
  // The factory returns a plain pointer; the owner passed in is what keeps the object from
  // leaking. Ratio and Data spell out their accessors because OrdProp and StrProp cover only
  // integer-like and string fields.
  static const TClassInfo info{
      "TTestItem",
      &TComponent::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TTestItem(owner); },
      {
          OrdProp("Count", TPropKind::Integer, &T::count),
          OrdProp("Width", TPropKind::Integer, &T::width, 10),
          TPropInfo{.name = "Ratio",
                    .kind = TPropKind::Float,
                    .getFloat = [](TObject* o) { return static_cast<T*>(o)->ratio; },
                    .setFloat =
                        [](TObject* o, double v) {
                          // A hand-written setter has to call Record itself, or the write would be
                          // absent from the journal.
                          static_cast<T*>(o)->ratio = v;
                          Record(o, "Ratio");
                        }},
          StrProp("Caption", &T::caption),
          OrdProp("Active", TPropKind::Boolean, &T::active, 0),
          OrdProp("Visible", TPropKind::Boolean, &T::visible),
          OrdProp("Shape", TPropKind::Enum, &T::shape, 0, kShapeNames),
          OrdProp("Styles", TPropKind::Set, &T::styles, {}, kStyleNames),
          OrdProp("Color", TPropKind::Color, &T::color, clBtnFace),
          OrdProp("Back", TPropKind::Color, &T::back),
          OrdProp("Charset", TPropKind::Charset, &T::charset, 1),
          TPropInfo{.name = "Sub",
                    .kind = TPropKind::Class,
                    .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->sub; }},
          TPropInfo{.name = "Items",
                    .kind = TPropKind::Strings,
                    .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->items; }},
          TPropInfo{.name = "Group",
                    .kind = TPropKind::Class,
                    .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->group; },
                    .stored = [](TObject*) { return false; }},
          TPropInfo{.name = "Data",
                    .kind = TPropKind::Binary,
                    .getBytes = [](TObject* o) { return static_cast<T*>(o)->data; },
                    .setBytes =
                        [](TObject* o, std::span<const std::uint8_t> b) {
                          // The span only refers to the reader's bytes, so they are copied into
                          // the item's own vector here.
                          static_cast<T*>(o)->data.assign(b.begin(), b.end());
                          Record(o, "Data");
                        }},
          TPropInfo{.name = "OnClick",
                    .kind = TPropKind::Event,
                    .event = [](TObject* o) { return &static_cast<T*>(o)->OnClick; }},
      },
      {},
      {}};
  return info;
}

// The root: published fields and methods, as a form class has them.
class TTestRoot : public TComponent {
  NIMBHINT_DECLARE_CLASS(TTestRoot)
 public:
  // The derived roots take over this constructor with a using declaration, so they are counted
  // here too.
  explicit TTestRoot(TComponent* owner) : TComponent(owner) { ++journal.liveRoots; }
  ~TTestRoot() override { --journal.liveRoots; }
  // Records the fixed word root where an item records its name, so the expected order can be
  // written down whatever the form is called.
  void Loaded() override {
    TComponent::Loaded();
    journal.loaded.push_back("root");
    journal.loadingAtLoaded.push_back(HasState(csLoading));
  }
  // The target for event tests. It is published under the name ItemClick in the class table, and
  // the counter and sender show that the call arrived at this very root.
  void ItemClick(TObject* sender) {
    ++clicks;
    lastSender = sender;
  }

  // Filled and cleared through the setters in the class table, not owned through these pointers:
  // the items belong to the root as their Owner. After a failed read the tests expect null here.
  TTestItem* Item1 = nullptr;
  TTestItem* Item2 = nullptr;
  std::string caption;
  TNotifyEvent OnCreate;
  int clicks = 0;
  TObject* lastSender = nullptr;
};

// The last two lists are the published methods and the published fields. Each method entry is a
// thunk that casts self back to the root. The field setters use dynamic_cast, which gives null
// both for a null component, so a field can be cleared, and for a component of some other class
// with that name.
const TClassInfo& TTestRoot::StaticClass() {
  using T = TTestRoot;
  static const TClassInfo info{
      "TTestRoot",
      &TComponent::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TTestRoot(owner); },
      {StrProp("Caption", &T::caption),
       TPropInfo{.name = "OnCreate",
                 .kind = TPropKind::Event,
                 .event = [](TObject* o) { return &static_cast<T*>(o)->OnCreate; }}},
      {{"ItemClick", [](TObject* self, TObject* sender) { static_cast<T*>(self)->ItemClick(sender); }}},
      {{"Item1",
        [](TObject* self, TComponent* c) { static_cast<T*>(self)->Item1 = dynamic_cast<TTestItem*>(c); }},
       {"Item2",
        [](TObject* self, TComponent* c) { static_cast<T*>(self)->Item2 = dynamic_cast<TTestItem*>(c); }}}};
  return info;
}

// A derived root: events bind to methods its ancestors publish.
class TTestRoot2 : public TTestRoot {
  NIMBHINT_DECLARE_CLASS(TTestRoot2)
 public:
  using TTestRoot::TTestRoot;
};

// All three lists are empty, so Caption, ItemClick and the two fields are found only by following
// the parent pointer to TTestRoot. That walk is what the event test relies on.
const TClassInfo& TTestRoot2::StaticClass() {
  static const TClassInfo info{"TTestRoot2",
                               &TTestRoot::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestRoot2(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// Controls: a container and a leaf.
class TTestPanel : public TWinControl {
  NIMBHINT_DECLARE_CLASS(TTestPanel)
 public:
  using TWinControl::TWinControl;
};
// Adds nothing to TWinControl. Properties the tests store on a panel, such as TabOrder, come from
// the library's own class tables.
const TClassInfo& TTestPanel::StaticClass() {
  static const TClassInfo info{"TTestPanel",
                               &TWinControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestPanel(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// Derived from TControl and not from TWinControl, so it has a parent but cannot be one. This gives
// the parenting tests a control that must always go into something else.
class TTestLeaf : public TControl {
  NIMBHINT_DECLARE_CLASS(TTestLeaf)
 public:
  using TControl::TControl;
};
const TClassInfo& TTestLeaf::StaticClass() {
  static const TClassInfo info{"TTestLeaf",
                               &TControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestLeaf(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// The library's own font and picture as sub-objects, the way a settings component holds them.
class TTestHolder : public TComponent {
  NIMBHINT_DECLARE_CLASS(TTestHolder)
 public:
  using TComponent::TComponent;
  // A member by value, so its GDI objects go with the holder. The font test counts live GDI
  // objects before and after to prove that.
  TFont font;
  TPicture picture;
};
// Font has no stored function, so its own properties decide what is written. Picture is stored
// only while it holds a graphic; an empty picture leaves no line at all in the text.
const TClassInfo& TTestHolder::StaticClass() {
  using T = TTestHolder;
  static const TClassInfo info{
      "TTestHolder",
      &TComponent::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TTestHolder(owner); },
      {TPropInfo{.name = "Font",
                 .kind = TPropKind::Class,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->font; }},
       TPropInfo{.name = "Picture",
                 .kind = TPropKind::Class,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->picture; },
                 .stored = [](TObject* o) { return static_cast<T*>(o)->picture.Graphic() != nullptr; }}},
      {},
      {}};
  return info;
}

// A collection of columns, and floats of every stored kind.
class TTestColumn : public TCollectionItem {
  NIMBHINT_DECLARE_CLASS(TTestColumn)
 public:
  using TCollectionItem::TCollectionItem;
  std::string title;
  // Equal to the default of 64 in the class table, so a column that keeps it is written without a
  // Width line.
  std::int32_t width = 64;
  TNotifyEvent OnClick;
};
// No factory here, because columns are not created through the class registry; the function given
// to the collection in TTestGrid makes them.
const TClassInfo& TTestColumn::StaticClass() {
  using T = TTestColumn;
  static const TClassInfo info{
      "TTestColumn",
      &TCollectionItem::StaticClass(),
      nullptr,
      {StrProp("Title", &T::title), OrdProp("Width", TPropKind::Integer, &T::width, 64),
       TPropInfo{.name = "OnClick",
                 .kind = TPropKind::Event,
                 .event = [](TObject* o) { return &static_cast<T*>(o)->OnClick; }}},
      {},
      {}};
  return info;
}

class TTestGrid : public TComponent {
  NIMBHINT_DECLARE_CLASS(TTestGrid)
 public:
  // Shares the counter of TTestItem, so TearDown reports a leaked grid as a leaked item.
  explicit TTestGrid(TComponent* owner) : TComponent(owner) { ++journal.liveItems; }
  ~TTestGrid() override { --journal.liveItems; }
  // The collection gets the class of its items, a function that creates one, and the grid itself.
  // At this point the TComponent base is complete but the later members of the grid are not, so
  // only the pointer is handed over.
  TCollection columns{&TTestColumn::StaticClass(),
                      [](TCollection* c) -> TCollectionItem* { return new TTestColumn(c); }, this};
  // None of the three has a declared default, and all three are expected in the written text.
  double scale = 1, price = 0, stamp = 0;
};
TPropInfo GridFloat(const char* name, double TTestGrid::*field, TFloatType type) {
  return TPropInfo{.name = name,
                   .kind = TPropKind::Float,
                   .getFloat = [field](TObject* o) { return static_cast<TTestGrid*>(o)->*field; },
                   .setFloat = [field](TObject* o, double v) { static_cast<TTestGrid*>(o)->*field = v; },
                   .floatType = type};
}
// Columns hands out the collection object itself, with no setter: reading fills the existing
// collection in place.
const TClassInfo& TTestGrid::StaticClass() {
  using T = TTestGrid;
  static const TClassInfo info{
      "TTestGrid",
      &TComponent::StaticClass(),
      [](TComponent* owner) -> TComponent* { return new TTestGrid(owner); },
      {TPropInfo{.name = "Columns",
                 .kind = TPropKind::Class,
                 .getObj = [](TObject* o) -> TPersistent* { return &static_cast<T*>(o)->columns; }},
       GridFloat("Scale", &T::scale, TFloatType::ftSingle),
       GridFloat("Price", &T::price, TFloatType::ftCurrency),
       GridFloat("Stamp", &T::stamp, TFloatType::ftDate)},
      {},
      {}};
  return info;
}

// Forms derived from a form with a description of its own.
class TTestAncestor : public TTestRoot {
  NIMBHINT_DECLARE_CLASS(TTestAncestor)
 public:
  using TTestRoot::TTestRoot;
};
// The name in the table is also the name under which the form resource is registered, so the two
// must stay the same apart from case.
const TClassInfo& TTestAncestor::StaticClass() {
  static const TClassInfo info{"TTestAncestor",
                               &TTestRoot::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestAncestor(owner); },
                               {},
                               {},
                               {}};
  return info;
}
class TTestHeir : public TTestAncestor {
  NIMBHINT_DECLARE_CLASS(TTestHeir)
 public:
  using TTestAncestor::TTestAncestor;
};
// The parent pointer names TTestAncestor, and that link is what leads a read of the heir to the
// ancestor's description.
const TClassInfo& TTestHeir::StaticClass() {
  static const TClassInfo info{"TTestHeir",
                               &TTestAncestor::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestHeir(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// A frame: a container with a description of its own, placed inline on forms.
class TTestFrame : public TWinControl {
  NIMBHINT_DECLARE_CLASS(TTestFrame)
 public:
  using TWinControl::TWinControl;
};
// Like the other form classes it has a factory, since an inline block in a form has to create the
// frame before the frame's own description can be read into it.
const TClassInfo& TTestFrame::StaticClass() {
  static const TClassInfo info{"TTestFrame",
                               &TWinControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestFrame(owner); },
                               {},
                               {},
                               {}};
  return info;
}

// A class the registry knows that cannot be constructed with an owner.
const TClassInfo& NotAComponent() {
  // Looking up the name succeeds, but with a null factory and a parent outside TComponent there is
  // nothing to create. The reader must therefore report that the class is not a component, which
  // differs from a class that is not found.
  static const TClassInfo info{"TTestNotComponent", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// Called from every SetUp. The registry lasts for the whole process, so the flag makes the second
// and later calls do nothing. TTestSub and TTestColumn are left out because the objects holding
// them create them.
void RegisterTestClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterClass(&TTestItem::StaticClass());
  RegisterClass(&TTestRoot::StaticClass());
  RegisterClass(&TTestRoot2::StaticClass());
  RegisterClass(&TTestPanel::StaticClass());
  RegisterClass(&TTestLeaf::StaticClass());
  RegisterClass(&NotAComponent());
  RegisterClass(&TTestHolder::StaticClass());
  RegisterClass(&TTestGrid::StaticClass());
  RegisterClass(&TTestAncestor::StaticClass());
  RegisterClass(&TTestHeir::StaticClass());
  RegisterClass(&TTestFrame::StaticClass());
}

// Gives each test a clean journal and then checks that it left nothing alive.
class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    journal.Clear();
  }
  void TearDown() override {
    // TearDown runs after the locals of the test body are gone, so a count above zero means a
    // component that neither an owner nor the test itself has freed. A non-fatal check lets both
    // counters be reported.
    EXPECT_EQ(journal.liveItems, 0) << "test items leaked";
    EXPECT_EQ(journal.liveRoots, 0) << "test roots leaked";
  }
};

// One stored value for Item1, on line 3 of the description.
std::string ItemText(const std::string& line) {
  return "object Root: TTestRoot\n  object Item1: TTestItem\n    " + line + "\n  end\nend\n";
}

// ParserError is for text that breaks the syntax, such as 12abc. ReadError is for text that is
// well formed but does not fit the object, such as 1.5 for an integer property.
enum class Outcome { Ok, ReadError, ParserError };

struct ValueCase {
  const char* line;
  Outcome outcome;
  const char* error;  // part of the message when the read fails
  // Needed for every Ok row, because the loop calls it without looking whether it is set, and an
  // empty std::function throws. Rows that expect an error leave it out.
  std::function<bool(const TTestItem&)> check{};
};

std::string Quoted(const std::string& s) {
  std::string out;
  // Taking the bytes as unsigned char makes 0x80 compare as 128; as a plain char it could be
  // negative. Only 32 to 126 are copied as they are, which keeps control bytes out of the test
  // log.
  for (unsigned char c : s) {
    if (c >= 32 && c < 127)
      out += char(c);
    else
      out += "\\x" + std::to_string(c);
  }
  return out;
}

// Each row is one stored value, what should come of it and, for an error, a part of the message.
// The line number is in nearly all of the expected parts, because an error has to point at the
// place where the value begins.
TEST_F(Streaming, ValueSyntaxOfEveryKind) {
  // Limits are checked at two levels. 2147483648 fits the 64-bit integer of the parser and fails
  // only at the 32-bit property, a ReadError; 99999999999999999999 does not fit 64 bits and is a
  // ParserError. In the same way 1E999 parses but is too large for a double, while 1E99999 fails
  // in the parser. Hexadecimal is taken as a bit pattern, so $ffffffff gives -1, but -$10 is -16.
  // Character codes above 255 are converted: #8364 becomes the single byte 80 hex.
  const std::vector<ValueCase> cases = {
      // Integers: decimal, negative, hexadecimal bit patterns, range and form errors.
      {"Count = 42", Outcome::Ok, "", [](auto& i) { return i.count == 42; }},
      {"Count = -7", Outcome::Ok, "", [](auto& i) { return i.count == -7; }},
      {"Count = $FF", Outcome::Ok, "", [](auto& i) { return i.count == 255; }},
      {"Count = $ffffffff", Outcome::Ok, "", [](auto& i) { return i.count == -1; }},
      {"Count = -$10", Outcome::Ok, "", [](auto& i) { return i.count == -16; }},
      {"Count = 2147483647", Outcome::Ok, "", [](auto& i) { return i.count == 2147483647; }},
      {"Count = -2147483648", Outcome::Ok, "", [](auto& i) { return i.count == INT32_MIN; }},
      {"Count = 2147483648", Outcome::ReadError, "(3): Integer overflow (Count)"},
      {"Count = $100000000", Outcome::ReadError, "(3): Integer overflow"},
      {"Count = 99999999999999999999", Outcome::ParserError, "(3): Integer overflow"},
      {"Count = $1FFFFFFFFFFFFFFFF", Outcome::ParserError, "(3): Integer overflow"},
      {"Count = 12abc", Outcome::ParserError, "(3): Invalid number"},
      {"Count = $", Outcome::ParserError, "(3): Invalid integer"},
      {"Count = $12G", Outcome::ParserError, "(3): Invalid integer"},
      {"Count = 'x'", Outcome::ReadError, "(3): Invalid property value (Count)"},
      {"Count = 1.5", Outcome::ReadError, "(3): Invalid property value (Count)"},
      {"Count = Yes", Outcome::ReadError, "(3): Invalid property value (Count = Yes)"},
      {"Count 1", Outcome::ParserError, "(3): '=' expected but number found"},
      {"Count = @", Outcome::ParserError, "(3): Invalid character $40"},
      // Floats.
      {"Ratio = 1.5", Outcome::Ok, "", [](auto& i) { return i.ratio == 1.5; }},
      {"Ratio = 1.5E3", Outcome::Ok, "", [](auto& i) { return i.ratio == 1500; }},
      {"Ratio = -2.25e-2", Outcome::Ok, "", [](auto& i) { return i.ratio == -0.0225; }},
      {"Ratio = 3", Outcome::Ok, "", [](auto& i) { return i.ratio == 3; }},
      {"Ratio = 1E999", Outcome::ReadError, "(3): Invalid property value (Ratio)"},
      {"Ratio = 1E99999", Outcome::ParserError, "(3): Invalid floating point value"},
      {"Ratio = 605s", Outcome::Ok, "", [](auto& i) { return i.ratio == 605; }},
      {"Ratio = 1.5D", Outcome::Ok, "", [](auto& i) { return i.ratio == 1.5; }},
      {"Ratio = 25000c", Outcome::Ok, "", [](auto& i) { return i.ratio == 2.5; }},
      {"Ratio = 1.5x", Outcome::ParserError, "(3): Invalid number"},
      {"Ratio = 2sd", Outcome::ParserError, "(3): Invalid number"},
      {"Ratio = 1E", Outcome::ParserError, "(3): Invalid number"},
      {"Ratio = 'x'", Outcome::ReadError, "(3): Invalid property value (Ratio)"},
      // Strings: doubled quotes, character codes, mixed runs, continuation.
      {"Caption = 'It''s'", Outcome::Ok, "", [](auto& i) { return i.caption == "It's"; }},
      {"Caption = 'a'#13#10'b'", Outcome::Ok, "", [](auto& i) { return i.caption == "a\r\nb"; }},
      {"Caption = #65#$42'c'", Outcome::Ok, "", [](auto& i) { return i.caption == "ABc"; }},
      {"Caption = 'abc' +\n      'def' + #33", Outcome::Ok, "",
       [](auto& i) { return i.caption == "abcdef!"; }},
      {"Caption = ''", Outcome::Ok, "", [](auto& i) { return i.caption.empty(); }},
      {"Caption = #8364#233", Outcome::Ok, "", [](auto& i) { return i.caption == "\x80\xE9"; }},
      {"Caption = 'unterminated", Outcome::ParserError, "(3): Unterminated string"},
      {"Caption = 'two\nlines'", Outcome::ParserError, "(3): Unterminated string"},
      {"Caption = 'abc' + 5", Outcome::ParserError, "(3): String expected but number found"},
      {"Caption = #", Outcome::ParserError, "(3): Invalid character code"},
      {"Caption = #99999999", Outcome::ParserError, "(3): Invalid character code"},
      {"Caption = Foo", Outcome::ReadError, "(3): Invalid property value (Caption)"},
      // Booleans.
      {"Active = True", Outcome::Ok, "", [](auto& i) { return i.active; }},
      {"Visible = false", Outcome::Ok, "", [](auto& i) { return !i.visible; }},
      {"Active = 1", Outcome::ReadError, "(3): Invalid property value (Active)"},
      {"Active = Yes", Outcome::ReadError, "(3): Invalid property value (Active)"},
      // Enumerations.
      {"Shape = shTriangle", Outcome::Ok, "", [](auto& i) { return i.shape == 2; }},
      {"Shape = SHSQUARE", Outcome::Ok, "", [](auto& i) { return i.shape == 1; }},
      {"Shape = shHexagon", Outcome::ReadError, "(3): Invalid property value (Shape = shHexagon)"},
      {"Shape = 1", Outcome::ReadError, "(3): Invalid property value (Shape)"},
      // Sets.
      {"Styles = [stBold, stUnderline]", Outcome::Ok, "", [](auto& i) { return i.styles == 5; }},
      {"Styles = []", Outcome::Ok, "", [](auto& i) { return i.styles == 0; }},
      {"Styles = [stBold,]", Outcome::ParserError, "(3): Identifier expected but ']' found"},
      {"Styles = [stBold stItalic]", Outcome::ParserError, "(3): ']' expected but identifier stItalic found"},
      {"Styles = [stNope]", Outcome::ReadError, "(3): Invalid property value (Styles = stNope)"},
      {"Styles = stBold", Outcome::ReadError, "(3): Invalid property value (Styles)"},
      // Colours: identifiers, system colours as hex or negative decimal, plain integers.
      {"Color = clRed", Outcome::Ok, "", [](auto& i) { return i.color == clRed; }},
      {"Color = clWindowText", Outcome::Ok, "", [](auto& i) { return i.color == clWindowText; }},
      {"Color = $8000000F", Outcome::Ok, "", [](auto& i) { return i.color == clBtnFace; }},
      {"Color = -2147483633", Outcome::Ok, "", [](auto& i) { return i.color == clBtnFace; }},
      {"Color = 12910591", Outcome::Ok, "", [](auto& i) { return i.color == 12910591; }},
      {"Color = clNoSuch", Outcome::ReadError, "(3): Invalid property value (Color = clNoSuch)"},
      // Character sets by name.
      {"Charset = EASTEUROPE_CHARSET", Outcome::Ok, "", [](auto& i) { return i.charset == 238; }},
      {"Charset = 0", Outcome::Ok, "", [](auto& i) { return i.charset == 0; }},
      {"Charset = 256", Outcome::ReadError, "(3): Invalid property value (Charset)"},
      {"Charset = NO_CHARSET", Outcome::ReadError, "(3): Invalid property value (Charset = NO_CHARSET)"},
      // Sub-properties.
      {"Sub.Label = 'x'", Outcome::Ok, "", [](auto& i) { return i.sub.label == "x"; }},
      {"sub.size = 12", Outcome::Ok, "", [](auto& i) { return i.sub.size == 12; }},
      {"Sub.Nope = 1", Outcome::ReadError, "(3): Property Sub.Nope does not exist"},
      {"Count.Value = 1", Outcome::ReadError, "(3): Property Count.Value does not exist"},
      {"Sub = 1", Outcome::ReadError, "(3): Invalid property value (Sub)"},
      {"Sub. = 1", Outcome::ParserError, "(3): Identifier expected but '=' found"},
      // String lists.
      {"Items.Strings = (\n      'a'\n      'b,')", Outcome::Ok, "",
       [](auto& i) {
         // The comma in the second string shows that it is ordinary text there and does not
         // separate items.
         return i.items.ToVector() == std::vector<std::string>{"a", "b,"};
       }},
      {"Items.Strings = ()", Outcome::Ok, "", [](auto& i) { return i.items.Count() == 0; }},
      {"Items = ('x' 'y' + 'z')", Outcome::Ok, "",
       [](auto& i) {
         // Strings side by side are separate items, while a plus sign joins its two neighbours:
         // 'x' 'y' + 'z' gives two items, x and yz.
         return i.items.ToVector() == std::vector<std::string>{"x", "yz"};
       }},
      {"Items.Strings = ('a' 5)", Outcome::ReadError, "(3): Invalid property value (Items.Strings)"},
      {"Items.Strings = 'a'", Outcome::ReadError, "(3): Invalid property value (Items.Strings)"},
      {"Items.Strings = ('a'", Outcome::ParserError, "')' expected but end of file found"},
      // Binary data.
      {"Data = {\n      0A0b FF\n      00}", Outcome::Ok, "",
       [](auto& i) {
         // Blanks and line breaks may stand between pairs of digits and the letters may have
         // either case. An odd number of digits, as in ABC, is refused.
         return i.data == std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF, 0x00};
       }},
      {"Data = {}", Outcome::Ok, "", [](auto& i) { return i.data.empty(); }},
      {"Data = { 0G }", Outcome::ParserError, "(3): Invalid binary value"},
      {"Data = { ABC }", Outcome::ParserError, "(3): Invalid binary value"},
      {"Data = 'AB'", Outcome::ReadError, "(3): Invalid property value (Data)"},
      // Collections parse, and are refused where no collection is read.
      {"Group = <\n      item\n        Count = 1\n      end\n      item [2]\n        Caption = 'x'\n      "
       "end>",
       Outcome::ReadError, "(3): Property Group is not a collection"},
      {"Group = <>", Outcome::ReadError, "(3): Property Group is not a collection"},
      {"Caption = <>", Outcome::ReadError, "(3): Invalid property value (Caption)"},
      {"Group = < item Count = 1 >", Outcome::ParserError, "(3): 'end' expected but '>' found"},
      {"Group = < Count = 1 end >", Outcome::ParserError, "(3): 'item' expected but identifier Count found"},
      // Unknown properties and stray tokens.
      {"Nope = 1", Outcome::ReadError, "(3): Property Nope does not exist"},
      {"Count = )", Outcome::ParserError, "(3): Property value expected but ')' found"},
      {"= 1", Outcome::ParserError, "(3): 'end' expected but '=' found"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(Quoted(c.line));
    const std::string text = ItemText(c.line);
    // A fresh root for each row, declared outside the try block so that it can still be examined
    // after a read has thrown.
    TTestRoot root(nullptr);
    try {
      ReadComponentFromText(&root, text, "case.dfm");
      // Reached only when nothing was thrown. A row that should have failed ends the whole test
      // here, because the null check below would otherwise meet the wrong kind of case.
      ASSERT_EQ(c.outcome, Outcome::Ok) << "read succeeded";
      ASSERT_NE(root.Item1, nullptr);
      EXPECT_TRUE(c.check(*root.Item1));
    } catch (const EReadError& e) {
      EXPECT_EQ(c.outcome, Outcome::ReadError) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // rfind with a start position of 0 can match only at the very beginning, so this tests that
      // the message starts with the source name and an opening bracket.
      EXPECT_EQ(std::string(e.what()).rfind("case.dfm(", 0), 0u) << e.what();
    } catch (const EParserError& e) {
      EXPECT_EQ(c.outcome, Outcome::ParserError) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("case.dfm(", 0), 0u) << e.what();
    }
    if (c.outcome != Outcome::Ok) {
      EXPECT_EQ(root.ComponentCount(), 0);
      EXPECT_EQ(root.Item1, nullptr);
    }
  }
}

// Covers nested, inline and nameless objects in one description and then checks owners, fields,
// the order of writes and the order of Loaded.
TEST_F(Streaming, ObjectsAreCreatedInStoredOrderWithRootAsOwner) {
  TTestRoot root(nullptr);
  ReadComponentFromText(&root,
                        "object Form1: TTestRoot\n"
                        "  Caption = 'Main'\n"
                        "  object Item2: TTestItem\n"
                        "    Caption = 'second'\n"
                        "    Count = 1\n"
                        "    object Inner: TTestItem\n"
                        "      Shape = shSquare\n"
                        "    end\n"
                        "  end\n"
                        "  inline Item1: TTestItem\n"
                        "  end\n"
                        "  object TTestItem\n"
                        "  end\n"
                        "end\n");
  EXPECT_EQ(root.Name(), "Form1");
  EXPECT_EQ(root.caption, "Main");
  // Fatal, because the lines below index the components and would go out of range with fewer.
  ASSERT_EQ(root.ComponentCount(), 4);
  EXPECT_EQ(root.Components(0)->Name(), "Item2");
  EXPECT_EQ(root.Components(1)->Name(), "Inner");
  EXPECT_EQ(root.Components(2)->Name(), "Item1");
  // An object written with only its class is created with an empty name; several of these can
  // stand in one form, as the tests for limits use.
  EXPECT_EQ(root.Components(3)->Name(), "");
  // Inner stands inside Item2 in the text, yet its owner is the root. Nesting says where a control
  // sits; it does not change who frees it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(root.Components(i)->Owner(), &root);
  // Fields bound by name; constructor defaults stay where nothing is stored.
  ASSERT_NE(root.Item2, nullptr);
  ASSERT_NE(root.Item1, nullptr);
  EXPECT_EQ(root.Item2, root.Components(0));
  EXPECT_EQ(root.Item1, root.Components(2));
  EXPECT_EQ(root.Item2->caption, "second");
  // The block of Item1 stores nothing, so the 5 from the constructor of TTestItem must still be
  // there.
  EXPECT_EQ(root.Item1->count, 5);
  EXPECT_EQ(root.Item1->shape, 0);
  // The static cast depends on the order checked above: index 1 is Inner, which is a TTestItem.
  EXPECT_EQ(static_cast<TTestItem*>(root.Components(1))->shape, 1);
  // Values in the order they stand, each while the component is loading; Loaded afterwards on
  // every component in reading order and the root last, with csLoading already cleared.
  EXPECT_EQ(journal.writes, (std::vector<std::string>{"Caption", "Caption", "Count", "Shape"}));
  // The four entries are Caption of the root, Caption and Count of Item2, and Shape of Inner. The
  // root is therefore loading too while its own properties are set.
  for (bool loading : journal.loadingAtWrite) EXPECT_TRUE(loading);
  // Loaded waits until the whole tree stands, so a component may use the others from its override.
  // The empty entry is the nameless item.
  EXPECT_EQ(journal.loaded, (std::vector<std::string>{"Item2", "Inner", "Item1", "", "root"}));
  for (bool loading : journal.loadingAtLoaded) EXPECT_FALSE(loading);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(root.Components(i)->HasState(csLoading));
  EXPECT_FALSE(root.HasState(csLoading));
}

TEST_F(Streaming, InheritedBlockReusesTheExistingComponent) {
  TTestRoot root(nullptr);
  // Made before the read, so a read may change it but must not free it, whether it succeeds or
  // fails.
  auto* existing = new TTestItem(&root);
  existing->SetName("Item1");
  ReadComponentFromText(
      &root, "inherited Form1: TTestRoot\n  inherited Item1: TTestItem\n    Count = 9\n  end\nend\n");
  ASSERT_EQ(root.ComponentCount(), 1);
  // Checked through the pointer taken before the read, which proves that the old object was
  // changed and not replaced by a new one.
  EXPECT_EQ(existing->count, 9);
  // The name matches but the class does not: the existing Item1 is a TTestItem and the block asks
  // for a TTestRoot.
  EXPECT_THROW(
      ReadComponentFromText(&root, "object Form1: TTestRoot\n  inherited Item1: TTestRoot\n  end\nend\n"),
      EReadError);
  // Still one component after the error: clean-up removes what the failed read created, and Item1
  // was there before it.
  EXPECT_EQ(root.ComponentCount(), 1);
  EXPECT_FALSE(existing->HasState(csLoading));
  // A component is inherited once, and never from the same read.
  EXPECT_THROW(ReadComponentFromText(&root,
                                     "object Form1: TTestRoot\n  inherited Item1: TTestItem\n  end\n"
                                     "  inherited Item1: TTestItem\n  end\nend\n"),
               EReadError);
  // The first of the two blocks had put Item1 into the loading state, so the failed read has to
  // take that state back from a component it does not own.
  EXPECT_FALSE(existing->HasState(csLoading));
  // In both texts Item2 is created by the same read that names it again, once as a later inherited
  // block and once as an inline block inside Item2 itself. Either one has to count as a duplicate
  // name.
  for (const char* text : {"object Form1: TTestRoot\n  object Item2: TTestItem\n  end\n"
                           "  inherited Item2: TTestItem\n  end\n  Nope = 1\nend\n",
                           "object Form1: TTestRoot\n  object Item2: TTestItem\n    inline Item2: TTestItem\n"
                           "    end\n  end\nend\n"}) {
    SCOPED_TRACE(text);
    try {
      ReadComponentFromText(&root, text);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("A component named Item2 already exists"), std::string::npos)
          << e.what();
    }
    // Only Item1 from before the reads is left; the Item2 made on the way is gone.
    EXPECT_EQ(root.ComponentCount(), 1);
  }
  // Only this list is emptied. Journal::Clear would also zero the live counters while the root and
  // Item1 still exist, and TearDown would then find negative numbers.
  journal.loaded.clear();
  // The limit of one inherited block per component holds within a read. A new read may name Item1
  // again, even after the failed ones.
  ReadComponentFromText(&root, "object Form1: TTestRoot\n  inherited Item1: TTestItem\n  end\nend\n");
  EXPECT_EQ(journal.loaded, (std::vector<std::string>{"Item1", "root"}));
}

TEST_F(Streaming, ControlsAreParentedToTheirEnclosingContainer) {
  TTestPanel form(nullptr);
  ReadComponentFromText(&form,
                        "object Form1: TTestPanel\n"
                        "  object Panel1: TTestPanel\n"
                        "    object Leaf1: TTestLeaf\n"
                        "    end\n"
                        "  end\n"
                        "  object Leaf2: TTestLeaf\n"
                        "  end\n"
                        "  object Item1: TTestItem\n"
                        "  end\n"
                        "end\n");
  ASSERT_EQ(form.ComponentCount(), 4);
  // FindComponent is asked on the form for all of them, including the leaf inside the panel,
  // because the form owns every component it reads.
  auto* panel = dynamic_cast<TTestPanel*>(form.FindComponent("Panel1"));
  auto* leaf1 = dynamic_cast<TTestLeaf*>(form.FindComponent("Leaf1"));
  auto* leaf2 = dynamic_cast<TTestLeaf*>(form.FindComponent("Leaf2"));
  ASSERT_TRUE(panel && leaf1 && leaf2);
  EXPECT_EQ(panel->Parent(), &form);
  // Parent and owner part ways here: Leaf1 sits in Panel1 but belongs to the form.
  EXPECT_EQ(leaf1->Parent(), panel);
  EXPECT_EQ(leaf2->Parent(), &form);
  EXPECT_EQ(leaf1->Owner(), &form);
  // The writer nests controls in their containers again.
  const std::string text = WriteComponentToText(&form);
  // The indent is the proof of nesting: two blanks for a child of the form, four for a child of
  // the panel.
  EXPECT_NE(text.find("  object Panel1: TTestPanel\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    object Leaf1: TTestLeaf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  object Leaf2: TTestLeaf\n"), std::string::npos) << text;

  // Found by the binary fuzz target: a control stored inside a non-visual component goes to the
  // window around it, where the writer puts it too, so a second read gives the same tree.
  TTestPanel other(nullptr);
  // Item1 is not a control and cannot be a parent, so Leaf3 has to skip it and take Panel1.
  ReadComponentFromText(&other,
                        "object Form1: TTestPanel\n  object Panel1: TTestPanel\n    object Item1: TTestItem\n"
                        "      object Leaf3: TTestLeaf\n      end\n    end\n  end\nend\n");
  auto* leaf3 = dynamic_cast<TTestLeaf*>(other.FindComponent("Leaf3"));
  ASSERT_NE(leaf3, nullptr);
  EXPECT_EQ(leaf3->Parent(), other.FindComponent("Panel1"));
  const std::string written = WriteComponentToText(&other);
  // With a null owner the caller gets the tree to delete, hence the unique_ptr.
  std::unique_ptr<TComponent> copy(CreateComponentFromText(written, nullptr));
  // Comparing the text of the copy with the text it came from catches a parent that changes on
  // each pass, which a single read would not show.
  EXPECT_EQ(WriteComponentToText(copy.get()), written);
}

// Found by the text fuzz target: each control takes its stored tab order whatever order the
// controls stand in, so a written form reads back the same.
TEST_F(Streaming, StoredTabOrdersHoldWhateverOrderTheControlsStandIn) {
  TTestPanel form(nullptr);
  // Place 2 does not exist yet when A is read as the first child. Setting it at once could not
  // give the stored result, so the orders have to be held until all the siblings are there.
  ReadComponentFromText(
      &form,
      "object F: TTestPanel\n  object A: TTestPanel\n    TabOrder = 2\n  end\n"
      "  object B: TTestPanel\n    TabOrder = 1\n  end\n"
      "  object C: TTestPanel\n    TabOrder = 0\n  end\n  object D: TTestPanel\n  end\nend\n");
  // The cast is unchecked and the result is used at once, so the name must be that of a windowed
  // control on this form.
  auto order = [&](const char* name) {
    return static_cast<TWinControl*>(form.FindComponent(name))->TabOrder();
  };
  EXPECT_EQ(order("A"), 2);
  EXPECT_EQ(order("B"), 1);
  EXPECT_EQ(order("C"), 0);
  // D stores no order and takes the place that the other three leave free.
  EXPECT_EQ(order("D"), 3);
  const std::string written = WriteComponentToText(&form);
  std::unique_ptr<TComponent> copy(CreateComponentFromText(written, nullptr));
  EXPECT_EQ(WriteComponentToText(copy.get()), written);
  // Outside a read the place changes at once.
  static_cast<TWinControl*>(form.FindComponent("D"))->SetTabOrder(0);
  EXPECT_EQ(order("D"), 0);
  // D moved from 3 to 0, so C, which held 0, is pushed on to 1.
  EXPECT_EQ(order("C"), 1);
}

TEST_F(Streaming, EventsBindToTheRootsPublishedMethods) {
  // ItemClick is published by TTestRoot, not by this class, so binding has to search the parent
  // classes as well.
  TTestRoot2 root(nullptr);
  ReadComponentFromText(&root,
                        "object Form1: TTestRoot2\n"
                        "  OnCreate = itemclick\n"
                        "  object Item1: TTestItem\n"
                        "    OnClick = ItemClick\n"
                        "  end\n"
                        "end\n");
  ASSERT_NE(root.Item1, nullptr);
  // The second event is written itemclick in the text, yet both keep the spelling of the class
  // table. The lookup ignores case, and a later write gives the published name.
  EXPECT_EQ(root.Item1->OnClick.methodName, "ItemClick");
  EXPECT_EQ(root.OnCreate.methodName, "ItemClick");
  // Calling the event proves that it leads to the method of this root, which a check of the name
  // alone would not.
  root.Item1->OnClick(root.Item1);
  EXPECT_EQ(root.clicks, 1);
  EXPECT_EQ(root.lastSender, root.Item1);
  root.OnCreate(&root);
  EXPECT_EQ(root.clicks, 2);
}

TEST_F(Streaming, UnknownMethodIsAReadErrorNamingTheLine) {
  TTestRoot root(nullptr);
  try {
    ReadComponentFromText(
        &root,
        "object Form1: TTestRoot\n  object Item1: TTestItem\n\n    OnClick = Button5Click\n  end\nend\n",
        "Unit1.dfm");
    FAIL() << "no error";
  } catch (const EReadError& e) {
    // The whole message is compared. It names the class of the root, where the method was looked
    // for, and not the class of the item that has the event.
    EXPECT_STREQ(e.what(), "Unit1.dfm(4): Method Button5Click not found in TTestRoot");
  }
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_EQ(root.Item1, nullptr);
}

// Unlike ValueCase this holds a complete description and the complete message, so both the wording
// and the position are fixed.
struct StructureCase {
  const char* text;
  Outcome outcome;
  const char* message;  // the whole message, source "s"
};

TEST_F(Streaming, StructuralErrorsNameTheirLine) {
  const std::vector<StructureCase> cases = {
      {"", Outcome::ParserError, "s(1): 'object' expected but end of file found"},
      {"objekt Form1: TTestRoot\nend\n", Outcome::ParserError,
       "s(1): 'object' expected but identifier objekt found"},
      {"object Form1: TOther\nend\n", Outcome::ReadError,
       "s(1): Class TOther does not match the component read into, a TTestRoot"},
      {"object Form1: TTestRoot\n  object X: TNoSuch\n  end\nend\n", Outcome::ReadError,
       "s(2): Class TNoSuch not found"},
      {"object Form1: TTestRoot\n  object X: TTestNotComponent\n  end\nend\n", Outcome::ReadError,
       "s(2): Class TTestNotComponent is not a component"},
      {"object Form1: TTestRoot\n  object Item1: TTestItem\n  end\n  object Item1: TTestItem\n  end\nend\n",
       Outcome::ReadError, "s(4): A component named Item1 already exists"},
      {"object Form1: TTestRoot\n  object Item1: TTestItem\n  end\n", Outcome::ParserError,
       "s(4): 'end' expected but end of file found"},
      {"object Form1: TTestRoot\nend\nend\n", Outcome::ParserError,
       "s(3): End of file expected but identifier end found"},
      {"object Form1: TTestRoot\n  object : TTestItem\n  end\nend\n", Outcome::ParserError,
       "s(2): Identifier expected but ':' found"},
      {"object Form1: TTestRoot\n\n\n  Nope = 1\nend\n", Outcome::ReadError,
       "s(4): Property Nope does not exist"},
      {"object Form1: TTestRoot\n  object Item1: TTestItem\n    Data = { AB", Outcome::ParserError,
       "s(3): '}' expected but end of file found"},
      {"TPF0\x09TTestRoot", Outcome::ReadError, "s(offset 14): Unexpected end of data"},
      {"object Form1: TTestRoot\n  object Item1: TTestItem\n    Caption = '\x01\x02'\n    Count = \x01\n  "
       "end\nend\n",
       Outcome::ParserError, "s(4): Invalid character $01"},
  };
  for (const StructureCase& c : cases) {
    // Some of the texts hold control bytes, so they go through Quoted before they reach the log.
    SCOPED_TRACE(Quoted(c.text));
    TTestRoot root(nullptr);
    try {
      ReadComponentFromText(&root, c.text, "s");
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(c.outcome, Outcome::ReadError);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const EParserError& e) {
      EXPECT_EQ(c.outcome, Outcome::ParserError);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(root.ComponentCount(), 0);
    // Holds for errors found before a component is made as well as for those found after, so the
    // same root could be read into again.
    EXPECT_FALSE(root.HasState(csLoading));
  }
}

TEST_F(Streaming, AFailedReadLeavesNothingHalfBuilt) {
  // Taken before the inner block, so the comparison at the end covers everything created between,
  // the root included.
  const std::size_t gdiBefore = gdi::LiveObjectCount();
  {
    TTestRoot root(nullptr);
    // The error comes late by design: Item1 and its Inner are already complete when the Shape of
    // Item2 is refused, and they have to go as well.
    EXPECT_THROW(ReadComponentFromText(&root,
                                       "object Form1: TTestRoot\n"
                                       "  Caption = 'kept'\n"
                                       "  object Item1: TTestItem\n"
                                       "    object Inner: TTestItem\n"
                                       "    end\n"
                                       "  end\n"
                                       "  object Item2: TTestItem\n"
                                       "    Shape = shOctagon\n"
                                       "  end\n"
                                       "end\n"),
                 EReadError);
    // The root keeps what was set before the error, like the classic reader; the components
    // made by the read are gone and their fields are clear again.
    EXPECT_EQ(root.caption, "kept");
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_EQ(root.Item1, nullptr);
    EXPECT_EQ(root.Item2, nullptr);
    // Checked while the root is still alive. After its destructor the count would be zero even if
    // the failed read had left its items behind.
    EXPECT_EQ(journal.liveItems, 0);
    // No Loaded call may go out for a tree that is about to be taken apart, not even to the parts
    // that were read without trouble.
    EXPECT_TRUE(journal.loaded.empty());
    EXPECT_FALSE(root.HasState(csLoading));
  }
  // A tree read from scratch is freed whole, its root too.
  EXPECT_THROW(CreateComponentFromText("object Form1: TTestRoot\n  object Item1: TTestItem\n    Count = x\n"
                                       "  end\nend\n",
                                       nullptr),
               EReadError);
  // Here the read made the root itself and no pointer came back to the caller, so only the read
  // could free it.
  EXPECT_EQ(journal.liveRoots, 0);
  EXPECT_EQ(journal.liveItems, 0);
  EXPECT_EQ(gdi::LiveObjectCount(), gdiBefore);
}

TEST_F(Streaming, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The 5000 objects have no matching end lines. If depth were not checked on the way in, the
  // error would be about a missing end, so the message shows that the limit acted first.
  std::string objects = "object Form1: TTestRoot\n";
  for (int i = 0; i < 5000; ++i) objects += "object TTestItem\n";
  TTestRoot root(nullptr);
  try {
    ReadComponentFromText(&root, objects);
    FAIL() << "no error";
  } catch (const EParserError& e) {
    EXPECT_NE(std::string(e.what()).find("Objects nested too deeply"), std::string::npos) << e.what();
  }
  EXPECT_EQ(root.ComponentCount(), 0);

  // The same idea for values: 5000 opening brackets and not one closing bracket.
  const std::string lists = ItemText("Items.Strings = " + std::string(5000, '('));
  try {
    ReadComponentFromText(&root, lists);
    FAIL() << "no error";
  } catch (const EParserError& e) {
    EXPECT_NE(std::string(e.what()).find("Values nested too deeply"), std::string::npos) << e.what();
  }
  EXPECT_EQ(root.ComponentCount(), 0);

  // Nesting within the bound reads.
  std::string ok = "object Form1: TTestRoot\n";
  for (int i = 0; i < 60; ++i) ok += "object TTestItem\n";
  // One end more than the number of items, for the root object around them.
  for (int i = 0; i < 61; ++i) ok += "end\n";
  ReadComponentFromText(&root, ok);
  // The root was used for two failed reads before this, so the success also shows that they left
  // nothing that gets in the way.
  EXPECT_EQ(root.ComponentCount(), 60);
  root.DestroyComponents();
}

TEST_F(Streaming, ManyComponentsReadUpToTheLimitAndNoFurther) {
  // Builds a form with n nameless items side by side, so the number of components is tested
  // without coming near the depth limit.
  auto text = [](int n) {
    std::string t = "object Form1: TTestRoot\n";
    for (int i = 0; i < n; ++i) t += "object TTestItem\nend\n";
    return t + "end\n";
  };
  TTestRoot root(nullptr);
  ReadComponentFromText(&root, text(4096));
  EXPECT_EQ(root.ComponentCount(), 4096);
  // The items of the first read are removed, so the next one is judged only by its own 4097 and
  // the final count can be zero.
  root.DestroyComponents();
  try {
    ReadComponentFromText(&root, text(4097));
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("Too many components"), std::string::npos) << e.what();
  }
  EXPECT_EQ(root.ComponentCount(), 0);

  // Values are bounded too, in both formats: every one costs memory of its own.
  std::string values = "object Form1: TTestRoot\n  L = (";
  // The element is as short as the syntax allows, which keeps the text small for so many values.
  // Using the constant lets the test follow a change of the limit.
  for (std::size_t i = 0; i < form_limits::kMaxValues; ++i) values += " 1";
  values += ")\nend\n";
  // The same in binary: the list's tag, then one byte (nil) per value.
  const std::string binary = "TPF0" + std::string("\x09TTestRoot\x05" "Form1\x01L\x01") +
                             std::string(form_limits::kMaxValues, '\x0D') + std::string(3, '\0');
  // ParseFormData accepts both formats and only builds the parsed tree. No component is involved,
  // so the unknown property L cannot be the reason for the error. The three zero bytes at the end
  // of the binary data close the list, the properties and the children.
  for (const std::string& data : {values, binary}) {
    try {
      ParseFormData(data);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("Too many values"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Streaming, CreateComponentFromTextMakesTheRootFromTheRegistry) {
  TTestRoot owner(nullptr);
  owner.SetName("Owner");
  TComponent* c =
      CreateComponentFromText("object Form1: TTestRoot\n  object Item1: TTestItem\n  end\nend\n", &owner);
  auto* root = dynamic_cast<TTestRoot*>(c);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Owner(), &owner);
  EXPECT_EQ(root->Name(), "Form1");
  ASSERT_NE(root->Item1, nullptr);
  // A second tree of the same name gets a name of its own among the owner's components.
  TComponent* second = CreateComponentFromText("object Form1: TTestRoot\nend\n", &owner);
  // The description says Form1, but the owner already has a component of that name, so the reader
  // adds a suffix and does not fail.
  EXPECT_EQ(second->Name(), "Form1_1");
  EXPECT_THROW(CreateComponentFromText("object Form1: TNoSuch\nend\n", &owner), EReadError);
  // Found by the fuzz target: a block inheriting a component made earlier by the same read.
  EXPECT_THROW(CreateComponentFromText("object R: TTestRoot\n  object C: TTestItem\n    inline D: TTestItem\n"
                                       "    end\n    inline D: TTestItem\n    end\n  end\n  Nope = 1\nend\n",
                                       &owner),
               EReadError);
  // Two trees came through and the failed ones left nothing with the owner, although they were
  // created under it.
  EXPECT_EQ(owner.ComponentCount(), 2);
  // Frees both trees together with the items they own.
  owner.DestroyComponents();
}

TEST_F(Streaming, ResourcesAreFoundByUpperCaseClassName) {
  // Resources are registered for the whole process and not per test, so a name registered here is
  // visible to tests that run later.
  RegisterFormResource("TTestRoot2", "object Form1: TTestRoot2\n  Caption = 'from resource'\nend\n");
  // Registered in mixed case and asked for in lower case: the lookup does not depend on case.
  ASSERT_NE(FindFormResource("ttestroot2"), nullptr);
  EXPECT_EQ(FindFormResource("TNOSUCH"), nullptr);
  TTestRoot2 root(nullptr);
  // Takes only the object; the resource is found from its class. The result false means that there
  // is no description, while a bad description is an exception.
  EXPECT_TRUE(ReadComponentRes(&root));
  EXPECT_EQ(root.caption, "from resource");
  TTestRoot plain(nullptr);
  EXPECT_FALSE(ReadComponentRes(&plain));

  // Registering the name again, here in capitals, replaces the earlier description.
  RegisterFormResource("TTESTROOT2", "object Form1: TTestRoot2\n  Caption = x\nend\n");
  TTestRoot2 broken(nullptr);
  try {
    ReadComponentRes(&broken);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    // The source shown in the message is the resource name in capitals, followed by the line
    // within that resource.
    EXPECT_STREQ(e.what(), "TTESTROOT2(2): Invalid property value (Caption)");
  }
  // Leaves a readable description behind, since the registry would otherwise go on serving the
  // broken one.
  RegisterFormResource("TTestRoot2", "object Form1: TTestRoot2\nend\n");
}

// ----------------------------------------------------------------------------------------------
// Writer.

TEST_F(Streaming, WriterStoresNonDefaultsAndAlwaysThoseWithoutADefault) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* item = new TTestItem(&root);
  item->SetName("Item1");
  // The untouched item shows both rules. Width, Active, Shape, Color, Charset and Sub.Size equal
  // their defaults and are missing, as are the empty caption, list and data and the unbound event.
  // Count, Ratio, Visible, Styles and Back declare no default and appear, even though Styles is
  // the empty set.
  EXPECT_EQ(WriteComponentToText(&root),
            "object Form1: TTestRoot\n"
            "  object Item1: TTestItem\n"
            "    Count = 5\n"
            "    Ratio = 0.5\n"
            "    Visible = True\n"
            "    Styles = []\n"
            "    Back = clWhite\n"
            "    Sub.Label = 'sub'\n"
            "  end\n"
            "end\n");

  // Zero is still written, because Count has no declared default to compare with.
  item->count = 0;
  item->width = 11;
  // Covers each kind of quoting: the apostrophe is doubled, and the line break, the tab and the
  // byte 80 hex become #13#10#9 and #128 outside the quotes.
  item->caption = "It's\r\n\tok\x80";
  item->active = true;
  item->visible = false;
  item->shape = 2;
  item->styles = 5;
  item->color = clRed;
  // A colour without a name, so it has to come out as a plain number.
  item->back = 12910591;
  item->charset = 238;
  item->sub.label = "x";
  item->sub.size = 12;
  item->items.Add("a'b");
  item->items.Add("");
  // Forty bytes fill one line of 32 and leave 8 for the next. The values wrap at 256: 37 * 7 = 259
  // is stored as 3, the 03 on the second line.
  for (int i = 0; i < 40; ++i) item->data.push_back(std::uint8_t(i * 7));
  // The function does nothing; the writer needs only the name given with it, since code cannot be
  // stored in the text.
  item->OnClick = TNotifyEvent([](TObject*) {}, "ItemClick");
  root.OnCreate = TNotifyEvent([](TObject*) {});  // not bound by name: not stored
  EXPECT_EQ(WriteComponentToText(&root),
            "object Form1: TTestRoot\n"
            "  object Item1: TTestItem\n"
            "    Count = 0\n"
            "    Width = 11\n"
            "    Ratio = 0.5\n"
            "    Caption = 'It''s'#13#10#9'ok'#128\n"
            "    Active = True\n"
            "    Visible = False\n"
            "    Shape = shTriangle\n"
            "    Styles = [stBold, stUnderline]\n"
            "    Color = clRed\n"
            "    Back = 12910591\n"
            "    Charset = EASTEUROPE_CHARSET\n"
            "    Sub.Label = 'x'\n"
            "    Sub.Size = 12\n"
            "    Items.Strings = (\n"
            "      'a''b'\n"
            "      '')\n"
            "    Data = {\n"
            "      00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9\n"
            "      E0E7EEF5FC030A11}\n"
            "    OnClick = ItemClick\n"
            "  end\n"
            "end\n");
}

TEST_F(Streaming, WriterSplitsLongStringsAndReadsThemBack) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  std::string longText;
  // 150 characters need more than two full lines of 64, giving pieces of 64, 64 and 22. The
  // running alphabet makes a lost or swapped piece visible.
  for (int i = 0; i < 150; ++i) longText += char('a' + i % 26);
  root.caption = longText;
  const std::string text = WriteComponentToText(&root);
  // A value that is split starts on a line of its own, so nothing but a blank follows the equals
  // sign.
  EXPECT_EQ(text.rfind("object Form1: TTestRoot\n  Caption = \n    '", 0), 0u) << text;
  EXPECT_NE(text.find("' +\n    '"), std::string::npos) << text;
  TTestRoot copy(nullptr);
  ReadComponentFromText(&copy, text);
  EXPECT_EQ(copy.caption, longText);
}

TEST_F(Streaming, RoundTripGivesTheSameTree) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  root.caption = "Round 'trip'";
  auto* a = new TTestItem(&root);
  a->SetName("Item1");
  // Assembled from a std::string because a plain literal would end at the zero byte. The control
  // bytes and FF must come back as exactly the same bytes.
  a->caption = std::string("all bytes:") + '\0' + "\x01\x7F\xFF";
  a->ratio = 1e-300;
  a->shape = 1;
  a->styles = 7;
  a->color = clWindowText;
  a->back = clNone;
  for (int i = 0; i < 256; ++i) a->data.push_back(std::uint8_t(i));
  a->items.Add("x");
  a->OnClick = TNotifyEvent([](TObject*) {}, "ItemClick");
  auto* b = new TTestItem(&root);
  b->SetName("Item2");
  // The smallest 32-bit number, whose positive counterpart does not fit, so a reader that built
  // the positive 32-bit value first would fail.
  b->count = INT32_MIN;
  b->ratio = -0.0;
  b->back = TColor(0x7FFFFFFF);

  const std::string first = WriteComponentToText(&root);
  TComponent* copy = CreateComponentFromText(first, nullptr, "copy");
  auto* r = dynamic_cast<TTestRoot*>(copy);
  ASSERT_NE(r, nullptr);
  // Compares everything that is stored at once; the checks that follow look at the values the text
  // comparison alone would not prove.
  EXPECT_EQ(WriteComponentToText(copy), first);
  ASSERT_TRUE(r->Item1 && r->Item2);
  EXPECT_EQ(r->caption, root.caption);
  EXPECT_EQ(r->Item1->caption, a->caption);
  EXPECT_EQ(r->Item1->ratio, a->ratio);
  EXPECT_EQ(r->Item1->data, a->data);
  EXPECT_EQ(r->Item1->styles, 7);
  EXPECT_EQ(r->Item1->back, clNone);
  EXPECT_EQ(r->Item2->count, INT32_MIN);
  // -0.0 and 0.0 compare as equal, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(r->Item2->ratio));
  EXPECT_EQ(r->Item2->back, 0x7FFFFFFF);
  // In the original the event led to an empty function. The copy found ItemClick by name, so here
  // the call really reaches the new root.
  r->Item1->OnClick(r->Item1);
  EXPECT_EQ(r->clicks, 1);
  // Created with a null owner, so this test has to delete it; the items go with the root.
  delete copy;
}

TEST_F(Streaming, FontAsSubPropertiesAndPictureOnlyWithAGraphic) {
  const std::size_t gdiBefore = gdi::LiveObjectCount();
  {
    TTestRoot root(nullptr);
    root.SetName("Form1");
    auto* holder = new TTestHolder(&root);
    holder->SetName("NimbH");
    holder->font.SetName("Arial");
    const std::string plain = WriteComponentToText(&root);
    // Picture has no graphic yet, so its stored function keeps it out. The font lines appear under
    // the property name Font, one for each stored property of the font.
    EXPECT_EQ(plain,
              "object Form1: TTestRoot\n"
              "  object NimbH: TTestHolder\n"
              "    Font.Charset = DEFAULT_CHARSET\n"
              "    Font.Color = clWindowText\n"
              "    Font.Height = -11\n"
              "    Font.Name = 'Arial'\n"
              "    Font.Style = []\n"
              "  end\n"
              "end\n");

    // From here on the picture holds a bitmap, so the stored function lets Picture.Data be
    // written.
    TBitmap* bitmap = holder->picture.Bitmap();
    bitmap->SetSize(5, 3);
    // Red depends only on x and green only on y, with highest values of 200 and 160, so no byte
    // wraps and all 15 pixels differ. Swapped axes or a flipped image would therefore be noticed.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        bitmap->Canvas().SetPixels(x, y, RGB(std::uint8_t(x * 50), std::uint8_t(y * 80), 7));
    holder->font.SetStyle({fsBold, fsStrikeOut});
    holder->font.SetCharset(238);
    const std::string text = WriteComponentToText(&root);
    EXPECT_NE(text.find("    Font.Charset = EASTEUROPE_CHARSET\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    Font.Style = [fsBold, fsStrikeOut]\n"), std::string::npos) << text;
    const std::size_t data = text.find("    Picture.Data = {\n      ");
    ASSERT_NE(data, std::string::npos) << text;
    // Binary lines of at most 64 hex digits, the last closed by the brace.
    const std::size_t first = data + std::string("    Picture.Data = {\n").size();
    EXPECT_EQ(text.substr(first, 6), "      ");
    // Six blanks of indent and 64 digits, which is 32 bytes, up to the end of the first full line.
    EXPECT_EQ(text.find('\n', first) - first, 6u + 64u) << text;

    // The bitmap and font of the copy are freed with this pointer at the end of the block, before
    // the final count of GDI objects.
    std::unique_ptr<TComponent> copy(CreateComponentFromText(text, nullptr, "copy"));
    auto* read = dynamic_cast<TTestHolder*>(copy->FindComponent("NimbH"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->font.Name(), "Arial");
    EXPECT_EQ(read->font.Charset(), 238);
    EXPECT_EQ(read->font.Style(), (TFontStyles{fsBold, fsStrikeOut}));
    auto* readBitmap = dynamic_cast<TBitmap*>(read->picture.Graphic());
    ASSERT_NE(readBitmap, nullptr);
    // Fatal checks, so that the pixel loop below runs only on an image of the right size.
    ASSERT_EQ(readBitmap->Width(), 5);
    ASSERT_EQ(readBitmap->Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(readBitmap->Canvas().Pixels(x, y), bitmap->Canvas().Pixels(x, y)) << x << "," << y;
    EXPECT_EQ(WriteComponentToText(copy.get()), text);

    // Broken image data is a read error on its line, with the picture's own complaint.
    TTestRoot broken(nullptr);
    try {
      ReadComponentFromText(&broken,
                            "object Form1: TTestRoot\n  object NimbH: TTestHolder\n    Picture.Data = {\n"
                            "      07544269746D6170FFFF}\n  end\nend\n",
                            "pic.dfm");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // Only the source and the line are compared, because the rest of the message belongs to the
      // picture code and may be worded differently.
      EXPECT_EQ(std::string(e.what()).rfind("pic.dfm(3): ", 0), 0u) << e.what();
    }
    EXPECT_EQ(broken.ComponentCount(), 0);
  }
  EXPECT_EQ(gdi::LiveObjectCount(), gdiBefore);
}

// ----------------------------------------------------------------------------------------------
// Collections, stored float kinds, inherited and inline blocks.

TEST_F(Streaming, CollectionsAndFloatKindsReadAndWriteBack) {
  // The text already has the writer's own layout, except for the index in item [4], so it can also
  // serve as the expected output after one replacement.
  const std::string text =
      "object Form1: TTestRoot\n"
      "  object Grid1: TTestGrid\n"
      "    Columns = <\n"
      "      item\n"
      "        Title = 'Name'\n"
      "        OnClick = ItemClick\n"
      "      end\n"
      "      item [4]\n"
      "        Title = 'Size'\n"
      "        Width = 80\n"
      "      end>\n"
      "    Scale = 0.5s\n"
      "    Price = 25000c\n"
      "    Stamp = 45000.25d\n"
      "  end\n"
      "end\n";
  TTestRoot root(nullptr);
  ReadComponentFromText(&root, text);
  auto* grid = dynamic_cast<TTestGrid*>(root.FindComponent("Grid1"));
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->columns.Count(), 2);
  // The cast needs no check because the collection's factory creates nothing but TTestColumn.
  auto* name = static_cast<TTestColumn*>(grid->columns.Items(0));
  auto* size = static_cast<TTestColumn*>(grid->columns.Items(1));
  EXPECT_EQ(name->title, "Name");
  EXPECT_EQ(name->width, 64);
  EXPECT_EQ(size->title, "Size");
  EXPECT_EQ(size->width, 80);
  // The handler of a column is bound to the method of the root, although the column is not a
  // component and is reached only through the collection.
  name->OnClick(name);
  EXPECT_EQ(root.clicks, 1);
  EXPECT_EQ(grid->scale, 0.5);
  // 25000 ten-thousandths make 2.5.
  EXPECT_EQ(grid->price, 2.5);
  EXPECT_EQ(grid->stamp, 45000.25);
  // Written back with each float's suffix; the item's order index is the description's own.
  std::string expected = text;
  // The text item [4] has 8 characters and shrinks to the bare word: the index is not kept in the
  // object, so the writer has nothing to write there.
  expected.replace(expected.find("item [4]"), 8, "item");
  const std::string written = WriteComponentToText(&root);
  EXPECT_EQ(written, expected);
  // A second read replaces the items; the binary form holds the same.
  ReadComponentFromText(&root,
                        "inherited Form1: TTestRoot\n  inherited Grid1: TTestGrid\n    Columns = <\n"
                        "      item\n      end>\n  end\nend\n");
  // One item and not three: reading the property empties the collection before it fills it.
  EXPECT_EQ(grid->columns.Count(), 1);
  root.DestroyComponents();
  TTestRoot fromBinary(nullptr);
  ReadComponentFromText(&fromBinary, ObjectTextToBinary(written), "bin");
  ASSERT_NE(fromBinary.FindComponent("Grid1"), nullptr);
  EXPECT_EQ(WriteComponentToText(&fromBinary), expected);
  fromBinary.DestroyComponents();
  // The inner tree is a temporary that lives until the end of this whole statement, long enough
  // for the binary text to be made from it, and is then freed.
  std::unique_ptr<TComponent> copy(CreateComponentFromText(
      WriteComponentToBinary(std::unique_ptr<TComponent>(CreateComponentFromText(written, nullptr)).get()),
      nullptr, "bin"));
  EXPECT_EQ(WriteComponentToText(copy.get()), expected);

  // What an item lacks is an error on its line, and nothing of the read stays.
  for (const char* bad :
       {"object Form1: TTestRoot\n  object Grid1: TTestGrid\n    Columns = <\n      item\n"
        "        Nope = 1\n      end>\n  end\nend\n",
        "object Form1: TTestRoot\n  object Grid1: TTestGrid\n    Columns = <\n      item\n"
        "        Title = 1\n      end>\n  end\nend\n",
        "object Form1: TTestRoot\n  object Grid1: TTestGrid\n    Columns = 'x'\n  end\nend\n"}) {
    SCOPED_TRACE(bad);
    TTestRoot other(nullptr);
    try {
      ReadComponentFromText(&other, bad, "s");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      const std::string m = e.what();
      EXPECT_TRUE(m == "s(5): Property Nope does not exist" || m == "s(5): Invalid property value (Title)" ||
                  m == "s(3): Invalid property value (Columns)")
          << m;
    }
    EXPECT_EQ(other.ComponentCount(), 0);
  }
}

TEST_F(Streaming, InheritedFormsReadTheirAncestorsDescriptionFirst) {
  RegisterFormResource(
      "TTestAncestor",
      "object Form1: TTestAncestor\n  Caption = 'base'\n  object Item1: TTestItem\n    Count = 1\n"
      "  end\n  object Item2: TTestItem\n    Caption = 'kept'\n  end\nend\n");
  // The heir stores only what differs: a new caption, a changed Count on Item1 and one more item.
  // Item2 is not mentioned at all.
  RegisterFormResource(
      "TTestHeir",
      "inherited Form1: TTestHeir\n  Caption = 'heir'\n  inherited Item1: TTestItem\n    Count = 2\n"
      "  end\n  object Item3: TTestItem\n  end\nend\n");
  TTestHeir heir(nullptr);
  journal.loaded.clear();
  // The heir's own block for Item1 is inherited and needs an existing component, so the ancestor's
  // description has to be read first.
  ASSERT_TRUE(ReadComponentRes(&heir));
  // One read of both: Loaded once on each component, the root last.
  EXPECT_EQ(journal.loaded, (std::vector<std::string>{"Item1", "Item2", "Item3", "root"}));
  EXPECT_EQ(heir.caption, "heir");
  ASSERT_EQ(heir.ComponentCount(), 3);
  ASSERT_TRUE(heir.Item1 && heir.Item2);
  // The ancestor set 1 and the heir's later block set 2.
  EXPECT_EQ(heir.Item1->count, 2);
  EXPECT_EQ(heir.Item2->caption, "kept");
  // Added by the heir, so it comes after the two items of the ancestor.
  EXPECT_EQ(heir.Components(2)->Name(), "Item3");
  // An error in the heir's description undoes the ancestor's part too.
  RegisterFormResource("TTestHeir", "inherited Form1: TTestHeir\n  inherited Item1: TTestItem\n    Nope = 1\n"
                                    "  end\nend\n");
  TTestHeir broken(nullptr);
  try {
    ReadComponentRes(&broken);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The message carries the name of the description that holds the mistake, not that of the
    // ancestor read before it.
    EXPECT_STREQ(e.what(), "TTESTHEIR(3): Property Nope does not exist");
  }
  EXPECT_EQ(broken.ComponentCount(), 0);
  EXPECT_EQ(broken.Item1, nullptr);
  EXPECT_FALSE(broken.HasState(csLoading));
  // The ancestor alone reads its own.
  TTestAncestor base(nullptr);
  // A base object follows its own class only, so the heir's description, broken by now, plays no
  // part.
  ASSERT_TRUE(ReadComponentRes(&base));
  EXPECT_EQ(base.caption, "base");
  EXPECT_EQ(base.ComponentCount(), 2);
  EXPECT_EQ(base.Item1->count, 1);
}

TEST_F(Streaming, OrderIndexMovesAnInheritedControlAmongItsSiblings) {
  TTestPanel form(nullptr);
  ReadComponentFromText(&form,
                        "object F: TTestPanel\n  object A: TTestLeaf\n  end\n  object B: TTestLeaf\n  end\n"
                        "  object C: TTestLeaf\n  end\nend\n");
  // C goes to place 0, which gives C, A, B. The index 5 of A lies beyond the three children and
  // leaves A where it is; it is not moved to the end.
  ReadComponentFromText(&form,
                        "inherited F: TTestPanel\n  inherited C: TTestLeaf [0]\n  end\n"
                        "  inherited A: TTestLeaf [5]\n  end\nend\n");
  ASSERT_EQ(form.ControlCount(), 3);
  EXPECT_EQ(form.Controls(0)->Name(), "C");
  EXPECT_EQ(form.Controls(1)->Name(), "A");
  EXPECT_EQ(form.Controls(2)->Name(), "B");
  // The index in brackets is part of the description itself, so converting between the formats
  // keeps it, unlike writing from live components.
  EXPECT_EQ(ObjectBinaryToText(
                ObjectTextToBinary("inherited F: TTestPanel\n  inherited C: TTestLeaf [2]\n  end\nend\n")),
            "inherited F: TTestPanel\n  inherited C: TTestLeaf [2]\n  end\nend\n");
}

TEST_F(Streaming, InlineFrameReadsItsOwnDescriptionAndTheFormsChanges) {
  // The frame's description stays out of the form's text. The form names the class in an inline
  // block and lists only its changes.
  RegisterFormResource("TTestFrame",
                       "object Frame: TTestFrame\n  Width = 50\n  object Inner: TTestLeaf\n"
                       "    Left = 3\n    Top = 4\n  end\nend\n");
  TTestPanel form(nullptr);
  ReadComponentFromText(&form,
                        "object Form1: TTestPanel\n  inline Frame1: TTestFrame\n    Left = 5\n"
                        "    inherited Inner: TTestLeaf\n      Left = 7\n    end\n  end\nend\n");
  auto* frame = dynamic_cast<TTestFrame*>(form.FindComponent("Frame1"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Parent(), &form);
  // Left comes from the form and Width from the frame's own description: the two are laid over
  // each other and the form has the last word.
  EXPECT_EQ(frame->Left(), 5);
  EXPECT_EQ(frame->Width(), 50);
  auto* inner = dynamic_cast<TTestLeaf*>(frame->FindComponent("Inner"));
  ASSERT_NE(inner, nullptr);
  // Inner belongs to the frame and not to the form, so two frames of the same class could each
  // have an Inner without the names colliding.
  EXPECT_EQ(form.FindComponent("Inner"), nullptr);
  EXPECT_EQ(inner->Parent(), frame);
  // The form's 7 replaces the 3 of the frame's description, while Top, which the form does not
  // mention, keeps its 4.
  EXPECT_EQ(inner->Left(), 7);
  EXPECT_EQ(inner->Top(), 4);
  EXPECT_FALSE(inner->HasState(csLoading));
  EXPECT_FALSE(frame->HasState(csLoading));
  // An error in the frame's description names it.
  RegisterFormResource("TTestFrame", "object Frame: TTestFrame\n  Nope = 1\nend\n");
  TTestPanel other(nullptr);
  try {
    // The form is binary and the frame's description is text. The error must use the position
    // style of the source it lies in, a line number here and not an offset.
    ReadComponentFromText(&other, ObjectTextToBinary("object Form1: TTestPanel\n  inline Frame1: TTestFrame\n  end\nend\n"),
                          "form.bin");
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "TTESTFRAME(2): Property Nope does not exist");
  }
  EXPECT_EQ(other.ComponentCount(), 0);
  // The next read needs a working frame description again, so that its error can come only from
  // the form's block.
  RegisterFormResource("TTestFrame", "object Frame: TTestFrame\n  Width = 50\n  object Inner: TTestLeaf\n"
                                     "    Left = 3\n    Top = 4\n  end\nend\n");
  // A failed read frees the frame with what its description made.
  TTestPanel broken(nullptr);
  EXPECT_THROW(ReadComponentFromText(&broken,
                                     "object Form1: TTestPanel\n  inline Frame1: TTestFrame\n"
                                     "    inherited Inner: TTestLeaf\n      Nope = 1\n    end\n  end\nend\n"),
               EReadError);
  EXPECT_EQ(broken.ComponentCount(), 0);
  // Besides being freed, the frame must have left the form's list of child controls.
  EXPECT_EQ(broken.ControlCount(), 0);
}

// ----------------------------------------------------------------------------------------------
// The binary format and the conversions.

// Bytes of a binary description, put together by hand.
struct Bin {
  std::string s;
  // Keeps the low 8 bits only. Each method returns the object itself, so the calls can be chained
  // in the order of the bytes.
  Bin& U8(unsigned v) {
    s += char(std::uint8_t(v));
    return *this;
  }
  // Lowest byte first, n bytes long: 1000 with n = 2 becomes E8 03.
  Bin& UInt(std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) s += char(std::uint8_t(v >> (8 * k)));
    return *this;
  }
  Bin& Raw(std::string_view r) {
    s += r;
    return *this;
  }
  // One byte of length and then the characters, so the text may have at most 255 of them; a longer
  // one would get a wrong length.
  Bin& Short(std::string_view r) { return U8(unsigned(r.size())).Raw(r); }
  Bin& Tag(TValueType t) { return U8(unsigned(t)); }
  // Writes the name and the value type only. The bytes of the value must follow from the caller,
  // or nothing for types such as vaNil.
  Bin& Prop(std::string_view name, TValueType t) { return Short(name).Tag(t); }
};

// Every value type of the binary format on one object, and a child with flags and an order index.
std::string EveryTagBinary() {
  using V = TValueType;
  Bin b;
  b.Raw("TPF0").Short("TTestRoot").Short("Form1");
  // FB is -5 when read as a signed byte.
  b.Prop("I8", V::vaInt8).U8(0xFB);
  b.Prop("I16", V::vaInt16).UInt(1000, 2);
  b.Prop("I32", V::vaInt32).UInt(100000, 4);
  b.Prop("I64", V::vaInt64).UInt(5000000000ull, 8);
  // The 80-bit format has a 64-bit mantissa with its leading 1 stored. C000000000000000 is binary
  // 1.1, so 1.5, and the exponent 3FFF equals the bias, so it is multiplied by 1.
  b.Prop("Ext", V::vaExtended).UInt(0xC000000000000000ull, 8).UInt(0x3FFF, 2);
  b.Prop("Sgl", V::vaSingle).UInt(std::bit_cast<std::uint32_t>(605.0f), 4);
  b.Prop("Dbl", V::vaDouble).UInt(std::bit_cast<std::uint64_t>(0.25), 8);
  b.Prop("Cur", V::vaCurrency).UInt(25000, 8);
  b.Prop("Dat", V::vaDate).UInt(std::bit_cast<std::uint64_t>(45000.5), 8);
  b.Prop("Str", V::vaString).Short("abc");
  b.Prop("LStr", V::vaLString).UInt(4, 4).Raw("long");
  // The count is in 16-bit units and not in bytes: 2 here stands for 4 bytes. They are characters
  // 937 and 8364.
  b.Prop("WStr", V::vaWString).UInt(2, 4).UInt(0x03A9, 2).UInt(0x20AC, 2);
  // For this type the count is in bytes: the two bytes form the single character 233.
  b.Prop("U8", V::vaUTF8String).UInt(2, 4).Raw("\xC3\xA9");
  b.Prop("Id", V::vaIdent).Short("clRed");
  b.Prop("F", V::vaFalse);
  b.Prop("T", V::vaTrue);
  b.Prop("Bin", V::vaBinary).UInt(2, 4).U8(1).U8(2);
  // A set has no count. Its element names simply follow each other until an empty name, the zero
  // byte.
  b.Prop("St", V::vaSet).Short("a").Short("b").U8(0);
  b.Prop("St0", V::vaSet).U8(0);
  b.Prop("Lst", V::vaList).Tag(V::vaInt8).U8(1).Tag(V::vaString).Short("x");
  // The inner list starts while the outer one is still open, so two end marks are needed: the
  // first closes the inner list, the second the outer.
  b.Tag(V::vaList).Tag(V::vaInt8).U8(2).Tag(V::vaNull).Tag(V::vaNull);
  // An item may start with an integer, its index, before the list mark that opens its properties.
  // The first item has index 3 and one property.
  b.Prop("Col", V::vaCollection)
      .Tag(V::vaInt8)
      .U8(3)
      .Tag(V::vaList)
      .Short("Name")
      .Tag(V::vaString)
      .Short("n");
  // The zero byte ends the properties of the first item. The second has no index and no
  // properties, and the null mark then ends the collection.
  b.U8(0).Tag(V::vaList).U8(0).Tag(V::vaNull);
  b.Prop("N", V::vaNil);
  b.U8(0);  // end of properties
  // A byte with F0 in its upper half stands before the class name when there are flags. Because
  // ffChildPos is among them, the position 2 follows as a tagged integer. The two zero bytes close
  // the child's properties and its children.
  b.U8(0xF0 | ffInherited | ffChildPos).Tag(V::vaInt8).U8(2).Short("TTestItem").Short("Item1").U8(0).U8(0);
  b.U8(0);  // end of children
  return b.s;
}

// The text does not show every difference between the types: all integer sizes look alike, and so
// do Ext and Dbl. Binary data made from this text is therefore compared through its text form and
// not byte by byte with the data built by hand.
constexpr const char* kEveryTagText =
    "object Form1: TTestRoot\n"
    "  I8 = -5\n"
    "  I16 = 1000\n"
    "  I32 = 100000\n"
    "  I64 = 5000000000\n"
    "  Ext = 1.5\n"
    "  Sgl = 605s\n"
    "  Dbl = 0.25\n"
    "  Cur = 25000c\n"
    "  Dat = 45000.5d\n"
    "  Str = 'abc'\n"
    "  LStr = 'long'\n"
    "  WStr = #937#8364\n"
    "  U8 = #233\n"
    "  Id = clRed\n"
    "  F = False\n"
    "  T = True\n"
    "  Bin = {\n"
    "    0102}\n"
    "  St = [a, b]\n"
    "  St0 = []\n"
    "  Lst = (\n"
    "    1\n"
    "    'x'\n"
    "    (\n"
    "      2))\n"
    "  Col = <\n"
    "    item [3]\n"
    "      Name = 'n'\n"
    "    end\n"
    "    item\n"
    "    end>\n"
    "  N = nil\n"
    "  inherited Item1: TTestItem [2]\n"
    "  end\n"
    "end\n";

TEST_F(Streaming, EveryBinaryValueTypeConvertsToTextAndBack) {
  const std::string binary = EveryTagBinary();
  EXPECT_EQ(ObjectBinaryToText(binary), kEveryTagText);
  // Text to binary and back gives the same text; so does the binary the text makes.
  const std::string again = ObjectTextToBinary(kEveryTagText);
  EXPECT_EQ(again.substr(0, 4), "TPF0");
  EXPECT_EQ(ObjectBinaryToText(again), kEveryTagText);
  // Once the converter has chosen its own value types, another round must give the very same
  // bytes.
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(again)), again);
  // Behind a 16-bit resource header, named by a string or by a number.
  Bin named;
  // The explicit length keeps the zero byte, where a plain literal would end. The name ends with a
  // zero byte, then come two bytes of flags and four bytes of size.
  named.Raw(std::string_view("\xFF\x0A\x00", 3))
      .Raw("TFORM1")
      .U8(0)
      .UInt(0x1030, 2)
      .UInt(binary.size(), 4)
      .Raw(binary);
  // The size in the header marks where the form ends, so whatever follows it in the file has to be
  // ignored.
  EXPECT_EQ(ObjectBinaryToText(named.s + "trailing resources"), kEveryTagText);
  Bin numbered;
  numbered.Raw(std::string_view("\xFF\x0A\x00\xFF\x01\x00", 6))
      .UInt(0x1030, 2)
      .UInt(binary.size(), 4)
      .Raw(binary);
  EXPECT_EQ(ObjectBinaryToText(numbered.s), kEveryTagText);
  // The stream forms.
  std::istringstream in(kEveryTagText);
  std::ostringstream out;
  ObjectTextToBinary(in, out);
  EXPECT_EQ(out.str(), again);
  std::istringstream binIn(binary);
  std::ostringstream textOut;
  ObjectBinaryToText(binIn, textOut);
  EXPECT_EQ(textOut.str(), kEveryTagText);
}

TEST_F(Streaming, EveryTextValueKindSurvivesBothFormats) {
  // Written exactly as the writer would write it, so plain equality can serve as the test. H has
  // 65 characters, one more than a line takes, and so has to be split; A is the smallest 64-bit
  // integer; M nests most of the value kinds in one list.
  const std::string text =
      "inline Form1: TTestRoot [1]\n"
      "  A = -9223372036854775808\n"
      "  B = -1.5e-300\n"
      "  C = -0.0\n"
      "  D = 0.3s\n"
      "  E = -922337203685477c\n"
      "  F = -2.5d\n"
      "  G = 'It''s'#13#10#0\n"
      "  H = \n"
      "    '0123456789012345678901234567890123456789012345678901234567890123' +\n"
      "    'x'\n"
      "  I = #1024'a'\n"
      "  J = Owner.Field\n"
      "  K = [0, -3, b]\n"
      "  L = ()\n"
      "  M = (\n"
      "    185\n"
      "    41\n"
      "    [x]\n"
      "    {\n"
      "      FF}\n"
      "    True\n"
      "    <\n"
      "      item\n"
      "        N.O = 1\n"
      "      end>\n"
      "    ()\n"
      "    nil)\n"
      "  P = <>\n"
      "  Q = {}\n"
      // Found by the binary fuzz target: codes below 256 in a wide string are characters as
      // given, and a wide string stays wide.
      "  R = #128#21248'a'\n"
      "  S = #8364\n"
      "  object TTestItem\n"
      "  end\n"
      "end\n";
  // The two checks separate the causes of a failure: the first uses only the text reader and
  // writer, the second adds the binary format between them.
  EXPECT_EQ(FormToText(ParseFormText(text)), text);
  EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(text)), text);
}

struct BinaryCase {
  // A std::string and not a pointer, because the data contains zero bytes.
  std::string data;
  const char* message;  // source "b"
};

TEST_F(Streaming, BinaryErrorsAreReadErrorsNamingTheOffset) {
  using V = TValueType;
  // Signature, class and form name take 4 + 10 + 6 = 20 bytes, so the first property starts at
  // offset 20. For a property X the name takes two bytes, the value type is at 22 and the value
  // itself at 23, as the expected messages show.
  auto object = [](const std::function<void(Bin&)>& props) {
    Bin b;
    b.Raw("TPF0").Short("TTestRoot").Short("Form1");
    props(b);
    return b.U8(0).U8(0).s;
  };
  std::string deepLists = object([](Bin& b) {
    b.Short("L");
    for (int i = 0; i < 5000; ++i) b.Tag(V::vaList);
  });
  Bin deepObjects;
  deepObjects.Raw("TPF0");
  // Each object takes 12 bytes: 10 for the class, 1 for the empty name and 1 to end the
  // properties. Offset 772 is 4 + 64 * 12, so 64 levels are accepted and the next one is refused.
  for (int i = 0; i < 5000; ++i) deepObjects.Short("TTestItem").U8(0).U8(0);
  // Counts are compared with the data that is left before they are used, so a count of 4294967280
  // ends in an error and not in a huge allocation. For a wide string 4 units need 8 bytes, which
  // is why 4 units are too many for the few bytes that remain.
  const std::vector<BinaryCase> cases = {
      {"TPF", "b(offset 0): Invalid stream format (no TPF0 signature)"},
      {"TPF0", "b(offset 4): Unexpected end of data"},
      {object([](Bin& b) { b.Short("X").U8(0x16); }), "b(offset 22): Invalid value type $16"},
      {object([](Bin& b) { b.Short("X").U8(0xFF); }), "b(offset 22): Invalid value type $FF"},
      {object([](Bin& b) { b.Prop("X", V::vaLString).UInt(0xFFFFFFF0u, 4).Raw("ab"); }),
       "b(offset 23): Count 4294967280 beyond the end of the data"},
      {object([](Bin& b) { b.Prop("X", V::vaWString).UInt(4, 4).Raw("abcd"); }),
       "b(offset 23): Count 4 beyond the end of the data"},
      {object([](Bin& b) { b.Prop("X", V::vaBinary).UInt(100, 4); }),
       "b(offset 23): Count 100 beyond the end of the data"},
      {object([](Bin& b) { b.Prop("X", V::vaNull); }), "b(offset 22): Value expected but end of list found"},
      {object([](Bin& b) { b.Prop("1X", V::vaNil); }), "b(offset 20): Invalid property name"},
      {object([](Bin& b) { b.Prop("X", V::vaIdent).Short("a b"); }), "b(offset 23): Invalid identifier"},
      {object([](Bin& b) { b.Prop("X", V::vaSet).Short("a;").U8(0); }), "b(offset 23): Invalid set element"},
      {object([](Bin& b) { b.Prop("X", V::vaExtended).UInt(0, 8).UInt(0x7FFF, 2); }),
       "b(offset 22): Invalid floating point value"},
      {object([](Bin& b) { b.Prop("X", V::vaCollection).Tag(V::vaString).Short("x"); }),
       "b(offset 23): Collection item expected"},
      {deepLists, "b(offset 85): Values nested too deeply"},
      {deepObjects.s, "b(offset 772): Objects nested too deeply"},
      {Bin().Raw(std::string_view("\xFF\x0A\x00\xFF\x01\x00\x30\x10", 8)).UInt(1000, 4).Raw("TPF0").s,
       "b(offset 8): Resource size 1000 beyond the end of the data"},
      {Bin().Raw(std::string_view("\xFF\x0A\x00\xFF\x01\x00\x30\x10", 8)).UInt(4, 4).Raw("TPX0").s,
       "b(offset 12): Invalid stream format (no TPF0 signature)"},
      {Bin().Raw("TPF0").U8(0xF8).Short("TTestItem").s, "b(offset 4): Invalid object flags"},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      ObjectBinaryToText(c.data, "b");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A dotted name too long for the binary format is refused when writing.
  const std::string longName = std::string(200, 'a') + "." + std::string(200, 'b');
  // Each half would fit, but the whole name has 401 characters and its length is stored in one
  // byte.
  EXPECT_THROW(ObjectTextToBinary("object A: TB\n  " + longName + " = 1\nend\n"), EWriteError);
  // Every truncation of a good description is a clean error.
  const std::string full = EveryTagBinary();
  // Starts with the empty string and stops one byte short of the full data, so the cut falls at
  // every possible place, inside names, counts and values alike.
  for (std::size_t n = 0; n < full.size(); ++n) {
    try {
      ObjectBinaryToText(full.substr(0, n), "cut");
      ADD_FAILURE() << "no error at " << n;
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cut(offset ", 0), 0u) << e.what();
    }
  }
}

TEST_F(Streaming, BinaryDescriptionsReadIntoComponentsWithTheSameRules) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* item = new TTestItem(&root);
  item->SetName("Item1");
  // Longer than 255 characters, so it cannot use the string type with a one-byte length.
  item->caption = std::string(300, 'c');
  // Has no exact binary form, so the comparison also shows that the digits written are enough to
  // give the same double back.
  item->ratio = 0.1;
  item->styles = 3;
  item->items.Add("line");
  item->data = {1, 2, 3};
  item->OnClick = TNotifyEvent([](TObject*) {}, "ItemClick");
  const std::string text = WriteComponentToText(&root);
  const std::string binary = WriteComponentToBinary(&root);
  EXPECT_EQ(ObjectBinaryToText(binary), text);
  std::unique_ptr<TComponent> copy(CreateComponentFromText(binary, nullptr, "bin"));
  EXPECT_EQ(WriteComponentToText(copy.get()), text);

  // Errors name the offset; nothing of the failed read stays.
  std::string bad = ObjectTextToBinary(
      "object Form1: TTestRoot\n  object Item1: TTestItem\n  end\n"
      "  object Item2: TTestItem\n    Count = 'x'\n  end\nend\n");
  TTestRoot other(nullptr);
  try {
    ReadComponentFromText(&other, bad, "bin");
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The root's header and the end of its properties take 21 bytes, Item1 takes 18, the class and
    // name of Item2 take 16 and the name Count takes 6. That makes 61, the place of the value
    // itself.
    EXPECT_STREQ(e.what(), "bin(offset 61): Invalid property value (Count)");
  }
  EXPECT_EQ(other.ComponentCount(), 0);
  EXPECT_EQ(other.Item1, nullptr);
  // The component limit holds for binary descriptions too.
  std::string manyBinary = Bin().Raw("TPF0").Short("TTestRoot").U8(0).U8(0).s;
  // Written as raw bytes to put 4097 children under one root. The three zero bytes are the empty
  // name, the end of the properties and the end of the children.
  for (int i = 0; i < 4097; ++i) manyBinary += Bin().Short("TTestItem").U8(0).U8(0).U8(0).s;
  // Closes the child list of the root.
  manyBinary += '\0';
  try {
    ReadComponentFromText(&other, manyBinary, "bin");
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("Too many components"), std::string::npos) << e.what();
  }
  EXPECT_EQ(other.ComponentCount(), 0);
}

// ----------------------------------------------------------------------------------------------
// Reading what the program lacks.

TEST_F(Streaming, UnknownPropertiesAndClassesCanBeSkippedWithAList) {
  // Holds four things the classes do not have, in four places: a property of the root, one of a
  // collection item, a whole component with a child of another unknown class, and a sub-property.
  // Known values stand next to each, to show that reading goes on after the skipped part.
  const std::string text =
      "object Form1: TTestRoot\n"
      "  Caption = 'main'\n"
      "  DesignSize = (\n"
      "    185\n"
      "    41)\n"
      "  object Grid1: TTestGrid\n"
      "    Columns = <\n"
      "      item\n"
      "        Expanded = False\n"
      "        Title = 'kept'\n"
      "      end>\n"
      "  end\n"
      "  object Chart1: TChart\n"
      "    object Series1: TLineSeries\n"
      "    end\n"
      "  end\n"
      "  object Item1: TTestItem\n"
      "    Sub.Nope = 1\n"
      "    Count = 3\n"
      "  end\n"
      "end\n";
  // By default the first is an error and nothing stays.
  {
    TTestRoot root(nullptr);
    try {
      ReadComponentFromText(&root, text, "u");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "u(3): Property DesignSize does not exist");
    }
    EXPECT_EQ(root.ComponentCount(), 0);
  }
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TTestRoot root(nullptr);
    std::vector<std::string> skipped;
    // The handler collects into this list, so the list has to exist for as long as the read runs.
    ReadComponentFromText(&root, binary ? ObjectTextToBinary(text) : text, "u", SkipUnknown(skipped));
    EXPECT_EQ(root.caption, "main");
    ASSERT_EQ(root.ComponentCount(), 2) << "the unknown component is left out with what it holds";
    auto* grid = dynamic_cast<TTestGrid*>(root.FindComponent("Grid1"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columns.Count(), 1);
    EXPECT_EQ(static_cast<TTestColumn*>(grid->columns.Items(0))->title, "kept");
    ASSERT_NE(root.Item1, nullptr);
    EXPECT_EQ(root.Item1->count, 3);
    // Four and not five: the series inside the chart is skipped with it and gets no message of its
    // own.
    ASSERT_EQ(skipped.size(), 4u);
    if (!binary) {
      EXPECT_EQ(skipped[0], "u(3): Property DesignSize does not exist");
      EXPECT_EQ(skipped[1], "u(9): Property Expanded does not exist");
      EXPECT_EQ(skipped[2], "u(13): Class TChart not found");
      EXPECT_EQ(skipped[3], "u(18): Property Sub.Nope does not exist");
    } else {
      // The offsets depend on how the text was encoded, so only the style of the position is
      // checked for binary data.
      for (const std::string& m : skipped) EXPECT_EQ(m.rfind("u(offset ", 0), 0u) << m;
      EXPECT_NE(skipped[2].find("Class TChart not found"), std::string::npos);
    }
  }
  // A handler may take some and leave the rest an error; other errors are never offered.
  TTestRoot root(nullptr);
  std::vector<std::string> seen;
  TReadOptions onlyClasses;
  // The handler decides by setting handled: true skips the part and goes on, false lets the read
  // fail with that message.
  onlyClasses.OnError = [&](const std::string& m, bool& handled) {
    seen.push_back(m);
    handled = m.find("Class") != std::string::npos;
  };
  EXPECT_THROW(ReadComponentFromText(&root, text, "u", onlyClasses), EReadError);
  // The first message is about the property DesignSize. It was not taken, so the read stopped
  // there and the unknown class further down was never reached.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(root.ComponentCount(), 0);
  seen.clear();
  EXPECT_THROW(ReadComponentFromText(&root, ItemText("Count = 'x'"), "u", onlyClasses), EReadError);
  // A wrong value for a known property does not mean that something is missing from the program,
  // so the handler must not be asked about it.
  EXPECT_TRUE(seen.empty());
}

}  // namespace
