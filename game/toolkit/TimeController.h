// Slow motion: the static facade TimeControl and its scene component TimeController change the game's
// time scale smoothly or at once, keep the physics step in proportion (0.02 s at scale 1) and can keep
// the sound-effect and music mixer groups' "Pitch" in step. One change runs at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioMixerGroup;
}

class TimeController;

class TimeControl {
 public:
  /// How a new change meets one that is running.
  enum class ControlType : int32_t {
    StartIfNotWorking = 0,  ///< refused while a change runs
    AddToQueue = 1,         ///< waits for the running change, then runs
    Immediate = 2,          ///< cancels every running and waiting change first
  };
  ENG_ENUM_NAMES_IN_CLASS(ControlType, StartIfNotWorking, AddToQueue, Immediate)

  /// Physics step at time scale 1, seconds.
  static constexpr float kNormalFixedDeltaTime = 0.02f;

  /// The registered controller, or none.
  static eng::Ref<TimeController> instance;

  /// One change to `timeScale` at `speed` (scale units per second of frame time), after `delay` game seconds.
  static void SmoothChangeTimeScale(float timeScale, float speed, ControlType type, bool changeMixers, float delay = 0);
  /// One change back to 1.
  static void Normalize(float speed, ControlType type, bool changeMixers);
  /// To `timeScale`, then back to 1, both at `speed`.
  static void SmoothChangeThenNormalize(float timeScale, float speed, ControlType type, bool changeMixers);
  /// The same with a speed for each way.
  static void SmoothChangeThenNormalize(float timeScale, float timeChangeSpeed, float normalizeSpeed, ControlType type,
                                        bool changeMixers);
  /// The same, holding `timeScale` for `waitTimeBeforeNormalize` real seconds before going back.
  static void SmoothChangeThenNormalize(float timeScale, float timeChangeSpeed, float normalizeSpeed,
                                        float waitTimeBeforeNormalize, ControlType type, bool changeMixers);
  /// Cancels every change (when a controller exists) and applies `timeScale` at once.
  static void SetImmediately(float timeScale, bool changeMixers);
  /// Sound-effect pitch back to 1 (when a controller exists).
  static void ResetMixers();
  /// Eases the music pitch towards the time scale (useCurrent) or `targetScale` (when a controller exists).
  static void SetMusicMixerPitchToScale(float speed, bool useCurrent, float targetScale);
  /// The last explicit music pitch target (1 without a controller).
  static float GetLastMusicMixerScale();

  /// Applies time scale `x`: the game's scale, the physics step x * 0.02 s (0.02 s at 0, where no steps run;
  /// the clock keeps it at least 0.001 s) and, with mixers, the sound-effect pitch.
  static void Apply(float x, bool changeMixers);
};

class TimeController : public eng::Component {
 public:
  /// Closer than this to its target a change snaps and ends (so changes to and from 0 finish).
  static constexpr float kSnapEpsilon = 1e-3f;

  bool working = false;                                      ///< a change holds the turn
  std::shared_ptr<eng::AudioMixerGroup> soundEffectMixerGroup;  ///< E: "Pitch" follows the time scale
  std::shared_ptr<eng::AudioMixerGroup> musicMixerGroup;     ///< E: "Pitch" eased by the music routine
  std::vector<eng::RoutineHandle> workingCorouitines;        ///< change routines started, for cancelling
  float lastMusicPitchTargetScale = 1;                       ///< last explicit music pitch target
  eng::RoutineHandle lastMixerCo;                            ///< the running music routine

  /// Starts one change routine after applying `type`; false when refused. `realHold` waits in real seconds
  /// after the turn is taken, `scaledDelay` in game seconds.
  bool StartChange(float target, float speed, TimeControl::ControlType type, bool changeMixers, float scaledDelay,
                   float realHold);
  /// Starts two changes that run one after the other (the chained forms); false when refused.
  bool StartChain(float timeScale, float changeSpeed, float normalizeSpeed, float realHold,
                  TimeControl::ControlType type, bool changeMixers);
  /// Cancels every change; the time scale stays where it is.
  void StopAll();
  /// True while a change holds the turn.
  bool IsWorking() const { return working; }
  /// Sound-effect "Pitch" back to 1.
  void ResetMixers();
  float GetLastMusicMixerPitchScale() const { return lastMusicPitchTargetScale; }
  /// The current time scale when `useCurrent`, else stores and returns `targetScale`.
  float GetSoundPitchScale(bool useCurrent, float targetScale);
  /// Restarts the music routine towards GetSoundPitchScale(useCurrent, targetScale) at `speed` per real second.
  void SetMusicMixerToScale(float speed, bool useCurrent, float targetScale);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool Admit(TimeControl::ControlType type);
  eng::RoutineHandle Launch(float target, float speed, bool changeMixers, float scaledDelay, float realHold);
  bool TurnHolderAlive() const;
  eng::Routine ChangeRoutine(uint64_t id, float target, float speed, bool changeMixers, float scaledDelay,
                             float realHold);
  eng::Routine MusicRoutine(float speed, float target);

  struct Started {
    uint64_t id;
    eng::RoutineHandle handle;
  };
  std::vector<Started> started_;  // id of each routine in workingCorouitines, for the turn holder
  uint64_t nextId_ = 1;
  uint64_t holderId_ = 0;         // the change holding `working`
};
