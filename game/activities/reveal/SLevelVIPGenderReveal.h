// The gender-reveal VIP level and its gate. The level frames the GenderRevealManager's throws: the bar
// shows the hits made out of three and the third hit wins. The gate stands in front of it with the VIP
// offer and goes away, without a result, once the VIP screen has closed.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/reveal/GenderRevealManager.h"

namespace S {

class SLevelVIPGenderReveal : public ActivityLevel {
 public:
  /// Seconds from the burst to the result: the confetti has time to fall.
  static constexpr float kEndWait = 3;

  eng::Ref<GenderRevealManager> genderRevealManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

class SLevelVIPGenderRevealCutScene : public LevelBase {
 public:
  void Start() override;
};

}  // namespace S
