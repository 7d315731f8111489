// Colours, fonts, pens and brushes, and their property tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nimbhint/vcl.h"

using namespace vcl;

namespace {

// Pins down the graphics objects: how fonts convert between points and pixels, when changes are
// announced, when native handles are made and released, and how colours and charsets map to names.
// It also checks the property tables, through which generic code reads and writes the same values;
// PropNames collects the names in one class's table for that. Each test builds its own objects and
// shares none with the others.
std::vector<std::string> PropNames(TClass cls) {
  std::vector<std::string> names;
  for (const TPropInfo* p : cls->AllProps()) names.push_back(p->name);
  return names;
}

}  // namespace

TEST(GraphicsFont, SizeAndHeightConvertAt96PixelsPerInch) {
  struct Case {
    int points, height;
  };
  // Negative heights are character heights; positive ones are cell heights and read back as
  // negative sizes.
  const Case cases[] = {{8, -11},  {10, -13}, {16, -21}, {12, -16}, {9, -12},
                        {72, -96}, {1, -1},   {-12, 16}, {-8, 11},  {-10, 13}};
  // A height is -points * 96 / 72 to the nearest integer: 10 points give 13.33, so -13, and back
  // 13 * 72 / 96 = 9.75 gives 10. Cutting off the fraction would return 9.
  for (const Case& c : cases) {
    TFont f;
    f.SetSize(c.points);
    EXPECT_EQ(f.Height(), c.height) << "SetSize(" << c.points << ")";
    f.SetHeight(c.height);
    EXPECT_EQ(f.Size(), c.points) << "SetHeight(" << c.height << ")";
  }
  TFont f;
  f.SetHeight(0);
  EXPECT_EQ(f.Size(), 0);
}

TEST(GraphicsFont, NewFontDefaults) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
  EXPECT_TRUE(f.Style().Empty());
  EXPECT_EQ(f.Pitch(), fpDefault);
  EXPECT_EQ(f.PixelsPerInch(), 96);
}

TEST(GraphicsFont, AssignCopiesEveryAttributeAndKeepsTheSizeAcrossResolutions) {
  TFont a;
  a.SetName("Arial");
  a.SetHeight(-21);
  a.SetStyle({fsBold, fsUnderline});
  a.SetCharset(SYMBOL_CHARSET);
  a.SetColor(clMaroon);
  a.SetPitch(fpFixed);
  TFont b;
  int changes = 0;
  // The handler counts announcements: copying six changed attributes must raise one change, not
  // six.
  b.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  b.Assign(&a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.Name(), "Arial");
  EXPECT_EQ(b.Height(), -21);
  EXPECT_EQ(b.Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(b.Charset(), SYMBOL_CHARSET);
  EXPECT_EQ(b.Color(), clMaroon);
  EXPECT_EQ(b.Pitch(), fpFixed);

  TFont large;
  // Assign carries the point size, not the pixel height. -21 at 96 pixels per inch is 16 points,
  // and 16 * 120 / 72 = 26.67 gives -27.
  large.SetPixelsPerInch(120);
  large.Assign(&a);  // 16 points at 120 ppi
  EXPECT_EQ(large.Size(), 16);
  EXPECT_EQ(large.Height(), -27);
}

TEST(GraphicsFont, WritesOfTheCurrentValueAnnounceNothing) {
  TFont f;
  int changes = 0;
  f.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  f.SetName("MS Sans Serif");
  f.SetHeight(-11);
  f.SetSize(8);
  f.SetColor(clWindowText);
  f.SetStyle({});
  f.SetCharset(DEFAULT_CHARSET);
  f.SetPitch(fpDefault);
  EXPECT_EQ(changes, 0);
  f.SetSize(10);
  f.SetColor(clRed);
  f.SetStyle({fsItalic});
  EXPECT_EQ(changes, 3);
}

TEST(GraphicsFont, LogicalFontCarriesTheAttributes) {
  TFont f;
  f.SetName("Arial");
  f.SetHeight(-13);
  f.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
  f.SetCharset(ANSI_CHARSET);
  f.SetPitch(fpFixed);
  gdi::LOGFONTA lf = f.LogFont();
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfWeight, gdi::FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfCharSet, gdi::ANSI_CHARSET);
  EXPECT_EQ(lf.lfPitchAndFamily, gdi::FIXED_PITCH);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  f.SetStyle({});
  EXPECT_EQ(f.LogFont().lfWeight, gdi::FW_NORMAL);
  f.SetName(std::string(40, 'x'));  // the face name is cut to fit
  // One place of LF_FACESIZE is kept for the terminating null, so the name is one character
  // shorter.
  EXPECT_EQ(std::string(f.LogFont().lfFaceName), std::string(gdi::LF_FACESIZE - 1, 'x'));
}

