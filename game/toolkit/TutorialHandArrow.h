// The single tutorial hand that levels fade in and out; level ends and result screens hide it.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween.h"
#include "platform/ui.h"

class TutorialHandArrow : public eng::Component {
 public:
  /// The hand enabled last; reads null once it is destroyed.
  static eng::Ref<TutorialHandArrow> Instance;

  /// Fades the hand in over 0.25 s (real time).
  void Show();
  /// Fades the hand out over 0.25 s (real time).
  void Hide();

  void OnCreate() override;
  void OnEnable() override;

 private:
  void FadeTo(float alpha);
  eng::Ref<eng::CanvasGroup> group_;
};
