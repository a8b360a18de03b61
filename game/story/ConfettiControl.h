// The confetti burst many levels play at a win: every child carries a particle system, all started
// together. The level-end screen plays it through the flow hook this prop installs while enabled.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class ConfettiControl : public eng::Component {
 public:
  /// The confetti enabled last (cleared when that one goes away or before a scene reload).
  static eng::Ref<ConfettiControl> Instance;
  /// Times Play ran in this process (tests).
  static int PlayCount;

  /// Starts the particle system of every child in order (inactive children are shown first), then
  /// the success haptic.
  void Play();
  /// Plays the current instance's confetti; nothing when there is none.
  static void PlayCurrent();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};
