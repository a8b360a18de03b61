/*
 * Opens and closes an interface element by starting the animations found under it together, then
 * waiting for them to finish. The idle animation is off during that time, and one routine handle
 * is shared by both directions, so a new request replaces the one in progress.
 */
#include "game/toolkit/UIAnimationItem.h"

#include "game/toolkit/UIAnimations.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

void UIAnimationItem::Reflect(eng::Fields& f) {
  f("animationDuration", animationDuration);
  f("isShown", isShown);
  f("animation", animation);
}

void UIAnimationItem::OnCreate() {
  if (animation.IsUnset())
    if (auto* pulse = object().GetComponent<UIIdlePulse>()) animation = pulse;
}

// The search runs once and its result is kept, so animations added to the element later are not
// picked up.
void UIAnimationItem::FindAnimations() {
  if (isInitialized) return;
  std::vector<eng::Component*> found;
  object().GetComponentsInChildren<eng::Component>(found, true);
  for (eng::Component* c : found)
    if (dynamic_cast<IUIAnimation*>(c)) uiAnimations_.emplace_back(c);
  isInitialized = true;
}

void UIAnimationItem::SetIdleAnimation(bool on) {
  if (eng::Component* c = animation.Get()) c->SetEnabled(on);
}

void UIAnimationItem::OpenUIItem() {
  if (isShown) return;
  FindAnimations();
  object().SetActive(true);
  // Set at the start rather than after the animation, so a close requested while the element is
  // still opening is accepted.
  isShown = true;
  // A close still waiting to hide the element must not hide it after this open.
  StopRoutine(running_);
  running_ = StartRoutine(OpenRoutine());
}

void UIAnimationItem::CloseUIItem(bool disableObject) {
  FindAnimations();
  if (!object().activeInHierarchy() || !isShown) return;
  isShown = false;
  StopRoutine(running_);
  running_ = StartRoutine(CloseRoutine(disableObject));
}

eng::Routine UIAnimationItem::OpenRoutine() {
  // Has to come before the open animations: a UIIdlePulse writes its rest scale when disabled,
  // which would overwrite a start scale they had set.
  SetIdleAnimation(false);
  for (const auto& ref : uiAnimations_)
    if (auto* anim = dynamic_cast<IUIAnimation*>(ref.Get())) anim->OpenAnim(animationDuration);
  co_await eng::Wait::Seconds(animationDuration + 0.05f);
  SetIdleAnimation(true);
}

eng::Routine UIAnimationItem::CloseRoutine(bool disableObject) {
  SetIdleAnimation(false);
  for (const auto& ref : uiAnimations_)
    if (auto* anim = dynamic_cast<IUIAnimation*>(ref.Get())) anim->CloseAnim(animationDuration);
  // The extra 0.05 s leaves the animations room to finish: at 0.25 s the wait is 0.3 s.
  co_await eng::Wait::Seconds(animationDuration + 0.05f);
  SetIdleAnimation(true);
  // Hiding comes last because it stops the element's routines, this one included.
  if (disableObject) object().SetActive(false);
}
