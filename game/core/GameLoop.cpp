/*
 * Runs the game from level to level and keeps the state that outlives a scene: progress, coins,
 * switches, sound emitters and the fade colour. OnCreate reads the saved progress, sorts the level
 * templates and works out where in the list to begin; Start then launches LevelRoutine, which
 * instantiates one level at a time and waits until it is killed. LoadNextLevel, LoadPreviousLevel
 * and Restart go through RestartLevel, which raises LevelKill, clears the per-level handles and
 * reloads the scene, so the next GameLoop starts from the saved progress. Playing and stopping
 * sound passes SoundCheck first, and both fades share one routine.
 */
#include "game/core/GameLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/core/ProgressBar.h"
#include "game/core/RatingRequester.h"
#include "game/core/SimpleTextController.h"
#include "game/core/TimeCounterUI.h"
#include "game/core/UIManager.h"
#include "game/toolkit/BarController.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/publisher.h"
#include "platform/render.h"
#include "platform/ui.h"

// ---- process-wide state ---------------------------------------------------------------------------

bool GameLoop::isSoundEnabledCached = false;
// Starts false although the stored switch reads as on when nothing is saved; SetHapticEnabled
// brings the two together.
bool GameLoop::isHapticEnabledCached = false;
EGenderState GameLoop::Gender = EGenderState::Boy;
bool GameLoop::LoadToBabyRoom = false;
// Counts from 0 and keeps growing over the laps; the level number given to events and levels is
// this plus 1.
int32_t GameLoop::CurrentLevel = 0;
int32_t GameLoop::CurrentLevelAttemptCount = 1;
// Usable templates that are not cutscenes, counted in OnCreate. It is the length of one lap, and 0
// until then.
int32_t GameLoop::PlayableCount = 0;
int32_t GameLoop::SETMAMA = 0;
bool GameLoop::VipRewardWaiting = false;
eng::Ref<eng::Object> GameLoop::MainCamera;
bool GameLoop::IsAnyLevelLoaded = false;
// Finger travel gathered since the last drag tick; HapticContinuos spends it.
float GameLoop::hapticMovement = 0;
bool GameLoop::hapticPause = false;
eng::Ref<eng::Object> GameLoop::AudioSourceObject;
std::string GameLoop::StartTemplate;

namespace {

// A local static is built on first use, so a provider can be set even while other files' statics
// are still being initialised.
GameLoop::RewardedAdProvider& rewardedProvider() {
  static GameLoop::RewardedAdProvider provider;
  return provider;
}

std::function<bool()>& rewardedReadyProbe() {
  static std::function<bool()> probe;
  return probe;
}

std::vector<std::function<void()>>& perLevelResetSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

// Colourise effect colour, 8 bits a channel; lives for the process like the effect's material.
// The game opens on black and fades in.
uint8_t g_fadeColour[4] = {0, 0, 0, 255};
bool g_fadeEffectOn = false;

// The level-flow screen's overall opacity follows the fade (1 - alpha).
void SetScreenOpacity(float opacity) {
  if (UIManager* ui = UIManager::Instance.Get())
    if (auto* group = ui->object().GetComponent<eng::CanvasGroup>()) group->alpha = opacity;
}

bool IsPlayable(const LevelBase* level) { return level && level->isUsable && !level->isCutscene; }

// Clamps first, so a fade that overshoots its end cannot wrap round in 8 bits: 1.2 gives 255 and
// -0.1 gives 0.
uint8_t ToChannel(float value) {
  float clamped = std::clamp(value, 0.0f, 1.0f);
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<uint8_t>(std::nearbyint(clamped * 255.0f));
}

}  // namespace

// ---- lookups and arithmetic -------------------------------------------------------------------------

eng::Transform* GameLoop::MainCameraTransform() {
  eng::Object* camera = MainCamera.Get();
  return camera ? &camera->transform() : nullptr;
}

GameLoop* GameLoop::Find() {
  eng::Object* camera = MainCamera.Get();
  return camera ? camera->GetComponent<GameLoop>() : nullptr;
}

