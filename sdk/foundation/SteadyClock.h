// A clock for idle times and timeouts: monotonic, so wall-clock changes never move it, and it keeps
// counting while the application is in the background or the device sleeps, unlike the world's frame
// clock, which only advances while frames run.
#pragma once
#include <functional>

namespace Tidepool {

class SteadyClock {
 public:
  /// Seconds since an arbitrary fixed start; never goes backwards (thread safe unless a source is being set).
  static double Seconds();
  /// Replaces the source (tests; main thread, while no other thread reads); empty restores the system's.
  static void SetSource(std::function<double()> source);
};

/// How long nothing has happened, on the steady clock.
class IdleTimer {
 public:
  IdleTimer() : last_(SteadyClock::Seconds()) {}
  /// Something happened now.
  void Touch() { last_ = SteadyClock::Seconds(); }
  /// Seconds since the last Touch (or since construction); never negative.
  double IdleSeconds() const {
    double idle = SteadyClock::Seconds() - last_;
    return idle > 0 ? idle : 0;
  }

 private:
  double last_;
};

}  // namespace Tidepool
