// The swipe that pulls Mom's T-shirt up: a finger moving along `requiredDir` opens it, the other way
// closes it, and a finger held still barely moves it (the step scales with the finger's speed).
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace eng {
class AudioClip;
}

class TshirtOpener : public eng::Component {
 public:
  eng::vec2 beginPosition{0, 0};                    ///< where the finger went down (pixels)
  eng::vec2 prevPosition{0, 0};                     ///< where it was last frame (pixels)
  eng::vec2 requiredDir{-0.5734623f, 0.8192319f};   ///< E: unit swipe direction: up and 35 degrees left
  float speed = 1;                                  ///< E: follows (pixels moved per frame)^4
  std::shared_ptr<eng::AudioClip> audioClip;        ///< E: played while the swipe opens the T-shirt

  void Reflect(eng::Fields& f) override;
  void Update() override;
};
