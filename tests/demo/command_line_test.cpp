// The built programs' command lines: help, version and unknown options, as a user types them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "nimbhint/version.h"

namespace {

// Starts the built programs through the shell and judges them by exit status, printed text and,
// for the font test, the pictures they write. RunProgram carries out one command and returns its
// result in this struct. Built is asked beforehand, so that a program left out of the build leads
// to a skip and not to a failure. Slurp fetches whole pictures for a comparison byte by byte.
struct ProgramRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// A status of -1 means that popen failed or the shell did not exit normally. No program can exit
// with it, so it matches no expected status.
ProgramRun RunProgram(const std::string& command) {
  ProgramRun r;
  // popen reads standard output only, hence the redirection. It stands at the end of the command
  // and so applies to the program named last.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // The pipe has been read to its end by now; a program blocked on a full pipe would never let
  // pclose return. The raw value is a wait status, from which the macros take the exit code.
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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
  // Each text need only occur somewhere in the output. The line break in the --frobnicate row also
  // demands that the usage follows the error directly.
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
  std::string notBuilt;
  for (const Case& c : cases) {
    const std::string program = std::string(NIMBHINT_BINARY_DIR) + "/" + c.program;
    SCOPED_TRACE(program + " " + c.args);
    if (!Built(program)) {
      // The loop goes on, so the programs that were built are still tested; the skip at the end
      // names the others.
      notBuilt += " " + program;
      continue;
    }
    // Without DISPLAY these command lines must be answered before any window is needed.
    const ProgramRun r = RunProgram("env -u DISPLAY " + program + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  if (!notBuilt.empty())
    GTEST_SKIP() << "not built (the examples need NIMBHINT_BUILD_EXAMPLES=ON):" << notBuilt;
}

}  // namespace

namespace {

// NIMBHINT_FONTCONFIG names the configuration instead of the built-in one: a configuration with
// only the monospaced face draws other letters; one that cannot be read is reported and the
// built-in one used, with the same letters as without the variable.
TEST(CommandLine, FontConfigurationFromTheEnvironment) {
  const std::string render = std::string(NIMBHINT_BINARY_DIR) + "/examples/render/render";
  if (!Built(render)) GTEST_SKIP() << render << " is not built (NIMBHINT_BUILD_EXAMPLES=OFF)";
  const std::string dir = std::string(NIMBHINT_BINARY_DIR) + "/command_line_test";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  {
    // The block closes the stream, so the file is complete before a program reads it.
    std::ofstream conf(dir + "/mono.conf");
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/liberation</dir>\n"
            "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
            "  <cachedir prefix=\"xdg\">nimbhint/fontconfig</cachedir>\n"
            "  <selectfont><rejectfont><glob>*Sans*</glob><glob>*Serif*</glob></rejectfont></selectfont>\n"
            "</fontconfig>\n";
  }
  // Shape and size stay the same in each run, so a difference between pictures comes from the
  // configuration. The env text goes in front of the command, either as an env call or as a plain
  // assignment.
  auto draw = [&](const std::string& env, const std::string& png) {
    return RunProgram(env + " " + render + " --shape skRectangle --size 14 --output " + dir + "/" + png);
  };
  const ProgramRun builtIn = draw("env -u NIMBHINT_FONTCONFIG", "builtin.png");
  ASSERT_EQ(builtIn.status, 0) << builtIn.output;
  // Empty output shows that no configuration warning was printed.
  EXPECT_EQ(builtIn.output, "");
  const ProgramRun mono = draw("NIMBHINT_FONTCONFIG=" + dir + "/mono.conf", "mono.png");
  ASSERT_EQ(mono.status, 0) << mono.output;
  EXPECT_EQ(mono.output, "");
  const ProgramRun missing = draw("NIMBHINT_FONTCONFIG=/nonexistent/fonts.conf", "missing.png");
  ASSERT_EQ(missing.status, 0) << missing.output;
  EXPECT_NE(missing.output.find("/nonexistent/fonts.conf: cannot be read"), std::string::npos)
      << missing.output;

  const std::string a = Slurp(dir + "/builtin.png"), b = Slurp(dir + "/mono.png"),
                    c = Slurp(dir + "/missing.png");
  // Two missing files would compare equal below, so the first picture must have content.
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b) << "the monospaced configuration drew the same picture";
  EXPECT_EQ(a, c) << "the fallback to the built-in configuration drew another picture";
}

}  // namespace
