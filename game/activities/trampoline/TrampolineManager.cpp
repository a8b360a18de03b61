/*
 * Runs the bounce as a routine and the sideways play in Update, both acting on the same kid. The
 * first touch sets _allowRun and starts the routine, which presses the cloth, tweens the kid up
 * and down, and tests the landing. A hit sets xSpeed, which Update turns into drift while it
 * slides the trampoline to the finger and counts the seconds. A miss sets hasFailed and ends the
 * routine. The level reads completeRatio and hasFailed to decide the result.
 */
#include "game/activities/trampoline/TrampolineManager.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace S {

// ---- the cloth ----

void TrampolineSurface::Reflect(eng::Fields& f) {
  f("surface", surface);
  f("surfaceCollider", surfaceCollider);
}

void TrampolineSurface::TrampolineJump() {
  // A press already under way is left to finish, so the cloth never jumps back to flat halfway
  // through.
  if (_surfaceAnimation.IsRunning()) return;
  _surfaceAnimation = StartRoutine(SurfaceAnimationRoutine());
}

void TrampolineSurface::SetPress(float percent) {
  if (eng::SkinnedMeshRenderer* cloth = surface.Get()) cloth->SetBlendShapeWeight(0, percent);
}

eng::Routine TrampolineSurface::SurfaceAnimationRoutine() {
  SetPress(0);
  for (float t = 0; t < 1;) {
    // Capping at 1 makes the last step land exactly on a full press, whatever the frame time. At
    // 60 frames a second each step adds 5/60, so the way down takes about 12 frames.
    t = std::min(t + eng::Time::DeltaTime() * kPressRate, 1.0f);
    SetPress(t * 100);
    co_await eng::Wait::NextFrame();
  }
  for (float t = 0; t < 1;) {
    t = std::min(t + eng::Time::DeltaTime() * kPressRate, 1.0f);
    SetPress(100 - t * 100);
    co_await eng::Wait::NextFrame();
  }
  // Clearing the handle marks the cloth as free for the next press.
  _surfaceAnimation = {};
}

// ---- the game ----

bool TrampolineManager::pause = false;

void TrampolineManager::Reflect(eng::Fields& f) {
  f("trampolineSurface", trampolineSurface);
  f("kid", kid);
  f("kidGroundChecker", kidGroundChecker);
  f("kidFaceAnimator", kidFaceAnimator);
  f("kidShadow", kidShadow);
  f("trampoline", trampoline);
  f("jumpSpeed", jumpSpeed);
  f("jumpHeight", jumpHeight);
}

float TrampolineManager::completeRatio() const { return std::clamp(_jumpTimer / kWinSeconds, 0.0f, 1.0f); }

void TrampolineManager::Fall() {
  _allowRun = false;
  hasFailed = true;
}

float TrampolineManager::MoveSeconds(float height, float speed) {
  // Written as a negated test so that NaN also gives 0. With the default height 0.6 and speed 1.5
  // the move takes 0.4 s.
  if (!(height > 0) || !(speed > 0)) return 0;
  return height / speed;
}

