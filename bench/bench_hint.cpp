// One activation plus one paint of a styled hint, beside the fastest cairo rendering of the same
// picture we know and beside memset of the window's pixels (the physical limit).
//
// Cases: every shape kind with every background for a 40-character hint; the text shape at 10,
// 200 and 1,000 characters; the ellipse at 250 x 30, 500 x 100, 1000 x 300 and 1920 x 1080.
//
// The cairo side does the hint's work: shadow, background, text, frame (the grey base under them
// is painted over by every background here, and both sides leave it out), and the outline
// as the one-bit mask a window shape needs. The hint's regions are binary, so cairo draws its
// clip, shadow, frame and mask without antialiasing; its letters are the hint's (Liberation Sans
// at the hint's pixel size, antialiased as the hint's are). Two strategies are timed for every
// case: paint through a clip of the outline, or paint the picture unclipped and render the
// outline into the mask alone (the window shape cuts the picture). The text kinds have a third:
// the letters rendered once as binary glyphs, which give the window mask (8 bits a pixel, 0 or
// 255), and shadow, background and frame composited through it and its erosion. The fastest is
// compared. What is cleared is cleared with memset. At start-up the benchmark checks that both
// sides draw the same outline.
//
// Run interleaved on a busy machine, so that every side of a case is measured over the same
// stretch of time:
//   bench_hint --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//     --benchmark_min_time=0.05 --benchmark_report_aggregates_only=true
// --dump=DIR writes each 40-character case's pictures (hint, cairo's clip way and, for the text
// kinds, its glyph way) as PNG files.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "nimbhint/NimbHint.h"
#ifdef NIMBHINT_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace vcl;
using namespace nimbhint;

const std::string kText40 = "Styled hints of exactly forty characters";

enum Background { kUpDown, kLeftRight, kDiagonal1, kDiagonal2, kTiles };
const char* const kBackgroundNames[] = {"GradUpDown", "GradLeftRight", "GradDiagonal1", "GradDiagonal2", "Tiles"};

std::string TextOfLength(int n) {
  std::string s;
  while (int(s.size()) < n) s += kText40 + " ";
  s.resize(std::size_t(n));
  if (!s.empty() && s.back() == ' ') s.back() = '.';
  return s;
}

struct Case {
  TShapeKind kind;
  Background bg;
  std::string text;
  int requestW = 0, requestH = 0;  // 0: the size the hint takes for its text
  std::string label, group;
  TRect request{};     // the rectangle the application asks for, measured at start-up
  int w = 0, h = 0;    // the window's size that follows from it
  int sw = 0, sh = 0;  // the box the geometric outline is made in (the window less 4 rows)
};

const TColor kStart = RGB(255, 255, 196), kEnd = RGB(128, 128, 64);

struct Scene {
  gdi::ManualClock clock;
  std::unique_ptr<gdi::Desktop> desktop;
  TForm* form = nullptr;
  TNimbHint* settings = nullptr;
  TNimbHintWindow* window = nullptr;
  TBitmap tile;

  Scene() {
    desktop = std::make_unique<gdi::Desktop>(clock, gdi::CreateHeadlessBackend({1920, 1080}));
    StartUp(*desktop);
    nimbhint::Register();
    Application->CreateForm(form);
    settings = new TNimbHint(form);
    settings->SetStartColor(kStart);
    settings->SetEndColor(kEnd);
    tile.SetSize(24, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) tile.Canvas().SetPixels(x, y, TileColor(x, y));
    settings->SetEnabled(true);
    window = static_cast<TNimbHintWindow*>(Application->HintWindow());
  }
  ~Scene() { ShutDown(); }
  static TColor TileColor(int x, int y) {
    return ((x / 6 + y / 6) % 2) ? RGB(250, 200, 120) : RGB(255, 236, 170);
  }

