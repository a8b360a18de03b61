/*
 * Runs a drag game as a small state machine. Filling the bucket carries the shovel between the
 * pile and the bucket; placing it carries the full bucket to a free spot, and the two steps
 * alternate until no set spot is left. Update polls the pointer and starts one routine for each
 * dig, tip or place, and the state's handler stands back while that routine moves the prop. The
 * routines raise completeRatio and switch the state, and FinishRoutine sets the ratio to 1, which
 * the level reads as a win.
 */
#include "game/activities/sandbox/SandboxCastleManager.h"

#include <algorithm>

#include "game/activities/sandbox/SandboxProps.h"
#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "game/core/SimpleTextController.h"
#include "game/toolkit/IKControl.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/easing.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace S {

// Shared by all instances and read only by Update: it stops grabbing, carrying and dropping, while
// a dig, tip or place already under way runs on to its end.
bool SandboxCastleManager::pause = false;

namespace {

constexpr float kStepSeconds = 0.5f;       // each move and turn of a dig, tip or place
constexpr float kReturnSeconds = 1.0f;     // a dropped prop going home
constexpr float kTiltDegrees = -35;        // the shovel's blade tipped into the pile or over the bucket
constexpr float kBlade = 0.1f;             // how far past the pile or the bucket the blade reaches
constexpr float kTipHeight = 0.1f;         // the blade held this much above the bucket's rim
constexpr float kBucketHover = 0.3f;       // the bucket turned over this high above its spot
constexpr float kWallDepth = 1.0f;         // the wall rises from this far below its place
constexpr float kFillPerScoop = 0.5f;      // two scoops fill the bucket
constexpr float kFillSeconds = 0.1f;

// Height of the screen over the reference height (the reach of the fill step and the shovel's input
// offset scale by it; the place step uses its inverse).
float ScreenFactor() {
  const int h = eng::Input::ScreenHeight();
  // The fallback of 1 covers a height of 0 and keeps the inverse in PlaceBucketState finite. At
  // twice the reference height the result is 2, so the fill step's reach in pixels doubles.
  return h > 0 ? static_cast<float>(h) / SandboxCastleManager::kReferenceHeight : 1.0f;
}

// A step's tweens end exactly where they were going before the next step moves the prop again.
void SettleTweens(eng::Transform& t) { eng::Tween::KillAll(t, true); }

}  // namespace

void SandboxCastleManager::Reflect(eng::Fields& f) {
  f("shovel", shovel);
  f("bucket", bucket);
  f("sand", sand);
  f("sandPoint", sandPoint);
  f("castlePlaceTargets", castlePlaceTargets);
  f("closingWall", closingWall);
  f("kidAnimator", kidAnimator);
  f("ikControl", ikControl);
  f("grabSound", grabSound);
  f("makeCastleSound", makeCastleSound);
  f("placementOffset", placementOffset);
  f("inputOffset", inputOffset);
}

// Only logs; nothing is switched off, so the other methods check each reference again before use.
// The sand mesh, wall, animator, IK and sounds are not reported because the castle can be finished
// without them.
void SandboxCastleManager::ReportMissingReferences() {
  const std::string& where = object().name();
  if (!shovel) ENG_LOG_ERROR("SandboxCastleManager %s: no shovel set; the bucket can never be filled", where.c_str());
  if (!bucket) ENG_LOG_ERROR("SandboxCastleManager %s: no bucket set; the castle can never be built", where.c_str());
  if (!sandPoint) ENG_LOG_ERROR("SandboxCastleManager %s: no sandPoint set; no sand can be dug", where.c_str());
  if (castlePlaceTargets.empty())
    ENG_LOG_ERROR("SandboxCastleManager %s: castlePlaceTargets is empty; the castle can never be built", where.c_str());
  for (size_t i = 0; i < castlePlaceTargets.size(); ++i)
    if (!castlePlaceTargets[i])
      ENG_LOG_ERROR("SandboxCastleManager %s: castlePlaceTargets/%zu is not set; that spot is skipped", where.c_str(), i);
}

