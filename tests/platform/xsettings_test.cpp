// The XSETTINGS block reader: integers found by name in either byte order, past strings and
// colours; malformed blocks give nothing rather than reading past their end.
#ifdef NIMBHINT_HAVE_X11
#include "backends/x11/xsettings.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gdi::detail {
namespace {

// Builds a settings block byte by byte and feeds it to XSettingsInteger, whole and damaged. Each
// chained call appends one setting through Head, which also rewrites the count in the header, so
// the bytes form a complete block after each call. Names and strings are zero-padded so that the
// next field starts at a multiple of four.
class Block {
 public:
  explicit Block(bool big) : big_(big) {
    bytes_ = {std::uint8_t(big ? 1 : 0), 0, 0, 0};
    U32(7);  // serial
    U32(0);  // count, patched by each setting
  }
  Block& Integer(const std::string& name, std::uint32_t v) { return Head(0, name).U32(v); }
  Block& String(const std::string& name, const std::string& v) {
    Head(1, name).U32(std::uint32_t(v.size()));
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    while (bytes_.size() % 4) bytes_.push_back(0);
    return *this;
  }
  Block& Colour(const std::string& name) {
    Head(2, name);
    bytes_.insert(bytes_.end(), 8, 0xAB);
    return *this;
  }
  // Returns a copy, so a chain on a temporary Block can end here and outlive it.
  std::vector<std::uint8_t> bytes() const { return bytes_; }

 private:
  Block& Head(std::uint8_t type, const std::string& name) {
    ++count_;
    // The count sits after the byte-order word and the serial, at offsets 8 to 11, and is
    // rewritten in the block's own byte order.
    for (int i = 0; i < 4; ++i) bytes_[8 + i] = Byte(count_, i, 4);
    bytes_.push_back(type);
    bytes_.push_back(0);
    U16(std::uint16_t(name.size()));
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    while (bytes_.size() % 4) bytes_.push_back(0);
    return U32(3);  // last change
  }
  std::uint8_t Byte(std::uint32_t v, int i, int n) const {
    // For 0x0102 in two bytes, big-endian shifts by 8 and then 0, giving 01 02; little-endian
    // gives 02 01.
    const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
    return std::uint8_t(v >> shift);
  }
  Block& U16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(Byte(v, i, 2));
    return *this;
  }
  Block& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(Byte(v, i, 4));
    return *this;
  }
  bool big_;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

TEST(XSettings, FindsIntegersPastOtherSettingsInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const auto b = Block(big)
                       .String("Net/ThemeName", "Adwaita")
                       .Colour("Gtk/Colour")
                       .Integer("Net/CursorBlink", 1)
                       .Integer("Net/EnableAnimations", 0)
                       .Integer("Xft/DPI", 98304)
                       .bytes();
    EXPECT_EQ(XSettingsInteger(b, "Net/EnableAnimations"), 0);
    EXPECT_EQ(XSettingsInteger(b, "Xft/DPI"), 98304);
    EXPECT_EQ(XSettingsInteger(b, "Net/CursorBlink"), 1);
    EXPECT_EQ(XSettingsInteger(b, "Net/ThemeName"), std::nullopt) << "a string is no integer";
    EXPECT_EQ(XSettingsInteger(b, "Net/Missing"), std::nullopt);
  }
}

TEST(XSettings, MalformedBlocksGiveNothing) {
  const auto good =
      Block(false).String("Net/ThemeName", "Adwaita").Integer("Net/EnableAnimations", 1).bytes();
  ASSERT_EQ(XSettingsInteger(good, "Net/EnableAnimations"), 1);
  // The wanted value is the last four of the 80 bytes, so no shorter prefix contains it whole.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    EXPECT_EQ(XSettingsInteger(cut, "Net/EnableAnimations"), std::nullopt) << "cut to " << n;
  }
  auto badOrder = good;
  badOrder[0] = 2;
  EXPECT_EQ(XSettingsInteger(badOrder, "Net/EnableAnimations"), std::nullopt);
  auto hugeName = good;
  hugeName[14] = 0xFF, hugeName[15] = 0xFF;  // the first setting's name length
  EXPECT_EQ(XSettingsInteger(hugeName, "Net/EnableAnimations"), std::nullopt);
  auto badType = good;
  // Offset 12 is the first setting's type. The type decides how long a value is, so an unknown one
  // hides where the next setting starts.
  badType[12] = 9;
  EXPECT_EQ(XSettingsInteger(badType, "Net/EnableAnimations"), std::nullopt);
  auto moreThanThere = good;
  // The low byte turns a count of 2 into 255. Asking for an absent name makes the reader pass both
  // real settings and meet the end.
  moreThanThere[8] = 0xFF;  // the count of settings
  EXPECT_EQ(XSettingsInteger(moreThanThere, "Net/Missing"), std::nullopt);
}

}  // namespace
}  // namespace gdi::detail
#endif
