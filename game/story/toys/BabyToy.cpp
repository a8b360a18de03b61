/*
 * Runs a game in which one toy out of several has to be dragged onto the baby. StartGame picks the
 * wanted toy, opens the balloon and puts the drag manager into Idle; from then on a touch passes
 * through Pick, PhysicsStep and Release. A release over a baby with free hands sends the toy into
 * them and hands its kind to SetBlockStand, which compares it with the wanted one, starts the
 * laugh or the crying and marks the game finished. The drag state gates all this: it is None
 * before the game and again after the decision.
 */
#include "game/story/toys/BabyToy.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/toolkit/IKControl.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace M::BabyToy {

// ---- the toy ----

void Toy::Reflect(eng::Fields& f) {
  PlayPiece::Reflect(f);
  f("blockID", blockID);
}

void Toy::Throw(float duration) {
  eng::Transform& t = transform();
  const float half = std::max(duration, 0.0f) * 0.5f;
  // The toy may still be flying into the hands, and two tweens would both write its local
  // position.
  move_.Kill();
  move_ = eng::Tween::LocalMoveZ(t, 0.1f, half).OnComplete([this, half] {
    move_ = eng::Tween::LocalMove(transform(), eng::vec3(0, 0.2f, 0), half).OnComplete([this] {
      eng::Transform& self = transform();
      GoHome();  // out of the hands, back among the other toys, before the body is let go
      // Drop makes the body dynamic again, which has to happen before AddForce: a kinematic body
      // ignores forces.
      Drop();
      if (eng::Rigidbody* body = Body())
        body->AddForce(eng::vec3(0, 20, 0) - 200.0f * self.forward(), eng::ForceMode::Force);
    });
  });
}

// ---- the baby ----

void Baby::Reflect(eng::Fields& f) {
  f("handParent", handParent);
  f("faceSMR", faceSMR);
  f("anim", anim);
  f("ikControl", ikControl);
}

eng::Transform& Baby::GetHandTransform() {
  eng::Object* hands = handParent.Get();
  return hands ? hands->transform() : transform();
}

void Baby::GiveToy(Toy& toy) {
  toyTransform = &toy;
  if (IKControlMesh* ik = ikControl.Get()) {
    // Both hands get the same collider as their target; it is null when the toy's own object has
    // none.
    eng::Collider* c = toy.object().GetComponent<eng::Collider>();
    ik->leftHandCollider = c;
    ik->rightHandCollider = c;
    ik->ikActive = true;
  }
}

void Baby::TweenFace(int shape) {
  eng::SkinnedMeshRenderer* face = faceSMR.Get();
  if (!face) return;
  face->SetBlendShapeWeight(shape, 0);
  // The tween can outlive the renderer, so its getter and setter hold a Ref and check it instead
  // of using the raw pointer.
  eng::Ref<eng::SkinnedMeshRenderer> ref = face;
  eng::Tween::To<float>(
      *face, [ref, shape] { return ref ? ref->GetBlendShapeWeight(shape) : 0.0f; },
      [ref, shape](float v) {
        if (ref) ref->SetBlendShapeWeight(shape, v);
      },
      100.0f, kFaceSeconds);
}

// A right toy stays in the hands. A wrong one is thrown over one second, and CryLater waits the
// same second, so the crying animation starts about when the toy is let go, while the face begins
// to change at once.
void Baby::PlayEndAnimation(bool finishedSuccessFully) {
  eng::Animator* a = anim.Get();
  if (finishedSuccessFully) {
    TweenFace(0);
    TweenFace(3);
    if (a) {
      a->SetLayerWeight(1, 1);
      a->SetLayerWeight(2, 0);
      a->SetTrigger("FaceLaugh");
    }
    return;
  }
  TweenFace(4);
  TweenFace(5);
  if (Toy* toy = toyTransform.Get()) toy->Throw(1);
  StartRoutine(CryLater());
}

eng::Routine Baby::CryLater() {
  co_await eng::Wait::Seconds(1);
  if (eng::Animator* a = anim.Get()) {
    a->SetLayerWeight(1, 0);
    a->SetLayerWeight(2, 1);
    a->SetTrigger("FaceCry");
  }
  if (IKControlMesh* ik = ikControl.Get()) ik->ikActive = false;
}

// ---- the drag manager ----

void DragManager::Reflect(eng::Fields& f) {
  PieceDragManager::Reflect(f);
  f("toyLayer", toyLayer);
  f("babyLayer", babyLayer);
  f("groundLayer", groundLayer);
  f("miniGameManager", miniGameManager);
  f("clickSound", clickSound);
}

void DragManager::Pick(eng::vec2 at) {
  eng::RaycastHit hit;
  Toy* toy = Under<Toy>(at, toyLayer, hit);
  // A toy in flight is refused, so a quick second touch cannot pull it away before it has arrived.
  if (!toy || !toy->CanBeDragged()) return;
  if (clickSound) GameLoop::PlaySound(clickSound, 1, 1, false);
  currentToy = toy;
  toy->StartDrag();
  dragState = EDragState::Dragging;
  ForceEffect(hit.point);
}

