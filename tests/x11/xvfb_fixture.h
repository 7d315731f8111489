// A private X server for end-to-end tests, and a second connection to it that reads back what
// the program under test made of its windows: pixels of the root window, window trees, map
// states and shapes. Also a child process runner for the demo program itself.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "nimbhint/gdi.h"
#include "xvfb_server.h"

struct _XDisplay;  // Xlib's Display

namespace x11test {

using xvfbtest::InPath;
using xvfbtest::kSafetyNetMs;
using xvfbtest::NowMs;
using xvfbtest::PathOf;
using xvfbtest::StopChild;
using xvfbtest::Xvfb;

// The test's own connection to the server: what an onlooker sees. Xlib stays inside
// xvfb_fixture.cpp, since its macros (Button5, None, True, ...) clash with the program's names.
using XWindow = unsigned long;
enum class ShapeKind { Bounding, Input };
struct WindowInfo {
  int x = 0, y = 0, width = 0, height = 0;
  bool overrideRedirect = false;
  bool viewable = false;
  int depth = 0;  // of the window's visual: 32 for an ARGB window
};

class Probe {
 public:
  explicit Probe(const std::string& display);
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe();
  bool ok() const { return dpy_ != nullptr; }

  // Waits until done() holds, looking again after each event this connection receives: the
  // root's children created, mapped, moved, reparented and destroyed, the properties of the root
  // and of every window it met that way, selection owners it watches, and after `fd` (a child's
  // pidfd, -1 for none) becomes readable. False once kSafetyNetMs passed; Seen() then tells what
  // came meanwhile.
  bool Await(const std::function<bool()>& done, int fd = -1);
  // The latest events, one a line, for a failure message.
  std::string Seen() const;
  // Reads the events that came so far without waiting.
  void Drain();
  // Events of w's own (map state, configuration, properties) wake Await from now on.
  void Watch(XWindow w);
  // A change of the selection's owner wakes Await (XFixes).
  void WatchSelection(const std::string& selection);

  // The root window's pixels in `box` (0x00RRGGBB, the 24-bit TrueColor visual of Xvfb). The
  // server's software cursor is never part of the image. Empty when the box is.
  gdi::Surface Grab(gdi::RECT box) const;
  gdi::Surface GrabScreen() const;

  std::vector<XWindow> TopLevels() const;  // the root's children, bottom first
  std::string Name(XWindow w) const;       // WM_NAME
  // A window by its WM_NAME: a child of the root, or one level further down, inside a window
  // manager's frame.
  XWindow FindNamed(const std::string& name) const;
  // Info's x and y are relative to the parent (a window manager's frame); this is the window's
  // place on the screen.
  gdi::RECT RootBox(XWindow w) const;
  // The child of the root that holds w (its frame under a window manager, else w itself).
  XWindow TopLevelOf(XWindow w) const;
  std::optional<WindowInfo> Info(XWindow w) const;

  // Properties a window manager and its clients exchange: atom names of an ATOM list, window ids
  // of a WINDOW list, CARDINALs; empty when the property is missing.
  std::vector<std::string> AtomNames(XWindow w, const char* property) const;
  std::vector<unsigned long> Cardinals(XWindow w, const char* property, const char* type) const;
  XWindow Root() const { return root_; }
  XWindow TransientFor(XWindow w) const;
  bool Iconic(XWindow w) const;  // WM_STATE says IconicState
  // Writes the root window's RESOURCE_MANAGER property, as xrdb does.
  void SetResources(const std::string& text) const;
  // Asks the window manager (EWMH client messages to the root) to close, activate or iconify w.
  void RequestClose(XWindow w) const;
  void RequestActivate(XWindow w) const;
  void RequestIconify(XWindow w) const;
  // A plain managed window of another program (this connection), shown at (x, y); 0 on failure.
  XWindow CreateOtherWindow(const std::string& name, int x, int y, int width, int height) const;
  bool Viewable(XWindow w) const {
    auto a = Info(w);
    return a && a->viewable;
  }
  // The override-redirect window whose box on the screen is `box`, mapped or not; 0 when none.
  XWindow FindPopupAt(const gdi::RECT& box) const;
  std::vector<gdi::RECT> Shape(XWindow w, ShapeKind kind) const;
  // What a window manager sends when the user closes a window.
  void SendDeleteWindow(XWindow w) const;
  // Destroys another client's window, as a tool or a crashing window manager may.
  void DestroyWindow(XWindow w) const;
  // Whether some client owns the selection (a compositing manager owns _NET_WM_CM_S0).
  bool SelectionOwned(const std::string& selection) const;
  // Acts as the screen's XSETTINGS manager publishing Net/EnableAnimations = on.
  void PublishAnimations(bool on);
  // A window's _NET_WM_WINDOW_OPACITY; nullopt when it has none (fully opaque).
  std::optional<unsigned long> Opacity(XWindow w) const;

 private:
  void Note(const std::string& line);

  ::_XDisplay* dpy_ = nullptr;
  XWindow root_ = 0;
  XWindow settingsOwner_ = 0;
  int fixesEventBase_ = -1;  // -1: the server has no XFixes
  std::deque<std::string> seen_;
};

// A program run on the test's display, its stderr kept in a file for the failure message. Its end
// is awaited on a pidfd, which becomes readable when the program ends.
class ChildProgram {
 public:
  ChildProgram() = default;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() {
    StopChild(pid_);
    if (exitFd_ >= 0) close(exitFd_);
    if (!errPath_.empty()) unlink(errPath_.c_str());
  }

  bool Start(const std::string& path, const std::string& display) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbhint-x11-stderr-XXXXXX").string();
    const int errFd = mkstemp(tmpl.data());
    if (errFd < 0) return false;
    errPath_ = tmpl;
    pid_ = fork();
    if (pid_ < 0) {
      close(errFd);
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(errFd, 2);
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
      }
      setenv("DISPLAY", display.c_str(), 1);
      setenv("NIMBHINT_BACKEND", "x11", 1);
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(errFd);
    exitFd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    return exitFd_ >= 0;
  }

  // Readable once the program ended; for Probe::Await.
  int ExitFd() const { return exitFd_; }

  // The exit status once the program ended; nullopt while it still runs. A program killed by a
  // signal reports 128 + the signal number.
  std::optional<int> Exited() {
    if (pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  // Waits for the program's end; nullopt when it still runs after kSafetyNetMs.
  std::optional<int> WaitExit() {
    if (pid_ > 0) {
      pollfd p{exitFd_, POLLIN, 0};
      const std::uint64_t end = NowMs() + kSafetyNetMs;
      for (std::uint64_t now = NowMs(); now < end && poll(&p, 1, int(end - now)) <= 0; now = NowMs()) {
      }
    }
    return Exited();
  }

  std::string Stderr() const {
    std::ifstream in(errPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  int exitFd_ = -1;
  std::optional<int> status_;
  std::string errPath_;
};

inline std::string RectsText(const std::vector<gdi::RECT>& v) {
  std::ostringstream o;
  o << "{";
  for (const gdi::RECT& r : v)
    o << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "},";
  o << "}";
  return o.str();
}

}  // namespace x11test