// With 20 playable levels, CurrentLevel 45 is position 5 of lap 2. The test on PlayableCount
// avoids a division by zero before the list is loaded or when it is empty.
int32_t GameLoop::LoopPosition() { return PlayableCount > 0 ? CurrentLevel % PlayableCount : CurrentLevel; }

int32_t GameLoop::LapNumber() { return PlayableCount > 0 ? CurrentLevel / PlayableCount : 0; }

// ---- coins ----------------------------------------------------------------------------------------

int32_t GameLoop::CurrentCoin() { return eng::Prefs::GetInt(kKeyUserCoin, 0); }

void GameLoop::SetCurrentCoin(int32_t coins) { eng::Prefs::SetInt(kKeyUserCoin, coins); }

bool GameLoop::IsCoinEnough(int32_t coin) { return CurrentCoin() >= coin; }

bool GameLoop::SpendCoin(int32_t coin) {
  // A negative amount would be a hidden gift; refuse it like an unaffordable one.
  if (coin < 0 || !IsCoinEnough(coin)) return false;
  // The new balance is stored before the event is raised, so a CoinSpent handler that reads
  // CurrentCoin sees the amount left.
  SetCurrentCoin(CurrentCoin() - coin);
  Events::CoinSpent(coin);
  return true;
}

int32_t GameLoop::AddCoin(int32_t coin) {
  // Added in 64 bits, because the 32-bit sum could overflow. A balance of 2147483600 plus 100 is
  // stored as 2147483647, while CoinEarned still carries the 100 that was asked for.
  int64_t sum = static_cast<int64_t>(CurrentCoin()) + coin;
  sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  SetCurrentCoin(static_cast<int32_t>(sum));
  Events::CoinEarned(coin);
  return static_cast<int32_t>(sum);
}

namespace {
// One-shot sounds play on a few emitters made once and reused, so a sound in a frame creates no object.
constexpr int kOneShotVoices = 6;
eng::Ref<eng::Object> g_oneShotVoices[kOneShotVoices];
int g_nextOneShotVoice = 0;

void MakeOneShotVoices(eng::World& world) {
  for (eng::Ref<eng::Object>& voice : g_oneShotVoices) {
    // Live voices are kept, so calling this again only fills gaps.
    if (voice) continue;
    eng::Object* emitter = world.CreateObject("One shot voice");
    // Without this the voices would go with the scene at every level change and have to be made
    // again.
    emitter->KeepAcrossSceneLoads();
    emitter->AddComponent<eng::AudioSource>()->spatialBlend = 1;
    voice = emitter;
  }
}

// A voice that is silent, else the one after the last used (the longest playing of a full set).
eng::AudioSource* FreeOneShotVoice() {
  for (int i = 0; i < kOneShotVoices; ++i) {
    const int at = (g_nextOneShotVoice + i) % kOneShotVoices;
    eng::Object* emitter = g_oneShotVoices[at].Get();
    eng::AudioSource* source = emitter ? emitter->GetComponent<eng::AudioSource>() : nullptr;
    if (source && (!source->isPlaying() || i == kOneShotVoices - 1)) {
      g_nextOneShotVoice = (at + 1) % kOneShotVoices;
      return source;
    }
  }
  // Reached when no voice is silent and the last one checked has no audio source; PlaySoundOneShot
  // then falls back to PlayClipAtPoint.
  return nullptr;
}
}  // namespace

// ---- switches -------------------------------------------------------------------------------------

bool GameLoop::IsSoundEnabled() { return eng::Prefs::GetInt(kKeySoundOn, 1) == 1; }

void GameLoop::SetSoundEnabled(bool enabled) {
  // Must be set before SoundCheck below, which returns early while the cached switch is off.
  isSoundEnabledCached = enabled;
  // Switched on while a level loads (the settings read the stored switch): the emitters are made
  // then, not in the frame of the first sound.
  if (enabled) SoundCheck();
  eng::Prefs::SetInt(kKeySoundOn, enabled ? 1 : 0);
  eng::Audio::SetListenerVolume(enabled ? 1.0f : 0.0f);
}

