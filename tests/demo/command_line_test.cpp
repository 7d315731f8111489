// The built programs' command lines: help, version and unknown options, as a user types them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdio>
#include <string>
#include "nimbhint/version.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

ProgramRun RunProgram(const std::string& command) {
  ProgramRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool Built(const std::string& program) {
  struct stat st {};
  return stat(program.c_str(), &st) == 0;
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  struct Case {
    const char* program;  // under the build directory
    const char* args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"demo/Project1", "--help", 0, "usage: Project1"},
      {"demo/Project1", "--version", 0, std::string("Project1 (nimbhint) ") + NIMBHINT_VERSION},
      {"demo/Project1", "--frobnicate", 2, "unknown option --frobnicate\nusage: Project1"},
      {"demo/Project1", "--gallery", 2, "usage: Project1"},
      {"examples/render/render", "--help", 0, "usage: render"},
      {"examples/render/render", "--shape skSquare", 2, "\"skSquare\" is not a shape kind"},
      {"examples/render/render", "--fill bkPicture", 2, "needs --picture"},
      {"examples/render/render", "--start-color purple", 2, "\"purple\" is not a colour"},
      {"examples/forms/forms", "/nonexistent/form.dfm", 1, "/nonexistent/form.dfm cannot be read"},
  };
  for (const Case& c : cases) {
    const std::string program = std::string(NIMBHINT_BINARY_DIR) + "/" + c.program;
    SCOPED_TRACE(program + " " + c.args);
    if (!Built(program)) {
      ADD_FAILURE() << "not built (the examples need NIMBHINT_BUILD_EXAMPLES=ON)";
      continue;
    }
    const ProgramRun r = RunProgram("env -u DISPLAY " + program + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

}  // namespace
