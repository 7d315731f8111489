// Pictures and the graphics they hold: bitmaps, icons, metafiles; the Bitmap accessor, copies,
// loading by extension and the stored data form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "le_bytes.h"
#include "nimbhint/vcl.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace {

using namespace vcltest;

// The name goes last so that its extension survives, since TPicture::LoadFromFile picks the
// graphic class by it.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "/picture_test_" + name;
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before a
// test opens the file by the returned path. Callers remove the file themselves.
std::string WriteFile(const std::string& name, const Bytes& data) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return path;
}

// A bitmap header for an icon image of w x h pixels (the header counts the mask rows too).
Bytes IconHeader(int w, int h, int bpp, int colours) {
  Bytes b;
  Put32(b, 40);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(2 * h));
  Put16(b, 1);
  Put16(b, std::uint32_t(bpp));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, std::uint32_t(colours));
  Put32(b, 0);
  return b;
}

Bytes IconFile(const std::vector<std::pair<std::pair<int, int>, Bytes>>& images) {
  Bytes f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, std::uint32_t(images.size()));
  // The first image starts after the 6-byte directory header and one 16-byte entry per image: at
  // 22 for one image, at 38 for two. Each pass moves the offset on by the image's size, so after a
  // 64-byte MaskedImage at 38 the second image starts at 102.
  std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
  for (const auto& [size, data] : images) {
    f.push_back(std::uint8_t(size.first));
    f.push_back(std::uint8_t(size.second));
    f.push_back(0);
    f.push_back(0);
    Put16(f, 1);
    Put16(f, 0);
    Put32(f, std::uint32_t(data.size()));
    Put32(f, offset);
    offset += std::uint32_t(data.size());
  }
  for (const auto& image : images) f.insert(f.end(), image.second.begin(), image.second.end());
  return f;
}

// 4 x 2, 8 bits, palette red and blue; the top-left pixel is masked out.
//   top row:    (masked) blue red red
//   bottom row: red blue red blue
Bytes MaskedImage() {
  Bytes b = IconHeader(4, 2, 8, 2);
  Put32(b, 0x00FF0000);                                                  // red, as B G R 0
  Put32(b, 0x000000FF);                                                  // blue
  for (std::uint8_t v : {0, 1, 0, 1, 1, 1, 0, 0}) b.push_back(v);        // colour rows, bottom first
  // One bit per pixel, highest bit leftmost, padded to 4 bytes a row. The second row is the top
  // one, so its 0x80 masks out the pixel at (0, 0), whose colour index is blue.
  for (std::uint8_t v : {0x00, 0, 0, 0, 0x80, 0, 0, 0}) b.push_back(v);  // mask rows
  return b;
}

// 2 x 1, 32 bits: opaque green, then blue at half alpha.
Bytes AlphaImage() {
  Bytes b = IconHeader(2, 1, 32, 0);
  for (std::uint8_t v : {0, 255, 0, 255, 255, 0, 0, 128}) b.push_back(v);
  Put32(b, 0);  // mask row
  return b;
}

Bytes EmfFile() {
  Bytes b;
  Put32(b, 1);   // EMR_HEADER
  Put32(b, 88);  // header size
  // Bounds in device pixels, then the frame in hundredths of a millimetre. The tests expect the
  // size to come from the frame: 2540 is one inch, or 96 pixels at 96 dpi, and 1270 gives 48. The
  // bounds would give 100 x 50.
  for (std::int32_t v : {0, 0, 99, 49, 0, 0, 2540, 1270}) Put32(b, std::uint32_t(v));
  Put32(b, 0x464D4520);  // " EMF"
  Put32(b, 0x10000);
  Put32(b, 88);  // total bytes
  b.resize(88, 0);
  return b;
}

Bytes WmfHeader() {
  Bytes b;
  Put16(b, 1);
  Put16(b, 9);
  Put16(b, 0x300);
  // File size in 16-bit words: 9 for this header, 5 for a window extent record and 3 for the end
  // record. PlainWmf puts these together into 17 words, or 34 bytes.
  Put32(b, 9 + 5 + 3);
  Put16(b, 0);
  Put32(b, 5);
  Put16(b, 0);
  return b;
}

