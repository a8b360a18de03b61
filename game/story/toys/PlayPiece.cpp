/*
 * Holds the physics and touch handling shared by draggable pieces and their drag managers.
 * PieceDragManager::Update turns the first touch into Pick and Release calls, which subclasses
 * implement with the piece's StartDrag, Drag, Drop and FlyInto. A piece's state decides what may
 * happen to it: contacts push others only while it is Dragging, and it is pushed in turn only
 * while Idle. The body is dynamic when dragged or dropped and kinematic while a holder has it.
 */
#include "game/story/toys/PlayPiece.h"

#include <algorithm>
#include <vector>

#include "game/core/GameLoop.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/input.h"

namespace M {

void ForceEffect(eng::vec3 point, float radius, float amount) {
  std::vector<eng::Collider*> found;
  eng::Physics::OverlapSphere(point, radius, found);
  std::vector<eng::Rigidbody*> pushed;
  for (eng::Collider* c : found) {
    // The body may sit on a parent of the collider's object, so colliders on child objects move
    // the whole piece.
    eng::Rigidbody* body = c ? c->object().GetComponentInParent<eng::Rigidbody>() : nullptr;
    // A body with several colliders is pushed once.
    if (!body || std::find(pushed.begin(), pushed.end(), body) != pushed.end()) continue;
    pushed.push_back(body);
    body->AddExplosionForce(amount, point, radius);
  }
}

// Only x is read, so the balloon is taken to be scaled evenly. A second call on a closed balloon
// would return 0 and the size would be lost.
float CloseBalloon(eng::Transform* balloon) {
  if (!balloon) return 1;
  const float scale = balloon->localScale().x;
  balloon->SetLocalScale(eng::vec3(0, 0, 0));
  return scale;
}

void OpenBalloon(eng::Transform* balloon, float scale) {
  if (balloon) eng::Tween::Scale(*balloon, scale, kBalloonSeconds);
}

void PieceDragManager::Reflect(eng::Fields& f) {
  f("itemDragDistance", itemDragDistance);
  f("dragSmoothness", dragSmoothness);
  f("minYPos", minYPos);
  f("forceEffectRadius", forceEffectRadius);
  f("forceEffectAmount", forceEffectAmount);
}

eng::Camera* PieceDragManager::Camera() {
  if (!mainCamera) mainCamera = eng::Camera::Main();
  return mainCamera.Get();
}

void PieceDragManager::Update() {
  if (Paused() || eng::Input::TouchCount() == 0) return;
  const eng::Touch& touch = eng::Input::GetTouch(0);
  // Stored before Pick, so the first physics step of a drag already aims at this touch.
  finger_ = touch.position;
  const bool ended = touch.phase == eng::TouchPhase::Ended || touch.phase == eng::TouchPhase::Canceled;
  if (touch.phase == eng::TouchPhase::Began && dragState == EDragState::Idle) Pick(touch.position);
  // A piece is let go only when no other finger stays down.
  else if (ended && dragState == EDragState::Dragging && eng::Input::TouchCount() == 1) Release(touch.position);
}

void PlayPiece::Reflect(eng::Fields& f) { f("startPosition", startPosition); }

eng::Rigidbody* PlayPiece::Body() {
  if (!rb) rb = object().GetComponent<eng::Rigidbody>();
  return rb.Get();
}

// Remembers the parent before any holder takes the piece; GoHome returns it there, or to no parent
// when there was none.
void PlayPiece::OnCreate() {
  eng::Transform* parent = transform().parent();
  home_ = parent ? &parent->object() : nullptr;
}

void PlayPiece::GoHome() {
  eng::Object* home = home_.Get();
  eng::Transform* want = home ? &home->transform() : nullptr;
  if (transform().parent() != want) transform().SetParent(want, true);
}

void PlayPiece::OnEnable() {
  transform().SetPosition(startPosition);
  if (eng::Rigidbody* body = Body()) body->isKinematic = false;
}

void PlayPiece::SetStartPosition() { transform().SetPosition(startPosition); }

void PlayPiece::StartDrag() {
  // Running tweens would go on writing the local pose and fight the drag; GoHome then takes the
  // piece out of a holder it sat in.
  move_.Kill();
  turn_.Kill();
  GoHome();
  state = EPieceState::Dragging;
  if (eng::Rigidbody* body = Body()) {
    body->useGravity = false;
    body->isKinematic = false;
    body->constraints = eng::kFreezeRotation;
    body->SetVelocity(eng::vec3(0, 0, 0));
    body->SetAngularVelocity(eng::vec3(0, 0, 0));
  }
}

void PlayPiece::Drag(eng::vec3 newPos, float minYPosValue, float smoothness) {
  eng::Rigidbody* body = Body();
  if (!body) return;
  newPos.y = std::max(newPos.y, minYPosValue);
  const eng::vec3 from = body->position();
  // Covers a share of the remaining way at each step, so the piece slows as it gets near. With
  // smoothness 0.3 and a goal 1 unit away it moves 0.3, then 0.21, leaving 0.49.
  body->MovePosition(from + (newPos - from) * std::clamp(smoothness, 0.0f, 1.0f));
  // Speed picked up from contacts would otherwise carry the piece off its path.
  body->SetVelocity(eng::vec3(0, 0, 0));
}

void PlayPiece::Drop() {
  state = EPieceState::Idle;
  if (eng::Rigidbody* body = Body()) {
    body->useGravity = true;
    body->isKinematic = false;
    body->constraints = eng::kFreezeNone;
    // A sleeping body could stay hanging in the air although gravity is on again.
    body->WakeUp();
  }
}

// The piece stays Flying, and so cannot be picked up, until the move ends and sets InStand. The
// body is made kinematic first so that gravity and contacts do not disturb the tweens.
void PlayPiece::FlyInto(eng::Transform& holder, eng::vec3 localPosition, eng::quat localRotation) {
  state = EPieceState::Flying;
  if (eng::Rigidbody* body = Body()) {
    body->isKinematic = true;
    body->useGravity = false;
  }
  eng::Transform& t = transform();
  // The world pose is kept, so the flight starts where the piece was let go, while its target is
  // given in the holder's space.
  t.SetParent(&holder, true);
  move_ = eng::Tween::LocalMove(t, localPosition, kFlySeconds).OnComplete([this] {
    state = EPieceState::InStand;
    GameLoop::HapticHeavy();
  });
  turn_ = eng::Tween::LocalRotate(t, localRotation, kFlySeconds);
}

void PlayPiece::AddCollisionForce(eng::vec3 hitPoint) {
  if (state != EPieceState::Idle) return;
  eng::Rigidbody* body = Body();
  if (!body) return;
  const eng::vec3 away = transform().position() - hitPoint;
  const float length = glm::length(away);
  // A contact at the very centre has no direction: the push is straight up.
  const eng::vec3 dir = length > 1e-5f ? away / length : eng::vec3(0, 0, 0);
  // The sideways part has length 1 at most, whatever the distance. A hit from the left gives (1,
  // 1.5, 0), so the piece hops more than it slides.
  body->AddForce(dir + eng::vec3(0, 1.5f, 0), eng::ForceMode::Impulse);
}

void PlayPiece::OnContact(const eng::Contact& contact) {
  if (state != EPieceState::Dragging || !contact.other) return;
  // A contact without points uses the dragged piece's own position as the place of the hit.
  if (PlayPiece* other = contact.other->GetComponentInParent<PlayPiece>(); other && other != this)
    other->AddCollisionForce(contact.pointCount > 0 ? contact.points[0].point : transform().position());
  OnDraggedContact(contact);
}

}  // namespace M
