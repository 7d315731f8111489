// Graphics held in memory and in files: bitmaps, icons, metafiles and the picture that holds one
// of them.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "nimbhint/vcl/pictures.h"

namespace vcl {

namespace {

// Largest files read whole: a 32-bit bitmap at the pixel limit with room for its headers, and
// generous bounds for icons and metafiles.
constexpr std::uint64_t kMaxBitmapFileBytes =
    std::uint64_t(gdi::kMaxBitmapPixels) * 4 + (std::uint64_t(64) << 20);
constexpr std::uint64_t kMaxIconFileBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kMaxMetafileBytes = std::uint64_t(256) << 20;

std::vector<std::uint8_t> ReadAll(std::istream& in, std::uint64_t limit, const std::string& invalidPrefix) {
  std::vector<std::uint8_t> buf;
  char chunk[1 << 16];
  for (;;) {
    in.read(chunk, sizeof chunk);
    const std::streamsize n = in.gcount();
    if (n > 0) {
      if (buf.size() + std::uint64_t(n) > limit)
        throw EInvalidGraphic(invalidPrefix + ": the data is larger than " + std::to_string(limit) +
                              " bytes");
      buf.insert(buf.end(), chunk, chunk + n);
    }
    if (!in) break;
  }
  return buf;
}

// An input stream over bytes that stay owned by the caller.
class SpanBuf : public std::streambuf {
 public:
  explicit SpanBuf(std::span<const std::uint8_t> s) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
    setg(p, p, p + s.size());
  }
};
class SpanStream : private SpanBuf, public std::istream {
 public:
  explicit SpanStream(std::span<const std::uint8_t> s)
      : SpanBuf(s), std::istream(static_cast<SpanBuf*>(this)) {}
};

// "Bitmap image is not valid: the width is 0" read from f becomes
// "Bitmap image is not valid (f: the width is 0)".
std::string NameFile(const std::string& message, const std::string& fileName) {
  const std::size_t colon = message.find(": ");
  if (colon == std::string::npos) return message + " (" + fileName + ")";
  return message.substr(0, colon) + " (" + fileName + ": " + message.substr(colon + 2) + ")";
}

void PutLe16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void PutLe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  PutLe16(v, x & 0xFFFF);
  PutLe16(v, x >> 16);
}
std::uint32_t GetLe32(std::span<const std::uint8_t> s, std::size_t off) {
  return std::uint32_t(s[off]) | (std::uint32_t(s[off + 1]) << 8) | (std::uint32_t(s[off + 2]) << 16) |
         (std::uint32_t(s[off + 3]) << 24);
}
std::uint16_t GetLe16(std::span<const std::uint8_t> s, std::size_t off) {
  return std::uint16_t(s[off] | (s[off + 1] << 8));
}
bool Has(std::span<const std::uint8_t> s, std::uint64_t off, std::uint64_t n) {
  return off <= s.size() && n <= s.size() - off;
}

gdi::HBITMAP NewImage(int w, int h) {
  gdi::HBITMAP b = gdi::CreateBitmap(w, h, 1, 32, nullptr);
  if (!b)
    throw EInvalidGraphic("Cannot make a bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels (at most " + std::to_string(gdi::kMaxBitmapPixels) + " pixels)");
  return b;
}

void CopyPixels(const gdi::Surface& from, gdi::Surface& to, int w, int h) {
  for (int y = 0; y < h; ++y) std::memcpy(to.row(y), from.row(y), std::size_t(w) * 4);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGraphic

const TClassInfo& TGraphic::StaticClass() {
  static const TClassInfo info{"TGraphic", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

void TGraphic::Changed() {
  OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::is_directory(fileName, ec))
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  errno = 0;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    const int err = errno ? errno : ENOENT;
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(err));
  }
  try {
    LoadFromStream(in);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(NameFile(e.what(), fileName));
  }
}

void TGraphic::SaveToFile(const std::string& fileName) const {
  errno = 0;
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) {
    const int err = errno ? errno : EACCES;
    throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(err));
  }
  SaveToStream(out);
  out.flush();
  if (!out) throw EStreamError("Cannot write file \"" + fileName + "\"");
}

