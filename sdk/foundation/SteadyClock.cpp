/*
 * Reads seconds from an installed source or, without one, from the system clock that also counts
 * sleep where it exists.
 */
#include "sdk/foundation/SteadyClock.h"

#include <chrono>
#include <ctime>

namespace Tidepool {
namespace {

// A function-local static is built on first use, so timers constructed during static
// initialisation can already read the clock.
std::function<double()>& Source() {
  static std::function<double()> source;
  return source;
}

double SystemSeconds() {
#if defined(CLOCK_BOOTTIME)
  // Counts suspended time too, which CLOCK_MONOTONIC (steady_clock on Linux) does not.
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
#endif
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double SteadyClock::Seconds() { return Source() ? Source()() : SystemSeconds(); }

void SteadyClock::SetSource(std::function<double()> source) { Source() = std::move(source); }

}  // namespace Tidepool
