// Text speed: the text-path region against FreeType's own monochrome rendering of the same glyphs,
// and drawing, measuring and DrawTextA wrapping.
//
// Fonts: 0 = Arial 13 px em, 1 = Arial bold 21 px em (the hint's letter-shape font, 16 pt).
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include "nimbhint/gdi.h"
#include "draw/text_internal.h"

#include FT_DRIVER_H
#include FT_MODULE_H

namespace {

gdi::LOGFONTA BenchFont(int which) {
  gdi::LOGFONTA lf{};
  lf.lfHeight = which == 0 ? -13 : -21;
  lf.lfWeight = which == 0 ? gdi::FW_NORMAL : gdi::FW_BOLD;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

std::string Line(std::size_t n) {
  const std::string sentence =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
  std::string s;
  while (s.size() < n) s += sentence;
  s.resize(n);
  return s;
}

struct Target {
  gdi::HDC dc;
  gdi::HBITMAP bmp;
  gdi::HGDIOBJ oldBmp, oldFont = nullptr;
  gdi::HFONT font = nullptr;
  Target(int w, int h) {
    dc = gdi::CreateCompatibleDC(nullptr);
    bmp = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    oldBmp = gdi::SelectObject(dc, bmp);
  }
  void Select(const gdi::LOGFONTA& lf) {
    font = gdi::CreateFontIndirectA(&lf);
    oldFont = gdi::SelectObject(dc, font);
  }
  ~Target() {
    if (font) {
      gdi::SelectObject(dc, oldFont);
      gdi::DeleteObject(font);
    }
    gdi::SelectObject(dc, oldBmp);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(bmp);
  }
};

void TextPathRegion(benchmark::State& state, int mode) {
  const std::string text = Line(std::size_t(state.range(0)));
  Target t(8, 8);
  t.Select(BenchFont(int(state.range(1))));
  gdi::SetBkMode(t.dc, mode);
  std::size_t rects = 0;
  for (auto _ : state) {
    gdi::BeginPath(t.dc);
    gdi::TextOutA(t.dc, 0, 0, text.data(), int(text.size()));
    gdi::EndPath(t.dc);
    gdi::HRGN r = gdi::PathToRegion(t.dc);
    benchmark::DoNotOptimize(r);
    if (rects == 0) rects = gdi::RegionRects(r).size();
    gdi::DeleteObject(r);
  }
  state.counters["rects"] = double(rects);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// BeginPath, TextOutA, EndPath, PathToRegion and DeleteObject of the region, glyph cache warm.
void BM_TextPathRegion(benchmark::State& state) {
  TextPathRegion(state, gdi::TRANSPARENT);
}
// The same with the cell rectangle (the letters cut out of a block).
void BM_TextPathRegionOpaque(benchmark::State& state) {
  TextPathRegion(state, gdi::OPAQUE);
}

// The reference: FreeType loads and renders the same glyphs monochrome, at the same size and
// with the same load flags, from its own face.
void BM_FreeTypeMono(benchmark::State& state) {
  const std::string text = Line(std::size_t(state.range(0)));
  std::shared_ptr<gdi::detail::FontFace> face = gdi::detail::ResolveLogFont(BenchFont(int(state.range(1))));
  if (!face) {
    state.SkipWithError("no face");
    return;
  }
  FT_Library lib = nullptr;
  FT_Face ft = nullptr;
  FT_Init_FreeType(&lib);
  FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &interpreter);
  if (FT_New_Face(lib, face->file.c_str(), face->faceIndex, &ft) != 0 ||
      FT_Set_Pixel_Sizes(ft, 0, FT_UInt(face->ppem)) != 0) {
    state.SkipWithError("FreeType could not open the face");
    FT_Done_FreeType(lib);
    return;
  }
  std::vector<FT_UInt> glyphs;
  for (char c : text)
    glyphs.push_back(FT_Get_Char_Index(ft, gdi::detail::Cp1252ToUnicode(static_cast<unsigned char>(c))));
  for (auto _ : state) {
    for (FT_UInt g : glyphs) {
      FT_Load_Glyph(ft, g, face->loadFlags);
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(ft->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

// The text-path region with a font made and deleted every time: its face is opened and its glyphs
// loaded, flattened and rendered anew (the first hint after a font change).
void BM_TextPathRegionColdFont(benchmark::State& state) {
  const std::string text = Line(std::size_t(state.range(0)));
  const gdi::LOGFONTA lf = BenchFont(int(state.range(1)));
  Target t(8, 8);
  gdi::SetBkMode(t.dc, gdi::TRANSPARENT);
  for (auto _ : state) {
    gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
    gdi::HGDIOBJ old = gdi::SelectObject(t.dc, font);
    gdi::BeginPath(t.dc);
    gdi::TextOutA(t.dc, 0, 0, text.data(), int(text.size()));
    gdi::EndPath(t.dc);
    gdi::HRGN r = gdi::PathToRegion(t.dc);
    benchmark::DoNotOptimize(r);
    gdi::DeleteObject(r);
    gdi::SelectObject(t.dc, old);
    gdi::DeleteObject(font);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// Anti-aliased drawing of one line, transparent and opaque.
void BM_TextOut(benchmark::State& state) {
  const std::string text = Line(std::size_t(state.range(0)));
  Target t(2400, 40);
  t.Select(BenchFont(int(state.range(1))));
  gdi::SetBkMode(t.dc, state.range(2) ? gdi::OPAQUE : gdi::TRANSPARENT);
  for (auto _ : state) gdi::TextOutA(t.dc, 0, 0, text.data(), int(text.size()));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_GetTextExtentPoint32(benchmark::State& state) {
  const std::string text = Line(std::size_t(state.range(0)));
  Target t(8, 8);
  t.Select(BenchFont(0));
  gdi::SIZE size{};
  for (auto _ : state) {
    gdi::GetTextExtentPoint32A(t.dc, text.data(), int(text.size()), &size);
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The hint machinery's measurement: word wrapping to a width.
void BM_DrawTextCalcRect(benchmark::State& state) {
  const std::string text = Line(std::size_t(state.range(0)));
  Target t(8, 8);
  t.Select(BenchFont(0));
  for (auto _ : state) {
    gdi::RECT rc{0, 0, gdi::LONG(state.range(1)), 0};
    benchmark::DoNotOptimize(gdi::DrawTextA(t.dc, text.data(), int(text.size()), &rc,
                                            gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_TextPathRegion)->ArgsProduct({{20, 200}, {0, 1}});
BENCHMARK(BM_FreeTypeMono)->ArgsProduct({{20, 200}, {0, 1}});
BENCHMARK(BM_TextPathRegionOpaque)->ArgsProduct({{20, 200}, {0, 1}});
BENCHMARK(BM_TextPathRegionColdFont)->ArgsProduct({{20, 200}, {1}});
BENCHMARK(BM_TextOut)->ArgsProduct({{20, 200}, {0, 1}, {0, 1}});
BENCHMARK(BM_GetTextExtentPoint32)->Arg(200);
BENCHMARK(BM_DrawTextCalcRect)->Args({200, 300})->Args({2000, 1920});

BENCHMARK_MAIN();
