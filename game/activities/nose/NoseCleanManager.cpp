/*
 * Runs a game in two phases: a held finger carries the bulb until its tip is near the nostril, and
 * after the snap a tap squeezes it. Update picks the phase from _hasNoseCleanerAligned, which the
 * snap tween sets when it completes. While a tween moves the bulb Update does nothing, and a
 * running squeeze blocks further taps through its routine handle. Squeezes add to completeRatio,
 * and at 1 Update stops taking input.
 */
#include "game/activities/nose/NoseCleanManager.h"

#include <algorithm>

#include "game/activities/nose/NoseAim.h"
#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace S {

bool NoseCleanManager::pause = false;

void NoseCleanManager::Reflect(eng::Fields& f) {
  f("cleanNoseTarget", cleanNoseTarget);
  f("noseCleaner", noseCleaner);
  f("snotParticles", snotParticles);
  f("noseCleanerMeshRenderer", noseCleanerMeshRenderer);
  f("pressureSound", pressureSound);
  f("inputOffset", inputOffset);
}

void NoseCleanManager::Start() {
  const char* where = object().name().c_str();
  if (!cleanNoseTarget) ENG_LOG_ERROR("NoseCleanManager %s: no cleanNoseTarget set; the nose cannot be cleaned", where);
  if (!noseCleaner) ENG_LOG_ERROR("NoseCleanManager %s: no noseCleaner set; nothing can be carried", where);
  renderCamera = eng::Camera::Main(world());
  settings_.Subscribe();
}

void NoseCleanManager::OnDestroy() {
  settings_.Unsubscribe();
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

bool NoseCleanManager::IsSqueezing() const { return _squeezedRoutine.IsRunning(); }

void NoseCleanManager::Update() {
  if (pause || completeRatio >= 1) return;
  eng::Object* cleaner = noseCleaner.Get();
  eng::Object* target = cleanNoseTarget.Get();
  // The tween check keeps the carry from pulling against the snap, and from starting a second snap
  // while the first still runs.
  if (!cleaner || !target || eng::Tween::IsTweening(cleaner->transform())) return;

  if (!_hasNoseCleanerAligned) {
    if (eng::Input::PointerHeld()) CarryToFinger(*cleaner, *target);
    return;
  }
  if (eng::Input::PointerDown() && !IsSqueezing()) _squeezedRoutine = StartRoutine(SqueezeRoutine());
}

void NoseCleanManager::CarryToFinger(eng::Object& cleaner, eng::Object& target) {
  if (!renderCamera) renderCamera = eng::Camera::Main(world());
  const eng::Camera* camera = renderCamera.Get();
  eng::Transform& t = cleaner.transform();
  eng::vec3 hit;
  const eng::vec2 aim = eng::Input::PointerPosition() + eng::vec2(inputOffset);
  // The plane passes through the nostril with this object's right axis as its normal, so the hit
  // point keeps the nostril's depth along that axis.
  if (NoseAimOnPlane(camera, aim, target.transform().position(), transform().right(), hit))
    CheckupGlide(t, hit, eng::Time::DeltaTime());

  const eng::vec3 nostril = target.transform().position();
  if (CheckupScreenDistance(camera, TipPosition(cleaner), nostril) >= kSnapPixels / CheckupScreenScale()) return;
  // Snap so the tip, not the bulb's pivot, ends on the nostril; from then on it moves with the face.
  eng::Ref<NoseCleanManager> self(this);
  // Handles instead of raw pointers: the tween completes 0.4 s later, and the manager, bulb or
  // nostril may be destroyed by then.
  eng::Ref<eng::Object> cleanerRef(&cleaner), targetRef(&target);
  eng::Tween::Move(t, t.position() + nostril - TipPosition(cleaner), kSnapSeconds).OnComplete([self, cleanerRef, targetRef] {
    NoseCleanManager* m = self.Get();
    eng::Object* c = cleanerRef.Get();
    eng::Object* n = targetRef.Get();
    if (!m || !c || !n) return;
    c->transform().SetParent(&n->transform(), true);
    m->_hasNoseCleanerAligned = true;
  });
}

eng::vec3 NoseCleanManager::TipPosition(const eng::Object& cleaner) const {
  // Without a child to mark the tip the pivot stands in for it, and the snap then brings the pivot
  // to the nostril.
  const eng::Transform* tip = cleaner.transform().Child(0);
  return tip ? tip->position() : cleaner.transform().position();
}

void NoseCleanManager::SetSqueeze(float weight) {
  if (eng::SkinnedMeshRenderer* bulb = noseCleanerMeshRenderer.Get()) bulb->SetBlendShapeWeight(0, weight);
}

eng::Routine NoseCleanManager::SqueezeRoutine() {
  SetSqueeze(0);
  // Progress counts as the squeeze starts, so the fourth one reaches 1 before its animation has
  // played.
  completeRatio = std::min(1.0f, completeRatio + kSqueezeShare);
  GameLoop::HapticHeavy();
  if (pressureSound) GameLoop::PlaySound(pressureSound, 1, 1, false);

  float t = 0;
  while (t < 1) {
    // At 8 squeezes per second the bulb closes in 0.125 s and opens again in 0.25 s. The clamp
    // makes the last step land on a weight of exactly 100.
    t = std::min(1.0f, t + eng::Time::DeltaTime() * kSqueezeRate);
    SetSqueeze(t * 100);
    co_await eng::Wait::NextFrame();
  }
  if (eng::ParticleSystem* snot = snotParticles.Get()) snot->Play();
  while (t > 0) {
    t = std::max(0.0f, t - eng::Time::DeltaTime() * kSqueezeRate * 0.5f);
    SetSqueeze(t * 100);
    co_await eng::Wait::NextFrame();
  }
  if (eng::ParticleSystem* snot = snotParticles.Get()) snot->Stop();
  // Update accepts the next tap once this handle is empty.
  _squeezedRoutine = {};
}

}  // namespace S
