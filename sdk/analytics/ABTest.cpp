/*
 * Turns one stored random number per test into a stable group, unless a forced group takes its
 * place. Both values are read from DevicePrefs on first use and then kept in the object, so a copy
 * carries along whatever was already loaded. GroupID asks for the forced group first and only then
 * for the number.
 */
#include "sdk/analytics/ABTest.h"

#include <cmath>
#include <random>

#include "platform/prefs.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

// Uniform over [0, 1], both ends included (2^24 + 1 equally likely floats).
float DrawInclusiveUnit() {
  static std::mt19937 generator{std::random_device{}()};
  constexpr uint32_t kSteps = 1u << 24;
  return static_cast<float>(std::uniform_int_distribution<uint32_t>(0, kSteps)(generator)) / kSteps;
}

}  // namespace

// Bad settings are logged and brought into range instead of refused: 1.5 becomes 1 and 11 groups
// become 10, while NaN or an infinity becomes 0, so no number falls below it.
ABTest::ABTest(float percent, std::string name, int32_t groupCount) : Name(std::move(name)) {
  if (!std::isfinite(percent) || percent < 0 || percent > 1) {
    LogError("AB Test %s: Percent %g is outside 0..1; clamped", Name.c_str(), static_cast<double>(percent));
    percent = std::isfinite(percent) ? std::fmin(1.0f, std::fmax(0.0f, percent)) : 0.0f;
  }
  if (groupCount < 1 || groupCount > 10) {
    LogError("AB Test %s: GroupCount %d is outside 1..10; clamped", Name.c_str(), groupCount);
    groupCount = groupCount < 1 ? 1 : 10;
  }
  Percent = percent;
  GroupCount = groupCount;
}

ABTest::ABTest(const ABTestElement& element) : ABTest(element.Percent, element.Name, element.GroupCount) {}

float ABTest::RandomNumber() {
  if (randomNumberCache < 0) {
    float stored = DevicePrefs::GetFloat("abr_" + Name, -1);
    // Written as a negated range check so that NaN, for which both comparisons are false, is drawn
    // again too. The -1 for a missing number passes without a warning.
    if (!(stored >= 0 && stored <= 1)) {
      if (stored >= 0 || std::isnan(stored)) LogWarning("AB Test %s: stored number is not in 0..1; drawn again", Name.c_str());
      stored = DrawInclusiveUnit();
      DevicePrefs::SetFloat("abr_" + Name, stored);
    }
    randomNumberCache = stored;
  }
  return randomNumberCache;
}

bool ABTest::IsInTest() { return RandomNumber() < Percent; }

int32_t ABTest::CustomGroupID() {
  // -2 or lower means not loaded yet and -1 means loaded with nothing forced, so the store is not
  // read on each call.
  if (customGroupID <= -2) {
    customGroupID = DevicePrefs::GetInt("abcustom_" + Name, -1);
    // Negative: none (clearing the override stores -2). A group the test does not have (an older build
    // with more groups, a damaged file) is no forced group either, just as SetCustomGroupID refuses it.
    if (customGroupID > GroupCount) {
      LogWarning("AB Test %s: stored group %d is not one of its %d groups; not forced", Name.c_str(), customGroupID,
                 GroupCount);
    }
    if (customGroupID < 0 || customGroupID > GroupCount) customGroupID = -1;
  }
  return customGroupID;
}

void ABTest::SetCustomGroupID(int32_t value) {
  if (value > GroupCount) return;
  customGroupID = value;
  DevicePrefs::SetInt("abcustom_" + Name, value);
  eng::Prefs::Save();
}

int32_t ABTest::GroupID() {
  if (CustomGroupID() >= 0) return CustomGroupID();
  const float r = RandomNumber();
  // Also keeps a Percent of 0 away from the division below, since r is never negative.
  if (r >= Percent) return 0;
  // Float arithmetic, as the groups were always computed: 0.3 / 0.5 * 2 = 1.2 -> group 2.
  return static_cast<int32_t>(std::ceil(r / Percent * static_cast<float>(GroupCount)));
}

}  // namespace Tidepool