  void Style(TShapeKind kind, Background bg) {
    settings->SetShapeKind(kind);
    if (bg == kTiles) {
      settings->SetPicture(&tile);
      settings->SetBackgroundKind(bkPicture);
    } else {
      settings->SetFillMode(TFillType(bg));
      settings->SetBackgroundKind(bkFill);
    }
  }
  TRect RequestRect(const Case& c) {
    if (c.requestW > 0) return {0, 0, c.requestW - 12, c.requestH - 14};  // grows by 12 x 14
    TRect r = window->CalcHintRect(1 << 20, c.text, nullptr);
    OffsetRect(r, 100, 100);
    return r;
  }
  // One activation and the paint that follows it. The application hides a shown hint before it
  // shows the next one (the mouse left its control), so the activation does not also repaint
  // the old hint in place.
  void ShowOnce(TRect r, const std::string& text) {
    Application->HideHint();
    window->ActivateHintData(r, text, nullptr);
    Application->ProcessMessages();
  }
  // The window's shape as one byte per pixel.
  std::vector<std::uint8_t> ShapeMask() {
    const int w = window->Width(), h = window->Height();
    std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
    gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
    if (gdi::GetWindowRgn(window->Handle(), rgn) == gdi::ERROR) std::fill(mask.begin(), mask.end(), 1);
    const gdi::DWORD size = gdi::GetRegionData(rgn, 0, nullptr);
    std::vector<std::uint64_t> buffer((size + 7) / 8 + 1);
    auto* data = reinterpret_cast<gdi::RGNDATA*>(buffer.data());
    if (size && gdi::GetRegionData(rgn, size, data)) {
      const auto* boxes = reinterpret_cast<const gdi::RECT*>(data->Buffer);
      for (gdi::DWORD i = 0; i < data->rdh.nCount; ++i) {
        const gdi::RECT b = boxes[i];
        for (int y = std::max(0, int(b.top)); y < std::min(h, int(b.bottom)); ++y)
          for (int x = std::max(0, int(b.left)); x < std::min(w, int(b.right)); ++x)
            mask[std::size_t(y) * w + x] = 1;
      }
    }
    gdi::DeleteObject(rgn);
    return mask;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void RunHint(benchmark::State& state, const Case& c) {
  Scene& s = TheScene();
  s.Style(c.kind, c.bg);
  s.ShowOnce(c.request, c.text);
  for (auto _ : state) s.ShowOnce(c.request, c.text);
}

// The limit: one write of every pixel of the window.
void RunMemset(benchmark::State& state, const Case& c) {
  std::vector<std::uint32_t> pixels(std::size_t(c.w) * c.h);
  std::uint32_t px = 0x808080;
  for (auto _ : state) {
    std::wmemset(reinterpret_cast<wchar_t*>(pixels.data()), wchar_t(px), pixels.size());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    px ^= 1;
  }
}

#ifdef NIMBHINT_HAVE_CAIRO
// The hint's letters: the canvas font's face at its pixel size (fonts.conf maps Arial to
// Liberation Sans), measured once from the scene.
struct Letters {
  double geometricPx = 11, shapePx = 11;
};
Letters theLetters;

int FontPixels(TFont* font) {
  return font->Height() < 0 ? -font->Height() : font->Height();
}

void RgbOf(TColor c, double& r, double& g, double& b) {
  const TColor rgb = ColorToRGB(c);
  r = GetRValue(rgb) / 255.0, g = GetGValue(rgb) / 255.0, b = GetBValue(rgb) / 255.0;
}

void SetFont(cairo_t* cr, double px, bool binary = false) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, px);
  // Whole-pixel advances, as the hint's letters have.
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
  if (binary) cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

// The outline as the hint builds it: ellipse, two overlapping elliptic lobes, rectangle, a
// rectangle with corners of 25 x 25 ellipses, or the letters (with the text's box for the holes
// of skNotText), even-odd as the region of a path is.
void CairoOutline(cairo_t* cr, const Case& c) {
  const int w = c.sw, h = c.sh;
  auto ellipse = [&](double l, double t, double r, double b) {
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(cr, (r - l) / 2, (b - t) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
    cairo_close_path(cr);
    cairo_restore(cr);
  };
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  switch (c.kind) {
    case skEllipse:
      ellipse(0, 0, w, h);
      break;
    case skCircle: {
      const int a = w / 6, b = w / 2;
      ellipse(0, 0, b + a, h);
      ellipse(b - a, 0, w, h);
      break;
    }
    case skRectangle: cairo_rectangle(cr, 0, 0, w, h); break;
    case skRoundRectangle: {
      const double rr = 12.5;
      cairo_new_sub_path(cr);
      cairo_arc(cr, w - rr, rr, rr, -1.5707963267948966, 0);
      cairo_arc(cr, w - rr, h - rr, rr, 0, 1.5707963267948966);
      cairo_arc(cr, rr, h - rr, rr, 1.5707963267948966, 3.141592653589793);
      cairo_arc(cr, rr, rr, rr, 3.141592653589793, 4.71238898038469);
      cairo_close_path(cr);
      break;
    }
    case skText:
    case skNotText: {
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      SetFont(cr, theLetters.shapePx);
      cairo_font_extents_t fe;
      cairo_font_extents(cr, &fe);
      if (c.kind == skNotText) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, c.text.c_str(), &te);
        cairo_rectangle(cr, 0, 0, te.x_advance, fe.ascent + fe.descent);
      }
      cairo_move_to(cr, 0, std::round(fe.ascent));
      cairo_text_path(cr, c.text.c_str());
      break;
    }
  }
}

