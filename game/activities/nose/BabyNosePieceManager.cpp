/*
 * Takes the player through the nose-piece steps, with four flags as the only record of progress.
 * Update sends each frame to HandleHandRemove until both hands are away, then to HandleTweezer,
 * which brings the tweezers close, has LockTweezer attach them and from then on calls PullToy.
 * PullToy moves the piece along its line until TakeOutToy ends the interaction and starts the
 * closing face animation. The flags are only ever set here, not cleared, so completeRatio never
 * falls.
 */
#include "game/activities/nose/BabyNosePieceManager.h"

#include <algorithm>
#include <cmath>

#include "game/activities/nose/NoseAim.h"
#include "game/core/GameLoop.h"
#include "game/toolkit/IKControl.h"
#include "game/toolkit/SceneBehaviours.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/vcam.h"

namespace S {

bool BabyNosePieceManager::pause = false;

void Tweezer::Reflect(eng::Fields& f) {
  f("animator", animator);
  f("grabHead", grabHead);
}

float BabyNosePieceManager::completeRatio() const {
  return 0.25f * (_hasRemovedLeftHand ? 1.0f : 0.0f) + 0.25f * (_hasRemovedRightHand ? 1.0f : 0.0f) +
         0.25f * (_hasTweezerAligned ? 1.0f : 0.0f) + 0.25f * (_hasTookOutToy ? 1.0f : 0.0f);
}

bool BabyNosePieceManager::PullCounts(eng::vec3 m, eng::vec3 p) {
  const float lm = glm::length(m), lp = glm::length(p);
  // Without this the division below would be 0 / 0, and the resulting NaN would make the
  // comparison fail.
  if (lm == 0 || lp == 0) return true;
  // Rounding can push the cosine of a perfectly aligned pull just above 1, where acos gives NaN
  // and the pull would be refused; the clamp prevents that.
  const float cosine = std::clamp(glm::dot(m, p) / (lm * lp), -1.0f, 1.0f);
  // A motion of (10, 0) against a direction of (10, 5) is 26.6 degrees off and counts; against
  // (10, 6) it is 31 degrees off and does not.
  return glm::degrees(std::acos(cosine)) < kPullAngleDegrees;
}

float BabyNosePieceManager::PullRate(float speed, double time) {
  // Swings between 0 and `speed` about every 0.63 s and averages half of it, so at speed 1 a
  // steady pull needs roughly 2 s.
  return speed * static_cast<float>(std::sin(time * kPullPulse) + 1) * 0.5f;
}

void BabyNosePieceManager::Reflect(eng::Fields& f) {
  f("faceAnimator", faceAnimator);
  f("ikControl", ikControl);
  f("leftHandIKTargetDestination", leftHandIKTargetDestination);
  f("rightHandIKTargetDestination", rightHandIKTargetDestination);
  f("faceFocusCamera", faceFocusCamera);
  f("tweezer", tweezer);
  f("toy", toy);
  f("babyFace", babyFace);
  f("toyTakeOutLine", toyTakeOutLine);
  f("takeOutSound", takeOutSound);
  f("clickSound", clickSound);
  f("inputOffset", inputOffset);
  f("takeOutSpeed", takeOutSpeed);
}

void BabyNosePieceManager::Start() {
  const char* where = object().name().c_str();
  // The checks in Start only report. The handlers test the same references again and do nothing,
  // or skip the part concerned, when one is missing.
  if (!ikControl || !HandTarget(true) || !HandTarget(false))
    ENG_LOG_ERROR("BabyNosePieceManager %s: no ikControl with both hand targets set; the hands cannot be moved", where);
  if (!tweezer) ENG_LOG_ERROR("BabyNosePieceManager %s: no tweezer set; the piece cannot be reached", where);
  if (!toy || toy->transform().ChildCount() == 0)
    ENG_LOG_ERROR("BabyNosePieceManager %s: no toy with a grab point child set; the piece cannot be reached", where);
  if (toyTakeOutLine.size() < 2 || !toyTakeOutLine[0] || !toyTakeOutLine[1])
    ENG_LOG_ERROR("BabyNosePieceManager %s: toyTakeOutLine needs two points; the piece stays where it is while pulled",
                  where);
  if (!faceFocusCamera) ENG_LOG_INFO("BabyNosePieceManager %s: no faceFocusCamera set; the view does not zoom", where);
  renderCamera = eng::Camera::Main(world());
  SetFace("Cry", true);
  // Seeds the finger position, so the first difference is not measured from the screen corner.
  _lastMousePos = eng::vec3(eng::Input::PointerPosition(), 0);
  settings_.Subscribe();
}

void BabyNosePieceManager::OnDestroy() {
  settings_.Unsubscribe();
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

void BabyNosePieceManager::Update() {
  if (!pause && !_hasTookOutToy) {
    if (!_hasRemovedLeftHand || !_hasRemovedRightHand)
      HandleHandRemove();
    else
      HandleTweezer();
  }
  // Has to follow the handlers, since PullToy compares the finger with the previous frame. It also
  // runs while paused, so a finger moved with the panel open does not count as one big pull
  // afterwards.
  _lastMousePos = eng::vec3(eng::Input::PointerPosition(), 0);
}

eng::Camera* BabyNosePieceManager::Camera() {
  if (!renderCamera) renderCamera = eng::Camera::Main(world());
  return renderCamera.Get();
}

eng::Object* BabyNosePieceManager::HandTarget(bool left) const {
  const IKControl* ik = ikControl.Get();
  if (!ik) return nullptr;
  return left ? ik->leftHandObj.Get() : ik->rightHandObj.Get();
}

void BabyNosePieceManager::SetFace(const char* parameter, bool value) {
  if (eng::Animator* face = faceAnimator.Get()) face->SetBool(parameter, value);
}

// Works in two states. With no hand held, a finger near enough grabs one and the method returns,
// so carrying starts on the next frame. With a hand held, it glides after the finger until the
// finger lifts, and ReleaseHand decides the outcome.
void BabyNosePieceManager::HandleHandRemove() {
  const eng::Camera* camera = Camera();
  if (!camera) return;
  // Reference pixels shrink with the screen: a 2688-high screen counts them as they are.
  const float toScreen = 1 / CheckupScreenScale();
  eng::Object* held = _currentControlledHandTransform.Get();

  if (!held) {
    if (!eng::Input::PointerHeld()) return;
    eng::Object* left = HandTarget(true);
    eng::Object* right = HandTarget(false);
    if (!left || !right) return;
    const eng::vec3 finger(eng::Input::PointerPosition(), 0);
    const float c = glm::distance(camera->WorldToScreenPoint(left->transform().position()), finger);
    const float d = glm::distance(camera->WorldToScreenPoint(right->transform().position()), finger);
    // Only the hand nearer to the finger can be taken: if that one is already away, the other is
    // not grabbed in its place, and an exact tie takes neither. On a 1344-high screen the 200
    // reference pixels become 100.
    if (c < d && !_hasRemovedLeftHand && c < kHandGrabPixels * toScreen) held = left;
    if (c > d && !_hasRemovedRightHand && d < kHandGrabPixels * toScreen) held = right;
    if (!held) return;
    eng::Tween::KillAll(held->transform());  // a hand still gliding back can be caught again
    _currentControlledHandTransform = held;
    _currentControlledHandOrjPos = held->transform().localPosition();
    return;
  }

  if (eng::Input::PointerHeld()) {
    eng::Transform& hand = held->transform();
    const eng::vec2 aim = eng::Input::PointerPosition() + eng::vec2(inputOffset) * toScreen;
    eng::vec3 hit;
    // When the aim gives no point on the plane, the hand stays where it is for this frame.
    if (NoseAimOnPlane(camera, aim, hand.position(), -transform().right(), hit))
      CheckupGlide(hand, hit, eng::Time::DeltaTime());
    return;
  }
  // The second test also ends a carry whose finger was lifted while pause kept this method from
  // running, when the release itself went unseen.
  if (eng::Input::PointerUp() || !eng::Input::PointerHeld()) ReleaseHand(*held);
}

void BabyNosePieceManager::ReleaseHand(eng::Object& hand) {
  _currentControlledHandTransform = nullptr;
  eng::Transform& t = hand.transform();
  // Both positions are in the hand's parent's space, so the distance does not depend on where the
  // baby stands in the room.
  if (glm::distance(t.localPosition(), _currentControlledHandOrjPos) <= kHandRemoveDistance) {
    eng::Tween::LocalMove(t, _currentControlledHandOrjPos, kHandMoveSeconds);
    return;
  }
  // The hand is recognised by being the same object as the left IK target; that answer picks both
  // the flag and the destination.
  const bool left = &hand == HandTarget(true);
  (left ? _hasRemovedLeftHand : _hasRemovedRightHand) = true;
  // Must come after the distance check, which compares positions in the old parent's space.
  t.SetParent(&transform(), true);
  // With no destination set, the hand still counts as removed and simply is not moved any further.
  if (eng::Object* destination = (left ? leftHandIKTargetDestination : rightHandIKTargetDestination).Get()) {
    eng::Tween::Move(t, destination->transform().position(), kHandMoveSeconds);
    eng::Tween::Rotate(t, destination->transform().rotation(), kHandMoveSeconds);
  }
  GameLoop::HapticSoft();
  // The rest runs once, when the second hand comes away: the view switches to the face and the
  // tweezers appear.
  if (!_hasRemovedLeftHand || !_hasRemovedRightHand) return;
  if (eng::VirtualCamera* focus = faceFocusCamera.Get()) focus->priority = kFocusPriority;
  if (Tweezer* tw = tweezer.Get()) tw->object().SetActive(true);
}

void BabyNosePieceManager::HandleTweezer() {
  Tweezer* tw = tweezer.Get();
  eng::Object* piece = toy.Get();
  if (!tw || !piece || piece->transform().ChildCount() == 0) return;
  eng::Object& tweezers = tw->object();
  eng::Object& grabPoint = piece->transform().Child(0)->object();
  eng::Object* head = tw->grabHead.Get();
  // Without a tip the pivot stands in for it, and the offset added further down becomes zero.
  if (!head) head = &tweezers;
  // The tween test leaves the tweezers alone during the 0.1 s lock, so the finger cannot drag them
  // off and no second lock starts.
  if (eng::Tween::IsTweening(tweezers.transform()) || !eng::Input::PointerHeld()) return;

  if (_hasTweezerAligned) {
    PullToy(*piece, grabPoint);
    return;
  }
  const eng::Camera* camera = Camera();
  if (!camera) return;
  // Measures from the tip to the grab point, not from the finger, so the gliding tweezers
  // themselves have to arrive.
  if (CheckupScreenDistance(camera, grabPoint.transform().position(), head->transform().position()) < kTweezerLockPixels) {
    LockTweezer(tweezers, grabPoint, *head);
    return;
  }
  const float scale = 1 / CheckupScreenScale();  // screen height / 2688
  const eng::vec2 aim = eng::Input::PointerPosition() + eng::vec2(inputOffset) * scale;
  eng::vec3 hit;
  if (!NoseAimOnPlane(camera, aim, grabPoint.transform().position(), transform().right(), hit)) return;
  // The tip, not the pivot, goes to the finger.
  eng::Transform& t = tweezers.transform();
  // With the hit at 2, the pivot at 1 and the tip at 1.5 along an axis, the pivot heads for 1.5,
  // which puts the tip on 2.
  CheckupGlide(t, hit + t.position() - head->transform().position(), eng::Time::DeltaTime());
}

void BabyNosePieceManager::LockTweezer(eng::Object& tweezers, eng::Object& grabPoint, eng::Object& head) {
  SetFace("Blink", false);
  eng::Transform& t = tweezers.transform();
  // The completion runs later, when any of the three may be gone; handles let it check that, where
  // captured raw pointers would dangle.
  eng::Ref<BabyNosePieceManager> self(this);
  eng::Ref<eng::Object> tweezersRef(&tweezers), grabRef(&grabPoint);
  eng::Tween::Move(t, t.position() + grabPoint.transform().position() - head.transform().position(), kTweezerLockSeconds)
      .OnComplete([self, tweezersRef, grabRef] {
        BabyNosePieceManager* m = self.Get();
        eng::Object* tz = tweezersRef.Get();
        eng::Object* grab = grabRef.Get();
        if (!m || !tz || !grab) return;
        // Set on arrival rather than at the start of the move, so PullToy cannot begin while the
        // tweezers are still travelling.
        m->_hasTweezerAligned = true;
        FakeChild* follow = tz->GetComponent<FakeChild>();
        if (!follow) follow = tz->AddComponent<FakeChild>();
        follow->SetFakeParent(grab, true);  // the pose stays as locked; the piece does not turn
      });
}

void BabyNosePieceManager::PullToy(eng::Object& piece, eng::Object& grabPoint) {
  const eng::Camera* camera = Camera();
  if (!camera) return;
  const eng::vec3 finger(eng::Input::PointerPosition(), 0);
  // The division changes the length of the motion but not its angle, and PullCounts uses the angle
  // alone apart from its zero test.
  const eng::vec3 m = (finger - _lastMousePos) / CheckupScreenScale();
  // The pull direction is the screen vector from the piece's origin to its grab point, so it
  // follows the view and the piece's pose.
  const eng::vec3 p =
      camera->WorldToScreenPoint(grabPoint.transform().position()) - camera->WorldToScreenPoint(piece.transform().position());
  // Moving the wrong way only halts the progress; nothing here pushes the piece back in.
  if (PullCounts(m, p)) {
    _toyTakeOutLerp += eng::Time::DeltaTime() * PullRate(takeOutSpeed, eng::Time::GameTime());
    GameLoop::HapticContinuos(false);
    if (clickSound && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(clickSound, 1, 1, false);
  }

  // Progress can overshoot on the last step, say 0.99 + 0.02 = 1.01, so the mix factor is clamped
  // to stop the piece at the end point. Without the two points the piece stays put, yet progress
  // still counts and the step can be finished.
  if (toyTakeOutLine.size() >= 2)
    if (const eng::Object* from = toyTakeOutLine[0].Get())
      if (const eng::Object* to = toyTakeOutLine[1].Get())
        piece.transform().SetPosition(glm::mix(from->transform().position(), to->transform().position(),
                                               std::clamp(_toyTakeOutLerp, 0.0f, 1.0f)));
  if (eng::VirtualCamera* focus = faceFocusCamera.Get())
    focus->fieldOfView = kFocusFieldOfView - kFocusZoom * _toyTakeOutLerp;

  if (_toyTakeOutLerp >= 1) TakeOutToy(piece);
}

void BabyNosePieceManager::TakeOutToy(eng::Object& piece) {
  if (takeOutSound) GameLoop::PlaySound(takeOutSound, 1, 1, false);
  GameLoop::HapticHeavy();
  SetFace("Blink", true);
  // Stops Update from calling the handlers again, so the piece is taken out only once.
  _hasTookOutToy = true;
  if (eng::VirtualCamera* focus = faceFocusCamera.Get()) focus->priority = 0;
  SetFace("Cry", false);
  if (Tweezer* tw = tweezer.Get()) tw->object().SetActive(false);

  eng::Transform& t = piece.transform();
  // An offset, not a position. A piece whose up axis is the world's moves by (0, -0.3, 0); one
  // lying with its up axis along x moves by (1, -1.3, 0), about 1.64 units or 0.8 s at kDropSpeed.
  const eng::vec3 drop = t.up() + 1.3f * eng::vec3(0, -1, 0);
  eng::Ref<BabyNosePieceManager> self(this);
  eng::Ref<eng::Object> pieceRef(&piece);
  eng::Tween::Move(t, drop, kDropSpeed).SetRelative().SetSpeedBased().OnComplete([self, pieceRef] {
    BabyNosePieceManager* m = self.Get();
    eng::Object* p = pieceRef.Get();
    if (m && p) p->transform().SetParent(&m->transform(), true);
  });
  StartRoutine(FinishAnimRoutine());
}

eng::Routine BabyNosePieceManager::FinishAnimRoutine() {
  float r = 0;
  // The loop leaves only after a step at or past 1, and the cap turns that step into exactly 100:
  // 0.98 + 0.03 gives 1.01, written as full weight. The change takes about a second.
  while (r <= 1) {
    r += eng::Time::DeltaTime();
    if (eng::SkinnedMeshRenderer* face = babyFace.Get()) face->SetBlendShapeWeight(3, std::min(r, 1.0f) * 100);
    co_await eng::Wait::NextFrame();
  }
}

}  // namespace S
