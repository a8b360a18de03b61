/*
 * Takes the syringe through three stages: align, empty, pull out. MoveOntoTarget starts the
 * flight, whose completion attaches the syringe to the target and sets the aligned flag;
 * HandleVaccine then drains the dose while the finger is held and starts the pull-out at zero.
 * Tween completions, not Update, set the aligned and completed flags. While the syringe's own
 * transform is tweening, HandleVaccine does nothing.
 */
#include "game/activities/checkup/Vaccine.h"

#include <algorithm>

#include "game/activities/checkup/CheckupAim.h"
#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/tween.h"
#include "platform/vcam.h"

namespace S {

namespace {
constexpr float kMoveInSeconds = 0.3f;
constexpr float kFillSeconds = 0.2f;
constexpr float kPullOutSeconds = 0.6f;
constexpr float kPullOutDistance = 5;
}  // namespace

// Half full gives 0.5 * 4.6 + 2.9 = 5.2.
float Injector::PlungerHeight(float ratio) { return std::clamp(ratio, 0.0f, 1.0f) * 4.6f + 2.9f; }

void Injector::Reflect(eng::Fields& f) {
  f("liquid", liquid);
  f("injectorTop", injectorTop);
  f("needleEnd", needleEnd);
  f("particles", particles);
}

void Injector::Inject(float ratio) {
  const float r = std::clamp(ratio, 0.0f, 1.0f);
  if (eng::Object* column = liquid.Get()) {
    // Injecting calls this on each held frame while a tween lasts 0.2 s, so the previous one is
    // killed before it can compete with the new one.
    eng::Tween::KillAll(column->transform());
    eng::Tween::Scale(column->transform(), eng::vec3(1, r, 1), kFillSeconds);
  }
  if (eng::Object* top = injectorTop.Get()) {
    eng::Tween::KillAll(top->transform());
    eng::Tween::LocalMove(top->transform(), eng::vec3(0, 1, 0) * PlungerHeight(r), kFillSeconds);
  }
}

void Injector::PlayParticles() {
  if (eng::ParticleSystem* p = particles.Get()) p->Play();
}

void Injector::StopParticles() {
  if (eng::ParticleSystem* p = particles.Get()) p->Stop();
}

void Vaccine::Reflect(eng::Fields& f) {
  f("inputOffset", inputOffset);
  f("injector", injector);
  f("virtualCamera", virtualCamera);
  f("injectTarget", injectTarget);
  f("babyGiggle", babyGiggle);
}

// Hidden from creation, before the first activation shows it: hiding it on the first frame instead would
// leave a syringe switched on with its step invisible for good.
void Vaccine::OnCreate() {
  camera_ = eng::Camera::Main(world());
  if (Injector* syringe = injector.Get()) syringe->object().SetActive(false);
}

void Vaccine::OnEnable() {
  if (Injector* syringe = injector.Get()) syringe->object().SetActive(true);
  CheckupCameraPriority(virtualCamera.Get(), 45);
  MoveOntoTarget();
}

void Vaccine::OnDisable() { CheckupCameraPriority(virtualCamera.Get(), 0); }

// Lands the needle tip on the target over 0.3 s, then the syringe follows the target.
void Vaccine::MoveOntoTarget() {
  Injector* syringe = injector.Get();
  eng::Object* target = injectTarget.Get();
  eng::Object* tip = syringe ? syringe->needleHead() : nullptr;
  if (!syringe || !target || !tip) return;
  eng::Transform& t = syringe->transform();
  // The tip's offset from the syringe origin is carried over, so the tip and not the origin lands
  // on the target. With the syringe at x 10, its tip at 8 and the target at 3, the goal is 5,
  // which puts the tip at 3.
  const eng::vec3 goal = target->transform().position() + t.position() - tip->transform().position();
  // The completion runs later, when any of the three objects may be gone, so it holds handles and
  // tests them instead of using raw pointers.
  eng::Ref<Vaccine> self(this);
  eng::Ref<eng::Object> pin(target);
  eng::Ref<Injector> moved(syringe);
  eng::Tween::Move(t, goal, kMoveInSeconds).OnComplete([self, pin, moved] {
    if (!self || !pin || !moved) return;
    moved->transform().SetParent(&pin->transform(), true);
    self->_hasInjectorAligned = true;
  });
}

void Vaccine::Update() { HandleVaccine(); }

void Vaccine::HandleVaccine() {
  Injector* syringe = injector.Get();
  // Inject tweens the liquid and the plunger, not the syringe itself, so emptying does not trip
  // this check.
  if (_hasCompleted || !syringe || eng::Tween::IsTweening(syringe->transform())) return;
  eng::Object* target = injectTarget.Get();
  eng::Object* tip = syringe->needleHead();
  if (!target || !tip) return;
  if (!camera_) camera_ = eng::Camera::Main(world());

  // Normally the flight started on enable has set this flag already; until it is set, the finger
  // steers the syringe and the snap starts the same flight.
  if (!_hasInjectorAligned) {
    eng::vec3 point, normal;
    if (!eng::Input::PointerHeld() || !CheckupAimHit(camera_.Get(), inputOffset, point, normal)) return;
    CheckupGlide(syringe->transform(), point, eng::Time::DeltaTime());
    if (CheckupScreenDistance(camera_.Get(), tip->transform().position(), target->transform().position()) < kSnapPixels)
      MoveOntoTarget();
    return;
  }

  // The pull-out must start once only: the dose stays at zero, so without this flag the test below
  // would succeed again after the tween.
  if (pullingOut_) return;
  if (eng::Input::PointerHeld()) {
    if (babyGiggle && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(babyGiggle, 1, 1, false);
    syringe->Inject(_currentInject);
    // Stopped at empty: a dose below zero would lift the ratio past 0.9 before the pull-out.
    _currentInject = std::max(0.0f, _currentInject - eng::Time::DeltaTime() * kInjectRate);
    GameLoop::HapticSoft();
  }
  // This sits outside the held check, so the pull-out depends on the dose alone. A full dose needs
  // 1 / 0.3, about 3.3 seconds of holding.
  if (_currentInject <= 0) {
    pullingOut_ = true;
    eng::Transform& t = syringe->transform();
    eng::Ref<Vaccine> self(this);
    // The way out is along the syringe's own up axis, 5 units from where it stands now. The last
    // 0.1 of completeRatio arrives only when this tween ends.
    eng::Tween::Move(t, t.position() + t.up() * kPullOutDistance, kPullOutSeconds).OnComplete([self] {
      if (self) self->_hasCompleted = true;
    });
  }
}

}  // namespace S
