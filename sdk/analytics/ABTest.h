// One client-side A/B test: the device draws one random number per test, once, and keeps it; the
// number decides whether the device takes part and in which group. Testers can force a group.
// Stored under "abr_" + name (the number) and "abcustom_" + name (the forced group). Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace Tidepool {

struct ABTestElement;

class ABTest {
 public:
  /// `percent` 0 to 1 and `groupCount` 1 to 10 (out-of-range values are clamped, with a log line).
  ABTest(float percent, std::string name, int32_t groupCount);
  explicit ABTest(const ABTestElement& element);

  float Percent = 0;      ///< share of devices in the test
  std::string Name;       ///< unique key
  int32_t GroupCount = 1; ///< number of groups

  /// This device's number, 0 to 1: loaded once, drawn and stored when there is none.
  float RandomNumber();
  /// RandomNumber() < Percent.
  bool IsInTest();
  /// The forced group (loaded once); -1 = none, also for a stored group outside 0..GroupCount.
  int32_t CustomGroupID();
  /// Forces group `value` (ignored above GroupCount); stored and flushed to disk at once.
  void SetCustomGroupID(int32_t value);
  /// The forced group when >= 0; else 0 outside the test; else ceil(r / Percent * GroupCount).
  int32_t GroupID();

 private:
  float randomNumberCache = -1;
  int32_t customGroupID = -2;
};

}  // namespace Tidepool
