// Fonts, metrics, measuring, TextOutA and DrawTextA.
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "dc_fixture.h"
#include "draw/text_internal.h"
#include "text_fixture.h"

namespace {

using namespace gdi;
using dctest::GdiTest;
using dctest::MemDC;
using texttest::Extent;
using texttest::LogFont;
using texttest::Metrics;
using texttest::Quoted;
using texttest::Selected;

// TEST_F takes its suite name from a class, so this empty one puts the font tests under "Fonts" on
// top of GdiTest's shared set-up. The last test of the file belongs to it too.
class Fonts : public GdiTest {};

TEST_F(Fonts, TheProjectsOwnConfigurationIsLoaded) {
  // getenv returns non-null for a variable that is set but blank, so merely defining it skips the
  // test. The comparison below holds only while nothing replaces the built-in configuration.
  if (std::getenv("NIMBHINT_FONTCONFIG")) GTEST_SKIP() << "NIMBHINT_FONTCONFIG overrides the configuration";
  EXPECT_EQ(detail::FontConfigInUse(), detail::kBuiltInFontConfigName);
}

TEST_F(Fonts, FaceNamesResolveToTheDocumentedFaces) {
  struct Case {
    const char* name;
    const char* family;
    bool trueType;
  };
  // "Arial" and "ARIAL" show that the lookup ignores case. An unknown name and an empty one both
  // end at the sans outline face, while the three names with `false` resolve to bitmap faces.
  const Case cases[] = {
      {"Arial", "Liberation Sans", true},
      {"ARIAL", "Liberation Sans", true},
      {"Times New Roman", "Liberation Serif", true},
      {"Courier New", "Liberation Mono", true},
      {"MS Sans Serif", "Helvetica", false},
      {"System", "Helvetica", false},
      {"Courier", "Courier", false},
      {"No Such Face At All", "Liberation Sans", true},
      {"", "Liberation Sans", true},
  };
  MemDC m(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Selected f(m.dc(), c.name, -13);
    char face[64] = {};
    ASSERT_TRUE(GetFontResolvedFace(f.font(), face, sizeof face));
    EXPECT_STREQ(face, c.family);
    const TEXTMETRICA tm = Metrics(m.dc());
    // The two bits must agree: both set for an outline face, both clear for a bitmap one.
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_TRUETYPE) != 0, c.trueType);
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_VECTOR) != 0, c.trueType);
  }
}

TEST_F(Fonts, ClassicFaceNamesAreTheNamesWithFacesOfTheirOwn) {
  // The vectors are compared element by element, so the alphabetical order is part of the
  // contract. "Courier" resolves to a face in the table above and still does not belong in this
  // list.
  const std::vector<std::string> want = {"Arial", "Courier New", "MS Sans Serif", "System",
                                         "Times New Roman"};
  EXPECT_EQ(ClassicFaceNames(), want);
}

TEST_F(Fonts, BadLogicalFonts) {
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
  // A face name filling all 32 bytes without a terminator.
  LOGFONTA lf = LogFont("", -12);
  // LogFont leaves a terminator in the last byte, and this overwrites it. Code that reads the name
  // must stop at LF_FACESIZE instead of searching for a NUL. No installed face has such a name, so
  // the fallback face is expected below.
  std::memset(lf.lfFaceName, 'A', LF_FACESIZE);
  MemDC m(4, 4);
  {
    Selected f(m.dc(), lf);
    char face[8] = {};
    ASSERT_TRUE(GetFontResolvedFace(f.font(), face, sizeof face));
    EXPECT_STREQ(face, "Liberat");  // truncated to the buffer
    // With size 0 there is no room even for the terminator, so the call has to fail instead of
    // reporting an empty name.
    EXPECT_FALSE(GetFontResolvedFace(f.font(), face, 0));
  }
  // Absurd heights are limited instead of allocating huge glyphs.
  for (LONG h : {LONG(INT_MIN), LONG(-1000000), LONG(1000000), LONG(INT_MAX)}) {
    SCOPED_TRACE(h);
    Selected f(m.dc(), "Arial", h);
    const TEXTMETRICA tm = Metrics(m.dc());
    // INT_MIN cannot be negated as an int, so the limit has to be applied without simply flipping
    // the sign. Both signs must end in the same range: still large, above 100, but at most 1400
    // pixels.
    EXPECT_GT(tm.tmHeight, 100);
    EXPECT_LE(tm.tmHeight, 1400);
    EXPECT_TRUE(TextOutA(m.dc(), 0, 0, "W", 1));
  }
  EXPECT_FALSE(GetFontResolvedFace(nullptr, nullptr, 0));
  EXPECT_FALSE(GetTextMetricsA(nullptr, nullptr));
}

