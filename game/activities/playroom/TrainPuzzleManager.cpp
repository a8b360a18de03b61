/*
 * Lets the player drag pieces into matching slots, then drives the train along its waypoints.
 * While the pointer is held, Update grabs the nearest piece, pulls it along the surface under the
 * pointer and lights the nearest slot; letting go calls ReleasePiece, which places the piece if
 * the names match and drops it otherwise. PlacePiece takes the pair off piecesToPlace and
 * expectedPieces and, once all are placed, starts TrainMoveRoutine. completeRatio grows in two
 * stages, kPlacingShare for the placing and then kDriveShare for the drive, and ends at 1.
 */
#include "game/activities/playroom/TrainPuzzleManager.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/easing.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace S {

namespace {

constexpr float kNoneYet = 99999;  // farther than any screen point

const int& ColorProperty() {
  static const int id = eng::PropertyId("_Color");
  return id;
}

void PlayOnce(const std::shared_ptr<eng::AudioClip>& clip) {
  if (clip) GameLoop::PlaySound(clip, 1, 1, false);
}

void ShowSlot(eng::MeshRenderer* slot, bool shown) {
  if (slot) slot->SetEnabled(shown);
}

// The nearest entry of `items` to the pointer on screen within reach (the first of equally near wins).
template <class T, class ToScreen>
T* NearestToPointer(const std::vector<eng::Ref<T>>& items, ToScreen toScreen, float reach) {
  const eng::vec3 pointer(eng::Input::PointerPosition(), 0);
  T* best = nullptr;
  float bestDistance = kNoneYet;
  for (const eng::Ref<T>& ref : items) {
    T* item = ref.Get();
    if (!item) continue;
    const float d = glm::distance(toScreen(item->transform().position()), pointer);
    if (d < bestDistance) {
      bestDistance = d;
      best = item;
    }
  }
  return bestDistance < reach ? best : nullptr;
}

}  // namespace

void TrainPuzzleManager::Reflect(eng::Fields& f) {
  f("piecesToPlace", piecesToPlace);
  f("expectedPieces", expectedPieces);
  f("trainWaypoints", trainWaypoints);
  f("train", train);
  f("smokeParticles", smokeParticles);
  f("tutorialHand", tutorialHand);
  f("blockClick", blockClick);
  f("trainFissile", trainFissile);
  f("inputOffset", inputOffset);
  f("placementOffset", placementOffset);
}

void TrainPuzzleManager::Start() {
  renderCamera = eng::Camera::Main();
  // Taken before any piece is placed: piecesToPlace shrinks as the puzzle goes on, and
  // UpdatePlacingRatio needs the full number to divide by.
  _pieceCount = static_cast<int>(piecesToPlace.size());
  if (eng::Object* t = train.Get()) _lastTrainPos = t->transform().position();
  else ENG_LOG_ERROR("TrainPuzzleManager %s: no train set; nothing drives at the end", object().name().c_str());
  for (const eng::Ref<eng::MeshRenderer>& slot : expectedPieces) ShowSlot(slot.Get(), false);
  StartRoutine(TutorialRoutine());
  // With nothing to place the puzzle is solved as it stands: the train leaves at once.
  if (hasPlacedAllPieces()) {
    ENG_LOG_INFO("TrainPuzzleManager %s: no pieces to place; the train drives off", object().name().c_str());
    UpdatePlacingRatio();
    _trainMoveRoutine = StartRoutine(TrainMoveRoutine());
  }
}

TutorialHandArrow* TrainPuzzleManager::Hand() {
  if (TutorialHandArrow* hand = tutorialHand.Get()) return hand;
  return TutorialHandArrow::Instance.Get();
}

eng::vec3 TrainPuzzleManager::ScreenPoint(eng::vec3 world) {
  if (!renderCamera) renderCamera = eng::Camera::Main();
  eng::Camera* camera = renderCamera.Get();
  // Without a camera the point lies no nearer to the pointer than kNoneYet, so NearestToPointer
  // finds nothing and no piece is grabbed.
  return camera ? camera->WorldToScreenPoint(world) : eng::vec3(kNoneYet);
}