void SandboxCastleManager::OnCreate() {
  ReportMissingReferences();
  renderCamera = eng::Camera::Main();
  _managerState = ManagerState::FILL_BUCKET;
  ShowStepText("GRAB SHOVEL");

  SetAllHints(false);
  if (Shovel* s = shovel.Get()) {
    // Home pose in world space, read before any drag or tween can move the shovel; DropShovel
    // sends it back here.
    _shovelStartPos = s->transform().position();
    _shovelStartRot = s->transform().rotation();
  }
  // Only the position is kept, since DropBucket turns the bucket to a fixed upright rotation.
  if (Bucket* b = bucket.Get()) _bucketStartPos = b->transform().position();
  // Hidden until FinishRoutine lowers it and lets it rise.
  if (eng::Object* wall = closingWall.Get()) wall->SetActive(false);
}

void SandboxCastleManager::Start() {
  // The kid's animator takes its parameters when it is enabled, which may come after this object's creation.
  if (eng::Animator* kid = kidAnimator.Get()) kid->SetBool("Sit", true);
  // The returned ids are what OnDestroy needs to unsubscribe. The handlers capture nothing and
  // touch only the static flag, so they hold no pointer to this object.
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void SandboxCastleManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing; the next sandbox must not wait for it.
  pause = false;
}

void SandboxCastleManager::Update() {
  if (pause) return;
  switch (_managerState) {
    case ManagerState::FILL_BUCKET: FillBucketState(); break;
    case ManagerState::PLACE_BUCKET: PlaceBucketState(); break;
    case ManagerState::FINISHED: break;
  }
}

// ---- the two steps ----

void SandboxCastleManager::FillBucketState() {
  // A dig or tip owns the shovel until it ends. Without this return the pointer would drag it off
  // its tween, a release would send it home halfway, and a second routine could start beside the
  // first.
  if (_shovelGrabSandRoutine.IsRunning() || _shovelPutSandRoutine.IsRunning()) return;
  Shovel* s = shovel.Get();
  if (!s) return;
  const float up = ScreenFactor();

  if (!_hasGrabbedShovel) {
    // Tried every frame while the finger is down, so sliding onto the shovel picks it up.
    if (eng::Input::PointerHeld()) GrabShovel();
    // Returns even when the grab has just succeeded, so carrying starts on the next frame.
    return;
  }
  if (eng::Input::PointerHeld()) {
    FollowPointer(s->transform(), eng::vec2(inputOffset) * up);
    // The load decides the goal: a loaded shovel looks only for the bucket, an empty one only for
    // the pile. Reach is measured from the pointer, not from the shovel, which trails behind it.
    if (s->hasGrabbedSandPiece()) {
      Bucket* b = bucket.Get();
      if (b && IsPointerWithin(b->transform().position(), kReachPixels * up))
        _shovelPutSandRoutine = StartRoutine(ShovelPutSandRoutine());
    } else {
      eng::Object* point = sandPoint.Get();
      if (point && IsPointerWithin(point->transform().position(), kReachPixels * up))
        _shovelGrabSandRoutine = StartRoutine(ShovelGrabSandRoutine());
    }
    return;
  }
  // Released; a release during a dig or tip lands here as soon as that routine has ended.
  DropShovel();
}

void SandboxCastleManager::PlaceBucketState() {
  if (_bucketPlaceRoutine.IsRunning()) return;
  Bucket* b = bucket.Get();
  if (!b) return;
  const float down = 1.0f / ScreenFactor();

  if (!_hasGrabbedBucket) {
    if (eng::Input::PointerHeld()) GrabBucket();
    return;
  }
  if (eng::Input::PointerHeld()) {
    FollowPointer(b->transform(), eng::vec2(inputOffset) * down);
    // The first free spot in list order that is within reach wins, not the nearest one; the break
    // keeps a second routine from starting in the same frame.
    for (const eng::Ref<CastlePlaceTarget>& ref : castlePlaceTargets) {
      CastlePlaceTarget* target = ref.Get();
      if (!target || target->hasPlaced()) continue;
      if (IsPointerWithin(target->transform().position(), kReachPixels * down)) {
        _bucketPlaceRoutine = StartRoutine(BucketPlaceRoutine(ref));
        break;
      }
    }
    return;
  }
  DropBucket();
}

// ---- routines ----