Bytes PlaceableWmf() {
  Bytes b;
  Put32(b, 0x9AC6CDD7);
  Put16(b, 0);
  // Bounding box left, top, right, bottom, in units of which the next field puts 1440 in an inch.
  // 720 units are half an inch, 48 pixels at 96 dpi, and 360 units are 24.
  for (int v : {0, 0, 720, 360}) Put16(b, std::uint32_t(v));
  Put16(b, 1440);
  Put32(b, 0);
  Put16(b, 0);
  const Bytes h = WmfHeader();
  b.insert(b.end(), h.begin(), h.end());
  Put32(b, 3);
  Put16(b, 0);
  return b;
}

Bytes PlainWmf() {
  // Without the placeable prefix there is no box and no resolution, so the size has to come from
  // the window extent, 60 x 30, which the loading test expects as pixels.
  Bytes b = WmfHeader();
  Put32(b, 5);
  Put16(b, 0x020C);  // SETWINDOWEXT y, x
  Put16(b, 30);
  Put16(b, 60);
  Put32(b, 3);
  Put16(b, 0);
  return b;
}

void Paint(TBitmap& b, TColor c) {
  // The brush keeps this colour after the fill. ResizingKeepsContentAndFillsWithTheBrushColour
  // relies on that when it grows a bitmap painted here.
  b.Canvas().Brush().SetColor(c);
  b.Canvas().FillRect(Rect(0, 0, b.Width(), b.Height()));
}

Bytes BitmapFile(int w, int h, TColor c) {
  TBitmap b;
  b.SetSize(w, h);
  Paint(b, c);
  std::ostringstream out;
  b.SaveToStream(out);
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

// Joins the class name and the message of a VCL exception, so that one comparison checks both.
// Other exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(PictureBitmap, ReplacesAnIconAMetafileOrNothingWithAnEmptyBitmap) {
  const std::string ico = WriteFile("replace.ico", IconFile({{{4, 2}, MaskedImage()}}));
  const std::string wmf = WriteFile("replace.wmf", PlaceableWmf());
  struct Case {
    const char* what;
    std::function<void(TPicture&)> setup;
  };
  const Case cases[] = {
      {"nothing", [](TPicture&) {}},
      {"an icon", [&](TPicture& p) { p.LoadFromFile(ico); }},
      {"a metafile", [&](TPicture& p) { p.LoadFromFile(wmf); }},
      {"an empty icon", [](TPicture& p) { p.Icon(); }},
  };
  for (const Case& c : cases) {
    TPicture p;
    c.setup(p);
    int changes = 0;
    p.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
    // Bitmap() is no plain getter: when the picture holds something else, it drops that and
    // installs an empty TBitmap. The counter was attached after the setup, so the one change seen
    // is this replacement.
    TBitmap* b = p.Bitmap();
    ASSERT_NE(b, nullptr) << c.what;
    EXPECT_EQ(p.Graphic(), b) << c.what;
    EXPECT_TRUE(b->Empty()) << c.what;
    EXPECT_EQ(p.Width(), 0) << c.what;
    EXPECT_EQ(p.Height(), 0) << c.what;
    EXPECT_EQ(changes, 1) << c.what;
  }
  fs::remove(ico);
  fs::remove(wmf);
}

TEST(PictureBitmap, KeepsABitmapItAlreadyHolds) {
  TPicture p;
  TBitmap* b = p.Bitmap();
  b->SetSize(3, 2);
  int changes = 0;
  p.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  EXPECT_EQ(p.Bitmap(), b);
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(changes, 0);
  Paint(*b, clRed);  // drawing on the bitmap reaches the picture's listeners
  EXPECT_GT(changes, 0);
}

