/*
 * Starts the routines of two levels: one feeds the dart manager's hit ratio to the shared activity
 * run, the other only holds the VIP cutscene gate.
 */
#include "game/activities/reveal/SLevelVIPGenderReveal.h"

#include "game/story/gates/CutsceneGate.h"

namespace S {

void SLevelVIPGenderReveal::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("genderRevealManager", genderRevealManager);
}

void SLevelVIPGenderReveal::Start() {
  const ActivityRules rules{.endWait = kEndWait, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, genderRevealManager, "genderRevealManager", [this] {
    const GenderRevealManager* manager = genderRevealManager.Get();
    // With no manager the ratio stays 0, so the level is never read as won.
    const float ratio = manager ? manager->completeRatio() : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

void SLevelVIPGenderRevealCutScene::Start() { StartRoutine(CutsceneGate::HoldWhileVipOpen(*this)); }

}  // namespace S