eng::Routine SandboxCastleManager::ShovelGrabSandRoutine() {
  Shovel* s = shovel.Get();
  eng::Object* point = sandPoint.Get();
  if (!s || !point) co_return;
  eng::Transform& t = s->transform();
  // Copied by value, so the second half of the dig no longer needs the sandPoint object.
  const eng::vec3 pile = point->transform().position();
  SettleTweens(t);
  eng::Tween::LocalRotate(t, eng::vec3(kTiltDegrees, 0, 0), kStepSeconds);
  eng::Tween::Move(t, pile + kBlade * t.forward(), kStepSeconds);
  co_await eng::Wait::Seconds(kStepSeconds);

  // The shovel may be gone after a wait, so the handle is asked again each time instead of keeping
  // the old pointer.
  if (!(s = shovel.Get())) co_return;
  GameLoop::HapticSoft();
  // From here hasGrabbedSandPiece steers FillBucketState to the bucket. Progress is counted at
  // this moment, halfway through the motion, not at its end.
  s->GrabSandPiece();
  completeRatio += kStepRatio;
  if (eng::SkinnedMeshRenderer* mound = sand.Get())
    mound->SetBlendShapeWeight(0, mound->GetBlendShapeWeight(0) + kDigShapeWeight);
  SettleTweens(s->transform());
  eng::Tween::LocalRotate(s->transform(), eng::vec3(0, 0, 0), kStepSeconds);
  eng::Tween::Move(s->transform(), pile + kBlade * s->transform().forward() + placementOffset, kStepSeconds);
  co_await eng::Wait::Seconds(kStepSeconds);

  // Tween and wait both last 0.5 s, but the code does not count on them ending in the same frame:
  // a leftover tween would fight FollowPointer for the shovel.
  if (Shovel* done = shovel.Get()) SettleTweens(done->transform());
  ShowStepText("PUT IT INTO BUCKET");
}

eng::Routine SandboxCastleManager::ShovelPutSandRoutine() {
  Shovel* s = shovel.Get();
  Bucket* b = bucket.Get();
  if (!s || !b) co_return;
  const eng::vec3 rim = b->transform().position();
  SettleTweens(s->transform());
  eng::Tween::LocalRotate(s->transform(), eng::vec3(kTiltDegrees, 0, 0), kStepSeconds);
  eng::Tween::Move(s->transform(), rim + kBlade * s->transform().forward() + eng::vec3(0, kTipHeight, 0), kStepSeconds);
  co_await eng::Wait::Seconds(kStepSeconds);

  if (!(s = shovel.Get()) || !(b = bucket.Get())) co_return;
  s->DropSandPiece();
  GameLoop::HapticSoft();
  b->SetSandFillRatio(b->currentFill() + kFillPerScoop, kFillSeconds);
  completeRatio += kStepRatio;
  SettleTweens(s->transform());
  eng::Tween::LocalRotate(s->transform(), eng::vec3(0, 0, 0), kStepSeconds);
  eng::Tween::Move(s->transform(), rim + kBlade * s->transform().forward() + placementOffset, kStepSeconds);
  co_await eng::Wait::Seconds(kStepSeconds);

  if (Shovel* done = shovel.Get()) SettleTweens(done->transform());
  b = bucket.Get();
  // From an empty bucket the first tip asks for 0 + 0.5 = 0.5 and sends the player back to dig;
  // the second asks for 0.5 + 0.5 = 1 and opens the place step. The fill takes 0.1 s, well within
  // the 0.5 s wait before this test.
  if (b && b->currentFill() >= 1) {
    SetAllHints(true);
    _managerState = ManagerState::PLACE_BUCKET;
    ShowStepText("GRAB BUCKET");
    // The place step never looks at the shovel, so it must be sent home here even if the finger is
    // still down; otherwise it would hang where the tip ended.
    DropShovel();
  } else {
    ShowStepText("DIG SAND");
  }
}