TEST_F(Fonts, MetricsHangTogether) {
  struct Case {
    const char* name;
    LONG height, weight;
    bool italic;
  };
  // The sign of the height chooses what it measures: negative asks for an em height, positive for
  // a cell height, and zero leaves the size to the library. The rows mix these with weight, slant
  // and both kinds of face.
  const Case cases[] = {
      {"Arial", -11, FW_NORMAL, false},        {"Arial", -16, FW_BOLD, false},
      {"Arial", -21, FW_BOLD, true},           {"Arial", 16, FW_NORMAL, false},
      {"Arial", 0, FW_NORMAL, false},          {"Times New Roman", -13, FW_NORMAL, true},
      {"Times New Roman", 20, FW_BOLD, false}, {"Courier New", -12, FW_NORMAL, false},
      {"Courier New", 30, FW_BOLD, true},      {"MS Sans Serif", -11, FW_NORMAL, false},
      {"MS Sans Serif", 16, FW_BOLD, false},   {"System", 0, FW_NORMAL, false},
  };
  MemDC m(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.height << " " << c.weight
                                    << (c.italic ? " italic" : ""));
    Selected f(m.dc(), c.name, c.height, c.weight, c.italic);
    const TEXTMETRICA tm = Metrics(m.dc());
    const bool trueType = tm.tmPitchAndFamily & TMPF_TRUETYPE;
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAscent, 0);
    EXPECT_GT(tm.tmDescent, 0);
    EXPECT_GE(tm.tmInternalLeading, 0);
    // Bitmap faces are left out here and below because they can only offer the sizes of their
    // strikes, so they may miss the requested height. RasterFacesTakeTheNearestStrike covers them.
    if (trueType && c.height < 0) {
      // The em is the cell without its internal leading. For Arial at -11 the cell is 13 and the
      // leading 2, which gives back 11.
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
    }
    if (trueType && c.height > 0) {
      EXPECT_EQ(tm.tmHeight, c.height);
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    // Both sides are reduced to "bold or not", so a face may report a somewhat different weight
    // from the one requested. System counts as bold even though its row asks for FW_NORMAL.
    EXPECT_EQ(tm.tmWeight >= 600, c.weight >= 600 || std::string(c.name) == "System");
    EXPECT_EQ(tm.tmItalic != 0, c.italic);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    // Windows' inverted bit: set for variable pitch.
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, std::string(c.name) == "Courier New");
  }
}

TEST_F(Fonts, ArialAtElevenPixelsHasAThirteenPixelCell) {
  MemDC m(4, 4);
  Selected f(m.dc(), "Arial", -11);
  const TEXTMETRICA tm = Metrics(m.dc());
  // These numbers fix the whole layout: ascent 10 leaves a descent of 3 in a cell of 13, and 13
  // less the leading of 2 is the requested em of 11.
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAscent, 10);
  EXPECT_EQ(tm.tmInternalLeading, 2);
}

TEST_F(Fonts, RasterFacesTakeTheNearestStrike) {
  // Helvetica strikes: em 8, 10, 12, 14, 18, 24 with cells 10, 12, 14, 16, 21, 27.
  struct Case {
    const char* name;
    LONG height;
    LONG em, cell;
  };
  // Negative heights are matched against the em sizes, positive ones against the cells. -11 lies
  // one pixel from both 10 and 12; 20 lies nearer to cell 21 than to 16, so it takes em 18.
  // Requests beyond the ends, -4 and -100, get the smallest and the largest strike. Zero gives
  // System its 14 pixel em.
  const Case cases[] = {
      {"MS Sans Serif", -11, 12, 14},  // a tie goes to the larger strike
      {"MS Sans Serif", -12, 12, 14}, {"MS Sans Serif", -4, 8, 10},  {"MS Sans Serif", -100, 24, 27},
      {"MS Sans Serif", 16, 14, 16},  {"MS Sans Serif", 20, 18, 21}, {"System", 0, 14, 16},
      {"System", -18, 18, 21},
  };
  MemDC m(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.height);
    Selected f(m.dc(), c.name, c.height);
    const TEXTMETRICA tm = Metrics(m.dc());
    EXPECT_EQ(tm.tmHeight, c.cell);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.em);
  }
}

TEST_F(Fonts, NoFontAndTheStockSystemFontUseTheSystemFace) {
  MemDC m(4, 4);
  // Measured before anything is selected, so this is what a fresh DC uses: the same bitmap face,
  // bold, with the 16 pixel cell that System has at height 0.
  const TEXTMETRICA none = Metrics(m.dc());
  EXPECT_EQ(none.tmPitchAndFamily & TMPF_TRUETYPE, 0);
  EXPECT_GE(none.tmWeight, FW_BOLD);
  EXPECT_EQ(none.tmHeight, 16);
  HGDIOBJ old = SelectObject(m.dc(), GetStockObject(SYSTEM_FONT));
  const TEXTMETRICA stock = Metrics(m.dc());
  // The DC gets its original object back before it is destroyed. The stock font is not deleted,
  // since stock objects belong to the system and not to the caller.
  SelectObject(m.dc(), old);
  EXPECT_EQ(stock.tmHeight, none.tmHeight);
  EXPECT_EQ(stock.tmPitchAndFamily, none.tmPitchAndFamily);
}

