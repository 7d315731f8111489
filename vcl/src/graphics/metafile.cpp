// Metafiles: enhanced and placeable Windows metafiles held as their bytes and played back.
#include "graphics/graphic_files.h"
#include "nimbhint/vcl/pictures.h"

namespace vcl {

using namespace graphic_files;

// ---------------------------------------------------------------------------------------------
// TMetafile

namespace {

[[noreturn]] void BadMetafile(const std::string& what) {
  throw EInvalidGraphic("Metafile is not valid: " + what);
}

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Read at offset 0, where it marks a 22-byte header standing in front of the ordinary Windows
// metafile header.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

// Tests the 18-byte header at off by its fixed fields: type 1 or 2, a header length of 9 words (9
// * 2 = 18 bytes) and version 0x100 or 0x300. Data too short for the header gives false rather
// than an error, so LoadFromStream can use this to tell formats apart.
bool IsWmfHeader(std::span<const std::uint8_t> d, std::size_t off) {
  if (!Has(d, off, 18)) return false;
  const unsigned type = GetLe16(d, off), headerWords = GetLe16(d, off + 2), version = GetLe16(d, off + 4);
  return (type == 1 || type == 2) && headerWords == 9 && (version == 0x100 || version == 0x300);
}

// The window extent of a metafile without a placeable header: its first SETWINDOWEXT record.
bool WmfWindowExtent(std::span<const std::uint8_t> d, std::size_t off, int& w, int& h) {
  // Records start right after the 18-byte header. The position is 64 bits wide so that adding a
  // huge record size cannot wrap it back into the data.
  std::uint64_t p = off + 18;
  while (Has(d, p, 6)) {
    const std::uint64_t words = GetLe32(d, std::size_t(p));
    const unsigned function = GetLe16(d, std::size_t(p + 4));
    // Function 0 ends the record list, and a record under 3 words could not hold its own size and
    // function number. Refusing a size of 0 also keeps the loop from standing still.
    if (function == 0 || words < 3) return false;
    if (function == 0x020C && words >= 5 && Has(d, p + 6, 4)) {
      // The height is stored before the width. Extents are signed, since a negative one flips an
      // axis, so the size is the absolute value: -600 gives 600.
      h = std::abs(int(std::int16_t(GetLe16(d, std::size_t(p + 6)))));
      w = std::abs(int(std::int16_t(GetLe16(d, std::size_t(p + 8)))));
      return true;
    }
    // Record sizes count 16-bit words, so a 5-word record moves the position on by 10 bytes.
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

// Nil empties the metafile and puts enhanced_ back to true. Another metafile is copied bytes and
// all, so the two share nothing afterwards; other sources go to the base class.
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
    // The first test proves just 44 bytes. This one guarantees at least 88, which covers the byte
    // count at offset 48 read next.
    if (headerSize < 88 || headerSize > d.size()) BadMetafile("the enhanced metafile header is truncated");
    const std::uint32_t total = GetLe32(d, 48);
    if (total > d.size()) BadMetafile("the file is shorter than its header says");
    auto i32 = [&](std::size_t o) { return std::int64_t(std::int32_t(GetLe32(d, o))); };
    // The frame is left, top, right, bottom at offsets 24 to 36. The differences are taken in 64
    // bits because two 32-bit values far apart would overflow an int.
    const std::int64_t fw = i32(32) - i32(24), fh = i32(36) - i32(28);
    if (fw > 0 && fh > 0) {
      // 2540 hundredths of a millimetre make an inch, so a frame 5080 wide gives 5080 * 96 / 2540
      // = 192 pixels.
      w = gdi::MulDiv(int(std::min<std::int64_t>(fw, INT32_MAX)), 96, 2540);
      h = gdi::MulDiv(int(std::min<std::int64_t>(fh, INT32_MAX)), 96, 2540);
    } else {
      // Device bounds include their last pixel, hence the + 1: 0 to 99 is 100 pixels. Reversed
      // bounds clamp to 0.
      w = int(std::clamp<std::int64_t>(i32(16) - i32(8) + 1, 0, INT32_MAX));
      h = int(std::clamp<std::int64_t>(i32(20) - i32(12) + 1, 0, INT32_MAX));
    }
  } else if (Has(d, 0, 22) && GetLe32(d, 0) == kPlaceableKey) {
    const int left = std::int16_t(GetLe16(d, 6)), top = std::int16_t(GetLe16(d, 8));
    const int right = std::int16_t(GetLe16(d, 10)), bottom = std::int16_t(GetLe16(d, 12));
    const int inch = GetLe16(d, 14);
    // The units per inch are the divisor below, so 0 has to be refused first. With 1440 units per
    // inch a box 2880 wide becomes 192 pixels.
    if (inch == 0) BadMetafile("the placeable header gives 0 units per inch");
    if (!IsWmfHeader(d, 22)) BadMetafile("the Windows metafile header after the placeable header is broken");
    w = gdi::MulDiv(std::abs(right - left), 96, inch);
    h = gdi::MulDiv(std::abs(bottom - top), 96, inch);
  } else if (IsWmfHeader(d, 0)) {
    // The result is ignored: without a window extent record w and h stay 0 and the metafile still
    // loads.
    WmfWindowExtent(d, 0, w, h);
  } else {
    BadMetafile("the data is neither an enhanced nor a Windows metafile");
  }
  // The members change from here on, after the checks that can throw, so a failed load leaves the
  // earlier metafile in place.
  raw_ = std::move(bytes);
  width_ = std::max(w, 0);
  height_ = std::max(h, 0);
  enhanced_ = enhanced;
  Changed();
}

// Writes back the bytes exactly as they were loaded, including a placeable header if there was
// one. An empty metafile writes nothing.
void TMetafile::SaveToStream(std::ostream& out) const {
  out.write(reinterpret_cast<const char*>(raw_.data()), std::streamsize(raw_.size()));
}

}  // namespace vcl
