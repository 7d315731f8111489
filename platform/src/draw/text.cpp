// Text: measuring and drawing strings with a DC's font (TextOutA, DrawTextA's line breaking),
// underline and strike-out bars, and text recorded in paths. Fonts themselves are fonts.cpp.
#include "draw/glyph_blend.h"
#include "draw/text_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace gdi::detail {
namespace {

// Coordinates that text may reach, in pixels; beyond them 26.6 arithmetic would overflow.
constexpr std::int64_t kMaxPathCoord = std::int64_t(1) << 24;

}  // namespace

namespace {

// One line: its bytes, how tabs expand, and its width.
struct Layout {
  // Views bytes owned elsewhere, such as DrawTextA's lines, which must stay unchanged while the
  // layout is used.
  std::string_view text;
  int tabWidth = 0;  // > 0: tabs advance to the next multiple of it (DrawTextA with DT_EXPANDTABS)
  std::int64_t width = 0;
};

// Calls f(index, byte, pen) for every glyph of the line, pen relative to the start of the line.
template <class F>
std::int64_t ForEachGlyph(FontFace& face, std::string_view text, int tabWidth, F&& f) {
  std::int64_t pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\t' && tabWidth > 0) {
      // A tab moves the pen without a call to f. With stops every 64 pixels, pen 70 goes to 128,
      // and a pen exactly on 64 also goes to 128. With tabWidth 0 a tab byte takes the glyph path
      // below like other bytes.
      pen = (pen / tabWidth + 1) * tabWidth;
      continue;
    }
    f(i, b, pen);
    pen += face.GlyphFor(b).advance;
  }
  return pen;
}

// Measures by the same walk that later paints or records, so width agrees with the pen positions
// used there.
Layout LayOut(FontFace& face, std::string_view text, int tabWidth = 0) {
  return {text, tabWidth,
          ForEachGlyph(face, text, tabWidth, [](std::size_t, unsigned char, std::int64_t) {})};
}

template <class F>
void ForEachGlyph(FontFace& face, const Layout& line, F&& f) {
  ForEachGlyph(face, line.text, line.tabWidth, f);
}

// A filled bar relative to the line's start on the baseline (underline, strike-out, prefix mark).
struct Bar {
  // x1 and y1 are exclusive, and y grows downwards from the baseline at 0.
  std::int64_t x0, x1;
  int y0, y1;
};

void AddBars(const FontFace& face, const FontObj* font, std::int64_t width, std::vector<Bar>& bars) {
  if (!font || width <= 0) return;
  if (font->lf.lfUnderline)
    bars.push_back({0, width, face.underlineOffset, face.underlineOffset + face.underlineThickness});
  // The strike-out offset counts upwards, hence the minus sign: offset 5 and thickness 1 give y
  // from -5 to -4.
  if (font->lf.lfStrikeOut)
    bars.push_back({0, width, -face.strikeoutOffset, -face.strikeoutOffset + face.strikeoutThickness});
}

