// The measuring tape: a finger put down on the scene fixes the tape's start, dragging pulls the tape
// out to the finger (flat at one height, at most kMaxLength long), and the last reading is shared with
// the level through a static. The shown tape shrinks away a moment after the finger is lifted.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {
class AudioClip;
class SkinnedMeshRenderer;
}  // namespace eng

/// One reading of the tape.
struct MeasureData {
  eng::vec3 dir{0, 0, 0};  ///< unit direction from the start to the end, horizontal (zero when too short)
  float length = 0;        ///< scene units, at most Measure::kMaxLength
};

class Measure : public eng::Component {
 public:
  /// The longest reading in scene units (162 cm on the level's scale).
  static constexpr float kMaxLength = 1.62f;
  /// Tape roll blend weight for a reading: 100 rolled in at 0, -5 at kMaxLength.
  static float RolledInWeight(float length) { return 100 - 105 * length / kMaxLength; }

  /// True while the settings screen is open: the tape then ignores the finger.
  static bool pause;
  /// The last reading, shared with the level scripts.
  static MeasureData lastMeasuredData;

  eng::vec3 positionOffset{0, 0, 0};             ///< E: added to the touched point
  eng::Ref<eng::SkinnedMeshRenderer> skinnedMesh;  ///< E: the tape; blend shape 0 is how far it is rolled in
  bool isActive = false;                         ///< a measurement is under way
  eng::vec3 defaultScale{1, 1, 1};               ///< the tape's scale at start, its largest
  eng::vec3 firstPosition{0, 0, 0};              ///< where the measurement started
  float lastMeasureTime = -1000;                 ///< game time of the last measured frame
  float fixedY = 1.59f;                          ///< E: the height the tape lies at
  std::shared_ptr<eng::AudioClip> audioClip;     ///< E: the tape's sound
  float lastSoundPlay = -1000;                   ///< game time the sound was last started

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;

 private:
  bool TouchedPoint(eng::vec3& point) const;
  void Pull(eng::vec3 end);
  int settingsOpened_ = -1, settingsClosed_ = -1;
};