// Loops the hand from the first piece to the first slot until the player presses. The two are
// paired by their place in the lists; their names are not compared.
eng::Routine TrainPuzzleManager::TutorialRoutine() {
  co_await eng::Wait::Seconds(1);
  eng::Rigidbody* piece = piecesToPlace.empty() ? nullptr : piecesToPlace.front().Get();
  eng::MeshRenderer* slot = expectedPieces.empty() ? nullptr : expectedPieces.front().Get();
  TutorialHandArrow* hand = Hand();
  eng::RectTransform* rect = hand ? hand->object().GetComponent<eng::RectTransform>() : nullptr;
  eng::Canvas* canvas = hand ? hand->object().GetComponentInParent<eng::Canvas>() : nullptr;
  // Nothing left to show (or nowhere to show it): no hint.
  if (!piece || !slot || !rect || !canvas || canvas->ScaleFactor() <= 0) co_return;

  // The hand is anchored at a point of the screen; its position is the offset from there.
  const eng::vec2 anchor = canvas->Size() * rect->anchorMin;
  const float scale = canvas->ScaleFactor();
  // Screen pixels become canvas units, then an offset from the anchor: with scale 2 and the anchor
  // at (400, 300), the screen point (1000, 800) becomes (500, 400) and then (100, 100).
  const eng::vec2 from = eng::vec2(ScreenPoint(piece->transform().position())) / scale - anchor;
  const eng::vec2 to = eng::vec2(ScreenPoint(slot->transform().position())) / scale - anchor;
  eng::Ref<eng::RectTransform> target(rect);
  eng::Tween::KillAll(*rect);
  rect->anchoredPosition = from;
  eng::Tween::To<eng::vec2>(
      *rect, [target] { return target ? target->anchoredPosition : eng::vec2(0); },
      [target](eng::vec2 v) {
        if (target) target->anchoredPosition = v;
      },
      to, kHintSeconds)
      .SetLoops(-1, eng::LoopType::Restart);
  hand->Show();
  co_await eng::Wait::Seconds(1);
  co_await eng::Wait::Until([] { return eng::Input::PointerHeld(); });
  // The tween loops without end, so it has to be killed here. The hand is looked up again because
  // it may have gone during the wait.
  if ((rect = target.Get())) eng::Tween::KillAll(*rect);
  if ((hand = Hand())) hand->Hide();
}

void TrainPuzzleManager::Update() {
  if (isDriving()) return;
  if (eng::Input::PointerHeld()) {
    // Tried in each held frame until a piece is caught, so a press on an empty spot can still pick
    // up a piece that the pointer is dragged close to.
    if (!_currentPiece) TryToGrabClosestPiece();
    if (eng::Rigidbody* piece = _currentPiece.Get()) {
      MoveHeldPiece(*piece);
      TryToSelectClosestPiece();
    }
  }
  if (eng::Input::PointerUp()) ReleasePiece();
}

void TrainPuzzleManager::TryToGrabClosestPiece() {
  eng::Rigidbody* piece =
      NearestToPointer(piecesToPlace, [this](eng::vec3 p) { return ScreenPoint(p); }, kReachPixels);
  if (!piece) return;
  _currentPiece = piece;
  // Keeps physics from moving the piece while MoveHeldPiece sets its position; ReleasePiece hands
  // it back to physics on a miss.
  piece->isKinematic = true;
}

void TrainPuzzleManager::MoveHeldPiece(eng::Rigidbody& piece) {
  eng::Camera* camera = renderCamera.Get();
  if (!camera) return;
  const int h = eng::Input::ScreenHeight();
  const float up = h > 0 ? static_cast<float>(h) / kReferenceHeight : 1.0f;
  const eng::vec2 aim = eng::Input::PointerPosition() + eng::vec2(inputOffset) * up;
  eng::Physics::RaycastAll(camera->ScreenPointToRay(aim), hits_);
  // The held piece sits on the ray itself; it must not be the surface it follows.
  const auto surface = std::find_if(hits_.begin(), hits_.end(),
                                    [&piece](const eng::RaycastHit& hit) { return hit.rigidbody != &piece; });
  if (surface == hits_.end()) return;
  // The share of the remaining gap closed in this frame: a product of 0.25 covers a quarter, and
  // the clamp turns 1.5 into 1, so a long frame lands on the target instead of beyond it.
  const float k = std::clamp(eng::Time::DeltaTime() * kFollowRate, 0.0f, 1.0f);
  eng::Transform& t = piece.transform();
  const eng::vec3 from = t.position();
  t.SetPosition(from + (surface->point + placementOffset - from) * k);
}

void TrainPuzzleManager::TryToSelectClosestPiece() {
  eng::MeshRenderer* slot =
      NearestToPointer(expectedPieces, [this](eng::vec3 p) { return ScreenPoint(p); }, kReachPixels);
  eng::MeshRenderer* lit = _closestPlace.Get();
  // With no slot in reach the last one must be forgotten too, or a release out here could still
  // place the piece in it.
  if (!slot) {
    ShowSlot(lit, false);
    _closestPlace = nullptr;
    return;
  }
  // The tint is set once per slot that becomes the nearest, not every frame.
  if (lit && lit->object().name() == slot->object().name()) return;
  ShowSlot(lit, false);
  ShowSlot(slot, true);
  _closestPlace = slot;
  const eng::Rigidbody* piece = _currentPiece.Get();
  const bool fits = piece && piece->object().name() == slot->object().name();
  slot->material().SetColor(ColorProperty(), fits ? kRightSlotTint : kWrongSlotTint);
}

void TrainPuzzleManager::ReleasePiece() {
  eng::MeshRenderer* slot = _closestPlace.Get();
  ShowSlot(slot, false);
  if (eng::Rigidbody* piece = _currentPiece.Get()) {
    if (slot && piece->object().name() == slot->object().name()) {
      PlacePiece(*piece, *slot);
    } else {
      piece->isKinematic = false;  // falls under physics where it was let go
    }
  }
  _currentPiece = nullptr;
  _closestPlace = nullptr;
}

