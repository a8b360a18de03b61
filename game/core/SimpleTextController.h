// Tip texts over the level: three holders ("TopText", "MidText", "BottomText") that pop in with a
// text and, when given a time, pop out again by themselves.
#pragma once
#include <string_view>

#include "game/core/LevelBase.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui.h"

class SimpleTextController : public eng::Component {
 public:
  /// Where a text shows (Top = 0, MidTop = 1, Bottom = 2).
  using TextPosition = LevelBase::TextPosition;

  /// The controller enabled last; reads null once destroyed.
  static eng::Ref<SimpleTextController> Instance;

  /// Pops `text` in at `position` over 0.25 s; with `time` > 0 it pops out `time` s after that.
  void ShowText(float time, std::string_view text, TextPosition position);
  /// Pops all three holders out over 0.25 s.
  void HideText();
  /// Does nothing (kept for callers that name a position).
  void HideText(TextPosition position);

  /// The holder object for a position, or null when the content lacks it.
  eng::Object* Holder(TextPosition position) const;

  void OnEnable() override;
};
