/*
 * Raises `m_OnClick` on a touch end that follows an accepted press, with `isSelected` carrying the
 * press over. The press is accepted in one of two ways, chosen by `checkWithScreenSpace`: by a
 * distance test between the object's screen point and the pointer, or by a pointer-down on the
 * object itself. The place of the release is not tested.
 */
#include "game/toolkit/SimpleScreenClick.h"

#include "game/core/GameLoop.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/input.h"

void SimpleScreenClick::Reflect(eng::Fields& f) {
  f("checkWithScreenSpace", checkWithScreenSpace);
  f("radiusInScreenPoint", radiusInScreenPoint);
  f("refWidth", refWidth);
  f("m_OnClick", m_OnClick);
}

void SimpleScreenClick::OnEnable() {
  if (checkWithScreenSpace) AddEvent(Events::EventName::TouchBegin, Bind(&SimpleScreenClick::PressTest, "PressTest"));
  AddEvent(Events::EventName::TouchEnd, Bind(&SimpleScreenClick::Release, "Release"));
}

void SimpleScreenClick::Start() {
  eng::Camera* camera = nullptr;
  if (eng::Object* main = GameLoop::MainCamera.Get()) camera = main->GetComponent<eng::Camera>();
  if (!camera) camera = eng::Camera::Main(world());
  mainCam_ = camera;
}

eng::Camera* SimpleScreenClick::MainCamera() const {
  if (eng::Camera* c = mainCam_.Get()) return c;
  return eng::Camera::Main(world());
}

float SimpleScreenClick::ScreenDistanceToPointer() const {
  eng::Camera* camera = MainCamera();
  // A negative distance marks a missing camera; PressTest rejects it by asking for zero or more.
  if (!camera) return -1;
  eng::vec3 screen = camera->WorldToScreenPoint(transform().position());
  eng::vec2 pointer = eng::Input::PointerPosition();
  return glm::length(screen - eng::vec3(pointer, 0));
}

void SimpleScreenClick::PressTest(int32_t) {
  float distance = ScreenDistanceToPointer();
  if (distance >= 0 && distance < radiusInScreenPoint) isSelected = true;
}

void SimpleScreenClick::OnPointerDown() {
  if (!checkWithScreenSpace) isSelected = true;
}

void SimpleScreenClick::Release(int32_t) {
  if (!isSelected) return;
  // Cleared before the actions run, so a release they lead to cannot fire the same press again.
  isSelected = false;
  m_OnClick.Invoke();
}
