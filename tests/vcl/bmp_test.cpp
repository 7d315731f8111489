// The BMP reader: synthetic files for each header, depth and compression, broken and forged
// files, and the bmpsuite corpus against its reference pictures.
#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "le_bytes.h"
#include "nimbhint/vcl.h"
#include "testdata.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace {

using namespace vcltest;

// What a synthetic file holds; Make() lays it out.
struct BmpSpec {
  // Make() branches on this size: 12 gives the short core header, 16 cuts the 40-byte layout down,
  // exactly 40 puts the masks after the header, and anything above 40 puts them inside it.
  int headerSize = 40;
  std::int32_t width = 1, height = 1;
  int bpp = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::int64_t clrUsed = -1;           // -1: the palette's size
  std::vector<std::uint32_t> masks;    // after a 40-byte header, or inside a larger one
  Bytes pixels;                        // the pixel data as stored
  std::int64_t offBits = -1;           // -1: right after the palette
  std::int64_t fileSize = -1;          // -1: the real size
  std::uint32_t sizeImage = 0;
  std::int32_t ppm = 2835;
  int planes = 1;
  std::uint8_t sig0 = 'B', sig1 = 'M';
  // When false, the pixels follow the headers directly even if offBits lies further on, so the
  // offset can point past the end of a small file. The size Make() computes by default still
  // counts up to offBits.
  bool padToOffset = true;  // zero bytes up to offBits

  // The info header, any trailing masks and the palette are built first, because the pixel offset
  // and the total size in the 14-byte file header depend on their length.
  Bytes Make() const {
    Bytes info;
    if (headerSize == 12) {
      // The core header holds 16-bit dimensions and has no fields for compression, image size,
      // resolution or colour count, so those members of the spec have no effect here.
      Put32(info, 12);
      Put16(info, std::uint32_t(width));
      Put16(info, std::uint32_t(height));
      Put16(info, std::uint32_t(planes));
      Put16(info, std::uint32_t(bpp));
    } else {
      Put32(info, std::uint32_t(headerSize));
      Put32(info, std::uint32_t(width));
      Put32(info, std::uint32_t(height));
      Put16(info, std::uint32_t(planes));
      Put16(info, std::uint32_t(bpp));
      Put32(info, compression);
      Put32(info, sizeImage);
      Put32(info, std::uint32_t(ppm));
      Put32(info, std::uint32_t(ppm));
      // A negative clrUsed writes the real palette length; any other value is written as given,
      // which lets a test announce more colours than it stores.
      Put32(info, std::uint32_t(clrUsed < 0 ? palette.size() : std::size_t(clrUsed)));
      Put32(info, 0);
      // Four mask slots are written whatever the spec holds, with 0 for a missing one, so the
      // header reaches 56 bytes before it is resized.
      if (headerSize > 40)
        for (std::size_t i = 0; i < 4; ++i) Put32(info, i < masks.size() ? masks[i] : 0);
      // The resize both cuts and pads. Size 16 keeps the size, width, height, planes and bit count
      // (4+4+4+2+2 bytes), 52 drops the fourth mask, and 108 or 124 gain zeros at the end.
      info.resize(std::size_t(headerSize), 0);
      // After a 40-byte header just the masks given are appended: three for plain bit fields, four
      // when alpha is included. They count towards info.size(), so the default pixel offset moves
      // with them.
      if (headerSize == 40)
        for (std::uint32_t m : masks) Put32(info, m);
    }
    // Entries are stored blue, green, red. The core header uses 3 bytes per entry, the other
    // headers a fourth byte of zero.
    for (std::uint32_t c : palette) {
      info.push_back(std::uint8_t(c));
      info.push_back(std::uint8_t(c >> 8));
      info.push_back(std::uint8_t(c >> 16));
      if (headerSize != 12) info.push_back(0);
    }
    // 14 is the length of the file header. A plain 24-bit file with no palette therefore starts
    // its pixels at 14 + 40 = 54.
    const std::size_t off = offBits >= 0 ? std::size_t(offBits) : 14 + info.size();
    Bytes file{sig0, sig1};
    // The larger of offset and header end is taken, because an offset inside the headers does not
    // move the pixels: they are still appended after the palette. With offBits 200 and 4 pixel
    // bytes the total is 204.
    const std::size_t total = std::max(off, 14 + info.size()) + pixels.size();
    Put32(file, fileSize >= 0 ? std::uint32_t(fileSize) : std::uint32_t(total));
    Put32(file, 0);
    Put32(file, std::uint32_t(off));
    file.insert(file.end(), info.begin(), info.end());
    // The max keeps this from shrinking the file when offBits is smaller than the headers, which
    // would cut off the very fields a test wants to be read.
    if (padToOffset) file.resize(std::max(off, file.size()), 0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  }
};

// Rows padded to 4 bytes, in the order given.
Bytes Rows(std::initializer_list<Bytes> rows) {
  Bytes out;
  for (const Bytes& r : rows) {
    out.insert(out.end(), r.begin(), r.end());
    // Rounding the total size up works as rounding the single row, since each earlier row already
    // ended on a multiple of 4. A row of 6 bytes ends at 8, and a following row of 3 ends at 12.
    out.resize((out.size() + 3) & ~std::size_t(3), 0);
  }
  return out;
}

// Success is reported as a text no error message matches, so ExpectError() fails and shows it. An
// exception of another type passes through and fails the test.
std::string DecodeError(const Bytes& file) {
  try {
    DecodeBmp(file);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "(decoded)";
}

// rfind with position 0 can match only at the very start, so the first check tests the prefix; the
// second accepts the wanted part anywhere in the message.
void ExpectError(const Bytes& file, const std::string& part) {
  const std::string m = DecodeError(file);
  EXPECT_EQ(m.rfind("Bitmap image is not valid: ", 0), 0u) << m;
  EXPECT_NE(m.find(part), std::string::npos) << "message: " << m << "\nwanted: " << part;
}

// Pixels as rows of 0x00RRGGBB, top row first.
std::vector<std::vector<std::uint32_t>> Pixels(const DecodedBitmap& d) {
  std::vector<std::vector<std::uint32_t>> rows;
  // Each row is fetched through row(y) and copied for width() pixels, so the comparison does not
  // depend on how rows are spaced in memory.
  for (int y = 0; y < d.pixels.height(); ++y)
    rows.emplace_back(d.pixels.row(y), d.pixels.row(y) + d.pixels.width());
  return rows;
}

constexpr std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

// Entry 0 is deliberately not black here: pixels an RLE file leaves undefined must come out as
// 0x101010, which tells them apart from memory that was merely zeroed. Index 8 is the first one
// out of range.
const std::vector<std::uint32_t> kPal8 = {0x101010, 0x202020, 0x303030, 0x404040,
                                          0x505050, 0x606060, 0x707070, 0x808080};

}  // namespace

TEST(BmpDecode, OneBitRowsAreBottomUpAndMostSignificantBitFirst) {
  BmpSpec s;
  s.width = 10, s.height = 2, s.bpp = 1, s.palette = {K, W};
  // The first stored row is the bottom one. 0xAA 0x80 is 10101010 10, alternating white and black;
  // 0xC0 0x00 is 11 followed by zeros, two white pixels at the left of the top row.
  s.pixels = Rows({{0xAA, 0x80}, {0xC0, 0x00}});
  const DecodedBitmap d = DecodeBmp(s.Make());
  EXPECT_TRUE(d.alpha.empty());
  const std::vector<std::vector<std::uint32_t>> want = {{W, W, K, K, K, K, K, K, K, K},
                                                        {W, K, W, K, W, K, W, K, W, K}};
  EXPECT_EQ(Pixels(d), want);
}

TEST(BmpDecode, PalettedDepths) {
  {
    BmpSpec s;  // 2 bits
    s.width = 5, s.bpp = 2, s.palette = {K, R, G, B};
    // 00 01 10 11 gives indices 0 to 3, and the top two bits of the next byte, 01, give the fifth
    // pixel, index 1. The other six bits are unused.
    s.pixels = Rows({{0b00011011, 0b01000000}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{K, R, G, B, R}}));
  }
  {
    BmpSpec s;  // 4 bits
    s.width = 3, s.bpp = 4, s.palette = {K, R, G, B};
    // The high nibble comes first: 0x12 0x30 gives indices 1, 2, 3, and the last nibble lies
    // beyond the width.
    s.pixels = Rows({{0x12, 0x30}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{R, G, B}}));
  }
  {
    BmpSpec s;  // 8 bits, top-down
    s.width = 2, s.height = -2, s.bpp = 8, s.palette = {K, R, G, B};
    // With a negative height the first stored row is the top one, so {1, 2} is expected as the
    // first row of the result rather than the last.
    s.pixels = Rows({{1, 2}, {3, 0}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{R, G}, {B, K}}));
  }
}

