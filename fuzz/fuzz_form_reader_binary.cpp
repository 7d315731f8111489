// Arbitrary bytes as a binary form description (the signature is put in front when the input
// lacks it, so the fuzzer works on the objects): the reader and the converters must raise their
// errors and never crash, hang or leak; what they read must write back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "form_fuzz_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzforms::StartOnce();
  std::string input(reinterpret_cast<const char*>(data), size);
  if (!vcl::IsBinaryFormData(input)) input.insert(0, "TPF0");
  fuzzforms::Check(input, true);
  return 0;
}
