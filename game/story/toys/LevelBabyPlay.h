// The two play levels of the baby's first year. The toy level: the baby wants the toy its balloon shows;
// once one is given (right or wrong) the baby's face is photographed and the level ends. The block
// level: the word in the balloon is spelled with letter blocks on a row of stands.
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {
class VirtualCamera;
}
namespace M::BabyToy {
class MiniGameManager;
}
namespace M::BabyBlocks {
class MiniGameManager;
}
class TakePhotoManager;

class LevelBabyToy : public LevelBase {
 public:
  /// Seconds the baby's reaction is watched before the photo.
  static constexpr float kReactionSeconds = 3;

  eng::Ref<M::BabyToy::MiniGameManager> miniGameManager;  ///< E
  eng::Ref<eng::VirtualCamera> babyFaceCamera;            ///< E: the photo's camera
  eng::Ref<TakePhotoManager> takePhotoManager;            ///< found when the level begins

  void Start() override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Run();
};

class LevelBabyBlock : public LevelBase {
 public:
  /// Seconds the spelled word is shown before the result.
  static constexpr float kResultDelay = 1;

  eng::Ref<M::BabyBlocks::MiniGameManager> miniGameManager;  ///< E

  void Start() override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Run();
};