// Snaps the piece into its slot by tween but settles the lists at once: the pair leaves them
// before the snap is over, so the piece cannot be grabbed again meanwhile. The piece stays
// kinematic, which keeps it from falling out of the slot.
void TrainPuzzleManager::PlacePiece(eng::Rigidbody& piece, eng::MeshRenderer& slot) {
  eng::Transform& t = piece.transform();
  eng::Transform& home = slot.transform();
  eng::Tween::KillAll(t);
  eng::Tween::Rotate(t, home.rotation(), kSnapSeconds);
  eng::Ref<eng::Object> carrier(home.parent() ? &home.parent()->object() : nullptr);
  eng::Ref<eng::Rigidbody> placed(&piece);
  eng::Ref<TrainPuzzleManager> self(this);
  eng::Tween::Move(t, home.position(), kSnapSeconds).OnComplete([self, placed, carrier] {
    if (TrainPuzzleManager* manager = self.Get()) PlayOnce(manager->blockClick);
    // In its slot the piece rides with the train.
    eng::Rigidbody* p = placed.Get();
    eng::Object* c = carrier.Get();
    if (p && c) p->transform().SetParent(&c->transform(), true);
  });
  piecesToPlace.erase(std::remove(piecesToPlace.begin(), piecesToPlace.end(), placed), piecesToPlace.end());
  eng::Ref<eng::MeshRenderer> slotRef(&slot);
  const auto at = std::find(expectedPieces.begin(), expectedPieces.end(), slotRef);
  if (at != expectedPieces.end()) expectedPieces.erase(at);
  UpdatePlacingRatio();
  GameLoop::HapticHeavy();
  if (hasPlacedAllPieces()) _trainMoveRoutine = StartRoutine(TrainMoveRoutine());
}

void TrainPuzzleManager::UpdatePlacingRatio() {
  // Nothing to place counts as everything placed.
  if (_pieceCount <= 0) {
    completeRatio = kPlacingShare;
    return;
  }
  // With 4 pieces and 1 left this gives three quarters of kPlacingShare; with none left it gives
  // the whole share, where the drive's part begins.
  const float left = static_cast<float>(piecesToPlace.size());
  completeRatio = (static_cast<float>(_pieceCount) - left) / static_cast<float>(_pieceCount) * kPlacingShare;
}

eng::Routine TrainPuzzleManager::TrainMoveRoutine() {
  eng::Object* t = train.Get();
  eng::ClipPlayer* clip = t ? t->GetComponent<eng::ClipPlayer>() : nullptr;
  if (clip) clip->Play();
  if (eng::ParticleSystem* smoke = smokeParticles.Get()) smoke->Play();
  // The first waypoint move comes two seconds after the last placement; kSnapSeconds has to stay
  // below that for the last piece to be attached before the train leaves.
  co_await eng::Wait::Seconds(1);
  PlayOnce(trainFissile);
  co_await eng::Wait::Seconds(1);

  const size_t count = trainWaypoints.size();
  for (size_t i = 0; i < count; ++i) {
    eng::Object* waypoint = trainWaypoints[i].Get();
    if (!(t = train.Get())) break;
    if (!GameLoop::IsSoundPlaying()) PlayOnce(trainFissile);
    if (waypoint) {
      co_await eng::Wait::For(eng::Tween::Move(t->transform(), waypoint->transform().position(), kTrainSpeed)
                                  .SetSpeedBased()
                                  .SetEase(eng::Ease::Linear));
    }
    // Counted from 0: after the first of 4 waypoints the drive has added nothing, after the last
    // one three quarters of kDriveShare. The rest comes with the 1 set at the end.
    completeRatio = static_cast<float>(i) / static_cast<float>(count) * kDriveShare + kPlacingShare;
  }

  if ((t = train.Get())) {
    if ((clip = t->GetComponent<eng::ClipPlayer>())) clip->Stop();
    eng::Tween::KillAll(t->transform());
  }
  if (eng::ParticleSystem* smoke = smokeParticles.Get()) smoke->Stop();
  _trainMoveRoutine = eng::RoutineHandle{};
  // Reached without a train or waypoints as well, so the level can still be won.
  completeRatio = 1;
}

void TrainPuzzleManager::PhysicsStep() {
  if (!isDriving()) return;
  eng::Object* t = train.Get();
  if (!t) return;
  eng::Transform& tr = t->transform();
  const eng::vec3 d = tr.position() - _lastTrainPos;
  // A train standing still has no direction, and a zero vector cannot be normalized. _lastTrainPos
  // is left alone here, so tiny steps add up until they pass the threshold.
  if (glm::length(d) <= 0.00001f) return;
  tr.SetRotation(glm::slerp(tr.rotation(), eng::LookRotation(glm::normalize(d)), kTurnRate));
  _lastTrainPos = tr.position();
}

}  // namespace S
