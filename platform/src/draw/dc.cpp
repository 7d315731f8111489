// Device contexts: creation and deletion, selected objects, clipping, modes, the current position
// and the viewport origin, saving and restoring their state, and the surface and clip a drawing
// call paints through. Fills and frames are drawn in fill.cpp, lines and single pixels in lines.cpp.
//
// Coordinates: drawing calls take logical coordinates, which the viewport origin maps to device
// coordinates; a window DC's device (0, 0) lies at windowOrigin on the top-level window's surface,
// a memory DC's at (0, 0) of the selected bitmap. Clip regions (SelectClipRgn) are in device
// coordinates and do not move with the viewport origin.
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include "draw/gdi_internal.h"
#include "draw/paint.h"
#include "draw/rgn.h"

namespace gdi {
namespace detail {
namespace {

using I64 = std::int64_t;

int Complexity(const pixman_region32_t& r) {
  const int n = pixman_region32_n_rects(&r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A deep copy, so later changes to the caller's region do not reach the DC. Saved states share it
// by pointer, so it must not be edited in place. The deleter frees pixman's box storage before the
// struct that points to it.
std::shared_ptr<pixman_region32_t> SharedRegionCopy(const pixman_region32_t& src) {
  auto* r = new pixman_region32_t;
  pixman_region32_init(r);
  pixman_region32_copy(r, &src);
  return {r, [](pixman_region32_t* p) {
            pixman_region32_fini(p);
            delete p;
          }};
}

// Makes a memory-DC bitmap selection: the previous bitmap is released, the new one recorded.
void AttachBitmap(DCObj* dc, BitmapObj* bmp) {
  // Releasing before recording matters when the same bitmap is selected again: the mark is
  // cleared, then set. The other way round it would end up unmarked. Stock bitmaps carry no mark,
  // so several DCs can hold one at once.
  if (BitmapObj* old = AsBitmap(dc->bitmap); old && !old->hdr.stock && old->selectedInto == dc)
    old->selectedInto = nullptr;
  dc->bitmap = bmp;
  if (!bmp->hdr.stock) bmp->selectedInto = dc;
}

// Clears the bitmap's mark before the DC goes; otherwise selectedInto would dangle and
// SelectObject would refuse the bitmap for other DCs.
void TearDown(DCObj* dc) {
  if (dc->kind == DCObj::Kind::Memory) {
    if (BitmapObj* b = AsBitmap(dc->bitmap); b && !b->hdr.stock && b->selectedInto == dc)
      b->selectedInto = nullptr;
  }
  delete dc;
}

// Carries a region complexity code through SelectObject's handle return type; the result is a
// small number, not an object.
HGDIOBJ ComplexityHandle(int c) {
  return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(c));
}

}  // namespace

// Moves r in place, first cutting off whatever would leave the int range. With dx = 10 the region
// is cut at x = INT_MAX - 10, so its right edge lands at INT_MAX at most instead of wrapping.
void TranslateRegion(pixman_region32_t* r, I64 dx, I64 dy) {
  if ((dx == 0 && dy == 0) || !pixman_region32_not_empty(r)) return;
  const pixman_box32_t e = *pixman_region32_extents(r);
  const pixman_box32_t keep{ClampInt(I64(INT_MIN) - dx), ClampInt(I64(INT_MIN) - dy),
                            ClampInt(I64(INT_MAX) - dx), ClampInt(I64(INT_MAX) - dy)};
  if (e.x1 < keep.x1 || e.y1 < keep.y1 || e.x2 > keep.x2 || e.y2 > keep.y2) {
    // The shift is so large that no int coordinate would stay in range, so nothing of the region
    // is left.
    if (BoxEmpty(keep)) {
      pixman_region32_clear(r);
      return;
    }
    // The extents are taken in 64 bits because the box can be up to 2^32 - 1 wide, which fits
    // unsigned but not int.
    pixman_region32_intersect_rect(r, r, keep.x1, keep.y1, unsigned(I64(keep.x2) - keep.x1),
                                   unsigned(I64(keep.y2) - keep.y1));
  }
  // Shifts past the int range (only possible for regions wider than 2^31) go in two steps.
  if (dx < INT_MIN || dx > INT_MAX || dy < INT_MIN || dy > INT_MAX) {
    pixman_region32_translate(r, int(dx / 2), int(dy / 2));
    // Takes the remainder rather than half again, so odd shifts stay exact: 3000000001 goes as
    // 1500000000 and 1500000001.
    pixman_region32_translate(r, int(dx - dx / 2), int(dy - dy / 2));
    return;
  }
  pixman_region32_translate(r, int(dx), int(dy));
}

DCObj::DCObj() {
  st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  RegisterObject(this);
}

// The handle that last passed AsDCLookup. The destructor clears it, so it does not go on naming a
// deleted DC whose address a new object may take.
const HDC__* lastValidDC = nullptr;

DCObj::~DCObj() {
  if (lastValidDC == this) lastValidDC = nullptr;
  UnregisterObject(this);
}

// Liveness is tested before the kind, because reading the header of a dead handle would touch
// freed memory.
DCObj* AsDCLookup(HDC hdc) {
  // Every live object starts with its header, whose kind tells a device context from the rest.
  if (!IsLiveObject(hdc) || reinterpret_cast<const ObjHeader*>(hdc)->kind != ObjKind::DeviceContext)
    return nullptr;
  lastValidDC = hdc;
  return static_cast<DCObj*>(hdc);
}

DrawTarget::DrawTarget() {
  pixman_region32_init(&own_);
}
DrawTarget::~DrawTarget() {
  pixman_region32_fini(&own_);
}

// Copy on write: the clip may be borrowed from the DC's system clip or its cache, and changing it
// there would alter later drawing calls. After the first call own_ is the clip, and further calls
// copy nothing.
pixman_region32_t& DrawTarget::MutableClip() {
  if (clip_ != &own_) {
    pixman_region32_copy(&own_, clip_);
    clip_ = &own_;
  }
  return own_;
}

// The checked form of TargetOf, which itself expects a live DC. On failure `out` is left as it
// was.
bool GetDrawTarget(DCObj* dc, DrawTarget& out) {
  if (!dc || !AsDC(dc)) return false;
  TargetOf(dc, out);
  return true;
}

// Finds surface, origin and clip for one drawing call. The clip is either built in out.own_ or
// borrowed from the DC's system clip or cached effective clip; a borrowed one is good only while
// those stay in place.
void TargetOf(DCObj* dc, DrawTarget& out) {
  POINT device{};
  out.surface = nullptr;
  out.clip_ = &out.own_;
  const bool window = dc->kind == DCObj::Kind::Window;
  if (window) {
    CurrentSystemClip(*dc);
    out.surface = dc->windowSurface;
    device = dc->windowOrigin;
  } else if (BitmapObj* b = AsBitmap(dc->bitmap)) {
    out.surface = &b->surface;
  }
  // Where logical (0, 0) lies on the surface: a window at x = 100 with a viewport origin of -10
  // gives 90.
  out.origin = {ClampInt(I64(device.x) + dc->st.viewportOrg.x),
                ClampInt(I64(device.y) + dc->st.viewportOrg.y)};
  // An empty surface is still reported in out.surface, so callers that test only for null go on
  // with an empty clip.
  if (!out.surface || out.surface->empty()) {
    pixman_region32_clear(&out.own_);
    return;
  }
  const pixman_box32_t bounds{0, 0, out.surface->width(), out.surface->height()};
  if (!dc->st.clip) {
    if (!window) {
      pixman_region32_reset(&out.own_, &bounds);
      return;
    }
    // Without a system clip a window DC paints nothing, rather than the whole surface.
    if (!dc->systemClip) {
      pixman_region32_clear(&out.own_);
      return;
    }
    // A system clip inside the surface is the effective clip as it stands.
    const pixman_box32_t& e = dc->systemClip->get()->extents;
    if (e.x1 >= bounds.x1 && e.y1 >= bounds.y1 && e.x2 <= bounds.x2 && e.y2 <= bounds.y2) {
      out.clip_ = dc->systemClip->get();
      return;
    }
  }
  DCObj::EffectiveClip& c = dc->effective;
  // The cached clip is reused while its inputs are the same. Regions are compared by pointer,
  // which works because the cache shares ownership: an old region's address cannot be reused while
  // it is the key. The viewport origin is left out since it does not move clips.
  if (!c.valid || c.width != bounds.x2 || c.height != bounds.y2 || c.device.x != device.x ||
      c.device.y != device.y || c.system != dc->systemClip || c.own != dc->st.clip) {
    c.valid = true;
    c.width = bounds.x2;
    c.height = bounds.y2;
    c.device = device;
    c.system = dc->systemClip;
    c.own = dc->st.clip;
    c.rgn = EffectiveClipOf(bounds, window, c.system.get(), c.own.get(), device);
  }
  out.clip_ = c.rgn.get();
}

Rgn EffectiveClipOf(const pixman_box32_t& bounds, bool window, const Rgn* system,
                    const pixman_region32_t* own, POINT device) {
  Rgn clip(bounds);
  if (window) {
    if (system)
      clip.intersect(*system);
    else
      clip.clear();
  }
  if (own) {
    // Shifts a copy, as `own` is shared with the DC and its saved states. A clip of x 0..20 in a
    // window at x = 100 becomes 100..120, and on a surface 110 wide ends as 100..110.
    Rgn o(*own);
    TranslateRegion(o.get(), device.x, device.y);
    clip.intersect(o);
  }
  return clip;
}

// Grows one bounding box in surface coordinates. Painting 0..10 and then 50..60 on both axes
// records 0..60, gap included. drawnAny marks the first box, which must replace the bounds instead
// of being joined to a zero rectangle at the origin.
void NoteDrawn(DCObj* dc, const pixman_box32_t& box) {
  if (!dc || BoxEmpty(box)) return;
  const RECT r{box.x1, box.y1, box.x2, box.y2};
  if (!dc->drawnAny) {
    dc->drawnBounds = r;
    dc->drawnAny = true;
    return;
  }
  RECT& d = dc->drawnBounds;
  d = {std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right),
       std::max(d.bottom, r.bottom)};
}

}  // namespace detail

using namespace detail;

// The argument is only checked, and may be null; nothing is taken over from it. The new DC starts
// with the stock bitmap.
HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !AsDC(hdc)) return nullptr;
  auto* dc = new DCObj;
  dc->kind = DCObj::Kind::Memory;
  dc->bitmap = detail::StockBitmap();
  return dc;
}

