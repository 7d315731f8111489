// Object bookkeeping shared by every GDI object kind, and the pens, brushes, bitmaps and stock
// objects themselves.
//
// Handles are plain pointers to the objects. Every live object is entered in one registry (a hash
// set of addresses), so a stale or forged handle is recognised and ignored instead of being
// dereferenced. Each GDI object begins with its ObjHeader (the handle base classes are empty), so
// the header of a registered handle can be read without knowing its kind first.
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "gdi_internal.h"

namespace gdi::detail {
namespace {

struct Registry {
  std::unordered_map<const void*, bool> objects;  // address -> stock
  // How many entries in the map are stock, kept in step with their flags so that LiveObjectCount
  // can subtract them without a scan.
  std::size_t stockCount = 0;
};

Registry& registry() {
  // Never destroyed: objects with static storage may still unregister during exit.
  static Registry* r = new Registry;
  return *r;
}

// Header turns a registered address straight into an ObjHeader pointer, which holds only while hdr
// lies at the very address the handle carries. Being an assert, the check vanishes when NDEBUG is
// defined.
template <class T>
void CheckHeaderFirst([[maybe_unused]] T* obj) {
  assert(static_cast<const void*>(&obj->hdr) == static_cast<const void*>(static_cast<HGDIOBJ>(obj)));
}

}  // namespace

// Registering an address twice is harmless: emplace leaves an existing entry alone, including its
// stock mark.
void RegisterObject(const void* obj) {
  if (obj) registry().objects.emplace(obj, false);
}

void RegisterStockObject(const void* obj) {
  if (!obj) return;
  auto [it, inserted] = registry().objects.emplace(obj, true);
  if (inserted) {
    ++registry().stockCount;
  } else if (!it->second) {
    // The address was already entered as an ordinary object, so its entry is promoted. Testing the
    // old flag first keeps repeated calls from counting one object twice.
    it->second = true;
    ++registry().stockCount;
  }
}

void UnregisterObject(const void* obj) {
  auto& r = registry();
  auto it = r.objects.find(obj);
  if (it == r.objects.end()) return;
  // The flag has to be read before the erase, or the stock count would drift from the map.
  if (it->second) --r.stockCount;
  r.objects.erase(it);
}

bool IsLiveObject(const void* obj) {
  return obj && registry().objects.count(obj) != 0;
}

// Gives nullptr for null and for unregistered addresses, so callers may pass whatever handle they
// were given. The memory is not read until the lookup has succeeded.
ObjHeader* Header(HGDIOBJ obj) {
  if (!IsLiveObject(obj)) return nullptr;
  return reinterpret_cast<ObjHeader*>(obj);
}

// The kind is tested before the down-cast, so a live handle of another kind yields nullptr just as
// a dead one does. The other As functions follow the same pattern.
RegionObj* AsRegion(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && h->kind == ObjKind::Region ? static_cast<RegionObj*>(static_cast<HRGN__*>(obj)) : nullptr;
}
FontObj* AsFont(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && h->kind == ObjKind::Font ? static_cast<FontObj*>(static_cast<HFONT__*>(obj)) : nullptr;
}
PenObj* AsPen(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && h->kind == ObjKind::Pen ? static_cast<PenObj*>(static_cast<HPEN__*>(obj)) : nullptr;
}
BrushObj* AsBrush(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && h->kind == ObjKind::Brush ? static_cast<BrushObj*>(static_cast<HBRUSH__*>(obj)) : nullptr;
}
BitmapObj* AsBitmap(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && h->kind == ObjKind::Bitmap ? static_cast<BitmapObj*>(static_cast<HBITMAP__*>(obj)) : nullptr;
}

// Regions register in their constructor and unregister in their destructor, while pens, brushes
// and bitmaps rely on RegisterNew and DeleteObject. Calling RegisterNew for a region would
// therefore be redundant.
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

// Last step of creating an object: once this returns, the handle is recognised everywhere, so the
// fields should be filled in before the call.
template <class T>
T* RegisterNew(T* obj) {
  CheckHeaderFirst(obj);
  RegisterObject(static_cast<HGDIOBJ>(obj));
  return obj;
}

// The stock objects, made on first use and kept for the whole run.
struct StockObjects {
  // Indexed directly by stock number in GetStockObject, so the order of the colours below must
  // follow the brush constants.
  BrushObj brushes[6];
  PenObj pens[3];
  FontObj systemFont, guiFont;
  BitmapObj bitmap;

