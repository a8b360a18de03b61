// The hospital levels before and at the birth: setting up the bed (Level18), breathing with the power
// bar (Level10, a cutscene that the player plays: no result, no coins) and the moment of birth (Level11,
// watched, then won).
#pragma once
#include <memory>

#include "game/core/LevelBase.h"
#include "game/core/Events.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class CanvasGroup;
}  // namespace eng

class Level18 : public LevelBase {
 public:
  /// Seconds between two looks at the bed.
  static constexpr float kCheckSeconds = 1;

  void Start() override;

 private:
  eng::Routine Run();
};

class Level10 : public LevelBase {
 public:
  /// Breath power that ends the exercise.
  static constexpr float kBreathTotal = 15;
  /// Breath blend points per second, in and out.
  static constexpr float kBreathSpeed = 300;

  float barFillAmount = 0;                   ///< running total of breath power
  std::shared_ptr<eng::AudioClip> audioClip; ///< E: breath sound

  /// Share of the progress bar for a breath total: total / kBreathTotal within 0..1.
  static float BarRatio(float total);
  /// True while a touch would stop the power bar (the playthrough taps then).
  bool IsWaitingForBreath() const { return listening_; }

  /// Touch: stops the power bar; its result becomes the next breath.
  void StopBar(int32_t finger);
  /// The power bar's result: adds `power` to the total and plays the breath.
  void Breathe(int32_t power);

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
  eng::Routine Breath();
  void Listen(bool on);
  Events::Action stopBar_;
  eng::RoutineHandle breathCo_;
  bool listening_ = false;
};

class Level11 : public LevelBase {
 public:
  /// Seconds the scripted moment runs before the result.
  static constexpr float kMomentSeconds = 1.95f;

  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: sound at the start

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
};