bool DeleteDC(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc || dc->kind != DCObj::Kind::Memory) return false;
  TearDown(dc);
  return true;
}

// Returns the previous object so that the caller can put it back, except for regions, where the
// result is a complexity code.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DCObj* dc = AsDC(hdc);
  ObjHeader* h = Header(obj);
  if (!dc || !h) return nullptr;
  switch (h->kind) {
    case ObjKind::Pen: {
      HGDIOBJ prev = dc->st.pen;
      dc->st.pen = static_cast<HPEN>(obj);
      return prev;
    }
    case ObjKind::Brush: {
      HGDIOBJ prev = dc->st.brush;
      dc->st.brush = static_cast<HBRUSH>(obj);
      return prev;
    }
    case ObjKind::Font: {
      HGDIOBJ prev = dc->st.font;
      dc->st.font = static_cast<HFONT>(obj);
      return prev;
    }
    case ObjKind::Bitmap: {
      BitmapObj* bmp = AsBitmap(obj);
      if (dc->kind != DCObj::Kind::Memory || !bmp) return nullptr;
      // An ordinary bitmap can be in one DC at a time. Selecting it again into the DC that holds
      // it is allowed and returns the bitmap itself.
      if (!bmp->hdr.stock && bmp->selectedInto && bmp->selectedInto != hdc) return nullptr;
      HGDIOBJ prev = dc->bitmap;
      AttachBitmap(dc, bmp);
      return prev;
    }
    case ObjKind::Region:
      return ComplexityHandle(SelectClipRgn(hdc, static_cast<HRGN>(obj)));
    case ObjKind::DeviceContext:
      return nullptr;
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->kind == DCObj::Kind::Memory ? dc->bitmap : nullptr;
    default:
      return nullptr;
  }
}