TEST(PictureAssign, TakesItsOwnCopies) {
  TPicture p;
  {
    // The source lives only in this block, so the checks after it also show that the copy does not
    // lean on a destroyed bitmap.
    auto b = std::make_unique<TBitmap>();
    b->SetSize(3, 3);
    Paint(*b, clRed);
    p.Assign(b.get());
    EXPECT_NE(p.Graphic(), b.get());
    Paint(*b, clBlue);  // a later change of the source does not reach the copy
  }
  ASSERT_TRUE(Is<TBitmap>(p.Graphic()));
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(p.Bitmap()->Canvas().Pixels(2, 2), clRed);

  TPicture q;
  {
    auto source = std::make_unique<TPicture>();
    source->Assign(&p);
    q.Assign(source.get());
  }
  EXPECT_EQ(q.Bitmap()->Canvas().Pixels(0, 0), clRed);
  EXPECT_NE(q.Graphic(), p.Graphic());

  TBitmap out;  // a bitmap given a picture takes the picture's bitmap
  out.Assign(&q);
  EXPECT_EQ(out.Width(), 3);
  EXPECT_EQ(out.Canvas().Pixels(1, 1), clRed);

  q.Assign(nullptr);
  EXPECT_EQ(q.Graphic(), nullptr);
  EXPECT_EQ(q.Width(), 0);
  TPicture none;
  EXPECT_EQ(ErrorOf([&] { out.Assign(&none); }), "EConvertError: Cannot assign a TPicture to a TBitmap");
  TFont f;
  EXPECT_EQ(ErrorOf([&] { p.Assign(&f); }), "EConvertError: Cannot assign a TFont to a TPicture");
  EXPECT_TRUE(Is<TBitmap>(p.Graphic()));
}

TEST(PictureAssign, IconsAndMetafilesCopyToo) {
  const Bytes ico = IconFile({{{4, 2}, MaskedImage()}});
  const std::string path = WriteFile("copy.ico", ico);
  TPicture p;
  {
    TIcon icon;
    icon.LoadFromFile(path);
    p.Assign(&icon);
  }
  ASSERT_TRUE(Is<TIcon>(p.Graphic()));
  EXPECT_EQ(p.Width(), 4);
  EXPECT_EQ(p.Height(), 2);
  TPicture m;
  {
    TMetafile meta;
    const Bytes emf = EmfFile();
    std::istringstream in(std::string(emf.begin(), emf.end()));
    meta.LoadFromStream(in);
    // SetGraphic has to copy as well: meta ends with this block, while m is read after it.
    m.SetGraphic(&meta);
  }
  ASSERT_TRUE(Is<TMetafile>(m.Graphic()));
  EXPECT_EQ(m.Width(), 96);
  fs::remove(path);
}

TEST(PictureFile, LoadFromFileChoosesTheGraphicByExtension) {
  struct Case {
    const char* name;
    Bytes data;
    TClass cls;
    int w, h;
  };
  // The mixed-case names check that the extension is matched without regard to case. pic.Ico holds
  // two images and must report the larger, 4 x 2.
  const Case cases[] = {
      {"pic.bmp", BitmapFile(5, 4, clRed), &TBitmap::StaticClass(), 5, 4},
      {"PIC.BMP", BitmapFile(2, 3, clRed), &TBitmap::StaticClass(), 2, 3},
      {"pic.Ico", IconFile({{{4, 2}, MaskedImage()}, {{2, 1}, AlphaImage()}}), &TIcon::StaticClass(), 4, 2},
      {"pic.emf", EmfFile(), &TMetafile::StaticClass(), 96, 48},
      {"pic.wmf", PlaceableWmf(), &TMetafile::StaticClass(), 48, 24},
      {"plain.wmf", PlainWmf(), &TMetafile::StaticClass(), 60, 30},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile(c.name, c.data);
    TPicture p;
    p.LoadFromFile(path);
    ASSERT_NE(p.Graphic(), nullptr) << c.name;
    EXPECT_EQ(p.Graphic()->ClassType(), c.cls) << c.name;
    EXPECT_EQ(p.Width(), c.w) << c.name;
    EXPECT_EQ(p.Height(), c.h) << c.name;
    fs::remove(path);
  }
}

