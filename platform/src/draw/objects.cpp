// Object bookkeeping shared by every GDI object kind, and the pens, brushes, bitmaps and stock
// objects themselves.
//
// Handles are plain pointers to the objects. Every live object is entered in one registry (a hash
// table of addresses), so a stale or forged handle is recognised and ignored instead of being
// dereferenced. Each GDI object begins with its ObjHeader (the handle base classes are empty), so
// the header of a registered handle can be read without knowing its kind first.
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "draw/gdi_internal.h"

namespace gdi::detail {
namespace {

// The live objects' addresses, each with its stock flag: open addressing with linear probing over
// a power-of-two table, kept at most half full. Erasing shifts the following entries of the probe
// run back, so a lookup stops at the first empty slot and never meets a tombstone.
class Registry {
 public:
  struct Entry {
    const void* address = nullptr;
    bool stock = false;
  };

  Registry() : slots_(kInitialSlots) {}

  // The entry of a live address, nullptr for any other.
  Entry* Find(const void* address) {
    for (std::size_t i = Home(address);; i = Next(i)) {
      Entry& e = slots_[i];
      if (e.address == address) return &e;
      if (!e.address) return nullptr;
    }
  }
  // The entry of the address, added (not stock) when it is new.
  Entry& Insert(const void* address) {
    if (Entry* e = Find(address)) return *e;
    if (2 * (size_ + 1) > slots_.size()) Grow();
    ++size_;
    return Place(address);
  }
  void Erase(Entry& entry) {
    std::size_t hole = std::size_t(&entry - slots_.data());
    slots_[hole] = {};
    --size_;
    // Moves back every later entry of the run that may not stay behind the new hole.
    for (std::size_t i = Next(hole); slots_[i].address; i = Next(i)) {
      const std::size_t home = Home(slots_[i].address);
      const bool reachable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
      if (!reachable) continue;
      slots_[hole] = slots_[i];
      slots_[i] = {};
      hole = i;
    }
  }
  std::size_t size() const { return size_; }

  std::size_t stockCount = 0;

 private:
  static constexpr std::size_t kInitialSlots = 1024;

  std::size_t Home(const void* address) const {
    // Fibonacci hashing of the address; its low bits are alignment zeros.
    const std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(address)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h >> (64 - shift_));
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  Entry& Place(const void* address) {
    std::size_t i = Home(address);
    while (slots_[i].address) i = Next(i);
    slots_[i].address = address;
    return slots_[i];
  }
  void Grow() {
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    ++shift_;
    for (const Entry& e : old)
      if (e.address) Place(e.address).stock = e.stock;
  }

  std::vector<Entry> slots_;
  int shift_ = 10;  // log2 of the slot count
  std::size_t size_ = 0;
};

Registry& registry() {
  // Never destroyed: objects with static storage may still unregister during exit.
  static Registry* r = new Registry;
  return *r;
}

template <class T>
void CheckHeaderFirst([[maybe_unused]] T* obj) {
  assert(static_cast<const void*>(&obj->hdr) == static_cast<const void*>(static_cast<HGDIOBJ>(obj)));
}

}  // namespace

void RegisterObject(const void* obj) {
  if (obj) registry().Insert(obj);
}

void RegisterStockObject(const void* obj) {
  if (!obj) return;
  Registry::Entry& e = registry().Insert(obj);
  if (!e.stock) {
    e.stock = true;
    ++registry().stockCount;
  }
}

const void* recentLive[2] = {};

void UnregisterObject(const void* obj) {
  for (const void*& recent : recentLive)
    if (recent == obj) recent = nullptr;
  auto& r = registry();
  Registry::Entry* e = r.Find(obj);
  if (!e) return;
  if (e->stock) --r.stockCount;
  r.Erase(*e);
}

bool IsRegisteredObject(const void* obj) {
  if (!registry().Find(obj)) return false;
  recentLive[1] = recentLive[0];
  recentLive[0] = obj;
  return true;
}

RegionObj::RegionObj() {
  pixman_region32_init(&r);
  CheckHeaderFirst(this);
  RegisterObject(this);
}

RegionObj::~RegionObj() {
  UnregisterObject(this);
  pixman_region32_fini(&r);
}

namespace {

template <class T>
T* RegisterNew(T* obj) {
  CheckHeaderFirst(obj);
  RegisterObject(static_cast<HGDIOBJ>(obj));
  return obj;
}

// The stock objects, made on first use and kept for the whole run.
struct StockObjects {
  BrushObj brushes[6];
  PenObj pens[3];
  FontObj systemFont, guiFont;
  BitmapObj bitmap;

