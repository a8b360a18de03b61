// The burping level: the player strokes up the screen to pat the newborn's back. A hand on the baby's
// back follows the strokes through its pat animation (the animator's "BurpTime", 0 to 0.65 one pat);
// each completed pat counts a step, and after four the camera closes in on the baby's face, the baby
// burps and the level is won. The level cannot be lost.
#pragma once
#include <memory>

#include "game/core/LevelBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class Animator;
class AudioClip;
class ClipPlayer;
class ParticleSystem;
}  // namespace eng

class LevelBurping : public LevelBase {
 public:
  /// Animator parameter holding the hand's place in its pat.
  static constexpr const char* kBurpTime = "BurpTime";
  /// "BurpTime" past which a pat is complete.
  static constexpr float kPatLength = 0.65f;
  /// |stroke direction . requiredDir| above which a stroke moves the hand.
  static constexpr float kDirectionThreshold = 0.75f;

  /// True while the settings panel is open: strokes are ignored.
  static bool paused;

  eng::Ref<eng::Animator> burpingHandAnimator;  ///< E: the patting hand ("BurpTime" drives its pat)
  eng::Ref<eng::Object> babyZoomCam;            ///< E: the close-up camera, inactive until the end (its ClipPlayer moves it)
  eng::Ref<eng::ClipPlayer> babyFaceAnim;       ///< E: the baby's burp face
  eng::Ref<eng::ParticleSystem> pSystem;        ///< E: played at each completed pat
  int currentStep = 0;
  int requiredStep = 4;                         ///< E: pats to the burp
  std::shared_ptr<eng::AudioClip> audioClip;    ///< E: the burp
  eng::vec2 beginPosition{0, 0};                ///< where the stroke began (pixels)
  eng::vec2 prevPosition{0, 0};                 ///< where the finger was last frame (pixels)
  eng::vec2 requiredDir{0, 1};                  ///< E: the stroke that pats (up the screen)
  float speed = 1;                              ///< smoothed stroke speed, in 0.5 % of the screen height per frame
  bool inputActive = false;                     ///< a stroke is under way (cleared by a pat: lift and touch again)
  std::shared_ptr<eng::AudioClip> audioClip2;   ///< E: the patting sound
  bool isSoundPlayed = false;
  float lastSoundPlayed = 0;                    ///< time the patting sound was last kept going

  /// The hand's place in its pat (what "BurpTime" was last set to).
  float BurpTime() const { return burpTime_; }
  /// Whether the hand is playing out a completed pat (strokes are ignored meanwhile).
  bool IsHandResetting() const { return handResetting_; }
  /// The bar for `burpTime` into pat number `currentStep` of `requiredStep`, within 0..1
  /// (full when no pats are required).
  static float BarRatio(float burpTime, int currentStep, int requiredStep);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Routine Run();
  eng::Routine HandReset();
  void Stroke(eng::vec2 touch);
  void SetBurpTime(float value);
  float burpTime_ = 0;  // kept here too, so pats count when the hand has no such parameter
  bool handResetting_ = false;
  int settingsOpened_ = 0;
  int settingsClosed_ = 0;
};

/// Registers the burping level's component and clears its statics between levels.
void RegisterBurpingComponents();