TEST(BmpDecode, TrueColourDepths) {
  {
    BmpSpec s;
    s.width = 2, s.bpp = 24;
    // Bytes are stored blue, green, red: 01 02 03 becomes 0x030201. Two pixels take 6 bytes and
    // Rows() pads them to 8.
    s.pixels = Rows({{0x01, 0x02, 0x03, 0xFF, 0x80, 0x00}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{0x030201, 0x0080FF}}));
  }
  {
    BmpSpec s;  // BI_RGB: the fourth byte is not alpha
    s.width = 2, s.bpp = 32;
    // The 0x7F in the fourth byte would give a half-transparent pixel if it were read as alpha;
    // the test wants no alpha plane and the same colours as in the 24-bit case.
    s.pixels = Rows({{0x01, 0x02, 0x03, 0x7F, 0xFF, 0x80, 0x00, 0x00}});
    const DecodedBitmap d = DecodeBmp(s.Make());
    EXPECT_TRUE(d.alpha.empty());
    EXPECT_EQ(Pixels(d), (std::vector<std::vector<std::uint32_t>>{{0x030201, 0x0080FF}}));
  }
  {
    BmpSpec s;  // 16 bits, the default 5-5-5 layout
    s.width = 3, s.bpp = 16;
    // The little-endian words are 0x7FFF, 0x001F and 0x0010. The last has blue 16 of 31, and 16 *
    // 255 / 31 = 131.6 rounds to 132; shifting left by 3 would give 128.
    s.pixels = Rows({{0xFF, 0x7F, 0x1F, 0x00, 0x10, 0x00}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{W, B, 132}}));
  }
}

TEST(BmpDecode, BitFieldsScaleEachChannelWithRounding) {
  BmpSpec s;  // 5-6-5 with the masks after a 40-byte header
  s.width = 5, s.bpp = 16, s.compression = 3, s.masks = {0xF800, 0x07E0, 0x001F};
  // The words are 0xF800, 0x07E0, 0x0020, 0x8000 and 0x001F: full red, full green, the smallest
  // green step, red 16 of 31, and full blue.
  s.pixels = Rows({{0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00, 0x00, 0x80, 0x1F, 0x00}});
  const DecodedBitmap d = DecodeBmp(s.Make());
  EXPECT_TRUE(d.alpha.empty());
  // 1/63 of green is 4.05, 16/31 of red 131.6.
  EXPECT_EQ(Pixels(d), (std::vector<std::vector<std::uint32_t>>{{R, G, 0x000400, 0x840000, B}}));
}

TEST(BmpDecode, AlphaMasksGiveAnAlphaPlane) {
  for (int variant = 0; variant < 3; ++variant) {
    BmpSpec s;
    s.width = 2, s.bpp = 32;
    if (variant == 0) s.headerSize = 124, s.compression = 3;  // V5 with BI_BITFIELDS
    if (variant == 1) s.headerSize = 40, s.compression = 6;   // BI_ALPHABITFIELDS
    if (variant == 2) s.headerSize = 56, s.compression = 3;   // V3
    // The same four masks reach the decoder in two ways: inside the header for sizes 124 and 56,
    // and appended after it for size 40, where compression 6 is what announces the fourth one.
    s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // The first pixel reads as the word 0x80010203, so the alpha is 0x80 and the colour 0x010203.
    // The second has alpha 0 on white.
    s.pixels = Rows({{0x03, 0x02, 0x01, 0x80, 0xFF, 0xFF, 0xFF, 0x00}});
    const DecodedBitmap d = DecodeBmp(s.Make());
    ASSERT_EQ(d.alpha.size(), 2u) << variant;
    EXPECT_EQ(d.alpha[0], 0x80);
    EXPECT_EQ(d.alpha[1], 0x00);
    // The colour must come back as stored. Had it been multiplied by the alpha of 0x80, 0x010203
    // would have turned into roughly half of that.
    EXPECT_EQ(d.pixels.at(0, 0), 0x010203u);
  }
  BmpSpec s;  // V5 with BI_RGB: the alpha mask in the header does not count
  s.headerSize = 124, s.width = 1, s.bpp = 32, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  s.pixels = Rows({{1, 2, 3, 4}});
  EXPECT_TRUE(DecodeBmp(s.Make()).alpha.empty());
}

TEST(BmpDecode, OlderAndOs2Headers) {
  {
    BmpSpec s;  // OS/2 1.x core header, 3-byte palette entries, two of them before the pixels
    // This header has no colour count, so the palette length has to follow from the pixel offset:
    // 14 + 12 + 2 * 3 = 32. Assuming 256 entries would run far past this small file.
    s.headerSize = 12, s.width = 3, s.bpp = 8, s.palette = {R, G};
    s.pixels = Rows({{1, 0, 1}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{G, R, G}}));
  }
  {
    BmpSpec s;  // OS/2 2.x 16-byte header
    // Cut at 16 bytes, the header again lacks the colour count, but entries take 4 bytes: the
    // pixels start at 14 + 16 + 3 * 4 = 42.
    s.headerSize = 16, s.width = 2, s.bpp = 8, s.palette = {B, R, G};
    s.pixels = Rows({{2, 0}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{G, B}}));
  }
  // 52 bytes end right after the blue mask; 108 also hold the alpha mask, which Make() fills with
  // 0 because the spec gives three.
  for (int hs : {52, 108}) {
    BmpSpec s;  // masks inside the header
    s.headerSize = hs, s.width = 1, s.bpp = 16, s.compression = 3, s.masks = {0xF800, 0x07E0, 0x001F};
    s.pixels = Rows({{0xE0, 0x07}});
    EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{G}})) << hs;
  }
}

