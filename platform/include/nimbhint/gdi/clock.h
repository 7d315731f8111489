// Time sources for timers, message times and hint pauses. Tests and scripted runs use ManualClock.
#pragma once
#include <cstdint>

namespace gdi {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() const = 0;
  // Returns once the clock reads at least ms: a real clock sleeps, a manual one jumps there.
  virtual void WaitUntil(std::uint64_t ms) = 0;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t start = 0) : now_(start) {}
  std::uint64_t NowMs() const override { return now_; }
  void WaitUntil(std::uint64_t ms) override {
    if (now_ < ms) now_ = ms;
  }
  void Advance(std::uint64_t ms) { now_ += ms; }
  void Set(std::uint64_t ms) { now_ = ms; }

 private:
  std::uint64_t now_;
};

class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
  void WaitUntil(std::uint64_t ms) override;
};

}  // namespace gdi