TEST_F(Fonts, ConfigurationFilesThatDoNotLoadAreReported) {
  std::string error;
  EXPECT_EQ(detail::LoadFontConfigFile("/nonexistent/fonts.conf", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/fonts.conf"), std::string::npos) << error;

  const std::string broken = std::string(NIMBHINT_BINARY_DIR) + "/text_test_broken_fonts.conf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream(broken) << "<fontconfig><dir>unterminated";
  // Cleared before each load, so that the search below cannot succeed on text left over from the
  // previous failure.
  error.clear();
  EXPECT_EQ(detail::LoadFontConfigFile(broken, &error), nullptr);
  EXPECT_NE(error.find(broken), std::string::npos) << error;

  // This file is well-formed XML but names a directory that does not exist. It reaches a later
  // failure than the broken file does, and the message has to tell the two apart.
  const std::string empty = std::string(NIMBHINT_BINARY_DIR) + "/text_test_empty_fonts.conf";
  std::ofstream(empty) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/nonexistent/fonts</dir></fontconfig>\n";
  error.clear();
  EXPECT_EQ(detail::LoadFontConfigFile(empty, &error), nullptr);
  EXPECT_NE(error.find("no fonts"), std::string::npos) << error;
  // The checks above are EXPECTs, which carry on after a failure, so the files are removed in that
  // case as well.
  std::remove(broken.c_str());
  std::remove(empty.c_str());

  error.clear();
  // Text loaded from memory has no path, so the label passed first takes its place at the start of
  // the message.
  EXPECT_EQ(detail::LoadFontConfigText("in memory", "<fontconfig><dir>unterminated", &error), nullptr);
  EXPECT_NE(error.find("in memory: is not a valid"), std::string::npos) << error;
}

class Measure : public GdiTest {};

TEST_F(Measure, ExtentIsTheSumOfTheAdvancesAndCountsNuls) {
  MemDC m(4, 4);
  for (const char* face : {"Arial", "Times New Roman", "MS Sans Serif"}) {
    SCOPED_TRACE(face);
    Selected f(m.dc(), face, -15);
    const TEXTMETRICA tm = Metrics(m.dc());
    // The explicit length of 16 keeps the NUL and the "!" after it. Built from the literal alone,
    // the string would end after "world" with 14 characters.
    const std::string text("Hello, \x80 world\0!", 16);
    LONG sum = 0;
    // Equality with this sum means that characters advance by whole pixels and that neighbours do
    // not change each other's advance, so there is no kerning. Callers can then add up the widths
    // of pieces, as PenAdvancesByWholePixelAdvances does.
    for (char c : text) sum += Extent(m.dc(), std::string_view(&c, 1)).cx;
    const SIZE all = Extent(m.dc(), text);
    EXPECT_EQ(all.cx, sum);
    EXPECT_EQ(all.cy, tm.tmHeight);
    // The NUL is a character with the missing glyph's width; the count, not the NUL, ends the text.
    EXPECT_GT(Extent(m.dc(), std::string_view("\0", 1)).cx, 0);
    EXPECT_EQ(Extent(m.dc(), std::string_view("A\0B", 3)).cx,
              Extent(m.dc(), "A").cx + Extent(m.dc(), std::string_view("\0", 1)).cx + Extent(m.dc(), "B").cx);
    EXPECT_EQ(Extent(m.dc(), "").cx, 0);
    // Empty text has no width but keeps the height of the cell, so the height does not depend on
    // the characters.
    EXPECT_EQ(Extent(m.dc(), "").cy, tm.tmHeight);
  }
  SIZE s{};
  EXPECT_FALSE(GetTextExtentPoint32A(m.dc(), "abc", -1, &s));
  EXPECT_FALSE(GetTextExtentPoint32A(m.dc(), nullptr, 3, &s));
  EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "abc", 3, &s));
  EXPECT_FALSE(GetTextExtentPoint32A(m.dc(), "abc", 3, nullptr));
}

