/*
 * Turns pointer strokes into pats and plays the ending once enough are counted. Update follows the
 * finger and passes each held frame to Stroke, which moves the hand's place in its pat forwards or
 * back. Past the pat length, Stroke counts a step and starts HandReset, and strokes are ignored
 * until the hand is back at its start. Run meanwhile waits for both the step count and the hand
 * before it shows the close-up and the burp.
 */
#include "game/story/burping/LevelBurping.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/SettingsController.h"
#include "game/story/levels/StorySteps.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/particles.h"

bool LevelBurping::paused = false;

void LevelBurping::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("burpingHandAnimator", burpingHandAnimator);
  f("babyZoomCam", babyZoomCam);
  f("babyFaceAnim", babyFaceAnim);
  f("pSystem", pSystem);
  f("requiredStep", requiredStep);
  f("audioClip", audioClip);
  f("requiredDir", requiredDir);
  f("audioClip2", audioClip2);
}

// Each pat fills an equal share: burpTime 0.325 is half a pat, so with one of four pats done the
// bar is (0.5 + 1) / 4 = 0.375. The clamp covers a last pat that runs past its length.
float LevelBurping::BarRatio(float burpTime, int step, int required) {
  if (required <= 0) return 1;
  return std::clamp((burpTime / kPatLength + static_cast<float>(step)) / static_cast<float>(required), 0.0f, 1.0f);
}

void LevelBurping::Start() {
  // Corrected before Run starts, since with 0 its wait would be over before the first pat.
  if (requiredStep < 1) {
    ENG_LOG_WARN("LevelBurping \"%s\": requiredStep %d is below 1; one pat is required", object().name().c_str(),
                 requiredStep);
    requiredStep = 1;
  }
  StartRoutine(Run());
}

void LevelBurping::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpened_);
  SettingsController::SettingsClosed.Remove(settingsClosed_);
}

void LevelBurping::SetBurpTime(float value) {
  burpTime_ = value;
  if (eng::Animator* hand = burpingHandAnimator.Get()) hand->SetFloat(kBurpTime, value);
}

eng::Routine LevelBurping::Run() {
  InitLevel();
  settingsOpened_ = SettingsController::SettingsOpened.Add([] { paused = true; });
  settingsClosed_ = SettingsController::SettingsClosed.Add([] { paused = false; });
  if (!burpingHandAnimator)
    ENG_LOG_WARN("LevelBurping \"%s\": no burpingHandAnimator; pats count without a hand to show them",
                 object().name().c_str());
  co_await eng::Wait::Seconds(0.35f);

  LevelBegin();
  StorySteps::HandHint(true);
  // The hint strokes up from the patting hand, the way the finger should go.
  if (eng::Animator* hand = burpingHandAnimator.Get()) StorySteps::HandHintSwipe(hand->transform(), requiredDir, 260);
  // The last pat is counted while the hand is still moving, so the count alone would cut to the
  // close-up in the middle of the pat.
  co_await eng::Wait::Until([this] { return currentStep >= requiredStep && !handResetting_; });

  StorySteps::HideText();
  eng::Object* zoom = babyZoomCam.Get();
  if (zoom)
    zoom->SetActive(true);
  else
    ENG_LOG_WARN("LevelBurping \"%s\": no babyZoomCam; the burp plays without a close-up", object().name().c_str());
  co_await eng::Wait::Seconds(0.6f);

  if (eng::Object* cam = babyZoomCam.Get())
    if (auto* move = cam->GetComponent<eng::ClipPlayer>()) move->Play();
  if (eng::ClipPlayer* face = babyFaceAnim.Get()) face->Play();
  co_await eng::Wait::Seconds(0.65f);

  if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, false);
  co_await eng::Wait::Seconds(1.35f);

  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 0.75f, true);
}

eng::Routine LevelBurping::HandReset() {
  // The hand plays out the rest of its pat and comes back to the start.
  while (true) {
    // Moves on at one unit per second whatever the stroke speed was: from 0.65 it takes about 0.35
    // s to pass 1 and return to 0.
    float b = burpTime_ + eng::Time::DeltaTime();
    const bool done = b > 1;
    if (done) b = 0;
    SetBurpTime(b);
    if (done) break;
    co_await eng::Wait::NextFrame();
  }
  handResetting_ = false;
}

void LevelBurping::Update() {
  if (handResetting_ || paused) return;
  if (eng::Input::PointerDown()) {
    beginPosition = prevPosition = eng::Input::PointerPosition();
    inputActive = true;
  } else if (eng::Input::PointerHeld() && inputActive) {
    Stroke(eng::Input::PointerPosition());
  } else if (isSoundPlayed) {
    // Runs once after a stroke's sound, not on every idle frame, where it could cut off other
    // sounds such as the burp.
    GameLoop::StopSound();
    isSoundPlayed = false;
  }
}

void LevelBurping::Stroke(eng::vec2 touch) {
  const float dt = eng::Time::DeltaTime();
  const eng::vec2 span = touch - beginPosition;
  const float length = glm::length(span);
  const eng::vec2 d = length < 0.00001f ? eng::vec2(0) : span / length;
  const float moved = glm::distance(prevPosition, touch);
  // Speed is counted in 0.5 % of the screen height per frame, so a stroke pats alike on every screen.
  const float unit = static_cast<float>(eng::Input::ScreenHeight()) * 0.005f;
  const float target = unit > 0 ? moved / unit : 0;
  // Closes part of the gap each frame: at 60 frames a second a third of it, so a speed of 1 with a
  // target of 3 becomes about 1.67. The clamp keeps frames longer than 0.05 s from overshooting
  // the target.
  speed += (target - speed) * std::clamp(20 * dt, 0.0f, 1.0f);
  prevPosition = touch;

  float b = burpTime_;
  // The direction runs from where the stroke began, not from the last frame. With requiredDir of
  // length 1, the threshold 0.75 accepts strokes within about 41 degrees of it.
  const float p = glm::dot(d, requiredDir);
  if (p > kDirectionThreshold) {
    GameLoop::HapticContinuos(false);
    if (!GameLoop::IsSoundPlaying() && audioClip2)
      GameLoop::PlaySound(audioClip2, 0.5f, GameRandom::Range(0.8f, 0.85f), false);
    isSoundPlayed = true;
    lastSoundPlayed = static_cast<float>(eng::Time::GameTime());
    b += dt * speed;
  } else if (p < -kDirectionThreshold) {
    b -= dt * speed;
  } else if (static_cast<float>(eng::Time::GameTime()) - lastSoundPlayed > 0.2f) {
    GameLoop::StopSound();
  }
  b = std::max(b, 0.0f);
  SetBurpTime(b);
  StorySteps::BarTo(BarRatio(b, currentStep, requiredStep));

  if (b > kPatLength) {
    // Update still takes strokes during the ending, so the count is capped at the required number.
    currentStep = std::min(currentStep + 1, requiredStep);
    inputActive = false;  // the finger must be lifted and put down again
    // Set before the routine starts, because the routine is what clears it.
    handResetting_ = true;
    StartRoutine(HandReset());
    if (eng::ParticleSystem* puff = pSystem.Get()) puff->Play();
    GameLoop::HapticSuccess();
    StorySteps::HandHint(false);
  }
}

void RegisterBurpingComponents() {
  eng::ComponentTypes::Register<LevelBurping>("LevelBurping");
  // The flag is static and outlives the level: left true, it would make the next burping level
  // ignore strokes.
  GameLoop::AddPerLevelResetStep([] { LevelBurping::paused = false; });
}
