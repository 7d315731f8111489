// Objects behind the GDI handles, shared by the region, text, drawing and window modules.
#pragma once
#include <pixman.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>
#include "draw/rgn.h"
#include "nimbhint/gdi/dc.h"
#include "nimbhint/gdi/objects.h"
#include "nimbhint/gdi/region.h"
#include "nimbhint/gdi/surface.h"
#include "nimbhint/gdi/types.h"

namespace gdi::detail {

enum class ObjKind { Region, Font, Pen, Brush, Bitmap, DeviceContext };

// Every object registers itself while alive; handles are validated against the registry, so a
// deleted or forged handle is ignored instead of dereferenced.
void RegisterObject(const void* obj);
void UnregisterObject(const void* obj);
// The two addresses most recently found live, which drawing asks about again and again (the
// selected brush, the stock object it replaced); an object leaves this list as it is unregistered.
extern const void* recentLive[2];
bool IsRegisteredObject(const void* obj);  // the registry lookup; remembers a hit in recentLive
inline bool IsLiveObject(const void* obj) {
  if (!obj) return false;
  if (obj == recentLive[0] || obj == recentLive[1]) return true;
  return IsRegisteredObject(obj);
}
// Stock objects are live for the whole run and are not counted by LiveObjectCount.
void RegisterStockObject(const void* obj);
// The 1x1 stock bitmap that a new memory DC holds until a bitmap is selected into it.
HBITMAP StockBitmap();

struct ObjHeader {
  ObjKind kind;
  bool stock = false;
};

struct RegionObj : HRGN__ {
  ObjHeader hdr{ObjKind::Region};
  pixman_region32_t r;
  RegionObj();
  ~RegionObj();
};

// True when the region keeps the banded form described in region.cpp; else false with the reason.
bool RegionWellFormed(const pixman_region32_t& r, std::string* why = nullptr);
// The same for a box array: non-empty boxes, bands in order, no overlap or touching, coalesced.
bool BoxesCanonical(const pixman_box32_t* boxes, std::size_t n, std::string* why = nullptr);
pixman_box32_t BoxesExtents(const pixman_box32_t* boxes, std::size_t n);
// Empties a region into the canonical empty form.
void SetEmpty(pixman_region32_t& r);
// Replaces the region's area by the given boxes, which may overlap and come in any order; false
// (region left empty) when out of memory.
bool Assign(pixman_region32_t& r, const pixman_box32_t* boxes, std::size_t count);
// The same for boxes already in the canonical form, taken as they are.
bool AssignCanonical(pixman_region32_t& r, const pixman_box32_t* boxes, std::size_t count);
// In builds without NDEBUG: aborts with a report when the region is not well formed. Called after
// every region operation; other modules that edit RegionObj::r may call it too.
void CheckRegion(const pixman_region32_t& r);

struct FontFace;  // resolved face, cached in the text module
struct FontObj : HFONT__ {
  ObjHeader hdr{ObjKind::Font};
  LOGFONTA lf{};
  std::shared_ptr<FontFace> face;  // resolved lazily by the text module
};

struct PenObj : HPEN__ {
  ObjHeader hdr{ObjKind::Pen};
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushObj : HBRUSH__ {
  ObjHeader hdr{ObjKind::Brush};
  UINT style = BS_SOLID;
  COLORREF color = 0;
};

struct BitmapObj : HBITMAP__ {
  ObjHeader hdr{ObjKind::Bitmap};
  Surface surface;
  HDC selectedInto = nullptr;  // a bitmap is selected into at most one memory DC
};

// Boxes in surface coordinates (right and bottom exclusive).
inline bool BoxEmpty(const pixman_box32_t& b) {
  return b.x1 >= b.x2 || b.y1 >= b.y2;
}
inline pixman_box32_t Intersect(const pixman_box32_t& a, const pixman_box32_t& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}
// A 64-bit coordinate saturated to the 32-bit range.
inline int ClampInt(std::int64_t v) {
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}
// A logical rectangle moved by the origin, saturated to the 32-bit coordinate range.
inline pixman_box32_t ToSurfaceBox(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                                   POINT origin) {
  return {ClampInt(l + origin.x), ClampInt(t + origin.y), ClampInt(r + origin.x), ClampInt(b + origin.y)};
}
// Grows acc (valid once `any` is set) to cover b; empty boxes add nothing.
inline void UnionBox(pixman_box32_t& acc, bool& any, const pixman_box32_t& b) {
  if (BoxEmpty(b)) return;
  if (!any) {
    acc = b;
    any = true;
    return;
  }
  acc = {std::min(acc.x1, b.x1), std::min(acc.y1, b.y1), std::max(acc.x2, b.x2), std::max(acc.y2, b.y2)};
}

// pixman_region32_rectangles without the library call, for loops that run per drawing call.
inline const pixman_box32_t* RegionBoxes(const pixman_region32_t& r, int& n) {
  if (!r.data) {
    n = 1;
    return &r.extents;
  }
  n = int(r.data->numRects);
  return reinterpret_cast<const pixman_box32_t*>(r.data + 1);
}

// Whether `clip` is known to hold all of r moved by (dx, dy) without working it out: a clip of
// one box around it, or a clip of the same boxes (a window's shape painted through its own
// region). False says nothing.
inline bool ClipHoldsRegion(const pixman_region32_t& clip, const pixman_region32_t& r, int dx, int dy) {
  if (!pixman_region32_not_empty(&r)) return true;
  const pixman_box32_t& e = r.extents;
  const std::int64_t x1 = std::int64_t(e.x1) + dx, y1 = std::int64_t(e.y1) + dy;
  const std::int64_t x2 = std::int64_t(e.x2) + dx, y2 = std::int64_t(e.y2) + dy;
  const pixman_box32_t& c = clip.extents;
  if (c.x1 > x1 || c.y1 > y1 || c.x2 < x2 || c.y2 < y2) return false;
  if (!clip.data) return true;
  int nc = 0, nr = 0;
  const pixman_box32_t* cb = RegionBoxes(clip, nc);
  const pixman_box32_t* rb = RegionBoxes(r, nr);
  if (nc != nr) return false;
  for (int i = 0; i < nc; ++i)
    if (cb[i].x1 != std::int64_t(rb[i].x1) + dx || cb[i].y1 != std::int64_t(rb[i].y1) + dy ||
        cb[i].x2 != std::int64_t(rb[i].x2) + dx || cb[i].y2 != std::int64_t(rb[i].y2) + dy)
      return false;
  return true;
}

// n pixels of one value from p; glibc's wmemset is memset's vectorised code for 32-bit units.
// Runs of a few pixels (a letter's strokes) are written in place, cheaper than the call.
inline void FillPixels(std::uint32_t* p, std::size_t n, std::uint32_t px) {
  if (n <= 8) {
    for (std::size_t i = 0; i < n; ++i) p[i] = px;
    return;
  }
  if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t))
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(px), n);
  else
    std::fill_n(p, n, px);
}

