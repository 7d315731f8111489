// Fonts: logical fonts resolved through fontconfig to FreeType faces, per-face glyph caches and
// metrics. Measuring and drawing text is text.cpp.
//
// Font configuration. The font system loads the project's own fontconfig configuration, never the
// machine's, so text resolves alike everywhere: the file named by $NIMBHINT_FONTCONFIG when set,
// else platform/fonts/fonts.conf, which is compiled into the library (so an installed library,
// static or shared, needs no file beside it and may be moved). Only when neither loads does it fall
// back to the machine's configuration, saying so on stderr.
//
// Face names (case-insensitive) and what they resolve to:
//   Arial, Helvetica, Microsoft Sans Serif, MS Shell Dlg, MS Shell Dlg 2, Tahoma, Verdana,
//   Segoe UI, Liberation Sans ............................ Liberation Sans   (TrueType)
//   Times New Roman, Times, Liberation Serif .............. Liberation Serif  (TrueType)
//   Courier New, Liberation Mono .......................... Liberation Mono   (TrueType)
//   MS Sans Serif ......................................... Helvetica         (raster)
//   System ................................................ Helvetica, always bold (raster)
//   MS Serif .............................................. Times             (raster)
//   Courier ............................................... Courier           (raster)
//   any other name, the empty name included ............... Liberation Sans, the default face
// Raster faces are the PCF strikes of xfonts-75dpi; the strike nearest the requested size is
// taken (em size for a negative lfHeight, cell height for a positive one; a tie takes the larger).
// When the family's files are missing, the default face is used; when that is missing too, any
// face the configuration offers.
//
// Sizes and metrics. lfHeight < 0 asks for an em of -lfHeight pixels; lfHeight > 0 for a cell
// (ascent + descent) of lfHeight pixels; 0 for a 16-pixel cell. Heights are limited to 1..1024.
// TrueType ascent and descent are the OS/2 Windows ascent and descent scaled to the em and
// rounded up to whole pixels, so that every letter lies inside its cell; for a cell-height
// request they are split so that they add up to exactly that height. Glyphs are hinted with the
// TrueType bytecode interpreter in its classic mode, advances are whole pixels.
#include "draw/blend.h"
#include "draw/text_internal.h"

#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

