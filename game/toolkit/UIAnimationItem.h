// Opening and closing of interface elements: an element with a UIAnimationItem runs every show/hide
// animation (IUIAnimation) found on it and its children. The animations' tweens run on real time, so
// they play at normal speed in slow motion; the item's own wait before hiding runs on game time.
#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

/// One show/hide animation of an interface element.
class IUIAnimation {
 public:
  virtual ~IUIAnimation() = default;
  /// Plays the opening over `animationDuration` seconds.
  virtual void OpenAnim(float animationDuration) = 0;
  /// Plays the closing over `animationDuration` seconds.
  virtual void CloseAnim(float animationDuration) = 0;
};

class UIAnimationItem : public eng::Component {
 public:
  float animationDuration = 0.25f;           ///< E: seconds of every open / close animation
  bool isShown = false;                      ///< E: the element counts as open
  bool isInitialized = false;                ///< the animations have been looked up
  eng::Ref<eng::Component> animation;        ///< the element's own idle animation, paused while opening / closing

  /// Shows the element and plays its open animations (nothing when already shown).
  void OpenUIItem();
  /// Plays the close animations of a shown, active element; hides it afterwards when `disableObject`.
  void CloseUIItem(bool disableObject);
  /// The animations found (after the first open or close).
  const std::vector<eng::Ref<eng::Component>>& uiAnimations() const { return uiAnimations_; }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;

 private:
  void FindAnimations();
  eng::Routine OpenRoutine();
  eng::Routine CloseRoutine(bool disableObject);
  void SetIdleAnimation(bool on);
  std::vector<eng::Ref<eng::Component>> uiAnimations_;
  eng::RoutineHandle running_;
};
