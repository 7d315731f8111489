// GDI object bookkeeping: handles, stock objects, pens, brushes, bitmaps, and PNG files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "nimbhint/gdi.h"

using namespace gdi;

namespace {

// Follows GDI objects from creation to deletion, then tests the Surface class beneath bitmaps and
// the PNG reader and writer. This fixture records the live object count before each test and
// expects the same count after it, so a test must delete whatever it creates. The Surface and PNG
// tests run outside that check. Surface results are compared with a model or with the address of
// the pixel memory, and PNG input is either written by WritePng or assembled byte by byte with
// MakePng.
class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = LiveObjectCount(); }
  void TearDown() override { EXPECT_EQ(LiveObjectCount(), before_) << "GDI objects leaked by the test"; }
  std::size_t before_ = 0;
};

TEST_F(ObjectsTest, EveryKindIsCountedUntilDeleted) {
  // Stock objects come into being on first use and are never counted.
  for (int id : {WHITE_BRUSH, NULL_BRUSH, BLACK_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT}) GetStockObject(id);
  const std::size_t base = LiveObjectCount();
  LOGFONTA lf{};
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  LOGBRUSH lb{BS_NULL, 0, 0};
  std::vector<HGDIOBJ> objs = {
      CreatePen(PS_SOLID, 1, RGB(1, 2, 3)), CreateSolidBrush(RGB(4, 5, 6)), CreateBrushIndirect(&lb),
      CreateBitmap(3, 2, 1, 32, nullptr),   CreateRectRgn(0, 0, 1, 1),      CreateFontIndirectA(&lf)};
  for (HGDIOBJ o : objs) ASSERT_TRUE(o);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  // The extra one is the DC, which is counted like any other object.
  EXPECT_EQ(LiveObjectCount(), base + objs.size() + 1);
  EXPECT_TRUE(DeleteDC(dc));
  for (std::size_t i = 0; i < objs.size(); ++i) {
    EXPECT_TRUE(DeleteObject(objs[i])) << i;
    // Checked after each delete, so a kind that is not counted down shows at its own index: with
    // six objects, base + 5 must remain after the first.
    EXPECT_EQ(LiveObjectCount(), base + objs.size() - i - 1);
  }
  // A second delete of any of them is refused, as is 0.
  EXPECT_FALSE(DeleteObject(objs.back()));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(LiveObjectCount(), base);
}

TEST_F(ObjectsTest, StockObjectsAreSharedAndSurviveDeletion) {
  struct Brush {
    int id;
    UINT style;
    COLORREF color;
  };
  const Brush brushes[] = {
      {WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255)}, {LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192)},
      {GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128)},  {DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64)},
      {BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0)},       {NULL_BRUSH, BS_NULL, 0}};
  for (const Brush& b : brushes) {
    HGDIOBJ h = GetStockObject(b.id);
    ASSERT_TRUE(h) << b.id;
    EXPECT_EQ(GetStockObject(b.id), h);
    // Deleting a stock object reports success but does nothing; GetObjectA below proves that the
    // handle still works.
    EXPECT_TRUE(DeleteObject(h));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectA(h, sizeof lb, &lb), int(sizeof lb)) << "stock brush " << b.id << " was deleted";
    EXPECT_EQ(lb.lbStyle, b.style) << b.id;
    EXPECT_EQ(lb.lbColor, b.color) << b.id;
  }
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
  std::array<HGDIOBJ, 3> pens{GetStockObject(WHITE_PEN), GetStockObject(BLACK_PEN), GetStockObject(NULL_PEN)};
  for (HGDIOBJ p : pens) {
    ASSERT_TRUE(p);
    EXPECT_TRUE(DeleteObject(p));
  }
  EXPECT_NE(pens[0], pens[1]);
  for (auto [id, face] : {std::pair{SYSTEM_FONT, "System"}, std::pair{DEFAULT_GUI_FONT, "MS Sans Serif"}}) {
    HGDIOBJ f = GetStockObject(id);
    ASSERT_TRUE(f);
    EXPECT_TRUE(DeleteObject(f));
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(f, sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, face);
    EXPECT_EQ(lf.lfHeight, -11);
  }
  // Ids with no stock object here give null, whether they lie below, between or beyond the ones
  // that are served.
  for (int id : {-1, 9, 12, 99}) EXPECT_EQ(GetStockObject(id), nullptr) << id;
}