TEST_F(Measure, CodePage1252MapsToUnicode) {
  // Outside 0x80 to 0x9F the byte and the code point are equal. Inside that range most bytes map
  // elsewhere, such as 0x80 to the euro sign 0x20AC, while the unassigned 0x81 and 0x8D keep their
  // own value.
  const std::pair<unsigned, char32_t> table[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x91, 0x2018}, {0x96, 0x2013},
      {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (auto [byte, cp] : table)
    EXPECT_EQ(detail::Cp1252ToUnicode(static_cast<unsigned char>(byte)), cp) << byte;

  // The glyph drawn for a byte is the one the face maps its Unicode character to.
  MemDC m(4, 4);
  for (const char* face : {"Arial", "MS Sans Serif"}) {
    SCOPED_TRACE(face);
    Selected f(m.dc(), face, -16);
    std::shared_ptr<detail::FontFace> ff = detail::FaceOfFont(*detail::AsFont(f.font()));
    ASSERT_TRUE(ff);
    for (unsigned char byte : {0x80, 0x8A, 0x93, 0x99, 0xE9}) {
      const FT_UInt index = FT_Get_Char_Index(ff->ft, detail::Cp1252ToUnicode(byte));
      // Index 0 is the missing glyph. Without this check a face lacking the character could still
      // pass, because both sides would then measure the same placeholder.
      ASSERT_NE(index, 0u) << unsigned(byte);
      ASSERT_EQ(FT_Load_Glyph(ff->ft, index, ff->loadFlags), 0);
      // FreeType gives the advance in 64ths of a pixel. Adding 32 before the shift rounds to the
      // nearest pixel: 600 (9.375 pixels) gives 632 >> 6 = 9, and 610 (about 9.5) gives 642 >> 6 =
      // 10.
      EXPECT_EQ(Extent(m.dc(), std::string(1, char(byte))).cx, (ff->ft->glyph->advance.x + 32) >> 6)
          << unsigned(byte);
    }
  }
}

// Bounding box of the pixels that differ from `background`; empty when none do.
RECT InkBox(const MemDC& m, COLORREF background) {
  // The box starts inside out, so the first differing pixel replaces all four edges without a
  // special case.
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      if (m.at(x, y) != background) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        // Right and bottom are exclusive, as usual for a RECT. A single pixel at (4, 7) gives {4,
        // 7, 5, 8}.
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  // Still inside out means that no pixel differed. Returning a zeroed RECT gives callers one value
  // to compare with, as CalcRectTable does.
  if (box.left > box.right) return RECT{};
  return box;
}

class TextOut : public GdiTest {};

TEST_F(TextOut, OpaqueModeFillsTheCellsFirst) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  MemDC m(160, 40, red);
  Selected f(m.dc(), "Arial", -16);
  SetTextColor(m.dc(), RGB(0, 0, 0));
  SetBkColor(m.dc(), blue);
  SetBkMode(m.dc(), OPAQUE);
  const std::string text = "Hi there, go!";
  ASSERT_TRUE(TextOutA(m.dc(), 7, 5, text.data(), int(text.size())));
  const SIZE sz = Extent(m.dc(), text);
  const RECT cell{7, 5, 7 + sz.cx, 5 + sz.cy};
  int dark = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      const COLORREF c = m.at(x, y);
      const bool inCell = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
      if (!inCell) {
        // ASSERT leaves the test at the first wrong pixel. An EXPECT here could report thousands
        // of them for a single mistake.
        ASSERT_EQ(c, red) << "outside the cells at (" << x << "," << y << ")";
      } else {
        // Background blue or its blend with black: never any red left.
        ASSERT_EQ(GetRValue(c), 0) << "(" << x << "," << y << ") " << dctest::Hex(c);
        ASSERT_EQ(GetGValue(c), 0);
        // Black text over blue changes only the blue channel, so a value under 128 means that a
        // glyph covers more than half of the pixel. The count shows that text was drawn on top of
        // the filled cells.
        if (GetBValue(c) < 128) ++dark;
      }
    }
  EXPECT_GT(dark, 40);
}

TEST_F(TextOut, TransparentModeLeavesTheBackground) {
  const COLORREF red = RGB(255, 0, 0);
  MemDC m(160, 40, red);
  Selected f(m.dc(), "Arial", -16);
  SetTextColor(m.dc(), RGB(0, 0, 0));
  // The background colour is set although transparent mode must not use it. Blue occurs nowhere
  // else in the image, so any trace of it shows that the cells were filled.
  SetBkColor(m.dc(), RGB(0, 0, 255));
  SetBkMode(m.dc(), TRANSPARENT);
  const std::string text = "Hi there, go!";
  ASSERT_TRUE(TextOutA(m.dc(), 7, 5, text.data(), int(text.size())));
  const SIZE sz = Extent(m.dc(), text);
  // Black over red changes only the red channel, which makes it a measure of coverage: 255 is
  // untouched, 0 is fully covered, and anything between is a softened edge.
  int untouched = 0, partial = 0, full = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      const COLORREF c = m.at(x, y);
      ASSERT_EQ(GetGValue(c), 0) << "(" << x << "," << y << ")";
      ASSERT_EQ(GetBValue(c), 0) << "(" << x << "," << y << ") shows the background colour";
      const bool inCell = x >= 7 && x < 7 + sz.cx && y >= 5 && y < 5 + sz.cy;
      if (!inCell) {
        ASSERT_EQ(c, red) << "(" << x << "," << y << ")";
      }
      if (inCell && c == red) ++untouched;
      if (GetRValue(c) == 0) ++full;
      if (GetRValue(c) > 0 && GetRValue(c) < 255) ++partial;
    }
  EXPECT_GT(untouched, sz.cx * sz.cy / 2);
  EXPECT_GT(full, 20);
  EXPECT_GT(partial, 20) << "glyphs are anti-aliased";
}