TEST(BmpDecode, ShortPalettesWorkWhileTheIndicesStayInside) {
  BmpSpec s;
  s.width = 4, s.bpp = 8, s.palette = {R, G};
  s.pixels = Rows({{0, 1, 1, 0}});
  EXPECT_EQ(Pixels(DecodeBmp(s.Make())), (std::vector<std::vector<std::uint32_t>>{{R, G, G, R}}));
  // Two colours allow the indices 0 and 1, so index 2 at column 2 is the first bad pixel. The
  // message must name its position as well as the index.
  s.pixels = Rows({{0, 1, 2, 0}});
  ExpectError(s.Make(), "pixel (2, 0) uses colour index 2, beyond the palette of 2 colours");
}

TEST(BmpDecode, HonoursThePixelDataOffset) {
  BmpSpec s;
  // The headers end at 54 and zeros fill the gap up to 200, so a reader that ignored the offset
  // would return black instead of 0x112233.
  s.width = 1, s.bpp = 24, s.offBits = 200;
  s.pixels = Rows({{0x33, 0x22, 0x11}});
  EXPECT_EQ(DecodeBmp(s.Make()).pixels.at(0, 0), 0x112233u);
}

TEST(BmpDecode, Rle8RunsAbsoluteRunsDeltasAndUndefinedPixels) {
  BmpSpec s;
  s.width = 6, s.height = 3, s.bpp = 8, s.compression = 1, s.palette = kPal8;
  // A pair with a nonzero first byte is a run. After a first byte of 0 comes 0 for end of row, 1
  // for end of bitmap, 2 for a delta, or a count of 3 or more literal pixels padded to an even
  // number of bytes.
  s.pixels = {
      0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00,  // bottom row: run, absolute run (padded)
      0x02, 0x04, 0x00, 0x00,                                      // middle row: ends early
      0x00, 0x02, 0x03, 0x00, 0x01, 0x07, 0x00, 0x01,              // top row: delta, one pixel, end
  };
  const auto p = [](int i) { return kPal8[std::size_t(i)]; };
  // The rows are listed top first, the reverse of the data. The delta 3, 0 skips three pixels of
  // the top row, and what the data skips or leaves unwritten is expected as palette entry 0.
  const std::vector<std::vector<std::uint32_t>> want = {{p(0), p(0), p(0), p(7), p(0), p(0)},
                                                        {p(4), p(4), p(0), p(0), p(0), p(0)},
                                                        {p(5), p(5), p(5), p(1), p(2), p(3)}};
  EXPECT_EQ(Pixels(DecodeBmp(s.Make())), want);
}

TEST(BmpDecode, Rle4AlternatesNibbles) {
  BmpSpec s;
  s.width = 5, s.height = 2, s.bpp = 4, s.compression = 2, s.palette = kPal8;
  // A run of 5 with 0x12 repeats the two nibbles in turn and ends on the first. The absolute run
  // of 3 fills one and a half bytes, 0x34 0x50, which is already an even byte count, so no padding
  // follows.
  s.pixels = {0x05, 0x12, 0x00, 0x00,               // bottom: 1 2 1 2 1
              0x00, 0x03, 0x34, 0x50, 0x00, 0x01};  // top: absolute 3 4 5, then the end
  const auto p = [](int i) { return kPal8[std::size_t(i)]; };
  EXPECT_EQ(Pixels(DecodeBmp(s.Make())),
            (std::vector<std::vector<std::uint32_t>>{{p(3), p(4), p(5), p(0), p(0)},
                                                     {p(1), p(2), p(1), p(2), p(1)}}));
}

TEST(BmpDecode, BrokenRleDataIsRefused) {
  struct Case {
    Bytes data;
    const char* message;
  };
  // The picture is 6 wide and 2 high with 8 colours, so each entry breaks one bound: a run or
  // absolute run of 7, no end marker, a delta of 7 columns or 9 rows, pixels after three row ends,
  // data that stops within an absolute run or a delta, and index 9.
  const Case cases[] = {
      {{0x07, 0x01, 0x00, 0x01}, "crosses the end of row"},
      {{0x00, 0x07, 1, 1, 1, 1, 1, 1, 1, 0, 0x00, 0x01}, "crosses the end of row"},
      {{0x03, 0x01}, "without an end-of-bitmap marker"},
      {{0x00, 0x02, 0x07, 0x00, 0x00, 0x01}, "delta moves outside"},
      {{0x00, 0x02, 0x00, 0x09, 0x00, 0x01}, "delta moves outside"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, "past the last row"},
      {{0x00, 0x05, 0x01}, "ends inside an absolute run"},
      {{0x00, 0x02, 0x01}, "ends inside a delta"},
      {{0x02, 0x09, 0x00, 0x01}, "colour index 9"},
  };
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 6, s.height = 2, s.bpp = 8, s.compression = 1, s.palette = kPal8, s.pixels = c.data;
    ExpectError(s.Make(), c.message);
  }
  BmpSpec s;
  // The data is just an end-of-bitmap marker, which would be acceptable in itself, so the refusal
  // can come from the negative height alone.
  s.width = 6, s.height = -2, s.bpp = 8, s.compression = 1, s.palette = kPal8, s.pixels = {0, 1};
  ExpectError(s.Make(), "cannot be stored top-down");
  // The height is made positive again so that the row order no longer fails; compression 1 stays
  // and now contradicts the 4 bits per pixel.
  s.height = 2, s.bpp = 4;
  ExpectError(s.Make(), "RLE8 compression needs 8 bits per pixel");
}

TEST(BmpDecode, EveryTruncationIsRefusedOrDecodesTheSame) {
  BmpSpec s;
  // A row is 15 bytes plus one of padding, which makes the file 54 + 3 * 16 = 102 bytes. Only the
  // last of these can be lost without losing a pixel.
  s.width = 5, s.height = 3, s.bpp = 24;
  s.pixels = Rows({Bytes(15, 0x11), Bytes(15, 0x22), Bytes(15, 0x33)});
  for (bool withFileSize : {true, false}) {
    // With -1 the header states the real size and each cut contradicts it. With 0 the size is
    // unknown, so a cut has to be noticed from the pixel data instead.
    s.fileSize = withFileSize ? -1 : 0;
    const Bytes whole = s.Make();
    const DecodedBitmap full = DecodeBmp(whole);
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      try {
        const DecodedBitmap d = DecodeBmp(part);
        // Only the last row's padding may be missing.
        EXPECT_FALSE(withFileSize) << n;
        // The shortest prefix allowed to decode is 101 bytes; anything shorter has to end in the
        // exception, which the empty handler accepts.
        EXPECT_GE(n, whole.size() - 1) << n;
        EXPECT_EQ(Pixels(d), Pixels(full)) << n;
      } catch (const EInvalidGraphic&) {
      }
    }
  }
  s.fileSize = 0;
  Bytes cut = s.Make();
  // Taking 20 bytes leaves 28 of the 48 pixel bytes, more than a padding byte short. The same cut
  // is made twice to show which message is given with an unknown file size and which with a stated
  // one.
  cut.erase(cut.end() - 20, cut.end());
  ExpectError(cut, "the pixel data is truncated");
  s.fileSize = -1;
  cut = s.Make();
  cut.erase(cut.end() - 20, cut.end());
  ExpectError(cut, "the file is truncated");
}

