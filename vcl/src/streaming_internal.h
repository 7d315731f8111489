// Shared between the form reader and the form writer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "nimbhint/vcl/classes.h"

namespace vcl::streaming_detail {

// Character set identifiers of fonts (DEFAULT_CHARSET = 1).
bool CharsetToIdent(std::int64_t value, std::string& ident);
bool IdentToCharset(std::string_view ident, std::int64_t& value);

// Identifier mapping of an Integer property: its own hooks, else the character set names for a
// property called Charset.
bool IntToIdent(const TPropInfo& prop, std::int64_t value, std::string& ident);
bool IdentToInt(const TPropInfo& prop, std::string_view ident, std::int64_t& value);

// The stored-name check of TComponent's Name property, which the object header carries.
bool IsNameProp(const TPropInfo& prop);

}  // namespace vcl::streaming_detail