namespace gdi::detail {

namespace {

constexpr int kMaxPixelHeight = 1024;
constexpr int kDefaultCellHeight = 16;
constexpr std::int64_t kMaxKeptGlyphPixels = 256 * 256;

constexpr BYTE FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30;

struct FaceName {
  const char* name;
  const char* family;
  bool raster;
  bool alwaysBold;
  BYTE familyClass;
  bool classic = false;  // offered in font lists; the other names are aliases
};

constexpr FaceName kFaceTable[] = {
    {"Arial", "Liberation Sans", false, false, FF_SWISS, true},
    {"Helvetica", "Liberation Sans", false, false, FF_SWISS},
    {"Microsoft Sans Serif", "Liberation Sans", false, false, FF_SWISS},
    {"MS Shell Dlg", "Liberation Sans", false, false, FF_SWISS},
    {"MS Shell Dlg 2", "Liberation Sans", false, false, FF_SWISS},
    {"Tahoma", "Liberation Sans", false, false, FF_SWISS},
    {"Verdana", "Liberation Sans", false, false, FF_SWISS},
    {"Segoe UI", "Liberation Sans", false, false, FF_SWISS},
    {"Liberation Sans", "Liberation Sans", false, false, FF_SWISS},
    {"Times New Roman", "Liberation Serif", false, false, FF_ROMAN, true},
    {"Times", "Liberation Serif", false, false, FF_ROMAN},
    {"Liberation Serif", "Liberation Serif", false, false, FF_ROMAN},
    {"Courier New", "Liberation Mono", false, false, FF_MODERN, true},
    {"Liberation Mono", "Liberation Mono", false, false, FF_MODERN},
    {"MS Sans Serif", "Helvetica", true, false, FF_SWISS, true},
    {"System", "Helvetica", true, true, FF_SWISS, true},
    {"MS Serif", "Times", true, false, FF_ROMAN},
    {"Courier", "Courier", true, false, FF_MODERN},
};
constexpr FaceName kDefaultFace = {"", "Liberation Sans", false, false, FF_SWISS};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const FaceName& LookUpFaceName(const char* faceName) {
  const std::string_view name(faceName, strnlen(faceName, LF_FACESIZE));
  for (const FaceName& f : kFaceTable)
    if (SameName(name, f.name)) return f;
  return kDefaultFace;
}

// A face file as fontconfig lists it.
struct Candidate {
  std::string file;
  int index = 0;
  std::string family, style;
  bool outline = false;
  bool bold = false;
  bool italic = false;
  double pixelSize = 0;  // strikes only
};

// What a face file says about its sizes, read once per file.
struct FileInfo {
  bool ok = false;
  // Outline faces, font units.
  int upem = 0, winAscent = 0, winDescent = 0, lineGap = 0, hheaAscent = 0, hheaDescent = 0;
  // Strikes, pixels.
  int strikeEm = 0, strikeAscent = 0, strikeDescent = 0;
};

struct FaceKey {
  std::string file;
  int index;
  int ppem, ascent, descent;
  bool mono;
  BYTE familyClass;
  auto operator<=>(const FaceKey&) const = default;
};

std::int64_t RoundDiv(std::int64_t a, std::int64_t b) {  // b > 0, halves away from zero
  return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

class FontSystem {
 public:
  static std::shared_ptr<FontSystem> Instance();
  ~FontSystem();

  FT_Library ft = nullptr;
  FcConfig* fc = nullptr;
  std::string configName;
  std::map<FaceKey, std::weak_ptr<FontFace>> faces;

  const std::vector<Candidate>& FamilyFiles(const std::string& family);
  const FileInfo& Info(const Candidate& c);
  std::vector<Candidate> AnyFiles();

 private:
  std::map<std::string, std::vector<Candidate>> families_;
  std::map<std::pair<std::string, int>, FileInfo> files_;
  std::vector<Candidate> List(FcPattern* pattern);
};

namespace {

// Scans the fonts of a parsed configuration; takes `cfg` and destroys it on failure.
FcConfig* FinishFontConfig(FcConfig* cfg, const std::string& name, std::string* error) {
  auto fail = [&](const std::string& why) -> FcConfig* {
    FcConfigDestroy(cfg);
    if (error) *error = name + ": " + why;
    return nullptr;
  };
  if (!FcConfigBuildFonts(cfg)) return fail("its fonts could not be scanned");
  FcFontSet* set = FcConfigGetFonts(cfg, FcSetSystem);
  if (!set || set->nfont == 0) return fail("lists no fonts that are installed on this machine");
  return cfg;
}

}  // namespace

FcConfig* LoadFontConfigFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> FcConfig* {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  if (path.empty()) return fail("no file name");
  if (!std::ifstream(path).good()) return fail("cannot be read");
  FcConfig* cfg = FcConfigCreate();
  if (!cfg) return fail("out of memory");
  if (!FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(path.c_str()), FcFalse)) {
    FcConfigDestroy(cfg);
    return fail("is not a valid fontconfig configuration");
  }
  return FinishFontConfig(cfg, path, error);
}

FcConfig* LoadFontConfigText(const std::string& name, const std::string& text, std::string* error) {
  FcConfig* cfg = FcConfigCreate();
  if (!cfg) {
    if (error) *error = name + ": out of memory";
    return nullptr;
  }
  // Only with `complain` set does a parse error come back as failure.
  if (!FcConfigParseAndLoadFromMemory(cfg, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue)) {
    FcConfigDestroy(cfg);
    if (error) *error = name + ": is not a valid fontconfig configuration";
    return nullptr;
  }
  return FinishFontConfig(cfg, name, error);
}

std::shared_ptr<FontSystem> FontSystem::Instance() {
  static const std::shared_ptr<FontSystem> instance = [] {
    auto sys = std::make_shared<FontSystem>();
    if (FT_Init_FreeType(&sys->ft) != 0) {
      std::fprintf(stderr, "nimbhint: FreeType could not be initialised; text is not available\n");
      sys->ft = nullptr;
      return sys;
    }
    // Classic bytecode hinting: whole-pixel stems and advances, as the Windows rasterizer gives.
    FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(sys->ft, "truetype", "interpreter-version", &interpreter);

    if (const char* env = std::getenv("NIMBHINT_FONTCONFIG"); env && *env) {
      std::string error;
      if ((sys->fc = LoadFontConfigFile(env, &error)))
        sys->configName = env;
      else
        std::fprintf(stderr,
                     "nimbhint: font configuration %s (NIMBHINT_FONTCONFIG); using the built-in one\n",
                     error.c_str());
    }
    if (!sys->fc) {
      std::string error;
      if ((sys->fc = LoadFontConfigText(kBuiltInFontConfigName, kBuiltInFontConfig, &error)))
        sys->configName = kBuiltInFontConfigName;
      else
        std::fprintf(stderr,
                     "nimbhint: font configuration %s; using the machine's fonts, text may look different "
                     "(install fonts-liberation and xfonts-75dpi)\n",
                     error.c_str());
    }
    if (!sys->fc) sys->fc = FcInitLoadConfigAndFonts();
    return sys;
  }();
  return instance;
}

FontSystem::~FontSystem() {
  if (fc) FcConfigDestroy(fc);
  if (ft) FT_Done_FreeType(ft);
}

std::vector<Candidate> FontSystem::List(FcPattern* pattern) {
  std::vector<Candidate> out;
  if (!fc || !pattern) return out;
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT,
                                     FC_PIXEL_SIZE, FC_OUTLINE, FC_SCALABLE, nullptr);
  FcFontSet* set = os ? FcFontList(fc, pattern, os) : nullptr;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* s = nullptr;
      Candidate c;
      if (FcPatternGetString(p, FC_FILE, 0, &s) != FcResultMatch) continue;
      c.file = reinterpret_cast<const char*>(s);
      if (FcPatternGetString(p, FC_FAMILY, 0, &s) == FcResultMatch)
        c.family = reinterpret_cast<const char*>(s);
      if (FcPatternGetString(p, FC_STYLE, 0, &s) == FcResultMatch) c.style = reinterpret_cast<const char*>(s);
      int v = 0;
      if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch) c.index = v;
      if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch) c.bold = v >= FC_WEIGHT_DEMIBOLD;
      if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch) c.italic = v != FC_SLANT_ROMAN;
      FcBool b = FcFalse;
      if (FcPatternGetBool(p, FC_OUTLINE, 0, &b) == FcResultMatch) c.outline = b;
      double d = 0;
      if (FcPatternGetDouble(p, FC_PIXEL_SIZE, 0, &d) == FcResultMatch) c.pixelSize = d;
      out.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
  }
  if (os) FcObjectSetDestroy(os);
  // fontconfig lists in no fixed order; sort so that the choice does not depend on it.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.file, a.index) < std::tie(b.file, b.index);
  });
  return out;
}

