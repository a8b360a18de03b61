// The train-puzzle level: frames the TrainPuzzleManager's work with the shared activity routine and
// ends with a win once the train has driven its route.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/playroom/TrainPuzzleManager.h"

namespace S {

class SLevelTrainPuzzle : public ActivityLevel {
 public:
  eng::Ref<TrainPuzzleManager> trainPuzzleManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
