// Icons: the icon file format, its images and their masks.
#include "graphics/graphic_files.h"
#include "nimbhint/vcl/pictures.h"

namespace vcl {

using namespace graphic_files;

// ---------------------------------------------------------------------------------------------
// TIcon

namespace {

// Both members describe the same picture: alpha has width times height entries, and the pixel at
// x, y has its entry at y * width + x.
struct IconPixels {
  gdi::Surface pixels;
  std::vector<std::uint8_t> alpha;  // one byte a pixel, row by row; 0 transparent
};

}  // namespace

// The class itself only names Image. Deriving it from IconPixels here lets the decoders return a
// plain IconPixels without access to the private type.
struct TIcon::Image : IconPixels {};

namespace {

[[noreturn]] void BadIcon(const std::string& what) {
  throw EInvalidGraphic("Icon image is not valid: " + what);
}

// One image of an icon file: a bitmap header, its palette, the colour rows and the AND mask
// (1 = transparent), the rows twice as many in the header as in the picture.
IconPixels DecodeIconImage(std::span<const std::uint8_t> img) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Checked ahead of the header, whose size field would otherwise be read from the signature and
  // give a misleading message.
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
  // The height counts the colour rows and the mask rows together, so it must be even: 64 stands
  // for a picture 32 rows high. Negative heights, which mark top-down bitmaps, are refused, so the
  // rows below run bottom-up.
  if (dibHeight <= 0 || dibHeight % 2 != 0)
    BadIcon("the image height " + std::to_string(dibHeight) + " is not valid");
  if (w <= 0 || w > 32768) BadIcon("the image width " + std::to_string(w) + " is not valid");
  if (bpp == 0 || bpp > 32) BadIcon("the bit count " + std::to_string(bpp) + " is not valid");
  const std::int32_t h = dibHeight / 2;
  const bool alphaChannel = bpp == 32 && compression == 0;

  // Masks after a 40-byte header, or inside a larger one (carried over to the 40-byte header
  // made below).
  const bool fields = compression == 3 || compression == 6;
  // With a 40-byte header the colour masks are extra data between header and palette: three of 4
  // bytes, or four when alpha has one too. They move the start of the pixels.
  const std::uint64_t masksAfter = hs == 40 && fields ? (compression == 6 ? 16 : 12) : 0;
  // Larger headers contain the masks at byte 40, and a header of 52 bytes has no room for the
  // alpha mask. These bytes would be lost when the header is cut to 40, so they are copied
  // separately.
  const std::uint32_t carried = hs > 40 && fields ? (hs >= 56 ? 16 : 12) : 0;
  // Palette entries take 4 bytes. A used count of zero means the full table, so 4 bits give 16
  // entries or 64 bytes, and a count above the full table is cut to it.
  std::uint64_t palBytes = 0;
  if (bpp <= 8)
    palBytes = std::uint64_t(clrUsed ? std::min<std::uint64_t>(clrUsed, 1u << bpp) : (1u << bpp)) * 4;
  // Rows are padded to whole 4-byte units. A width of 48 at 4 bits is 192 bits, or 24 bytes, while
  // its mask row of 48 bits takes 8. The arithmetic is 64-bit so that large dimensions cannot wrap
  // before the length check.
  const std::uint64_t xorRow = ((std::uint64_t(w) * bpp + 31) / 32) * 4;
  const std::uint64_t xorBytes = xorRow * std::uint64_t(h);
  const std::uint64_t andRow = ((std::uint64_t(w) + 31) / 32) * 4;
  const std::uint64_t pixelStart = hs + masksAfter + palBytes;
  // This must precede the copying below, which takes its ranges from these sizes.
  if (!Has(img, pixelStart, xorBytes)) BadIcon("the colour rows are truncated");

  // The colour part as a bitmap file of its own: a 40-byte header with the picture's height, and
  // for 32 bits masks that take the fourth byte as alpha.
  std::vector<std::uint8_t> file;
  const std::uint32_t alphaMasks = alphaChannel ? 16 : 0;
  // For a plain 32-bit image with a 40-byte header this is 14 + 40 + 16 = 70. The sum must match
  // the order and amount of what is appended below, as the decoder finds the pixels by it.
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
  // The stored image size may count the mask too, which is not part of this bitmap. Zero is
  // allowed for uncompressed rows and leaves the size to the dimensions.
  put32(header + 20, 0);
  if (alphaChannel) {
    put32(header + 16, 6);  // BI_ALPHABITFIELDS
    PutLe32(file, 0x00FF0000);
    PutLe32(file, 0x0000FF00);
    PutLe32(file, 0x000000FF);
    PutLe32(file, 0xFF000000);
  }
  if (carried) {
    // Four masks are carried, so the compression field must announce four, even if the original
    // said three; otherwise the alpha mask would be taken for the data that follows.
    if (carried == 16) put32(header + 16, 6);
    file.insert(file.end(), img.begin() + 40, img.begin() + 40 + carried);
  }
  // Starts behind the original header, so masks after a 40-byte header, the palette and the colour
  // rows come across in one piece. The transparency mask stays behind.
  file.insert(file.end(), img.begin() + std::ptrdiff_t(hs),
              img.begin() + std::ptrdiff_t(pixelStart + xorBytes));

