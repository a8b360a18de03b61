// The feeding level: mirrors the FeedBabyManager's progress into the progress bar and ends with a win once
// the bottle is (all but) empty.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/nursery/FeedBabyManager.h"

namespace S {

class SLevelBabyFeed : public ActivityLevel {
 public:
  eng::Ref<FeedBabyManager> feedBabyManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
