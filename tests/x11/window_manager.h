// A real stacking window manager (Openbox) on a test's own server: started after the server,
// ready once it announces itself on the root window (_NET_SUPPORTING_WM_CHECK), stopped with the
// test and killed with the test process if that one crashes.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "xvfb_fixture.h"

namespace x11test {

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { Stop(); }

  static bool Installed() { return InPath("openbox"); }

  bool Start(const std::string& display, const Probe& probe, std::string* why) {
    pid_ = fork();
    if (pid_ < 0) {
      *why = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      setenv("DISPLAY", display.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Openbox announces itself before it manages new windows; a window of the probe's, framed
    // and shown, says it does.
    const std::uint64_t until = NowMs() + 10000;
    while (NowMs() < until && probe.Cardinals(probe.Root(), "_NET_SUPPORTING_WM_CHECK", "WINDOW").empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A window mapped while it still starts up may be left unmapped; then another is tried.
    bool managed = false;
    while (NowMs() < until && !managed) {
      const XWindow test = probe.CreateOtherWindow("window manager check", 0, 0, 50, 50);
      if (!test) break;
      const std::uint64_t tryUntil = std::min(until, NowMs() + 300);
      while (NowMs() < tryUntil && !managed) {
        managed = probe.TopLevelOf(test) != test && probe.Viewable(test);
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      probe.DestroyWindow(test);
    }
    if (managed) return true;
    *why = "openbox did not take over a new window on " + display + " within 10 s";
    Stop();
    return false;
  }

  void Stop() { StopChild(pid_); }

 private:
  pid_t pid_ = -1;
};

}  // namespace x11test
