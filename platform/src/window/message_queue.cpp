// The message queue: posted messages, input, WM_QUIT, timers that are due and WM_PAINT, in that
// order; sending and dispatching; the default window procedure.
#include <algorithm>

#include "window/desktop_impl.h"

namespace gdi {

bool Desktop::Impl::MatchWindow(HWND mh, HWND filter) const {
  if (!filter) return true;
  // A filter of -1 picks only messages that belong to no window.
  if (filter == reinterpret_cast<HWND>(-1)) return mh == nullptr;
  if (mh == filter) return true;
  Window* f = Get(filter);
  Window* w = Get(mh);
  // A window filter also takes messages for the windows beneath it in the tree.
  return f && w && IsSelfOrDescendant(f, w);
}

// Takes the oldest message that passes both filters. Those passed over stay queued in their order,
// so a later call with a wider filter still finds them.
bool Desktop::Impl::TakeFrom(std::deque<MSG>& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!MatchWindow(it->hwnd, filter) || !MatchRange(it->message, first, last)) continue;
    *out = *it;
    // Erasing invalidates the iterator, which is harmless only because the function returns at
    // once.
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

// A parent is reported before its children, and children from the bottom of the z-order up, since
// the front of the list is the top. A hidden window hides its whole subtree from the search.
Window* Desktop::Impl::FindPaint(Window* w, HWND filter) const {
  if (!w->visible) return nullptr;
  if (!w->update.empty() && MatchWindow(w->handle, filter)) return w;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Window* p = FindPaint(*it, filter)) return p;
  return nullptr;
}

bool Desktop::Impl::TimerMatches(const Timer& t, HWND filter, UINT first, UINT last) const {
  return MatchRange(WM_TIMER, first, last) && MatchWindow(t.hwnd, filter);
}

bool Desktop::Impl::Peek(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  if (TakeFrom(posted, out, filter, first, last, remove)) return true;
  if (TakeFrom(input, out, filter, first, last, remove)) return true;
  // Quit is a flag and not a queued message, so messages posted even after PostQuitMessage are
  // delivered first, provided they pass the filter.
  if (quit && MatchRange(WM_QUIT, first, last)) {
    *out = MakeMsg(nullptr, WM_QUIT, WPARAM(quitCode), 0);
    if (remove) quit = false;
    return true;
  }
  const std::uint64_t now = d.clock().NowMs();
  Timer* due = nullptr;
  // The timer longest overdue wins, and on a tie the one earlier in the list.
  for (Timer& t : timers)
    if (t.due <= now && TimerMatches(t, filter, first, last) && (!due || t.due < due->due)) due = &t;
  if (due) {
    *out = MakeMsg(due->hwnd, WM_TIMER, due->id, 0);
    // The next period counts from now, so missed ticks are not made up. With elapse 50 and due
    // 100, retrieval at 230 sets the next due time to 280.
    if (remove) due->due = now + due->elapse;
    return true;
  }
  // WM_PAINT is made up from the update regions and never removed here, whatever the remove
  // argument says. It comes back on each call until the window's update region is emptied.
  if (MatchRange(WM_PAINT, first, last)) {
    for (Window* t : topLevels)
      if (Window* p = FindPaint(t, filter)) {
        *out = MakeMsg(p->handle, WM_PAINT, 0, 0);
        return true;
      }
  }
  return false;
}

// Uses the same filter as Peek, so a wait is not cut short by a timer that the caller's filter
// would reject. Empty when no timer matches.
std::optional<std::uint64_t> Desktop::Impl::NextDeadline(HWND filter, UINT first, UINT last) const {
  std::optional<std::uint64_t> next;
  for (const Timer& t : timers)
    if (TimerMatches(t, filter, first, last) && (!next || t.due < *next)) next = t.due;
  return next;
}

bool Desktop::PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd && !impl_->Get(hwnd)) return false;
  impl_->posted.push_back(impl_->MakeMsg(hwnd, msg, wp, lp));
  return true;
}

void Desktop::PostQuitMessage(int exitCode) {
  impl_->quit = true;
  impl_->quitCode = exitCode;
}

// A null msg is replaced by a local one, so a caller can test for a message, or discard it,
// without receiving it.
bool Desktop::PeekMessageA(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  MSG local;
  return impl_->Peek(msg ? msg : &local, filter, first, last, (remove & PM_REMOVE) != 0);
}

