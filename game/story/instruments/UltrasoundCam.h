// The moving ultrasound picture on the clinic's screen. It decides the baby's sex when it is switched
// on, and shows that picture only while a finger is down and the gel paint on the belly keeps changing;
// it drifts and tilts with the probe's offset from the belly's centre.
#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {
class Object;
}

class UltrasoundCam : public eng::Component {
 public:
  /// Smallest change of the belly's (r, g, b) coverage per frame that counts as painting.
  static constexpr float kCoverageChange = 0.001f;
  /// Seconds the picture stays after the coverage stopped changing.
  static constexpr float kStillSeconds = 0.5f;
  /// Scale grown per second on each axis while shown.
  static constexpr float kGrowRate = 16;
  /// Probe offsets beyond this (world units) move the picture off the screen.
  static constexpr float kNearRadius = 0.3f;

  eng::Ref<eng::Object> centerPoint;          ///< the belly centre (found when enabled)
  eng::Ref<eng::Object> target;               ///< E: the probe
  eng::vec3 defaultEuler{0, 0, 0};            ///< world Euler angles at wake-up, degrees
  eng::vec3 defaultPosition{0, 0, 0};         ///< world position at wake-up
  eng::vec3 defaultScale{1, 1, 1};            ///< the largest scale
  eng::vec3 tempAngles{0, 0, 0};              ///< unused
  eng::Ref<eng::Object> bellyChannelCounter;  ///< object of the belly's paint counter
  eng::vec3 prevDiff{0, 0, 0};                ///< the counter's (r, g, b) ratios of the frame before
  float lastCheck = 0;                        ///< game seconds of the last frame the coverage changed
  eng::Ref<eng::Object> boyObj, girlObj, noneObj;  ///< E: the three pictures

  /// Where the picture goes and how it is turned for the probe offset `d` from the belly centre.
  struct Pose {
    eng::vec3 position;
    eng::vec3 euler;
  };
  /// Within kNearRadius the picture shifts by half the offset and tilts 180 degrees per unit; beyond,
  /// the tilt stops at the edge and the overshoot throws the picture away ten times as far.
  static Pose GoalPose(eng::vec3 defaultPosition, eng::vec3 defaultEuler, eng::vec3 d);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  eng::vec3 Coverage();
};