bool GameLoop::IsHapticEnabled() { return eng::Prefs::GetInt(kKeyHapticOn, 1) == 1; }

void GameLoop::SetHapticEnabled(bool enabled) {
  isHapticEnabledCached = enabled;
  eng::Prefs::SetInt(kKeyHapticOn, enabled ? 1 : 0);
}

// ---- flow -----------------------------------------------------------------------------------------

void GameLoop::StoreProgress() {
  // One commit: a kill between the two would start the next level with the old level's attempts.
  eng::Prefs::Transaction progress;
  eng::Prefs::SetInt(kKeyCurrentLevel, CurrentLevel);
  eng::Prefs::SetInt(kKeyAttemptCount, CurrentLevelAttemptCount);
}

// Takes a level number counted from 1: 7 is stored as 6, while 0 and negative numbers give the
// first level. Nothing is reloaded here; the caller does that.
void GameLoop::JumpToLevel(int32_t levelNumber) {
  CurrentLevel = std::max(levelNumber - 1, 0);
  CurrentLevelAttemptCount = 1;
  StoreProgress();
}

void GameLoop::LoadNextLevel() {
  int32_t r = LoopPosition();
  // Positions 1 to 3 of a lap are left together: from position 2 the step is 4 - 2 = 2, which
  // lands on 4. From 0 or from 4 upward it is a single step.
  CurrentLevel += (r >= 1 && r <= 3) ? 4 - r : 1;
  CurrentLevelAttemptCount = 1;
  StoreProgress();
  RestartLevel();
}

void GameLoop::LoadPreviousLevel() {
  int32_t r = LoopPosition();
  // The mirror of LoadNextLevel: positions 0 to 3 go back to the start of the lap, later ones go
  // back by one. At position 0 nothing is subtracted, so a level that is not negative never
  // becomes so.
  CurrentLevel -= (r >= 0 && r <= 3) ? r : 1;
  eng::Prefs::SetInt(kKeyCurrentLevel, CurrentLevel);
  RestartLevel();
}

void GameLoop::RestartLevel() {
  // Raised before the reset, so that listeners can still reach the screens through their Instance
  // handles.
  Events::LevelKill(CurrentLevel + 1);
  ResetPerLevelState();
  if (eng::World* world = eng::World::CurrentOrNull()) world->LoadScene(kGameSceneIndex);
}

void GameLoop::Restart(bool loadToBabyRoom) {
  bool old = LoadToBabyRoom;
  LoadToBabyRoom = loadToBabyRoom;
  GameLoop* loop = Find();
  // A fade is shown only when entering or leaving the baby room. Between ordinary levels, or when
  // no GameLoop is found to run the routine, the scene reloads at once.
  if ((!old && !loadToBabyRoom) || !loop) {
    RestartLevel();
    return;
  }
  // The reload waits in the callback, so the old scene stays loaded until the screen is black.
  loop->FadeToBlack([] { RestartLevel(); });
}

void GameLoop::AddPerLevelResetStep(std::function<void()> step) {
  // Steps are kept for the life of the process and cannot be taken out, so each module should add
  // its own just once. Empty functions are dropped here, which lets the reset call the steps
  // unchecked.
  if (step) perLevelResetSteps().push_back(std::move(step));
}

void GameLoop::ResetPerLevelState() {
  // Routines stop first, so that none of them resumes while the handles below are being cleared.
  if (GameLoop* loop = Find()) loop->StopAllRoutines();
  SimpleTextController::Instance.Reset();
  TimeCounterUI::Instance.Reset();
  UIManager::Instance.Reset();
  BarController::Instance.Reset();
  ProgressBar::Instance.Reset();
  // Single instances and result flags of the other level modules (each adds its own step).
  for (auto& step : perLevelResetSteps()) step();
  if (LevelBase::rewardScreens.clearFakeUnlock) LevelBase::rewardScreens.clearFakeUnlock();
  // The shared emitter survives scene loads, so a looped clip would otherwise play on into the
  // next level.
  StopSound();
}