const std::vector<Candidate>& FontSystem::FamilyFiles(const std::string& family) {
  auto it = families_.find(family);
  if (it != families_.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  if (pattern) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  std::vector<Candidate> list = List(pattern);
  if (pattern) FcPatternDestroy(pattern);
  return families_.emplace(family, std::move(list)).first->second;
}

std::vector<Candidate> FontSystem::AnyFiles() {
  FcPattern* pattern = FcPatternCreate();
  std::vector<Candidate> list = List(pattern);
  if (pattern) FcPatternDestroy(pattern);
  return list;
}

const FileInfo& FontSystem::Info(const Candidate& c) {
  auto key = std::make_pair(c.file, c.index);
  auto it = files_.find(key);
  if (it != files_.end()) return it->second;
  FileInfo info;
  FT_Face face = nullptr;
  if (ft && FT_New_Face(ft, c.file.c_str(), c.index, &face) == 0) {
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
      info.ok = true;
      info.upem = face->units_per_EM;
      info.hheaAscent = face->ascender;
      info.hheaDescent = -face->descender;
      info.lineGap = std::max(0, face->height - (face->ascender - face->descender));
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        info.winAscent = os2->usWinAscent;
        info.winDescent = os2->usWinDescent;
      } else {
        info.winAscent = std::max<int>(1, face->ascender);
        info.winDescent = std::max<int>(0, -face->descender);
      }
    } else if (face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0) {
      info.ok = true;
      info.strikeEm = int((face->available_sizes[0].y_ppem + 32) >> 6);
      info.strikeAscent = int((face->size->metrics.ascender + 63) >> 6);
      info.strikeDescent = int((-face->size->metrics.descender + 63) >> 6);
      if (info.strikeEm <= 0) info.strikeEm = info.strikeAscent + info.strikeDescent;
    }
    FT_Done_Face(face);
  }
  return files_.emplace(std::move(key), info).first->second;
}

