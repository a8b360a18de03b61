/*
 * Runs the shared activity routine on the puzzle manager's completeRatio, reading a missing
 * manager as 0, and reports the win at 1, which TrainMoveRoutine sets when the drive ends.
 */
#include "game/activities/playroom/SLevelTrainPuzzle.h"

namespace S {

void SLevelTrainPuzzle::Reflect(eng::Fields& f) {
  ActivityLevel::Reflect(f);
  f("trainPuzzleManager", trainPuzzleManager);
}

void SLevelTrainPuzzle::Start() {
  const ActivityRules rules{.endWait = 1, .switchManagerOff = false, .resetBarAtBegin = true};
  StartRoutine(RunActivity(rules, trainPuzzleManager, "trainPuzzleManager", [this] {
    const TrainPuzzleManager* manager = trainPuzzleManager.Get();
    const float ratio = manager ? manager->completeRatio : 0.0f;
    return ActivityReading{ratio, ratio >= 1, false};
  }));
}

}  // namespace S
