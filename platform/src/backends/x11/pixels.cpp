// Pixels to the server: a top-level window's surface copied to its X window, through one shared
// MIT-SHM image for large blits, XPutImage of the surface itself where its pixels are the visual's,
// converted pixels for any other TrueColor layout, and premultiplied ARGB for layered windows.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "draw/rect.h"

// Xlib comes with the backend's header: after all of ours.
#include "backends/x11/x11_backend.h"

#include <X11/Xutil.h>

namespace gdi::x11 {
namespace {

using detail::RectEmpty;
using detail::RectIntersect;

// Below this many pixels a plain XPutImage costs less than the round trip that shared memory needs.
constexpr long kShmMinPixels = 128 * 128;

// The whole surface as a 32-bit ZPixmap image of the given depth and channel masks, over the
// surface's own pixels; false when Xlib refuses the layout.
bool SurfaceImage(const Surface& s, int depth, unsigned long red, unsigned long green, unsigned long blue,
                  XImage& img) {
  img.width = s.width();
  img.height = s.height();
  img.format = ZPixmap;
  // Xlib reads the pixels only; it swaps bytes into its own buffer when the server wants another order.
  img.data = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
  const std::uint32_t probe = 1;
  const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  img.byte_order = little ? LSBFirst : MSBFirst;
  img.bitmap_unit = 32;
  img.bitmap_bit_order = img.byte_order;
  img.bitmap_pad = 32;
  img.depth = depth;
  img.bytes_per_line = s.stride() * 4;
  img.bits_per_pixel = 32;
  img.red_mask = red;
  img.green_mask = green;
  img.blue_mask = blue;
  return XInitImage(&img) != 0;
}

}  // namespace

void X11Backend::WindowPixelsChanged(HWND hwnd, const RECT& dirty) {
  HWND top = view_.TopLevelOf(hwnd);
  XWin* w = top ? Find(top) : nullptr;
  if (!w) return;
  if (view_.IsLayered(top)) UpdateMapping(top, *w);  // its first pixels may have come
  RECT rc = dirty;
  if (top != hwnd) {
    RECT child = view_.WindowScreenRect(hwnd), parent = view_.WindowScreenRect(top);
    LONG dx = child.left - parent.left, dy = child.top - parent.top;
    rc = RECT{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
  }
  Blit(top, *w, rc);
}

void X11Backend::Blit(HWND top, XWin& w, RECT rc) {
  if (!w.mapped) return;
  const Surface* s = view_.WindowSurface(top);
  if (!s || s->empty()) return;
  rc = RectIntersect(rc, RECT{0, 0, s->width(), s->height()});
  if (RectEmpty(rc)) return;
  if (w.argb) {
    PutArgb(w.xid, *s, rc);
    return;
  }
  const long area = long(rc.right - rc.left) * (rc.bottom - rc.top);
  if (haveShm_ && area >= kShmMinPixels && PutShared(w.xid, *s, rc)) return;
  if (direct_)
    PutDirect(w.xid, *s, rc);
  else
    PutConverted(w.xid, *s, rc);
}

void X11Backend::ReleaseShm() {
  if (!shmImage_) return;
  if (shmBusy_) XSync(dpy_, False);
  XShmDetach(dpy_, &shmInfo_);
  XSync(dpy_, False);
  shmdt(shmInfo_.shmaddr);
  shmImage_->data = nullptr;  // not Xlib's to free
  XDestroyImage(shmImage_);
  shmImage_ = nullptr;
  shmBusy_ = false;
}

// Any failure switches shared memory off for good; the plain requests then carry every blit.
bool X11Backend::EnsureShm(int width, int height) {
  if (shmImage_ && shmImage_->width >= width && shmImage_->height >= height) return true;
  int w = std::max(width, shmImage_ ? shmImage_->width : 0);
  int h = std::max(height, shmImage_ ? shmImage_->height : 0);
  ReleaseShm();
  shmInfo_ = XShmSegmentInfo{};
  XImage* img =
      XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, nullptr, &shmInfo_, unsigned(w), unsigned(h));
  if (!img) {
    haveShm_ = false;
    return false;
  }
  shmInfo_.shmid = shmget(IPC_PRIVATE, std::size_t(img->bytes_per_line) * unsigned(h), IPC_CREAT | 0600);
  if (shmInfo_.shmid < 0) {
    XDestroyImage(img);
    haveShm_ = false;
    return false;
  }
  void* addr = shmat(shmInfo_.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
    XDestroyImage(img);
    haveShm_ = false;
    return false;
  }
  shmInfo_.shmaddr = img->data = static_cast<char*>(addr);
  shmInfo_.readOnly = False;
  int error = 0;
  XSync(dpy_, False);
  g_trappedError = &error;
  Bool attached = XShmAttach(dpy_, &shmInfo_);
  XSync(dpy_, False);
  g_trappedError = nullptr;
  // The segment goes away with its last user; the server holds it from here on.
  shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
  if (!attached || error) {
    shmdt(addr);
    img->data = nullptr;
    XDestroyImage(img);
    haveShm_ = false;
    if (DebugEnabled()) std::fprintf(stderr, "nimbhint: X11 shared memory unavailable; plain blits\n");
    return false;
  }
  shmImage_ = img;
  return true;
}

bool X11Backend::PutShared(Window xid, const Surface& s, const RECT& rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (!EnsureShm(w, h)) return false;
  if (shmBusy_) XSync(dpy_, False);
  XImage* img = shmImage_;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* src = s.row(rc.top + y) + rc.left;
    char* dst = img->data + std::size_t(y) * img->bytes_per_line;
    if (direct_ && hostOrderMatches_) {
      std::memcpy(dst, src, std::size_t(w) * 4);
    } else {
      for (int x = 0; x < w; ++x) XPutPixel(img, x, y, PixelOf(src[x]));
    }
  }
  XShmPutImage(dpy_, xid, gc_, img, 0, 0, rc.left, rc.top, unsigned(w), unsigned(h), False);
  shmBusy_ = true;
  return true;
}

