// The first-birthday candles: the player holds a finger down to fill the breath bar and lets go with its
// marker in the green zone. Too little breath allows a retry (three weak blows lose), too much blows the
// table over and loses at once. The pointer is read inside the physics step, where the engine hands over
// the presses and releases made since the previous step.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace eng {
class Animator;
class AudioClip;
class ParticleSystem;
class RectTransform;
class Rigidbody;
class VirtualCamera;
}  // namespace eng
class IKControl;

namespace S {

/// The screen-space breath bar: a marker moved horizontally between the empty and the full end.
class BreathBar : public eng::Component {
 public:
  eng::Ref<eng::RectTransform> barPosition;  ///< E: the marker
  eng::vec2 barRange{0, 1};                  ///< E: marker x at empty and at full
  eng::vec2 greenRange{0, 0};                ///< E: lowest and highest marker x that count as green

  /// Moves the marker to `ratio` (clamped to 0..1) of the bar, keeping its height.
  void SetBar(float ratio);
  /// Where the marker stands, 0 at empty and 1 at full; 0 for a bar whose ends are the same point.
  float barRatio() const;
  bool isBarGreen() const;          ///< both ends of the green zone count as green
  bool isBarSmallerGreen() const;   ///< at or below the green zone's low end
  bool isBarLargerGreen() const;    ///< at or above the green zone's high end

  void Reflect(eng::Fields& f) override;

 private:
  float MarkerX() const;
};

class BirthDayManager : public eng::Component {
 public:
  /// Weak blows that lose the level.
  static constexpr int kWeakBlowsToFail = 3;
  /// Lean of the kid's upper body: degrees at a full bar, while blowing, and the seconds of each lean.
  static constexpr float kFullBarLean = -45;
  static constexpr float kBlowLean = 60;
  static constexpr float kLeanSeconds = 0.75f;
  /// Face animation time per second while blowing; the breath shows once it passes kBreathShowsAt.
  static constexpr float kBlowAnimSpeed = 1.5f;
  static constexpr float kBreathShowsAt = 0.1f;
  /// Priority that makes the fail camera the live one, and the push (m/s) of the blown-over table.
  static constexpr int kFailCameraPriority = 45;
  static constexpr float kBlowAwaySpeed = 3;

  // ---- set on the level (E) ----
  eng::Ref<eng::VirtualCamera> failCamera;
  eng::Ref<IKControl> kid;
  eng::Ref<eng::Animator> kidFaceAnimator;
  eng::Ref<eng::ParticleSystem> airParticles;
  std::vector<eng::Ref<eng::Object>> candleLights;
  eng::Ref<BreathBar> breathBar;
  std::vector<eng::Ref<eng::Rigidbody>> objectsToBlowAway;
  std::shared_ptr<eng::AudioClip> airBlow;
  float barSpeed = 0.5f;  ///< share of the bar filled per second of holding

  // ---- run time ----
  bool hasFailed = false;
  bool hasSucceed = false;
  int32_t _failCount = 0;
  /// True while the settings panel is open: the bar stands still.
  static bool pause;

  /// True while a blow plays out.
  bool IsBlowing() const { return blowRoutine_.IsRunning(); }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void PhysicsStep() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  enum class BlowOutcome { Success, Weak, TooStrong };
  /// One blow: the kid leans in and breathes out; the candles go out on a success, the table is blown
  /// over on a too-strong blow; then the kid leans back and the handle clears, so a retry can start.
  eng::Routine BlowCandleRoutine(BlowOutcome outcome);
  void SetLean(float degrees);
  void ShowBar(bool shown);

  eng::RoutineHandle blowRoutine_;
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
