// The property-table builders for component writers: values reach the getters and setters with
// the right conversions, and the stored and default markers reach the writer.
#include <gtest/gtest.h>

#include <string>

#include "nimbhint/vcl.h"
#include "nimbhint/vcl/published.h"

using namespace vcl;
using namespace vcl::published;

namespace {

enum TGauge : std::uint8_t { gaLow, gaMid, gaHigh };
// Indexed by ordinal, so the order must follow TGauge: gaMid is 1 and names entry 1.
constexpr const char* kGaugeNames[] = {"gaLow", "gaMid", "gaHigh"};
// One name per bit, lowest first: fsBold is bit 0 and fsUnderline is bit 2.
constexpr const char* kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// Keeps one property in a base class on purpose: &TWidget::Linked has the type of a pointer to a
// member of TBase, which the builders must accept for a TWidget as well.
class TBase : public TComponent {
 public:
  using TComponent::TComponent;
  bool Linked() const { return linked_; }
  void SetLinked(bool v) { linked_ = v; }

 private:
  bool linked_ = false;
};

// Supplies the members the builders are pointed at. Font and FontPtr return the same object in the
// two forms that ObjProp accepts, and OnPoke is a public field because EventProp takes a pointer
// to the member itself.
class TWidget : public TBase {
 public:
  using TBase::TBase;
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }
  TGauge Gauge() const { return gauge_; }
  void SetGauge(TGauge v) { gauge_ = v; }
  TFontStyles Styles() const { return styles_; }
  void SetStyles(TFontStyles v) { styles_ = v; }
  const std::string& Label() const { return label_; }
  void SetLabel(const std::string& v) { label_ = v; }
  TFont& Font() { return font_; }
  TFont* FontPtr() { return &font_; }
  TNotifyEvent OnPoke;

 private:
  int count_ = 0;
  TGauge gauge_ = gaLow;
  TFontStyles styles_;
  std::string label_;
  TFont font_;
};

TEST(PublishedProps, OrdinalsConvertBothWays) {
  TWidget w(nullptr);
  // The accessors are handed a plain TObject and have to find their way back to TWidget.
  TObject* o = &w;

  const TPropInfo count = IntProp("Count", &TWidget::Count, &TWidget::SetCount);
  count.setOrd(o, -7);
  EXPECT_EQ(w.Count(), -7);
  EXPECT_EQ(count.getOrd(o), -7);
  EXPECT_EQ(count.kind, TPropKind::Integer);

  // A member of the base class reads and writes the base part of the object.
  const TPropInfo linked = BoolProp("Linked", &TWidget::Linked, &TWidget::SetLinked);
  linked.setOrd(o, 2);  // any non-zero ordinal is True
  EXPECT_TRUE(w.Linked());
  EXPECT_EQ(linked.getOrd(o), 1);
  linked.setOrd(o, 0);
  EXPECT_FALSE(w.Linked());

  const TPropInfo gauge = EnumProp("Gauge", kGaugeNames, &TWidget::Gauge, &TWidget::SetGauge);
  gauge.setOrd(o, gaHigh);
  EXPECT_EQ(w.Gauge(), gaHigh);
  EXPECT_EQ(gauge.getOrd(o), 2);
  ASSERT_EQ(gauge.enumNames.size(), 3u);
  EXPECT_STREQ(gauge.enumNames[1], "gaMid");

  // A set travels as its bit mask.
  const TPropInfo styles = SetProp("Styles", kStyleNames, &TWidget::Styles, &TWidget::SetStyles);
  // 0b0101 sets bits 0 and 2, bold and underline, and leaves out italic at bit 1.
  styles.setOrd(o, 0b0101);
  EXPECT_TRUE(w.Styles().Contains(fsBold));
  EXPECT_FALSE(w.Styles().Contains(fsItalic));
  EXPECT_TRUE(w.Styles().Contains(fsUnderline));
  EXPECT_EQ(styles.getOrd(o), 0b0101);
  EXPECT_EQ(styles.kind, TPropKind::Set);
}

TEST(PublishedProps, StringsObjectsAndEvents) {
  TWidget w(nullptr);
  TObject* o = &w;

  const TPropInfo label = StrProp("Label", &TWidget::Label, &TWidget::SetLabel);
  // 0xE9 alone is not valid UTF-8; the accessors must hand the byte through unchanged.
  label.setStr(o, "caf\xE9");
  EXPECT_EQ(w.Label(), "caf\xE9");
  EXPECT_EQ(label.getStr(o), "caf\xE9");

  // A getter returning a reference and one returning a pointer name the same sub-object.
  EXPECT_EQ(ObjProp("Font", TPropKind::Class, &TWidget::Font).getObj(o), &w.Font());
  EXPECT_EQ(ObjProp("Font", TPropKind::Class, &TWidget::FontPtr).getObj(o), &w.Font());

  EXPECT_EQ(EventProp("OnPoke", &TWidget::OnPoke).event(o), &w.OnPoke);
}

TEST(PublishedProps, StoredAndDefaultMarkers) {
  TWidget w(nullptr);
  TObject* o = &w;
  const TPropInfo count = IntProp("Count", &TWidget::Count, &TWidget::SetCount);

  EXPECT_FALSE(count.hasDefault);
  EXPECT_FALSE(count.stored);
  // The marker goes on the returned copy; count itself stays without one and serves the later
  // lines.
  const TPropInfo withDefault = WithDefault(count, 3);
  EXPECT_TRUE(withDefault.hasDefault);
  EXPECT_EQ(withDefault.defaultValue, 3);

  // The condition is asked at each call, not when the marker is made, so the same three entries
  // change their answer once the widget is linked and its count is 1. A condition may be a getter
  // or a function taking the object.
  const TPropInfo unlessLinked = StoredUnless(count, &TWidget::Linked);
  const TPropInfo whenLinked = StoredWhen(count, &TWidget::Linked);
  const TPropInfo whenPositive =
      StoredWhen(count, [](TObject* x) { return static_cast<TWidget*>(x)->Count() > 0; });
  EXPECT_TRUE(unlessLinked.stored(o));
  EXPECT_FALSE(whenLinked.stored(o));
  EXPECT_FALSE(whenPositive.stored(o));
  w.SetLinked(true);
  w.SetCount(1);
  EXPECT_FALSE(unlessLinked.stored(o));
  EXPECT_TRUE(whenLinked.stored(o));
  EXPECT_TRUE(whenPositive.stored(o));

  EXPECT_FALSE(NotStored(count).stored(o));
  // The accessors survive the markers.
  NotStored(count).setOrd(o, 9);
  EXPECT_EQ(w.Count(), 9);
}

}  // namespace
