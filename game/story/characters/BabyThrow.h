// The newborn thrown into the doctor's hands at birth: when it starts, the baby's body turns dynamic and
// is launched up and back towards the doctor, who plays his catch.
#pragma once
#include "platform/animation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

class BabyThrow : public eng::Component {
 public:
  /// Impulse of the birth throw (N s, world axes): 2 up, 3 back.
  static constexpr eng::vec3 kBirthImpulse{0, 2, -3};
  /// Angular impulse of the throw (N m s, world axes): a slight forward roll.
  static constexpr eng::vec3 kBirthSpin{0.1f, 0, 0};

  eng::Ref<eng::Animator> docAnimator;  ///< E: the doctor's controller (state "Catch")

  /// Makes the baby's body dynamic, pushes it by `force` (an impulse) with the throw's spin, and plays
  /// the doctor's "Catch".
  void Throw(eng::vec3 force);

  void Start() override;
  void Reflect(eng::Fields& f) override;
};
