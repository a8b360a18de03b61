// The level progress bar at the top of the screen: "LEVEL n" label, a fill that eases towards the level's
// completion, an alternative red fill, and the heart gauge some levels own (beats while nearly full).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween.h"
#include "platform/ui.h"

class ProgressBar : public eng::Component {
 public:
  /// The bar enabled last; reads null once destroyed.
  static eng::Ref<ProgressBar> Instance;
  /// Level number last set.
  static int32_t CurrentLevel;

  eng::Ref<eng::Text> levelText;             ///< E: shows "LEVEL " + level (a sibling, scaled on its own)
  eng::Ref<eng::Image> fillImage1;           ///< normal fill: the first child's image
  eng::Ref<eng::Image> fillImage2;           ///< red fill: the second child's image
  float targetRatio = 0;                     ///< fill the bar moves towards, 0..1
  bool isCloseTweenWorking = false;          ///< the heart's shrink-back runs
  eng::TweenHandle tweener;                  ///< the heart beat
  std::shared_ptr<eng::AudioClip> heartBeatClip;  ///< E: heart beat sound (none: silent)

  /// Sets the level label, reports the level start (id level x 1000 + stage) and shows the bar.
  void SetLevel(int32_t level, int32_t stage);
  /// Fill target, 0..1 (levels call it every frame).
  void SetRatio(float val);
  /// Fill target and both fills at once.
  void SetRatioImmediately(float val);
  /// Shows the red fill instead of the normal one when `isRed`.
  void SetBar(bool isRed);
  /// Sets a level's heart gauge to `val` and beats it above 0.95; nothing without a heart.
  void SetHeartRatioImmediately(float val, eng::Image* fillHeart);
  /// Scales the bar (0.75 s) and the label (in 0.5 s, out 0.25 s, then switched off) in / out; Hide
  /// also stops the heart beat.
  void Show();
  void Hide();

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Update() override;

 private:
  eng::Ref<eng::Image> heart_;
};