  StockObjects() {
    const COLORREF brushColors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                     RGB(64, 64, 64), RGB(0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
      brushes[i].style = i == NULL_BRUSH ? BS_NULL : BS_SOLID;
      brushes[i].color = i < 5 ? brushColors[i] : 0;
      Stock(&brushes[i]);
    }
    pens[0].color = RGB(255, 255, 255);
    pens[1].color = RGB(0, 0, 0);
    pens[2].style = PS_NULL;
    for (PenObj& p : pens) Stock(&p);
    InitFont(systemFont, "System", FW_BOLD);
    InitFont(guiFont, "MS Sans Serif", FW_NORMAL);
    bitmap.surface = Surface(1, 1, 0);
    Stock(&bitmap);
  }

  template <class T>
  static void Stock(T* obj) {
    obj->hdr.stock = true;
    CheckHeaderFirst(obj);
    RegisterStockObject(static_cast<HGDIOBJ>(obj));
  }

  void InitFont(FontObj& f, const char* face, LONG weight) {
    f.lf.lfHeight = -11;
    f.lf.lfWeight = weight;
    f.lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    Stock(&f);
  }
};

StockObjects& stock() {
  static StockObjects* s = new StockObjects;
  return *s;
}

}  // namespace

HBITMAP StockBitmap() {
  return &stock().bitmap;
}

}  // namespace gdi::detail

namespace gdi {

using namespace detail;

bool DeleteObject(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  if (!h) return false;
  if (h->stock) return true;
  switch (h->kind) {
    case ObjKind::Region:
      delete AsRegion(obj);  // the destructor leaves the registry
      return true;
    case ObjKind::Font:
      UnregisterObject(obj);
      delete static_cast<FontObj*>(static_cast<HFONT__*>(obj));
      return true;
    case ObjKind::Pen:
      UnregisterObject(obj);
      delete static_cast<PenObj*>(static_cast<HPEN__*>(obj));
      return true;
    case ObjKind::Brush:
      UnregisterObject(obj);
      delete static_cast<BrushObj*>(static_cast<HBRUSH__*>(obj));
      return true;
    case ObjKind::Bitmap: {
      auto* bmp = static_cast<BitmapObj*>(static_cast<HBITMAP__*>(obj));
      if (bmp->selectedInto && IsLiveObject(bmp->selectedInto)) return false;
      UnregisterObject(obj);
      delete bmp;
      return true;
    }
    case ObjKind::DeviceContext: return false;  // DeleteDC frees those
  }
  return false;
}

std::size_t LiveObjectCount() {
  const auto& r = registry();
  return r.size() - r.stockCount;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // The dashed styles (1 to 4) and the inside-frame style (6) draw as solid lines here.
  if (style < 0 || style > 6) return nullptr;
  auto* p = new PenObj;
  p->style = style == PS_NULL ? PS_NULL : PS_SOLID;
  p->width = width < 1 ? 1 : width;
  p->color = color;
  return RegisterNew(p);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new BrushObj;
  b->style = BS_SOLID;
  b->color = color;
  return RegisterNew(b);
}

namespace {

// The header of a live object that is not a stock object, else nullptr.
ObjHeader* OwnedHeader(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && !h->stock ? h : nullptr;
}

}  // namespace

bool SetPenColor(HPEN pen, COLORREF color) {
  ObjHeader* h = OwnedHeader(pen);
  if (!h || h->kind != ObjKind::Pen) return false;
  static_cast<PenObj*>(pen)->color = color;
  return true;
}

bool SetSolidBrushColor(HBRUSH brush, COLORREF color) {
  ObjHeader* h = OwnedHeader(brush);
  if (!h || h->kind != ObjKind::Brush) return false;
  auto* b = static_cast<BrushObj*>(brush);
  if (b->style != BS_SOLID) return false;
  b->color = color;
  return true;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  if (lb->lbStyle == BS_NULL) {
    auto* b = new BrushObj;
    b->style = BS_NULL;
    b->color = lb->lbColor;
    return RegisterNew(b);
  }
  if (lb->lbStyle == BS_SOLID) return CreateSolidBrush(lb->lbColor);
  return nullptr;  // hatched and pattern brushes are not provided
}

HGDIOBJ GetStockObject(int which) {
  StockObjects& s = stock();
  switch (which) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
      return &s.brushes[which];
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
      return &s.pens[which - WHITE_PEN];
    case SYSTEM_FONT:
      return &s.systemFont;
    case DEFAULT_GUI_FONT:
      return &s.guiFont;
    default:
      return nullptr;
  }
}