TEST(PictureFile, FailuresKeepWhatThePictureHeld) {
  TPicture p;
  p.Bitmap()->SetSize(3, 3);
  const std::string xyz = WriteFile("pic.xyz", {1, 2, 3});
  EXPECT_EQ(ErrorOf([&] { p.LoadFromFile(xyz); }), "EInvalidGraphic: Unknown picture file extension (.xyz)");
  // The signature is right, so it is the length that gets refused: 5 bytes against a 14-byte file
  // header.
  const std::string broken = WriteFile("broken.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_EQ(ErrorOf([&] { p.LoadFromFile(broken); }),
            "EInvalidGraphic: Bitmap image is not valid (" + broken +
                ": the file is too short for a bitmap file header (5 bytes))");
  const std::string missing = TempPath("missing.bmp");
  EXPECT_EQ(ErrorOf([&] { p.LoadFromFile(missing); }),
            "EFOpenError: Cannot open file \"" + missing + "\". No such file or directory");
  ASSERT_TRUE(Is<TBitmap>(p.Graphic()));
  EXPECT_EQ(p.Width(), 3);

  // An icon is not a bitmap: loading one as a bitmap fails.
  const std::string ico = WriteFile("notabitmap.ico", IconFile({{{4, 2}, MaskedImage()}}));
  TBitmap b;
  EXPECT_EQ(ErrorOf([&] { b.LoadFromFile(ico); }),
            "EInvalidGraphic: Bitmap image is not valid (" + ico +
                ": the file does not start with the bitmap signature \"BM\")");
  for (const std::string& f : {xyz, broken, ico}) fs::remove(f);
}

TEST(PictureIcon, DecodingAndDrawingWithTheMaskAndAlpha) {
  TBitmap target;
  target.SetSize(6, 4);
  Paint(target, clWhite);
  // The larger image comes second here and first in LoadFromFileChoosesTheGraphicByExtension, so
  // the choice cannot rest on the order.
  const std::string path = WriteFile("draw.ico", IconFile({{{2, 1}, AlphaImage()}, {{4, 2}, MaskedImage()}}));
  TIcon icon;
  icon.LoadFromFile(path);
  ASSERT_EQ(icon.Width(), 4);  // the larger image
  // Icon pixel (x, y) lands on target pixel (x + 1, y + 1). Target (4, 2) is therefore icon (3,
  // 1), the blue end of the bottom row, and (5, 1) lies just past the icon.
  target.Canvas().Draw(1, 1, &icon);
  TCanvas& c = target.Canvas();
  EXPECT_EQ(c.Pixels(1, 1), clWhite) << "masked pixel";
  EXPECT_EQ(c.Pixels(2, 1), clBlue);
  EXPECT_EQ(c.Pixels(3, 1), clRed);
  EXPECT_EQ(c.Pixels(4, 1), clRed);
  EXPECT_EQ(c.Pixels(1, 2), clRed);
  EXPECT_EQ(c.Pixels(4, 2), clBlue);
  EXPECT_EQ(c.Pixels(5, 1), clWhite);
  EXPECT_EQ(c.Pixels(0, 0), clWhite);

  const std::string alphaPath = WriteFile("alpha.ico", IconFile({{{2, 1}, AlphaImage()}}));
  TIcon alpha;
  alpha.LoadFromFile(alphaPath);
  Paint(target, clWhite);
  target.Canvas().Draw(0, 0, &alpha);
  EXPECT_EQ(c.Pixels(0, 0), clLime);
  // Blue at alpha 128 over white: red and green keep 255 * 127 / 255 = 127 of the background,
  // while blue is 255 in both and stays 255.
  EXPECT_EQ(c.Pixels(1, 0), RGB(127, 127, 255));
  fs::remove(path);
  fs::remove(alphaPath);
}

