// A pixman region owned by value, for code that builds and combines clip and update areas.
#pragma once
#include <pixman.h>
#include <cstddef>
#include <vector>
#include "nimbhint/gdi/types.h"

namespace gdi::detail {

// Owns one pixman region and ties its storage to the object's lifetime: construction initialises
// it, copying duplicates the rectangles and destruction frees them. The set operations work in
// place on this region and leave the work to pixman. A RECT operand is first turned into a
// temporary region, so an empty or inverted one adds nothing to a union and empties an
// intersection. Code that needs pixman directly borrows the struct through get() and must not
// finalise it, because the destructor does.
class Rgn {
 public:
  Rgn() { pixman_region32_init(&r_); }
  explicit Rgn(const RECT& rc) {
    if (rc.right > rc.left && rc.bottom > rc.top)
      pixman_region32_init_rect(&r_, rc.left, rc.top, unsigned(rc.right - rc.left),
                                unsigned(rc.bottom - rc.top));
    else
      pixman_region32_init(&r_);
  }
  explicit Rgn(const pixman_box32_t& b) {
    pixman_region32_init(&r_);
    SetBox(b);
  }
  explicit Rgn(const pixman_region32_t& src) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &src);
  }
  Rgn(const Rgn& o) : Rgn(o.r_) {}
  Rgn& operator=(const Rgn& o) {
    if (this != &o) pixman_region32_copy(&r_, &o.r_);
    return *this;
  }
  // A move hands over the rectangles; the source is left empty.
  Rgn(Rgn&& o) noexcept : r_(o.r_) { pixman_region32_init(&o.r_); }
  Rgn& operator=(Rgn&& o) noexcept {
    if (this != &o) {
      pixman_region32_fini(&r_);
      // The struct holds a pointer to its rectangle storage, so this plain copy passes ownership.
      // Without re-initialising o, both destructors would free the same block.
      r_ = o.r_;
      pixman_region32_init(&o.r_);
    }
    return *this;
  }
  ~Rgn() { pixman_region32_fini(&r_); }

  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }
  bool empty() const { return !pixman_region32_not_empty(&r_); }
  void clear() { pixman_region32_clear(&r_); }
  // Replaces the contents by one box (nothing for an empty box).
  void SetBox(const pixman_box32_t& b) {
    if (b.x1 >= b.x2 || b.y1 >= b.y2)
      pixman_region32_clear(&r_);
    else
      pixman_region32_reset(&r_, &b);
  }
  void unite(const Rgn& o) { pixman_region32_union(&r_, &r_, &o.r_); }
  void unite(const RECT& rc) { unite(Rgn(rc)); }
  void intersect(const Rgn& o) { pixman_region32_intersect(&r_, &r_, &o.r_); }
  void intersect(const RECT& rc) { intersect(Rgn(rc)); }
  void subtract(const Rgn& o) { pixman_region32_subtract(&r_, &r_, &o.r_); }
  void offset(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  bool contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
  }
  RECT bounds() const {
    // An emptied pixman region can keep a position in its extents, so emptiness is tested first
    // and gives the all-zero rectangle.
    if (empty()) return {};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return {b->x1, b->y1, b->x2, b->y2};
  }
  std::vector<RECT> rects() const {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
    std::vector<RECT> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    return out;
  }

 private:
  pixman_region32_t r_;
};

}  // namespace gdi::detail
