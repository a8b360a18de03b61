/*
 * Keeps the look of the sand props in the scene objects themselves: whether the scoop is active,
 * how far the bucket's sand is scaled up, and which renderer of a spot is enabled. Queries read
 * that state back, and the bucket and the spot fall back on a private field when their renderer
 * does not resolve.
 */
#include "game/activities/sandbox/SandboxProps.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "platform/audio.h"
#include "platform/engine/Object.h"
#include "platform/particles.h"
#include "platform/render.h"

namespace S {

namespace {
constexpr int kSandPuffParticles = 14;
}

// ---- Shovel ----

void Shovel::Reflect(eng::Fields& f) {
  f("sandPiece", sandPiece);
  f("sandParticles", sandParticles);
  f("sandSound", sandSound);
}

bool Shovel::hasGrabbedSandPiece() const {
  eng::Object* piece = sandPiece.Get();
  return piece && piece->activeSelf();
}

void Shovel::SandEffect() {
  if (sandSound) GameLoop::PlaySoundOneShot(sandSound, transform().position());
  if (eng::ParticleSystem* puff = sandParticles.Get()) puff->Emit(kSandPuffParticles);
}

void Shovel::GrabSandPiece() {
  SandEffect();
  if (eng::Object* piece = sandPiece.Get()) piece->SetActive(true);
}

void Shovel::DropSandPiece() {
  SandEffect();
  if (eng::Object* piece = sandPiece.Get()) piece->SetActive(false);
}

// ---- Bucket ----

void Bucket::Reflect(eng::Fields& f) { f("sandFill", sandFill); }

// While a fill tween runs, this returns the scale reached so far, not the target.
float Bucket::currentFill() const {
  if (eng::Renderer* fill = sandFill.Get()) return fill->transform().localScale().y;
  return fillWithoutRenderer_;
}

void Bucket::SetSandFillRatio(float ratio, float time) {
  // NaN would pass through std::clamp, so a non-finite ratio counts as empty; 1.3 becomes 1.
  const float target = std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
  fillTween_.Kill();
  eng::Renderer* fill = sandFill.Get();
  if (!fill) {
    fillWithoutRenderer_ = target;
    return;
  }
  // The callback holds a Ref because the bucket may be destroyed before the tween ends.
  fillTween_ = eng::Tween::Scale(fill->transform(), eng::vec3(1, target, 1), std::max(time, 0.0f))
                   .OnComplete([self = eng::Ref<Bucket>(this)] {
                     if (Bucket* bucket = self.Get()) bucket->CheckForFill();
                   });
}

void Bucket::CheckForFill() {
  if (eng::Renderer* fill = sandFill.Get()) fill->SetEnabled(fill->transform().localScale().y > kVisibleFill);
}

// ---- CastlePlaceTarget ----

void CastlePlaceTarget::Reflect(eng::Fields& f) {
  f("hintRenderer", hintRenderer);
  f("realPiece", realPiece);
}

bool CastlePlaceTarget::hasPlaced() const {
  if (eng::Renderer* piece = realPiece.Get()) return piece->Enabled();
  return placedWithoutPiece_;
}

void CastlePlaceTarget::SetEnableHint(bool en) {
  // Without this, switching hints on would lay the outline over a finished piece.
  if (hasPlaced()) return;
  if (eng::Renderer* hint = hintRenderer.Get()) hint->SetEnabled(en);
}

void CastlePlaceTarget::Place() {
  if (eng::Renderer* hint = hintRenderer.Get()) hint->SetEnabled(false);
  if (eng::Renderer* piece = realPiece.Get()) piece->SetEnabled(true);
  // Set in both cases, but hasPlaced reads it only when realPiece does not resolve.
  placedWithoutPiece_ = true;
}

}  // namespace S
