// Arbitrary bytes as a text form description: the reader and the converters must raise their
// errors and never crash, hang or leak; what they read must write back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "form_fuzz_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzforms::StartOnce();
  fuzzforms::Check(std::string_view(reinterpret_cast<const char*>(data), size), false);
  return 0;
}
