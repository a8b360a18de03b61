/*
 * Drives the gift level from one coroutine, Run, while taps arrive separately through OpenGift.
 * The two meet in `opened` and playing_: a tap marks its gift, and Run checks the count every
 * frame, rocking the gifts still closed, until none is left. Then comes the optional photo, and
 * last the level's end and kill. Run sizes `opened` before it sets playing_, and OpenGift relies
 * on that order.
 */
#include "game/rewards/VipGiftLevel.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/rewards/TakePhotoManager.h"
#include "platform/audio.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/particles.h"
#include "platform/tween.h"
#include "platform/vcam.h"

void VipGiftLevel::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("gifts", gifts);
  f("photoManager", photoManager);
  f("photoCamera", photoCamera);
  f("openClip", openClip);
  f("photoText", photoText);
  f("beginDelay", beginDelay);
  f("endDelay", endDelay);
  f("wobbleDegrees", wobbleDegrees);
}

void VipGiftLevel::Start() { StartRoutine(Run()); }

int32_t VipGiftLevel::OpenedCount() const {
  return static_cast<int32_t>(std::count(opened.begin(), opened.end(), true));
}

float VipGiftLevel::completeRatio() const {
  // Without gifts the division would be 0/0, so an empty level counts as complete.
  if (gifts.empty()) return 1.0f;
  return static_cast<float>(OpenedCount()) / static_cast<float>(gifts.size());
}

void VipGiftLevel::OpenGift(int32_t index) {
  // The playing_ test also protects opened[i] below, since `opened` has no entries until Run has
  // sized it.
  if (!playing_ || index < 0 || index >= static_cast<int32_t>(gifts.size())) return;
  const size_t i = static_cast<size_t>(index);
  if (opened[i]) return;
  opened[i] = true;
  if (eng::Object* gift = gifts[i].Get()) {
    // Wobble skips opened gifts, so a box caught in mid-swing would stay tilted without this.
    gift->transform().SetLocalEulerAngles(eng::vec3(0));
    if (eng::Transform* lid = gift->transform().FindChild("Lid")) {
      eng::Tween::LocalMove(*lid, lid->localPosition() + eng::vec3(0.35f, 1.2f, 0), 0.45f).SetEase(eng::Ease::OutCubic);
      eng::Tween::LocalRotate(*lid, eng::vec3(0, 0, -70), 0.45f).SetEase(eng::Ease::OutCubic);
      // The shrink starts at 0.35 s, just before the lid's 0.45 s flight ends, and is over at 0.65
      // s.
      eng::Tween::Scale(*lid, 0.0f, 0.3f).SetDelay(0.35f);
    }
    if (eng::Transform* toy = gift->transform().FindChild("Toy")) {
      // The authored size must be read before the scale is set to zero, as it is what the toy
      // grows back to.
      const eng::vec3 size = toy->localScale();
      toy->object().SetActive(true);
      toy->SetLocalScale(eng::vec3(0));
      eng::Tween::Scale(*toy, size, 0.5f).SetEase(eng::Ease::OutBack).SetDelay(0.1f);
      eng::Tween::LocalMoveY(*toy, toy->localPosition().y + 0.55f, 0.5f).SetEase(eng::Ease::OutBack).SetDelay(0.1f);
    }
    if (auto* confetti = gift->GetComponentInChildren<eng::ParticleSystem>(true)) {
      confetti->object().SetActive(true);
      confetti->Play();
    }
    if (openClip) GameLoop::PlaySoundOneShot(openClip, gift->transform().position());
  }
  GameLoop::HapticSoft();
  // The gift is already marked at this point, so the third of four sets the bar to 0.75.
  if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(completeRatio());
}

void VipGiftLevel::Wobble(double since) {
  for (size_t i = 0; i < gifts.size(); ++i) {
    eng::Object* gift = gifts[i].Get();
    if (!gift || opened[i]) continue;
    // Each gift rocks a little out of step with the others, so the row looks alive.
    float phase = static_cast<float>(since) * 5.0f + static_cast<float>(i) * 1.7f;
    // Negative halves of the slow wave are cut to zero, so a gift rocks for about 1.26 s and then
    // rests as long. The faster sine below fits three full swings into each burst, up to
    // wobbleDegrees to either side.
    float pulse = std::max(0.0f, std::sin(phase * 0.5f));
    gift->transform().SetLocalEulerAngles(eng::vec3(0, 0, wobbleDegrees * pulse * std::sin(phase * 3.0f)));
  }
}

eng::Routine VipGiftLevel::Run() {
  opened.assign(gifts.size(), false);
  InitLevel();
  // Behind its own VIP screen the room is on show but nothing plays until the player has decided. The
  // shipped offer stands on the gate before this level, which then plays at once with the banner up
  // (waiting here would keep hiding it).
  if (isVIP) co_await eng::Wait::Until([this] { return CanPassVIP(); });
  co_await eng::Wait::Seconds(beginDelay);
  LevelBegin();
  playing_ = true;
  const double started = eng::Time::GameTime();
  // With no gifts the loop is skipped and the level goes straight on to the photo or the end.
  while (OpenedCount() < static_cast<int32_t>(gifts.size())) {
    Wobble(eng::Time::GameTime() - started);
    co_await eng::Wait::NextFrame();
  }
  // Taps are ignored from here on.
  playing_ = false;

  if (TakePhotoManager* photo = photoManager.Get()) {
    if (SimpleTextController* tips = SimpleTextController::Instance.Get()) tips->HideText();
    co_await eng::Wait::Seconds(0.9f);  // let the last toy land (and the tip go) before the view moves
    if (SimpleTextController* tips = SimpleTextController::Instance.Get()) tips->ShowText(0, photoText, TextPosition::Top);
    photo->EnableTakePhoto(photoCamera.Get());
    co_await eng::Wait::Until([photo] { return photo->hasCompleted; });
    if (SimpleTextController* tips = SimpleTextController::Instance.Get()) tips->HideText();
    if (eng::VirtualCamera* view = photoCamera.Get()) view->object().SetActive(false);
  }
  LevelEnd(true, true, true);
  // The level stays alive until it is reported as completed; only then do endDelay and the kill
  // follow.
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  co_await eng::Wait::Seconds(endDelay);
  KillLevel(true);
}