TEST(GraphicsObjects, HandlesAreRemadeAfterChangesWithoutLeaking) {
  const std::size_t before = gdi::LiveObjectCount();
  {
    TFont font;
    TPen pen;
    TBrush brush;
    ASSERT_NE(font.Handle(), nullptr);
    ASSERT_NE(pen.Handle(), nullptr);
    ASSERT_NE(brush.Handle(), nullptr);
    // Without a change the handle is kept, so two reads give the same one.
    EXPECT_EQ(font.Handle(), font.Handle());
    for (int i = 0; i < 5; ++i) {
      // Each round sets values that differ from the current ones, and reading Handle afterwards
      // makes the new object. The old one must be released, or the count would grow by three a
      // round instead of staying at three.
      font.SetSize(9 + i);
      pen.SetWidth(2 + i);
      brush.SetColor(RGB(std::uint8_t(i), 0, 0));
      font.Handle();
      pen.Handle();
      brush.Handle();
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before + 3);
  }
  EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST(GraphicsBrush, SettingTheColourMakesAClearBrushSolid) {
  TBrush b;
  EXPECT_EQ(b.Color(), clWhite);
  EXPECT_EQ(b.Style(), bsSolid);
  b.SetStyle(bsClear);
  EXPECT_EQ(b.Handle(), gdi::GetStockObject(gdi::NULL_BRUSH));
  int changes = 0;
  // Attached after the switch to bsClear, so only the colour writes below are counted. The second
  // white write meets a solid brush and changes nothing.
  b.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  b.SetColor(clWhite);  // the same colour still switches the style
  EXPECT_EQ(b.Style(), bsSolid);
  EXPECT_EQ(changes, 1);
  EXPECT_NE(b.Handle(), gdi::GetStockObject(gdi::NULL_BRUSH));
  b.SetColor(clWhite);
  EXPECT_EQ(changes, 1);
  b.SetColor(clRed);
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_EQ(changes, 2);
}

TEST(GraphicsPen, DefaultsAndAssign) {
  TPen p;
  EXPECT_EQ(p.Color(), clBlack);
  EXPECT_EQ(p.Width(), 1);
  EXPECT_EQ(p.Style(), psSolid);
  EXPECT_EQ(p.Mode(), pmCopy);
  TPen q;
  // None of the four values is a default, so a check fails if Assign skips its attribute.
  q.SetColor(clBlue);
  q.SetWidth(3);
  q.SetStyle(psClear);
  q.SetMode(pmXor);
  p.Assign(&q);
  EXPECT_EQ(p.Color(), clBlue);
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(p.Style(), psClear);
  EXPECT_EQ(p.Mode(), pmXor);
}

TEST(GraphicsColor, SystemColoursResolveThroughThePlatformTable) {
  for (int i = 0; i <= 30; ++i) {
    // The Windows headers name no system colour for index 25.
    if (i == 25) continue;
    EXPECT_EQ(ColorToRGB(SysColor(i)), TColor(gdi::GetSysColor(i))) << "index " << i;
  }
  EXPECT_EQ(ColorToRGB(clInfoBk), TColor(gdi::GetSysColor(gdi::COLOR_INFOBK)));
  EXPECT_EQ(ColorToRGB(clWindowText), TColor(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT)));
  // Only the low byte names the index.
  EXPECT_EQ(ColorToRGB(TColor(0x80FFFF0F)), TColor(gdi::GetSysColor(15)));
  // Values that are not system colours pass through unchanged, clNone and clDefault included.
  for (TColor plain : {clBlack, clMaroon, clWhite, TColor(0x00FFFF80), TColor(12910591), clNone, clDefault})
    EXPECT_EQ(ColorToRGB(plain), plain);
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
  EXPECT_EQ(GetRValue(0x563412), 0x12);
  EXPECT_EQ(GetGValue(0x563412), 0x34);
  // The top byte marks a system colour and must not leak into blue, which is bits 16 to 23.
  EXPECT_EQ(GetBValue(TColor(0x80563412)), 0x56);
}