pixman_box32_t ClampedBox(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  auto c = [](std::int64_t v) {
    // Half the 32-bit range keeps the difference of two clamped values representable: 1073741823 -
    // (-1073741824) is exactly INT32_MAX. The callers subtract such edges to get widths and
    // heights.
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  return {c(x0), c(y0), c(x1), c(y1)};
}

// Paints one laid-out line with the top-left of its first cell at (x, y), DC coordinates.
bool PaintLine(DCObj* dc, FontFace& face, const Layout& line, const std::vector<Bar>& bars, int x, int y,
               const RECT* clipRect) {
  DrawTarget t;
  if (!GetDrawTarget(dc, t)) return false;
  if (!t.surface || t.surface->empty()) return true;
  Surface& s = *t.surface;
  if (clipRect) {
    const pixman_box32_t box =
        ClampedBox(std::int64_t(clipRect->left) + t.origin.x, std::int64_t(clipRect->top) + t.origin.y,
                   std::int64_t(clipRect->right) + t.origin.x, std::int64_t(clipRect->bottom) + t.origin.y);
    pixman_region32_t& clip = t.MutableClip();
    // An inverted rectangle gets size 0 and empties the clip; unclamped, its negative width would
    // turn into a huge unsigned one.
    pixman_region32_intersect_rect(&clip, &clip, box.x1, box.y1, std::uint32_t(std::max(0, box.x2 - box.x1)),
                                   std::uint32_t(std::max(0, box.y2 - box.y1)));
  }
  if (!pixman_region32_not_empty(&t.clip())) return true;
  const pixman_box32_t clipExt = *pixman_region32_extents(&t.clip());
  // Summed in 64 bits, since x or y may lie near the ends of the int range before the origin is
  // added.
  const std::int64_t ox = std::int64_t(t.origin.x) + x, oy = std::int64_t(t.origin.y) + y;
  const std::int64_t base = oy + face.tm.tmAscent;
  pixman_box32_t drawn{};
  bool drawnAny = false;

  // The background goes first so that letters and bars land on top of it. It covers the measured
  // width by the full line height, cut to the clip.
  if (dc->st.bkMode == OPAQUE && line.width > 0) {
    const pixman_box32_t cell = ClampedBox(ox, oy, ox + line.width, oy + face.tm.tmHeight);
    pixman_region32_t r;
    pixman_region32_init_rect(&r, cell.x1, cell.y1, std::uint32_t(cell.x2 - cell.x1),
                              std::uint32_t(cell.y2 - cell.y1));
    pixman_region32_intersect(&r, &r, &t.clip());
    if (pixman_region32_not_empty(&r)) {
      FillRegionPixels(s, r, PixelFromColorRef(dc->st.bkColor));
      UnionBox(drawn, drawnAny, *pixman_region32_extents(&r));
    }
    pixman_region32_fini(&r);
  }

  // The glyphs' coverage inside the clip's extents, and the ink box around all of it.
  pixman_box32_t ink{};
  bool inkAny = false;
  std::vector<GlyphInk> glyphs;
  // GlyphInk entries point into these inner buffers. When the outer vector grows it moves the
  // inner ones, whose heap storage stays put, so the pointers remain valid; one flat byte vector
  // would not allow that.
  std::vector<std::vector<std::uint8_t>> rendered;  // coverage of glyphs too large to keep
  glyphs.reserve(line.text.size());
  ForEachGlyph(face, line, [&](std::size_t, unsigned char byte, std::int64_t pen) {
    const Glyph& g = face.GlyphFor(byte);
    if (g.width <= 0 || g.height <= 0) return;
    const std::int64_t gx = ox + pen + g.left, gy = base + g.top;
    const pixman_box32_t b = Intersect(ClampedBox(gx, gy, gx + g.width, gy + g.height), clipExt);
    if (BoxEmpty(b)) return;
    const std::uint8_t* cov = g.coverage.data();
    if (!g.coverageKept) {
      rendered.emplace_back();
      if (!face.RenderCoverage(byte, rendered.back())) return;
      cov = rendered.back().data();
    }
    // b is cut to the clip's extents but gx and gy are not, so their distance tells where the
    // visible part starts in the coverage: a glyph at gx 10 whose box starts at 13 begins at
    // column 3.
    glyphs.push_back({b, cov, gx, gy, g.width});
    UnionBox(ink, inkAny, b);
  });
  std::vector<pixman_box32_t> barBoxes;
  for (const Bar& b : bars) {
    const pixman_box32_t box = Intersect(ClampedBox(ox + b.x0, base + b.y0, ox + b.x1, base + b.y1), clipExt);
    if (BoxEmpty(box)) continue;
    barBoxes.push_back(box);
    UnionBox(ink, inkAny, box);
  }
  if (inkAny) {
    pixman_region32_t r;
    pixman_region32_init(&r);
    // The ink box was cut only to the clip's extents; this intersection brings in the clip's real
    // shape, holes included.
    pixman_region32_intersect_rect(&r, &t.clip(), ink.x1, ink.y1, std::uint32_t(ink.x2 - ink.x1),
                                   std::uint32_t(ink.y2 - ink.y1));
    const std::uint32_t colour = PixelFromColorRef(dc->st.textColor);
    // Glyphs are blended one by one only when there are no bars and GlyphsApart agrees. Where ink
    // overlaps, separate blends would add up: two at half coverage give three quarters.
    const bool paintedAny = barBoxes.empty() && GlyphsApart(glyphs)
                                ? BlendGlyphByGlyph(s, r, glyphs, colour)
                                : BlendThroughMask(s, r, ink, glyphs, barBoxes, colour);
    if (paintedAny) UnionBox(drawn, drawnAny, *pixman_region32_extents(&r));
    pixman_region32_fini(&r);
  }
  // Background and ink are reported together as one box, and not at all when nothing was painted.
  if (drawnAny) NoteDrawn(dc, drawn);
  return true;
}

// Records one laid-out line in the DC's path: the letters, the bars, and in opaque mode the cell
// rectangle. An outline face's letters are their outlines; a strike's are the pixels TextOutA
// paints for them.
bool PathLine(DCObj* dc, const std::shared_ptr<FontFace>& facePtr, const Layout& line,
              const std::vector<Bar>& bars, int x, int y) {
  FontFace& face = *facePtr;
  const std::int64_t x0 = x, y0 = y, base = y0 + face.tm.tmAscent;
  auto inRange = [](std::int64_t v) { return v > -kMaxPathCoord && v < kMaxPathCoord; };
  // Checked before anything is recorded, so a refused line leaves the path as it was. The limit of
  // 2^24 pixels is 2^30 in 26.6 units, which still fits 32 bits; the vertical test leaves a line
  // height spare above and below the cell.
  if (!inRange(x0) || !inRange(x0 + line.width) || !inRange(y0 - face.tm.tmHeight) ||
      !inRange(y0 + 2 * std::int64_t(face.tm.tmHeight)))
    return false;
  auto rect = [&](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    // A null face marks an entry as a rectangle; glyph entries carry their face and the pen
    // position on the baseline.
    dc->path.push_back({nullptr, 0, std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)});
  };
  if (dc->st.bkMode == OPAQUE && line.width > 0) rect(x0, y0, x0 + line.width, y0 + face.tm.tmHeight);
  // Path entries hold plain face pointers, and this list keeps the faces alive. It compares with
  // the last one only, so consecutive lines in one font add a single reference, while fonts used
  // in the order A, B, A add three.
  if (dc->pathFaces.empty() || dc->pathFaces.back() != facePtr) dc->pathFaces.push_back(facePtr);
  ForEachGlyph(face, line, [&](std::size_t, unsigned char byte, std::int64_t pen) {
    const Glyph& g = face.GlyphFor(byte);
    if (face.outline) {
      // A glyph without contours, such as a usual space, records nothing, though its advance still
      // moves the pen.
      if (g.contours.empty()) return;
    } else {
      const std::int64_t gx = x0 + pen + g.left, gy = base + g.top;
      if (g.width <= 0 || g.height <= 0 || !inRange(gx) || !inRange(gx + g.width) || !inRange(gy) ||
          !inRange(gy + g.height))
        return;
    }
    dc->path.push_back({&face, byte, std::int32_t(x0 + pen), std::int32_t(base)});
  });
  for (const Bar& b : bars) rect(x0 + b.x0, base + b.y0, x0 + b.x1, base + b.y1);
  return true;
}

