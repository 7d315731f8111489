// A private X server for tests: Xvfb started on a display number of its own choosing, stopped
// (and reaped) when the test is done, and killed with the test process if that one crashes.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace xvfbtest {

// Where the program lies on the PATH; empty when nowhere.
inline std::string PathOf(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  return {};
}

inline bool InPath(const std::string& program) {
  return !PathOf(program).empty();
}

// How long a wait for the server, a window manager or a program may take before a test gives up:
// a safety net only, far beyond what any state takes to come about on a loaded machine. The waits
// end on the state they wait for.
constexpr int kSafetyNetMs = 120000;

inline std::uint64_t NowMs() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

// Stops the process (SIGTERM, then SIGKILL after a second) and reaps it.
inline void StopChild(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Xvfb picks a free display number and reports it through -displayfd, so tests running side by
// side never collide. The server dies with the test process, also when that one crashes.
class Xvfb {
 public:
  static constexpr int kWidth = 1280, kHeight = 800;
  struct Options {
    int width = kWidth, height = kHeight;
    int dpi = 0;  // the server's claimed density (-dpi); 0 leaves Xvfb's default
  };
  Xvfb() = default;
  explicit Xvfb(Options o) : options_(o) {}
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { Stop(); }

  bool Start(std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) {
      *why = "pipe failed";
      return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
      *why = "fork failed";
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      const std::string screen =
          std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
      const std::string dpi = std::to_string(options_.dpi);
      if (options_.dpi > 0)
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", dpi.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      else
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const std::uint64_t until = NowMs() + kSafetyNetMs;
    while (number.find('\n') == std::string::npos && NowMs() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, std::size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      *why = "Xvfb did not report a display number";
      Stop();
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void Stop() { StopChild(pid_); }
  // Ends the server at once, as a crash or a lost display would.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Stops the server's process where it stands, as a hung server; Kill still ends it.
  void Freeze() {
    if (pid_ <= 0) return;
    kill(pid_, SIGSTOP);
    waitpid(pid_, nullptr, WUNTRACED);
  }
  const std::string& display() const { return display_; }
  int width() const { return options_.width; }
  int height() const { return options_.height; }

 private:
  Options options_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace xvfbtest
