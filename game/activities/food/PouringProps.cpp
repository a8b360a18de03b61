#include "game/activities/food/PouringProps.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/toolkit/FillMesh.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/particles.h"
#include "platform/tween.h"

namespace S {

// ---- PouringProp ------------------------------------------------------------------------------------

void PouringProp::Move(eng::vec3 point, eng::vec3 lookAt) {
  const float k = std::clamp(eng::Time::DeltaTime() * kFollowRate, 0.0f, 1.0f);
  eng::Transform& t = transform();
  t.SetPosition(t.position() + (point - t.position()) * k);
  // Straight above the bottle there is no way to face: the prop keeps its heading.
  if (glm::length(lookAt) < 1e-5f) return;
  t.SetRotation(glm::slerp(t.rotation(), eng::LookRotation(glm::normalize(lookAt)), eng::Time::DeltaTime() * kFollowRate));
}

void PouringProp::AlignForPour() { StartTilt(PourTilt()); }

void PouringProp::DoNotAlign() { StartTilt(0); }

// Called every frame while the prop is over the bottle or away from it: each call starts the tilt again
// from where the prop is, so that the turn towards the bottle (Move) and the tilt settle between them.
void PouringProp::StartTilt(float degrees) {
  eng::Tween::KillAll(transform());
  tiltFrom_ = transform().localEulerAngles().x;
  // Euler angles read back within -180..180; the tilt takes the short way round.
  float to = degrees;
  while (to - tiltFrom_ > 180) to -= 360;
  while (to - tiltFrom_ < -180) to += 360;
  tiltTo_ = to;
  tiltSeconds_ = 0;
}

float PouringProp::AngleFromDown() const {
  const eng::vec3 forward = transform().forward();
  const float length = glm::length(forward);
  if (length < 1e-6f) return 0;
  const float c = std::clamp(glm::dot(forward / length, eng::vec3(0, -1, 0)), -1.0f, 1.0f);
  return glm::degrees(std::acos(c));
}

bool PouringProp::IsPouring() const {
  const eng::Object* stream = Stream();
  return stream && stream->activeSelf();
}

void PouringProp::Update() {
  if (tiltSeconds_ < kTiltSeconds) {
    tiltSeconds_ += eng::Time::DeltaTime();
    const float t = std::min(tiltSeconds_ / kTiltSeconds, 1.0f);
    const float eased = 1 - (1 - t) * (1 - t);
    eng::vec3 angles = transform().localEulerAngles();
    angles.x = tiltFrom_ + (tiltTo_ - tiltFrom_) * eased;
    transform().SetLocalEulerAngles(angles);
  }

  eng::Object* stream = Stream();
  if (!stream) return;
  const float angle = AngleFromDown();
  const eng::vec2 range = PourAngles();
  const bool pour = angle > range.x && angle < range.y;
  if (stream->activeSelf() != pour) stream->SetActive(pour);
  if (pour) GameLoop::HapticContinuos(true);
}

// ---- MilkBottle / BabyFormula -----------------------------------------------------------------------

void MilkBottle::Reflect(eng::Fields& f) {
  f("milkParticles", milkParticles);
  f("particleEnableMinMax", particleEnableMinMax);
}

void BabyFormula::Reflect(eng::Fields& f) {
  f("formulaParticles", formulaParticles);
  f("particleEnableMinMax", particleEnableMinMax);
}

void BabyFormula::Start() {
  // The powder stream is made ready and stopped: the tin starts closed.
  if (eng::Object* stream = formulaParticles.Get()) stream->SetActive(true);
  StopStream();
}

void BabyFormula::DoNotAlign() {
  PouringProp::DoNotAlign();
  StopStream();
}

void BabyFormula::StopStream() {
  eng::Object* stream = formulaParticles.Get();
  if (!stream) return;
  if (eng::ParticleSystem* particles = stream->GetComponent<eng::ParticleSystem>(); particles && particles->isEmitting())
    particles->Stop();
}

// ---- FillMilkBottleOnParticleHit --------------------------------------------------------------------

void FillMilkBottleOnParticleHit::Reflect(eng::Fields& f) {
  f("fillMesh", fillMesh);
  f("increaseAmount", increaseAmount);
}

void FillMilkBottleOnParticleHit::SetFillMesh(FillMesh* mesh) {
  fillMesh = mesh;
  fillObject_ = mesh ? &mesh->object() : nullptr;
}

void FillMilkBottleOnParticleHit::Start() {
  if (!fillMesh) {
    ENG_LOG_ERROR("%s Fillmesh is null", object().name().c_str());
    return;
  }
  SetFillMesh(fillMesh.Get());
}

void FillMilkBottleOnParticleHit::OnParticleHit(eng::Object& other) {
  FillMesh* mesh = fillMesh.Get();
  if (mesh && fillObject_.Get() == &other) mesh->IncreaseFill(increaseAmount);
}

}  // namespace S