// A null region removes the clip; a bad handle leaves the old one. The result describes the
// effective clip, not `rgn`: a region of several boxes of which one lies on the surface gives
// SIMPLEREGION.
int SelectClipRgn(HDC hdc, HRGN rgn) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return ERROR;
  if (rgn) {
    RegionObj* r = AsRegion(rgn);
    if (!r) return ERROR;
    dc->st.clip = SharedRegionCopy(r->r);
  } else {
    dc->st.clip.reset();
  }
  DrawTarget t;
  GetDrawTarget(dc, t);
  return Complexity(t.clip());
}

int GetClipBox(HDC hdc, RECT* rc) {
  DCObj* dc = AsDC(hdc);
  DrawTarget t;
  if (!dc || !rc || !GetDrawTarget(dc, t)) return ERROR;
  if (!pixman_region32_not_empty(&t.clip())) {
    *rc = {};
    return NULLREGION;
  }
  // Back to logical coordinates: extents of x 100..200 with an origin of 90 are reported as
  // 10..110.
  const pixman_box32_t* e = pixman_region32_extents(&t.clip());
  *rc = {ClampInt(I64(e->x1) - t.origin.x), ClampInt(I64(e->y1) - t.origin.y),
         ClampInt(I64(e->x2) - t.origin.x), ClampInt(I64(e->y2) - t.origin.y)};
  return Complexity(t.clip());
}