// ---- rewarded advertisement ---------------------------------------------------------------------------

void GameLoop::SetRewardedAdProvider(RewardedAdProvider provider) { rewardedProvider() = std::move(provider); }

bool GameLoop::HasRewardedAdProvider() { return static_cast<bool>(rewardedProvider()); }

void GameLoop::SetRewardedAdReadyProbe(std::function<bool()> probe) { rewardedReadyProbe() = std::move(probe); }

// With no probe set the advertisement counts as ready; ShowRewardedAd still answers false if there
// is no provider either.
bool GameLoop::IsRewardedAdReady() { return !rewardedReadyProbe() || rewardedReadyProbe()(); }

void GameLoop::ShowRewardedAd(const std::string& src, std::function<void(bool)> rewardedCallBack,
                              std::function<void()> closedCallBack) {
  Marlin::Analytics::RewardedShown("top", "unknown");
  // The flag passed on closing is ignored; callers learn about the reward through rewardedCallBack
  // alone.
  auto onClose = [closedCallBack](bool) {
    if (closedCallBack) closedCallBack();
  };
  auto onReward = [rewardedCallBack](bool result) {
    // Only a paid reward counts as collected; the result goes on to the caller as it came.
    if (result) Marlin::Analytics::RewardedCollected("top");
    if (rewardedCallBack) rewardedCallBack(result);
  };
  // With nobody to show the advertisement, both callbacks run before this call returns, first the
  // refused reward and then the close, so a caller waiting for either is not left hanging.
  if (!rewardedProvider()) {
    onReward(false);
    onClose(false);
    return;
  }
  rewardedProvider()(src, onClose, onReward);
}

// ---- sound ----------------------------------------------------------------------------------------


eng::AudioSource* GameLoop::SharedEmitter() {
  // Null until SoundCheck has made the emitter. Looking it up creates nothing, so IsSoundPlaying
  // can ask at any time.
  eng::Object* emitter = AudioSourceObject.Get();
  return emitter ? emitter->GetComponent<eng::AudioSource>() : nullptr;
}

// The gate for sound calls: false when the cached switch is off or there is no world. After true,
// SharedEmitter is not null, which is why callers use it unchecked.
bool GameLoop::SoundCheck() {
  if (!isSoundEnabledCached) return false;
  if (!SharedEmitter()) {
    eng::World* world = eng::World::CurrentOrNull();
    if (!world) return false;
    eng::Object* emitter = AudioSourceObject.Get();
    // An emitter that has merely lost its audio source is kept and only gets a new component.
    if (!emitter) {
      emitter = world->CreateObject("AudioSource");
      emitter->KeepAcrossSceneLoads();
      AudioSourceObject = emitter;
    }
    emitter->AddComponent<eng::AudioSource>();
  }
  if (eng::World* world = eng::World::CurrentOrNull()) MakeOneShotVoices(*world);
  return true;
}

void GameLoop::PlaySound(const std::shared_ptr<eng::AudioClip>& clip, eng::vec3 position, float volume, float pitch,
                         bool isLooped) {
  if (!SoundCheck()) return;
  // All calls share this one source, so a new clip takes the place of the one before. Sounds that
  // should overlap belong in PlaySoundOneShot.
  eng::AudioSource* source = SharedEmitter();
  source->transform().SetPosition(position);
  source->volume = volume;
  source->clip = clip;
  source->pitch = pitch;
  source->loop = isLooped;
  source->Play();
}

void GameLoop::PlaySound(const std::shared_ptr<eng::AudioClip>& clip, float volume, float pitch, bool isLooped) {
  eng::Transform* camera = MainCameraTransform();
  // Played at the camera, or at the origin while no main camera is set.
  PlaySound(clip, camera ? camera->position() : eng::vec3(0, 0, 0), volume, pitch, isLooped);
}