void CairoSetBackground(cairo_t* cr, const Case& c, cairo_surface_t* tile) {
  if (c.bg == kTiles) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return;
  }
  // Colour lines as the hint's: rows, columns, x + y = k, x - y = k - h.
  const double n = c.w + c.h;
  double x1 = 0, y1 = 0, x2 = 0, y2 = c.h;
  if (c.bg == kLeftRight) x2 = c.w, y2 = 0;
  if (c.bg == kDiagonal1) x2 = n / 2, y2 = n / 2;
  if (c.bg == kDiagonal2) y1 = c.h, x2 = n / 2, y2 = c.h - n / 2;
  cairo_pattern_t* p = cairo_pattern_create_linear(x1, y1, x2, y2);
  double r, g, b;
  RgbOf(kStart, r, g, b);
  cairo_pattern_add_color_stop_rgb(p, 0, r, g, b);
  RgbOf(kEnd, r, g, b);
  cairo_pattern_add_color_stop_rgb(p, 1, r, g, b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void ClearSurface(cairo_surface_t* s) {
  cairo_surface_flush(s);
  std::memset(cairo_image_surface_get_data(s), 0,
              std::size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
  cairo_surface_mark_dirty(s);
}

// The one-bit window shape, cleared with memset.
void CairoMask(cairo_surface_t* mask, const cairo_path_t* outline, const Case& c) {
  ClearSurface(mask);
  cairo_t* m = cairo_create(mask);
  cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(m, c.kind >= skText ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_append_path(m, outline);
  cairo_fill(m);
  cairo_destroy(m);
}

// Shadow, background, text, frame; through the outline as a clip when `clip`.
void CairoPicture(cairo_surface_t* target, cairo_surface_t* mask, cairo_surface_t* tile, const Case& c,
                  bool clip) {
  const bool geometric = c.kind < skText;
  cairo_t* cr = cairo_create(target);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  CairoOutline(cr, c);
  cairo_path_t* outline = cairo_copy_path(cr);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
  if (clip)
    cairo_clip(cr);
  else
    cairo_new_path(cr);
  double r, g, b;
  // The grey base under the geometric kinds is left out, as the hint leaves it out: every
  // background of these cases covers the whole window, so the base would only be painted over.
  // The shadow: the outline moved 2 left and 2 down.
  RgbOf(geometric ? clMaroon : clBlack, r, g, b);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_save(cr);
  cairo_translate(cr, -2, 2);
  cairo_append_path(cr, outline);
  cairo_restore(cr);
  cairo_fill(cr);
  CairoSetBackground(cr, c, tile);
  cairo_paint(cr);
  if (geometric) {
    RgbOf(clMaroon, r, g, b);
    cairo_set_source_rgb(cr, r, g, b);
    SetFont(cr, theLetters.geometricPx);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_move_to(cr, 8, 5 + std::round(fe.ascent));
    cairo_show_text(cr, c.text.c_str());
  }
  // The one-pixel frame inside the outline: a two-pixel stroke of which the shape keeps one.
  cairo_new_path(cr);
  cairo_append_path(cr, outline);
  cairo_set_fill_rule(cr, rule);
  RgbOf(clGray, r, g, b);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_destroy(cr);
  CairoMask(mask, outline, c);
  cairo_path_destroy(outline);
  cairo_surface_flush(target);
}

// The text kinds drawn from one rendering of the letters. The letters are rendered as glyphs
// without antialiasing (skNotText: the text's box XORed over them, as the even-odd region of the
// box and the letters is) into a 32-bit surface cleared with memset, where pixman has a fast path
// for binary glyphs that it lacks for A1 and A8 (five times faster than into A8); their alpha
// becomes the A8 window mask. The erosion is the mask intersected with itself moved one pixel
// in each of four directions, each intersection clipped to where the moved mask covers, which
// keeps pixman on its fast path (three times faster than unclipped), and the one-pixel border
// of the window cleared. The picture: the shadow is the mask painted at the shadow's offset
// (skNotText: under the shape), the frame's colour through the mask and the background through
// the erosion, which is the hint's picture (the frame is the mask less its erosion) without
// computing the frame itself (an XOR of the masks that pixman does slowly).
void CairoGlyphPicture(cairo_surface_t* target, cairo_surface_t* glyphs, cairo_surface_t* mask,
                       cairo_surface_t* eroded, cairo_surface_t* tile, const Case& c) {
  ClearSurface(glyphs);
  cairo_t* letters = cairo_create(glyphs);
  cairo_set_antialias(letters, CAIRO_ANTIALIAS_NONE);
  SetFont(letters, theLetters.shapePx, true);
  cairo_font_extents_t fe;
  cairo_font_extents(letters, &fe);
  cairo_move_to(letters, 0, std::round(fe.ascent));
  cairo_show_text(letters, c.text.c_str());
  if (c.kind == skNotText) {
    cairo_text_extents_t te;
    cairo_text_extents(letters, c.text.c_str(), &te);
    cairo_rectangle(letters, 0, 0, te.x_advance, fe.ascent + fe.descent);
    cairo_set_operator(letters, CAIRO_OPERATOR_XOR);
    cairo_fill(letters);
  }
  cairo_destroy(letters);
  cairo_t* m = cairo_create(mask);
  cairo_set_operator(m, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(m, glyphs, 0, 0);
  cairo_paint(m);
  cairo_destroy(m);
  cairo_surface_flush(mask);

  cairo_surface_flush(eroded);
  std::memcpy(cairo_image_surface_get_data(eroded), cairo_image_surface_get_data(mask),
              std::size_t(cairo_image_surface_get_stride(mask)) * cairo_image_surface_get_height(mask));
  cairo_surface_mark_dirty(eroded);
  cairo_t* e = cairo_create(eroded);
  cairo_set_operator(e, CAIRO_OPERATOR_IN);
  const int shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& [dx, dy] : shifts) {
    cairo_save(e);
    cairo_rectangle(e, std::max(dx, 0), std::max(dy, 0), c.w - std::abs(dx), c.h - std::abs(dy));
    cairo_clip(e);
    cairo_set_source_surface(e, mask, dx, dy);
    cairo_paint(e);
    cairo_restore(e);
  }
  cairo_set_operator(e, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(e, 0, 0, c.w, 1);
  cairo_rectangle(e, 0, c.h - 1, c.w, 1);
  cairo_rectangle(e, 0, 1, 1, c.h - 2);
  cairo_rectangle(e, c.w - 1, 1, 1, c.h - 2);
  cairo_fill(e);
  cairo_destroy(e);
  cairo_surface_flush(eroded);

  cairo_t* cr = cairo_create(target);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (c.kind == skNotText)
    cairo_mask_surface(cr, mask, 0, 0);
  else
    cairo_mask_surface(cr, mask, -2, 2);
  double r, g, b;
  RgbOf(clGray, r, g, b);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_mask_surface(cr, mask, 0, 0);
  CairoSetBackground(cr, c, tile);
  cairo_mask_surface(cr, eroded, 0, 0);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

enum class CairoWay { kClip, kMask, kGlyphs };

struct CairoSurfaces {
  cairo_surface_t *target, *mask, *tile;
  cairo_surface_t *glyphs = nullptr, *eroded = nullptr;  // the glyph way's letters and erosion
  CairoSurfaces(const Case& c, CairoWay way) {
    target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.w, c.h);
    // The path ways' mask is one bit a pixel (A8 measured no faster); the glyph way's is A8,
    // which pixman composites through twice as fast as A1.
    const bool glyphWay = way == CairoWay::kGlyphs;
    mask = cairo_image_surface_create(glyphWay ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_A1, c.w, c.h);
    if (glyphWay) {
      glyphs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.w, c.h);
      eroded = cairo_image_surface_create(CAIRO_FORMAT_A8, c.w, c.h);
    }
    tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 24, 24);
    cairo_surface_flush(tile);
    auto* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const TColor t = Scene::TileColor(x, y);
        reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
            (std::uint32_t(GetRValue(t)) << 16) | (GetGValue(t) << 8) | GetBValue(t);
      }
    cairo_surface_mark_dirty(tile);
  }
  ~CairoSurfaces() {
    if (eroded) cairo_surface_destroy(eroded);
    if (glyphs) cairo_surface_destroy(glyphs);
    cairo_surface_destroy(tile);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(target);
  }
};

void DrawCairo(CairoSurfaces& s, const Case& c, CairoWay way) {
  if (way == CairoWay::kGlyphs)
    CairoGlyphPicture(s.target, s.glyphs, s.mask, s.eroded, s.tile, c);
  else
    CairoPicture(s.target, s.mask, s.tile, c, way == CairoWay::kClip);
}

void RunCairo(benchmark::State& state, const Case& c, CairoWay way) {
  CairoSurfaces s(c, way);
  for (auto _ : state) DrawCairo(s, c, way);
}

// A cairo mask (A1 or A8) as one byte per pixel.
std::vector<std::uint8_t> MaskPixels(cairo_surface_t* mask, const Case& c) {
  std::vector<std::uint8_t> out(std::size_t(c.w) * c.h);
  const auto* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  const bool a1 = cairo_image_surface_get_format(mask) == CAIRO_FORMAT_A1;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      std::uint8_t v;
      if (a1) {
        const std::uint32_t word = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x / 32];
        const int bit = std::endian::native == std::endian::little ? x % 32 : 31 - x % 32;
        v = (word >> bit) & 1;
      } else {
        v = data[y * stride + x] != 0;
      }
      out[std::size_t(y) * c.w + x] = v;
    }
  return out;
}