namespace {

// Curves are cut into chords no farther than this from the curve, in 1/64 pixel.
constexpr double kFlatness = 2.0;

struct Flattener {
  std::vector<std::vector<POINT>>* contours;
  double cx = 0, cy = 0;  // current point, FreeType coordinates (y up)

  void Add(double x, double y) {
    contours->back().push_back(POINT{LONG(std::lround(x)), LONG(std::lround(-y))});
    cx = x;
    cy = y;
  }
  static int Segments(double deviation) {
    const int n = int(std::ceil(std::sqrt(deviation / kFlatness)));
    return std::clamp(n, 1, 64);
  }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    if (!f->contours->empty() && f->contours->back().size() < 3) f->contours->back().clear();
    if (f->contours->empty() || !f->contours->back().empty()) f->contours->emplace_back();
    f->Add(double(to->x), double(to->y));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    static_cast<Flattener*>(user)->Add(double(to->x), double(to->y));
    return 0;
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->cx, y0 = f->cy, x1 = double(c->x), y1 = double(c->y), x2 = double(to->x),
                 y2 = double(to->y);
    // The chord of a quadratic piece of parameter length 1/n deviates by |p0 - 2p1 + p2| / (4n^2).
    const int n = Segments(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2) / 4);
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      f->Add(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->cx, y0 = f->cy, x1 = double(c1->x), y1 = double(c1->y), x2 = double(c2->x),
                 y2 = double(c2->y), x3 = double(to->x), y3 = double(to->y);
    const double d = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                              std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int n = Segments(d * 3 / 4);
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, e = t * t * t;
      f->Add(a * x0 + b * x1 + cc * x2 + e * x3, a * y0 + b * y1 + cc * y2 + e * y3);
    }
    return 0;
  }
};

void FlattenOutline(FT_Outline& outline, std::vector<std::vector<POINT>>& contours) {
  Flattener f{&contours};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Flattener::MoveTo;
  funcs.line_to = &Flattener::LineTo;
  funcs.conic_to = &Flattener::ConicTo;
  funcs.cubic_to = &Flattener::CubicTo;
  if (FT_Outline_Decompose(&outline, &funcs, &f) != 0) contours.clear();
  if (!contours.empty() && contours.back().size() < 3) contours.pop_back();
  std::erase_if(contours, [](const std::vector<POINT>& c) { return c.size() < 3; });
}

// Copies a rendered FreeType bitmap as 0..255 coverage.
void CopyCoverage(const FT_Bitmap& bm, std::vector<std::uint8_t>& out) {
  const int w = int(bm.width), h = int(bm.rows);
  out.assign(std::size_t(w) * std::size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
    std::uint8_t* dst = out.data() + std::size_t(y) * std::size_t(w);
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const int levels = std::max<int>(2, bm.num_grays);
      for (int x = 0; x < w; ++x) dst[x] = levels == 256 ? src[x] : std::uint8_t(src[x] * 255 / (levels - 1));
    }
  }
}

}  // namespace

FontFace::~FontFace() {
  if (ft) FT_Done_Face(ft);
}

void FontFace::Load(unsigned char byte, Glyph& g, bool first) {
  const char32_t cp = Cp1252ToUnicode(byte);
  // A NUL is drawn as the missing glyph, whatever the character map says about U+0000.
  const FT_UInt index = cp == 0 ? 0 : FT_Get_Char_Index(ft, cp);
  if (FT_Load_Glyph(ft, index, loadFlags) != 0 && (index == 0 || FT_Load_Glyph(ft, 0, loadFlags) != 0))
    return;
  FT_GlyphSlot slot = ft->glyph;
  g.advance = int((slot->advance.x + 32) >> 6);
  if (first && outline && slot->format == FT_GLYPH_FORMAT_OUTLINE) FlattenOutline(slot->outline, g.contours);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    return;
  g.left = slot->bitmap_left;
  g.top = -slot->bitmap_top;
  g.width = int(slot->bitmap.width);
  g.height = int(slot->bitmap.rows);
  g.coverageKept = first && std::int64_t(g.width) * g.height <= kMaxKeptGlyphPixels;
  if (g.coverageKept) CopyCoverage(slot->bitmap, g.coverage);
}

