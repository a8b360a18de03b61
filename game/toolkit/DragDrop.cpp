/*
 * Splits one drag between frames and physics steps. Update looks for a press close enough to the
 * object and sets canMove; PhysicsStep then calls Drag while the pointer is held and Settle while
 * it is up. Drag clears drop and Settle sets it, which is how Settle recognises the first step
 * after a release. The touch events only trigger haptics.
 */
#include "game/toolkit/DragDrop.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"

eng::Ref<DragDrop> DragDrop::Instance;

void DragDrop::Reflect(eng::Fields& f) {
  f("catchDistance", catchDistance);
  f("positionOffset", positionOffset);
  f("raycastOffset", raycastOffset);
  f("returnBack", returnBack);
  f("layerMask", layerMask);
  f("audioClip", audioClip);
  f("targetTransform", targetTransform);
}

void DragDrop::OnCreate() { defaultPosition = transform().position(); }

void DragDrop::OnEnable() {
  Instance = this;
  lastTargetDropTime = kNotOnTarget;
  AddEvent(Events::EventName::TouchBegin, Bind(&DragDrop::OnTouchBegin, "OnTouchBegin"));
  AddEvent(Events::EventName::TouchEnd, Bind(&DragDrop::OnTouchEnd, "OnTouchEnd"));
}

void DragDrop::Start() { mainCam = eng::Camera::Main(world()); }

eng::Camera* DragDrop::Cam() {
  if (eng::Camera* cam = mainCam.Get()) return cam;
  mainCam = eng::Camera::Main(world());
  return mainCam.Get();
}

void DragDrop::OnTouchBegin(int32_t) { GameLoop::HapticRigid(); }
void DragDrop::OnTouchEnd(int32_t) { GameLoop::HapticSoft(); }

void DragDrop::Update() {
  // The press is looked for here because it lasts a single frame, and a frame may pass without any
  // physics step.
  if (canMove || !eng::Input::PointerDown()) return;
  eng::Camera* cam = Cam();
  if (!cam) return;
  eng::vec3 screen = cam->WorldToScreenPoint(transform().position());
  eng::vec2 pointer = eng::Input::PointerPosition();
  screenInputOffset = eng::vec3(pointer, 0) - screen;
  // With catchDistance 0.2 on a screen 1080 pixels wide, the grab radius is 108 pixels.
  float radius = catchDistance * static_cast<float>(eng::Input::ScreenWidth()) * 0.5f;
  if (glm::length(pointer - eng::vec2(screen)) < radius) canMove = true;
}

void DragDrop::PhysicsStep() {
  if (eng::Input::PointerHeld()) {
    // A finger held down elsewhere also suspends settling, so the object stays put until it lifts.
    if (!canMove) return;
    if (eng::Camera* cam = Cam()) Drag(*cam);
    return;
  }
  Settle();
}

void DragDrop::EaseTowards(eng::vec3 point, float factor) {
  eng::vec3 position = transform().position();
  transform().SetPosition(position + (point - position) * std::clamp(factor, 0.0f, 1.0f));
}

void DragDrop::Drag(eng::Camera& cam) {
  drop = false;
  dropTarget = false;
  // Stands in for a surface when the probes miss: with a zero offset the object stays where it is.
  hitPoint = transform().position();
  eng::vec3 offset{0, 0, 0};

  eng::vec2 screen = eng::Input::PointerPosition() - eng::vec2(screenInputOffset);
  eng::Ray ray = cam.ScreenPointToRay(screen);
  eng::RaycastHit hit;
  if (eng::Physics::Raycast(ray, hit, kProbeDistance, layerMask)) {
    hitPoint = hit.point;
    offset = positionOffset;
  }
  // Two side probes: the object climbs onto the highest of the three so it does not sink into edges.
  ray.origin += raycastOffset;
  if (eng::Physics::Raycast(ray, hit, kProbeDistance, layerMask) && hit.point.y > hitPoint.y) {
    hitPoint.y = hit.point.y;
    // The probe started raycastOffset away from the centre ray, so the vertical part of that shift
    // is taken out again; the opposite probe below adds it back.
    offset.y = positionOffset.y - raycastOffset.y;
  }
  ray.origin -= 2.0f * raycastOffset;
  if (eng::Physics::Raycast(ray, hit, kProbeDistance, layerMask) && hit.point.y > hitPoint.y) {
    hitPoint.y = hit.point.y;
    offset.y = positionOffset.y + raycastOffset.y;
  }
  EaseTowards(hitPoint + offset, kFollowRate * eng::Time::FixedDeltaTime());
}

void DragDrop::Settle() {
  bool firstStepAfterRelease = !drop;
  float factor = kFollowRate * eng::Time::FixedDeltaTime();
  eng::Object* target = targetTransform.Get();
  if (target && glm::distance(transform().position(), target->transform().position()) < catchDistance) {
    EaseTowards(target->transform().position(), factor);
    // Settle runs in every step while the pointer is up, so the sound and the drop time are
    // limited to the first one.
    if (firstStepAfterRelease) {
      if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, false);
      lastTargetDropTime = static_cast<float>(eng::Time::GameTime());
    }
    dropTarget = true;
  } else if (returnBack) {
    EaseTowards(defaultPosition, factor);
    dropTarget = false;
    if (firstStepAfterRelease) lastTargetDropTime = kNotOnTarget;
  }
  // Dragging again needs a new press near the object.
  canMove = false;
  drop = true;
}
