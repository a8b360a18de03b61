// A click on an object: a press on it (inside a screen-space radius around its projected position,
// or on its collider) followed by a release anywhere runs its configured actions once.
#pragma once
#include <cstdint>

#include "game/core/MKBase.h"
#include "platform/engine/Actions.h"

namespace eng {
class Camera;
}

class SimpleScreenClick : public MKBase {
 public:
  bool checkWithScreenSpace = true;   ///< press by screen radius (true) or by the collider (false)
  float radiusInScreenPoint = 100;    ///< pixels; the projected depth takes part in the distance
  float refWidth = 1242;              ///< reference screen width (kept for content; unused)
  bool isSelected = false;            ///< a press on this object is pending
  eng::ActionList m_OnClick;          ///< run on the click

  /// Distance (pixels and depth) between the projected object and the pointer; < 0 without a camera.
  float ScreenDistanceToPointer() const;

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
  void OnPointerDown() override;

 private:
  void PressTest(int32_t finger);
  void Release(int32_t finger);
  eng::Camera* MainCamera() const;
  eng::Ref<eng::Camera> mainCam_;
};