TEST(PictureIcon, BrokenIconsAreRefused) {
  Bytes png = IconHeader(1, 1, 32, 0);
  const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The PNG signature replaces the first 8 bytes, where a bitmap header begins, and the length
  // stays 40 bytes.
  std::copy(std::begin(sig), std::end(sig), png.begin());
  const std::string pngPath = WriteFile("png.ico", IconFile({{{1, 1}, png}}));
  TPicture p;
  EXPECT_EQ(ErrorOf([&] { p.LoadFromFile(pngPath); }),
            "EInvalidGraphic: PNG icons are not supported (" + pngPath + ")");

  Bytes noMask = MaskedImage();
  noMask.erase(noMask.end() - 8, noMask.end());
  Bytes outside = IconFile({{{4, 2}, MaskedImage()}});
  // Byte 18 is the low byte of the first entry's offset: 6 for the directory header plus 12 into
  // the entry. It turns 22 into 255 in a file of 86 bytes.
  outside[18] = 0xFF;  // the image offset points past the end
  struct Case {
    Bytes data;
    const char* message;
  };
  // A directory needs 6 bytes, type 1, a count above 0 and 16 bytes for each entry counted: the
  // fourth case claims 2 images but has only 3 bytes left. In the last three the directory is
  // sound and the image data falls short.
  const Case cases[] = {
      {{0, 0, 1}, "too short for an icon directory"},
      {{0, 0, 3, 0, 1, 0}, "does not start with an icon directory"},
      {{0, 0, 1, 0, 0, 0}, "holds no images"},
      {{0, 0, 1, 0, 2, 0, 1, 2, 3}, "directory is truncated"},
      {outside, "lies beyond the end of the file"},
      {IconFile({{{4, 2}, noMask}}), "transparency mask is truncated"},
      {IconFile({{{4, 2}, IconHeader(4, 2, 8, 2)}}), "colour rows are truncated"},
      {IconFile({{{4, 2}, Bytes(10, 0)}}), "too short for a bitmap header"},
  };
  for (const Case& c : cases) {
    TIcon icon;
    std::istringstream in(std::string(c.data.begin(), c.data.end()));
    const std::string m = ErrorOf([&] { icon.LoadFromStream(in); });
    EXPECT_EQ(m.rfind("EInvalidGraphic: Icon image is not valid: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.message), std::string::npos) << m << "\nwanted: " << c.message;
    EXPECT_TRUE(icon.Empty());
  }
  fs::remove(pngPath);
}

TEST(PictureMetafile, BrokenMetafilesAreRefused) {
  Bytes shortEmf = EmfFile();
  // Byte 48 is the low byte of the total size, so the header now claims 200 bytes while the data
  // has 88.
  shortEmf[48] = 200;  // more bytes than there are
  Bytes badInch = PlaceableWmf();
  // Bytes 14 and 15 hold the units per inch; at zero the box cannot be turned into pixels.
  badInch[14] = badInch[15] = 0;
  const Bytes cases[] = {Bytes{1, 2, 3, 4, 5}, shortEmf, badInch, Bytes(40, 0)};
  for (const Bytes& data : cases) {
    TMetafile m;
    std::istringstream in(std::string(data.begin(), data.end()));
    const std::string e = ErrorOf([&] { m.LoadFromStream(in); });
    EXPECT_EQ(e.rfind("EInvalidGraphic: Metafile is not valid", 0), 0u) << e;
    EXPECT_TRUE(m.Empty());
  }
  TMetafile m;
  const Bytes emf = EmfFile();
  std::istringstream in(std::string(emf.begin(), emf.end()));
  m.LoadFromStream(in);
  EXPECT_TRUE(m.Enhanced());
  EXPECT_EQ(m.Width(), 96);
  EXPECT_EQ(m.Height(), 48);
}

TEST(PictureData, BitmapsStoreClassNameSizeAndFile) {
  TPicture p;
  p.Bitmap()->SetSize(2, 2);
  Paint(*p.Bitmap(), clFuchsia);
  // The layout is a length byte, the class name, a 4-byte little-endian size and then the
  // graphic's file. For TBitmap the file starts after 1 + 7 + 4 = 12 bytes.
  const Bytes data = p.SaveData();
  ASSERT_GT(data.size(), 12u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "\x07TBitmap");
  // The bytes promote to int, so the top one is made unsigned first: a value of 128 or more
  // shifted by 24 would not fit.
  const std::uint32_t size = data[8] | (data[9] << 8) | (data[10] << 16) | (std::uint32_t(data[11]) << 24);
  EXPECT_EQ(size, data.size() - 12);
  EXPECT_EQ(data[12], 'B');
  EXPECT_EQ(data[13], 'M');

  TPicture q;
  q.LoadData(data);
  ASSERT_TRUE(Is<TBitmap>(q.Graphic()));
  EXPECT_EQ(q.Width(), 2);
  EXPECT_EQ(q.Bitmap()->Canvas().Pixels(1, 1), clFuchsia);

  const TPropInfo* prop = TPicture::StaticClass().FindProp("Data");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->kind, TPropKind::Binary);
  EXPECT_TRUE(prop->stored(&q));
  EXPECT_EQ(prop->getBytes(&q), data);
  TPicture empty;
  EXPECT_FALSE(prop->stored(&empty));
  EXPECT_TRUE(empty.SaveData().empty());
  prop->setBytes(&empty, data);
  EXPECT_EQ(empty.Width(), 2);
}

TEST(PictureData, EveryTruncationRaisesAReadError) {
  TPicture p;
  p.Bitmap()->SetSize(3, 1);
  const Bytes data = p.SaveData();
  // Starts at 1 because zero bytes are valid input that clears the picture. A cut in the name, the
  // size or the file must raise and leave q with no graphic.
  for (std::size_t n = 1; n < data.size(); ++n) {
    TPicture q;
    const Bytes part(data.begin(), data.begin() + std::ptrdiff_t(n));
    const std::string m = ErrorOf([&] { q.LoadData(part); });
    EXPECT_EQ(m.rfind("EReadError: Picture data is not valid: ", 0), 0u) << n << ": " << m;
    EXPECT_EQ(q.Graphic(), nullptr);
  }
  Bytes unknown{4, 'T', 'F', 'o', 'o', 0, 0, 0, 0};
  TPicture q;
  EXPECT_EQ(ErrorOf([&] { q.LoadData(unknown); }),
            "EReadError: Picture data is not valid: unknown graphic class \"TFoo\"");
  Bytes garbage(data.begin(), data.begin() + 12);
  // The size field is set to 4 to agree with the four bytes appended, so the framing is accepted
  // and it is the bitmap loader that objects. Its message is wrapped in the read error.
  garbage[8] = 4, garbage[9] = garbage[10] = garbage[11] = 0;
  for (std::uint8_t v : {'X', 'X', 'X', 'X'}) garbage.push_back(v);
  const std::string m = ErrorOf([&] { q.LoadData(garbage); });
  EXPECT_EQ(m.rfind("EReadError: Picture data is not valid: Bitmap image is not valid: ", 0), 0u) << m;
}

TEST(PictureData, EmptyBitmapsIconsAndMetafilesRoundTrip) {
  TPicture p;
  p.Bitmap();
  Bytes data = p.SaveData();
  // An empty bitmap is stored with its class name and size 0, so it comes back as an empty TBitmap
  // and not as no graphic.
  EXPECT_EQ(data, (Bytes{7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 0, 0, 0, 0}));
  TPicture q;
  q.LoadData(data);
  ASSERT_TRUE(Is<TBitmap>(q.Graphic()));
  EXPECT_TRUE(q.Graphic()->Empty());

  const std::string ico = WriteFile("data.ico", IconFile({{{4, 2}, MaskedImage()}}));
  p.LoadFromFile(ico);
  data = p.SaveData();
  EXPECT_EQ(std::string(data.begin(), data.begin() + 6), "\x05TIcon");
  q.LoadData(data);
  ASSERT_TRUE(Is<TIcon>(q.Graphic()));
  EXPECT_EQ(q.Width(), 4);

  const std::string emf = WriteFile("data.emf", EmfFile());
  p.LoadFromFile(emf);
  q.LoadData(p.SaveData());
  ASSERT_TRUE(Is<TMetafile>(q.Graphic()));
  EXPECT_EQ(q.Height(), 48);
  q.LoadData({});
  EXPECT_EQ(q.Graphic(), nullptr);
  fs::remove(ico);
  fs::remove(emf);
}

TEST(PictureFormats, KnownExtensionsAndTheDialogFilter) {
  const auto formats = GraphicFormats();
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_STREQ(formats[0].extension, "bmp");
  EXPECT_STREQ(formats[1].description, "Icons");
  EXPECT_EQ(formats[2].graphicClass, &TMetafile::StaticClass());
  EXPECT_EQ(GraphicFilter(),
            "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
            "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

TEST(BitmapGraphic, ResizingKeepsContentAndFillsWithTheBrushColour) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  b.SetWidth(10);
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Surface(), nullptr);
  b.SetHeight(2);
  EXPECT_FALSE(b.Empty());
  Paint(b, clRed);
  // Grows from 10 x 2 to 12 x 4: (9, 1) is an old pixel, while (10, 1) is new and gets the red
  // that Paint left in the brush.
  b.SetSize(12, 4);
  TCanvas& c = b.Canvas();
  EXPECT_EQ(c.Pixels(9, 1), clRed);
  EXPECT_EQ(c.Pixels(10, 1), clRed) << "new pixels take the brush colour";
  b.Canvas().Brush().SetColor(clWhite);
  b.SetSize(14, 4);
  EXPECT_EQ(c.Pixels(13, 3), clWhite);
  EXPECT_EQ(c.Pixels(0, 0), clRed);
  b.SetSize(1, 1);
  EXPECT_EQ(c.Pixels(0, 0), clRed);
  // 2^14 squared is 268,435,456 pixels, which is refused; the bitmap must keep its 1 x 1 size.
  EXPECT_THROW(b.SetSize(1 << 14, 1 << 14), EInvalidGraphic);
  EXPECT_EQ(b.Width(), 1);
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
}

TEST(BitmapGraphic, DrawAndStretchDrawOntoAnotherCanvas) {
  TBitmap src;
  src.SetSize(2, 2);
  Paint(src, clBlue);
  src.Canvas().SetPixels(1, 1, clRed);
  TBitmap dst;
  dst.SetSize(8, 8);
  Paint(dst, clWhite);
  dst.Canvas().Draw(3, 3, &src);
  EXPECT_EQ(dst.Canvas().Pixels(3, 3), clBlue);
  EXPECT_EQ(dst.Canvas().Pixels(4, 4), clRed);
  EXPECT_EQ(dst.Canvas().Pixels(5, 5), clWhite);
  // Doubles the source, so each of its pixels covers 2 x 2: (1, 1) comes from source (0, 0) and
  // (3, 3) from source (1, 1). That red replaces the blue which Draw put at (3, 3).
  dst.Canvas().StretchDraw(Rect(0, 0, 4, 4), &src);
  EXPECT_EQ(dst.Canvas().Pixels(1, 1), clBlue);
  EXPECT_EQ(dst.Canvas().Pixels(3, 3), clRed);
}

TEST(BitmapGraphic, LifetimeLeaksNoObjects) {
  // Taken as a baseline, so objects that already exist do not matter. The block then resizes,
  // copies, writes text and draws through a picture, and what it created must be gone when it
  // closes.
  const std::size_t before = gdi::LiveObjectCount();
  {
    TBitmap b;
    b.SetSize(4, 4);
    Paint(b, clRed);
    b.SetSize(6, 6);
    Paint(b, clBlue);
    TBitmap c;
    c.Assign(&b);
    c.Canvas().TextOut(0, 0, "x");
    TPicture p;
    p.Assign(&c);
    p.Bitmap()->Canvas().FillRect(Rect(0, 0, 1, 1));
  }
  EXPECT_EQ(gdi::LiveObjectCount(), before);
}
