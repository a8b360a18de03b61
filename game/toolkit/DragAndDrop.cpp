/*
 * Connects touch events to picking, carrying and filing objects. A press casts a ray to find a
 * DragAndDropObject and remembers it with its depth and grab offset, each hold event sends it a
 * new target, and a release files it in the drop area under the pointer or asks it to go home.
 * selectedObject links the three handlers: while it is empty, hold and release do nothing.
 */
#include "game/toolkit/DragAndDrop.h"

#include "game/toolkit/DragAndDropObject.h"
#include "game/toolkit/DropArea.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/physics.h"

void DragAndDrop::OnEnable() {
  AddEvent(Events::EventName::TouchBegin, Bind(&DragAndDrop::OnPress, "OnPress"));
  AddEvent(Events::EventName::TouchHold, Bind(&DragAndDrop::OnHold, "OnHold"));
  AddEvent(Events::EventName::TouchEnd, Bind(&DragAndDrop::OnRelease, "OnRelease"));
}

DropArea* DragAndDrop::DropAreaUnderPointer() {
  eng::Camera* cam = eng::Camera::Main();
  int layer = eng::Physics::NameToLayer(DropArea::kLayerName);
  if (!cam || layer < 0) return nullptr;
  eng::RaycastHit hit;
  eng::Ray ray = cam->ScreenPointToRay(eng::Input::PointerPosition());
  // Only the drop area layer is tested, so a carried object on another layer does not block the
  // ray.
  if (!eng::Physics::Raycast(ray, hit, kDropAreaDistance, eng::LayerMask{1u << layer}) || !hit.object) return nullptr;
  return hit.object->GetComponent<DropArea>();
}

void DragAndDrop::OnPress(int32_t) {
  selectedObject.Reset();
  eng::Camera* cam = eng::Camera::Main(world());
  if (!cam) return;
  eng::RaycastHit hit;
  eng::vec2 pointer = eng::Input::PointerPosition();
  if (!eng::Physics::Raycast(cam->ScreenPointToRay(pointer), hit) || !hit.object) return;
  DragAndDropObject* picked = hit.object->GetComponent<DragAndDropObject>();
  if (!picked || !picked->Enabled()) return;
  selectedObject = picked;
  // The topmost object moves, so the grab offset is taken from its position.
  eng::vec3 position = picked->GetPosition();
  screenSpace = cam->WorldToScreenPoint(position);
  // Keeps the object from jumping to the finger: with the object at x = 2 and the finger's point
  // at 1.8, the offset is 0.2, and moving the finger to 3 aims for 3.2.
  offset = position - cam->ScreenToWorldPoint(eng::vec3(pointer, screenSpace.z));
  picked->HoldBegin(position);
  // An object lifted out of an area leaves its list at once; a release over an area files it
  // again.
  if (DropArea* area = DropAreaUnderPointer()) area->RemoveObject(picked);
}

void DragAndDrop::OnHold(int32_t) {
  DragAndDropObject* held = selectedObject.Get();
  eng::Camera* cam = eng::Camera::Main(world());
  if (!held || !held->Enabled() || !cam) return;
  eng::vec3 under = cam->ScreenToWorldPoint(eng::vec3(eng::Input::PointerPosition(), screenSpace.z));
  held->Hold(under + offset);
}

void DragAndDrop::OnRelease(int32_t) {
  DragAndDropObject* held = selectedObject.Get();
  if (!held || !held->Enabled()) return;
  if (DropArea* area = DropAreaUnderPointer()) {
    area->AddObject(held);
    held->Release(false);
  } else {
    held->Release(true);
  }
  selectedObject.Reset();
}