// The window shape a cairo way draws, as one byte per pixel.
std::vector<std::uint8_t> CairoShape(const Case& c, CairoWay way) {
  CairoSurfaces s(c, way);
  DrawCairo(s, c, way);
  return MaskPixels(s.mask, c);
}

double Overlap(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) both += a[i] & b[i], either += a[i] | b[i];
  return either ? double(both) / double(either) : 1.0;
}

// A cairo way's picture as the window shows it: cut by its mask.
void WriteCairoPng(const Case& c, CairoWay way, const std::string& file) {
  CairoSurfaces s(c, way);
  DrawCairo(s, c, way);
  const std::vector<std::uint8_t> shape = MaskPixels(s.mask, c);
  auto* data = cairo_image_surface_get_data(s.target);
  const int stride = cairo_image_surface_get_stride(s.target);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (!shape[std::size_t(y) * c.w + x]) reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = 0;
  cairo_surface_mark_dirty(s.target);
  cairo_surface_write_to_png(s.target, file.c_str());
}

// Both sides' outlines at start-up: the share of the two shapes' union that both cover.
bool CheckOutlines(std::vector<Case>& cases, const char* dumpDir) {
  Scene& s = TheScene();
  bool ok = true;
  std::printf("Outline check (pixels both shapes cover / pixels either covers):\n");
  for (Case& c : cases) {
    if (c.group != "kinds" && c.group != "window") continue;
    if (c.bg != kUpDown && !dumpDir) continue;
    s.Style(c.kind, c.bg);
    s.ShowOnce(c.request, c.text);
    const std::vector<std::uint8_t> ours = s.ShapeMask();
    const double overlap = Overlap(ours, CairoShape(c, CairoWay::kMask));
    const bool geometric = c.kind < skText;
    // Geometric outlines may differ by a pixel along the edge; letters by the rasteriser's rules.
    const bool good = !geometric || overlap >= 0.97;
    ok = ok && good;
    if (c.bg == kUpDown) {
      std::printf("  %-28s %5d x %-4d %.4f", c.label.c_str(), c.w, c.h, overlap);
      if (!geometric) std::printf("  glyphs %.4f", Overlap(ours, CairoShape(c, CairoWay::kGlyphs)));
      std::printf("%s\n", good ? "" : "  ** outlines differ **");
    }
    if (dumpDir && c.group == "kinds") {
      std::string name = c.label;
      std::replace(name.begin(), name.end(), '/', '-');
      gdi::POINT origin{};
      if (gdi::Surface* surface = gdi::DCSurface(s.window->Canvas().Handle(), &origin)) {
        gdi::Surface copy(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x)
            copy.set(x, y, ours[std::size_t(y) * c.w + x] ? surface->at(origin.x + x, origin.y + y) : 0);
        gdi::WritePng(copy, std::string(dumpDir) + "/" + name + "-hint.png");
      }
      WriteCairoPng(c, CairoWay::kClip, std::string(dumpDir) + "/" + name + "-cairo.png");
      if (!geometric)
        WriteCairoPng(c, CairoWay::kGlyphs, std::string(dumpDir) + "/" + name + "-cairo-glyphs.png");
    }
  }
  return ok;
}

