/*
 * Holds the concrete show and hide animations plus an idle pulse. The fade, slide and scale
 * animations put the element at a start value, kill tweens already running on the same target and
 * start a new one on real time, so a reversed or repeated request does not leave two tweens
 * writing one value. The delayed appearance switches the object off and on instead, and the pulse
 * loops for as long as it is enabled.
 */
#include "game/toolkit/UIAnimations.h"

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

using eng::Tween::To;

// ---- fade ---------------------------------------------------------------------------------------

namespace {
eng::TweenHandle FadeGroup(eng::CanvasGroup* g, float to, float duration) {
  eng::Tween::KillAll(g);
  return To<float>(
             g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, duration)
      .SetUnscaled();
}
}  // namespace

void UIFadeAnim::Reflect(eng::Fields& f) {
  f("openedFadeValue", openedFadeValue);
  f("closedFadeValue", closedFadeValue);
  f("canvasGroup", canvasGroup);
}

void UIFadeAnim::OnCreate() {
  if (canvasGroup.IsUnset()) canvasGroup = object().GetComponent<eng::CanvasGroup>();
}

void UIFadeAnim::OpenAnim(float animationDuration) {
  eng::CanvasGroup* g = canvasGroup.Get();
  if (!g) return;
  g->alpha = 0;
  // Input is accepted from the first frame of the fade in; CloseAnim likewise refuses it from the
  // first frame of the fade out.
  g->interactable = g->blocksRaycasts = true;
  FadeGroup(g, openedFadeValue, animationDuration);
}

void UIFadeAnim::CloseAnim(float animationDuration) {
  eng::CanvasGroup* g = canvasGroup.Get();
  if (!g) return;
  g->alpha = 1;
  g->interactable = g->blocksRaycasts = false;
  FadeGroup(g, closedFadeValue, animationDuration);
}

// ---- slide --------------------------------------------------------------------------------------

void UIPositionAnim::Reflect(eng::Fields& f) {
  f("openedPosition", openedPosition);
  f("closedPosition", closedPosition);
  f("animationType", animationType);
  f("playAnimOnComplete", playAnimOnComplete);
}

// Looks the transform up on first use and keeps it, so opening and closing do not depend on an
// earlier setup call.
eng::RectTransform* UIPositionAnim::Item() {
  if (uiItem.IsUnset()) uiItem = object().GetComponent<eng::RectTransform>();
  return uiItem.Get();
}

void UIPositionAnim::OpenAnim(float animationDuration) {
  eng::RectTransform* rt = Item();
  if (!rt) return;
  rt->anchoredPosition = closedPosition;
  eng::Tween::KillAll(rt);
  // The tween belongs to the RectTransform, not to this component, so the callback goes through a
  // reference that can read null by then.
  eng::Ref<UIPositionAnim> self(this);
  To<eng::vec2>(
      rt, [rt] { return rt->anchoredPosition; }, [rt](eng::vec2 p) { rt->anchoredPosition = p; }, openedPosition,
      animationDuration)
      .SetEase(animationType)
      .SetUnscaled()
      .OnComplete([self] {
        UIPositionAnim* me = self.Get();
        if (!me || !me->playAnimOnComplete) return;
        if (auto* pulse = me->object().GetComponent<UIIdlePulse>()) pulse->SetEnabled(true);
      });
}

void UIPositionAnim::CloseAnim(float animationDuration) {
  eng::RectTransform* rt = Item();
  if (!rt) return;
  rt->anchoredPosition = openedPosition;
  eng::Tween::KillAll(rt);
  To<eng::vec2>(
      rt, [rt] { return rt->anchoredPosition; }, [rt](eng::vec2 p) { rt->anchoredPosition = p; }, closedPosition,
      animationDuration)
      .SetEase(animationType)
      .SetUnscaled();
}

// ---- scale --------------------------------------------------------------------------------------

void UIScaleAnim::Reflect(eng::Fields& f) {
  f("openedScale", openedScale);
  f("closedScale", closedScale);
  f("openEase", openEase);
  f("closeEase", closeEase);
}

void UIScaleAnim::OpenAnim(float animationDuration) {
  // Ends every tween on this transform, not just earlier ones of this class, since another could
  // go on writing the scale.
  eng::Tween::KillAll(&transform());
  transform().SetLocalScale(eng::vec3(closedScale));
  eng::Tween::Scale(transform(), openedScale, animationDuration).SetEase(openEase).SetUnscaled();
}

void UIScaleAnim::CloseAnim(float animationDuration) {
  eng::Tween::KillAll(&transform());
  transform().SetLocalScale(eng::vec3(openedScale));
  eng::Tween::Scale(transform(), closedScale, animationDuration).SetEase(closeEase).SetUnscaled();
}

// ---- delayed appearance -------------------------------------------------------------------------

void UIOpenWithDelay::Reflect(eng::Fields& f) { f("openWithDelayTime", openWithDelayTime); }

// The duration passed by the caller is ignored; the element appears after its own
// openWithDelayTime.
void UIOpenWithDelay::OpenAnim(float) { OpenAnimWithParam(openWithDelayTime); }

void UIOpenWithDelay::OpenAnimWithParam(float duration) {
  // Hiding the element stops its routines, so the wait is a tween owned by this component.
  eng::Tween::KillAll(this);
  object().SetActive(false);
  eng::Ref<eng::Object> element(&object());
  // The values 0 to 1 go nowhere; the tween serves only as a timer whose completion shows the
  // element.
  To<float>(
      this, [] { return 0.0f; }, [](float) {}, 1.0f, duration)
      .SetUnscaled()
      .OnComplete([element] {
        if (eng::Object* o = element.Get()) o->SetActive(true);
      });
}

void UIOpenWithDelay::CloseAnim(float) {
  // Cancels a wait still pending, which would otherwise show the element again after it was
  // closed.
  eng::Tween::KillAll(this);
  object().SetActive(false);
}

// ---- idle pulse ---------------------------------------------------------------------------------

void UIIdlePulse::Reflect(eng::Fields& f) {
  f("pulseScale", pulseScale);
  f("halfPeriod", halfPeriod);
}

// The rest scale is captured once. Each enable starts from it, so switching the pulse on and off
// does not make the scale drift.
void UIIdlePulse::OnCreate() { restScale_ = transform().localScale(); }

void UIIdlePulse::OnEnable() {
  tween_.Kill();
  transform().SetLocalScale(restScale_);
  // The yoyo loop runs until killed, and a full beat takes two half periods: with pulseScale 1.1
  // and halfPeriod 0.5, a rest scale of 1 reaches 1.1 after 0.5 s and is back at 1 after 1 s.
  tween_ = eng::Tween::Scale(transform(), restScale_ * pulseScale, halfPeriod)
               .SetEase(eng::Ease::InOutSine)
               .SetLoops(-1, eng::LoopType::Yoyo)
               .SetUnscaled();
}

void UIIdlePulse::OnDisable() {
  // If the tween was already killed from outside, the scale is left alone, because the animation
  // that ended it may now be driving the same transform.
  if (!tween_.IsActive()) return;
  tween_.Kill();
  transform().SetLocalScale(restScale_);
}