const Glyph& FontFace::GlyphFor(unsigned char byte) {
  std::unique_ptr<Glyph>& slot = glyphs_[byte];
  if (!slot) {
    slot = std::make_unique<Glyph>();
    Load(byte, *slot, true);
  }
  return *slot;
}

bool FontFace::RenderCoverage(unsigned char byte, std::vector<std::uint8_t>& scratch) {
  const Glyph& g = GlyphFor(byte);
  if (g.coverageKept) {
    scratch = g.coverage;
    return true;
  }
  Glyph temp;
  Load(byte, temp, false);
  const FT_Bitmap& bm = ft->glyph->bitmap;
  if (int(bm.width) != g.width || int(bm.rows) != g.height) return false;
  CopyCoverage(bm, scratch);
  return true;
}

namespace {

struct StyleWish {
  bool bold, italic;
};

// The best file of a family for the wished style (and, for strikes, size); nullptr when the
// family has no file of the wanted kind.
const Candidate* ChooseFile(FontSystem& sys, const std::vector<Candidate>& files, bool raster, StyleWish wish,
                            LONG lfHeight) {
  const Candidate* best = nullptr;
  std::int64_t bestScore = 0;
  for (const Candidate& c : files) {
    if (c.outline == raster) continue;
    std::int64_t score = (c.bold != wish.bold ? 1000000 : 0) + (c.italic != wish.italic ? 100000 : 0);
    if (raster) {
      const FileInfo& info = sys.Info(c);
      if (!info.ok) continue;
      // Distance to the requested size, doubled, plus one when the strike is the smaller of two
      // equally near: ties go to the larger strike.
      int have, want;
      if (lfHeight < 0) {
        have = info.strikeEm;
        want = -lfHeight;
      } else {
        have = info.strikeAscent + info.strikeDescent;
        want = lfHeight > 0 ? lfHeight : kDefaultCellHeight;
      }
      score += 2 * std::abs(have - want) + (have < want ? 1 : 0);
    } else if (!sys.Info(c).ok) {
      continue;
    }
    if (!best || score < bestScore) {
      best = &c;
      bestScore = score;
    }
  }
  return best;
}

BYTE FamilyClassOf(const std::string& family) {
  if (family.find("Mono") != std::string::npos || family.find("Courier") != std::string::npos)
    return FF_MODERN;
  if (family.find("Serif") != std::string::npos && family.find("Sans") == std::string::npos) return FF_ROMAN;
  if (family.find("Times") != std::string::npos) return FF_ROMAN;
  return FF_SWISS;
}

std::shared_ptr<FontFace> OpenFace(const std::shared_ptr<FontSystem>& sys, const Candidate& c,
                                   const FileInfo& info, LONG lfHeight, bool mono, BYTE familyClass) {
  FaceKey key{c.file, c.index, 0, 0, 0, mono, familyClass};
  if (c.outline) {
    const std::int64_t upem = info.upem, winA = info.winAscent, winD = info.winDescent;
    if (lfHeight < 0) {
      key.ppem = int(std::min<std::int64_t>(-std::int64_t(lfHeight), kMaxPixelHeight));
      key.ascent = int(CeilDiv(winA * key.ppem, upem));
      key.descent = int(CeilDiv(winD * key.ppem, upem));
    } else {
      const std::int64_t cell =
          lfHeight > 0 ? std::min<std::int64_t>(lfHeight, kMaxPixelHeight) : kDefaultCellHeight;
      key.ppem = int(std::max<std::int64_t>(1, RoundDiv(cell * upem, winA + winD)));
      key.ascent = int(RoundDiv(winA * cell, winA + winD));
      key.descent = int(cell - key.ascent);
    }
  } else {
    key.ppem = info.strikeEm;
    key.ascent = info.strikeAscent;
    key.descent = info.strikeDescent;
    key.mono = true;
  }
  if (auto it = sys->faces.find(key); it != sys->faces.end())
    if (auto live = it->second.lock()) return live;

  auto face = std::make_shared<FontFace>();
  face->system = sys;
  if (FT_New_Face(sys->ft, c.file.c_str(), c.index, &face->ft) != 0) {
    face->ft = nullptr;
    return nullptr;
  }
  FT_Face ft = face->ft;
  face->file = c.file;
  face->faceIndex = c.index;
  face->family = ft->family_name ? ft->family_name : c.family;
  face->style = ft->style_name ? ft->style_name : c.style;
  face->outline = c.outline;
  face->mono = key.mono;
  face->ppem = key.ppem;
  if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0 && ft->num_charmaps > 0)
    FT_Set_Charmap(ft, ft->charmaps[0]);

