// The text form format: reader (value syntax, objects, owners and parents, fields, events,
// errors and clean-up), writer (defaults, identifiers, quoting, binary) and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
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
  std::vector<std::string> writes;
  std::vector<bool> loadingAtWrite;
  std::vector<std::string> loaded;
  std::vector<bool> loadingAtLoaded;
  int liveItems = 0;
  int liveRoots = 0;
  void Clear() { *this = Journal{}; }
};
Journal journal;

void Record(TObject* obj, const char* prop) {
  journal.writes.push_back(prop);
  auto* c = dynamic_cast<TComponent*>(obj);
  journal.loadingAtWrite.push_back(c && c->HasState(csLoading));
}

template <class C, class T>
TPropInfo OrdProp(const char* name, TPropKind kind, T C::*field, std::optional<std::int64_t> def = {},
                  std::span<const char* const> names = {}) {
  TPropInfo p{.name = name, .kind = kind, .enumNames = names};
  if (def) {
    p.hasDefault = true;
    p.defaultValue = *def;
  }
  p.getOrd = [field](TObject* o) { return std::int64_t(static_cast<C*>(o)->*field); };
  p.setOrd = [field, name](TObject* o, std::int64_t v) {
    static_cast<C*>(o)->*field = T(v);
    Record(o, name);
  };
  return p;
}

template <class C>
TPropInfo StrProp(const char* name, std::string C::*field) {
  return TPropInfo{.name = name,
                   .kind = TPropKind::String,
                   .getStr = [field](TObject* o) { return static_cast<C*>(o)->*field; },
                   .setStr =
                       [field, name](TObject* o, const std::string& v) {
                         static_cast<C*>(o)->*field = v;
                         Record(o, name);
                       }};
}

constexpr const char* kShapeNames[] = {"shCircle", "shSquare", "shTriangle"};
constexpr const char* kStyleNames[] = {"stBold", "stItalic", "stUnderline"};

// A persistent sub-object with properties of its own, as a font is.
class TTestSub : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TTestSub)
 public:
  std::string label = "sub";
  std::int32_t size = 8;
};

const TClassInfo& TTestSub::StaticClass() {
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
  explicit TTestItem(TComponent* owner) : TComponent(owner) { ++journal.liveItems; }
  ~TTestItem() override { --journal.liveItems; }
  void Loaded() override {
    TComponent::Loaded();
    journal.loaded.push_back(Name());
    journal.loadingAtLoaded.push_back(HasState(csLoading));
  }

  std::int32_t count = 5;  // no declared default
  std::int32_t width = 10;
  double ratio = 0.5;
  std::string caption;
  bool active = false;
  bool visible = true;  // no declared default
  std::uint8_t shape = 0;
  std::uint8_t styles = 0;
  TColor color = clBtnFace;
  TColor back = clWhite;
  std::int32_t charset = 1;
  TTestSub sub;
  TStringList items;
  TTestSub group;  // stands for a collection-valued property
  std::vector<std::uint8_t> data;
  TNotifyEvent OnClick;
};

const TClassInfo& TTestItem::StaticClass() {
  using T = TTestItem;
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
  explicit TTestRoot(TComponent* owner) : TComponent(owner) { ++journal.liveRoots; }
  ~TTestRoot() override { --journal.liveRoots; }
  void Loaded() override {
    TComponent::Loaded();
    journal.loaded.push_back("root");
    journal.loadingAtLoaded.push_back(HasState(csLoading));
  }
  void ItemClick(TObject* sender) {
    ++clicks;
    lastSender = sender;
  }

  TTestItem* Item1 = nullptr;
  TTestItem* Item2 = nullptr;
  std::string caption;
  TNotifyEvent OnCreate;
  int clicks = 0;
  TObject* lastSender = nullptr;
};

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
const TClassInfo& TTestPanel::StaticClass() {
  static const TClassInfo info{"TTestPanel",
                               &TWinControl::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TTestPanel(owner); },
                               {},
                               {},
                               {}};
  return info;
}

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
  TFont font;
  TPicture picture;
};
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

// A class the registry knows that cannot be constructed with an owner.
const TClassInfo& NotAComponent() {
  static const TClassInfo info{"TTestNotComponent", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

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
}

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    journal.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(journal.liveItems, 0) << "test items leaked";
    EXPECT_EQ(journal.liveRoots, 0) << "test roots leaked";
  }
};

// One stored value for Item1, on line 3 of the description.
std::string ItemText(const std::string& line) {
  return "object Root: TTestRoot\n  object Item1: TTestItem\n    " + line + "\n  end\nend\n";
}

