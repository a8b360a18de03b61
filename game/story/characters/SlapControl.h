// The first slap on the newborn's bottom, timed with the power bar: a touch stops the bar and swings the
// slapping hand; the hand's animation calls back at the moment of contact, which jolts the holding hand,
// plays the slap's sound and puff, and flushes the bottom redder with every point counted. The bar runs
// again a second after each touch; the level reads the points counted so far.
#pragma once
#include <cstdint>
#include <memory>

#include "game/core/MKBase.h"
#include "platform/animation.h"
#include "platform/engine/Handle.h"
#include "platform/particles.h"

namespace eng {
class AudioClip;
class Material;
}  // namespace eng

class SlapControl : public MKBase {
 public:
  /// Sum of the bar's results (2..5 each) counted since the control was enabled.
  static float CurrentSlapPoint;
  /// Seconds from a touch until the bar runs again.
  static constexpr float kBarPauseSeconds = 1.0f;
  /// Seconds from the hand's contact until the sound, and until the puff and the flush.
  static constexpr float kSoundDelay = 0.12f;
  static constexpr float kEffectDelay = 0.2f;

  eng::Ref<eng::Animator> handAnimator;         ///< E: the slapping hand (trigger "Slap")
  eng::Ref<eng::Animator> holdingHandAnimator;  ///< E: the hand holding the baby (trigger "Slap")
  eng::Ref<eng::ParticleSystem> particle;       ///< E: the slap's puff
  std::shared_ptr<eng::Material> totoMaterial;  ///< E: the bottom's material (float "_Reddy")
  std::shared_ptr<eng::AudioClip> audioClip;    ///< E: the slap's sound

  /// "_Reddy" of the bottom after `points` slap points: 0.1 + 0.05 x points.
  static float RednessFor(float points) { return points * 0.05f + 0.1f; }

  /// TouchBegin: stops the bar (its result is counted after the stop's pulse), swings the hand and
  /// brings the bar back after kBarPauseSeconds.
  void StopBar(int32_t finger);
  /// The bar's late step: adds its result to CurrentSlapPoint.
  void SetSlapPoint(int32_t power);
  /// The hand's contact: jolts the holding hand, then the sound and the puff follow.
  void BabySlap();
  void SoundPlay();
  /// Heavy haptic, the puff, and the bottom's flush for the points counted so far.
  void ParticlePlay();
  /// Restarts the bar's sweep and listens for the next touch.
  void ActivateBarAgain();
  /// True while a touch would slap (not during the pause after one).
  bool IsReadyToSlap() const { return readyToSlap_; }

  void OnEnable() override;
  void Reflect(eng::Fields& f) override;

 private:
  bool readyToSlap_ = false;
};

/// On the slapping hand (next to its Animator): the "Slap" event of its clip lands here and goes on to
/// the SlapControl above it.
class SlapHandAnim : public eng::Component {
 public:
  void Slap();
};