  TEXTMETRICA& tm = face->tm;
  tm.tmAscent = key.ascent;
  tm.tmDescent = key.descent;
  tm.tmHeight = key.ascent + key.descent;
  tm.tmInternalLeading = tm.tmHeight - key.ppem;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmCharSet = ANSI_CHARSET;
  tm.tmItalic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) ? 255 : 0;
  tm.tmWeight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
  tm.tmPitchAndFamily = familyClass;
  if (!FT_IS_FIXED_WIDTH(ft)) tm.tmPitchAndFamily |= TMPF_FIXED_PITCH;  // set means variable pitch

  if (c.outline) {
    if (FT_Set_Pixel_Sizes(ft, 0, FT_UInt(key.ppem)) != 0) return nullptr;
    face->loadFlags = FT_LOAD_NO_BITMAP | (key.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    tm.tmPitchAndFamily |= TMPF_VECTOR | TMPF_TRUETYPE;
    const std::int64_t upem = info.upem, ppem = key.ppem;
    auto scale = [&](std::int64_t units) { return LONG(RoundDiv(units * ppem, upem)); };
    const std::int64_t extra =
        info.lineGap - ((info.winAscent + info.winDescent) - (info.hheaAscent + info.hheaDescent));
    tm.tmExternalLeading = std::max<LONG>(0, scale(extra));
    tm.tmMaxCharWidth = std::max<LONG>(1, scale(ft->max_advance_width));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
      tm.tmAveCharWidth = std::max<LONG>(1, scale(os2->xAvgCharWidth));
      if (os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) tm.tmWeight = os2->usWeightClass;
      face->strikeoutOffset = scale(os2->yStrikeoutPosition);
      face->strikeoutThickness = std::max<LONG>(1, scale(os2->yStrikeoutSize));
    } else {
      tm.tmAveCharWidth = std::max<LONG>(1, scale(ft->max_advance_width) / 2);
      face->strikeoutOffset = LONG(key.ascent / 3);
    }
    face->underlineOffset = std::max<LONG>(1, scale(-std::int64_t(ft->underline_position)));
    face->underlineThickness = std::max<LONG>(1, scale(ft->underline_thickness));
  } else {
    if (ft->num_fixed_sizes <= 0 || FT_Select_Size(ft, 0) != 0) return nullptr;
    face->loadFlags = FT_LOAD_TARGET_MONO;
    tm.tmMaxCharWidth = std::max<LONG>(1, LONG((ft->size->metrics.max_advance + 32) >> 6));
    tm.tmAveCharWidth = LONG((ft->available_sizes[0].width));
    if (tm.tmAveCharWidth <= 0) tm.tmAveCharWidth = std::max(1, face->GlyphFor('x').advance);
    face->underlineOffset = std::min<LONG>(std::max<LONG>(1, key.descent / 2), std::max(1, key.descent));
    face->strikeoutOffset = LONG(key.ascent / 3);
  }
  if (sys->faces.size() >= 64)
    std::erase_if(sys->faces, [](const auto& entry) { return entry.second.expired(); });
  sys->faces[key] = face;
  return face;
}

}  // namespace

namespace {

// What the resolution of a logical font depends on.
struct ResolveKey {
  const FaceName* entry;
  StyleWish wish;
  LONG height;
  bool mono;
  bool operator==(const ResolveKey& o) const {
    return entry == o.entry && wish.bold == o.wish.bold && wish.italic == o.wish.italic &&
           height == o.height && mono == o.mono;
  }
};

// The faces of the last few logical fonts resolved, most recent first, held so that a font
// made again with the same description (a canvas font assigned and resized at every hint) finds
// its face and the glyphs already loaded, instead of opening the file and hinting them afresh
// once the previous font object has gone.
class RecentFaces {
 public:
  std::shared_ptr<FontFace> Find(const ResolveKey& key) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!(entries_[i].first == key)) continue;
      std::rotate(entries_.begin(), entries_.begin() + std::ptrdiff_t(i),
                  entries_.begin() + std::ptrdiff_t(i) + 1);
      return entries_.front().second;
    }
    return nullptr;
  }
  void Add(const ResolveKey& key, std::shared_ptr<FontFace> face) {
    if (entries_.size() == kKept) entries_.pop_back();
    entries_.insert(entries_.begin(), {key, std::move(face)});
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::vector<std::pair<ResolveKey, std::shared_ptr<FontFace>>> entries_;
};

