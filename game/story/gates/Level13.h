// The birth message: Mom holds the newborn in the hospital room while a sound plays and the message
// shows at the bottom; after kReadSeconds the level is won. The sound stops before the level goes.
#pragma once
#include <memory>

#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
}

class Level13 : public LevelBase {
 public:
  /// Seconds from the start to the message.
  static constexpr float kMessageDelaySeconds = 0.5f;
  /// Seconds the message is read before the result.
  static constexpr float kReadSeconds = 3.0f;

  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: played once at the start

  void Start() override;
  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine Run();
};