bool OutputLine(DCObj* dc, const std::shared_ptr<FontFace>& face, const Layout& line,
                const std::vector<Bar>& bars, int x, int y, const RECT* clipRect) {
  // While a path is open nothing is painted, and clipRect has no influence on what is recorded.
  if (dc->inPath) return PathLine(dc, face, line, bars, x, y);
  return PaintLine(dc, *face, line, bars, x, y, clipRect);
}

}  // namespace

}  // namespace gdi::detail

namespace gdi {

using namespace detail;

bool GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  DCObj* dc = AsDC(hdc);
  if (!dc || !tm) return false;
  const FontObj* font = nullptr;
  std::shared_ptr<FontFace> face = FaceOfDC(dc, &font);
  if (!face) return false;
  *tm = face->tm;
  // The face's metrics are copied first and these two flags set in the caller's copy, so the
  // underline and strike-out of this font do not alter the face.
  if (font) {
    tm->tmUnderlined = font->lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = font->lf.lfStrikeOut ? 1 : 0;
  }
  return true;
}

bool GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
  DCObj* dc = AsDC(hdc);
  // A null text is accepted when count is 0; the result then has width 0 and the full line height.
  if (!dc || !size || count < 0 || (count > 0 && !text)) return false;
  std::shared_ptr<FontFace> face = FaceOfDC(dc);
  if (!face) return false;
  std::int64_t cx = 0;
  for (int i = 0; i < count; ++i) cx += face->GlyphFor(static_cast<unsigned char>(text[i])).advance;
  size->cx = LONG(std::min<std::int64_t>(cx, INT32_MAX));
  size->cy = face->tm.tmHeight;
  return true;
}