unsigned long X11Backend::PixelOf(std::uint32_t p) const {
  auto channel = [](unsigned v, unsigned long mask) -> unsigned long {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return ((v * max + 127) / 255) << shift;
  };
  if (direct_) return p & 0xFFFFFF;
  return channel((p >> 16) & 0xFF, redMask_) | channel((p >> 8) & 0xFF, greenMask_) |
         channel(p & 0xFF, blueMask_);
}

void X11Backend::PutDirect(Window xid, const Surface& s, const RECT& rc) {
  XImage img{};
  if (!SurfaceImage(s, depth_, redMask_, greenMask_, blueMask_, img)) return;
  XPutImage(dpy_, xid, gc_, &img, rc.left, rc.top, rc.left, rc.top, unsigned(rc.right - rc.left),
            unsigned(rc.bottom - rc.top));
}

// A layered window's premultiplied ARGB pixels, as the 32-bit visual takes them.
void X11Backend::PutArgb(Window xid, const Surface& s, const RECT& rc) {
  XImage img{};
  if (!SurfaceImage(s, 32, 0xFF0000, 0xFF00, 0xFF, img)) return;
  XPutImage(dpy_, xid, argbGc_, &img, rc.left, rc.top, rc.left, rc.top, unsigned(rc.right - rc.left),
            unsigned(rc.bottom - rc.top));
}

// Any other TrueColor layout: each channel scaled into its mask.
void X11Backend::PutConverted(Window xid, const Surface& s, const RECT& rc) {
  unsigned w = unsigned(rc.right - rc.left), h = unsigned(rc.bottom - rc.top);
  XImage* img = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!img) return;
  img->data = static_cast<char*>(std::malloc(std::size_t(img->bytes_per_line) * h));
  if (!img->data) {
    XDestroyImage(img);
    return;
  }
  for (unsigned y = 0; y < h; ++y) {
    const std::uint32_t* row = s.row(rc.top + int(y)) + rc.left;
    for (unsigned x = 0; x < w; ++x) XPutPixel(img, int(x), int(y), PixelOf(row[x]));
  }
  XPutImage(dpy_, xid, gc_, img, 0, 0, rc.left, rc.top, w, h);
  XDestroyImage(img);
}

}  // namespace gdi::x11