void GameLoop::PlaySoundOneShot(const std::shared_ptr<eng::AudioClip>& clip, eng::vec3 position) {
  if (!SoundCheck() || !clip) return;
  eng::AudioSource* source = FreeOneShotVoice();
  if (!source) return eng::Audio::PlayClipAtPoint(clip, position);
  // Voices are reused, so position, clip, volume, pitch and loop are set afresh for each sound.
  source->transform().SetPosition(position);
  source->clip = clip;
  source->volume = 1;
  source->pitch = 1;
  source->loop = false;
  source->Play();
}

void GameLoop::StopSound() {
  if (!SoundCheck()) return;
  SharedEmitter()->Stop();
}

bool GameLoop::IsSoundPlaying() {
  eng::AudioSource* source = SharedEmitter();
  return source && source->isPlaying();
}

void GameLoop::SetSoundPitch(float pitch) {
  if (!SoundCheck()) return;
  SharedEmitter()->pitch = pitch;
}

void GameLoop::SetSoundVolume(float volume) {
  if (!SoundCheck()) return;
  SharedEmitter()->volume = volume;
}

// ---- haptics --------------------------------------------------------------------------------------

// The pause and the drag tick's travel are kept whatever the switch: sounds follow the tick, so they must
// not fall silent with vibration off. Only the vibration itself obeys the switch.
void GameLoop::PlayHaptic(eng::HapticPreset preset) {
  // Any preset stronger than the drag tick makes the next HapticContinuos call skip its tick, so
  // the two do not run into each other. Light is left out because the tick itself uses it.
  if (preset != eng::HapticPreset::Light) hapticPause = true;
  if (!isHapticEnabledCached) return;
  eng::Haptics::Play(preset);
}

void GameLoop::HapticSuccess() { PlayHaptic(eng::HapticPreset::Success); }
void GameLoop::HapticHeavy() { PlayHaptic(eng::HapticPreset::Heavy); }
void GameLoop::HapticRigid() { PlayHaptic(eng::HapticPreset::Rigid); }
void GameLoop::HapticSoft() { PlayHaptic(eng::HapticPreset::Soft); }

bool GameLoop::HapticContinuos(bool forced) {
  // The pause is used up by one call, and it holds even when forced is true.
  if (hapticPause) {
    hapticPause = false;
    return false;
  }
  // The two maxima are taken separately, so with several fingers they may come from different
  // touches.
  float largestDistance = 0, largestSpeed = 0;
  for (const eng::Touch& touch : eng::Input::Touches()) {
    // Written as a negated test so that a NaN time is skipped along with zero and negative ones;
    // the division below needs a positive time.
    if (!(touch.deltaTime > 0)) continue;
    float distance = glm::length(touch.deltaPosition);
    largestDistance = std::max(largestDistance, distance);
    largestSpeed = std::max(largestSpeed, distance / touch.deltaTime);
  }
  // Slow movement is not gathered at all. A touch that moves 2 units in 0.02 s has speed 100 and
  // adds 2, so the fifth such call reaches 10 and ticks. forced passes both thresholds.
  if (largestSpeed < 50 && !forced) return false;
  hapticMovement += largestDistance;
  if (hapticMovement < 10 && !forced) return false;
  hapticMovement = 0;
  PlayHaptic(eng::HapticPreset::Light);
  return true;
}

// ---- fades ----------------------------------------------------------------------------------------

const uint8_t* GameLoop::FadeColour() { return g_fadeColour; }

bool GameLoop::FadeEffectOn() { return g_fadeEffectOn; }

void GameLoop::SetFadeColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Only stores the colour; the camera effect takes it up at the next ApplyFade.
  g_fadeColour[0] = r, g_fadeColour[1] = g, g_fadeColour[2] = b, g_fadeColour[3] = a;
}

void GameLoop::FadeToClear(std::function<void()> done) {
  // Two fades at once would both write the stored colour. The one stopped here never calls its
  // done function, so nothing vital should depend on a fade that may be replaced.
  if (camFadeCo.IsRunning()) StopRoutine(camFadeCo);
  camFadeCo = StartRoutine(Fade(false, std::move(done)));
}

void GameLoop::FadeToBlack(std::function<void()> done) {
  if (camFadeCo.IsRunning()) StopRoutine(camFadeCo);
  camFadeCo = StartRoutine(Fade(true, std::move(done)));
}