bool TextOutA(HDC hdc, int x, int y, const char* text, int count) {
  DCObj* dc = AsDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text)) return false;
  const FontObj* font = nullptr;
  std::shared_ptr<FontFace> face = FaceOfDC(dc, &font);
  if (!face) return false;
  // No tab width is passed, so tabs are not expanded here, in line with GetTextExtentPoint32A.
  const Layout line = LayOut(*face, std::string_view(text ? text : "", std::size_t(count)));
  std::vector<Bar> bars;
  AddBars(*face, font, line.width, bars);
  return OutputLine(dc, face, line, bars, x, y, nullptr);
}

namespace {

// One display line of DrawTextA: its bytes and which of them carry the prefix underline.
struct TextLine {
  std::string text;
  // Holds one flag per byte of text. Both must grow and be cut together, because DrawTextA looks
  // flags up by byte index.
  std::vector<bool> marked;
};

// Splits text into paragraphs at CR, LF and CR LF, and resolves '&' prefixes.
std::vector<TextLine> Paragraphs(std::string_view text, UINT format) {
  // Starting with one empty line keeps out.back() valid from the first character on.
  std::vector<TextLine> out(1);
  const bool single = format & DT_SINGLELINE, prefix = !(format & DT_NOPREFIX);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!single && (c == '\r' || c == '\n')) {
      // CR LF counts as one break, so "a\r\nb" gives two lines, while "a\n\nb" gives three with an
      // empty one in the middle.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.emplace_back();
      continue;
    }
    if (prefix && c == '&') {
      if (i + 1 >= text.size()) break;  // a trailing '&' marks and shows nothing
      const char next = text[i + 1];
      // Only the '&' is dropped here; the next round handles the break itself.
      if (!single && (next == '\r' || next == '\n')) continue;
      out.back().text.push_back(next);
      // "&File" becomes "File" with the F marked, and "&&" becomes a single '&' without a mark.
      out.back().marked.push_back(next != '&');
      ++i;
      continue;
    }
    out.back().text.push_back(c);
    out.back().marked.push_back(false);
  }
  // A break at the very end opens no further line.
  if (out.size() > 1 && out.back().text.empty()) out.pop_back();
  return out;
}

// Greedy word wrapping of one paragraph to `limit` pixels. Breaks only at spaces; the spaces at a
// break are dropped; a word wider than the limit keeps a line of its own.
void Wrap(FontFace& face, const TextLine& para, std::int64_t limit, int tabWidth,
          std::vector<TextLine>& out) {
  const std::string& s = para.text;
  // Follows the tab rule of ForEachGlyph, so the width tested here is the one LayOut later finds.
  // A tab's width depends on the pen, so each line is measured in order from its own start.
  auto advance = [&](std::int64_t pen, char c) -> std::int64_t {
    if (c == '\t' && tabWidth > 0) return (pen / tabWidth + 1) * tabWidth;
    return pen + face.GlyphFor(static_cast<unsigned char>(c)).advance;
  };
  std::size_t start = 0;
  while (true) {
    std::int64_t pen = 0;  // width of s[start, end)
    std::size_t end = start, i = start;
    // The first word is accepted whatever its width. Otherwise a word wider than the limit would
    // leave end at start, and the outer loop would not advance.
    bool haveWord = false;
    while (i < s.size()) {
      std::size_t j = i;
      // w tries the next spaces and word; pen and end take it over only once the word is accepted.
      // With letters 10 and spaces 5 wide and a limit of 50, "ab cd ef" reaches 20, then 45, then
      // 70, so the line is "ab cd" and the next starts at "ef".
      std::int64_t w = pen;
      while (j < s.size() && s[j] == ' ') w = advance(w, s[j++]);
      if (j == s.size()) {  // trailing spaces stay when they fit
        if (w <= limit || !haveWord) end = j;
        i = j;
        break;
      }
      while (j < s.size() && s[j] != ' ') w = advance(w, s[j++]);
      if (haveWord && w > limit) break;
      end = j;
      pen = w;
      haveWord = true;
      i = j;
    }
    TextLine l;
    l.text = s.substr(start, end - start);
    l.marked.assign(para.marked.begin() + std::ptrdiff_t(start), para.marked.begin() + std::ptrdiff_t(end));
    out.push_back(std::move(l));
    start = end;
    while (start < s.size() && s[start] == ' ') ++start;
    // Spaces dropped at the very end open no further line.
    if (start >= s.size()) return;
  }
}

}  // namespace