int SetBkMode(HDC hdc, int mode) {
  DCObj* dc = AsDC(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->st.bkMode, mode);
}

int GetBkMode(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.bkMode : 0;
}

// The colour is stored unchecked, so CLR_INVALID as a result means a bad DC only if that value was
// not set before.
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DCObj* dc = AsDC(hdc);
  return dc ? std::exchange(dc->st.bkColor, c) : CLR_INVALID;
}

COLORREF GetBkColor(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DCObj* dc = AsDC(hdc);
  return dc ? std::exchange(dc->st.textColor, c) : CLR_INVALID;
}

COLORREF GetTextColor(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.textColor : CLR_INVALID;
}

int SetROP2(HDC hdc, int rop) {
  DCObj* dc = AsDC(hdc);
  if (!dc || rop < 1 || rop > 16) return 0;
  return std::exchange(dc->st.rop2, rop);
}

int GetROP2(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  return dc ? dc->st.rop2 : 0;
}

bool MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  if (previous) *previous = dc->st.pos;
  dc->st.pos = {x, y};
  return true;
}

bool GetCurrentPositionEx(HDC hdc, POINT* pt) {
  DCObj* dc = AsDC(hdc);
  if (!dc || !pt) return false;
  *pt = dc->st.pos;
  return true;
}

bool SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  if (previous) *previous = dc->st.viewportOrg;
  dc->st.viewportOrg = {x, y};
  return true;
}

// Saves `st` only; a memory DC's bitmap lies outside it and is not restored later. The result is
// the depth, counted from 1.
int SaveDC(HDC hdc) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

bool RestoreDC(HDC hdc, int saved) {
  DCObj* dc = AsDC(hdc);
  if (!dc) return false;
  const I64 depth = I64(dc->saved.size());
  // Negative values count back from the newest state: at depth 3, -1 is level 3, -3 is level 1,
  // and -4 gives 0 and is refused.
  const I64 level = saved < 0 ? depth + saved + 1 : saved;
  if (saved == 0 || level < 1 || level > depth) return false;
  dc->st = dc->saved[std::size_t(level - 1)];
  // Drops the restored level and those above it, so each state can be restored once. The copy
  // above must come first.
  dc->saved.resize(std::size_t(level - 1));
  return true;
}

Surface* DCSurface(HDC hdc, POINT* origin) {
  DCObj* dc = AsDC(hdc);
  DrawTarget t;
  if (!dc || !GetDrawTarget(dc, t)) return nullptr;
  if (origin) *origin = t.origin;
  return t.surface;
}

// Rounds halves away from zero: 7 * 1 / 2 gives 4 and -7 * 1 / 2 gives -4. A zero divisor or a
// result outside int gives -1, which a caller cannot tell from a true quotient of -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  I64 p = I64(a) * b;
  I64 d = c;
  if (d < 0) p = -p, d = -d;
  const I64 q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q < INT_MIN || q > INT_MAX) return -1;
  return int(q);
}

}  // namespace gdi
