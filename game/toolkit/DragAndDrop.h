// Pick-and-place for several objects: a press on a DragAndDropObject holds it, the finger carries it
// at the depth it was picked at, and a release over a DropArea files it there (else it goes home).
#pragma once
#include "game/core/MKBase.h"
#include "platform/engine/Math.h"

class DragAndDropObject;
class DropArea;

class DragAndDrop : public MKBase {
 public:
  /// Longest ray that looks for a drop area under the finger, world units.
  static constexpr float kDropAreaDistance = 30;

  eng::vec3 offset{0, 0, 0};       ///< object position minus the world point under the finger at the press
  eng::vec3 screenSpace{0, 0, 0};  ///< the object's screen point (pixels, z depth) at the press
  eng::Ref<DragAndDropObject> selectedObject;  ///< the held object, or none

  /// The drop area under the pointer, or null (also when no layer is named "DropArea").
  static DropArea* DropAreaUnderPointer();

  void Reflect(eng::Fields&) override {}
  void OnEnable() override;

 private:
  void OnPress(int32_t finger);
  void OnHold(int32_t finger);
  void OnRelease(int32_t finger);
};