TEST(GraphicsColor, IdentifiersRoundTripAndAliasesOnlyRead) {
  std::size_t count = 0;
  for (const char* name : ColorIdents()) {
    TColor c = 0;
    ASSERT_TRUE(IdentToColor(name, c)) << name;
    std::string back;
    ASSERT_TRUE(ColorToIdent(c, back)) << name;
    EXPECT_EQ(back, name);
    ++count;
  }
  // A fixed count: adding an identifier to the table means changing this number.
  EXPECT_EQ(count, 52u);
  std::string ident;
  EXPECT_TRUE(ColorToIdent(clMaroon, ident));
  EXPECT_EQ(ident, "clMaroon");
  // clLtGray has the same value as clSilver, and only the latter name is used for writing.
  EXPECT_TRUE(ColorToIdent(clLtGray, ident));
  EXPECT_EQ(ident, "clSilver");
  EXPECT_TRUE(ColorToIdent(clInfoBk, ident));
  EXPECT_EQ(ident, "clInfoBk");
  EXPECT_FALSE(ColorToIdent(12910591, ident));
  TColor c = 0;
  EXPECT_TRUE(IdentToColor("CLLTGRAY", c));
  EXPECT_EQ(c, clSilver);
  EXPECT_TRUE(IdentToColor("cldkgray", c));
  EXPECT_EQ(c, clGray);
  EXPECT_FALSE(IdentToColor("clPink", c));
}

TEST(GraphicsColor, CharsetIdentifiers) {
  std::string ident;
  ASSERT_TRUE(CharsetToIdent(DEFAULT_CHARSET, ident));
  EXPECT_EQ(ident, "DEFAULT_CHARSET");
  ASSERT_TRUE(CharsetToIdent(238, ident));
  EXPECT_EQ(ident, "EASTEUROPE_CHARSET");
  EXPECT_FALSE(CharsetToIdent(3, ident));
  // Starts at -1 so that the expected 0 can only come from the call.
  int cs = -1;
  ASSERT_TRUE(IdentToCharset("ansi_charset", cs));
  EXPECT_EQ(cs, 0);
  EXPECT_FALSE(IdentToCharset("KLINGON_CHARSET", cs));
}