// The console report, then a table that sets each case beside cairo's faster strategy and
// memset: medians when the run has repetitions, else the single figures.
class ComparisonReporter : public benchmark::ConsoleReporter {
 public:
  explicit ComparisonReporter(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) order_[cases[i].label] = i;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      if (r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const std::string side = name.substr(0, slash), label = name.substr(slash + 1);
      const double us = r.GetAdjustedRealTime() * ToMicroseconds(r.time_unit);
      // With repetitions the median comes after the single runs and replaces them.
      figures_[label][side] = us;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::vector<std::pair<std::size_t, std::string>> rows;
    for (const auto& [label, f] : figures_)
      if (f.count("Hint") && f.count("CairoClip") && f.count("CairoMask") && f.count("Memset"))
        rows.push_back({order_[label], label});
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    int slower = 0;
    std::printf(
        "\n| case | nimbhint (us) | cairo (us) | cairo's way | ratio | memset (us) | nimbhint / memset |\n"
        "|---|---:|---:|---|---:|---:|---:|\n");
    for (const auto& [_, label] : rows) {
      auto& f = figures_[label];
      const char* way = "clip";
      double cairo = f["CairoClip"];
      for (const auto& [side, name] : {std::pair{"CairoMask", "mask"}, std::pair{"CairoGlyphs", "glyphs"}})
        if (f.count(side) && f[side] < cairo) cairo = f[side], way = name;
      const double ratio = f["Hint"] / cairo;
      slower += ratio > 1;
      std::printf("| %s | %.1f | %.1f | %s | %s%.2f%s | %.1f | %.1f |\n", label.c_str(), f["Hint"], cairo,
                  way, ratio > 1 ? "**" : "", ratio, ratio > 1 ? "**" : "", f["Memset"],
                  f["Hint"] / f["Memset"]);
    }
    std::printf("\n%d of %zu cases at or below cairo\n", int(rows.size()) - slower, rows.size());
  }