std::shared_ptr<FontFace> ResolveUncached(const std::shared_ptr<FontSystem>& sys, const FaceName& entry,
                                          StyleWish wish, LONG height, bool mono) {
  auto attempt = [&](const FaceName& f) -> std::shared_ptr<FontFace> {
    const Candidate* c = ChooseFile(*sys, sys->FamilyFiles(f.family), f.raster, wish, height);
    if (!c) return nullptr;
    return OpenFace(sys, *c, sys->Info(*c), height, mono, f.familyClass);
  };
  if (auto face = attempt(entry)) return face;
  if (auto face = attempt(kDefaultFace)) return face;
  // Last resort: whatever the configuration holds, outline faces first.
  std::vector<Candidate> any = sys->AnyFiles();
  for (bool raster : {false, true}) {
    if (const Candidate* c = ChooseFile(*sys, any, raster, wish, height))
      if (auto face = OpenFace(sys, *c, sys->Info(*c), height, mono, FamilyClassOf(c->family))) return face;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<FontFace> ResolveLogFont(const LOGFONTA& lf) {
  std::shared_ptr<FontSystem> sys = FontSystem::Instance();
  if (!sys->ft || !sys->fc) return nullptr;
  char name[LF_FACESIZE + 1] = {};
  std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
  const FaceName& entry = LookUpFaceName(name);
  const StyleWish wish{entry.alwaysBold || lf.lfWeight >= 600, lf.lfItalic != 0};
  LONG height = lf.lfHeight;
  if (height < -kMaxPixelHeight) height = -kMaxPixelHeight;
  if (height > kMaxPixelHeight) height = kMaxPixelHeight;
  const bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;

  // Constructed after the font system, so destroyed before it, releasing the faces it holds.
  static RecentFaces recent;
  const ResolveKey key{&entry, wish, height, mono};
  if (auto face = recent.Find(key)) return face;
  std::shared_ptr<FontFace> face = ResolveUncached(sys, entry, wish, height, mono);
  if (face) recent.Add(key, face);
  return face;
}

std::shared_ptr<FontFace> FaceOfFont(FontObj& font) {
  if (!font.face) font.face = ResolveLogFont(font.lf);
  return font.face;
}

std::shared_ptr<FontFace> FaceOfDC(DCObj* dc, const FontObj** fontOut) {
  if (fontOut) *fontOut = nullptr;
  if (!dc) return nullptr;
  FontObj* font = AsFont(dc->st.font);
  if (font && static_cast<HGDIOBJ>(font) != GetStockObject(SYSTEM_FONT)) {
    if (fontOut) *fontOut = font;
    return FaceOfFont(*font);
  }
  static std::shared_ptr<FontFace> systemFace = [] {
    LOGFONTA lf{};
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "System");
    return ResolveLogFont(lf);
  }();
  return systemFace;
}

std::string FontConfigInUse() {
  return FontSystem::Instance()->configName;
}

}  // namespace gdi::detail

namespace gdi {

using namespace detail;

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto* font = new FontObj;
  font->lf = *lf;
  font->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  RegisterObject(static_cast<HGDIOBJ>(static_cast<HFONT>(font)));
  return font;
}

std::vector<std::string> ClassicFaceNames() {
  std::vector<std::string> names;
  for (const detail::FaceName& f : detail::kFaceTable)
    if (f.classic) names.emplace_back(f.name);
  std::sort(names.begin(), names.end());
  return names;
}

bool GetFontResolvedFace(HFONT font, char* face, int faceSize) {
  FontObj* f = AsFont(font);
  if (!f || !face || faceSize <= 0) return false;
  std::shared_ptr<FontFace> resolved = FaceOfFont(*f);
  if (!resolved) return false;
  const std::size_t n = std::min(resolved->family.size(), std::size_t(faceSize - 1));
  std::memcpy(face, resolved->family.data(), n);
  face[n] = '\0';
  return true;
}

}  // namespace gdi
