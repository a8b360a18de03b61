// A tutorial-grade level: tap the glowing dot a few times. The dot carries a SimpleScreenClick whose
// click calls TapDotLevel.CountTap; it pulses while the level plays and hops to the next of its
// positions after every tap. Without a dot any tap on the screen counts. An optional time limit turns
// the level into a loss when it runs out.
#pragma once
#include <cstdint>
#include <vector>

#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

class TapDotLevel : public LevelBase {
 public:
  eng::Ref<eng::Object> dot;   ///< the target (its SimpleScreenClick reports taps); unset: any tap counts
  int32_t taps = 3;            ///< taps needed to win
  float beginDelay = 0.5f;     ///< seconds from init to begin
  float endDelay = 0.5f;       ///< seconds from completion to kill
  float timeLimit = 0;         ///< seconds of play before the level is lost; 0: no limit
  bool giveCoin = true;        ///< pay the level's coins at a win
  bool hideAtKill = true;      ///< hide the level object at its kill (false: it stays until destroyed)
  std::vector<eng::vec3> dotPositions;  ///< local positions the dot hops through (empty: it stays)
  float pulseAmount = 0.15f;   ///< relative scale change of the dot's pulse
  float pulseSpeed = 1.5f;     ///< pulses per second
  int32_t tapsDone = 0;        ///< taps counted so far

  /// Counts one tap (wired from the dot's click); ignored while the level is not playing.
  void CountTap();
  /// Progress towards the win, 0 to 1.
  float completeRatio() const;

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  void OnAnyTap(int32_t finger);
  eng::Routine Run();
  void Pulse(double since);
  bool playing_ = false;
  eng::vec3 dotScale_{1, 1, 1};
};
