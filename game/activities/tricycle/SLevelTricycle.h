// The tricycle level: shows the route ridden on the progress bar; the end of the route wins and any
// contact on the way loses.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/tricycle/TricycleManager.h"

namespace S {

class SLevelTricycle : public ActivityLevel {
 public:
  eng::Ref<TricycleManager> tricycleManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