TEST(BmpDecode, ForgedDimensionsAreRefusedBeforeAllocating) {
  // These specs carry no pixel data, so a decoder that looked at the data before the dimensions
  // would report truncation instead of the wanted message.
  struct Case {
    std::int32_t w, h;
    const char* message;
  };
  // 30000 by 30000 has sides below the accepted 32768 but 900 million pixels, so the area needs
  // its own limit. INT32_MIN has no positive counterpart in 32 bits, so simply negating it to get
  // the row count would overflow.
  const Case cases[] = {
      {100000, 1, "exceed the limit"}, {1, 40000, "exceed the limit"},     {30000, 30000, "exceed the limit"},
      {1, -40000, "exceed the limit"}, {1, INT32_MIN, "exceed the limit"}, {0, 5, "the width is 0"},
      {-127, 64, "the width is -127"}, {5, 0, "the height is 0"},
  };
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = c.w, s.height = c.h, s.bpp = 32;
    ExpectError(s.Make(), c.message);
  }
  // At the limit with the data absent: refused as truncated, nothing decoded.
  BmpSpec s;
  // The width of 32768 and the area of 32768 * 2048 = 67108864 pixels must both still be accepted,
  // which shows in the message: it speaks of the missing data and not of the limit.
  s.width = 32768, s.height = 2048, s.bpp = 8, s.compression = 0, s.palette = {K};
  ExpectError(s.Make(), "the pixel data is truncated");
}

TEST(BmpDecode, HeaderFieldsThatContradictTheFile) {
  struct Case {
    BmpSpec spec;
    const char* message;
  };
  // A consistent 2 by 1 picture with a palette of two colours. Each case spoils it in one respect,
  // so the message can be traced to that edit.
  auto base = [] {
    BmpSpec s;
    s.width = 2, s.bpp = 8, s.palette = {K, W};
    s.pixels = Rows({{0, 1}});
    return s;
  };
  std::vector<Case> cases;
  // Each edit works on a new copy of the base, so cases do not affect one another. The generic
  // parameter is needed because each lambda has a type of its own.
  auto add = [&](auto edit, const char* message) {
    BmpSpec s = base();
    edit(s);
    cases.push_back({s, message});
  };
  add([](BmpSpec& s) { s.sig0 = 'X', s.sig1 = 'Y'; }, "does not start with the bitmap signature");
  add([](BmpSpec& s) { s.sig0 = 'B', s.sig1 = 'A'; }, "bitmap arrays are not supported");
  add([](BmpSpec& s) { s.sig0 = 'C', s.sig1 = 'I'; }, "icons and pointers are not supported");
  // padToOffset is off so that the file really ends before offset 5000. Make() would otherwise
  // state a size of 5000, and the file size check could answer first, hence the 0.
  add([](BmpSpec& s) { s.offBits = 5000, s.pixels.clear(), s.fileSize = 0, s.padToOffset = false; },
      "beyond the end of the file");
  // The headers alone take 14 + 40 = 54 bytes, so offset 20 falls among the fields of the info
  // header.
  add([](BmpSpec& s) { s.offBits = 20; }, "lies inside the header");
  add([](BmpSpec& s) { s.planes = 2; }, "the plane count is 2");
  add([](BmpSpec& s) { s.bpp = 3; }, "the bit count 3 is not valid");
  add([](BmpSpec& s) { s.bpp = 64; }, "64 bits per pixel are not supported");
  add([](BmpSpec& s) { s.compression = 4; }, "JPEG-compressed");
  add([](BmpSpec& s) { s.compression = 5; }, "PNG-compressed");
  add([](BmpSpec& s) { s.compression = 9; }, "compression method 9 is not known");
  add([](BmpSpec& s) { s.compression = 3; }, "bit-field masks need 16 or 32 bits");
  add([](BmpSpec& s) { s.headerSize = 66; }, "header size 66");
  add([](BmpSpec& s) { s.ppm = 30000000; }, "pixels per metre is implausible");
  add([](BmpSpec& s) { s.ppm = -1; }, "pixels per metre is implausible");
  // At 4 bytes per entry this palette would need 1221609680 bytes, while the whole file has 66.
  add([](BmpSpec& s) { s.clrUsed = 305402420; }, "palette of 305402420 colours runs past the end");
  add([](BmpSpec& s) { s.sizeImage = 2000000; }, "image size field");
  add([](BmpSpec& s) { s.fileSize = 99999; }, "the file is truncated");
  add(
      [](BmpSpec& s) {
        // An offset of 54 is exactly where the 40-byte header ends, which leaves no room for a
        // single colour, although 8-bit pixels need a palette.
        s.palette.clear();
        s.clrUsed = 0;
        s.offBits = 54;
      },
      "has no palette");
  for (const Case& c : cases) ExpectError(c.spec.Make(), c.message);
  // Even with the right signature, 4 bytes cannot hold the 14-byte file header. The 14 zeros below
  // are just long enough, so there the signature is what fails.
  ExpectError(Bytes{'B', 'M', 0, 0}, "too short for a bitmap file header");
  ExpectError(Bytes(14, 0), "does not start with the bitmap signature");
}

TEST(BmpDecode, MasksMustBeContiguousSeparateAndPresent) {
  struct Case {
    std::vector<std::uint32_t> masks;
    int bpp;
    const char* message;
  };
  // 0xF0F0 has a gap between its two groups of bits, 0x0FE0 shares bit 11 with 0xF800, and 0xF8000
  // covers bits 15 to 19, of which a 16-bit pixel has only the first.
  const Case cases[] = {
      {{0xF0F0, 0x0F00, 0x000F}, 16, "red mask is not contiguous"},
      {{0xF800, 0x0FE0, 0x001F}, 16, "red and green masks overlap"},
      {{0x0000, 0x07E0, 0x001F}, 16, "red mask is empty"},
      {{0xF800, 0x07E0, 0x0000}, 16, "blue mask is empty"},
      {{0xF8000, 0x07E0, 0x001F}, 16, "red mask exceeds the 16-bit pixel"},
  };
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 1, s.bpp = c.bpp, s.compression = 3, s.masks = c.masks;
    // The one pixel is complete and padded to 4 bytes, so the masks are the only thing left to
    // refuse.
    s.pixels = Rows({{0, 0}});
    ExpectError(s.Make(), c.message);
  }
}