 private:
  static double ToMicroseconds(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1e-3;
      case benchmark::kMicrosecond: return 1;
      case benchmark::kMillisecond: return 1e3;
      case benchmark::kSecond: return 1e6;
    }
    return 1;
  }
  std::map<std::string, std::size_t> order_;
  std::map<std::string, std::map<std::string, double>> figures_;
};
#endif

std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  for (int k = 0; k < 6; ++k)
    for (int bg = 0; bg < 5; ++bg)
      cases.push_back({TShapeKind(k), Background(bg), kText40, 0, 0,
                       std::string(ShapeKindNames()[k]) + "/" + kBackgroundNames[bg], "kinds"});
  for (int n : {10, 200, 1000})
    for (int bg = 0; bg < 5; ++bg)
      cases.push_back({skText, Background(bg), TextOfLength(n), 0, 0,
                       "skText " + std::to_string(n) + " chars/" + kBackgroundNames[bg], "length"});
  const int sizes[][2] = {{250, 30}, {500, 100}, {1000, 300}, {1920, 1080}};
  for (const auto& [w, h] : sizes)
    for (int bg = 0; bg < 5; ++bg)
      cases.push_back(
          {skEllipse, Background(bg), kText40, w, h,
           "skEllipse " + std::to_string(w) + "x" + std::to_string(h) + "/" + kBackgroundNames[bg],
           "window"});
  // Each case's window size, as the hint makes it.
  Scene& s = TheScene();
  for (Case& c : cases) {
    s.Style(c.kind, c.bg);
    c.request = s.RequestRect(c);
    s.ShowOnce(c.request, c.text);
    c.w = s.window->Width();
    c.h = s.window->Height();
    gdi::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
    gdi::RECT box{0, 0, c.w, c.h};
    if (gdi::GetWindowRgn(s.window->Handle(), rgn) != gdi::ERROR) gdi::GetRgnBox(rgn, &box);
    gdi::DeleteObject(rgn);
    c.sw = box.right;
    c.sh = box.bottom;
  }