bool TrampolineManager::Overlaps(const eng::Bounds& a, const eng::Bounds& b) {
  if (!a.valid || !b.valid) return false;
  // Boxes overlap only when their ranges meet on all three axes; a gap on one axis is enough to
  // part them.
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

void TrampolineManager::OnCreate() {
  if (eng::Object* k = kid.Get()) kidAnimator = eng::Ref<eng::Animator>(k->GetComponent<eng::Animator>());
  if (eng::Animator* face = kidFaceAnimator.Get()) face->SetTrigger("Smile");
  renderCamera = eng::Camera::Main();
}

// Missing references are only logged; the code that uses them checks again and carries on without
// them.
void TrampolineManager::Start() {
  const std::string& where = object().name();
  if (!trampolineSurface) ENG_LOG_ERROR("TrampolineManager %s: no trampolineSurface set; the kid cannot land", where.c_str());
  if (!kid) ENG_LOG_ERROR("TrampolineManager %s: no kid set; nothing bounces", where.c_str());
  if (!kidGroundChecker) ENG_LOG_ERROR("TrampolineManager %s: no kidGroundChecker set; every landing misses", where.c_str());
  if (MoveSeconds(jumpHeight, jumpSpeed) == 0)
    ENG_LOG_ERROR("TrampolineManager %s: jumpHeight %g / jumpSpeed %g give no jump; the kid only taps the cloth",
                  where.c_str(), jumpHeight, jumpSpeed);
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
  StartRoutine(WaitForMouseClickToRunRoutine());
}

// The level switches this manager off at the end, and this is what ends the bounce loop then.
void TrampolineManager::OnDisable() { StopAllRoutines(); }

void TrampolineManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

eng::Routine TrampolineManager::WaitForMouseClickToRunRoutine() {
  _allowRun = false;
  co_await eng::Wait::Seconds(kFirstTouchDelay);
  // The pointer is polled as held, not as newly pressed, so a finger put down during the delay
  // starts the game as soon as the delay is over.
  co_await eng::Wait::Until([] { return !pause && eng::Input::PointerHeld(); });
  if (TutorialHandArrow* hand = TutorialHandArrow::Instance.Get()) hand->Hide();
  _allowRun = true;
  if (eng::Animator* animator = kidAnimator.Get()) animator->SetEnabled(true);
  StartRoutine(KidJumpAnimRoutine());
}

void TrampolineManager::Update() {
  if (!_allowRun || pause) return;
  const float dt = eng::Time::DeltaTime();
  if (eng::Input::PointerHeld()) SlideTrampolineToPointer();
  if (eng::Object* k = kid.Get()) {
    eng::Transform& t = k->transform();
    // Only x is added here; the height belongs to the tweens of the bounce routine.
    t.SetPosition(t.position() + eng::vec3(xSpeed * dt, 0, 0));
    // The drift fades by its own size each second, so about 37% of it is left after one second.
    xSpeed -= xSpeed * dt;
    if (eng::Object* shadow = kidShadow.Get()) {
      const eng::vec3 at = shadow->transform().position();
      shadow->transform().SetPosition({t.position().x, at.y, at.z});
    }
  }
  _jumpTimer += dt;
}

void TrampolineManager::SlideTrampolineToPointer() {
  TrampolineSurface* cloth = trampolineSurface.Get();
  if (!renderCamera) renderCamera = eng::Camera::Main();
  eng::Camera* camera = renderCamera.Get();
  if (!cloth || !camera) return;
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit)) return;
  eng::Transform& t = cloth->transform();
  // The hit's nearest point on the cloth's plane; only its x is followed.
  const eng::vec3 normal = t.up();
  // Taking away the part of the offset along the normal drops the hit point onto the plane.
  const eng::vec3 onPlane = hit.point - glm::dot(hit.point - t.position(), normal) * normal;
  // At 60 frames a second this closes about 6% of the gap per frame. The clamp keeps a very long
  // frame from carrying the trampoline past the finger.
  const float k = std::clamp(eng::Time::DeltaTime() * kFollowRate, 0.0f, 1.0f);
  const eng::vec3 at = t.position();
  t.SetPosition({at.x + (onPlane.x - at.x) * k, at.y, at.z});
}

eng::Routine TrampolineManager::KidJumpAnimRoutine() {
  while (true) {
    eng::Object* k = kid.Get();
    if (!k) co_return;
    // Read once per bounce, so the way up and the way down take the same time even if the settings
    // change in between.
    const float h = jumpHeight, s = jumpSpeed, seconds = MoveSeconds(h, s);
    if (TrampolineSurface* cloth = trampolineSurface.Get()) cloth->TrampolineJump();
    if (eng::Animator* animator = kidAnimator.Get()) animator->SetTrigger("Jump");
    // The delay equals the time the cloth takes to go down, so the kid leaves at the deepest
    // press.
    co_await eng::Wait::Seconds(kTakeOffDelay);

    // The kid may be gone after any wait, so it is looked up again each time before use.
    if (!(k = kid.Get())) co_return;
    const float groundY = k->transform().position().y;
    // Slowing toward the top here and speeding up on the way down gives the look of gravity.
    co_await eng::Wait::For(
        eng::Tween::MoveY(k->transform(), groundY + std::max(h, 0.0f), seconds).SetEase(eng::Ease::OutCubic));
    if (!(k = kid.Get())) co_return;
    co_await eng::Wait::For(eng::Tween::MoveY(k->transform(), groundY, seconds).SetEase(eng::Ease::InCubic));
    // Lets physics take in the kid's new position before the collider bounds are compared.
    co_await eng::Wait::PhysicsStep();

    if (!(k = kid.Get())) co_return;
    eng::Collider* feet = kidGroundChecker.Get();
    TrampolineSurface* cloth = trampolineSurface.Get();
    eng::Collider* clothCollider = cloth ? cloth->surfaceCollider.Get() : nullptr;
    // A missing feet or cloth collider counts as a miss.
    if (feet && clothCollider && Overlaps(feet->bounds(), clothCollider->bounds())) {
      GameLoop::PlaySound(trampoline, 1, 1, false);
      GameLoop::HapticSoft();
      // Landing 0.1 left of the middle gives a speed of 0.4 to the right. Over a default bounce of
      // about one second that fades while covering about 0.25, so the kid comes down about 0.15 to
      // the right if the trampoline stays put.
      xSpeed = (cloth->transform().position().x - feet->transform().position().x) * kPushPerOffset;
      continue;
    }

    _allowRun = false;
    hasFailed = true;
    GameLoop::HapticHeavy();
    eng::Tween::KillAll(k->transform());
    // The kid drops from where it missed to height 0 at the jump speed; if it is already at or
    // below 0 the move is instant.
    eng::Tween::MoveY(k->transform(), 0, MoveSeconds(k->transform().position().y, s)).SetEase(eng::Ease::InQuad);
    co_return;
  }
}

}  // namespace S