enum class Outcome { Ok, ReadError, ParserError };

struct ValueCase {
  const char* line;
  Outcome outcome;
  const char* error;  // part of the message when the read fails
  std::function<bool(const TTestItem&)> check{};
};

std::string Quoted(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127)
      out += char(c);
    else
      out += "\\x" + std::to_string(c);
  }
  return out;
}

TEST_F(Streaming, ValueSyntaxOfEveryKind) {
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
      {"Ratio = 1E999", Outcome::ParserError, "(3): Invalid floating point value"},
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
         return i.items.ToVector() == std::vector<std::string>{"a", "b,"};
       }},
      {"Items.Strings = ()", Outcome::Ok, "", [](auto& i) { return i.items.Count() == 0; }},
      {"Items = ('x' 'y' + 'z')", Outcome::Ok, "",
       [](auto& i) {
         return i.items.ToVector() == std::vector<std::string>{"x", "yz"};
       }},
      {"Items.Strings = ('a' 5)", Outcome::ReadError, "(3): Invalid property value (Items.Strings)"},
      {"Items.Strings = 'a'", Outcome::ReadError, "(3): Invalid property value (Items.Strings)"},
      {"Items.Strings = ('a'", Outcome::ParserError, "')' expected but end of file found"},
      // Binary data.
      {"Data = {\n      0A0b FF\n      00}", Outcome::Ok, "",
       [](auto& i) {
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
    TTestRoot root(nullptr);
    try {
      ReadComponentFromText(&root, text, "case.dfm");
      ASSERT_EQ(c.outcome, Outcome::Ok) << "read succeeded";
      ASSERT_NE(root.Item1, nullptr);
      EXPECT_TRUE(c.check(*root.Item1));
    } catch (const EReadError& e) {
      EXPECT_EQ(c.outcome, Outcome::ReadError) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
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
  ASSERT_EQ(root.ComponentCount(), 4);
  EXPECT_EQ(root.Components(0)->Name(), "Item2");
  EXPECT_EQ(root.Components(1)->Name(), "Inner");
  EXPECT_EQ(root.Components(2)->Name(), "Item1");
  EXPECT_EQ(root.Components(3)->Name(), "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(root.Components(i)->Owner(), &root);
  // Fields bound by name; constructor defaults stay where nothing is stored.
  ASSERT_NE(root.Item2, nullptr);
  ASSERT_NE(root.Item1, nullptr);
  EXPECT_EQ(root.Item2, root.Components(0));
  EXPECT_EQ(root.Item1, root.Components(2));
  EXPECT_EQ(root.Item2->caption, "second");
  EXPECT_EQ(root.Item1->count, 5);
  EXPECT_EQ(root.Item1->shape, 0);
  EXPECT_EQ(static_cast<TTestItem*>(root.Components(1))->shape, 1);
  // Values in the order they stand, each while the component is loading; Loaded afterwards on
  // every component in reading order and the root last, with csLoading already cleared.
  EXPECT_EQ(journal.writes, (std::vector<std::string>{"Caption", "Caption", "Count", "Shape"}));
  for (bool loading : journal.loadingAtWrite) EXPECT_TRUE(loading);
  EXPECT_EQ(journal.loaded, (std::vector<std::string>{"Item2", "Inner", "Item1", "", "root"}));
  for (bool loading : journal.loadingAtLoaded) EXPECT_FALSE(loading);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(root.Components(i)->HasState(csLoading));
  EXPECT_FALSE(root.HasState(csLoading));
}

TEST_F(Streaming, InheritedBlockReusesTheExistingComponent) {
  TTestRoot root(nullptr);
  auto* existing = new TTestItem(&root);
  existing->SetName("Item1");
  ReadComponentFromText(
      &root, "inherited Form1: TTestRoot\n  inherited Item1: TTestItem\n    Count = 9\n  end\nend\n");
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(existing->count, 9);
  EXPECT_THROW(
      ReadComponentFromText(&root, "object Form1: TTestRoot\n  inherited Item1: TTestRoot\n  end\nend\n"),
      EReadError);
  EXPECT_EQ(root.ComponentCount(), 1);
  EXPECT_FALSE(existing->HasState(csLoading));
  // A component is inherited once, and never from the same read.
  EXPECT_THROW(ReadComponentFromText(&root,
                                     "object Form1: TTestRoot\n  inherited Item1: TTestItem\n  end\n"
                                     "  inherited Item1: TTestItem\n  end\nend\n"),
               EReadError);
  EXPECT_FALSE(existing->HasState(csLoading));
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
    EXPECT_EQ(root.ComponentCount(), 1);
  }
  journal.loaded.clear();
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
  auto* panel = dynamic_cast<TTestPanel*>(form.FindComponent("Panel1"));
  auto* leaf1 = dynamic_cast<TTestLeaf*>(form.FindComponent("Leaf1"));
  auto* leaf2 = dynamic_cast<TTestLeaf*>(form.FindComponent("Leaf2"));
  ASSERT_TRUE(panel && leaf1 && leaf2);
  EXPECT_EQ(panel->Parent(), &form);
  EXPECT_EQ(leaf1->Parent(), panel);
  EXPECT_EQ(leaf2->Parent(), &form);
  EXPECT_EQ(leaf1->Owner(), &form);
  // The writer nests controls in their containers again.
  const std::string text = WriteComponentToText(&form);
  EXPECT_NE(text.find("  object Panel1: TTestPanel\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    object Leaf1: TTestLeaf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  object Leaf2: TTestLeaf\n"), std::string::npos) << text;
}

TEST_F(Streaming, EventsBindToTheRootsPublishedMethods) {
  TTestRoot2 root(nullptr);
  ReadComponentFromText(&root,
                        "object Form1: TTestRoot2\n"
                        "  OnCreate = itemclick\n"
                        "  object Item1: TTestItem\n"
                        "    OnClick = ItemClick\n"
                        "  end\n"
                        "end\n");
  ASSERT_NE(root.Item1, nullptr);
  EXPECT_EQ(root.Item1->OnClick.methodName, "ItemClick");
  EXPECT_EQ(root.OnCreate.methodName, "ItemClick");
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
    EXPECT_STREQ(e.what(), "Unit1.dfm(4): Method Button5Click not found in TTestRoot");
  }
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_EQ(root.Item1, nullptr);
}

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
      {"TPF0\x09TTestRoot", Outcome::ParserError, "s(1): Binary form descriptions are not supported"},
      {"object Form1: TTestRoot\n  object Item1: TTestItem\n    Caption = '\x01\x02'\n    Count = \x01\n  "
       "end\nend\n",
       Outcome::ParserError, "s(4): Invalid character $01"},
  };
  for (const StructureCase& c : cases) {
    SCOPED_TRACE(Quoted(c.text));
    TTestRoot root(nullptr);
    try {
      ReadComponentFromText(&root, c.text, "s");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(c.outcome, Outcome::ReadError);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const EParserError& e) {
      EXPECT_EQ(c.outcome, Outcome::ParserError);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_FALSE(root.HasState(csLoading));
  }
}