  StockObjects() {
    const COLORREF brushColors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                     RGB(64, 64, 64), RGB(0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
      // The last slot is the null brush; it has no entry in brushColors, hence the i < 5 guard on
      // the next line.
      brushes[i].style = i == NULL_BRUSH ? BS_NULL : BS_SOLID;
      brushes[i].color = i < 5 ? brushColors[i] : 0;
      Stock(&brushes[i]);
    }
    // White, black, null: the order GetStockObject expects when it subtracts WHITE_PEN from the
    // requested number.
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
    // Both marks are needed: hdr.stock makes DeleteObject leave the object alone, and the
    // registry's flag keeps it out of LiveObjectCount.
    obj->hdr.stock = true;
    CheckHeaderFirst(obj);
    RegisterStockObject(static_cast<HGDIOBJ>(obj));
  }

  void InitFont(FontObj& f, const char* face, LONG weight) {
    // A negative height asks for the em size, here 11 pixels, rather than the height of the
    // character cell.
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

// This 1 by 1 bitmap has no number in GetStockObject; it is reached only through here.
HBITMAP StockBitmap() {
  return &stock().bitmap;
}

}  // namespace gdi::detail

namespace gdi {

using namespace detail;

// Returns false when nothing could be deleted: a dead handle, a device context, or a bitmap still
// selected into a live one. Otherwise the handle is invalid afterwards, unless it is a stock
// object.
bool DeleteObject(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  if (!h) return false;
  // Deleting a stock object reports success but frees nothing, so callers need not tell stock
  // handles from their own.
  if (h->stock) return true;
  switch (h->kind) {
    case ObjKind::Region:
      delete AsRegion(obj);  // the destructor leaves the registry
      return true;
    case ObjKind::Font:
      // The entry is removed before the memory is freed, so the registry does not hold a dangling
      // address.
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
      // A selection counts only while its device context is still registered; a pointer left from
      // one that has gone does not block deletion.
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
  return r.objects.size() - r.stockCount;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // The dashed styles (1 to 4) and the inside-frame style (6) draw as solid lines here.
  if (style < 0 || style > 6) return nullptr;
  auto* p = new PenObj;
  p->style = style == PS_NULL ? PS_NULL : PS_SOLID;
  // Zero and negative widths become one pixel, so CreatePen(PS_SOLID, 0, c) gives a pen of width
  // 1.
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
      // Relies on the three pen numbers being consecutive: BLACK_PEN - WHITE_PEN is 1, the black
      // pen's slot.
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
  // The product is taken in 64 bits because it can exceed an int: 65536 by 65536 is 4294967296
  // pixels, which must be compared with the limit unwrapped.
  if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxBitmapPixels) return nullptr;
  auto* bmp = new (std::nothrow) BitmapObj;
  if (!bmp) return nullptr;
  // Running out of memory for the pixels becomes a nullptr result, like a failed allocation of the
  // object itself. Registration comes last, so the failed object can be deleted without touching
  // the registry.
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
    // The source rows are packed with no padding, while the surface places its own rows, so each
    // is copied separately. At width 3, row 2 starts 6 pixels into the source.
    for (int y = 0; y < height; ++y)
      std::memcpy(bmp->surface.row(y), src + std::size_t(y) * width, std::size_t(width) * 4);
  }
  return bmp;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The smallest LONG is refused because negating it for the height below would overflow.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
      h.biCompression != BI_RGB || h.biHeight == std::numeric_limits<LONG>::min())
    return nullptr;
  BitmapObj* bmp = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (!bmp) return nullptr;
  // The caller gets the surface's own pixel memory, which belongs to the bitmap and must not be
  // used after the bitmap is deleted.
  if (bits) *bits = bmp->surface.data();
  return bmp;
}

// With a null out, returns the size a caller must provide; otherwise the number of bytes written.
// Pens, regions and device contexts give 0, as do dead handles and negative sizes.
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
      // The stride counts 4-byte pixels, so a stride of 100 is reported as 400 bytes.
      bm.bmWidthBytes = s.stride() * 4;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = 32;
      bm.bmBits = s.data();
      std::memcpy(out, &bm, sizeof bm);
      return int(sizeof(BITMAP));
    }
    case ObjKind::Font: {
      if (!out) return int(sizeof(LOGFONTA));
      // Unlike bitmaps and brushes, a font may be read in part: a size of 20 copies the first 20
      // bytes and returns 20.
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