namespace {
// The main camera's colourise effect, when the scene has one; the stored colour lives here either way.
eng::Colourise* Effect() {
  eng::Object* camera = GameLoop::MainCamera.Get();
  return camera ? camera->GetComponent<eng::Colourise>() : nullptr;
}

void ApplyFade(bool on) {
  // Recorded even when the camera has no effect, so FadeEffectOn reports the wanted state.
  g_fadeEffectOn = on;
  if (eng::Colourise* effect = Effect()) {
    effect->SetColor(eng::Color{g_fadeColour[0] / 255.0f, g_fadeColour[1] / 255.0f, g_fadeColour[2] / 255.0f,
                                g_fadeColour[3] / 255.0f});
    effect->SetEnabled(on);
  }
  // The interface follows the same alpha: at 255 the level-flow screen is fully transparent, at 0
  // fully opaque.
  SetScreenOpacity(1.0f - g_fadeColour[3] / 255.0f);
}
}  // namespace

eng::Routine GameLoop::Fade(bool toBlack, std::function<void()> done) {
  // Units of alpha per second: a full fade to black takes a quarter of a second, a full fade to
  // clear half a second.
  const float speed = toBlack ? 4.0f : 2.0f;
  // Worked on in full precision; only what is written back is rounded to 8 bits.
  float c[4];
  // Starting from the stored colour lets a fade take over where a stopped one, or the previous
  // scene, left off.
  for (int i = 0; i < 4; ++i) c[i] = g_fadeColour[i] / 255.0f;
  ApplyFade(true);
  for (;;) {
    // The end test comes first: a fade already at its end completes in the same frame.
    if (toBlack ? c[3] >= 1.0f : c[3] <= 0.0f) break;
    float step = speed * eng::Time::DeltaTime();
    // Colour moves against alpha: towards black the channels fall while alpha rises. A frame of
    // 0.05 s changes each by 0.2 on the way to black.
    for (int i = 0; i < 3; ++i) c[i] += toBlack ? -step : step;
    c[3] += toBlack ? step : -step;
    for (int i = 0; i < 4; ++i) g_fadeColour[i] = ToChannel(c[i]);
    ApplyFade(true);
    co_await eng::Wait::EndOfFrame();
  }
  // After a fade to black the effect stays on, which keeps the screen dark until the next scene
  // fades in.
  if (!toBlack) ApplyFade(false);
  // Called last, because done may reload the scene this component belongs to.
  if (done) done();
}

// ---- the component --------------------------------------------------------------------------------

void GameLoop::Reflect(eng::Fields& f) {
  f("bellyChannelCounter", bellyChannelCounter);
  f("babyRoom", babyRoom);
}

