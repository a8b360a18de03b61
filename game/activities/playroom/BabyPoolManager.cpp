/*
 * Runs the ball pool as a chain of routines that taps can cut into. SlideDownAnimationRoutine
 * moves the sliding baby along its points and then starts BabyRoutine, which loops dive, rise and
 * sink for the pool baby. OnTap either catches the baby, while _canBabyClicked is set, or puts the
 * splash collider at the tap for LateUpdate to park again. A catch replaces the loop's tween with
 * a jump, and IsBabyStill holds the loop back until that jump has landed. The static pause flag
 * follows the settings panel and blocks taps, not the routines.
 */
#include "game/activities/playroom/BabyPoolManager.h"

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/SettingsController.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/easing.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace S {

bool BabyPoolManager::pause = false;

namespace {

void PlayOnce(const std::shared_ptr<eng::AudioClip>& clip) {
  if (clip) GameLoop::PlaySound(clip, 1, 1, false);
}

// The rustle and the giggle are ambience: they wait for silence rather than pile up.
void PlayIfQuiet(const std::shared_ptr<eng::AudioClip>& clip) {
  if (clip && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(clip, 1, 1, false);
}

// SetSpeedBased makes the last argument a speed rather than a duration, so the time follows from
// the distance: 3 units at kDiveSpeed 4 take 0.75 seconds.
eng::TweenHandle MoveAtSpeed(eng::Transform& t, eng::vec3 to, float unitsPerSecond) {
  return eng::Tween::Move(t, to, unitsPerSecond).SetSpeedBased().SetEase(eng::Ease::Linear);
}

}  // namespace

void BabyPoolManager::Reflect(eng::Fields& f) {
  f("babyRb", babyRb);
  f("babySlideRb", babySlideRb);
  f("babyFace", babyFace);
  f("pathRoot", pathRoot);
  f("explodeCollider", explodeCollider);
  f("babyAnimator", babyAnimator);
  f("ballsGoBumBum", ballsGoBumBum);
  f("bebeGiggle", bebeGiggle);
  f("bebeGoUpUp", bebeGoUpUp);
  f("randVectorRange", randVectorRange);
}

void BabyPoolManager::OnCreate() {
  const std::string& where = object().name();
  if (!babyRb) ENG_LOG_ERROR("BabyPoolManager %s: no babyRb set; the baby can never be caught", where.c_str());
  if (!babySlideRb) ENG_LOG_INFO("BabyPoolManager %s: no babySlideRb set; the slide is skipped", where.c_str());
  if (!explodeCollider) ENG_LOG_INFO("BabyPoolManager %s: no explodeCollider set; taps do not splash", where.c_str());
  if (!babyAnimator) ENG_LOG_INFO("BabyPoolManager %s: no babyAnimator set; the baby keeps its pose", where.c_str());
  renderCamera = eng::Camera::Main();
  // Has to be read before a routine moves the baby: it is the centre of the surfacing spots and
  // gives the height a caught baby lands at.
  if (eng::Rigidbody* baby = babyRb.Get()) _babyStartPos = baby->transform().position();
  if (eng::Animator* animator = babyAnimator.Get()) animator->SetBool("Idle", true);
  if (eng::Collider* splash = explodeCollider.Get()) splash->transform().SetPosition(kParkedSplash);
}

void BabyPoolManager::Start() {
  if (eng::SkinnedMeshRenderer* face = babyFace.Get()) face->SetBlendShapeWeight(kJoyShape, 100);
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
  StartRoutine(SlideDownAnimationRoutine());
}

void BabyPoolManager::OnDisable() { StopAllRoutines(); }

void BabyPoolManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing; the next pool must not wait for it.
  pause = false;
}

eng::vec3 BabyPoolManager::PickSurfacingSpot() const {
  // The y of randVectorRange is the offset along z: a range of (2, 1) gives x offsets from -2 to 2
  // and z offsets from -1 to 1.
  const float u = GameRandom::Range(-randVectorRange.x, randVectorRange.x);
  const float w = GameRandom::Range(-randVectorRange.y, randVectorRange.y);
  return _babyStartPos + eng::vec3(u, 0, w);
}

eng::Routine BabyPoolManager::SlideDownAnimationRoutine() {
  co_await eng::Wait::Seconds(kSlideDelay);
  eng::Object* path = pathRoot.Get();
  const int points = path ? path->transform().ChildCount() : 0;
  if (points == 0)
    ENG_LOG_INFO("BabyPoolManager %s: the slide has no points; the baby starts in the pool", object().name().c_str());
  for (int i = 0; i < points; ++i) {
    // Both handles are read again for each point, since the objects can go away during the wait.
    // Either one missing ends the slide early, and BabyRoutine still starts.
    eng::Rigidbody* slider = babySlideRb.Get();
    path = pathRoot.Get();
    if (!slider || !path || i >= path->transform().ChildCount()) break;
    const eng::vec3 point = path->transform().Child(i)->position();
    eng::TweenHandle move = MoveAtSpeed(slider->transform(), point, kSlideSpeed);
    if (i >= kSplashFromPoint) PlayIfQuiet(ballsGoBumBum);
    co_await eng::Wait::For(move);
  }
  StartRoutine(BabyRoutine());
}

// Covers the whole catch: the flag spans the way up, the tween check the way down. With no jump
// under way a missing baby counts as still, so BabyRoutine's wait ends and its next check returns.
bool BabyPoolManager::IsBabyStill() const {
  const eng::Rigidbody* baby = babyRb.Get();
  return !_isPlayingJumpAnim && (!baby || !eng::Tween::IsTweening(baby->transform()));
}

eng::Routine BabyPoolManager::BabyRoutine() {
  for (;;) {
    eng::Rigidbody* baby = babyRb.Get();
    if (!baby) co_return;
    _canBabyClicked = false;
    const eng::vec3 spot = PickSurfacingSpot();
    co_await eng::Wait::For(MoveAtSpeed(baby->transform(), spot, kDiveSpeed));

    if (!(baby = babyRb.Get())) co_return;
    eng::Tween::Move(baby->transform(), spot + eng::vec3(0, kSurfaceHeight, 0), kSurfaceSeconds);
    _canBabyClicked = true;
    PlayIfQuiet(bebeGiggle);
    // Waits on the baby's state, not on the rise tween, because a catch kills that tween and puts
    // a jump in its place. The sink must not start before the jump has landed.
    co_await eng::Wait::Until([this] { return IsBabyStill(); });

    if (!(baby = babyRb.Get())) co_return;
    eng::Tween::Move(baby->transform(), spot, kSurfaceSeconds);
    co_await eng::Wait::Until([this] { return IsBabyStill(); });

    _canBabyClicked = false;
    co_await eng::Wait::NextFrame();
  }
}

void BabyPoolManager::Update() {
  if (pause || _isPlayingJumpAnim || !eng::Input::PointerDown()) return;
  OnTap();
}

void BabyPoolManager::OnTap() {
  if (!renderCamera) renderCamera = eng::Camera::Main();
  eng::Camera* camera = renderCamera.Get();
  if (!camera) return;
  eng::RaycastHit hit;
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit, kTapRayLength)) return;

  eng::Rigidbody* baby = babyRb.Get();
  if (_canBabyClicked && baby && hit.object && hit.object->name() == "Baby") {
    CatchBaby(baby->transform());
    return;
  }
  PlayIfQuiet(ballsGoBumBum);
  if (eng::Collider* splash = explodeCollider.Get()) {
    splash->transform().SetPosition(hit.point);
    _waitOneFrame = true;
  }
}