TEST_F(Streaming, AFailedReadLeavesNothingHalfBuilt) {
  const std::size_t gdiBefore = gdi::LiveObjectCount();
  {
    TTestRoot root(nullptr);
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
    EXPECT_EQ(journal.liveItems, 0);
    EXPECT_TRUE(journal.loaded.empty());
    EXPECT_FALSE(root.HasState(csLoading));
  }
  // A tree read from scratch is freed whole, its root too.
  EXPECT_THROW(CreateComponentFromText("object Form1: TTestRoot\n  object Item1: TTestItem\n    Count = x\n"
                                       "  end\nend\n",
                                       nullptr),
               EReadError);
  EXPECT_EQ(journal.liveRoots, 0);
  EXPECT_EQ(journal.liveItems, 0);
  EXPECT_EQ(gdi::LiveObjectCount(), gdiBefore);
}

TEST_F(Streaming, DeepNestingIsRefusedWithoutExhaustingTheStack) {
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
  for (int i = 0; i < 61; ++i) ok += "end\n";
  ReadComponentFromText(&root, ok);
  EXPECT_EQ(root.ComponentCount(), 60);
  root.DestroyComponents();
}

TEST_F(Streaming, ManyComponentsReadUpToTheLimitAndNoFurther) {
  auto text = [](int n) {
    std::string t = "object Form1: TTestRoot\n";
    for (int i = 0; i < n; ++i) t += "object TTestItem\nend\n";
    return t + "end\n";
  };
  TTestRoot root(nullptr);
  ReadComponentFromText(&root, text(4096));
  EXPECT_EQ(root.ComponentCount(), 4096);
  root.DestroyComponents();
  try {
    ReadComponentFromText(&root, text(4097));
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("Too many components"), std::string::npos) << e.what();
  }
  EXPECT_EQ(root.ComponentCount(), 0);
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
  EXPECT_EQ(second->Name(), "Form1_1");
  EXPECT_THROW(CreateComponentFromText("object Form1: TNoSuch\nend\n", &owner), EReadError);
  // Found by the fuzz target: a block inheriting a component made earlier by the same read.
  EXPECT_THROW(CreateComponentFromText("object R: TTestRoot\n  object C: TTestItem\n    inline D: TTestItem\n"
                                       "    end\n    inline D: TTestItem\n    end\n  end\n  Nope = 1\nend\n",
                                       &owner),
               EReadError);
  EXPECT_EQ(owner.ComponentCount(), 2);
  owner.DestroyComponents();
}

