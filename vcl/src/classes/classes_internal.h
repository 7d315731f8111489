// What the base classes and the string lists share inside the library.
#pragma once

namespace vcl::detail {

// Raises EListError for an index outside a list (components of an owner, strings of a list).
[[noreturn]] void ListIndexError(int i);

}  // namespace vcl::detail