TEST_F(TextOut, TheFirstCellsTopLeftIsAtThePoint) {
  const COLORREF white = RGB(255, 255, 255);
  for (const char* face : {"Arial", "Times New Roman", "MS Sans Serif"}) {
    SCOPED_TRACE(face);
    MemDC m(80, 60, white);
    Selected f(m.dc(), face, -20);
    SetBkMode(m.dc(), TRANSPARENT);
    const TEXTMETRICA tm = Metrics(m.dc());
    ASSERT_TRUE(TextOutA(m.dc(), 11, 9, "H", 1));
    // InkBox has an exclusive bottom edge, so a bottom of 9 + tmAscent means that the last row of
    // ink is the one just above the baseline. 'H' suits this because its feet are flat and do not
    // dip below the line.
    const RECT ink = InkBox(m, white);
    // 'H' stands on the baseline, y + tmAscent, inside its cell.
    EXPECT_EQ(ink.bottom, 9 + tm.tmAscent);
    EXPECT_GE(ink.top, 9);
    EXPECT_GE(ink.left, 11);
    EXPECT_LE(ink.right, 11 + Extent(m.dc(), "H").cx);
    EXPECT_GT(ink.bottom - ink.top, tm.tmAscent / 2);
  }
}

TEST_F(TextOut, PenAdvancesByWholePixelAdvances) {
  const COLORREF white = RGB(255, 255, 255);
  MemDC a(200, 30, white), b(200, 30, white);
  Selected fa(a.dc(), "Arial", -14), fb(b.dc(), "Arial", -14);
  // Both DCs need transparent mode. In opaque mode each later single-letter call would fill its
  // own cell and could cover ink that reaches in from the letter before.
  SetBkMode(a.dc(), TRANSPARENT);
  SetBkMode(b.dc(), TRANSPARENT);
  // Letters whose ink does not touch, so drawing them one by one paints the same pixels.
  const std::string text = "HIll MIll |nn|";
  ASSERT_TRUE(TextOutA(a.dc(), 3, 2, text.data(), int(text.size())));
  int x = 3;
  for (char c : text) {
    ASSERT_TRUE(TextOutA(b.dc(), x, 2, &c, 1));
    // The pen is moved by the measured width alone, so the test ties GetTextExtentPoint32A to the
    // positions that TextOutA uses within one call.
    x += Extent(b.dc(), std::string_view(&c, 1)).cx;
  }
  EXPECT_EQ(dctest::Mismatches(a, [&](int px, int py) { return b.at(px, py); }), "");
}

TEST_F(TextOut, ClipsToTheClipRegion) {
  const COLORREF white = RGB(255, 255, 255);
  MemDC m(120, 30, white);
  Selected f(m.dc(), "Arial", -20, FW_BOLD);
  dctest::Obj<HRGN> clip(CreateRectRgn(20, 0, 50, 14));
  SelectClipRgn(m.dc(), clip);
  SetBkColor(m.dc(), RGB(0, 255, 0));
  ASSERT_TRUE(TextOutA(m.dc(), 2, 2, "WWWWWW", 6));
  int inside = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      const bool in = x >= 20 && x < 50 && y < 14;
      if (!in) {
        ASSERT_EQ(m.at(x, y), white) << "(" << x << "," << y << ")";
      }
      if (in && m.at(x, y) != white) ++inside;
    }
  // The clip region has columns 20 to 49 and rows 0 to 13, but the text starts at row 2, which
  // leaves 30 columns and 12 rows. Pixels there are green, black or a blend of them, so none can
  // be mistaken for the white backdrop.
  EXPECT_EQ(inside, 30 * 12) << "opaque cells fill the whole clipped part";
}

TEST_F(TextOut, NonAntialiasedQualityPaintsOnlyTwoColours) {
  const COLORREF white = RGB(255, 255, 255);
  MemDC m(120, 30, white);
  LOGFONTA lf = LogFont("Arial", -15);
  // The quality must be set before Selected is built, because its constructor creates the font
  // from this structure.
  lf.lfQuality = NONANTIALIASED_QUALITY;
  Selected f(m.dc(), lf);
  SetBkMode(m.dc(), TRANSPARENT);
  ASSERT_TRUE(TextOutA(m.dc(), 2, 2, "Round ego", 9));
  int ink = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      const COLORREF c = m.at(x, y);
      // The text colour is not set, so the glyphs come out in the DC's default black, which is
      // COLORREF 0. A softened edge would give a grey and fail here.
      ASSERT_TRUE(c == white || c == 0) << "(" << x << "," << y << ") " << dctest::Hex(c);
      ink += c == 0;
    }
  EXPECT_GT(ink, 50);
}