TEST_F(Streaming, ResourcesAreFoundByUpperCaseClassName) {
  RegisterFormResource("TTestRoot2", "object Form1: TTestRoot2\n  Caption = 'from resource'\nend\n");
  ASSERT_NE(FindFormResource("ttestroot2"), nullptr);
  EXPECT_EQ(FindFormResource("TNOSUCH"), nullptr);
  TTestRoot2 root(nullptr);
  EXPECT_TRUE(ReadComponentRes(&root));
  EXPECT_EQ(root.caption, "from resource");
  TTestRoot plain(nullptr);
  EXPECT_FALSE(ReadComponentRes(&plain));

  RegisterFormResource("TTESTROOT2", "object Form1: TTestRoot2\n  Caption = x\nend\n");
  TTestRoot2 broken(nullptr);
  try {
    ReadComponentRes(&broken);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "TTESTROOT2(2): Invalid property value (Caption)");
  }
  RegisterFormResource("TTestRoot2", "object Form1: TTestRoot2\nend\n");
}

// ----------------------------------------------------------------------------------------------
// Writer.

TEST_F(Streaming, WriterStoresNonDefaultsAndAlwaysThoseWithoutADefault) {
  TTestRoot root(nullptr);
  root.SetName("Form1");
  auto* item = new TTestItem(&root);
  item->SetName("Item1");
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

  item->count = 0;
  item->width = 11;
  item->caption = "It's\r\n\tok\x80";
  item->active = true;
  item->visible = false;
  item->shape = 2;
  item->styles = 5;
  item->color = clRed;
  item->back = 12910591;
  item->charset = 238;
  item->sub.label = "x";
  item->sub.size = 12;
  item->items.Add("a'b");
  item->items.Add("");
  for (int i = 0; i < 40; ++i) item->data.push_back(std::uint8_t(i * 7));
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
  for (int i = 0; i < 150; ++i) longText += char('a' + i % 26);
  root.caption = longText;
  const std::string text = WriteComponentToText(&root);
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
  b->count = INT32_MIN;
  b->ratio = -0.0;
  b->back = TColor(0x7FFFFFFF);

  const std::string first = WriteComponentToText(&root);
  TComponent* copy = CreateComponentFromText(first, nullptr, "copy");
  auto* r = dynamic_cast<TTestRoot*>(copy);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(WriteComponentToText(copy), first);
  ASSERT_TRUE(r->Item1 && r->Item2);
  EXPECT_EQ(r->caption, root.caption);
  EXPECT_EQ(r->Item1->caption, a->caption);
  EXPECT_EQ(r->Item1->ratio, a->ratio);
  EXPECT_EQ(r->Item1->data, a->data);
  EXPECT_EQ(r->Item1->styles, 7);
  EXPECT_EQ(r->Item1->back, clNone);
  EXPECT_EQ(r->Item2->count, INT32_MIN);
  EXPECT_TRUE(std::signbit(r->Item2->ratio));
  EXPECT_EQ(r->Item2->back, 0x7FFFFFFF);
  r->Item1->OnClick(r->Item1);
  EXPECT_EQ(r->clicks, 1);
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

    TBitmap* bitmap = holder->picture.Bitmap();
    bitmap->SetSize(5, 3);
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
    EXPECT_EQ(text.find('\n', first) - first, 6u + 64u) << text;

    std::unique_ptr<TComponent> copy(CreateComponentFromText(text, nullptr, "copy"));
    auto* read = dynamic_cast<TTestHolder*>(copy->FindComponent("NimbH"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->font.Name(), "Arial");
    EXPECT_EQ(read->font.Charset(), 238);
    EXPECT_EQ(read->font.Style(), (TFontStyles{fsBold, fsStrikeOut}));
    auto* readBitmap = dynamic_cast<TBitmap*>(read->picture.Graphic());
    ASSERT_NE(readBitmap, nullptr);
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
      EXPECT_EQ(std::string(e.what()).rfind("pic.dfm(3): ", 0), 0u) << e.what();
    }
    EXPECT_EQ(broken.ComponentCount(), 0);
  }
  EXPECT_EQ(gdi::LiveObjectCount(), gdiBefore);
}

}  // namespace
