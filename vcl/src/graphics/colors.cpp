// Colours: system colours resolved to RGB, and the identifiers of colours and charsets as forms
// store them.
#include <algorithm>
#include <array>
#include <cstring>
#include "nimbhint/vcl/graphics.h"

namespace vcl {

// ---------------------------------------------------------------------------------------------
// Colours

static_assert(sizeof(TColor) == sizeof(gdi::COLORREF), "TColor and COLORREF share one layout");

// A negative value has its top bit set and names a system colour by its low byte: 0x8000000F asks
// GetSysColor for index 15. Other values are returned unchanged. The lookup happens on each call,
// so the result follows the current system setting and should not be kept for long.
TColor ColorToRGB(TColor c) {
  if (c < 0) return TColor(gdi::GetSysColor(int(std::uint32_t(c) & 0xFF)));
  return c;
}

namespace {

// Pairs a colour value with the identifier used for it in text. The names are string literals, so
// the pointers stay valid for the whole run.
struct ColorIdent {
  TColor value;
  const char* name;
};

// The order decides which name a value gets when two share it.
constexpr ColorIdent kColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};
// Accepted when reading, never written.
constexpr ColorIdent kColorAliases[] = {{clLtGray, "clLtGray"}, {clDkGray, "clDkGray"}};

// Built at compile time from kColorIdents, so a new row there shows up here without further work.
// The aliases are left out, in keeping with their being accepted only for reading.
constexpr auto kColorNames = [] {
  std::array<const char*, std::size(kColorIdents)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kColorIdents[i].name;
  return names;
}();

struct CharsetIdent {
  int value;
  const char* name;
};
// The values are all different, so unlike the colours the order of these rows does not affect
// which name is found.
constexpr CharsetIdent kCharsetIdents[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

}  // namespace

// Returns the first row with an equal value. A colour without a row gives false and leaves ident
// untouched, so the caller has to write the number itself.
bool ColorToIdent(TColor c, std::string& ident) {
  for (const ColorIdent& e : kColorIdents)
    if (e.value == c) {
      ident = e.name;
      return true;
    }
  return false;
}

// Searches the main table first and the aliases second. On false, c keeps its former value, so the
// result must be checked before c is used.
bool IdentToColor(std::string_view ident, TColor& c) {
  for (const ColorIdent& e : kColorIdents)
    if (SameText(e.name, ident)) {
      c = e.value;
      return true;
    }
  for (const ColorIdent& e : kColorAliases)
    if (SameText(e.name, ident)) {
      c = e.value;
      return true;
    }
  return false;
}

// The span points into a static table, so callers may keep it; its order is that of kColorIdents.
std::span<const char* const> ColorIdents() {
  return kColorNames;
}

// Charset 222 gives THAI_CHARSET, while 3 has no row and gives false with ident unchanged.
bool CharsetToIdent(int charset, std::string& ident) {
  for (const CharsetIdent& e : kCharsetIdents)
    if (e.value == charset) {
      ident = e.name;
      return true;
    }
  return false;
}

// The reverse lookup: EASTEUROPE_CHARSET sets charset to 238. An unknown name leaves charset as it
// was.
bool IdentToCharset(std::string_view ident, int& charset) {
  for (const CharsetIdent& e : kCharsetIdents)
    if (SameText(e.name, ident)) {
      charset = e.value;
      return true;
    }
  return false;
}

}  // namespace vcl