// ---------------------------------------------------------------------------------------------
// TBitmap

namespace {

// The bitmap's canvas: a memory DC made on demand with the bitmap selected into it, released
// whenever the bitmap's image is replaced.
class TBitmapCanvas final : public TCanvas {
  NIMBHINT_DECLARE_CLASS(TBitmapCanvas)
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }
  void FreeContext() {
    if (!dc_) return;
    SetHandle(nullptr);
    if (oldBitmap_) gdi::SelectObject(dc_, oldBitmap_);
    gdi::DeleteDC(dc_);
    dc_ = nullptr;
    oldBitmap_ = nullptr;
  }

 protected:
  void CreateHandle() override {
    FreeContext();
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    if (!dc) return;
    if (bitmap_->Handle()) oldBitmap_ = gdi::SelectObject(dc, bitmap_->Handle());
    dc_ = dc;
    SetHandle(dc);
  }

 private:
  TBitmap* bitmap_;
  gdi::HDC dc_ = nullptr;
  gdi::HGDIOBJ oldBitmap_ = nullptr;
};

const TClassInfo& TBitmapCanvas::StaticClass() {
  static const TClassInfo info{"TBitmapCanvas", &TCanvas::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

}  // namespace

const TClassInfo& TBitmap::StaticClass() {
  static const TClassInfo info{"TBitmap", &TGraphic::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  canvas_.reset();
  if (handle_) gdi::DeleteObject(handle_);
}

void TBitmap::FreeImage() {
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->FreeContext();
  if (handle_) gdi::DeleteObject(handle_);
  handle_ = nullptr;
}

void TBitmap::ReplaceImage(gdi::HBITMAP image, int width, int height) {
  FreeImage();
  handle_ = image;
  width_ = width;
  height_ = height;
  Changed();
}

bool TBitmap::Empty() const {
  return width_ <= 0 || height_ <= 0;
}
int TBitmap::Width() const {
  return width_;
}
int TBitmap::Height() const {
  return height_;
}
void TBitmap::SetWidth(int w) {
  SetSize(w, height_);
}
void TBitmap::SetHeight(int h) {
  SetSize(width_, h);
}

gdi::Surface* TBitmap::Surface() const {
  return handle_ ? gdi::BitmapSurface(handle_) : nullptr;
}

// New pixels take the canvas's brush colour (white unless changed); the old ones stay.
void TBitmap::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == width_ && h == height_) return;
  if (std::int64_t(w) * h > gdi::kMaxBitmapPixels)
    throw EInvalidGraphic("Cannot make a bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels (at most " + std::to_string(gdi::kMaxBitmapPixels) + " pixels)");
  gdi::HBITMAP image = nullptr;
  if (w > 0 && h > 0) {
    image = NewImage(w, h);
    gdi::Surface* to = gdi::BitmapSurface(image);
    const TColor fill = canvas_ ? ColorToRGB(canvas_->Brush().Color()) : clWhite;
    to->fill(gdi::PixelFromColorRef(gdi::COLORREF(fill)));
    if (const gdi::Surface* from = Surface())
      CopyPixels(*from, *to, std::min(w, from->width()), std::min(h, from->height()));
  }
  ReplaceImage(image, w, h);
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    canvas_->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  }
  return *canvas_;
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  if (Empty() || !canvas) return;
  gdi::HDC dst = canvas->Handle();
  gdi::HDC src = Canvas().Handle();
  if (r.Width() == width_ && r.Height() == height_)
    gdi::BitBlt(dst, r.Left, r.Top, width_, height_, src, 0, 0, gdi::SRCCOPY);
  else
    gdi::StretchBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, width_, height_, gdi::SRCCOPY);
}

