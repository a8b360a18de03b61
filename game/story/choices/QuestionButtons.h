// The answer buttons of a question put to the player (after the ultrasound: "girl, boy or can't
// tell?"). The ultrasound writes which button is right; the level shows the buttons, waits for a
// press and reads whether it was the right one.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace eng {
class AudioClip;
class Object;
}  // namespace eng
class UIAnimationItem;

class QuestionButtons : public eng::Component {
 public:
  /// Seconds of the panel's fades and of each step of the buttons' scale answers.
  static constexpr float kFadeSeconds = 0.25f;
  static constexpr float kScaleSeconds = 0.25f;
  /// The pressed button grows to this, waits kSettleDelay and shrinks back to 1; the others shrink to kOtherScale.
  static constexpr float kChosenScale = 1.2f;
  static constexpr float kSettleDelay = 0.5f;
  static constexpr float kOtherScale = 0.85f;

  /// The buttons enabled last (cleared before every scene reload).
  static eng::Ref<QuestionButtons> Instance;

  int32_t correctAnswer = 0;                  ///< index of the right button: GameLoop::Gender when enabled, then the ultrasound's
  bool isAnswerCorrect = false;               ///< the pressed button was the right one
  bool isAnswered = false;                    ///< a button has been pressed (false when enabled)
  eng::Ref<eng::Object> buttonsParent;        ///< E: its children are the answer buttons, in index order
  eng::Ref<UIAnimationItem> hideOnEnableItem; ///< E: closed (object left on) when the buttons show; optional
  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: played at the press

  /// Switches the first child on and fades this object's canvas group in.
  void Show();
  /// Switches the first child off and fades the canvas group out.
  void Hide();
  /// The answer: button `buttonIndex` was pressed (bound to each button's click in content).
  void ButtonCheck(int32_t buttonIndex);
  /// Number of answer buttons.
  int32_t ButtonCount() const;
  /// The button at `index` (the right one: correctAnswer), or null.
  eng::Object* ButtonAt(int32_t index) const;

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;

 private:
  void FadeTo(float alpha);
};
