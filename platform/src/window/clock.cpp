/*
 * Reads a steady clock in whole milliseconds and sleeps until a given reading, returning at once
 * when that time has already come.
 */
#include <chrono>
#include <thread>

#include "nimbhint/gdi/clock.h"

namespace gdi {

std::uint64_t SteadyClock::NowMs() const {
  using namespace std::chrono;
  return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::WaitUntil(std::uint64_t ms) {
  const std::uint64_t now = NowMs();
  if (now < ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

}  // namespace gdi