TEST_F(TextOut, UnderlineAndStrikeOutSpanTheText) {
  const COLORREF white = RGB(255, 255, 255);
  for (bool underline : {true, false}) {
    SCOPED_TRACE(underline ? "underline" : "strike-out");
    MemDC m(120, 40, white);
    LOGFONTA lf = LogFont("Arial", -20);
    (underline ? lf.lfUnderline : lf.lfStrikeOut) = 1;
    Selected f(m.dc(), lf);
    SetBkMode(m.dc(), TRANSPARENT);
    const TEXTMETRICA tm = Metrics(m.dc());
    EXPECT_EQ(underline ? tm.tmUnderlined : tm.tmStruckOut, 1);
    // The two spaces matter: the letters leave a gap between them, so a row that is dark over the
    // full width can only come from the drawn line.
    ASSERT_TRUE(TextOutA(m.dc(), 4, 4, "i  i", 4));
    const int cx = Extent(m.dc(), "i  i").cx;
    // Some row is dark all along the text, below the baseline for an underline, above it for a strike-out.
    int found = -1;
    for (int y = 0; y < m.height() && found < 0; ++y) {
      bool all = true;
      for (int x = 4; x < 4 + cx; ++x) all = all && m.at(x, y) == 0;
      if (all) found = y;
    }
    ASSERT_GE(found, 0);
    if (underline)
      EXPECT_GE(found, 4 + tm.tmAscent);
    else
      EXPECT_LT(found, 4 + tm.tmAscent);
  }
}

TEST_F(TextOut, BadArgumentsAndHugeCounts) {
  MemDC m(20, 20, RGB(255, 255, 255));
  EXPECT_FALSE(TextOutA(nullptr, 0, 0, "a", 1));
  EXPECT_FALSE(TextOutA(m.dc(), 0, 0, nullptr, 1));
  EXPECT_FALSE(TextOutA(m.dc(), 0, 0, "a", -1));
  // A null pointer is accepted when the count is 0, since there is nothing to read, whereas the
  // same pointer with a count of 1 is refused above.
  EXPECT_TRUE(TextOutA(m.dc(), 0, 0, nullptr, 0));
  Selected f(m.dc(), "Arial", -12);
  const std::string many(2'000'000, 'W');
  // Two million characters at 3 pixels or more come to at least 6,000,000 pixels, so the run
  // starts far to the left and passes right across the small DC. Clipped characters still have to
  // move the pen.
  EXPECT_TRUE(TextOutA(m.dc(), -5'000'000, 0, many.data(), int(many.size())));
  // From INT_MAX - 3, adding a width or height of more than 3 would overflow an int, so the cell
  // edges need care at the far end. Text that lies wholly out of view still counts as success.
  for (int x : {INT_MIN, INT_MAX - 3})
    for (int y : {INT_MIN, INT_MAX - 3}) EXPECT_TRUE(TextOutA(m.dc(), x, y, "Wg", 2));
}

class DrawText : public GdiTest {
 protected:
  // Google Test builds a new fixture object for each test, so each one starts with a white DC.
  // Images compared with it pixel by pixel have to be 300 by 200 as well.
  MemDC m{300, 200, RGB(255, 255, 255)};
};

TEST_F(DrawText, CalcRectTable) {
  Selected f(m.dc(), "Arial", -11);
  const int h = Metrics(m.dc()).tmHeight;
  // Measures with whatever font is selected at the time of the call, so the font must be in place
  // before the table below is built, as its widths come from here.
  auto ext = [&](std::string_view s) { return Extent(m.dc(), s).cx; };
  const UINT wrap = DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX;
  struct Case {
    std::string text;
    LONG width;
    UINT format;
    std::vector<std::string> lines;  // what each line shows
  };
  // A width equal to the text fits, and one pixel less wraps it. Spaces at a wrap are dropped, but
  // leading ones stay. A word wider than the rectangle is kept whole. "\r\n" is one break, a
  // doubled "\n" leaves an empty line, and a break at the very end adds none. Without DT_WORDBREAK
  // the rectangle grows beyond its given width, and DT_SINGLELINE ignores breaks.
  const std::vector<Case> cases = {
      {"Hello world", 1000, wrap, {"Hello world"}},
      {"Hello world", ext("Hello world"), wrap, {"Hello world"}},
      {"Hello world", ext("Hello world") - 1, wrap, {"Hello", "world"}},
      {"Hello   world", ext("Hello") + 1, wrap, {"Hello", "world"}},
      {"a b c", 1, wrap, {"a", "b", "c"}},
      {"Supercalifragilistic is long", ext("is long"), wrap, {"Supercalifragilistic", "is long"}},
      {"one two three four", ext("one two") + 2, wrap, {"one two", "three", "four"}},
      {"  indented", 1000, wrap, {"  indented"}},
      {"one\r\ntwo\nthree\rfour", 1000, wrap, {"one", "two", "three", "four"}},
      {"one\n\ntwo", 1000, wrap, {"one", "", "two"}},
      {"trailing break\n", 1000, wrap, {"trailing break"}},
      {"wrap me please\nand me", ext("wrap me") + 1, wrap, {"wrap me", "please", "and me"}},
      {"a\nb", 1000, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX, {"a\nb"}},
      {"Hello world", 5, DT_CALCRECT | DT_NOPREFIX, {"Hello world"}},
      {"&File", 1000, DT_CALCRECT | DT_WORDBREAK, {"File"}},
      {"&File", 1000, wrap, {"&File"}},
      {"a&&b", 1000, DT_CALCRECT | DT_WORDBREAK, {"a&b"}},
      {"", 1000, wrap, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Quoted(c.text) << " width " << c.width << " format 0x" << std::hex
                                    << c.format);
    // The rectangle starts with no height and away from the origin, so the call must set the
    // bottom itself and leave left and top alone.
    RECT rc{10, 20, 10 + c.width, 20};
    const int got = DrawTextA(m.dc(), c.text.data(), int(c.text.size()), &rc, c.format);
    LONG widest = 0;
    for (const std::string& l : c.lines) widest = std::max(widest, ext(l));
    // With the 13 pixel cell of this font, "one\n\ntwo" has three lines, which makes 39 and puts
    // the bottom at 59. Empty text has no lines, so both the height and the width become 0.
    const int height = int(c.lines.size()) * h;
    EXPECT_EQ(got, height);
    EXPECT_EQ(rc, (RECT{10, 20, 10 + widest, 20 + height}))
        << "got {" << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom << "}";
  }
  // -1: the text runs to its NUL.
  RECT rc{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextA(m.dc(), "Hello", -1, &rc, wrap), h);
  EXPECT_EQ(rc.right, ext("Hello"));
  // Measuring draws nothing.
  EXPECT_EQ(InkBox(m, RGB(255, 255, 255)), RECT{});
}