void BabyPoolManager::CatchBaby(eng::Transform& baby) {
  // Cleared at once, so one surfacing gives at most one catch; BabyRoutine sets it again on the
  // next rise.
  _canBabyClicked = false;
  _babyClickCount += 1;
  // With a start height of 0, a baby caught at 0.8 peaks at 3.8 and comes down to 0, keeping its x
  // and z.
  eng::vec3 landing = baby.position();
  landing.y = _babyStartPos.y;
  PlayOnce(bebeGoUpUp);
  _isPlayingJumpAnim = true;
  eng::Tween::KillAll(baby);
  // The jump's tweens live on the baby, so they reach the manager through a handle.
  eng::Ref<BabyPoolManager> self(this);
  eng::Tween::MoveY(baby, baby.position().y + kJumpHeight, kJumpSeconds)
      .SetEase(eng::Ease::OutCubic)
      .OnComplete([self, landing] {
        BabyPoolManager* manager = self.Get();
        if (!manager) return;
        // The flag falls and the descent starts in the same callback, so IsBabyStill finds no gap
        // between them in which the loop could move on.
        manager->_isPlayingJumpAnim = false;
        eng::Rigidbody* b = manager->babyRb.Get();
        if (!b) return;
        eng::Tween::Move(b->transform(), landing, kJumpSeconds).SetEase(eng::Ease::InCubic).OnComplete([self] {
          if (BabyPoolManager* m = self.Get()) PlayOnce(m->ballsGoBumBum);
        });
      });
  GameLoop::HapticSoft();
}

void BabyPoolManager::LateUpdate() {
  // A tap's splash collider stands at the tap through the next physics steps, then goes back out of the way.
  if (_waitOneFrame) {
    // The call in the tap's own frame only clears the flag; the one in the next frame does the
    // parking.
    _waitOneFrame = false;
    return;
  }
  if (eng::Collider* splash = explodeCollider.Get())
    if (splash->transform().position() != kParkedSplash) splash->transform().SetPosition(kParkedSplash);
}

}  // namespace S