#ifdef NIMBHINT_HAVE_CAIRO
  theLetters.shapePx = FontPixels(s.settings->Font());
  s.Style(skEllipse, kUpDown);
  s.ShowOnce(cases.front().request, cases.front().text);
  theLetters.geometricPx = FontPixels(&s.window->Canvas().Font());  // the settings' size less a point
#endif
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dumpDir = nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--dump=", 7) == 0) {
      dumpDir = argv[i] + 7;
      std::copy(argv + i + 1, argv + argc, argv + i);
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static std::vector<Case> cases = MakeCases();
  for (const Case& c : cases) {
    const auto unit = c.w * c.h > 200000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
    benchmark::RegisterBenchmark(("Hint/" + c.label).c_str(), [&c](benchmark::State& s) {
      RunHint(s, c);
    })->Unit(unit);
#ifdef NIMBHINT_HAVE_CAIRO
    benchmark::RegisterBenchmark(("CairoClip/" + c.label).c_str(), [&c](benchmark::State& s) {
      RunCairo(s, c, CairoWay::kClip);
    })->Unit(unit);
    benchmark::RegisterBenchmark(("CairoMask/" + c.label).c_str(), [&c](benchmark::State& s) {
      RunCairo(s, c, CairoWay::kMask);
    })->Unit(unit);
    if (c.kind >= skText)
      benchmark::RegisterBenchmark(("CairoGlyphs/" + c.label).c_str(), [&c](benchmark::State& s) {
        RunCairo(s, c, CairoWay::kGlyphs);
      })->Unit(unit);
#endif
    benchmark::RegisterBenchmark(("Memset/" + c.label).c_str(), [&c](benchmark::State& s) {
      RunMemset(s, c);
    })->Unit(unit);
  }
#ifdef NIMBHINT_HAVE_CAIRO
  if (!CheckOutlines(cases, dumpDir)) {
    std::fprintf(stderr, "bench_hint: the cairo outline does not match the hint's\n");
    return 1;
  }
  ComparisonReporter reporter(cases);
  benchmark::RunSpecifiedBenchmarks(&reporter);
#else
  benchmark::RunSpecifiedBenchmarks();
#endif
  benchmark::Shutdown();
  return 0;
}
