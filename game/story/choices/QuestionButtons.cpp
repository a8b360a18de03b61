/*
 * Keeps the state of one question and animates its answer buttons. OnEnable publishes the
 * component through Instance and clears the answered flag, Show and Hide toggle and fade the
 * panel, and ButtonCheck turns a press into isAnswered and isAnswerCorrect for the level to read.
 * The comparison is made once, at the press, so correctAnswer has to be written before it.
 */
#include "game/story/choices/QuestionButtons.h"

#include "game/core/GameLoop.h"
#include "game/toolkit/UIAnimationItem.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/tween.h"
#include "platform/ui.h"

eng::Ref<QuestionButtons> QuestionButtons::Instance;

void QuestionButtons::Reflect(eng::Fields& f) {
  f("correctAnswer", correctAnswer);
  f("buttonsParent", buttonsParent);
  f("hideOnEnableItem", hideOnEnableItem);
  f("audioClip", audioClip);
}

void QuestionButtons::OnEnable() {
  Instance = this;
  isAnswered = false;
  // The scan may have decided the sex before these buttons existed (in an earlier level); an ultrasound
  // switched on after them writes correctAnswer itself.
  correctAnswer = static_cast<int32_t>(GameLoop::Gender);
}

void QuestionButtons::Show() {
  if (eng::Transform* panel = transform().Child(0)) panel->object().SetActive(true);
  FadeTo(1);
  if (UIAnimationItem* item = hideOnEnableItem.Get()) item->CloseUIItem(false);
}

void QuestionButtons::Hide() {
  if (eng::Transform* panel = transform().Child(0)) panel->object().SetActive(false);
  FadeTo(0);
}

void QuestionButtons::FadeTo(float alpha) {
  eng::CanvasGroup* group = object().GetComponent<eng::CanvasGroup>();
  if (!group) return;
  // A fade still running is killed first, or a Hide straight after a Show would leave two tweens
  // writing alpha.
  eng::Tween::KillAll(group);
  eng::Tween::To<float>(
      group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, alpha, kFadeSeconds)
      .SetUnscaled();
}

void QuestionButtons::ButtonCheck(int32_t buttonIndex) {
  // An index without a button, such as 3 with three children, leaves isAnswered untouched, so
  // whoever waits for an answer keeps waiting.
  if (!ButtonAt(buttonIndex)) {
    ENG_LOG_ERROR("QuestionButtons %s: answer %d pressed, but buttonsParent has %d buttons; ignored",
                  object().name().c_str(), buttonIndex, ButtonCount());
    return;
  }
  isAnswered = true;
  isAnswerCorrect = buttonIndex == correctAnswer;
  for (int i = 0; i < ButtonCount(); ++i) {
    eng::Transform& button = ButtonAt(i)->transform();
    eng::Tween::KillAll(button);
    if (i == buttonIndex) {
      // Growing takes 0.25 s, the pause 0.5 s and the shrink 0.25 s, so the whole reply lasts 1 s
      // of unscaled time.
      eng::Tween::Scale(button, kChosenScale, kScaleSeconds).SetUnscaled().OnComplete([&button] {
        eng::Tween::Scale(button, 1.0f, kScaleSeconds).SetDelay(kSettleDelay).SetUnscaled();
      });
      continue;
    }
    if (auto* clickable = button.object().GetComponent<eng::Button>()) clickable->interactable = false;
    eng::Tween::Scale(button, kOtherScale, kScaleSeconds).SetUnscaled();
  }
  if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, false);
}

eng::Object* QuestionButtons::ButtonAt(int32_t index) const {
  eng::Transform* parent = buttonsParent ? &buttonsParent->transform() : nullptr;
  // The bounds are checked before Child(index), so callers may pass any index and test for null.
  if (!parent || index < 0 || index >= parent->ChildCount()) return nullptr;
  return &parent->Child(index)->object();
}

int32_t QuestionButtons::ButtonCount() const { return buttonsParent ? buttonsParent->transform().ChildCount() : 0; }