TEST(GraphicsTypeInfo, FontPenAndBrushTables) {
  // The names come sorted. PixelsPerInch is a member of the font but not of its table.
  EXPECT_EQ(PropNames(&TFont::StaticClass()),
            (std::vector<std::string>{"Charset", "Color", "Height", "Name", "Pitch", "Size", "Style"}));
  EXPECT_EQ(PropNames(&TPen::StaticClass()), (std::vector<std::string>{"Color", "Mode", "Style", "Width"}));
  EXPECT_EQ(PropNames(&TBrush::StaticClass()), (std::vector<std::string>{"Color", "Style"}));

  const TClassInfo& fc = TFont::StaticClass();
  TFont f;
  EXPECT_EQ(fc.FindProp("Charset")->kind, TPropKind::Charset);
  EXPECT_EQ(fc.FindProp("Color")->kind, TPropKind::Color);
  // Looked up in lower case: property names are matched without regard to case.
  const TPropInfo* size = fc.FindProp("size");
  ASSERT_TRUE(size->stored);
  // Size is worked out from Height, so it is marked as not stored and the same value is not
  // written twice.
  EXPECT_FALSE(size->stored(&f));
  const TPropInfo* pitch = fc.FindProp("Pitch");
  EXPECT_TRUE(pitch->hasDefault);
  EXPECT_EQ(pitch->defaultValue, fpDefault);
  ASSERT_EQ(pitch->enumNames.size(), 3u);
  EXPECT_STREQ(pitch->enumNames[2], "fpFixed");
  const TPropInfo* style = fc.FindProp("Style");
  EXPECT_EQ(style->kind, TPropKind::Set);
  ASSERT_EQ(style->enumNames.size(), 4u);
  EXPECT_STREQ(style->enumNames[3], "fsStrikeOut");
  EXPECT_FALSE(style->hasDefault);
  EXPECT_FALSE(fc.FindProp("Color")->hasDefault);

  // The accessors reach the object.
  fc.FindProp("Height")->setOrd(&f, -13);
  // Height and Size share one value: 13 * 72 / 96 = 9.75, so 10.
  EXPECT_EQ(size->getOrd(&f), 10);
  // A set travels as a bit mask with one bit per enum value: fsBold is bit 0 and fsStrikeOut bit
  // 3, so the mask is 1 + 8 = 9.
  style->setOrd(&f, 1 << fsBold | 1 << fsStrikeOut);
  EXPECT_EQ(f.Style(), (TFontStyles{fsBold, fsStrikeOut}));
  fc.FindProp("Name")->setStr(&f, "Arial");
  EXPECT_EQ(fc.FindProp("Name")->getStr(&f), "Arial");
  fc.FindProp("Charset")->setOrd(&f, 2);
  EXPECT_EQ(f.Charset(), SYMBOL_CHARSET);

  TPen p;
  const TPropInfo* mode = TPen::StaticClass().FindProp("Mode");
  EXPECT_EQ(mode->defaultValue, pmCopy);
  mode->setOrd(&p, pmXor);
  EXPECT_EQ(p.Mode(), pmXor);
  // enumNames is indexed by the enum value itself, so the order of the names must follow the enum.
  EXPECT_STREQ(mode->enumNames[pmNotXor], "pmNotXor");
  EXPECT_EQ(TPen::StaticClass().FindProp("Width")->defaultValue, 1);
  TBrush b;
  const TPropInfo* bstyle = TBrush::StaticClass().FindProp("Style");
  EXPECT_STREQ(bstyle->enumNames[bsClear], "bsClear");
  bstyle->setOrd(&b, bsClear);
  EXPECT_EQ(b.Style(), bsClear);
  EXPECT_EQ(TBrush::StaticClass().FindProp("Color")->defaultValue, clWhite);
}

TEST(GraphicsGeometry, RectHelpers) {
  const TRect r = Rect(1, 2, 4, 6);
  // Left and top edges belong to the rectangle, right and bottom do not: for 1, 2, 4, 6 the last
  // point inside is 3, 5.
  EXPECT_TRUE(PtInRect(r, Point(1, 2)));
  EXPECT_TRUE(PtInRect(r, Point(3, 5)));
  EXPECT_FALSE(PtInRect(r, Point(4, 2)));
  EXPECT_FALSE(PtInRect(r, Point(1, 6)));
  EXPECT_FALSE(PtInRect(r, Point(0, 3)));
  // Bounds takes a width and a height: 1 + 3 = 4 and 2 + 4 = 6.
  EXPECT_EQ(Bounds(1, 2, 3, 4), Rect(1, 2, 4, 6));
  TRect m = r;
  EXPECT_TRUE(OffsetRect(m, -2, 3));
  EXPECT_EQ(m, Rect(-1, 5, 2, 9));
  EXPECT_EQ(m.Width(), 3);
  EXPECT_EQ(m.Height(), 4);
  EXPECT_EQ(TRect::From(m.ToRECT()), m);
}
