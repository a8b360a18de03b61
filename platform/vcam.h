// Virtual cameras: named poses with a lens and a priority. A CameraBrain on the main camera shows the
// highest-priority live one (enabled, active in the hierarchy; the latest activated wins a tie) and
// blends to a new one over a short eased move. Levels switch views by activating objects such as
// "VCam-Kitchen2" or by raising a camera's priority. With no live virtual camera the main camera keeps its
// own pose (from the scene, or as game code sets it then), and the brain blends back to that pose when the
// last live virtual camera goes away, so a level without cameras is not seen from the previous one's view.
#pragma once
#include <string_view>

#include "platform/easing.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {

class Camera;

class VirtualCamera : public Component {
 public:
  int32_t priority = 10;          ///< the live camera with the highest priority is shown
  float fieldOfView = 60;         ///< vertical, degrees
  Ref<Object> lookAt;             ///< when set, the camera turns to face it every frame

  /// Pose the brain should show: this transform's position and rotation (turned to lookAt when set).
  void GetPose(vec3& position, quat& rotation) const;
  /// Order of the last activation (a tie in priority goes to the larger).
  uint64_t ActivationStamp() const { return stamp_; }
  /// The first virtual camera on an object of this name in `world`, active or not; null when none.
  static VirtualCamera* Find(World& world, std::string_view objectName);

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& f) override;

 private:
  uint64_t stamp_ = 0;
};

/// Drives the camera on its object from the virtual cameras, just before each frame is drawn.
class CameraBrain : public Component {
 public:
  float defaultBlend = 0.5f;         ///< seconds of a blend between two live cameras (0 cuts)
  Ease blendEase = Ease::InOutSine;  ///< shape of the blend
  bool ignoreTimeScale = false;      ///< true: blends run on real time

  /// The live camera being shown (or blended to), or null.
  VirtualCamera* ActiveCamera() const { return active_.Get(); }
  /// True while a blend runs (also the blend back to the camera's own pose).
  bool IsBlending() const { return blendTime_ < blendDuration_; }
  /// The camera's own pose and vertical field of view (degrees), shown when no virtual camera is live.
  void GetHomePose(vec3& position, quat& rotation, float& fieldOfView) const;
  /// Picks the live camera and moves the camera (the render stage calls it; tests may too).
  void Apply();

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& f) override;

 private:
  VirtualCamera* PickLive() const;
  void StartBlend(float duration, float currentFov);
  Ref<VirtualCamera> active_;
  bool followingVirtual_ = false;  // a virtual camera was shown last frame (its Ref may read empty by now)
  bool wrote_ = false;             // the brain has placed the camera at least once
  vec3 homePosition_{0, 0, 0};
  quat homeRotation_{1, 0, 0, 0};
  float homeFov_ = 60;
  vec3 writtenPosition_{0, 0, 0};  // what the brain last put on the camera, to notice others moving it
  quat writtenRotation_{1, 0, 0, 0};
  float writtenFov_ = 60;
  vec3 fromPosition_{0, 0, 0};
  quat fromRotation_{1, 0, 0, 0};
  float fromFov_ = 60;
  float blendTime_ = 0, blendDuration_ = 0;
  int stepId_ = 0;
};

/// Registers VirtualCamera and CameraBrain with the content loader.
void RegisterVirtualCameraComponents();

}  // namespace eng