  DecodedBitmap colour;
  try {
    colour = DecodeBmp(file);
  } catch (const EInvalidGraphic& e) {
    // The text up to the first colon and space is dropped, since BadIcon puts its own introduction
    // in front.
    const std::string m = e.what();
    const std::size_t colon = m.find(": ");
    BadIcon(colon == std::string::npos ? m : m.substr(colon + 2));
  }
  IconPixels out;
  out.pixels = std::move(colour.pixels);
  const std::size_t n = std::size_t(w) * std::size_t(h);
  // An alpha channel that is zero throughout would make the picture invisible, and is taken as
  // unused: the mask then decides. With a single non-zero value the alpha wins and the mask is not
  // even required to be present.
  if (!colour.alpha.empty() &&
      std::any_of(colour.alpha.begin(), colour.alpha.end(), [](std::uint8_t a) { return a != 0; })) {
    out.alpha = std::move(colour.alpha);
    return out;
  }
  const std::uint64_t maskStart = pixelStart + xorBytes;
  if (!Has(img, maskStart, andRow * std::uint64_t(h))) BadIcon("the transparency mask is truncated");
  // Pixels start opaque, and the set mask bits clear them one by one.
  out.alpha.assign(n, 255);
  for (std::int32_t r = 0; r < h; ++r) {
    // Mask rows are stored from the bottom up: in a picture 32 rows high, row 0 of the mask
    // belongs to y = 31.
    const std::int32_t y = h - 1 - r;
    const auto row = img.subspan(std::size_t(maskStart + andRow * std::uint64_t(r)), std::size_t(andRow));
    // The leftmost pixel is the highest bit of a byte, so x = 10 is tested in byte 1, shifted
    // right by 5.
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
    // A size byte cannot hold 256, so the format writes it as 0.
    const std::uint64_t w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
    const unsigned bits = GetLe16(data, e + 6);
    // The comparison is strict, so among entries equal in area and depth the first one stays
    // chosen.
    if (i == 0 || w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
      best = e;
      bestArea = w * h;
      bestBits = bits;
    }
  }
  const std::uint32_t size = GetLe32(data, best + 8), offset = GetLe32(data, best + 12);
  // Offset and size come from the file, so they are checked before a view is cut from the data.
  if (!Has(data, offset, size)) BadIcon("an image lies beyond the end of the file");
  return DecodeIconImage(data.subspan(offset, size));
}

}  // namespace

const TClassInfo& TIcon::StaticClass() {
  static const TClassInfo info{"TIcon", &TGraphic::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// Both are defined after Image is complete, so the code that destroys image_ sees the whole type.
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
  // Assigning null empties the icon, and this too is announced.
  if (!source) {
    image_.reset();
    raw_.clear();
    Changed();
    return;
  }
  if (auto* icon = dynamic_cast<TIcon*>(source)) {
    if (icon == this) return;
    image_ = icon->image_ ? std::make_unique<Image>(*icon->image_) : nullptr;
    // The file bytes go along with the decoded image, because saving writes them and not the
    // pixels.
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
    // Scaling picks the nearest source pixel at or before the position: drawing 32 rows into 48
    // takes row 3 for dy = 5. The product is 64-bit so that large targets do not overflow, and the
    // result stays below sh.
    const int sy = int(std::int64_t(dy) * sh / dh);
    for (int dx = 0; dx < dw; ++dx) {
      const int sx = int(std::int64_t(dx) * sw / dw);
      const unsigned a = image_->alpha[std::size_t(sy) * std::size_t(sw) + std::size_t(sx)];
      if (a == 0) continue;
      gdi::COLORREF c = gdi::ColorRefFromPixel(image_->pixels.at(sx, sy));
      const int x = r.Left + dx, y = r.Top + dy;
      if (a < 255) {
        const gdi::COLORREF under = gdi::GetPixel(dc, x, y);
        // No colour can be read here, for instance outside the clipping region, so there is
        // nothing to blend with.
        if (under == gdi::CLR_INVALID) continue;
        // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 is 38300 + 127,
        // divided by 255, giving 150.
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
  // Decoding goes into a local image and throws on bad data, so a failed load leaves the old
  // picture and its bytes untouched. The bytes are moved into raw_ only after the decoder has read
  // them.
  static_cast<IconPixels&>(*image) = DecodeIcon(bytes);
  image_ = std::move(image);
  raw_ = std::move(bytes);
  Changed();
}

void TIcon::SaveToStream(std::ostream& out) const {
  // Writes the file as it was loaded, including images that were not chosen for display. An empty
  // icon writes nothing.
  out.write(reinterpret_cast<const char*>(raw_.data()), std::streamsize(raw_.size()));
}

}  // namespace vcl