void TBitmap::Assign(TPersistent* source) {
  if (!source) {
    ReplaceImage(nullptr, 0, 0);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    if (b == this) return;
    gdi::HBITMAP image = nullptr;
    if (const gdi::Surface* from = b->Surface()) {
      image = NewImage(from->width(), from->height());
      CopyPixels(*from, *gdi::BitmapSurface(image), from->width(), from->height());
    }
    ReplaceImage(image, b->width_, b->height_);
    return;
  }
  // Another kind of graphic is drawn on white at its own size.
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    const int w = std::max(g->Width(), 0), h = std::max(g->Height(), 0);
    gdi::HBITMAP image = nullptr;
    if (w > 0 && h > 0) {
      image = NewImage(w, h);
      gdi::BitmapSurface(image)->fill(0xFFFFFF);
    }
    ReplaceImage(image, w, h);
    if (handle_ && !g->Empty()) Canvas().Draw(0, 0, g);
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::LoadFromStream(std::istream& in) {
  const std::vector<std::uint8_t> bytes = ReadAll(in, kMaxBitmapFileBytes, "Bitmap image is not valid");
  DecodedBitmap decoded = DecodeBmp(bytes);
  const int w = decoded.pixels.width(), h = decoded.pixels.height();
  gdi::HBITMAP image = NewImage(w, h);
  CopyPixels(decoded.pixels, *gdi::BitmapSurface(image), w, h);
  ReplaceImage(image, w, h);
}

// An empty bitmap writes nothing.
void TBitmap::SaveToStream(std::ostream& out) const {
  const gdi::Surface* s = Surface();
  if (Empty() || !s) return;
  const std::uint32_t w = std::uint32_t(width_), h = std::uint32_t(height_);
  const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * h;
  std::vector<std::uint8_t> head;
  head.reserve(54);
  head.push_back('B');
  head.push_back('M');
  PutLe32(head, 54 + imageBytes);
  PutLe32(head, 0);
  PutLe32(head, 54);
  PutLe32(head, 40);
  PutLe32(head, w);
  PutLe32(head, h);
  PutLe16(head, 1);
  PutLe16(head, 24);
  PutLe32(head, 0);
  PutLe32(head, imageBytes);
  PutLe32(head, 3780);  // 96 pixels per inch
  PutLe32(head, 3780);
  PutLe32(head, 0);
  PutLe32(head, 0);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::vector<std::uint8_t> row(rowBytes, 0);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::uint32_t* px = s->row(int(h - 1 - r));
    for (std::uint32_t x = 0; x < w; ++x) {
      row[3 * x] = std::uint8_t(px[x]);
      row[3 * x + 1] = std::uint8_t(px[x] >> 8);
      row[3 * x + 2] = std::uint8_t(px[x] >> 16);
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(rowBytes));
  }
}

// ---------------------------------------------------------------------------------------------
// TIcon

namespace {

struct IconPixels {
  gdi::Surface pixels;
  std::vector<std::uint8_t> alpha;  // one byte a pixel, row by row; 0 transparent
};

}  // namespace

struct TIcon::Image : IconPixels {};

