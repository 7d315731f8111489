// The XSETTINGS protocol's settings block (the _XSETTINGS_SETTINGS property that the manager of
// the _XSETTINGS_S<screen> selection publishes), read without the X server so it can be tested.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace gdi::detail {

// The integer setting `name` of a settings block; nullopt when the block has no such integer or
// is malformed (too short, counts that run past its end).
std::optional<std::int32_t> XSettingsInteger(std::span<const std::uint8_t> block, std::string_view name);

}  // namespace gdi::detail