namespace {

BitmapObj* NewBitmap(int width, int height) {
  if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxBitmapPixels) return nullptr;
  auto* bmp = new (std::nothrow) BitmapObj;
  if (!bmp) return nullptr;
  try {
    bmp->surface = Surface(width, height, 0);
  } catch (const std::bad_alloc&) {
    delete bmp;
    return nullptr;
  }
  return RegisterNew(bmp);
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || bitsPerPixel != 32) return nullptr;
  BitmapObj* bmp = NewBitmap(width, height);
  if (!bmp) return nullptr;
  if (bits) {
    const auto* src = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
      std::memcpy(bmp->surface.row(y), src + std::size_t(y) * width, std::size_t(width) * 4);
  }
  return bmp;
}

HBITMAP CreateBitmapFromSurface(Surface&& pixels) {
  if (pixels.empty() || pixels.stride() != pixels.width()) return nullptr;
  auto* bmp = new (std::nothrow) BitmapObj;
  if (!bmp) return nullptr;
  bmp->surface = std::move(pixels);
  return RegisterNew(bmp);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
      h.biCompression != BI_RGB || h.biHeight == std::numeric_limits<LONG>::min())
    return nullptr;
  BitmapObj* bmp = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (!bmp) return nullptr;
  if (bits) *bits = bmp->surface.data();
  return bmp;
}

int GetObjectA(HGDIOBJ obj, int size, void* out) {
  ObjHeader* h = Header(obj);
  if (!h || size < 0) return 0;
  switch (h->kind) {
    case ObjKind::Bitmap: {
      if (!out) return int(sizeof(BITMAP));
      if (size < int(sizeof(BITMAP))) return 0;
      Surface& s = static_cast<BitmapObj*>(static_cast<HBITMAP__*>(obj))->surface;
      BITMAP bm{};
      bm.bmWidth = s.width();
      bm.bmHeight = s.height();
      bm.bmWidthBytes = s.stride() * 4;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = 32;
      bm.bmBits = s.data();
      std::memcpy(out, &bm, sizeof bm);
      return int(sizeof(BITMAP));
    }
    case ObjKind::Font: {
      if (!out) return int(sizeof(LOGFONTA));
      const int n = size < int(sizeof(LOGFONTA)) ? size : int(sizeof(LOGFONTA));
      std::memcpy(out, &static_cast<FontObj*>(static_cast<HFONT__*>(obj))->lf, std::size_t(n));
      return n;
    }
    case ObjKind::Brush: {
      if (!out) return int(sizeof(LOGBRUSH));
      if (size < int(sizeof(LOGBRUSH))) return 0;
      const BrushObj* b = static_cast<BrushObj*>(static_cast<HBRUSH__*>(obj));
      LOGBRUSH lb{b->style, b->color, 0};
      std::memcpy(out, &lb, sizeof lb);
      return int(sizeof(LOGBRUSH));
    }
    default:
      return 0;
  }
}

Surface* BitmapSurface(HBITMAP bmp) {
  BitmapObj* b = AsBitmap(bmp);
  return b ? &b->surface : nullptr;
}

}  // namespace gdi