// Blocks until a message passes the filter. Each round tries the queues, then the idle hook, and
// only then waits on the backend.
bool Desktop::GetMessageA(MSG* msg, HWND filter, UINT first, UINT last) {
  MSG local;
  if (!msg) msg = &local;
  for (;;) {
    if (impl_->Peek(msg, filter, first, last, true)) return msg->message != WM_QUIT;
    if (impl_->idleHook) {
      auto hook = impl_->idleHook;  // the hook may replace itself
      if (hook()) continue;
      // The hook may have queued something even though it returned false, so the queues are tried
      // once more before blocking.
      if (impl_->Peek(msg, filter, first, last, true)) return msg->message != WM_QUIT;
    }
    // A failed wait means no more events will be awaited; the caller gets WM_QUIT with code -1,
    // which ends an ordinary message loop.
    if (!backend_->WaitForEvents(impl_->NextDeadline(filter, first, last))) {
      *msg = impl_->MakeMsg(nullptr, WM_QUIT, WPARAM(-1), 0);
      return false;
    }
  }
}

LRESULT Desktop::DispatchMessageA(const MSG* msg) {
  // Messages without a window, such as those of thread timers, have no procedure to go to.
  if (!msg || !msg->hwnd) return 0;
  return impl_->Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

std::uintptr_t Desktop::SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs) {
  Impl& m = *impl_;
  // Zero is the failure result, so a window timer may not use it as its id.
  if (hwnd && (!m.Get(hwnd) || id == 0)) return 0;
  const UINT elapse = std::max(elapseMs, kTimerMinimumMs);
  const std::uint64_t due = clock_.NowMs() + elapse;
  if (!hwnd) {
    // Thread timers get a fresh id unless an existing one is named.
    auto it = std::find_if(m.timers.begin(), m.timers.end(),
                           [&](const Timer& t) { return !t.hwnd && t.id == id && id != 0; });
    if (it != m.timers.end()) {
      it->elapse = elapse;
      it->due = due;
      return id;
    }
    std::uintptr_t fresh;
    // The counter can wrap to zero or reach an id still in use, so both are skipped.
    do {
      fresh = m.nextThreadTimer++;
    } while (fresh == 0 || std::any_of(m.timers.begin(), m.timers.end(),
                                       [&](const Timer& t) { return !t.hwnd && t.id == fresh; }));
    m.timers.push_back({nullptr, fresh, elapse, due});
    return fresh;
  }
  auto it = std::find_if(m.timers.begin(), m.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != m.timers.end()) {
    it->elapse = elapse;
    it->due = due;
  } else {
    m.timers.push_back({hwnd, id, elapse, due});
  }
  return id;
}

bool Desktop::KillTimer(HWND hwnd, std::uintptr_t id) {
  auto& t = impl_->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return false;
  t.erase(it);
  // A WM_TIMER already retrieved but not yet dispatched is harmless; none is queued.
  return true;
}

void Desktop::SetIdleHook(std::function<bool()> hook) {
  impl_->idleHook = std::move(hook);
}

void Desktop::BroadcastSettingChange() {
  // TopLevelWindows returns a list of its own, and the messages are only queued, so no window
  // procedure runs during the loop.
  for (HWND h : TopLevelWindows()) PostMessageA(h, WM_SETTINGCHANGE, 0, 0);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  Found f = Find(hwnd);
  if (!f) return 0;
  switch (msg) {
    case WM_PAINT: {
      // Peek reports WM_PAINT for as long as the update region is not empty, so a window that
      // draws nothing must still go through the paint pair.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      f.m->DestroyWindowImpl(hwnd);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lp);
      std::string t = text ? text : "";
      // SetWindowTextA stores the title before it sends WM_SETTEXT, so the text is equal here and
      // the backend is not told twice. A WM_SETTEXT sent directly does the storing here.
      if (t != f.w->title) {
        f.w->title = std::move(t);
        if (f.w->topLevel()) f.w->desktop->backend().WindowTitleChanged(hwnd);
      }
      return 1;
    }
    case WM_ERASEBKGND:
      return 0;
    default:
      return 0;
  }
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Calls through to Send at once without touching the queues; an unknown window yields 0.
  Found f = Find(hwnd);
  return f ? f.m->Send(hwnd, msg, wp, lp) : 0;
}

}  // namespace gdi