TEST_F(ObjectsTest, PensAndBrushesValidateTheirArguments) {
  EXPECT_EQ(CreatePen(-1, 1, 0), nullptr);
  EXPECT_EQ(CreatePen(7, 1, 0), nullptr);
  // Style 2 is hatched, which is refused; solid and null brushes are accepted.
  const LOGBRUSH hatched{2, 0, 0};
  EXPECT_EQ(CreateBrushIndirect(&hatched), nullptr);
  EXPECT_EQ(CreateBrushIndirect(nullptr), nullptr);
  const LOGBRUSH solid{BS_SOLID, RGB(9, 8, 7), 0};
  HBRUSH b = CreateBrushIndirect(&solid);
  LOGBRUSH out{};
  ASSERT_EQ(GetObjectA(b, sizeof out, &out), int(sizeof out));
  EXPECT_EQ(out.lbStyle, BS_SOLID);
  EXPECT_EQ(out.lbColor, RGB(9, 8, 7));
  // A buffer one byte short gets 0 rather than part of the structure, while a null buffer asks for
  // the size needed.
  EXPECT_EQ(GetObjectA(b, sizeof out - 1, &out), 0);
  EXPECT_EQ(GetObjectA(b, 0, nullptr), int(sizeof out));
  EXPECT_TRUE(DeleteObject(b));
  HPEN p = CreatePen(PS_NULL, 0, 0);
  EXPECT_TRUE(p);
  EXPECT_TRUE(DeleteObject(p));
}

TEST_F(ObjectsTest, BitmapsKeepTheirPixelsAndRefuseBadShapes) {
  // Rows are stored top first without gaps, so in a bitmap 3 wide the value 4 at index 3 is pixel
  // (0, 1).
  const std::uint32_t px[6] = {1, 2, 3, 4, 5, 6};
  HBITMAP b = CreateBitmap(3, 2, 1, 32, px);
  ASSERT_TRUE(b);
  Surface* s = BitmapSurface(b);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->at(0, 0), 1u);
  EXPECT_EQ(s->at(2, 0), 3u);
  EXPECT_EQ(s->at(0, 1), 4u);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // Three pixels of 4 bytes each.
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(GetObjectA(b, sizeof bm - 1, &bm), 0);
  HBRUSH brush = CreateSolidBrush(0);
  // The cast compiles for any handle, so the kind has to be checked at run time.
  EXPECT_EQ(BitmapSurface(reinterpret_cast<HBITMAP>(brush)), nullptr) << "a brush is not a bitmap";
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(BitmapSurface(b), nullptr);

  struct Bad {
    int w, h;
    UINT planes, bpp;
  };
  // The last two are too large rather than malformed. INT32_MAX squared does not fit in 32 bits,
  // so the size check must not multiply in that width.
  for (Bad c : {Bad{0, 5, 1, 32}, Bad{5, 0, 1, 32}, Bad{-1, 5, 1, 32}, Bad{5, 5, 2, 32}, Bad{5, 5, 1, 24},
                Bad{1 << 14, 1 << 14, 1, 32}, Bad{INT32_MAX, INT32_MAX, 1, 32}})
    EXPECT_EQ(CreateBitmap(c.w, c.h, c.planes, c.bpp, nullptr), nullptr) << c.w << "x" << c.h;
}

