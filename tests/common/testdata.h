// Where the public test suites are: $NIMBHINT_TESTDATA_DIR when set, else the folder the build
// was configured with (CMake variable NIMBHINT_TESTDATA_DIR, by default ../shared/testdata beside
// the source tree). Tests that need a suite skip with SuiteMissing() when it is not there.
#pragma once
#include <cstdlib>
#include <string>

namespace testdata {

inline std::string Dir() {
  const char* env = std::getenv("NIMBHINT_TESTDATA_DIR");
  return env && *env ? env : NIMBHINT_TESTDATA_DIR;
}

// The skip message; scripts/test gathers these lines into its summary.
inline std::string SuiteMissing(const std::string& suite, const std::string& where) {
  return "test data absent: " + suite + " not found at " + where +
         " (set NIMBHINT_TESTDATA_DIR to a copy of the test data)";
}

}  // namespace testdata
