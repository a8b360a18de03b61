/*
 * Moves a held object towards a target and eases it home afterwards, by one of two paths. Without
 * a body, Hold moves the transform directly on each call; with one, Hold only stores
 * targetPosition and HoldRoutine applies it in the physics steps. Release ends the hold and either
 * starts ReturnRoutine or gives the body its original kinematic state back.
 */
#include "game/toolkit/DragAndDropObject.h"

#include <algorithm>

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/physics.h"

void DragAndDropObject::Reflect(eng::Fields& f) {
  f("parent", parent);
  f("useRigidbody", useRigidbody);
  f("returnBack", returnBack);
  f("changeAnglesOnDragging", changeAnglesOnDragging);
  f("onDragAngles", onDragAngles);
}

void DragAndDropObject::Start() {
  selfTransform = &transform();
  defaultPosition = transform().position();
  defaultEulerAngles = transform().eulerAngles();
  if (useRigidbody) {
    rb = object().GetComponent<eng::Rigidbody>();
    // Must be read before the first hold, because HoldBegin forces the body kinematic and Release
    // and ReturnRoutine restore this value.
    if (eng::Rigidbody* body = rb.Get()) isKinematic = body->isKinematic;
  }
}

DragAndDropObject* DragAndDropObject::GetRealObject() {
  // Goes up one level only, unlike Topmost, which follows the whole chain.
  DragAndDropObject* up = parent.Get();
  return up ? up : this;
}

DragAndDropObject* DragAndDropObject::Topmost() {
  DragAndDropObject* top = this;
  // Bounded walk: a parent cycle in content must not hang the game.
  for (int depth = 0; depth < 32 && top->parent.Get(); ++depth) top = top->parent.Get();
  return top;
}

std::string DragAndDropObject::GetName() { return Topmost()->object().name(); }
eng::vec3 DragAndDropObject::GetPosition() { return Topmost()->transform().position(); }

void DragAndDropObject::TurnTowards(eng::vec3 eulerDegrees, float factor) {
  eng::quat to = eng::EulerToQuat(eulerDegrees);
  transform().SetRotation(glm::slerp(transform().rotation(), to, std::clamp(factor, 0.0f, 1.0f)));
}

void DragAndDropObject::HoldBegin(eng::vec3 position) {
  if (DragAndDropObject* up = parent.Get()) {
    up->HoldBegin(transform().position());
    return;
  }
  if (eng::Rigidbody* body = rb.Get()) {
    // A kinematic body ignores gravity and collision forces, which would otherwise pull against
    // the carrying.
    body->isKinematic = true;
    StopRoutine(currentHoldCo);
    isSelected = true;  // the routine runs at once and holds while selected
    currentHoldCo = StartRoutine(HoldRoutine());
  }
  isSelected = true;
  targetPosition = position;
  // A return still under way would keep dragging the object home against the new hold.
  StopRoutine(currentReturnCo);
}

eng::Routine DragAndDropObject::HoldRoutine() {
  while (isSelected) {
    co_await eng::Wait::PhysicsStep();
    eng::Rigidbody* body = rb.Get();
    // The object may have been let go or its body removed during the wait, so both are checked
    // again before moving.
    if (!body || !isSelected) break;
    body->MovePosition(targetPosition);
    eng::quat to = eng::EulerToQuat(onDragAngles);
    body->MoveRotation(glm::slerp(body->rotation(), to, std::clamp(kTurnRate * eng::Time::DeltaTime(), 0.0f, 1.0f)));
  }
}

void DragAndDropObject::Hold(eng::vec3 target) {
  if (DragAndDropObject* up = parent.Get()) {
    up->Hold(target);
    return;
  }
  if (rb.Get()) {
    targetPosition = target;
    return;
  }
  float dt = eng::Time::DeltaTime();
  TurnTowards(onDragAngles, kTurnRate * dt);
  eng::vec3 position = transform().position();
  // Covers a share of the remaining way: a third at 60 frames a second, and all of it once a frame
  // lasts 0.05 s or longer.
  transform().SetPosition(position + (target - position) * std::clamp(kHoldRate * dt, 0.0f, 1.0f));
}

void DragAndDropObject::Release(bool askReturn) {
  if (DragAndDropObject* up = parent.Get()) {
    up->Release(true);
    return;
  }
  isSelected = false;
  // On the way home the body stays kinematic, and ReturnRoutine restores its state on arrival;
  // otherwise it is restored right here.
  if (returnBack && askReturn) {
    StopRoutine(currentReturnCo);
    currentReturnCo = StartRoutine(ReturnRoutine());
  } else if (eng::Rigidbody* body = rb.Get()) {
    body->isKinematic = isKinematic;
  }
}

eng::Routine DragAndDropObject::ReturnRoutine() {
  // Each pass shortens the distance by a fraction and would never quite reach zero, hence the
  // threshold. At 60 frames a second a tenth of the way goes per frame, so one unit takes about 44
  // frames. An object already home skips the loop.
  while (glm::distance(transform().position(), defaultPosition) > kHomeDistance) {
    float dt = eng::Time::DeltaTime();
    float move = std::clamp(kReturnRate * dt, 0.0f, 1.0f);
    float turn = std::clamp(kTurnRate * dt, 0.0f, 1.0f);
    eng::quat home = eng::EulerToQuat(defaultEulerAngles);
    if (eng::Rigidbody* body = rb.Get()) {
      eng::vec3 position = body->position();
      body->MovePosition(position + (defaultPosition - position) * move);
      body->MoveRotation(glm::slerp(body->rotation(), home, turn));
      co_await eng::Wait::PhysicsStep();
    } else {
      eng::vec3 position = transform().position();
      transform().SetPosition(position + (defaultPosition - position) * move);
      transform().SetRotation(glm::slerp(transform().rotation(), home, turn));
      co_await eng::Wait::NextFrame();
    }
  }
  transform().SetPosition(defaultPosition);
  if (eng::Rigidbody* body = rb.Get()) {
    body->MovePosition(defaultPosition);
    body->isKinematic = isKinematic;
  }
}
