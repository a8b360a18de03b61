// The show/hide animations a UIAnimationItem runs (fade, slide, scale, delayed appearance) and the idle
// pulse that buttons play between them. Every tween here runs on real time.
#pragma once
#include "game/toolkit/UIAnimationItem.h"
#include "platform/easing.h"
#include "platform/engine/Math.h"
#include "platform/tween.h"
#include "platform/ui.h"

/// Fades the element's canvas group; the group takes input only while open.
class UIFadeAnim : public eng::Component, public IUIAnimation {
 public:
  float openedFadeValue = 1;                 ///< E: opacity when open
  float closedFadeValue = 0;                 ///< E: opacity when closed
  eng::Ref<eng::CanvasGroup> canvasGroup;    ///< the element's group, found when created

  void OpenAnim(float animationDuration) override;
  void CloseAnim(float animationDuration) override;
  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
};

/// Slides the element's anchored position between a closed and an open place.
class UIPositionAnim : public eng::Component, public IUIAnimation {
 public:
  eng::vec2 openedPosition{0, 0};            ///< E: anchored position when open (canvas units)
  eng::vec2 closedPosition{0, 0};            ///< E: anchored position when closed
  eng::Ease animationType = eng::Ease::OutCubic;  ///< E: easing of both moves
  bool playAnimOnComplete = false;           ///< E: start the element's idle animation when the opening ends
  eng::Ref<eng::RectTransform> uiItem;       ///< the element's rectangle, found at first use

  void OpenAnim(float animationDuration) override;
  void CloseAnim(float animationDuration) override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::RectTransform* Item();
};

/// Scales the element between a closed and an open size (pop-ups).
class UIScaleAnim : public eng::Component, public IUIAnimation {
 public:
  float openedScale = 1;                     ///< E: uniform scale when open
  float closedScale = 0;                     ///< E: uniform scale when closed
  eng::Ease openEase = eng::Ease::OutBack;   ///< E
  eng::Ease closeEase = eng::Ease::InBack;   ///< E

  void OpenAnim(float animationDuration) override;
  void CloseAnim(float animationDuration) override;
  void Reflect(eng::Fields& f) override;
};

/// Hides the element when opened and shows it again after a delay (real time).
class UIOpenWithDelay : public eng::Component, public IUIAnimation {
 public:
  float openWithDelayTime = 0.5f;            ///< E: seconds before the element appears

  /// Opening: hides the element and shows it after openWithDelayTime (the duration is not used).
  void OpenAnim(float animationDuration) override;
  /// Hides the element at once (and cancels a pending appearance).
  void CloseAnim(float animationDuration) override;
  /// Hides the element and shows it after `duration` seconds.
  void OpenAnimWithParam(float duration);
  void Reflect(eng::Fields& f) override;
};

/// A gentle endless scale pulse while enabled (buttons that invite a tap); disabling restores the scale.
class UIIdlePulse : public eng::Component {
 public:
  float pulseScale = 1.08f;                  ///< E: scale at the top of the pulse, relative to the rest scale
  float halfPeriod = 0.55f;                  ///< E: seconds from rest to top

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  eng::vec3 restScale_{1, 1, 1};
  eng::TweenHandle tween_;
};