namespace {

[[noreturn]] void BadIcon(const std::string& what) {
  throw EInvalidGraphic("Icon image is not valid: " + what);
}

// One image of an icon file: a bitmap header, its palette, the colour rows and the AND mask
// (1 = transparent), the rows twice as many in the header as in the picture.
IconPixels DecodeIconImage(std::span<const std::uint8_t> img) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (img.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), img.begin()))
    throw EInvalidGraphic("PNG icons are not supported");
  if (img.size() < 40) BadIcon("the image is too short for a bitmap header");
  const std::uint32_t hs = GetLe32(img, 0);
  if (hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
    BadIcon("the image header size " + std::to_string(hs) + " is not known");
  if (img.size() < hs) BadIcon("the image ends inside its header");
  const std::int32_t w = std::int32_t(GetLe32(img, 4));
  const std::int32_t dibHeight = std::int32_t(GetLe32(img, 8));
  const unsigned bpp = GetLe16(img, 14);
  const std::uint32_t compression = GetLe32(img, 16);
  const std::uint32_t clrUsed = GetLe32(img, 32);
  if (dibHeight <= 0 || dibHeight % 2 != 0)
    BadIcon("the image height " + std::to_string(dibHeight) + " is not valid");
  if (w <= 0 || w > 32768) BadIcon("the image width " + std::to_string(w) + " is not valid");
  if (bpp == 0 || bpp > 32) BadIcon("the bit count " + std::to_string(bpp) + " is not valid");
  const std::int32_t h = dibHeight / 2;
  const bool alphaChannel = bpp == 32 && compression == 0;

  // Masks after a 40-byte header, or inside a larger one (carried over to the 40-byte header
  // made below).
  const bool fields = compression == 3 || compression == 6;
  const std::uint64_t masksAfter = hs == 40 && fields ? (compression == 6 ? 16 : 12) : 0;
  const std::uint32_t carried = hs > 40 && fields ? (hs >= 56 ? 16 : 12) : 0;
  std::uint64_t palBytes = 0;
  if (bpp <= 8)
    palBytes = std::uint64_t(clrUsed ? std::min<std::uint64_t>(clrUsed, 1u << bpp) : (1u << bpp)) * 4;
  const std::uint64_t xorRow = ((std::uint64_t(w) * bpp + 31) / 32) * 4;
  const std::uint64_t xorBytes = xorRow * std::uint64_t(h);
  const std::uint64_t andRow = ((std::uint64_t(w) + 31) / 32) * 4;
  const std::uint64_t pixelStart = hs + masksAfter + palBytes;
  if (!Has(img, pixelStart, xorBytes)) BadIcon("the colour rows are truncated");

  // The colour part as a bitmap file of its own: a 40-byte header with the picture's height, and
  // for 32 bits masks that take the fourth byte as alpha.
  std::vector<std::uint8_t> file;
  const std::uint32_t alphaMasks = alphaChannel ? 16 : 0;
  const std::uint64_t offBits = 14 + 40 + alphaMasks + carried + masksAfter + palBytes;
  file.reserve(std::size_t(offBits + xorBytes));
  file.push_back('B');
  file.push_back('M');
  PutLe32(file, std::uint32_t(offBits + xorBytes));
  PutLe32(file, 0);
  PutLe32(file, std::uint32_t(offBits));
  file.insert(file.end(), img.begin(), img.begin() + 40);
  const std::size_t header = 14;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  put32(header, 40);
  put32(header + 8, std::uint32_t(h));
  put32(header + 20, 0);
  if (alphaChannel) {
    put32(header + 16, 6);  // BI_ALPHABITFIELDS
    PutLe32(file, 0x00FF0000);
    PutLe32(file, 0x0000FF00);
    PutLe32(file, 0x000000FF);
    PutLe32(file, 0xFF000000);
  }
  if (carried) {
    if (carried == 16) put32(header + 16, 6);
    file.insert(file.end(), img.begin() + 40, img.begin() + 40 + carried);
  }
  file.insert(file.end(), img.begin() + std::ptrdiff_t(hs),
              img.begin() + std::ptrdiff_t(pixelStart + xorBytes));

  DecodedBitmap colour;
  try {
    colour = DecodeBmp(file);
  } catch (const EInvalidGraphic& e) {
    const std::string m = e.what();
    const std::size_t colon = m.find(": ");
    BadIcon(colon == std::string::npos ? m : m.substr(colon + 2));
  }
  IconPixels out;
  out.pixels = std::move(colour.pixels);
  const std::size_t n = std::size_t(w) * std::size_t(h);
  if (!colour.alpha.empty() &&
      std::any_of(colour.alpha.begin(), colour.alpha.end(), [](std::uint8_t a) { return a != 0; })) {
    out.alpha = std::move(colour.alpha);
    return out;
  }
  const std::uint64_t maskStart = pixelStart + xorBytes;
  if (!Has(img, maskStart, andRow * std::uint64_t(h))) BadIcon("the transparency mask is truncated");
  out.alpha.assign(n, 255);
  for (std::int32_t r = 0; r < h; ++r) {
    const std::int32_t y = h - 1 - r;
    const auto row = img.subspan(std::size_t(maskStart + andRow * std::uint64_t(r)), std::size_t(andRow));
    for (std::int32_t x = 0; x < w; ++x)
      if ((row[std::size_t(x) >> 3] >> (7 - (x & 7))) & 1)
        out.alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0;
  }
  return out;
}