TEST_F(DrawText, TheHintMeasurementWrapsToTheScreenWidth) {
  Selected f(m.dc(), "MS Sans Serif", -11);
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
  RECT rc{0, 0, 1920, 0};
  const int h =
      DrawTextA(m.dc(), text.data(), int(text.size()), &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  const TEXTMETRICA tm = Metrics(m.dc());
  EXPECT_EQ(h % tm.tmHeight, 0);
  // Division rounded up: a text 2500 pixels wide gives 4419 / 1920 = 2 lines. Wrapping at words
  // leaves some room unused at the line ends, so one line more is allowed below.
  const int atLeast = (Extent(m.dc(), text).cx + 1919) / 1920;
  EXPECT_GE(h / tm.tmHeight, atLeast);
  EXPECT_LE(h / tm.tmHeight, atLeast + 1);
  EXPECT_LE(rc.right, 1920);
  // The widest line must come within 60 pixels of the limit, since a line ends only where the next
  // word, narrower than that, no longer fits.
  EXPECT_GT(rc.right, 1920 - 60);
}

// Paints `text` with TextOutA at each (x, y) into a fresh copy of the fixture's DC size.
void TextOutAt(MemDC& out, const char* face, LONG height,
               std::vector<std::tuple<int, int, std::string>> parts) {
  Selected f(out.dc(), face, height);
  SetBkMode(out.dc(), TRANSPARENT);
  // ASSERT_TRUE returns from this helper only, so after a failed call the calling test still goes
  // on to its comparison. It is also why the helper returns void.
  for (auto& [x, y, s] : parts) ASSERT_TRUE(TextOutA(out.dc(), x, y, s.data(), int(s.size())));
}

TEST_F(DrawText, AlignmentMatchesTextOutAtTheComputedPlace) {
  Selected f(m.dc(), "Arial", -14);
  SetBkMode(m.dc(), TRANSPARENT);
  const int cx = Extent(m.dc(), "Hint").cx, h = Metrics(m.dc()).tmHeight;
  const RECT box{20, 30, 220, 90};
  struct Case {
    UINT format;
    int x, y;
  };
  // The box is 200 wide and 60 high, and centring halves the space left over, rounding down. A
  // text 25 wide starts at 20 + 175 / 2 = 107. The vertical flags are paired with DT_SINGLELINE
  // because they have no effect without it.
  const Case cases[] = {
      {DT_LEFT, 20, 30},
      {DT_CENTER, 20 + (200 - cx) / 2, 30},
      {DT_RIGHT, 220 - cx, 30},
      {DT_SINGLELINE | DT_VCENTER, 20, 30 + (60 - h) / 2},
      {DT_SINGLELINE | DT_VCENTER | DT_CENTER, 20 + (200 - cx) / 2, 30 + (60 - h) / 2},
      {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 220 - cx, 90 - h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format);
    MemDC got(300, 200, RGB(255, 255, 255)), want(300, 200, RGB(255, 255, 255));
    {
      Selected g(got.dc(), "Arial", -14);
      SetBkMode(got.dc(), TRANSPARENT);
      RECT rc = box;
      const int ret = DrawTextA(got.dc(), "Hint", 4, &rc, c.format | DT_NOPREFIX);
      // The result is measured from the top of the box to the bottom of the text, not as the
      // text's own height. Top-aligned text gives h, while bottom-aligned text gives 90 - h - 30 +
      // h = 60, the full height of the box.
      EXPECT_EQ(ret, c.y - 30 + h);
    }
    TextOutAt(want, "Arial", -14, {{c.x, c.y, "Hint"}});
    EXPECT_EQ(dctest::Mismatches(got, [&](int x, int y) { return want.at(x, y); }), "");
  }
}

TEST_F(DrawText, LinesStackByTheCellHeightAndClipToTheRectangle) {
  Selected f(m.dc(), "Times New Roman", -16);
  SetBkMode(m.dc(), TRANSPARENT);
  const int h = Metrics(m.dc()).tmHeight;
  RECT rc{5, 6, 295, 194};
  DrawTextA(m.dc(), "first line\r\nsecond", -1, &rc, DT_NOPREFIX | DT_NOCLIP);
  MemDC want(300, 200, RGB(255, 255, 255));
  TextOutAt(want, "Times New Roman", -16, {{5, 6, "first line"}, {5, 6 + h, "second"}});
  EXPECT_EQ(dctest::Mismatches(m, [&](int x, int y) { return want.at(x, y); }), "");

  MemDC clipped(300, 200, RGB(255, 255, 255));
  Selected g(clipped.dc(), "Times New Roman", -16);
  // Only 20 by 8 pixels, less than the text needs in either direction, so without DT_NOCLIP both
  // the right and the bottom edge have to cut it.
  RECT small{10, 10, 30, 18};
  DrawTextA(clipped.dc(), "Wide text here", -1, &small, DT_NOPREFIX);
  const RECT ink = InkBox(clipped, RGB(255, 255, 255));
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_LE(ink.bottom, 18);
  EXPECT_GT(ink.right, ink.left);
}

TEST_F(DrawText, PrefixUnderlinesTheMarkedCharacterOnly) {
  Selected f(m.dc(), "Arial", -16);
  SetBkMode(m.dc(), TRANSPARENT);
  const TEXTMETRICA tm = Metrics(m.dc());
  RECT rc{10, 10, 290, 190};
  // DT_NOPREFIX is absent, so the "&" is not drawn and marks the F instead. The reference image
  // shows plain "File", which leaves the underline as the only permitted difference.
  DrawTextA(m.dc(), "&File", -1, &rc, DT_LEFT);
  MemDC want(300, 200, RGB(255, 255, 255));
  TextOutAt(want, "Arial", -16, {{10, 10, "File"}});
  const int fWidth = Extent(m.dc(), "F").cx;
  int extra = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      if (m.at(x, y) == want.at(x, y)) continue;
      // Differences only in a row below the baseline, under the F.
      EXPECT_GE(y, 10 + tm.tmAscent) << "(" << x << "," << y << ")";
      EXPECT_GE(x, 10) << "(" << x << "," << y << ")";
      EXPECT_LT(x, 10 + fWidth) << "(" << x << "," << y << ")";
      ++extra;
    }
  // The underline must run along nearly the whole advance of the F, with one pixel of tolerance:
  // for an advance of 10, at least 9 pixels have to differ.
  EXPECT_GE(extra, fWidth - 1);
}

