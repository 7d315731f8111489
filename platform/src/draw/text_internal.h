// Fonts as the text module resolves and caches them; shared with the path module, tests and
// benchmarks.
#pragma once
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draw/cp1252.h"
#include "draw/gdi_internal.h"

namespace gdi::detail {

// Loads a fontconfig configuration file into a new configuration with its fonts scanned.
// nullptr, with the reason in *error, when the file is missing or does not parse.
FcConfig* LoadFontConfigFile(const std::string& path, std::string* error);
// The same for a configuration held in memory; `name` stands for it in the error message.
FcConfig* LoadFontConfigText(const std::string& name, const std::string& text, std::string* error);

// The project's configuration (platform/fonts/fonts.conf), compiled in.
extern const char kBuiltInFontConfig[];
inline constexpr const char* kBuiltInFontConfigName = "the built-in fonts.conf";

class FontSystem;

// A glyph's region in paths is kept with its face up to this many boxes (16 KB).
inline constexpr std::size_t kMaxKeptPathRegionBoxes = 1024;

// One glyph at the face's size, hinted. Coordinates are y-down pixels relative to the pen on the
// baseline.
struct Glyph {
  int advance = 0;  // whole pixels
  // Coverage bitmap (0..255 per pixel, rows top-down); `left`/`top` place its top-left corner.
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> coverage;
  bool coverageKept = true;  // false for bitmaps too large to keep: rendered again when drawn
  // Outline flattened into closed polygons, 26.6 fixed point. Empty for raster faces.
  std::vector<std::vector<POINT>> contours;
  // The region the glyph fills in a path, pen at (0, 0), once a path has used it
  // (FontFace::KeptPathRegion).
  enum class PathRegion : std::uint8_t { NotBuilt, Kept, TooLarge } pathRegionState = PathRegion::NotBuilt;
  std::vector<pixman_box32_t> pathRegion;
};

// A face at one size: what a logical font resolves to. Shared between logical fonts that resolve
// alike, and kept while any of them lives.
struct FontFace {
  FontFace() = default;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace();

  std::shared_ptr<FontSystem> system;
  FT_Face ft = nullptr;
  std::string family, style, file;
  int faceIndex = 0;
  bool outline = false;  // TrueType outlines; false for bitmap strikes
  bool mono = false;     // rendered without anti-aliasing
  int ppem = 0;          // em size in pixels
  FT_Int32 loadFlags = 0;
  TEXTMETRICA tm{};
  int underlineOffset = 0, underlineThickness = 1;  // below the baseline, pixels
  int strikeoutOffset = 0, strikeoutThickness = 1;  // above the baseline, pixels

  // The glyph for a code page 1252 byte, loaded on first use.
  const Glyph& GlyphFor(unsigned char byte);
  // Coverage of a glyph whose bitmap was not kept, rendered into scratch.
  bool RenderCoverage(unsigned char byte, std::vector<std::uint8_t>& scratch);

  // The region a glyph fills in a path with its pen at (0, 0), as canonical boxes
  // (glyph_path.cpp). Built on first use and kept with the face, unless it has more than
  // kMaxKeptPathRegionBoxes boxes (then nullptr, and BuildPathRegion builds it each time; false when out of
  // memory).
  const std::vector<pixman_box32_t>* KeptPathRegion(unsigned char byte);
  bool BuildPathRegion(unsigned char byte, std::vector<pixman_box32_t>& out);

 private:
  std::array<std::unique_ptr<Glyph>, 256> glyphs_;

  // `first`: the glyph's first load, which keeps the outline and a small enough bitmap.
  void Load(unsigned char byte, Glyph& g, bool first);
};

// The face a logical font resolves to (resolved once per font object and remembered in it);
// nullptr when no font at all can be opened.
std::shared_ptr<FontFace> FaceOfFont(FontObj& font);
std::shared_ptr<FontFace> ResolveLogFont(const LOGFONTA& lf);
// The face a DC draws with: its selected font, or the "System" face for none or SYSTEM_FONT.
// Sets *font to the selected font object when there is one (for underline and strike-out).
std::shared_ptr<FontFace> FaceOfDC(DCObj* dc, const FontObj** font = nullptr);
// The configuration the font system loaded: the file named by $NIMBHINT_FONTCONFIG, or
// kBuiltInFontConfigName; empty when it fell back to the machine's.
std::string FontConfigInUse();

}  // namespace gdi::detail