// The target is passed as a handle by value, so the coroutine keeps its own copy and can look the
// spot up again after the waits. The whole placement waits 0.5 + 0.5 + 0.5 + 1 = 2.5 s: hover,
// turn over, lower, lift off.
eng::Routine SandboxCastleManager::BucketPlaceRoutine(eng::Ref<CastlePlaceTarget> targetRef) {
  Bucket* b = bucket.Get();
  CastlePlaceTarget* target = targetRef.Get();
  if (!b || !target) co_return;
  const eng::vec3 spot = target->transform().position();
  const eng::vec3 above = spot + eng::vec3(0, kBucketHover, 0);
  SettleTweens(b->transform());
  eng::Tween::Move(b->transform(), above, kStepSeconds);
  co_await eng::Wait::Seconds(kStepSeconds);

  if (!(b = bucket.Get())) co_return;
  SettleTweens(b->transform());
  eng::Tween::LocalRotate(b->transform(), eng::vec3(0, 0, 0), kStepSeconds);  // upside down over the spot
  co_await eng::Wait::Seconds(kStepSeconds);

  if (!(b = bucket.Get())) co_return;
  SettleTweens(b->transform());
  eng::Tween::Move(b->transform(), spot, kStepSeconds);
  if (makeCastleSound) GameLoop::PlaySoundOneShot(makeCastleSound, b->transform().position());
  co_await eng::Wait::Seconds(kStepSeconds);

  if (!(b = bucket.Get())) co_return;
  SettleTweens(b->transform());
  // Must come before the allPlaced test below, which asks every spot whether it has been placed.
  if ((target = targetRef.Get())) target->Place();
  GameLoop::HapticSoft();
  completeRatio += kStepRatio;
  // Emptied at once for the next round; left at 1, the first new scoop would already pass the full
  // test in ShovelPutSandRoutine.
  b->SetSandFillRatio(0, 0);
  eng::Tween::Move(b->transform(), above, kReturnSeconds).SetEase(eng::Ease::InOutBounce);
  co_await eng::Wait::Seconds(kReturnSeconds);

  // Also clears the grabbed flag, so the next place step begins with a fresh grab.
  DropBucket();
  // An unset spot counts as placed, so it cannot block the ending. An empty list would give true
  // as well, but this routine is only started for a spot from the list.
  const bool allPlaced = std::all_of(castlePlaceTargets.begin(), castlePlaceTargets.end(),
                                     [](const eng::Ref<CastlePlaceTarget>& t) { return !t || t->hasPlaced(); });
  if (allPlaced) {
    // Set before the wall rises so that Update takes no more input.
    _managerState = ManagerState::FINISHED;
    StartRoutine(FinishRoutine());
  } else {
    _managerState = ManagerState::FILL_BUCKET;
    if (SimpleTextController* text = SimpleTextController::Instance.Get()) text->HideText();
    ShowStepText("GRAB SHOVEL");
    SetAllHints(false);
  }
}

eng::Routine SandboxCastleManager::FinishRoutine() {
  if (eng::Object* wall = closingWall.Get()) {
    eng::Transform& t = wall->transform();
    // The wall's authored position is its goal, so it is read before the wall is lowered: standing
    // at height 0 it starts at -1 and rises within 0.5 s. It is activated only once lowered, so it
    // does not flash up in its final place.
    const eng::vec3 standing = t.position();
    t.SetPosition(standing - eng::vec3(0, kWallDepth, 0));
    wall->SetActive(true);
    eng::Tween::Move(t, standing, kStepSeconds);
  }
  co_await eng::Wait::Seconds(kStepSeconds);
  // Assigned, not added, so the win does not depend on what the single steps sum to, and it comes
  // even without a wall.
  completeRatio = 1;
}

// ---- grabbing and dropping ----

void SandboxCastleManager::GrabShovel() {
  Shovel* s = shovel.Get();
  if (!s || !IsPointerWithin(s->transform().position(), kReachPixels * ScreenFactor())) return;
  if (grabSound) GameLoop::PlaySoundOneShot(grabSound, s->transform().position());
  // Ends a trip home still under way, which would otherwise pull the shovel from the pointer; a
  // dropped shovel can thus be caught in flight.
  eng::Tween::KillAll(s->transform());
  GameLoop::HapticSoft();
  ShowStepText("DIG SAND");
  LookAt(&s->object());
  _hasGrabbedShovel = true;
}

void SandboxCastleManager::DropShovel() {
  Shovel* s = shovel.Get();
  // Cleared before the null check, so a missing shovel is not left marked as grabbed.
  _hasGrabbedShovel = false;
  if (!s) return;
  if (grabSound && GameLoop::IsSoundPlaying()) GameLoop::PlaySound(grabSound, s->transform().position(), 1, 1, false);
  eng::Tween::Move(s->transform(), _shovelStartPos, kReturnSeconds).OnComplete([] { GameLoop::HapticSoft(); });
  eng::Tween::Rotate(s->transform(), _shovelStartRot, kReturnSeconds);
}

