// Base of the toddler activity levels: one level routine shared by every activity whose script only
// frames its manager's work (init, begin, the manager's progress mirrored into the level progress bar
// every frame, the result, the kill). The rules that differ between activities are plain values:
//   void SLevelPinata::Start() {
//     StartRoutine(RunActivity({.endWait = 1, .switchManagerOff = true}, pinataManager, "pinataManager", [this] {
//       float r = pinataManager ? pinataManager->completeRatio : 0;
//       return ActivityReading{r, r >= 1, false};
//     }));
//   }
#pragma once
#include <functional>

#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace S {

/// What an activity level reads of its manager once a frame.
struct ActivityReading {
  float ratio = 0;      ///< completion shown on the progress bar, 0..1
  bool won = false;     ///< the activity is done: the level ends with a win
  bool failed = false;  ///< the activity was lost: the level ends with a loss
};

/// How an activity level frames its manager's work.
struct ActivityRules {
  float endWait = 1;              ///< seconds from the activity's end to the result
  bool switchManagerOff = false;  ///< stop the manager's per-frame work when the activity ends
  bool resetBarAtBegin = true;    ///< empty the progress bar at once after LevelBegin
};

class ActivityLevel : public LevelBase {
 public:
  /// Seconds between InitLevel and LevelBegin.
  static constexpr float kBeginDelay = 0.25f;

 protected:
  /// The shared level routine: init, begin, `read` every frame into the bar until the activity is won or
  /// lost, then the end wait, LevelEnd and the kill. `managerField` names the manager in messages.
  eng::Routine RunActivity(ActivityRules rules, eng::Ref<eng::Component> manager, const char* managerField,
                           std::function<ActivityReading()> read);
};

}  // namespace S