// .ico and .cur files: the directory, then the largest image (the deepest colour among equals).
IconPixels DecodeIcon(std::span<const std::uint8_t> data) {
  if (data.size() < 6) BadIcon("the file is too short for an icon directory");
  const unsigned reserved = GetLe16(data, 0), type = GetLe16(data, 2), count = GetLe16(data, 4);
  if (reserved != 0 || (type != 1 && type != 2)) BadIcon("the file does not start with an icon directory");
  if (count == 0) BadIcon("the icon holds no images");
  if (!Has(data, 6, std::uint64_t(count) * 16)) BadIcon("the icon directory is truncated");
  std::size_t best = 0;
  std::uint64_t bestArea = 0;
  unsigned bestBits = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t e = 6 + std::size_t(i) * 16;
    const std::uint64_t w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
    const unsigned bits = GetLe16(data, e + 6);
    if (i == 0 || w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
      best = e;
      bestArea = w * h;
      bestBits = bits;
    }
  }
  const std::uint32_t size = GetLe32(data, best + 8), offset = GetLe32(data, best + 12);
  if (!Has(data, offset, size)) BadIcon("an image lies beyond the end of the file");
  return DecodeIconImage(data.subspan(offset, size));
}

}  // namespace

const TClassInfo& TIcon::StaticClass() {
  static const TClassInfo info{"TIcon", &TGraphic::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

bool TIcon::Empty() const {
  return !image_;
}
int TIcon::Width() const {
  return image_ ? image_->pixels.width() : 0;
}
int TIcon::Height() const {
  return image_ ? image_->pixels.height() : 0;
}

void TIcon::Assign(TPersistent* source) {
  if (!source) {
    image_.reset();
    raw_.clear();
    Changed();
    return;
  }
  if (auto* icon = dynamic_cast<TIcon*>(source)) {
    if (icon == this) return;
    image_ = icon->image_ ? std::make_unique<Image>(*icon->image_) : nullptr;
    raw_ = icon->raw_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// Pixel by pixel through the context, so its clipping holds; partly transparent pixels blend
// with what is there.
void TIcon::Draw(TCanvas* canvas, const TRect& r) {
  if (!image_ || !canvas) return;
  const int dw = r.Width(), dh = r.Height();
  if (dw <= 0 || dh <= 0) return;
  gdi::HDC dc = canvas->Handle();
  const int sw = image_->pixels.width(), sh = image_->pixels.height();
  for (int dy = 0; dy < dh; ++dy) {
    const int sy = int(std::int64_t(dy) * sh / dh);
    for (int dx = 0; dx < dw; ++dx) {
      const int sx = int(std::int64_t(dx) * sw / dw);
      const unsigned a = image_->alpha[std::size_t(sy) * std::size_t(sw) + std::size_t(sx)];
      if (a == 0) continue;
      gdi::COLORREF c = gdi::ColorRefFromPixel(image_->pixels.at(sx, sy));
      const int x = r.Left + dx, y = r.Top + dy;
      if (a < 255) {
        const gdi::COLORREF under = gdi::GetPixel(dc, x, y);
        if (under == gdi::CLR_INVALID) continue;
        auto mix = [a](unsigned fg, unsigned bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
        c = gdi::RGB(gdi::BYTE(mix(gdi::GetRValue(c), gdi::GetRValue(under))),
                     gdi::BYTE(mix(gdi::GetGValue(c), gdi::GetGValue(under))),
                     gdi::BYTE(mix(gdi::GetBValue(c), gdi::GetBValue(under))));
      }
      gdi::SetPixel(dc, x, y, c);
    }
  }
}

void TIcon::LoadFromStream(std::istream& in) {
  std::vector<std::uint8_t> bytes = ReadAll(in, kMaxIconFileBytes, "Icon image is not valid");
  auto image = std::make_unique<Image>();
  static_cast<IconPixels&>(*image) = DecodeIcon(bytes);
  image_ = std::move(image);
  raw_ = std::move(bytes);
  Changed();
}

void TIcon::SaveToStream(std::ostream& out) const {
  out.write(reinterpret_cast<const char*>(raw_.data()), std::streamsize(raw_.size()));
}

// ---------------------------------------------------------------------------------------------
// TMetafile

namespace {

[[noreturn]] void BadMetafile(const std::string& what) {
  throw EInvalidGraphic("Metafile is not valid: " + what);
}

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

bool IsWmfHeader(std::span<const std::uint8_t> d, std::size_t off) {
  if (!Has(d, off, 18)) return false;
  const unsigned type = GetLe16(d, off), headerWords = GetLe16(d, off + 2), version = GetLe16(d, off + 4);
  return (type == 1 || type == 2) && headerWords == 9 && (version == 0x100 || version == 0x300);
}

// The window extent of a metafile without a placeable header: its first SETWINDOWEXT record.
bool WmfWindowExtent(std::span<const std::uint8_t> d, std::size_t off, int& w, int& h) {
  std::uint64_t p = off + 18;
  while (Has(d, p, 6)) {
    const std::uint64_t words = GetLe32(d, std::size_t(p));
    const unsigned function = GetLe16(d, std::size_t(p + 4));
    if (function == 0 || words < 3) return false;
    if (function == 0x020C && words >= 5 && Has(d, p + 6, 4)) {
      h = std::abs(int(std::int16_t(GetLe16(d, std::size_t(p + 6)))));
      w = std::abs(int(std::int16_t(GetLe16(d, std::size_t(p + 8)))));
      return true;
    }
    p += words * 2;
  }
  return false;
}

}  // namespace

const TClassInfo& TMetafile::StaticClass() {
  static const TClassInfo info{"TMetafile", &TGraphic::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

bool TMetafile::Empty() const {
  return raw_.empty();
}
int TMetafile::Width() const {
  return width_;
}
int TMetafile::Height() const {
  return height_;
}

void TMetafile::Assign(TPersistent* source) {
  if (!source) {
    raw_.clear();
    width_ = height_ = 0;
    enhanced_ = true;
    Changed();
    return;
  }
  if (auto* m = dynamic_cast<TMetafile*>(source)) {
    if (m == this) return;
    raw_ = m->raw_;
    width_ = m->width_;
    height_ = m->height_;
    enhanced_ = m->enhanced_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// The records are not played back: the metafile shows as a grey frame of its bounds.
void TMetafile::Draw(TCanvas* canvas, const TRect& r) {
  if (raw_.empty() || !canvas || r.Width() <= 0 || r.Height() <= 0) return;
  gdi::HDC dc = canvas->Handle();
  gdi::HBRUSH frame = gdi::CreateSolidBrush(gdi::RGB(128, 128, 128));
  const gdi::RECT rc = r.ToRECT();
  gdi::FrameRect(dc, &rc, frame);
  gdi::DeleteObject(frame);
}

// Sizes at 96 pixels per inch: an enhanced metafile's frame (hundredths of a millimetre, or its
// device bounds when the frame is empty), a placeable metafile's bounding box in its own units
// per inch, and a plain Windows metafile's window extent.
void TMetafile::LoadFromStream(std::istream& in) {
  std::vector<std::uint8_t> bytes = ReadAll(in, kMaxMetafileBytes, "Metafile is not valid");
  const std::span<const std::uint8_t> d(bytes);
  int w = 0, h = 0;
  bool enhanced = false;
  if (Has(d, 0, 44) && GetLe32(d, 0) == 1 && GetLe32(d, 40) == kEmfSignature) {
    enhanced = true;
    const std::uint32_t headerSize = GetLe32(d, 4);
    if (headerSize < 88 || headerSize > d.size()) BadMetafile("the enhanced metafile header is truncated");
    const std::uint32_t total = GetLe32(d, 48);
    if (total > d.size()) BadMetafile("the file is shorter than its header says");
    auto i32 = [&](std::size_t o) { return std::int64_t(std::int32_t(GetLe32(d, o))); };
    const std::int64_t fw = i32(32) - i32(24), fh = i32(36) - i32(28);
    if (fw > 0 && fh > 0) {
      w = gdi::MulDiv(int(std::min<std::int64_t>(fw, INT32_MAX)), 96, 2540);
      h = gdi::MulDiv(int(std::min<std::int64_t>(fh, INT32_MAX)), 96, 2540);
    } else {
      w = int(std::clamp<std::int64_t>(i32(16) - i32(8) + 1, 0, INT32_MAX));
      h = int(std::clamp<std::int64_t>(i32(20) - i32(12) + 1, 0, INT32_MAX));
    }
  } else if (Has(d, 0, 22) && GetLe32(d, 0) == kPlaceableKey) {
    const int left = std::int16_t(GetLe16(d, 6)), top = std::int16_t(GetLe16(d, 8));
    const int right = std::int16_t(GetLe16(d, 10)), bottom = std::int16_t(GetLe16(d, 12));
    const int inch = GetLe16(d, 14);
    if (inch == 0) BadMetafile("the placeable header gives 0 units per inch");
    if (!IsWmfHeader(d, 22)) BadMetafile("the Windows metafile header after the placeable header is broken");
    w = gdi::MulDiv(std::abs(right - left), 96, inch);
    h = gdi::MulDiv(std::abs(bottom - top), 96, inch);
  } else if (IsWmfHeader(d, 0)) {
    WmfWindowExtent(d, 0, w, h);
  } else {
    BadMetafile("the data is neither an enhanced nor a Windows metafile");
  }
  raw_ = std::move(bytes);
  width_ = std::max(w, 0);
  height_ = std::max(h, 0);
  enhanced_ = enhanced;
  Changed();
}

void TMetafile::SaveToStream(std::ostream& out) const {
  out.write(reinterpret_cast<const char*>(raw_.data()), std::streamsize(raw_.size()));
}

// ---------------------------------------------------------------------------------------------
// TPicture

namespace {

std::unique_ptr<TGraphic> NewGraphic(TClass cls) {
  if (cls == &TBitmap::StaticClass()) return std::make_unique<TBitmap>();
  if (cls == &TIcon::StaticClass()) return std::make_unique<TIcon>();
  if (cls == &TMetafile::StaticClass()) return std::make_unique<TMetafile>();
  throw EConvertError(std::string("Cannot assign a ") + (cls ? cls->name : "nil") + " to a TPicture");
}

[[noreturn]] void BadPictureData(const std::string& what) {
  throw EReadError("Picture data is not valid: " + what);
}

}  // namespace

const TClassInfo& TPicture::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci{"TPicture", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
    TPropInfo data{"Data", TPropKind::Binary};
    data.getBytes = [](TObject* o) { return static_cast<TPicture*>(o)->SaveData(); };
    data.setBytes = [](TObject* o, std::span<const std::uint8_t> b) {
      static_cast<TPicture*>(o)->LoadData(b);
    };
    data.stored = [](TObject* o) { return static_cast<TPicture*>(o)->Graphic() != nullptr; };
    ci.props = {data};
    return ci;
  }();
  return info;
}

TPicture::TPicture() = default;

TPicture::~TPicture() {
  if (graphic_) graphic_->OnChange = {};
}

void TPicture::Changed() {
  OnChange(this);
}

namespace {
void Adopt(std::unique_ptr<TGraphic>& slot, std::unique_ptr<TGraphic> g,
           const std::function<void()>& changed) {
  if (g) g->OnChange = TNotifyEvent([changed](TObject*) { changed(); });
  if (slot) slot->OnChange = {};
  slot = std::move(g);
}
}  // namespace

void TPicture::SetGraphic(TGraphic* g) {
  if (g && g == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (g) {
    copy = NewGraphic(g->ClassType());
    copy->Assign(g);
  }
  Adopt(graphic_, std::move(copy), [this] { Changed(); });
  Changed();
}

int TPicture::Width() const {
  return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
  return graphic_ ? graphic_->Height() : 0;
}

TBitmap* TPicture::Bitmap() {
  if (!Is<TBitmap>(graphic_.get())) {
    Adopt(graphic_, std::make_unique<TBitmap>(), [this] { Changed(); });
    Changed();
  }
  return static_cast<TBitmap*>(graphic_.get());
}

TIcon* TPicture::Icon() {
  if (!Is<TIcon>(graphic_.get())) {
    Adopt(graphic_, std::make_unique<TIcon>(), [this] { Changed(); });
    Changed();
  }
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    if (p != this) SetGraphic(p->Graphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

// A graphic object given a picture takes the picture's graphic.
void TPicture::AssignTo(TPersistent* dest) {
  if (graphic_ && Is<TGraphic>(dest)) {
    dest->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

// The picture keeps what it held when the file cannot be read.
void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string base = std::filesystem::path(fileName).filename().string();
  const std::size_t dot = base.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
  TClass cls = nullptr;
  for (const TGraphicFormat& f : GraphicFormats())
    if (!ext.empty() && SameText(f.extension, ext)) {
      cls = f.graphicClass;
      break;
    }
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g = NewGraphic(cls);
  g->LoadFromFile(fileName);
  Adopt(graphic_, std::move(g), [this] { Changed(); });
  Changed();
}

void TPicture::SaveToFile(const std::string& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

// The class name with a one-byte length, then the graphic's own stream; a bitmap's stream has
// its byte count (4 bytes, little-endian) in front, 0 for an empty bitmap.
std::vector<std::uint8_t> TPicture::SaveData() const {
  std::vector<std::uint8_t> out;
  if (!graphic_) return out;
  const std::string name = graphic_->ClassName();
  out.push_back(std::uint8_t(std::min<std::size_t>(name.size(), 255)));
  out.insert(out.end(), name.begin(), name.begin() + std::ptrdiff_t(out[0]));
  std::ostringstream body(std::ios::binary);
  graphic_->SaveToStream(body);
  const std::string bytes = body.str();
  if (Is<TBitmap>(graphic_.get())) PutLe32(out, std::uint32_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

void TPicture::LoadData(std::span<const std::uint8_t> data) {
  if (data.empty()) {
    SetGraphic(nullptr);
    return;
  }
  const std::size_t nameLength = data[0];
  if (data.size() < 1 + nameLength) BadPictureData("the graphic class name is cut off");
  const std::string name(reinterpret_cast<const char*>(data.data()) + 1, nameLength);
  TClass cls = nullptr;
  for (const TGraphicFormat& f : GraphicFormats())
    if (SameText(f.graphicClass->name, name)) cls = f.graphicClass;
  if (!cls) BadPictureData("unknown graphic class \"" + name + "\"");
  std::unique_ptr<TGraphic> g = NewGraphic(cls);
  std::span<const std::uint8_t> rest = data.subspan(1 + nameLength);
  try {
    if (Is<TBitmap>(g.get())) {
      if (rest.size() < 4) BadPictureData("the bitmap's byte count is cut off");
      const std::uint32_t size = GetLe32(rest, 0);
      if (size > rest.size() - 4)
        BadPictureData("the bitmap data is cut off: " + std::to_string(size) + " bytes announced, " +
                       std::to_string(rest.size() - 4) + " present");
      rest = rest.subspan(4, size);
    }
    if (!rest.empty()) {
      SpanStream in(rest);
      g->LoadFromStream(in);
    }
  } catch (const EInvalidGraphic& e) {
    BadPictureData(e.what());
  }
  Adopt(graphic_, std::move(g), [this] { Changed(); });
  Changed();
}

// ---------------------------------------------------------------------------------------------

std::span<const TGraphicFormat> GraphicFormats() {
  static const std::array<TGraphicFormat, 4> formats = {{
      {"bmp", "Bitmaps", &TBitmap::StaticClass()},
      {"ico", "Icons", &TIcon::StaticClass()},
      {"emf", "Enhanced Metafiles", &TMetafile::StaticClass()},
      {"wmf", "Metafiles", &TMetafile::StaticClass()},
  }};
  return formats;
}

std::string GraphicFilter() {
  std::string all;
  for (const TGraphicFormat& f : GraphicFormats()) {
    if (!all.empty()) all += ';';
    all += std::string("*.") + f.extension;
  }
  std::string filter = "All (" + all + ")|" + all;
  for (const TGraphicFormat& f : GraphicFormats())
    filter += std::string("|") + f.description + " (*." + f.extension + ")|*." + f.extension;
  return filter;
}

}  // namespace vcl
