// Window device contexts: where a window DC may draw (the window through its region, inside its
// ancestors, less children and clipped siblings), keeping outstanding DCs in step with the model,
// and reporting what a DC drew to the backend when it is released.
#include <algorithm>

#include "draw/gdi_internal.h"
#include "window/desktop_impl.h"

namespace gdi {
namespace {

// A window DC owns no selection that outlives it: freeing it is deleting it.
void DestroyWindowDC(HDC hdc) {
  detail::DCObj* dc = detail::AsDC(hdc);
  if (dc && dc->kind == detail::DCObj::Kind::Window) delete dc;
}

void RefreshWindowDC(detail::DCObj& dc) {
  if (Found f = Find(dc.hwnd)) f.m->RefreshDC(&dc);
}

HDC CreateWindowDC(HWND hwnd, const pixman_region32_t* extraClipWindowCoords) {
  Found f = Find(hwnd);
  if (!f) return nullptr;
  std::optional<Rgn> extra;
  if (extraClipWindowCoords) extra.emplace(*extraClipWindowCoords);
  return f.m->CreateDC(f.w, std::move(extra));
}

}  // namespace

Rgn Desktop::Impl::VisibleClip(const Window* w) {
  POINT o = OffsetInTop(w);
  Rgn clip(RECT{o.x, o.y, o.x + w->width(), o.y + w->height()});
  for (const Window* a = w; a; a = a->parent) {
    POINT ao = OffsetInTop(a);
    Rgn s = Shape(a);
    s.offset(ao.x, ao.y);
    clip.intersect(s);
    if (a->parent && (a->style & WS_CLIPSIBLINGS)) {
      POINT po = OffsetInTop(a->parent);
      for (const Window* sib : a->parent->children) {
        if (sib == a) break;
        if (!sib->visible) continue;
        Rgn ss = Shape(sib);
        ss.offset(po.x + sib->rect.left, po.y + sib->rect.top);
        clip.subtract(ss);
      }
    }
  }
  for (const Window* c : w->children) {
    if (!c->visible) continue;
    Rgn cs = Shape(c);
    cs.offset(o.x + c->rect.left, o.y + c->rect.top);
    clip.subtract(cs);
  }
  return clip;
}

std::shared_ptr<const Rgn> Desktop::Impl::SharedVisibleClip(Window* w) {
  if (!w->visibleClip || w->visibleGeneration != geometry) {
    w->visibleClip = std::make_shared<const Rgn>(VisibleClip(w));
    w->visibleGeneration = geometry;
  }
  return w->visibleClip;
}

void Desktop::Impl::SetupDCClip(detail::DCObj* dc, Window* w, const std::optional<Rgn>& extra) {
  Window* top = Top(w);
  dc->geometry = &geometry;
  dc->clipGeneration = geometry;
  dc->refreshClip = &RefreshWindowDC;
  dc->windowSurface = &top->surface;
  dc->windowOrigin = OffsetInTop(w);
  if (top->layered()) {  // only UpdateLayeredWindow gives a layered window its pixels
    dc->systemClip.reset();
    return;
  }
  std::shared_ptr<const Rgn> visible = SharedVisibleClip(w);
  if (!extra) {
    dc->systemClip = std::move(visible);
    return;
  }
  Rgn clip = *extra;
  clip.offset(dc->windowOrigin.x, dc->windowOrigin.y);
  // An update area of one box over all that shows (a fresh or resized window) leaves it as it is.
  const pixman_box32_t& a = clip.get()->extents;
  const pixman_box32_t& v = visible->get()->extents;
  if (!clip.get()->data && a.x1 <= v.x1 && a.y1 <= v.y1 && a.x2 >= v.x2 && a.y2 >= v.y2) {
    dc->systemClip = std::move(visible);
    return;
  }
  clip.intersect(*visible);
  dc->systemClip = std::make_shared<const Rgn>(std::move(clip));
}

void Desktop::Impl::RefreshDC(detail::DCObj* dc) {
  for (LiveDC& l : dcs)
    if (l.hdc == dc) {
      if (Window* w = Get(l.hwnd)) {
        SetupDCClip(dc, w, l.extra);
        return;
      }
    }
  dc->geometry = nullptr;  // not one of ours any more: it keeps what it has
}

HDC Desktop::Impl::CreateDC(Window* w, std::optional<Rgn> extra) {
  auto* dc = new detail::DCObj;
  dc->kind = detail::DCObj::Kind::Window;
  dc->hwnd = w->handle;
  SetupDCClip(dc, w, extra);
  dcs.push_back({dc, w->handle, std::move(extra)});
  return dc;
}

bool Desktop::Impl::FreeDC(HDC hdc, bool report) {
  auto it = std::find_if(dcs.begin(), dcs.end(), [&](const LiveDC& l) { return l.hdc == hdc; });
  if (it == dcs.end()) return false;
  HWND h = it->hwnd;
  dcs.erase(it);
  detail::DCObj* dc = detail::AsDC(hdc);
  if (!dc) return true;
  if (report && dc->drawnAny) {
    if (Window* w = Get(h)) {
      Window* top = Top(w);
      RECT dirty = dc->drawnBounds;
      if (top->surface.width() > 0) {
        dirty.left = std::max<LONG>(dirty.left, 0);
        dirty.top = std::max<LONG>(dirty.top, 0);
        dirty.right = std::min<LONG>(dirty.right, top->surface.width());
        dirty.bottom = std::min<LONG>(dirty.bottom, top->surface.height());
        if (!RectEmpty(dirty)) d.backend().WindowPixelsChanged(top->handle, dirty);
      }
    }
  }
  DestroyWindowDC(hdc);
  return true;
}

HDC GetDC(HWND hwnd) {
  // The screen DC stands in as a memory DC: enough to measure text.
  if (!hwnd) return CreateCompatibleDC(nullptr);
  return CreateWindowDC(hwnd, nullptr);
}

int ReleaseDC(HWND, HDC hdc) {
  detail::DCObj* dc = detail::AsDC(hdc);
  if (!dc) return 0;
  if (dc->kind == detail::DCObj::Kind::Memory) return DeleteDC(hdc) ? 1 : 0;
  if (Found f = Find(dc->hwnd); f && f.m->FreeDC(hdc, true)) return 1;
  // Not one of ours (its window is gone, whose DCs went with it): free it all the same.
  DestroyWindowDC(hdc);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Found f = Find(hwnd);
  if (!f) return nullptr;
  Window* w = f.w;
  Rgn area = w->update;
  area.intersect(w->client());
  const bool erase = w->erasePending;
  w->update.clear();
  w->erasePending = false;
  HDC dc = f.m->CreateDC(w, area);
  bool fErase = false;
  if (erase) fErase = f.m->Send(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
  if (ps) {
    ps->hdc = dc;
    ps->fErase = fErase;
    ps->rcPaint = area.bounds();
  }
  return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return false;
  return ReleaseDC(hwnd, ps->hdc) != 0;
}

}  // namespace gdi