TEST(BmpFile, OpenErrorsNameTheFile) {
  TBitmap b;
  const std::string missing = "/nonexistent-dir/none.bmp";
  try {
    b.LoadFromFile(missing);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  // A directory exists, and on some systems it can be opened and fails only when read, so it is
  // tried separately from a missing file. It must end in the same exception type.
  const std::string dir = testing::TempDir();
  try {
    b.LoadFromFile(dir);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(dir), std::string::npos) << e.Message();
  }
  const std::string bad = testing::TempDir() + "/bmp_test_bad.bmp";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadFromFile() opens it.
  std::ofstream(bad, std::ios::binary) << "GIF89a this is not a bitmap";
  try {
    b.LoadFromFile(bad);
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Bitmap image is not valid (" + bad +
                               ": the file does not start with the bitmap signature \"BM\")");
  }
  // The same object went through three failed loads, and none of them may leave a picture behind.
  EXPECT_TRUE(b.Empty());
  fs::remove(bad);
}

TEST(BmpFile, SavedBitmapsReadBackTheSame) {
  TBitmap b;
  b.SetSize(5, 3);
  gdi::Surface* s = b.Surface();
  ASSERT_NE(s, nullptr);
  // The factors give every pixel its own value with differing channels, so a swapped row, column
  // or channel shows. The largest, at (4, 2), is 0x650A0F and fits in 24 bits.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s->set(x, y, std::uint32_t(0x010203 * (x + 1) + 0x300000 * y));
  std::ostringstream out;
  b.SaveToStream(out);
  const std::string data = out.str();
  ASSERT_EQ(data.size(), 54u + 16u * 3);  // 24-bit rows of 15 bytes padded to 16
  EXPECT_EQ(data.substr(0, 2), "BM");
  // The bit count sits at 28: 14 bytes of file header, then the header size, width, height and
  // planes with 4 + 4 + 4 + 2.
  EXPECT_EQ(std::uint8_t(data[28]), 24);
  const DecodedBitmap d = DecodeBmp(Bytes(data.begin(), data.end()));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d.pixels.at(x, y), s->at(x, y)) << x << ", " << y;

  const std::string path = testing::TempDir() + "/bmp_test_roundtrip.bmp";
  b.SaveToFile(path);
  TBitmap c;
  c.LoadFromFile(path);
  EXPECT_EQ(c.Width(), 5);
  EXPECT_EQ(c.Height(), 3);
  EXPECT_EQ(c.Surface()->at(4, 2), s->at(4, 2));
  fs::remove(path);
}

// A bitmap inside a larger stream (as in a form file): only its own bytes are read, from where
// the stream stands, and the loaded image holds the decoded pixels themselves.
TEST(BmpFile, LoadsFromTheMiddleOfAStream) {
  TBitmap b;
  b.SetSize(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) b.Surface()->set(x, y, std::uint32_t(0x112233 * (x + 1) + 0x400000 * y));
  std::ostringstream out;
  b.SaveToStream(out);
  std::istringstream in("prefix" + out.str());
  char skip[6];
  // This leaves the stream at offset 6, where the bitmap begins. Offsets in the bitmap's headers
  // count from there, so seeking from the start of the stream would land 6 bytes too early.
  in.read(skip, 6);
  TBitmap c;
  c.LoadFromStream(in);
  ASSERT_EQ(c.Width(), 4);
  ASSERT_EQ(c.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.Surface()->at(x, y), b.Surface()->at(x, y)) << x << ", " << y;
  // The stride counts pixels here; equal to the width, it means the rows follow one another
  // without a gap.
  EXPECT_EQ(c.Surface()->stride(), 4);
}

// ---------------------------------------------------------------------------------------------
// Reading from a stream: the pixel data comes in pieces straight into the pixels.

namespace {

// Pixels, alpha and error of one decoding, to compare two ways of reading the same file.
struct Outcome {
  // Empty after a successful decoding. After a failure the other two members stay empty, so
  // comparing two failures comes down to comparing their messages.
  std::string error;
  std::vector<std::vector<std::uint32_t>> pixels;
  std::vector<std::uint8_t> alpha;
  bool operator==(const Outcome&) const = default;
};

// The decoding is passed as a callable so that memory and stream reading share one handler.
// Exceptions other than EInvalidGraphic are not turned into an outcome and fail the test.
template <typename Decode>
Outcome Try(Decode decode) {
  Outcome o;
  try {
    const DecodedBitmap d = decode();
    o.pixels = Pixels(d);
    o.alpha = d.alpha;
  } catch (const EInvalidGraphic& e) {
    o.error = e.what();
  }
  return o;
}

// A stream that cannot seek, as a pipe: read whole before decoding.
class OneWayBuf : public std::streambuf {
 public:
  // The get area points straight into the caller's bytes, which must outlive the buffer. setg()
  // wants a non-const pointer, hence the cast; nothing is written through it. The inherited seek
  // functions report failure, which is what makes the stream one-way.
  explicit OneWayBuf(const Bytes& b) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(b.data()));
    setg(p, p, p + b.size());
  }
};

// A stream that claims `claimed` bytes when asked for its end but holds fewer.
class LyingBuf : public std::streambuf {
 public:
  // As above, the bytes are borrowed and must outlive the buffer; claimed affects seeking only, so
  // reading still stops at the real end.
  LyingBuf(const Bytes& b, std::size_t claimed) : claimed_(claimed) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(b.data()));
    setg(p, p, p + b.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    // Zero can stand for "not beyond", because a position past the held bytes is larger than zero.
    // Otherwise the position is where the get pointer stands.
    const off_type here = beyond_ ? beyond_ : gptr() - eback();
    const off_type to = dir == std::ios_base::end   ? off_type(claimed_) + off
                        : dir == std::ios_base::cur ? here + off
                                                    : off;
    if (to < 0 || to > off_type(claimed_)) return pos_type(off_type(-1));
    const off_type held = egptr() - eback();
    // With 10 bytes held and 15 claimed, a seek to 12 stores 12 and parks the get pointer at the
    // end. Asking for the position then answers 12, while the next read finds no data.
    beyond_ = to > held ? to : 0;
    setg(eback(), eback() + std::min(to, held), egptr());
    return pos_type(to);
  }
  // Absolute seeks arrive here and not in seekoff(), and the inherited version just fails, so they
  // are passed on as an offset from the beginning.
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  std::size_t claimed_;
  off_type beyond_ = 0;  // a position past the bytes held, where a seek left the stream
};

// The generator is taken by reference, so successive calls continue one sequence. With below set
// to the palette size the bytes are valid 8-bit indices, for example 0 to 199 for 200.
Bytes RandomBytes(std::size_t n, std::mt19937& rng, unsigned below = 256) {
  Bytes b(n);
  for (std::uint8_t& v : b) v = std::uint8_t(rng() % below);
  return b;
}

