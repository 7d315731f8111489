// Random sequences of region operations, each checked against a plain bitmap model: after every
// step each region must hold exactly the model's pixels, in the canonical banded form, and the
// queries must agree with the model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../tests/platform/region_model.h"
#include "draw/gdi_internal.h"

namespace {

using region_model::Bitmap;
using region_model::RectTable;

// The window spans [-16, 48) on both axes. A coordinate is at most 27 and at least -4, so a new
// rectangle leaves room on each side for later offsets.
constexpr int kX0 = -16, kY0 = -16, kSize = 64, kSlots = 4;

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  // Gives 0 once the input is used up, so a step begun on the last byte still runs to its end with
  // zeros for the operands it lacks.
  int byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int coord() { return byte() % 32 - 4; }  // [-4, 28)
};

// The region and its model must change together in each step, because Check compares the two after
// it. The slot has no destructor, so whoever replaces `rgn` deletes the old handle.
struct Slot {
  gdi::HRGN rgn = nullptr;
  Bitmap model{kX0, kY0, kSize, kSize};
};

void Fail(const char* what, int slot, const Slot& s) {
  std::fprintf(stderr, "fuzz_region_ops: %s (slot %d)\n  got  %s\n  want %s\n", what, slot,
               RectTable(gdi::RegionRects(s.rgn)).c_str(), RectTable(s.model.bands()).c_str());
  std::abort();
}

// A shape is a single rectangle just when it fills its bounds. Two 2x2 squares touching at a
// corner have bounds of 4x4 = 16 but an area of 8, so the type is COMPLEXREGION.
int ModelType(const Bitmap& b) {
  if (b.empty()) return gdi::NULLREGION;
  const gdi::RECT bb = b.bounds();
  return long(bb.right - bb.left) * (bb.bottom - bb.top) == b.area() ? gdi::SIMPLEREGION : gdi::COMPLEXREGION;
}

void Check(int i, const Slot& s) {
  auto* obj = gdi::detail::AsRegion(s.rgn);
  if (!obj) Fail("not a live region", i, s);
  std::string why;
  if (!gdi::detail::RegionWellFormed(obj->r, &why)) Fail(why.c_str(), i, s);
  if (gdi::RegionRects(s.rgn) != s.model.bands()) Fail("differs from the model", i, s);
  gdi::RECT box;
  // GetRgnBox is called first in this condition, so `box` is filled before it is compared.
  if (gdi::GetRgnBox(s.rgn, &box) != ModelType(s.model) || !(box == s.model.bounds()))
    Fail("GetRgnBox", i, s);
}