void GameLoop::OnCreate() {
  // The listener captures this, so OnDestroy has to remove it.
  publisherListener_ = Marlin::Core::AddInitialisedListener([this] { OnPublisherInitialised(); });

  CurrentLevel = eng::Prefs::GetInt(kKeyCurrentLevel, 0);
  CurrentLevelAttemptCount = eng::Prefs::GetInt(kKeyAttemptCount, 1);
  // Progress only grows from 0 and attempts start at 1; anything else is a damaged store.
  if (CurrentLevel < 0) {
    ENG_LOG_WARN("GameLoop: stored \"%s\" is %d; starting from 0", kKeyCurrentLevel, CurrentLevel);
    CurrentLevel = 0;
  }
  if (CurrentLevelAttemptCount < 1) {
    ENG_LOG_WARN("GameLoop: stored \"%s\" is %d; using 1", kKeyAttemptCount, CurrentLevelAttemptCount);
    CurrentLevelAttemptCount = 1;
  }

  LevelList = LoadLevelList(world());

  PlayableCount = 0;
  for (LevelBase* level : LevelList)
    if (IsPlayable(level)) ++PlayableCount;

  // A start at a named template is a level jump within the player's current lap, so the lap (and with
  // it the mother's look) stays; a cutscene start needs its own entry index, which no level number gives.
  int32_t startIndex = -1;
  if (!StartTemplate.empty()) {
    const std::string wanted = std::move(StartTemplate);
    // A moved-from string has no guaranteed content; clearing it makes the request count once, not
    // again after every reload.
    StartTemplate.clear();
    int32_t playableBefore = 0;
    for (size_t i = 0; i < LevelList.size(); ++i) {
      if (LevelList[i]->object().name() == wanted) {
        startIndex = static_cast<int32_t>(i);
        break;
      }
      if (IsPlayable(LevelList[i])) ++playableBefore;
    }
    if (startIndex < 0) {
      ENG_LOG_WARN("GameLoop: no level template named \"%s\"; starting from the saved progress", wanted.c_str());
    } else {
      // With 20 playable levels, lap 2 and 5 playable templates before the wanted one, this jumps
      // to level number 46. CurrentLevel becomes 45, which is position 5 of lap 2 again.
      JumpToLevel(LapNumber() * PlayableCount + playableBefore + 1);
    }
  }

  const int32_t r = LoopPosition();
  cutsceneCount = 0;
  if (startIndex >= 0) {
    // Chosen so that LoopPosition() + cutsceneCount, the sum LevelRoutine begins at, gives exactly
    // startIndex.
    cutsceneCount = startIndex - r;
  } else {
    int32_t playableSeen = 0;
    for (LevelBase* level : LevelList) {
      if (IsPlayable(level)) {
        // Turns a position among playable levels into a list index by counting the other entries
        // before it. For level, cutscene, level and position 1, the cutscene is counted because 1
        // >= 1, so play begins at index 2; for position 0 it is not, and play begins at index 0.
        // Unusable templates count like cutscenes.
        ++playableSeen;
      } else if (r >= playableSeen) {
        ++cutsceneCount;
      }
    }
  }

  // Laps 0, 1 and 2 give 0, 1 and 2; lap 3 starts again at 0.
  SETMAMA = LapNumber() % 3;
  MainCamera = &object();
}

std::vector<LevelBase*> GameLoop::LoadLevelList(eng::World& world) {
  std::vector<LevelBase*> list;
  for (eng::Object* tpl : eng::Resources::LoadAll("Levels", world)) {
    LevelBase* level = tpl ? tpl->GetComponent<LevelBase>() : nullptr;
    if (!level) {
      ENG_LOG_WARN("GameLoop: Levels/%s.json has no level component; skipped", tpl ? tpl->name().c_str() : "?");
      continue;
    }
    list.push_back(level);
  }

  // Stable insertion sort: equal sortOrder keeps the folder's order.
  for (size_t i = 1; i < list.size(); ++i) {
    LevelBase* entry = list[i];
    size_t j = i;
    while (j > 0 && list[j - 1]->sortOrder > entry->sortOrder) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = entry;
  }
  return list;
}

void GameLoop::Start() { StartRoutine(LevelRoutine()); }

void GameLoop::OnDestroy() {
  Marlin::Core::RemoveListener(publisherListener_);
  publisherListener_ = 0;
  // Another GameLoop may have registered its camera by now; only this object's own entry is
  // cleared.
  if (MainCamera.Get() == &object()) MainCamera.Reset();
  MKBase::OnDestroy();
}

void GameLoop::OnPublisherInitialised() {
  Marlin::Analytics::GameStarted();
  MarlinSatoriConfigs::SetSatoriValue();
}

void GameLoop::CheckVIP(bool success) {
  // A failed result leaves the flag alone, so a reward already waiting is not lost.
  if (success) VipRewardWaiting = true;
}

