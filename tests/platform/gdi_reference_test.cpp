// Ellipses, rounded rectangles and one-pixel lines against the pixels a real GDI produced for
// the same calls (gdi-regions/regions.txt of the shared test data; its README gives the format).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dc_fixture.h"
#include "nimbhint/gdi.h"

using namespace gdi;

namespace {

// Replays each recorded call and compares the outcome pixel for pixel. The fixture parses the
// whole table again before each test, so a test that cannot open it is skipped and one that finds
// it malformed fails before its body runs. Regions are flattened into sorted one-row spans and
// lines are read back from a bitmap, so both are compared with plain equality. Each test prints at
// most five mismatches in full and counts the rest, and the closing totals fail on any of them.
const std::string kTable = std::string(NIMBHINT_TESTDATA_DIR) + "/gdi-regions/regions.txt";

// One row of a region: x0 is inside and x1 is just outside, because SpansOf copies them from a
// rectangle's left and right.
struct Span {
  int y, x0, x1;
  bool operator==(const Span&) const = default;
};

// One line of the table: the call's arguments, then runs (regions) or pixels (lines).
struct Case {
  char kind = 0;  // 'E', 'R' or 'L'
  // Width and height for 'E'; width, height, corner width and corner height for 'R'; start and end
  // point for 'L'.
  std::vector<int> args;
  // Kept in the table's order and never sorted here, so the table must list runs by y, then x0, to
  // equal what SpansOf returns.
  std::vector<Span> runs;
  // A set, so the order of a line's pixels in the table does not matter.
  std::set<std::pair<int, int>> pixels;
  int line = 0;
};

std::string Head(const Case& c) {
  std::ostringstream os;
  os << c.kind;
  for (int a : c.args) os << ' ' << a;
  return os.str();
}

// Reads the table; an unreadable line fails the test with its number.
std::vector<Case> ReadTable(std::ifstream& in) {
  std::vector<Case> cases;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (text.empty()) continue;
    std::vector<std::vector<int>> fields;
    std::istringstream parts(text);
    std::string part;
    Case c;
    c.line = n;
    bool first = true;
    // The line "E 10 6|0 3 7" splits into the call "E 10 6" and the run "0 3 7"; only the first
    // part begins with the kind letter.
    while (std::getline(parts, part, '|')) {
      std::istringstream words(part);
      if (first) {
        words >> c.kind;
        first = false;
      }
      std::vector<int> v;
      for (int x; words >> x;) v.push_back(x);
      // The number loop also stops at a word it cannot parse; only reaching the end of the part
      // shows that everything was read.
      if (!words.eof()) {
        ADD_FAILURE() << kTable << ":" << n << ": not a number in \"" << part << "\"";
        return {};
      }
      fields.push_back(std::move(v));
    }
    // An unknown or absent kind wants 0 arguments, which the next check refuses.
    const std::size_t want = c.kind == 'E' ? 2 : c.kind == 'R' ? 4 : c.kind == 'L' ? 4 : 0;
    if (fields.empty() || want == 0 || fields[0].size() != want) {
      ADD_FAILURE() << kTable << ":" << n << ": unknown case \"" << text.substr(0, 40) << "\"";
      return {};
    }
    c.args = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const auto& f = fields[i];
      if (f.size() != (c.kind == 'L' ? 2u : 3u)) {
        ADD_FAILURE() << kTable << ":" << n << ": field " << i << " has " << f.size() << " numbers";
        return {};
      }
      if (c.kind == 'L')
        c.pixels.insert({f[0], f[1]});
      else
        c.runs.push_back({f[0], f[1], f[2]});
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<Span> SpansOf(HRGN rgn) {
  std::vector<Span> runs;
  // A rectangle with left 3, top 5, right 9, bottom 7 becomes the spans {5, 3, 9} and {6, 3, 9}.
  // Touching spans in a row are not merged.
  for (const RECT& r : RegionRects(rgn))
    for (int y = r.top; y < r.bottom; ++y) runs.push_back({y, r.left, r.right});
  std::sort(runs.begin(), runs.end(), [](const Span& a, const Span& b) {
    return std::pair{a.y, a.x0} < std::pair{b.y, b.x0};
  });
  return runs;
}

// A failing region as a rows table for a new test, GDI's rows beside ours.
std::string SpansTable(const Case& c, const std::vector<Span>& got) {
  // Keyed by y, so a row that only one side has still gets a line, with {} for the other side.
  std::map<int, std::pair<std::ostringstream, std::ostringstream>> spans;
  for (const Span& r : c.runs) spans[r.y].first << "{" << r.x0 << ", " << r.x1 << "}";
  for (const Span& r : got) spans[r.y].second << "{" << r.x0 << ", " << r.x1 << "}";
  std::map<int, std::pair<std::string, std::string>> rows;
  for (auto& [y, pair] : spans) rows[y] = {pair.first.str(), pair.second.str()};
  std::ostringstream os;
  os << Head(c) << " (line " << c.line << "): {y, {x0, x1}} as GDI has them, then ours\n{";
  for (const auto& [y, pair] : rows) {
    os << "{" << y << ", " << (pair.first.empty() ? "{}" : pair.first) << "},";
    if (pair.first != pair.second) os << "  // ours: " << (pair.second.empty() ? "{}" : pair.second);
    os << "\n ";
  }
  os << "}";
  return os.str();
}

class GdiReference : public testing::Test {
 protected:
  // A bad line makes ReadTable return no cases, so one malformed entry stops the whole test here
  // instead of leaving it a partial table.
  void SetUp() override {
    std::ifstream in(kTable);
    if (!in) GTEST_SKIP() << "no reference table at " << kTable << " (NIMBHINT_TESTDATA_DIR)";
    cases_ = ReadTable(in);
    ASSERT_FALSE(cases_.empty()) << kTable << ": no cases";
  }
  std::vector<Case> cases_;
};

TEST_F(GdiReference, EllipsesAndRoundedRectangles) {
  int total[2] = {}, agree[2] = {}, reported = 0;
  for (const Case& c : cases_) {
    if (c.kind == 'L') continue;
    const auto& a = c.args;
    HRGN rgn = c.kind == 'E' ? CreateEllipticRgn(0, 0, a[0], a[1])
                             : CreateRoundRectRgn(0, 0, a[0], a[1], a[2], a[3]);
    ASSERT_TRUE(rgn) << Head(c);
    const std::vector<Span> got = SpansOf(rgn);
    // The same call moved to negative coordinates, with the corners given in the other order and
    // negative corner sizes, is the same region moved.
    const int l = -37 - a[0], t = -1001;
    // For a 10 by 6 ellipse l is -47 and t is -1001: the call gets (-37, -995, -47, -1001), and
    // the offset of (47, 1001) brings the result back to the origin.
    HRGN moved = c.kind == 'E' ? CreateEllipticRgn(l + a[0], t + a[1], l, t)
                               : CreateRoundRectRgn(l + a[0], t, l, t + a[1], -a[2], -a[3]);
    ASSERT_TRUE(moved) << Head(c);
    OffsetRgn(moved, -l, -t);
    EXPECT_TRUE(EqualRgn(moved, rgn)) << Head(c) << " moved to " << l << "," << t << " and inverted";
    DeleteObject(moved);
    DeleteObject(rgn);
    const int k = c.kind == 'E' ? 0 : 1;
    ++total[k];
    if (got == c.runs) {
      ++agree[k];
    } else if (++reported <= 5) {
      ADD_FAILURE() << SpansTable(c, got);
    }
  }
  std::printf("ellipses agreeing: %d of %d; rounded rectangles: %d of %d\n", agree[0], total[0], agree[1],
              total[1]);
  EXPECT_EQ(agree[0], total[0]);
  EXPECT_EQ(agree[1], total[1]);
  // Without these two checks a table holding no ellipses or no rounded rectangles would pass with
  // 0 of 0.
  EXPECT_GT(total[0], 0);
  EXPECT_GT(total[1], 0);
}

TEST_F(GdiReference, OnePixelLines) {
  dctest::MemDC m(32, 32, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(m.dc(), pen);
  int total = 0, agree = 0, reported = 0;
  for (const Case& c : cases_) {
    if (c.kind != 'L') continue;
    // One bitmap serves all cases, so pixels left by the line before would otherwise count as this
    // one's.
    m.surface().fill(PixelFromColorRef(RGB(255, 255, 255)));
    MoveToEx(m.dc(), c.args[0], c.args[1], nullptr);
    LineTo(m.dc(), c.args[2], c.args[3]);
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (m.at(x, y) != RGB(255, 255, 255)) got.insert({x, y});
    ++total;
    if (got == c.pixels) {
      ++agree;
      continue;
    }
    if (++reported > 5) continue;
    std::ostringstream os;
    os << Head(c) << " (line " << c.line << "): {x, y} as GDI has them\n{";
    for (auto [x, y] : c.pixels) os << "{" << x << ", " << y << "}, ";
    os << "}\nours: {";
    for (auto [x, y] : got) os << "{" << x << ", " << y << "}, ";
    os << "}";
    ADD_FAILURE() << os.str();
  }
  // The old pen goes back in first, since a pen should not be deleted while a DC still has it
  // selected.
  SelectObject(m.dc(), old);
  DeleteObject(pen);
  std::printf("lines agreeing: %d of %d\n", agree, total);
  EXPECT_EQ(agree, total);
  EXPECT_GT(total, 0);
}

}  // namespace
