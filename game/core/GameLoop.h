// The level sequencer (one component on the main camera of the game scene) and the game's static
// facade: saved progress, coins, the sound and haptic switches, the one shared sound emitter, haptic
// presets, restarts by scene reload, full-screen fades and the rewarded-advertisement entry point.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/core/LevelBase.h"
#include "game/core/MKBase.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class World;
class AudioClip;
class AudioSource;
enum class HapticPreset;
}

/// The baby's sex as the ultrasound level decides it.
enum class EGenderState : int32_t { Girl = 0, Boy = 1, Strange = 2 };
ENG_ENUM_NAMES(EGenderState, Girl, Boy, Strange)

class GameLoop : public MKBase {
 public:
  // ---- preference keys ----
  static constexpr const char* kKeyCurrentLevel = "CurrentLevel";
  static constexpr const char* kKeyAttemptCount = "CurrentLevelAttemptCount";
  static constexpr const char* kKeyUserCoin = "UserCoin";
  static constexpr const char* kKeySoundOn = "SoundOn";
  static constexpr const char* kKeyHapticOn = "HapticOn";
  static constexpr const char* kKeyRatingRequested = "ratingRequested";
  static constexpr const char* kKeyBarSpeedLevel = "BarSpeedLevel";
  static constexpr const char* kKeyFakeUnlockPrefix = "FakeUnlock_";
  static constexpr const char* kKeyItemPrefix = "Item_";
  static constexpr const char* kKeyContinueFrom = "ContinueFrom";
  /// Build index of the game scene.
  static constexpr int kGameSceneIndex = 1;

  // ---- instance fields (set in the scene unless noted) ----
  eng::Ref<eng::Object> bellyChannelCounter;  ///< object carrying the belly's paint-channel counter
  std::vector<LevelBase*> LevelList;          ///< templates from "Levels", sorted (filled at start-up)
  eng::Ref<eng::Object> babyRoom;             ///< shown instead of a level when the baby room is asked for
  eng::RoutineHandle camFadeCo;               ///< the fade running now
  int32_t lastLoadedLevel = -1;               ///< list index of the level made last
  int32_t cutsceneCount = 0;                  ///< non-playable entries before the current playable one

  // ---- process-wide state (survives scene reloads) ----
  static bool isSoundEnabledCached;
  static bool isHapticEnabledCached;
  static EGenderState Gender;
  static bool LoadToBabyRoom;
  static int32_t CurrentLevel;               ///< playable levels completed so far (grows past the list)
  static int32_t CurrentLevelAttemptCount;   ///< attempts at the current level, 1 for the first try
  static int32_t PlayableCount;              ///< playable templates in the list
  static int32_t SETMAMA;                    ///< lap number mod 3: which look the mother has
  static bool VipRewardWaiting;              ///< a VIP level's reward has been unlocked, not yet paid
  static eng::Ref<eng::Object> MainCamera;   ///< the main camera object (sequencer and 2-D sounds)
  static bool IsAnyLevelLoaded;              ///< the first level of the process has been shown
  static float hapticMovement;               ///< finger travel towards the next drag tick, pixels
  static bool hapticPause;                   ///< skip the next continuous-haptic check
  static eng::Ref<eng::Object> AudioSourceObject;  ///< the shared sound emitter (kept across loads)
  static std::string StartTemplate;          ///< the next sequencer starts at this template (once; "" none)

  /// The main camera's transform, or null.
  static eng::Transform* MainCameraTransform();
  /// The sequencer on the main camera, or null.
  static GameLoop* Find();

  // ---- loop arithmetic ----
  /// CurrentLevel mod PlayableCount (CurrentLevel itself when nothing is playable).
  static int32_t LoopPosition();
  /// CurrentLevel div PlayableCount (0 when nothing is playable).
  static int32_t LapNumber();

  // ---- coins ----
  /// The balance stored under "UserCoin".
  static int32_t CurrentCoin();
  static void SetCurrentCoin(int32_t coins);
  /// CurrentCoin >= coin.
  static bool IsCoinEnough(int32_t coin);
  /// Spends `coin` (>= 0) when affordable and raises CoinSpent; false and nothing changes otherwise.
  static bool SpendCoin(int32_t coin);
  /// Adds `coin` (saturating at the int32 range), raises CoinEarned with it; returns the new balance.
  static int32_t AddCoin(int32_t coin);

  // ---- switches ----
  /// "SoundOn" == 1.
  static bool IsSoundEnabled();
  /// Stores the switch and its cached copy and sets the global output volume to 1 or 0.
  static void SetSoundEnabled(bool enabled);
  /// "HapticOn" == 1.
  static bool IsHapticEnabled();
  /// Stores the switch and its cached copy.
  static void SetHapticEnabled(bool enabled);