// Files large enough that their pixel data takes many pieces, whose boundaries fall inside rows.
struct LargeFile {
  std::string name;
  Bytes bytes;
  bool valid = true;
};
std::vector<LargeFile> LargeFiles() {
  // A fixed seed makes the files the same in each run. Since the cases draw from this one
  // generator, adding or reordering them changes the contents of those that follow, and some tests
  // pick a file by its index.
  std::mt19937 rng(12);
  std::vector<LargeFile> files;
  auto add = [&](const std::string& name, BmpSpec s, unsigned below = 256, bool valid = true) {
    // Bits are rounded up to whole 32-bit units: 1001 pixels of 24 bits are 24024 bits, or 751
    // units, so a row takes 3004 bytes, one of them padding.
    const std::size_t rowBytes = ((std::size_t(s.width) * std::size_t(s.bpp) + 31) / 32) * 4;
    s.pixels = RandomBytes(rowBytes * std::size_t(std::abs(s.height)), rng, below);
    files.push_back({name, s.Make(), valid});
  };
  BmpSpec s;
  s.width = 1001, s.height = 301, s.bpp = 24;
  add("24-bit bottom-up", s);
  s.height = -301;
  add("24-bit top-down", s);
  s.width = 777, s.height = 203, s.bpp = 32, s.headerSize = 124, s.compression = 3;
  s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  add("32-bit with alpha", s);
  s = BmpSpec{};
  // The headers end at 54, so nearly 9000 bytes of filling have to be passed over before the first
  // pixel.
  s.width = 999, s.height = 257, s.bpp = 16, s.offBits = 9000;
  add("16-bit, pixel data far from the headers", s);
  s = BmpSpec{};
  s.width = 1203, s.height = -150, s.bpp = 8;
  // The 200 entries are all different, and the largest, 199 * 0x010203, stays below 2^24.
  for (std::uint32_t i = 0; i < 200; ++i) s.palette.push_back(i * 0x010203);
  add("8-bit top-down", s, 200);
  s.height = 150;
  // The bytes now run up to 255 against a palette of 200, so this file has to fail, and with the
  // same message however it is read.
  add("8-bit with indices beyond the palette", s, 256, false);
  s = BmpSpec{};
  // 4099 pixels are 512 full bytes and 3 bits, so the last used byte of each row is only partly
  // filled before the padding to 516.
  s.width = 4099, s.height = 64, s.bpp = 1, s.palette = {K, W};
  add("1-bit", s);
  // RLE8: rows of runs and absolute runs.
  s = BmpSpec{};
  s.width = 600, s.height = 200, s.bpp = 8, s.compression = 1, s.palette = kPal8;
  for (int y = 0; y < s.height; ++y) {
    // Each step covers 200 pixels: a run of 100 of one index, then an absolute run of 100. That
    // count is even, so no padding byte is due, and three steps fill the width of 600 exactly.
    for (int x = 0; x < s.width; x += 200) {
      s.pixels.insert(s.pixels.end(), {100, std::uint8_t(y % 8), 0, 100});
      for (int i = 0; i < 100; ++i) s.pixels.push_back(std::uint8_t((x + i + y) % 8));
    }
    s.pixels.insert(s.pixels.end(), {0, 0});
  }
  s.pixels.insert(s.pixels.end(), {0, 1});
  // Added directly, because add() would replace the pixel data with random bytes, which are not a
  // valid RLE stream.
  files.push_back({"RLE8", s.Make()});
  return files;
}

}  // namespace

TEST(BmpStream, ReadInPiecesDecodesAsFromMemory) {
  for (const auto& [name, whole, valid] : LargeFiles()) {
    // Whole, the last row's padding missing, cut inside the pixel data, cut inside the headers.
    for (std::size_t cut : {std::size_t(0), std::size_t(2), whole.size() / 2, whole.size() - 60})
      for (bool fromTheMiddle : {false, true}) {
        // The last of the cuts leaves 60 bytes. That ends inside the palette or the larger header
        // where a file has one, while a plain 24-bit file still keeps its first 6 pixel bytes.
        Bytes file(whole.begin(), whole.end() - std::ptrdiff_t(cut));
        // A file size of 0 (unknown), so that the pixel data itself is found short.
        if (cut) std::fill(file.begin() + 2, file.begin() + 6, 0);
        // Decoding from memory sets the expectation for both streams below, including the exact
        // message when the file is refused.
        const Outcome memory = Try([&] { return DecodeBmp(file); });
        if (cut == 0) {
          EXPECT_EQ(memory.error.empty(), valid) << name << ": " << memory.error;
        }
        std::string text = fromTheMiddle ? "prefix" : "";
        text.append(file.begin(), file.end());
        std::istringstream in(text);
        in.seekg(fromTheMiddle ? 6 : 0);
        EXPECT_EQ(Try([&] { return DecodeBmp(in); }), memory) << name << ", cut " << cut;
        if (memory.error.empty()) {
          EXPECT_TRUE(in.good()) << name;
          // The position counts the prefix too, so it is compared with the length of the whole
          // text and not of the bitmap.
          EXPECT_EQ(std::size_t(in.tellg()), text.size()) << name << ": the stream is left at its end";
        }
        // The buffer points into file, which is declared earlier in the same block and so outlives
        // it.
        OneWayBuf buf(file);
        std::istream pipe(&buf);
        EXPECT_EQ(Try([&] { return DecodeBmp(pipe); }), memory) << name << ", cut " << cut;
      }
  }
}

TEST(BmpStream, TheAlphaPlaneCanBeLeftOut) {
  // Index 2 is the 32-bit file with alpha. The vector is kept in a variable because the next line
  // takes a reference into it.
  const auto files = LargeFiles();
  const Bytes& file = files[2].bytes;
  const DecodedBitmap memory = DecodeBmp(file);
  ASSERT_FALSE(memory.alpha.empty());
  std::istringstream in(std::string(file.begin(), file.end()));
  const DecodedBitmap d = DecodeBmp(in, BmpAlpha::Drop);
  EXPECT_TRUE(d.alpha.empty());
  EXPECT_EQ(Pixels(d), Pixels(memory));
}

// A stream whose end lies beyond its bytes is refused with what went wrong, not read past.
TEST(BmpStream, AStreamShorterThanItsLengthIsRefused) {
  const Bytes file = LargeFiles()[0].bytes;
  // 5000 bytes are more than one row of 3004, so real pixels are missing and not just padding. The
  // file header and the stream both still state the full length, so the shortage first shows when
  // reading.
  const Bytes cut(file.begin(), file.end() - 5000);
  LyingBuf buf(cut, file.size());
  std::istream in(&buf);
  const Outcome o = Try([&] { return DecodeBmp(in); });
  EXPECT_EQ(o.error.rfind("Bitmap image is not valid: the data cannot be read at offset ", 0), 0u) << o.error;
  // The exact offset is left open, as it depends on the size of the pieces read; the announced
  // length is known and must be in the message.
  EXPECT_NE(o.error.find("of the " + std::to_string(file.size()) + " bytes the stream announced"),
            std::string::npos)
      << o.error;
}