// Safe down-casts: nullptr unless the handle is a live object of that kind.
inline ObjHeader* Header(HGDIOBJ obj) {
  return IsLiveObject(obj) ? reinterpret_cast<ObjHeader*>(obj) : nullptr;
}
template <class Obj, class Handle, ObjKind K>
inline Obj* AsKind(HGDIOBJ obj) {
  ObjHeader* h = Header(obj);
  return h && h->kind == K ? static_cast<Obj*>(static_cast<Handle*>(obj)) : nullptr;
}
inline RegionObj* AsRegion(HGDIOBJ obj) {
  return AsKind<RegionObj, HRGN__, ObjKind::Region>(obj);
}
inline FontObj* AsFont(HGDIOBJ obj) {
  return AsKind<FontObj, HFONT__, ObjKind::Font>(obj);
}
inline PenObj* AsPen(HGDIOBJ obj) {
  return AsKind<PenObj, HPEN__, ObjKind::Pen>(obj);
}
inline BrushObj* AsBrush(HGDIOBJ obj) {
  return AsKind<BrushObj, HBRUSH__, ObjKind::Brush>(obj);
}
inline BitmapObj* AsBitmap(HGDIOBJ obj) {
  return AsKind<BitmapObj, HBITMAP__, ObjKind::Bitmap>(obj);
}

// One figure of a recorded path, DC coordinates: a glyph of a face with its pen on the baseline at
// the whole pixel (x, y), or the rectangle of pixels [x, x1) x [y, y1). A glyph fills by the
// non-zero winding rule among its contours, as it is rendered; figures combine under the
// even-odd rule (path_internal.h).
struct PathFigure {
  FontFace* face = nullptr;  // nullptr: a rectangle
  unsigned char byte = 0;
  std::int32_t x = 0, y = 0, x1 = 0, y1 = 0;
};

// State of one device context.
struct DCState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  POINT pos{};
  POINT viewportOrg{};
  // The DC's own clip region in DC coordinates, or none.
  std::shared_ptr<pixman_region32_t> clip;
};