TEST_F(ObjectsTest, DibSections) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 4;
  // A negative height asks for top-down rows; the surface still reports a height of 3.
  bi.bmiHeader.biHeight = -3;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(b);
  ASSERT_TRUE(bits);
  // With 4 pixels to a row, index 4 + 1 is pixel (1, 1). Reading it back through the surface shows
  // that both use the same memory.
  static_cast<std::uint32_t*>(bits)[4 + 1] = 0x123456;
  EXPECT_EQ(BitmapSurface(b)->at(1, 1), 0x123456u);
  EXPECT_EQ(BitmapSurface(b)->height(), 3);
  EXPECT_TRUE(DeleteObject(b));
  bi.bmiHeader.biHeight = 3;  // bottom-up request: same top-down storage
  b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(b);
  EXPECT_TRUE(DeleteObject(b));

  auto fails = [&](BITMAPINFO info, UINT usage = DIB_RGB_COLORS, void* section = nullptr) {
    // Starts as a non-null dummy, so finding null afterwards proves that the failing call cleared
    // it.
    void* p = reinterpret_cast<void*>(1);
    HBITMAP h = CreateDIBSection(nullptr, &info, usage, &p, section, 0);
    const bool failed = h == nullptr && p == nullptr;
    // Does nothing for a refused request, and keeps an unexpected success from also failing the
    // leak check.
    DeleteObject(h);
    return failed;
  };
  const std::pair<const char*, void (*)(BITMAPINFOHEADER&)> broken[] = {
      {"24 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 24; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"a core header's size", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"bit fields", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }},
      {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"one row past the pixel cap",
       [](BITMAPINFOHEADER& h) {
         // 16384 columns by 8193 rows is 134,234,112 pixels; the negative height only makes the
         // request top-down.
         h.biWidth = 1 << 14;
         h.biHeight = -(1 << 13) - 1;
       }},
      {"the lowest height", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }},
  };
  for (const auto& [what, breakIt] : broken) {
    // Each entry spoils a fresh copy of the valid header, so a refusal can only come from that one
    // change.
    BITMAPINFO c = bi;
    breakIt(c.bmiHeader);
    EXPECT_TRUE(fails(c)) << what;
  }
  EXPECT_TRUE(fails(bi, 1));
  // Only its address is used, as a section handle that is not null.
  int mapping = 0;
  EXPECT_TRUE(fails(bi, DIB_RGB_COLORS, &mapping));
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST_F(ObjectsTest, BitmapSelectedIntoADcCannotBeDeleted) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
  // The DC starts out with a bitmap of its own, which is kept so that it can be put back before b
  // is deleted.
  HGDIOBJ old = SelectObject(dc, b);
  ASSERT_TRUE(old);
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_TRUE(BitmapSurface(b));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(b));
  // Deleting the DC also releases a bitmap still selected into it.
  b = CreateBitmap(4, 4, 1, 32, nullptr);
  SelectObject(dc, b);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(b));
}

// ---------------------------------------------------------------------------------------------
// Surfaces

TEST_F(ObjectsTest, ADeviceContextPassedAsAnObjectIsRefused) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ forged = reinterpret_cast<HGDIOBJ>(dc);
  // A DC is released by DeleteDC alone; here, and in the two calls after it, its handle must be
  // refused as an object and as a region.
  EXPECT_FALSE(DeleteObject(forged));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, forged), nullptr);
  EXPECT_EQ(GetRgnBox(reinterpret_cast<HRGN>(dc), nullptr), ERROR);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(SurfaceTest, CopyMoveResize) {
  Surface s(3, 2, 7);
  s.set(2, 1, 9);
  // A copy has its own pixels: the write to c below must not reach s.
  Surface c = s;
  EXPECT_EQ(c.at(2, 1), 9u);
  c.set(0, 0, 1);
  EXPECT_EQ(s.at(0, 0), 7u);
  Surface m = std::move(c);
  // Moving leaves the source empty, a state that callers here may test for.
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(m.at(0, 0), 1u);
  // From 3 by 2 to 4 by 1: row 0 keeps its three pixels and only column 3 takes the fill value 5.
  m.resize(4, 1, 5);
  EXPECT_EQ(m.width(), 4);
  EXPECT_EQ(m.height(), 1);
  EXPECT_EQ(m.at(0, 0), 1u);
  EXPECT_EQ(m.at(3, 0), 5u);
  EXPECT_TRUE(Surface(0, 9).empty());
  EXPECT_TRUE(Surface(-3, 9).empty());
  EXPECT_THROW(Surface(1 << 14, (1 << 12) + (1 << 12) + 1), std::bad_alloc);
}

