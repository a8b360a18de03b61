// The first-birthday balloon level: frames the BirthDayBalloonManager's throws; the bar shows the share
// of burst balloons and the last burst wins.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/party/BirthDayBalloonManager.h"

namespace S {

class SLevelBirthDayBalloons : public ActivityLevel {
 public:
  /// Seconds from the last burst to the result.
  static constexpr float kEndWait = 1;

  eng::Ref<BirthDayBalloonManager> birthDayBalloonsManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
