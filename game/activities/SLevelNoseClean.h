// The toddler's nose-clean level: frames the NoseCleanManager's work with the shared activity routine
// and ends with a win after the fourth squeeze.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/nose/NoseCleanManager.h"

namespace S {

class SLevelNoseClean : public ActivityLevel {
 public:
  eng::Ref<NoseCleanManager> noseCleanManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
