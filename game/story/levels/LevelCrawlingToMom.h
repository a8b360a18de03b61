// Crawling to Mom: the baby crawls across the living room while a finger is held down and stops when
// it is lifted; toys cross its way. Reaching Mom (the object "Target") wins, bumping into anything
// else loses. The bar shows how much of the way is behind the baby.
#pragma once
#include <memory>

#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
}

class LevelCrawlingToMom : public LevelBase {
 public:
  eng::Ref<eng::Object> baby;                 ///< E: the crawling baby (its BabyCrawler is switched on at the begin)
  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: the music, looped

  /// The bar for the baby at `distance` from the goal, having started at `startDistance`:
  /// (1 - distance / startDistance) x 1.1 within 0..1 (full at about 91 % of the way).
  static float BarRatio(float distance, float startDistance);

  void Start() override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Run();
};
