// The toy-car levels: the gate in front of the drive (the kid already seated in the car; it passes
// as soon as no VIP screen is open) and the drive itself, which the finish line of the garden track ends.
#pragma once
#include <memory>

#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
}

/// The drive: hold a finger to go, drag sideways to steer; reaching the finish (`Complete`) wins.
class LevelDriving : public LevelBase {
 public:
  /// The child that carries the car, the seated kid and the engine sound.
  static constexpr const char* kCarName = "KidCar";

  eng::Ref<eng::Object> kidAnimator;          ///< E: the kid's object with its Animator ("Sit", "BabySit")
  bool isGameCompleted = false;               ///< set by Complete()
  std::shared_ptr<eng::AudioClip> engineIdle;  ///< E: the engine's idle sound (played by the car's source)

  /// The drive is over; the scene's finish line calls it.
  void Complete() { isGameCompleted = true; }

  void Start() override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Run();
};

/// The gate before the drive (it carries the drive's VIP offer): the kid waits in the car on the driveway
/// while the VIP screen is open; no play, no result.
class LevelDrivingCutscene : public LevelBase {
 public:
  eng::Ref<eng::Object> kidAnimator;  ///< E: the kid's object with its Animator ("Sit", "BabySit")

  void Start() override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Run();
};

/// A trigger at the end of the track: a car (an object with a CarController) entering it completes the
/// LevelDriving this object belongs to, once.
class DriveFinish : public eng::Component {
 public:
  /// True once a car has crossed.
  bool crossed() const { return crossed_; }
  void OnTrigger(const eng::TriggerHit& hit) override;

 private:
  bool crossed_ = false;
};

/// Registers the toy-car levels and the finish line (the car kit registers with the physics components).
void RegisterDrivingComponents();