TEST(SurfaceTest, ResizeKeepsTheOverlapAndFillsTheRest) {
  struct Case {
    int w, h;
  };
  for (Case c : {Case{5, 4}, Case{2, 2}, Case{7, 1}, Case{1, 6}, Case{3, 3}, Case{0, 4}}) {
    Surface s(3, 3, 0);
    // The value encodes the position, so a shifted row or column cannot pass unnoticed: (2, 1)
    // holds 13.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) s.set(x, y, std::uint32_t(10 * y + x + 1));
    s.resize(c.w, c.h, 99);
    // A width of 0 gives an empty surface, and the loops below then check nothing.
    ASSERT_EQ(s.width(), c.w > 0 ? c.w : 0);
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x)
        EXPECT_EQ(s.at(x, y), x < 3 && y < 3 ? std::uint32_t(10 * y + x + 1) : 99u)
            << c.w << "x" << c.h << " at " << x << "," << y;
  }
}

TEST(SurfaceTest, ABitmapTakesPixelsOverWithoutACopy) {
  Surface s(3, 2, 7);
  s.set(2, 1, 9);
  // Kept from before the move; the bitmap having the same address shows that the pixels were
  // handed over, not copied.
  const std::uint32_t* memory = s.data();
  HBITMAP b = CreateBitmapFromSurface(std::move(s));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(BitmapSurface(b)->data(), memory);
  EXPECT_EQ(BitmapSurface(b)->at(2, 1), 9u);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(DeleteObject(b));
  Surface none;
  EXPECT_EQ(CreateBitmapFromSurface(std::move(none)), nullptr);
}

// A window shrinks and grows back within one activation: the memory stays (no new rows, the
// kept pixels where they were) and what the surface newly covers is filled, row by row, also
// where the smaller size had left stale pixels in the rows' unused ends.
TEST(SurfaceTest, ShrinkAndRegrowKeepTheMemoryAndFillWhatIsNew) {
  struct Step {
    int w, h;
  };
  Surface s(6, 5, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) s.set(x, y, std::uint32_t(10 * y + x + 1));
  const std::uint32_t* memory = s.data();
  // The model: what each pixel must hold after each step.
  std::vector<std::vector<std::uint32_t>> want(5, std::vector<std::uint32_t>(6));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) want[y][x] = std::uint32_t(10 * y + x + 1);
  int w = 6, h = 5;
  std::uint32_t fill = 100;
  // No step exceeds the first 6 by 5 size, so the same memory must serve them all. After {2, 3},
  // the step to {6, 5} newly covers (4, 0), where an old 5 may still lie; it must now read 101.
  for (Step step : {Step{2, 3}, Step{6, 5}, Step{1, 1}, Step{4, 5}, Step{6, 2}, Step{5, 4}}) {
    s.resize(step.w, step.h, fill);
    // The model compares with the previous size, so w and h may be updated only after this loop.
    for (int y = 0; y < step.h; ++y)
      for (int x = 0; x < step.w; ++x)
        if (x >= w || y >= h) want[y][x] = fill;
    w = step.w, h = step.h;
    ASSERT_EQ(s.data(), memory) << "reallocated at " << w << "x" << h;
    ASSERT_EQ(s.width(), w);
    ASSERT_EQ(s.height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(s.at(x, y), want[y][x]) << w << "x" << h << " at " << x << "," << y;
    const Surface copy = s;  // a copy is packed to its own width
    ASSERT_EQ(copy.stride(), w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(copy.at(x, y), want[y][x]);
    // A new fill value for each step tells pixels filled now from those filled earlier.
    ++fill;
  }
  s.resize(7, 5, 0);  // wider than the memory's rows: new memory, the pixels copied over
  EXPECT_EQ(s.stride(), 7);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s.at(x, y), want[y][x]);
}

// ---------------------------------------------------------------------------------------------
// PNG files

class PngTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) {
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("nimbhint_png_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    dirs_.push_back(dir);
    return (dir / name).string();
  }
  void TearDown() override {
    // Path records the directory on each call, so it may be listed more than once; removing one
    // that is already gone does no harm.
    for (const auto& d : dirs_) std::filesystem::remove_all(d);
  }
  static void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::vector<std::filesystem::path> dirs_;
};

// Hand-made PNG files, so the decoder is tested on inputs no encoder of ours produced.
std::uint32_t Crc(const unsigned char* p, std::size_t n, std::uint32_t c = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // One bit of the reflected CRC-32 that PNG uses: 0u - (c & 1) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c;
}
void Be32(std::vector<unsigned char>& out, std::uint32_t v) {
  // Highest byte first, as PNG stores its numbers: 0x12345678 becomes 12 34 56 78.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}
void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  // The length counts the data alone, while the checksum covers the type and the data but not the
  // length.
  Be32(out, std::uint32_t(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Be32(out, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}
// Scanlines (filter byte included) in one stored zlib block.
std::vector<unsigned char> Zlib(const std::vector<unsigned char>& raw) {
  // Two bytes of zlib header, then a block header marking the block as both last and stored
  // uncompressed.
  std::vector<unsigned char> z = {0x78, 0x01, 0x01};
  // A stored block has a 16-bit length, so raw must not exceed 65535 bytes. Three bytes are
  // written as 03 00, followed by the complement FC FF.
  const auto n = std::uint16_t(raw.size());
  z.push_back(n & 0xFF), z.push_back(n >> 8), z.push_back(~n & 0xFF), z.push_back((~n >> 8) & 0xFF);
  z.insert(z.end(), raw.begin(), raw.end());
  // Adler-32 of the raw bytes: for {0, 1} a ends as 2 and b as 3, stored as 00 03 00 02.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  Be32(z, (b << 16) | a);
  return z;
}
// Nothing is checked here, so that tests can also build files with impossible sizes or depths. The
// caller supplies raw with a filter byte before each row.
std::vector<unsigned char> MakePng(std::uint32_t w, std::uint32_t h, int depth, int colorType,
                                   const std::vector<unsigned char>& raw,
                                   const std::vector<unsigned char>& plte = {}) {
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr.insert(ihdr.end(),
              {static_cast<unsigned char>(depth), static_cast<unsigned char>(colorType), 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  // The palette has to come before the image data that refers to it.
  if (!plte.empty()) Chunk(png, "PLTE", plte);
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  return png;
}

TEST_F(PngTest, RoundTrip) {
  Surface s(5, 3);
  // The factors never carry from one channel into the next and leave the top byte 0, so swapped
  // channels or axes would show.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.set(x, y, std::uint32_t(x * 0x330000 + y * 0x005500 + (x ^ y) * 17));
  const std::string path = Path("round.png");
  std::string err;
  ASSERT_TRUE(WritePng(s, path, &err)) << err;
  Surface back;
  ASSERT_TRUE(ReadPng(path, back, &err)) << err;
  ASSERT_EQ(back.width(), 5);
  ASSERT_EQ(back.height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.at(x, y), s.at(x, y)) << x << "," << y;
}

TEST_F(PngTest, DecodesOtherPixelFormats) {
  struct Case {
    const char* what;
    std::vector<unsigned char> file;
    std::vector<std::uint32_t> want;  // 2x1 pixels
  };
  // The leading 0 in each row is the filter byte. In the 1-bit case 0x40 is binary 01 followed by
  // padding: black, then white. In the palette case the same byte holds the 2-bit indices 1 and 0,
  // so the second palette entry comes first. Alpha is dropped without blending, and 16-bit samples
  // keep their high byte.
  const Case cases[] = {
      {"8-bit grey", MakePng(2, 1, 8, 0, {0, 0x10, 0xF0}), {0x101010, 0xF0F0F0}},
      {"1-bit grey", MakePng(2, 1, 1, 0, {0, 0x40}), {0x000000, 0xFFFFFF}},
      {"grey and alpha", MakePng(2, 1, 8, 4, {0, 0x20, 0x00, 0x30, 0xFF}), {0x202020, 0x303030}},
      {"RGBA drops alpha", MakePng(2, 1, 8, 6, {0, 1, 2, 3, 0, 4, 5, 6, 255}), {0x010203, 0x040506}},
      {"16-bit RGB",
       MakePng(2, 1, 16, 2, {0, 0xAB, 0, 0xCD, 0, 0xEF, 0, 0x12, 0, 0x34, 0, 0x56, 0}),
       {0xABCDEF, 0x123456}},
      {"2-bit palette", MakePng(2, 1, 2, 3, {0, 0x40}, {9, 8, 7, 1, 2, 3}), {0x010203, 0x090807}},
  };
  for (const Case& c : cases) {
    const std::string path = Path("fmt.png");
    WriteBytes(path, c.file);
    Surface s;
    std::string err;
    ASSERT_TRUE(ReadPng(path, s, &err)) << c.what << ": " << err;
    ASSERT_EQ(s.width(), 2) << c.what;
    ASSERT_EQ(s.height(), 1) << c.what;
    EXPECT_EQ(s.at(0, 0), c.want[0]) << c.what;
    EXPECT_EQ(s.at(1, 0), c.want[1]) << c.what;
  }
}

TEST_F(PngTest, BrokenFilesGiveAnErrorNamingTheFile) {
  Surface s(8, 8, 0x336699);
  const std::string good = Path("good.png");
  ASSERT_TRUE(WritePng(s, good));
  const auto bytes = ReadBytes(good);
  // Guards the slices below, which reach 20 bytes from the start and 30 from the end.
  ASSERT_GT(bytes.size(), 60u);

  std::vector<std::pair<std::string, std::vector<unsigned char>>> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not a png", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9}});
  cases.push_back({"signature only", {bytes.begin(), bytes.begin() + 8}});
  // The signature takes 8 bytes and the chunk's length and type 8 more, so the cut falls right
  // after the image width.
  cases.push_back({"cut in the header", {bytes.begin(), bytes.begin() + 20}});
  cases.push_back({"cut in the data", {bytes.begin(), bytes.end() - 30}});
  auto flipped = bytes;
  flipped[bytes.size() - 20] ^= 0x55;  // inside IDAT: the checksum no longer matches
  cases.push_back({"corrupt data", flipped});
  // Ten billion pixels, more than 32 bits can count, claimed by a file of a few dozen bytes.
  cases.push_back({"huge image", MakePng(100000, 100000, 8, 2, {0, 1, 2, 3})});
  cases.push_back({"zero width", MakePng(0, 1, 8, 2, {0})});
  cases.push_back({"bad depth", MakePng(2, 1, 7, 2, {0, 1, 2, 3, 4, 5, 6})});
  // A 40 by 40 RGB image needs 40 * (1 + 120) = 4840 bytes, and only 3 are given.
  cases.push_back({"too little pixel data", MakePng(40, 40, 8, 2, {0, 1, 2})});
  for (const auto& [what, data] : cases) {
    const std::string path = Path("broken.png");
    WriteBytes(path, data);
    // A known 1 by 1 surface, so that a reader which resizes its output before failing is caught.
    Surface out(1, 1, 42);
    std::string err;
    EXPECT_FALSE(ReadPng(path, out, &err)) << what;
    EXPECT_NE(err.find(path), std::string::npos) << what << ": " << err;
    // The message must hold more than the path and a two-character separator.
    EXPECT_GT(err.size(), path.size() + 2) << what << ": no reason given";
    EXPECT_EQ(out.width(), 1) << what << ": output changed on failure";
  }
  std::string err;
  Surface out;
  EXPECT_FALSE(ReadPng(Path("missing.png") + ".none", out, &err));
  EXPECT_NE(err.find("missing.png.none"), std::string::npos) << err;
  EXPECT_FALSE(WritePng(Surface(), Path("e.png"), &err));
  // Path creates only the test directory, so the folders below it do not exist and the file cannot
  // be opened.
  EXPECT_FALSE(WritePng(s, Path("no-such-dir") + "/x/y.png", &err));
  EXPECT_NE(err.find("y.png"), std::string::npos) << err;
}

}  // namespace
