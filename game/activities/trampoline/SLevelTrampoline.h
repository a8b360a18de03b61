// The trampoline level: shows the seconds bounced on the progress bar and ends with a win after ten
// seconds or with a loss when the kid lands beside the trampoline.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/trampoline/TrampolineManager.h"

namespace S {

class SLevelTrampoline : public ActivityLevel {
 public:
  eng::Ref<TrampolineManager> trampolineManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