// A model moved by (dx, dy); false when it would leave the window.
bool Moved(const Bitmap& m, int dx, int dy, Bitmap& out) {
  const gdi::RECT b = m.bounds();
  // Right and bottom are exclusive: bounds ending at 45 may move by 3 to reach 48, but not by 4.
  if (!m.empty() &&
      (b.left + dx < kX0 || b.top + dy < kY0 || b.right + dx > kX0 + kSize || b.bottom + dy > kY0 + kSize))
    return false;
  // `out` is blanked before `m` is read, so the two must be different bitmaps.
  out = Bitmap(kX0, kY0, kSize, kSize);
  for (int y = kY0; y < kY0 + kSize; ++y)
    for (int x = kX0; x < kX0 + kSize; ++x)
      if (m.get(x, y)) out.set(x + dx, y + dy);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t before = gdi::LiveObjectCount();
  Input in{data, size};
  Slot slots[kSlots];
  for (Slot& s : slots) s.rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const int op = in.byte() % 10;
    const int d = in.byte() % kSlots, a = in.byte() % kSlots, b = in.byte() % kSlots;
    Slot& s = slots[d];
    switch (op) {
      case 0:
      case 1: {  // a new shape replaces the slot
        // Declarators are evaluated in order, so the same input bytes give the same edges with any
        // compiler.
        const int l = in.coord(), t = in.coord(), r = in.coord(), bt = in.coord();
        gdi::HRGN n = nullptr;
        Bitmap m(kX0, kY0, kSize, kSize);
        const int kind = in.byte() % 3;
        if (kind == 0) {
          n = gdi::CreateRectRgn(l, t, r, bt);
          m.addRect({l, t, r, bt});
        } else if (kind == 1) {
          n = gdi::CreateEllipticRgn(l, t, r, bt);
          // The region call gets the corners as read, while the model gets them sorted, so l = 10,
          // r = 3 must give the same ellipse as 3 and 10.
          m = region_model::EllipseModel(std::min(l, r), std::min(t, bt), std::max(l, r), std::max(t, bt),
                                         kX0, kY0, kSize, kSize);
        } else {
          // Corner sizes run from -20 to 19, which takes in zero, negative ones and ones larger
          // than the shape.
          const int ew = in.byte() % 40 - 20, eh = in.byte() % 40 - 20;
          n = gdi::CreateRoundRectRgn(l, t, r, bt, ew, eh);
          m = region_model::RoundRectModel(std::min(l, r), std::min(t, bt), std::max(l, r), std::max(t, bt),
                                           ew, eh, kX0, kY0, kSize, kSize);
        }
        gdi::DeleteObject(s.rgn);
        s.rgn = n;
        s.model = m;
        break;
      }
      case 2:
      case 3:
      case 4:
      case 5: {  // combine, operands and destination possibly the same region
        const int mode = 1 + in.byte() % 5;
        // Copies taken before the call: `d` may equal `a` or `b`, and the expected result must
        // come from the operands as they were.
        const Bitmap ma = slots[a].model, mb = slots[b].model;
        const int type = gdi::CombineRgn(s.rgn, slots[a].rgn, slots[b].rgn, mode);
        s.model = ma.combine(mb, [mode](bool x, bool y) {
          switch (mode) {
            case gdi::RGN_AND:
              return x && y;
            case gdi::RGN_OR:
              return x || y;
            case gdi::RGN_XOR:
              return x != y;
            case gdi::RGN_DIFF:
              return x && !y;
            default:
              return x;
          }
        });
        if (type != ModelType(s.model)) Fail("CombineRgn result type", d, s);
        break;
      }
      case 6: {  // offset, within the model's window
        const int dx = in.byte() % 17 - 8, dy = in.byte() % 17 - 8;
        Bitmap m(kX0, kY0, kSize, kSize);
        // A refused move leaves both region and model as they were. Moving only the region would
        // push pixels where the model cannot hold them.
        if (!Moved(s.model, dx, dy, m)) break;
        const int type = gdi::OffsetRgn(s.rgn, dx, dy);
        s.model = m;
        if (type != ModelType(s.model)) Fail("OffsetRgn result type", d, s);
        break;
      }
      case 7: {  // copy through the region data
        const gdi::DWORD n = gdi::GetRegionData(slots[a].rgn, 0, nullptr);
        std::vector<unsigned char> buf(n);
        if (gdi::GetRegionData(slots[a].rgn, n, reinterpret_cast<gdi::RGNDATA*>(buf.data())) != n)
          Fail("GetRegionData", a, slots[a]);
        gdi::HRGN copy = gdi::ExtCreateRegion(nullptr, n, reinterpret_cast<gdi::RGNDATA*>(buf.data()));
        if (!copy) Fail("ExtCreateRegion refused its own data", a, slots[a]);
        // The new region and the model's copy both exist before the slot's region is deleted,
        // since `a` may be the same slot as `d`.
        const Bitmap m = slots[a].model;
        gdi::DeleteObject(s.rgn);
        s.rgn = copy;
        s.model = m;
        break;
      }
      case 8: {  // queries
        const int x = in.coord(), y = in.coord();
        if (gdi::PtInRegion(s.rgn, x, y) != s.model.get(x, y)) Fail("PtInRegion", d, s);
        // A braced list is evaluated left to right, unlike function arguments, so these four reads
        // have a fixed order.
        const gdi::RECT q{in.coord(), in.coord(), in.coord(), in.coord()};
        Bitmap qm(kX0, kY0, kSize, kSize);
        qm.addRect(q);
        const bool want = !qm.combine(s.model, [](bool u, bool v) { return u && v; }).empty();
        if (gdi::RectInRegion(s.rgn, &q) != want) Fail("RectInRegion", d, s);
        if (gdi::EqualRgn(s.rgn, slots[a].rgn) != (s.model == slots[a].model)) Fail("EqualRgn", d, s);
        break;
      }
      case 9: {
        const int l = in.coord(), t = in.coord(), r = in.coord(), bt = in.coord();
        gdi::SetRectRgn(s.rgn, l, t, r, bt);
        s.model = Bitmap(kX0, kY0, kSize, kSize);
        s.model.addRect({l, t, r, bt});
        break;
      }
    }
    // All slots are checked, not just `d`, so an operation that disturbs an operand or an
    // unrelated region is noticed at the step that did it.
    for (int i = 0; i < kSlots; ++i) Check(i, slots[i]);
  }
  for (Slot& s : slots) gdi::DeleteObject(s.rgn);
  if (gdi::LiveObjectCount() != before) {
    std::fprintf(stderr, "fuzz_region_ops: regions leaked\n");
    std::abort();
  }
  return 0;
}