// Update writes finger_ once a frame, so several physics steps in one frame move towards the same
// point.
void DragManager::PhysicsStep() {
  if (dragState != EDragState::Dragging) return;
  Toy* toy = currentToy.Get();
  eng::Camera* camera = Camera();
  if (!toy || !camera) return;
  eng::RaycastHit hit;
  // Off the floor the toy follows the finger at a fixed depth in front of the camera.
  const eng::vec3 goal = eng::Physics::Raycast(camera->ScreenPointToRay(finger_), hit, kTouchRayLength, groundLayer)
                             ? hit.point
                             : camera->ScreenToWorldPoint(eng::vec3(finger_, itemDragDistance));
  toy->Drag(goal, minYPos, dragSmoothness);
}

void DragManager::Release(eng::vec2 at) {
  Toy* toy = currentToy.Get();
  // The drag is closed before the toy is judged. SetBlockStand sets the state to None further
  // down, and setting Idle after that call would open the game again.
  currentToy = nullptr;
  dragState = EDragState::Idle;
  if (!toy) return;
  eng::RaycastHit hit;
  Baby* baby = Under<Baby>(at, babyLayer, hit);
  if (!baby || !baby->isEmpty) {
    toy->Drop();
    return;
  }
  baby->isEmpty = false;
  toy->FlyInto(baby->GetHandTransform(), eng::vec3(0, 0, 0), eng::quat(1, 0, 0, 0));
  baby->GiveToy(*toy);
  // Deciding the game leaves the drag state at None: no toy is picked up after that.
  if (MiniGameManager* game = miniGameManager.Get()) game->SetBlockStand(*baby, toy->GetToyID());
}

// ---- the mini-game ----

void MiniGameManager::Reflect(eng::Fields& f) {
  f("dragManager", dragManager);
  f("currentBaby", currentBaby);
  f("srBalloon", srBalloon);
  f("toys", toys);
  f("giggleSound", giggleSound);
  f("sadSound", sadSound);
}

eng::Transform* MiniGameManager::Balloon() {
  eng::Object* picture = srBalloon.Get();
  return picture ? picture->transform().parent() : nullptr;
}

// The size has to be read before the balloon is shut, as StartGame needs it to open the balloon
// again.
void MiniGameManager::OnCreate() { defaultBalloonScale = CloseBalloon(Balloon()); }

void MiniGameManager::OnDisable() {
  if (DragManager* drag = dragManager.Get()) {
    drag->DisableDragManager();
    drag->SetEnabled(false);
  }
}

void MiniGameManager::StartGame() {
  finishedLevel = false;
  if (DragManager* drag = dragManager.Get()) drag->EnableDragManager();
  if (Baby* baby = currentBaby.Get()) baby->isEmpty = true;
  wantedToyIndex = GameRandom::Index(static_cast<int32_t>(toys.size()));
  if (wantedToyIndex < 0)
    ENG_LOG_WARN("BabyToy.MiniGameManager \"%s\": no toys to want; any toy given is a wrong one", object().name().c_str());
  // With no wanted toy the index is negative and matches no entry, so every picture is hidden.
  for (size_t i = 0; i < toys.size(); ++i)
    if (eng::Object* picture = toys[i].toySprite.Get()) picture->SetActive(static_cast<int32_t>(i) == wantedToyIndex);
  OpenBalloon(Balloon(), defaultBalloonScale);
}

bool MiniGameManager::WantedToy(EToyID& id) const {
  if (wantedToyIndex < 0 || wantedToyIndex >= static_cast<int32_t>(toys.size())) return false;
  id = toys[static_cast<size_t>(wantedToyIndex)].toyID;
  return true;
}

bool MiniGameManager::CheckIfToyIsCorrect() const {
  // The value-initialised kind is 0, which is A7, a real toy. The result of WantedToy must
  // therefore be tested first, or an A7 given in a game with no wanted toy would count as right.
  EToyID wanted{};
  return WantedToy(wanted) && wanted == selectedToyID;
}

void MiniGameManager::SetBlockStand(Baby& baby, EToyID newToyID) {
  selectedToyID = newToyID;
  if (DragManager* drag = dragManager.Get()) drag->DisableDragManager();
  finishedLevelSuccessfully = CheckIfToyIsCorrect();
  const std::shared_ptr<eng::AudioClip>& sound = finishedLevelSuccessfully ? giggleSound : sadSound;
  if (sound) GameLoop::PlaySound(sound, 1, 1, false);
  baby.PlayEndAnimation(finishedLevelSuccessfully);
  // The level's routine polls this flag and then reads the result, so it is set once the result is
  // stored.
  finishedLevel = true;
}

}  // namespace M::BabyToy