  // ---- flow ----
  /// The templates of "Levels" that carry a level component, stably sorted by sortOrder (the play order).
  static std::vector<LevelBase*> LoadLevelList(eng::World& world);
  /// Makes level number `levelNumber` (1-based, < 1 counts as 1) current with a fresh attempt and stores it.
  static void JumpToLevel(int32_t levelNumber);
  /// Skips forward (loop positions 1..3 land on 4) and restarts.
  static void LoadNextLevel();
  /// Steps back (positions 0..3 back to 0, else one) and restarts.
  static void LoadPreviousLevel();
  /// Raises LevelKill, resets the per-level state and reloads the game scene.
  static void RestartLevel();
  /// Restart, fading to black first when the baby room is entered or left.
  static void Restart(bool loadToBabyRoom);
  /// Per-level static reset done before every reload (routines, single instances, flags, emitter).
  static void ResetPerLevelState();
  /// Adds a step to the per-level reset (modules clear their single instances and result flags there).
  static void AddPerLevelResetStep(std::function<void()> step);

  // ---- rewarded advertisement ----
  /// Shows a rewarded ad for `src`; `rewarded(result)` after the reward step, `closed()` on close.
  static void ShowRewardedAd(const std::string& src, std::function<void(bool)> rewardedCallBack,
                             std::function<void()> closedCallBack);
  /// The ad module's rewarded format: shows an ad for `src`, then calls onReward(result) and onClose(result).
  using RewardedAdProvider = std::function<void(const std::string& src, std::function<void(bool)> onClose,
                                                std::function<void(bool)> onReward)>;
  /// Installs the provider; an empty one means no ad is available (reward false, then close).
  static void SetRewardedAdProvider(RewardedAdProvider provider);
  /// True when a provider is installed.
  static bool HasRewardedAdProvider();
  /// Installs the question "is a rewarded ad loaded now?"; without one every offer counts as ready.
  static void SetRewardedAdReadyProbe(std::function<bool()> probe);
  /// True when a rewarded ad could be shown at once (what a player sees as an active offer).
  static bool IsRewardedAdReady();

  // ---- sound (shared emitter) ----
  /// Plays `clip` on the shared emitter at `position` (world); cuts off what was playing.
  static void PlaySound(const std::shared_ptr<eng::AudioClip>& clip, eng::vec3 position, float volume = 1,
                        float pitch = 1, bool isLooped = false);
  /// The same at the main camera's position.
  static void PlaySound(const std::shared_ptr<eng::AudioClip>& clip, float volume = 1, float pitch = 1,
                        bool isLooped = false);
  /// Fire-and-forget sound at `position` on one of a few reused emitters (a full set cuts its oldest sound).
  static void PlaySoundOneShot(const std::shared_ptr<eng::AudioClip>& clip, eng::vec3 position);
  /// Stops the shared emitter.
  static void StopSound();
  /// Whether the shared emitter plays (false when it does not exist).
  static bool IsSoundPlaying();
  /// Playback speed of the shared emitter (0..3).
  static void SetSoundPitch(float pitch);
  /// Volume of the shared emitter (0..1).
  static void SetSoundVolume(float volume);

  /// The shared emitter's AudioSource, or null before its first use.
  static eng::AudioSource* SharedEmitter();

  // ---- haptics (eng::Haptics counts what played); each plays only with the switch on ----
  /// Success preset; the next drag tick is skipped.
  static void HapticSuccess();
  /// Heavy impact; the next drag tick is skipped.
  static void HapticHeavy();
  /// Rigid impact; the next drag tick is skipped.
  static void HapticRigid();
  /// Soft impact; the next drag tick is skipped.
  static void HapticSoft();
  /// Light tick while a finger drags, at most once per 10 px of travel; true when a tick played.
  static bool HapticContinuos(bool forced = false);

  // ---- fades (colourise effect on the main camera; colour persists across loads) ----
  /// The effect's colour and strength as 8-bit channels (r, g, b, alpha).
  static const uint8_t* FadeColour();
  /// Sets the stored colour (the effect shows it at the next fade step).
  static void SetFadeColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  /// Whether the colourise effect is switched on (a fade runs, or a fade to black has ended).
  static bool FadeEffectOn();
  /// Starts the fade to clear (2 per second) on this sequencer; `done` runs at its end.
  void FadeToClear(std::function<void()> done);
  /// Starts the fade to black (4 per second) on this sequencer; `done` runs at its end.
  void FadeToBlack(std::function<void()> done);

  /// Resets every static of this class to its start value (tests).
  static void ResetStaticsForTests();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void CheckVIP(bool success);
  void OnPublisherInitialised();
  eng::Routine LevelRoutine();
  eng::Routine Fade(bool toBlack, std::function<void()> done);
  static void StoreProgress();
  static void PlayHaptic(eng::HapticPreset preset);
  static bool SoundCheck();
  int publisherListener_ = 0;
};
