// A real stacking window manager (Openbox) on a test's own server: started after the server,
// ready once it owns the screen's WM_S0 selection, has announced itself on the root window
// (_NET_SUPPORTING_WM_CHECK) and has taken over a window of the probe's that was shown before it
// started; stopped with the test and killed with the test process if that one crashes.
//
// Openbox takes over the windows already shown at the end of its start-up, and a window mapped
// while it still starts up may be left unmapped for good; once that first window is framed, it
// runs its event loop, and every window mapped later is framed and shown.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include "xvfb_fixture.h"

namespace x11test {

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { Stop(); }

  static bool Installed() { return InPath("openbox"); }

  bool Start(const std::string& display, Probe& probe, std::string* why) {
    probe.WatchSelection("WM_S0");
    const XWindow test = probe.CreateOtherWindow("window manager check", 0, 0, 50, 50);
    if (!test) {
      *why = "cannot make a window on " + display;
      return false;
    }
    probe.Watch(test);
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
    exitFd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    if (exitFd_ < 0) {
      *why = "pidfd_open failed";
      probe.DestroyWindow(test);
      Stop();
      return false;
    }
    bool ended = false;
    const auto endedNow = [&] { return ended = ended || waitpid(pid_, nullptr, WNOHANG) == pid_; };
    const bool announced = probe.Await(
        [&] {
          return endedNow() || (probe.SelectionOwned("WM_S0") &&
                                !probe.Cardinals(probe.Root(), "_NET_SUPPORTING_WM_CHECK", "WINDOW").empty());
        },
        exitFd_);
    if (ended) pid_ = -1;
    if (!announced || ended) {
      *why = std::string(ended ? "openbox ended" : "openbox did not take the screen") + " on " + display +
             "; " + probe.Seen();
      probe.DestroyWindow(test);
      Stop();
      return false;
    }
    const bool managed = probe.Await(
        [&] {
          if (endedNow()) return true;
          const auto state = probe.Cardinals(test, "WM_STATE", "WM_STATE");
          return probe.TopLevelOf(test) != test && probe.Viewable(test) && !state.empty() &&
                 state[0] == 1;  // NormalState
        },
        exitFd_);
    if (ended) pid_ = -1;
    probe.DestroyWindow(test);
    if (managed && !ended) return true;
    *why = std::string(ended ? "openbox ended" : "openbox did not take over the window shown before it") +
           " on " + display + "; " + probe.Seen();
    Stop();
    return false;
  }

  void Stop() {
    StopChild(pid_);
    if (exitFd_ >= 0) close(exitFd_);
    exitFd_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int exitFd_ = -1;
};

}  // namespace x11test
