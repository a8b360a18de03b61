// The baby's nose-piece level: frames the BabyNosePieceManager's work with the shared activity routine
// and ends with a win once the piece is out.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/nose/BabyNosePieceManager.h"

namespace S {

class SLevelBabyNosePiece : public ActivityLevel {
 public:
  eng::Ref<BabyNosePieceManager> nosePieceManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