struct DCObj : HDC__ {
  // First, like every registered object: a DC handle passed where an object is expected is
  // recognised as a DC and refused.
  ObjHeader hdr{ObjKind::DeviceContext};
  enum class Kind { Memory, Window } kind = Kind::Memory;
  DCState st;
  std::vector<DCState> saved;
  // Memory DCs: the selected bitmap (a 1x1 stock bitmap at first).
  HBITMAP bitmap = nullptr;
  // Window DCs: the window, and the clip the window system computed, in surface coordinates.
  HWND hwnd = nullptr;
  Surface* windowSurface = nullptr;
  POINT windowOrigin{};  // where DC (0, 0) lies on windowSurface
  // Window, regions, children excluded; none when nothing shows. Shared with the window's own
  // copy unless an update region narrows it, and never changed in place.
  std::shared_ptr<const Rgn> systemClip;
  // The three above follow the window system's geometry lazily: `geometry` is its counter, which
  // moves on with every change a window DC's clip depends on, `clipGeneration` the value they
  // were computed at, and `refreshClip` computes them again (see CurrentSystemClip).
  const std::uint64_t* geometry = nullptr;
  std::uint64_t clipGeneration = 0;
  void (*refreshClip)(DCObj& dc) = nullptr;
  // The effective clip (surface bounds, system clip and own clip) of the last drawing call, with
  // what it was made from; held so that a replaced region's address is not taken for it again.
  struct EffectiveClip {
    bool valid = false;
    int width = 0, height = 0;
    POINT device{};
    std::shared_ptr<const Rgn> system;
    std::shared_ptr<pixman_region32_t> own;
    Rgn rgn;
  } effective;
  RECT drawnBounds{};  // union of what was painted since GetDC, surface coordinates
  bool drawnAny = false;
  // Path recording.
  bool inPath = false;
  bool pathClosed = false;
  std::vector<PathFigure> path;
  std::vector<std::shared_ptr<FontFace>> pathFaces;  // keep the faces of the path's glyphs
  DCObj();
  ~DCObj();
};

// Brings a window DC's surface, origin and system clip up to date with the window system.
inline void CurrentSystemClip(DCObj& dc) {
  if (dc.geometry && *dc.geometry != dc.clipGeneration) dc.refreshClip(dc);
}

// The device context that AsDC validated last: drawing calls come in runs on one context, and a
// context stays valid until its destructor, which forgets it here.
extern const HDC__* lastValidDC;
DCObj* AsDCLookup(HDC hdc);
inline DCObj* AsDC(HDC hdc) {
  if (!hdc) return nullptr;
  if (hdc == lastValidDC) return static_cast<DCObj*>(hdc);
  return AsDCLookup(hdc);
}

// The surface a DC paints on, its origin, and the effective clip in surface coordinates
// (surface bounds ∩ system clip ∩ own clip). Returns false for an invalid DC.
struct DrawTarget {
  Surface* surface = nullptr;
  POINT origin{};  // surface position of DC (0, 0), viewport origin included
  // The effective clip, surface coordinates. It may be the DC's system clip or the DC's cached
  // effective clip itself, which stay as they are while the DC's state and the window geometry
  // do; MutableClip gives a copy of the target's own to narrow.
  const pixman_region32_t& clip() const { return *clip_; }
  pixman_region32_t& MutableClip();
  DrawTarget();
  ~DrawTarget();
  DrawTarget(const DrawTarget&) = delete;
  DrawTarget& operator=(const DrawTarget&) = delete;

 private:
  friend void TargetOf(DCObj* dc, DrawTarget& out);
  pixman_region32_t own_;
  const pixman_region32_t* clip_ = &own_;
};
bool GetDrawTarget(DCObj* dc, DrawTarget& out);
// GetDrawTarget for a DC already known to be live.
void TargetOf(DCObj* dc, DrawTarget& out);
// The effective clip computed afresh, which TargetOf caches: the surface bounds, for window DCs
// through the system clip (none: nothing), and through the DC's own clip (device coordinates)
// moved by the device origin.
Rgn EffectiveClipOf(const pixman_box32_t& bounds, bool window, const Rgn* system,
                    const pixman_region32_t* own, POINT device);
// Records that a rectangle of the surface was painted (window DCs report it on release).
void NoteDrawn(DCObj* dc, const pixman_box32_t& box);

// FrameRgn's 1 x 1 frame of a region in logical coordinates, painted through the target's clip:
// the region's pixels with a left, right, upper or lower neighbour outside it (frame.cpp).
void PaintOnePixelFrame(DCObj* dc, DrawTarget& t, const pixman_region32_t& logical, std::uint32_t px);

// Fills the region (surface coordinates, already clipped) with a solid pixel value.
void FillRegionPixels(Surface& s, const pixman_region32_t& rgn, std::uint32_t pixel);

}  // namespace gdi::detail
