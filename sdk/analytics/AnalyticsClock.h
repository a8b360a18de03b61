// Clocks and identifiers of the analytics: wall-clock milliseconds, real seconds since start, and the
// GUIDs of sessions, installs and events. Tests replace the clocks to step through days and timeouts.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Tidepool {

class AnalyticsClock {
 public:
  /// Milliseconds since 1970-01-01 UTC.
  static int64_t NowUnixMillis();
  /// Seconds of real time since the application started (the world's unscaled clock).
  static double RealtimeSeconds();
  /// Replaces the wall clock (empty: the system clock again).
  static void SetWallClock(std::function<int64_t()> nowUnixMillis);
  /// Replaces the real-time clock (empty: the world's unscaled clock again).
  static void SetRealtimeClock(std::function<double()> realtimeSeconds);
};

/// A random GUID as 32 lowercase hex digits ("3f2a...").
std::string NewGuid32();
/// A random GUID in the 36-character hyphenated form ("3f2a0c1e-...").
std::string NewGuid36();
/// A GUID (36-character form) that depends only on `parts`: the same once-only event logged twice
/// (after a crash) carries the same id, so the service keeps one.
std::string StableGuid36(std::initializer_list<std::string_view> parts);

}  // namespace Tidepool
