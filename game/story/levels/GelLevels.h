// The three gel levels of the check-up: squeeze the gel onto the belly (Level2), spread it with the
// probe (Level3), wipe the belly clean (Level4). The gel poured in Level2 stays in the scene for the
// levels after it; a level started without it (a restart, a new lap, a chosen template) switches on
// the gel its own template brings, so it is never a dead end.
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {
class Object;
class SkinnedMeshRenderer;
}

class Level2 : public LevelBase {
 public:
  /// Seconds of flowing gel that win the level.
  static constexpr float kPourSeconds = 3.5f;
  eng::Ref<eng::SkinnedMeshRenderer> gelBottle;  ///< E: the bottle; blend shape 0 is the squeeze

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;

 private:
  eng::Routine Run();
};

class Level3 : public LevelBase {
 public:
  /// Seconds of probe contact needed before the level may end.
  static constexpr float kMinPaintSeconds = 0.5f;
  eng::Ref<eng::Object> fallbackGel;  ///< E: inactive gel switched on when no gel was left in the scene

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
  /// TouchEnd handler: the spreading sound stops with the finger.
  void StopSound(int32_t finger);

 private:
  eng::Routine Run();
};

class Level4 : public LevelBase {
 public:
  /// Belly coverage at or below which the belly counts as clean.
  static constexpr float kBlueClean = 0.015f, kRedClean = 0.1f;
  eng::Ref<eng::Object> bellyChannelCounter;  ///< the belly counter's object, taken from the sequencer
  eng::Ref<eng::Object> fallbackGel;          ///< E: inactive gel (drops and smears) for a start without gel

  /// Clean enough to end: blue ratio <= 0.015 and red ratio <= 0.1.
  static bool IsClean(float blueRatio, float redRatio);
  /// The bar while wiping: 1 - blue / start, kept in 0..1; full when there was no blue at the start.
  static float WipeRatio(float blueCount, float startCount);

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
};