eng::Routine GameLoop::LevelRoutine() {
  FadeToClear(nullptr);

  if (LoadToBabyRoom) {
    if (eng::Object* room = babyRoom.Get()) room->SetActive(true);
    co_return;
  }

  if (PlayableCount == 0) {
    // Restarting would only find the same empty list again, every frame; stay put instead.
    ENG_LOG_ERROR("GameLoop: no playable level template in assets/Levels (%zu templates); nothing to play",
                  LevelList.size());
    co_return;
  }

  const int32_t begin = LoopPosition() + cutsceneCount;
  // Holds back only the first level loaded in this process, and only when it is among the first
  // three entries of the list.
  if (begin >= 0 && begin <= 2 && !IsAnyLevelLoaded) co_await eng::Wait::Seconds(1.0f);

  for (size_t i = static_cast<size_t>(std::max(begin, 0));; ++i) {
    while (i < LevelList.size() && !(LevelList[i] && LevelList[i]->isUsable)) ++i;
    if (i >= LevelList.size()) {
      // The list is used up. Reloading runs OnCreate again, which works out the position anew:
      // with 20 playable levels, CurrentLevel 20 becomes position 0 of lap 1.
      Restart(false);
      co_return;
    }

    eng::InstantiateOptions options;
    // The level stays hidden until the fake unlock has been passed; SetActive below brings it in.
    options.hidden = true;
    eng::Object* made = world().Instantiate(LevelList[i]->object(), options);
    // Held as a Ref because the level can be destroyed during any wait below; live is tested again
    // after each one.
    eng::Ref<LevelBase> live = made->GetComponent<LevelBase>();
    lastLoadedLevel = static_cast<int32_t>(i);
    live->level = CurrentLevel + 1;
    // Changes only the saved value, not CurrentLevel: if the process ends during this level, the
    // next start resumes at the level it names. Completing the level overwrites it through
    // StoreProgress.
    eng::Prefs::SetInt(kKeyCurrentLevel, live->FallBackLevel());

    if (live->CheckFakeUnlock())
      while (live && !live->fakeUnlockPass) co_await eng::Wait::EndOfFrame();
    // Destroyed while waiting for the unlock: the routine ends here without trying the next entry.
    if (!live) co_return;

    made->SetActive(true);
    IsAnyLevelLoaded = true;

    // The first callback notes a reward in VipRewardWaiting, the second moves on to the next
    // level. When CheckVIP returns true, the routine waits here until the level lets it pass.
    if (live && live->CheckVIP([this](bool success) { CheckVIP(success); }, [] { LoadNextLevel(); }))
      while (live && !live->CanPassVIP()) co_await eng::Wait::EndOfFrame();

    // CurrentLevel counts from 0, so the rating prompt is first requested at level number 3.
    if (CurrentLevel >= 2) RatingRequester::Request();

    while (live && !live->isKilled) co_await eng::Wait::EndOfFrame();
    if (!live) {
      ENG_LOG_WARN("GameLoop: level %s was destroyed before it was killed; moving on",
                   LevelList[i]->object().name().c_str());
      continue;
    }
    // A level killed without being completed leaves the progress as it was, while the loop still
    // goes on to the next entry.
    if (live->IsCompleted()) {
      CurrentLevel += 1;
      CurrentLevelAttemptCount = 1;
      StoreProgress();
    }
  }
}

// The per-level reset steps are kept: RegisterFlowComponents adds its step only once per process,
// so clearing them would lose it for later tests.
void GameLoop::ResetStaticsForTests() {
  isSoundEnabledCached = false;
  isHapticEnabledCached = false;
  Gender = EGenderState::Boy;
  LoadToBabyRoom = false;
  CurrentLevel = 0;
  CurrentLevelAttemptCount = 1;
  PlayableCount = 0;
  SETMAMA = 0;
  VipRewardWaiting = false;
  MainCamera.Reset();
  IsAnyLevelLoaded = false;
  hapticMovement = 0;
  hapticPause = false;
  AudioSourceObject.Reset();
  // Forgets the voices without destroying them; the next SoundCheck with sound on makes new ones.
  for (eng::Ref<eng::Object>& voice : g_oneShotVoices) voice.Reset();
  g_nextOneShotVoice = 0;
  StartTemplate.clear();
  eng::Haptics::ResetCounts();
  eng::Audio::SetListenerVolume(1);
  SetFadeColour(0, 0, 0, 255);
  g_fadeEffectOn = false;
  rewardedProvider() = nullptr;
  rewardedReadyProbe() = nullptr;
}
