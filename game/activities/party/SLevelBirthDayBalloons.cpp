/*
 * Hands the balloon level to the shared activity routine, together with a reading of the manager's
 * progress.
 */
#include "game/activities/party/SLevelBirthDayBalloons.h"

namespace S {

void SLevelBirthDayBalloons::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("birthDayBalloonsManager", birthDayBalloonsManager);
}

void SLevelBirthDayBalloons::Start() {
  const ActivityRules rules{.endWait = kEndWait, .switchManagerOff = true, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, birthDayBalloonsManager, "birthDayBalloonsManager", [this] {
    const BirthDayBalloonManager* manager = birthDayBalloonsManager.Get();
    // A missing manager reads as 0 and cannot win, while a level without balloons reads 1 and
    // does.
    const float ratio = manager ? manager->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
