// The graphic base class and device-independent bitmaps: loading, saving and drawing.
#include "graphics/graphic_files.h"
#include "nimbhint/vcl/pictures.h"

namespace vcl {

using namespace graphic_files;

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
  // Opening a directory for reading can succeed on some systems and fail only at the first read,
  // so it is refused up front. The error_code overload does not throw; a missing path gives false
  // and is reported by the open below.
  if (std::filesystem::is_directory(fileName, ec))
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  // Cleared so an error left by an earlier call is not reported as the cause; if the library sets
  // nothing, ENOENT stands in.
  errno = 0;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    const int err = errno ? errno : ENOENT;
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(err));
  }
  try {
    LoadFromStream(in);
  } catch (const EInvalidGraphic& e) {
    // Only format errors are rethrown with the file name added; other exceptions pass through
    // unchanged.
    throw EInvalidGraphic(NameFile(e.what(), fileName));
  }
}

void TGraphic::SaveToFile(const std::string& fileName) const {
  errno = 0;
  // Existing contents are gone once this succeeds, so saving an empty bitmap leaves a zero-length
  // file.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) {
    const int err = errno ? errno : EACCES;
    throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(err));
  }
  SaveToStream(out);
  // Pushes out buffered bytes so that a late failure such as a full disk shows in the stream
  // state; the destructor would swallow it.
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
  // The order matters: the canvas lets go of the handle first, then the DC gets its original
  // bitmap back, because GDI will not delete a bitmap still selected into a DC. A second call does
  // nothing.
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
  // Not owned: the bitmap owns this canvas and must outlive it.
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
  // The canvas goes first, as its destructor deselects handle_ and so lets the deletion below
  // succeed.
  canvas_.reset();
  if (handle_) gdi::DeleteObject(handle_);
}

// Keeps the canvas object, with its brush and any references to it, and drops only its DC. The
// size fields are left stale, so ReplaceImage must follow up by setting them.
void TBitmap::FreeImage() {
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->FreeContext();
  if (handle_) gdi::DeleteObject(handle_);
  handle_ = nullptr;
}

// Takes ownership of `image`, which may be null for an empty bitmap. The old image dies here, so
// callers copy what they need from it beforehand. Changed() comes last so that handlers see the
// new handle and size together.
void TBitmap::ReplaceImage(gdi::HBITMAP image, int width, int height) {
  FreeImage();
  handle_ = image;
  width_ = width;
  height_ = height;
  Changed();
}

// Goes by the dimensions, not the handle: a bitmap of width 5 and height 0 is empty yet remembers
// its width, which lets SetWidth and SetHeight be called one after the other.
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
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 and pass the check.
  if (std::int64_t(w) * h > gdi::kMaxBitmapPixels)
    throw EInvalidGraphic("Cannot make a bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels (at most " + std::to_string(gdi::kMaxBitmapPixels) + " pixels)");
  gdi::HBITMAP image = nullptr;
  if (w > 0 && h > 0) {
    image = NewImage(w, h);
    gdi::Surface* to = gdi::BitmapSurface(image);
    const TColor fill = canvas_ ? ColorToRGB(canvas_->Brush().Color()) : clWhite;
    // A COLORREF keeps red in its low byte while a surface pixel keeps blue there, so red goes
    // from 0x0000FF to 0xFF0000.
    to->fill(gdi::PixelFromColorRef(gdi::COLORREF(fill)));
    // Only the overlap is copied: going from 10 x 4 to 6 x 8 keeps 6 x 4 pixels and leaves the
    // rest in the fill colour.
    if (const gdi::Surface* from = Surface())
      CopyPixels(*from, *to, std::min(w, from->width()), std::min(h, from->height()));
  }
  ReplaceImage(image, w, h);
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    // Passes changes made through the canvas on to the bitmap's own OnChange.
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
    // The pixels are duplicated, so the two bitmaps can change independently afterwards. The size
    // comes from the source's fields, which keeps a zero-area size such as 5 x 0.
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
    // Must follow ReplaceImage, because the canvas draws into whatever handle_ is current when its
    // DC is made.
    if (handle_ && !g->Empty()) Canvas().Draw(0, 0, g);
    return;
  }
  TGraphic::Assign(source);
}

// Decoding finishes before this object is touched, so a file that is refused leaves the previous
// image in place.
void TBitmap::LoadFromStream(std::istream& in) {
  // The bitmap has no use for an alpha plane.
  DecodedBitmap decoded = DecodeBmp(in, BmpAlpha::Drop);
  // Read before the surface is moved from.
  const int w = decoded.pixels.width(), h = decoded.pixels.height();
  // The decoded pixels become the image: a picture's pixels are held once.
  gdi::HBITMAP image = gdi::CreateBitmapFromSurface(std::move(decoded.pixels));
  // The fallback reads decoded.pixels after the std::move, so it relies on a null result meaning
  // that the surface was not taken.
  if (!image) {
    image = NewImage(w, h);
    CopyPixels(decoded.pixels, *gdi::BitmapSurface(image), w, h);
  }
  ReplaceImage(image, w, h);
}

// An empty bitmap writes nothing.
void TBitmap::SaveToStream(std::ostream& out) const {
  const gdi::Surface* s = Surface();
  if (Empty() || !s) return;
  const std::uint32_t w = std::uint32_t(width_), h = std::uint32_t(height_);
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * h;
  std::vector<std::uint8_t> head;
  head.reserve(54);
  head.push_back('B');
  head.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header; with 24-bit pixels no palette
  // follows, so it is also the pixel data offset.
  PutLe32(head, 54 + imageBytes);
  PutLe32(head, 0);
  PutLe32(head, 54);
  PutLe32(head, 40);
  PutLe32(head, w);
  // A positive height declares bottom-up rows, which the loop below must match.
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
  // Reused for each row; the loop never writes the padding bytes, so they stay zero.
  std::vector<std::uint8_t> row(rowBytes, 0);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::uint32_t* px = s->row(int(h - 1 - r));
    for (std::uint32_t x = 0; x < w; ++x) {
      // Stored blue, green, red: pixel 0x112233 becomes 33 22 11, and the top byte is dropped.
      row[3 * x] = std::uint8_t(px[x]);
      row[3 * x + 1] = std::uint8_t(px[x] >> 8);
      row[3 * x + 2] = std::uint8_t(px[x] >> 16);
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(rowBytes));
  }
}

}  // namespace vcl
