// The README shows examples/hello as it is: a reader who copies the snippet gets the program that
// the build checks.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Readme, ShowsTheHelloExampleAsItIs) {
  const std::string readme = Slurp(std::string(NIMBHINT_SOURCE_DIR) + "/README.md");
  const std::string hello = Slurp(std::string(NIMBHINT_SOURCE_DIR) + "/examples/hello/main.cpp");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(hello.empty());
  EXPECT_NE(readme.find("```cpp\n" + hello + "```\n"), std::string::npos)
      << "README.md does not hold examples/hello/main.cpp verbatim in a ```cpp block";
}

}  // namespace