// Stored picture data (a form's Picture.Data) decodes through a stream over the caller's bytes.
TEST(BmpStream, PictureDataLoadsLikeTheFile) {
  const Bytes file = LargeFiles()[1].bytes;
  // The stored form starts with the length of the class name, 7, and its letters, followed by a
  // 32-bit data size and the bitmap file itself.
  Bytes stored{7, 'T', 'B', 'i', 't', 'm', 'a', 'p'};
  Put32(stored, std::uint32_t(file.size()));
  stored.insert(stored.end(), file.begin(), file.end());
  TPicture picture;
  picture.LoadData(stored);
  auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic());
  ASSERT_NE(bitmap, nullptr);
  const DecodedBitmap memory = DecodeBmp(file);
  ASSERT_EQ(bitmap->Width(), memory.pixels.width());
  ASSERT_EQ(bitmap->Height(), memory.pixels.height());
  // Rows are compared one at a time through row(y), since the two images need not space their rows
  // alike. Each pixel takes 4 bytes.
  for (int y = 0; y < bitmap->Height(); ++y)
    ASSERT_EQ(0,
              std::memcmp(bitmap->Surface()->row(y), memory.pixels.row(y), std::size_t(bitmap->Width()) * 4))
        << y;
}

// ---------------------------------------------------------------------------------------------
// The bmpsuite corpus.

namespace {

const std::string kSuite = testdata::Dir() + "/bmpsuite";

struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;  // RGBA, top row first
};

// Any PNG as 8-bit RGBA, without gamma or colour-space conversion.
bool ReadPngRgba(const std::string& path, Rgba& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp with a nonzero result, so failures in
  // the calls below are cleaned up here as well. The order of the conditions matters: png_jmpbuf
  // may be used only once png is known to exist.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Grey images first have samples of 1, 2 or 4 bits widened to 8 and are then turned into three
  // equal channels, so that each format ends as RGB.
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // The filler adds an opaque fourth byte to images that have no alpha by now. Together with the
  // steps above this gives 4 bytes per pixel, which the buffer size below relies on.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // This has to come after the transformations and before the image is read, as it makes them take
  // effect on the row layout.
  png_read_update_info(png, info);
  out.width = int(png_get_image_width(png, info));
  out.height = int(png_get_image_height(png, info));
  out.px.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);
  // libpng writes through these pointers into out.px, so that vector must not be resized until the
  // image has been read.
  std::vector<png_bytep> rows(std::size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    rows[std::size_t(y)] = out.px.data() + std::size_t(y) * std::size_t(out.width) * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

Bytes ReadFile(const std::string& path) {
  // A file that cannot be opened gives no bytes rather than an error here; the decoder then
  // refuses the empty input.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Empty when the decoding matches the reference: colour (and alpha, where the file has it)
// within `tolerance`, pixels with reference alpha 0 skipped.
std::string Compare(const DecodedBitmap& d, const Rgba& ref, int tolerance) {
  if (d.pixels.width() != ref.width || d.pixels.height() != ref.height)
    return "size " + std::to_string(d.pixels.width()) + "x" + std::to_string(d.pixels.height()) +
           ", reference " + std::to_string(ref.width) + "x" + std::to_string(ref.height);
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const std::uint8_t* r = &ref.px[(std::size_t(y) * std::size_t(ref.width) + std::size_t(x)) * 4];
      if (r[3] == 0) continue;
      const std::uint32_t p = d.pixels.at(x, y);
      // A decoding without an alpha plane counts as opaque, so it matches only where the reference
      // alpha is 255, within the tolerance.
      const int got[4] = {
          int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF,
          d.alpha.empty() ? 255 : d.alpha[std::size_t(y) * std::size_t(ref.width) + std::size_t(x)]};
      // The first channel out of tolerance ends the comparison, and the message shows all four
      // channels of that pixel.
      for (int c = 0; c < 4; ++c)
        if (std::abs(got[c] - int(r[c])) > tolerance) {
          std::ostringstream m;
          m << "pixel (" << x << ", " << y << ") is " << got[0] << "," << got[1] << "," << got[2] << ","
            << got[3] << ", reference " << int(r[0]) << "," << int(r[1]) << "," << int(r[2]) << ","
            << int(r[3]);
          return m.str();
        }
    }
  return {};
}

// Files and the references any of which is a correct decoding.
const std::map<std::string, std::vector<std::string>>& References() {
  // Built once, on the first call, and shared by later ones.
  static const std::map<std::string, std::vector<std::string>> refs = [] {
    std::map<std::string, std::vector<std::string>> m;
    // The table is written by reference but looked up by file, so this appends the reference to
    // each file's list. A file may appear in several lines: q/pal4rletrns ends up with three
    // acceptable references.
    auto to = [&](const std::string& ref, std::initializer_list<const char*> files) {
      for (const char* f : files) m[f].push_back(ref);
    };
    to("pal1", {"g/pal1", "g/pal1wb", "q/pal1huffmsb"});
    to("pal1bg", {"g/pal1bg"});
    to("pal1p1", {"q/pal1p1"});
    to("pal2", {"q/pal2"});
    to("pal2color", {"q/pal2color"});
    to("pal4", {"g/pal4", "g/pal4rle"});
    to("pal4gs", {"g/pal4gs"});
    for (const char* v : {"pal4rletrns", "pal4rletrns-0", "pal4rletrns-b"}) to(v, {"q/pal4rletrns"});
    for (const char* v : {"pal4rlecut", "pal4rlecut-0", "pal4rlecut-b"}) to(v, {"q/pal4rlecut"});
    to("pal8",
       {"g/pal8", "g/pal8-0", "g/pal8rle", "g/pal8topdown", "g/pal8os2", "g/pal8v4", "g/pal8v5", "q/pal8offs",
        "q/pal8oversizepal", "q/pal8os2-sz", "q/pal8os2-hs", "q/pal8os2sp", "q/pal8os2v2", "q/pal8os2v2-16",
        "q/pal8os2v2-sz", "q/pal8os2v2-40sz", "q/rgb24rle24", "x/ba-bm"});
    to("pal8gs", {"g/pal8gs"});
    to("pal8w124", {"g/pal8w124"});
    to("pal8w125", {"g/pal8w125"});
    to("pal8w126", {"g/pal8w126"});
    for (const char* v : {"pal8rletrns", "pal8rletrns-0", "pal8rletrns-b"}) to(v, {"q/pal8rletrns"});
    for (const char* v : {"pal8rlecut", "pal8rlecut-0", "pal8rlecut-b"}) to(v, {"q/pal8rlecut"});
    to("pal8nonsquare-e", {"g/pal8nonsquare"});
    to("pal8nonsquare-v", {"g/pal8nonsquare"});
    to("rgb16", {"g/rgb16", "g/rgb16bfdef", "q/rgb16faketrns"});
    to("rgb16faketrns", {"q/rgb16faketrns"});
    to("rgb16-565", {"g/rgb16-565", "g/rgb16-565pal"});
    // The pointer from c_str() belongs to a temporary string that lives until the end of the
    // statement, and by then the name has been copied into the map as a key.
    for (const char* n : {"rgb16-231", "rgb16-3103", "rgba16-4444", "rgba16-5551", "rgba16-1924"})
      to(n, {(std::string("q/") + n).c_str()});
    for (const char* n : {"rgb32-7187", "rgba32-1010102", "rgba32-81284", "rgba32-61754"})
      to(n, {(std::string("q/") + n).c_str()});
    to("rgb16-880", {"b/rgb16-880"});
    to("rgb24", {"g/rgb24", "g/rgb24pal", "g/rgb32", "g/rgb32bfdef", "g/rgb32bf", "q/rgb24largepal",
                 "q/rgb24prof", "q/rgb24prof2", "q/rgb24lprof", "q/rgb24png", "q/rgb32h52", "q/rgb32-xbgr",
                 "q/rgb32-111110", "q/rgb32fakealpha"});
    to("fakealpha", {"q/rgb32fakealpha"});
    to("rgba32", {"q/rgba32-1", "q/rgba32-2", "q/rgba32abf", "q/rgba32h56", "q/rgba64"});
    return m;
  }();
  return refs;
}

// Channels of fewer or more than 8 bits may round differently in the references.
int Tolerance(const std::string& name) {
  // The names come with their folder, so the text is searched for anywhere. The dash matters:
  // q/rgb32-7187 gets a tolerance of 1, while g/rgb32 must match exactly.
  for (const char* p : {"rgb16", "rgba16", "rgb32-", "rgba32-"})
    if (name.find(p) != std::string::npos) return 1;
  return 0;
}

std::vector<std::string> BmpFiles(const std::string& folder) {
  std::vector<std::string> files;
  // With an error code a missing folder gives an empty list instead of an exception. Callers that
  // need files to be there check the count themselves.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kSuite + "/" + folder, ec))
    if (e.path().extension() == ".bmp") files.push_back(e.path().stem().string());
  // Directory order is not specified; sorting keeps the order of messages the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// Decodes `folder/name`; returns the first reference that matches, or why none does.
bool MatchesAReference(const std::string& key, const DecodedBitmap& d, std::string& why) {
  // Reasons from each failed reference are added to why, which has a use only when the result is
  // false. An unreadable reference counts as a mismatch, but the remaining ones are still tried.
  auto it = References().find(key);
  if (it == References().end()) {
    why = "no reference";
    return false;
  }
  for (const std::string& ref : it->second) {
    Rgba png;
    if (!ReadPngRgba(kSuite + "/ref/" + ref + ".png", png)) {
      why += ref + ".png unreadable; ";
      continue;
    }
    const std::string diff = Compare(d, png, Tolerance(key));
    if (diff.empty()) return true;
    why += ref + ".png: " + diff + "; ";
  }
  return false;
}

class BmpSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp() keeps the test body from running, so a machine without the corpus
    // reports skipped tests and not failures.
    if (!fs::is_directory(kSuite + "/g")) GTEST_SKIP() << testdata::SuiteMissing("the BMP suite", kSuite);
  }
};

}  // namespace

