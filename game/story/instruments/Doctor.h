// The doctor who catches the newborn: on the birth scene's cue the baby stops falling and glides into
// the doctor's right hand, where it is then carried.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

class Doctor : public eng::Component {
 public:
  /// Within this distance of the hand the baby is taken into it.
  static constexpr float kCatchDistance = 0.2f;
  /// Share of the way per second the baby glides towards the hand.
  static constexpr float kCatchSpeed = 14;

  eng::vec3 babyCatchOffset{0, 0, 0};    ///< E: world offset of the baby from the right hand
  eng::vec3 babyCatchRotation{0, 0, 0};  ///< E: kept for the scene; the catch does not turn the baby
  eng::Ref<eng::Object> baby;            ///< E: the newborn (it has a rigid body)

  /// Takes the baby out of physics and brings it into the right hand.
  void CatchBaby();
  /// True once the baby sits in the hand.
  bool HasBaby() const { return caught_; }

  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Catch();
  eng::RoutineHandle catchCo_;
  bool caught_ = false;
};