TEST_F(DrawText, BadArguments) {
  RECT rc{0, 0, 100, 0};
  EXPECT_EQ(DrawTextA(nullptr, "a", 1, &rc, DT_CALCRECT), 0);
  EXPECT_EQ(DrawTextA(m.dc(), nullptr, 1, &rc, DT_CALCRECT), 0);
  EXPECT_EQ(DrawTextA(m.dc(), "a", 1, nullptr, DT_CALCRECT), 0);
  // Only -1 stands for text that runs to its NUL. Other negative counts are errors and return 0.
  EXPECT_EQ(DrawTextA(m.dc(), "a", -2, &rc, DT_CALCRECT), 0);
  RECT inverted{100, 0, 0, 0};  // no room at all: every word on its own line
  EXPECT_EQ(DrawTextA(m.dc(), "a b", 3, &inverted, DT_CALCRECT | DT_WORDBREAK), 2 * Metrics(m.dc()).tmHeight);
}

TEST_F(Fonts, DeletingFontsReleasesThem) {
  MemDC m(4, 4);
  // Taken after the DC exists, so that whatever the DC itself owns is not counted among the fonts
  // created below.
  const std::size_t before = LiveObjectCount();
  std::vector<HFONT> fonts;
  for (int i = 0; i < 20; ++i) {
    LOGFONTA lf = LogFont(i % 2 ? "Arial" : "System", -10 - i);
    fonts.push_back(CreateFontIndirectA(&lf));
  }
  EXPECT_EQ(LiveObjectCount(), before + 20);
  for (HFONT f : fonts) {
    HGDIOBJ old = SelectObject(m.dc(), f);
    EXPECT_GT(Metrics(m.dc()).tmHeight, 0);
    // Each font is taken out of the DC before the loop below deletes it, because a GDI object must
    // not be deleted while it is still selected.
    SelectObject(m.dc(), old);
  }
  for (HFONT f : fonts) EXPECT_TRUE(DeleteObject(f));
  EXPECT_EQ(LiveObjectCount(), before);
  LOGFONTA lf{};
  EXPECT_EQ(GetObjectA(fonts[0], sizeof lf, &lf), 0) << "a deleted font is no longer a handle";
}

}  // namespace