TEST_F(BmpSuite, GoodFilesDecodeToTheirReference) {
  const std::vector<std::string> files = BmpFiles("g");
  // Without the count an empty or incomplete folder would pass, since the loop would simply have
  // fewer files to check.
  EXPECT_EQ(files.size(), 27u);
  for (const std::string& name : files) {
    const std::string key = "g/" + name;
    try {
      const DecodedBitmap d = DecodeBmp(ReadFile(kSuite + "/" + key + ".bmp"));
      std::string why;
      EXPECT_TRUE(MatchesAReference(key, d, why)) << key << ": " << why;
    } catch (const EInvalidGraphic& e) {
      ADD_FAILURE() << key << ": " << e.what();
    }
  }
}

TEST_F(BmpSuite, QuestionableFilesDecodeCorrectlyOrAreRefused) {
  // A refusal is acceptable for these files, so it is collected and printed at the end instead of
  // failing the test. A wrong picture still fails.
  std::vector<std::string> refused;
  for (const std::string& name : BmpFiles("q")) {
    const std::string key = "q/" + name;
    try {
      const DecodedBitmap d = DecodeBmp(ReadFile(kSuite + "/" + key + ".bmp"));
      std::string why;
      // This is tested before the table is consulted, since the general comparison with rgb24
      // would see red and green exchanged.
      if (key == "q/rgb24prof2") {
        // Embedded colour profiles are not applied. This file's profile swaps red and green, so
        // its stored values are the reference with those two channels exchanged.
        Rgba ref;
        ASSERT_TRUE(ReadPngRgba(kSuite + "/ref/rgb24.png", ref));
        for (std::size_t i = 0; i < ref.px.size(); i += 4) std::swap(ref.px[i], ref.px[i + 1]);
        EXPECT_EQ(Compare(d, ref, 0), "") << key;
      } else if (References().count(key)) {
        EXPECT_TRUE(MatchesAReference(key, d, why)) << key << ": " << why;
      }
    } catch (const EInvalidGraphic& e) {
      refused.push_back(name + ": " + e.what());
    }
  }
  for (const std::string& r : refused) std::printf("  refused %s\n", r.c_str());
}

TEST_F(BmpSuite, BadFilesAreRefusedThroughTheFileInterface) {
  const std::vector<std::string> files = BmpFiles("b");
  EXPECT_EQ(files.size(), 20u);
  for (const std::string& name : files) {
    const std::string path = kSuite + "/b/" + name + ".bmp";
    TBitmap b;
    try {
      b.LoadFromFile(path);
      ADD_FAILURE() << name << " was accepted";
    } catch (const EInvalidGraphic& e) {
      // Both handlers want the path in the message. The fixed prefix is required only when the
      // contents were refused, not when the file could not be read.
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().rfind("Bitmap image is not valid (", 0), 0u) << e.Message();
    } catch (const EFOpenError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(b.Empty()) << name;
  }
}

TEST_F(BmpSuite, EveryFileDecodesFromAStreamAsFromMemory) {
  for (const char* folder : {"g", "q", "b", "x"})
    for (const std::string& name : BmpFiles(folder)) {
      const std::string path = kSuite + "/" + folder + "/" + name + ".bmp";
      // Nothing is said about which files should decode; the requirement is that pixels, alpha and
      // message agree between the two ways of reading.
      const Outcome memory = Try([&] { return DecodeBmp(ReadFile(path)); });
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(Try([&] { return DecodeBmp(in); }), memory) << folder << "/" << name;
    }
}

TEST_F(BmpSuite, EveryFileLoadsOrFailsCleanlyAsABitmap) {
  for (const char* folder : {"g", "q", "b", "x"})
    for (const std::string& name : BmpFiles(folder)) {
      // A new bitmap for each file, so that Empty() speaks about this load and not about a picture
      // left from the one before.
      TBitmap b;
      try {
        b.LoadFromFile(kSuite + "/" + folder + "/" + name + ".bmp");
        EXPECT_FALSE(b.Empty()) << name;
      } catch (const EInvalidGraphic&) {
        // Only a refusal of the contents is caught here. A failure to open the file is another
        // exception type and fails the test.
        EXPECT_TRUE(b.Empty()) << name;
      }
    }
}
