// Shared between the form reader and the form writer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "nimbhint/vcl/classes.h"

namespace vcl::streaming_detail {

// The stored-name check of TComponent's Name property, which the object header carries.
bool IsNameProp(const TPropInfo& prop);

}  // namespace vcl::streaming_detail
