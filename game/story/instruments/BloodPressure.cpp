#include "game/story/instruments/BloodPressure.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/TimeCounterUI.h"
#include "platform/audio.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/particles.h"
#include "platform/render.h"

eng::Ref<BloodPressure> BloodPressure::Instance;

void BloodPressure::Reflect(eng::Fields& f) {
  f("balloonPart", balloonPart);
  f("armPart", armPart);
  f("UIArrow", UIArrow);
  f("particle", particle);
  f("audioClip", audioClip);
}

float BloodPressure::InflationTarget(float weight) {
  const float step = weight < 20 ? 15.0f : weight < 40 ? 11.0f : 7.0f;
  return std::min(weight + step, 100.0f);
}

void BloodPressure::OnEnable() {
  Instance = this;
  totalMaxedOut = 0;
}

float BloodPressure::CuffWeight() const {
  const eng::SkinnedMeshRenderer* cuff = armPart.Get();
  return cuff ? cuff->GetBlendShapeWeight(0) : cuffWeight_;
}

void BloodPressure::OnPointerDown() {
  StopRoutine(currentCo);
  currentCo = StartRoutine(MoveBulb(+1));
  GameLoop::HapticRigid();
  if (audioClip && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(audioClip, 1, 1, false);
}

void BloodPressure::OnPointerUp() {
  StopRoutine(currentCo);
  currentCo = StartRoutine(MoveBulb(-1));
  // One step at a time: a release while the cuff still pumps starts the next step from where it is, so
  // quick pumping never raises it twice as fast or counts the strain twice in a frame.
  cuffWeight_ = CuffWeight();
  stepTarget_ = InflationTarget(cuffWeight_);
  pumping = cuffWeight_ < stepTarget_;
  if (TimeCounterUI* timer = TimeCounterUI::Instance.Get()) {
    if (isItCorrect) {
      timer->SetTimer(kCountdownSeconds, false);
      // A count paused by an earlier release outside the band goes on; otherwise the level would wait
      // for a count that never ends.
      timer->Resume();
    } else {
      timer->Pause();
    }
  }
  GameLoop::HapticSoft();
}

eng::Routine BloodPressure::MoveBulb(float direction) {
  while (true) {
    if (eng::SkinnedMeshRenderer* bulb = balloonPart.Get()) {
      const float w = bulb->GetBlendShapeWeight(0) + kBulbSpeed * eng::Time::DeltaTime() * direction;
      bulb->SetBlendShapeWeight(0, std::clamp(w, 0.0f, 100.0f));
    }
    co_await eng::Wait::NextFrame();
  }
}

void BloodPressure::Update() {
  const float dt = eng::Time::DeltaTime();
  cuffWeight_ = CuffWeight();
  if (pumping) {
    cuffWeight_ = std::min(cuffWeight_ + kInflateSpeed * dt, stepTarget_);
    pumping = cuffWeight_ < stepTarget_;
  } else {
    cuffWeight_ = std::max(cuffWeight_ - kDeflateSpeed * dt, 0.0f);
  }
  ShowReading();
  IsItCorrect();
}

void BloodPressure::ShowReading() {
  if (eng::SkinnedMeshRenderer* cuff = armPart.Get()) cuff->SetBlendShapeWeight(0, cuffWeight_);
  rate = cuffWeight_ / 100;
  // +110 degrees at an empty cuff, -110 at a full one.
  if (eng::Object* needle = UIArrow.Get())
    needle->transform().SetLocalEulerAngles(eng::vec3(-(rate * 220 - 110), 0, 0));
}

bool BloodPressure::IsItCorrect() {
  if (isExploded) return false;
  isItCorrect = rate > kLowestRight && rate < kHighestRight;
  // The strain is counted once a frame however often the reading is asked for.
  const int64_t frame = eng::Time::FrameCount();
  if (rate > kStrainRate && frame != strainFrame_) {
    totalMaxedOut += eng::Time::DeltaTime();
    strainFrame_ = frame;
  }
  TimeCounterUI* timer = TimeCounterUI::Instance.Get();
  if (totalMaxedOut > kBurstSeconds) {
    if (eng::SkinnedMeshRenderer* cuff = armPart.Get()) cuff->object().SetActive(false);
    if (eng::ParticleSystem* burst = particle.Get()) burst->Play();
    isExploded = true;
    if (timer) timer->SetTimer(0, true);
  }
  if (isItCorrect && timer && timer->currentTime > 0) GameLoop::HapticContinuos(true);
  return isItCorrect;
}