int DrawTextA(HDC hdc, const char* text, int count, RECT* rc, UINT format) {
  DCObj* dc = AsDC(hdc);
  if (!dc || !rc || !text || count < -1) return 0;
  const std::size_t n = count == -1 ? std::strlen(text) : std::size_t(count);
  const FontObj* font = nullptr;
  std::shared_ptr<FontFace> face = FaceOfDC(dc, &font);
  if (!face) return 0;
  const int lineHeight = face->tm.tmHeight;
  // Stops lie eight average characters apart, 56 pixels for an average of 7. The lower bound of 1
  // matters because a width of 0 would mean that tabs are not expanded.
  const int tabWidth = (format & DT_EXPANDTABS) ? 8 * std::max<int>(1, face->tm.tmAveCharWidth) : 0;

  std::vector<TextLine> lines;
  if (n > 0) {
    const std::int64_t limit = std::int64_t(rc->right) - rc->left;
    for (TextLine& para : Paragraphs(std::string_view(text, n), format)) {
      // DT_SINGLELINE overrides word breaking. Empty paragraphs bypass Wrap and stay as blank
      // lines that count towards the height.
      if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && !para.text.empty())
        Wrap(*face, para, limit, tabWidth, lines);
      else
        lines.push_back(std::move(para));
    }
  }
  // The layouts view the strings in lines, so they are built once that vector is complete.
  std::vector<Layout> layouts;
  layouts.reserve(lines.size());
  std::int64_t widest = 0;
  for (const TextLine& l : lines) {
    layouts.push_back(LayOut(*face, l.text, tabWidth));
    widest = std::max(widest, layouts.back().width);
  }
  const std::int64_t height = std::int64_t(lines.size()) * lineHeight;
  const int textHeight = int(std::min<std::int64_t>(height, INT32_MAX));

  // Only right and bottom change and nothing is drawn. Word breaking has already used the incoming
  // width: with left 10 and a widest line of 80, right becomes 90 even if it was larger.
  if (format & DT_CALCRECT) {
    rc->right = LONG(std::clamp<std::int64_t>(std::int64_t(rc->left) + widest, INT32_MIN, INT32_MAX));
    rc->bottom = LONG(std::clamp<std::int64_t>(std::int64_t(rc->top) + height, INT32_MIN, INT32_MAX));
    return textHeight;
  }

  std::int64_t top = rc->top;
  // Vertical alignment applies to single lines only. A 16-pixel line centred between 10 and 50
  // starts at 10 + (40 - 16) / 2 = 22; a line taller than the rectangle starts above it.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rc->top + (std::int64_t(rc->bottom) - rc->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = std::int64_t(rc->bottom) - lineHeight;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rc;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Layout& l = layouts[i];
    std::int64_t x = rc->left;
    if (format & DT_CENTER)
      x = rc->left + (std::int64_t(rc->right) - rc->left - l.width) / 2;
    else if (format & DT_RIGHT)
      x = std::int64_t(rc->right) - l.width;
    const std::int64_t y = top + std::int64_t(i) * lineHeight;
    // OutputLine takes int coordinates, so drawing ends at the first line that no longer fits
    // them.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) break;
    std::vector<Bar> bars;
    AddBars(*face, font, l.width, bars);
    ForEachGlyph(*face, l, [&](std::size_t k, unsigned char byte, std::int64_t pen) {
      if (!lines[i].marked[k]) return;
      const int adv = face->GlyphFor(byte).advance;
      // The prefix mark is one pixel thick and as wide as the character's advance. A marked tab
      // gets none, since the walk does not report tabs.
      bars.push_back({pen, pen + adv, face->underlineOffset, face->underlineOffset + 1});
    });
    if (!OutputLine(dc, face, l, bars, int(x), int(y), clip)) break;
  }
  // Measured from the rectangle's top to the bottom of the text, including the shift from vertical
  // alignment: the centred line above returns 12 + 16 = 28.
  return int(std::min<std::int64_t>(top - rc->top + height, INT32_MAX));
}

}  // namespace gdi
