// ExtCreateRegion on arbitrary bytes: it must never read past the given size, and whatever it
// accepts must be a well-formed region covering exactly the rectangles given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "draw/gdi_internal.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_region_data: %s\n", what);
  std::abort();
}

// The area of the non-empty rectangles in the data (they are known not to overlap when the
// region was accepted).
unsigned __int128 AreaOfRects(const unsigned char* p, std::size_t size) {
  gdi::RGNDATAHEADER h;
  std::memcpy(&h, p, sizeof h);
  unsigned __int128 area = 0;
  for (std::uint32_t i = 0; i < h.nCount; ++i) {
    gdi::RECT rc;
    Require(32 + std::size_t(i + 1) * 16 <= size, "accepted a count past the size");
    std::memcpy(&rc, p + 32 + std::size_t(i) * 16, sizeof rc);
    area += (unsigned __int128)(std::int64_t(rc.right) - rc.left) *
            std::uint64_t(std::int64_t(rc.bottom) - rc.top);
  }
  return area;
}

unsigned __int128 AreaOfRegion(gdi::HRGN rgn) {
  unsigned __int128 area = 0;
  for (const gdi::RECT& rc : gdi::RegionRects(rgn))
    area += (unsigned __int128)(std::int64_t(rc.right) - rc.left) *
            std::uint64_t(std::int64_t(rc.bottom) - rc.top);
  return area;
}

void TryOne(const unsigned char* bytes, std::size_t size) {
  // An exactly sized copy, so a read past `size` is caught by the address sanitizer.
  std::unique_ptr<unsigned char[]> buf(new unsigned char[size ? size : 1]);
  if (size) std::memcpy(buf.get(), bytes, size);
  const std::size_t before = gdi::LiveObjectCount();
  gdi::HRGN rgn = gdi::ExtCreateRegion(nullptr, gdi::DWORD(size), reinterpret_cast<gdi::RGNDATA*>(buf.get()));
  if (rgn) {
    auto* obj = gdi::detail::AsRegion(rgn);
    Require(obj != nullptr, "not a live region");
    Require(gdi::detail::RegionWellFormed(obj->r), "accepted data gave a malformed region");
    Require(AreaOfRegion(rgn) == AreaOfRects(buf.get(), size), "region area differs from the rectangles");
    // Its own data gives it back.
    const gdi::DWORD n = gdi::GetRegionData(rgn, 0, nullptr);
    std::vector<unsigned char> data(n);
    Require(gdi::GetRegionData(rgn, n, reinterpret_cast<gdi::RGNDATA*>(data.data())) == n, "GetRegionData");
    gdi::HRGN copy = gdi::ExtCreateRegion(nullptr, n, reinterpret_cast<gdi::RGNDATA*>(data.data()));
    Require(copy && gdi::EqualRgn(copy, rgn), "round trip");
    gdi::DeleteObject(copy);
    gdi::DeleteObject(rgn);
  }
  Require(gdi::LiveObjectCount() == before, "leaked a region");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TryOne(data, size);
  // Again with a valid header over the same bytes, to reach the rectangle checks.
  if (size >= 32) {
    std::vector<unsigned char> fixed(data, data + size);
    gdi::RGNDATAHEADER h;
    std::memcpy(&h, fixed.data(), sizeof h);
    h.dwSize = 32;
    h.iType = gdi::RDH_RECTANGLES;
    h.nCount = gdi::DWORD((size - 32) / 16);
    h.nRgnSize = h.nCount * 16;
    std::memcpy(fixed.data(), &h, sizeof h);
    TryOne(fixed.data(), fixed.size());
  }
  return 0;
}