void SandboxCastleManager::GrabBucket() {
  Bucket* b = bucket.Get();
  if (!b || !IsPointerWithin(b->transform().position(), kReachPixels * ScreenFactor())) return;
  if (grabSound) GameLoop::PlaySoundOneShot(grabSound, b->transform().position());
  ShowStepText("PLACE THE BUCKET");
  GameLoop::HapticSoft();
  eng::Tween::KillAll(b->transform());
  LookAt(&b->object());
  _hasGrabbedBucket = true;
}

void SandboxCastleManager::DropBucket() {
  Bucket* b = bucket.Get();
  _hasGrabbedBucket = false;
  if (!b) return;
  if (grabSound && GameLoop::IsSoundPlaying()) GameLoop::PlaySound(grabSound, b->transform().position(), 1, 1, false);
  // Clears what is left of the lift-off tween when BucketPlaceRoutine calls this, so that it does
  // not compete with the way home.
  eng::Tween::KillAll(b->transform());
  // Upright again: the bucket's open end is its local -y.
  eng::Tween::Rotate(b->transform(), eng::LookRotation(eng::vec3(1, 0, 0), eng::vec3(0, -1, 0)), kReturnSeconds);
  eng::Tween::Move(b->transform(), _bucketStartPos, kReturnSeconds).OnComplete([] { GameLoop::HapticSoft(); });
}

// ---- helpers ----

eng::Camera* SandboxCastleManager::Camera() {
  // Looked up again whenever the cached camera is missing or gone. Without any camera the pointer
  // reaches nothing and carried props stay put.
  if (!renderCamera) renderCamera = eng::Camera::Main();
  return renderCamera.Get();
}

bool SandboxCastleManager::IsPointerWithin(eng::vec3 worldPoint, float pixels) {
  eng::Camera* camera = Camera();
  if (!camera) return false;
  // The projected point keeps its depth, so the depth counts in the distance as well.
  const eng::vec3 projected = camera->WorldToScreenPoint(worldPoint);
  const eng::vec3 pointer(eng::Input::PointerPosition(), 0);
  // A point 30 pixels from the pointer at depth 40 measures 50, and a distance equal to the limit
  // is already out of reach.
  return glm::distance(projected, pointer) < pixels;
}

bool SandboxCastleManager::SurfaceUnderPointer(eng::vec2 pixelOffset, eng::vec3& hitPoint) {
  eng::Camera* camera = Camera();
  if (!camera) return false;
  eng::RaycastHit hit;
  // hitPoint is written only on a hit, so callers must check the result before using it.
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition() + pixelOffset), hit)) return false;
  hitPoint = hit.point;
  return true;
}

void SandboxCastleManager::FollowPointer(eng::Transform& carried, eng::vec2 pixelOffset) {
  eng::vec3 hitPoint;
  if (!SurfaceUnderPointer(pixelOffset, hitPoint)) return;
  // Each frame closes a share k of the gap: with k = 0.25 a gap of 8 shrinks to 6, then 4.5. The
  // clamp to 1 makes a very long frame land on the goal instead of overshooting it.
  const float k = std::clamp(eng::Time::DeltaTime() * kFollowRate, 0.0f, 1.0f);
  const eng::vec3 from = carried.position();
  carried.SetPosition(from + (hitPoint + placementOffset - from) * k);
}

void SandboxCastleManager::ShowStepText(const char* text) {
  if (SimpleTextController* controller = SimpleTextController::Instance.Get())
    controller->ShowText(3, text, SimpleTextController::TextPosition::Top);
}

void SandboxCastleManager::SetAllHints(bool en) {
  for (const eng::Ref<CastlePlaceTarget>& ref : castlePlaceTargets)
    if (CastlePlaceTarget* target = ref.Get()) target->SetEnableHint(en);
}

void SandboxCastleManager::LookAt(eng::Object* target) {
  // Set on each grab and left alone on a drop, so the last grabbed prop stays the target.
  if (IKControl* ik = ikControl.Get()) ik->lookObj = target;
}

}  // namespace S
