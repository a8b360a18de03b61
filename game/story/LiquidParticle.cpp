/*
 * Pours gel while a touch holds the bottle, and thins the drops that the probe's paint point
 * passes. LiquidParticle::Update ramps the particle system's speed, while PaintControl::Start
 * hands the screen painter a callback into CheckAndDecreaseAlphaOfParticle. That step keeps
 * visibility in each drop's own start-colour alpha and counts the drops left, from which
 * SpreadRatio derives progress. The classes meet through their static Instance, so the gel must
 * have been created before PaintControl::Start runs.
 */
#include "game/story/LiquidParticle.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/toolkit/Aligner.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/paint.h"

// ---- gel --------------------------------------------------------------------------------------

eng::Ref<LiquidParticle> LiquidParticle::Instance;

void LiquidParticle::Reflect(eng::Fields& f) {
  f("requiredhitName", requiredhitName);
  f("audioClip", audioClip);
}

void LiquidParticle::OnCreate() {
  Instance = this;
  pSystem = object().GetComponent<eng::ParticleSystem>();
}

void LiquidParticle::OnEnable() { totalRunTime = 0; }

void LiquidParticle::OnDisable() {
  if (eng::ParticleSystem* system = pSystem.Get()) {
    system->Stop(eng::ParticleSystem::StopBehavior::StopEmitting);
    // Drops stop dead where they land.
    system->dampen = 1;
    system->bounce = 0;
  }
  MKBase::OnDisable();
}

void LiquidParticle::OnDestroy() {
  // A newer emitter may already have taken Instance; clearing it regardless would drop that one.
  if (Instance.Get() == this) Instance.Reset();
  MKBase::OnDestroy();
}

void LiquidParticle::Update() {
  if (!isActive && eng::Input::PointerDown()) {
    currentAlpha = 255;
    isActive = true;
  }
  if (!eng::Input::PointerHeld() || !isActive) {
    beginSpeed = -1;
    isActive = false;
    return;
  }
  Aligner* bottle = Aligner::Instance.Get();
  if (!bottle) return;
  // Over another object the ramp is held, not restarted. lastHitName keeps its old value while the
  // bottle's ray hits nothing.
  if (!requiredhitName.empty() && bottle->lastHitName != requiredhitName) return;
  const float dt = eng::Time::DeltaTime();
  totalRunTime += dt;
  // Rising from -1 at 4 per second, the clamped speed stays 0 for the first 0.25 s and reaches 1
  // after 0.5 s.
  beginSpeed += 4 * dt;
  if (eng::ParticleSystem* system = pSystem.Get()) system->simulationSpeed = std::clamp(beginSpeed, 0.0f, 1.0f);
}

float LiquidParticle::SpreadRatio() const {
  if (m_Particles.empty()) return 0;
  const int32_t spreadable = particleMax - kVisibleAlpha;
  if (spreadable <= 0) return 1;  // never more gel than counts as none: nothing is left to spread
  // With particleMax 110 and 60 drops left this is 50 / 100 = 0.5. It reaches 1 at 10 drops left,
  // and the clamp holds it there below that.
  return std::clamp(static_cast<float>(particleMax - particleLeft) / static_cast<float>(spreadable), 0.0f, 1.0f);
}

float LiquidParticle::CheckAndDecreaseAlphaOfParticle() {
  eng::ParticleSystem* system = pSystem.Get();
  if (!system) return kNoDrop;
  const size_t capacity = static_cast<size_t>(std::max(system->maxParticles, 0));
  // particleMax is taken only when the buffer is made or enlarged, so drops emitted later do not
  // raise it.
  if (m_Particles.empty() || m_Particles.size() < capacity) {
    m_Particles.assign(capacity, eng::Particle{});
    particleMax = system->particleCount();
  }
  const int n = system->GetParticles(m_Particles.data(), static_cast<int>(m_Particles.size()));
  // The ceiling falls by 16 per second while this step keeps being called, from 255 to 0 in about
  // 16 s.
  currentAlpha -= std::min(currentAlpha, 16 * eng::Time::DeltaTime());
  particleLeft = 0;

  eng::vec3 paintPoint{0, 0, 0};
  if (PaintControl* probe = PaintControl::Instance.Get())
    if (eng::ScreenPainter* painter = probe->painter()) paintPoint = painter->lastPaintPos;
  const eng::mat4 toWorld = system->simulationToWorld();
  const int cap = static_cast<int>(currentAlpha);
  float nearest = kNoDrop;
  bool hapticChecked = false, hapticFired = false;
  for (int i = 0; i < n; ++i) {
    eng::Particle& p = m_Particles[static_cast<size_t>(i)];
    // Wiped drops count neither as gel left nor towards the nearest distance. A drop wiped during
    // this call still counts for the distance.
    if (p.startColor.a == 0) continue;
    const eng::vec3 world = eng::vec3(toWorld * eng::vec4(p.position, 1));
    const float c = glm::distance(world, paintPoint);
    // Capping at the drop's own alpha means it can only fade, even after a new touch has put
    // currentAlpha back to 255.
    const int alphaCap = std::min(cap, static_cast<int>(p.startColor.a));
    int alpha;
    if (c < 0.02f) {
      alpha = 0;
    } else if (c < 0.03f) {
      // At distance 0.025 with a cap of 200, about 100 remains. The cut compounds, because the
      // reduced alpha caps the next call.
      alpha = static_cast<int>((c - 0.02f) / 0.01f * static_cast<float>(alphaCap));
      // The haptic is requested once per call, however many drops lie in the ring, and they share
      // its answer.
      if (!hapticChecked) {
        hapticFired = GameLoop::HapticContinuos(false);
        hapticChecked = true;
      }
      if (hapticFired && audioClip && !GameLoop::IsSoundPlaying()) {
        GameLoop::PlaySound(audioClip, world, 1, 1, false);
        lastSoundPlay = static_cast<float>(eng::Time::GameTime());
      }
    } else {
      alpha = alphaCap;
    }
    alpha = std::clamp(alpha, 0, 255);
    if (alpha > kVisibleAlpha) ++particleLeft;
    p.startColor.a = static_cast<uint8_t>(alpha);
    nearest = std::min(nearest, c);
  }
  system->SetParticles(m_Particles.data(), n);
  return nearest;
}

// ---- probe ------------------------------------------------------------------------------------

eng::Ref<PaintControl> PaintControl::Instance;

void PaintControl::Reflect(eng::Fields& f) { f("useLiquidCheck", useLiquidCheck); }

void PaintControl::OnCreate() { Instance = this; }

void PaintControl::OnEnable() { totalRunTime = 0; }

void PaintControl::OnDestroy() {
  if (Instance.Get() == this) Instance.Reset();
  MKBase::OnDestroy();
}

eng::ScreenPainter* PaintControl::painter() const { return object().GetComponent<eng::ScreenPainter>(); }

void PaintControl::Start() {
  LiquidParticle* gel = LiquidParticle::Instance.Get();
  if (!gel) {
    ENG_LOG_ERROR("LiquidParticle instance is null!");
    return;
  }
  eng::ScreenPainter* screen = painter();
  if (!screen) return;
  screen->checkLiquidDistance = useLiquidCheck;
  // Instance is looked up at each call rather than captured, so the painter follows a replaced gel
  // and gets kNoDrop once there is none.
  screen->CheckAndDecreaseAlphaOfParticle = [] {
    LiquidParticle* current = LiquidParticle::Instance.Get();
    return current ? current->CheckAndDecreaseAlphaOfParticle() : LiquidParticle::kNoDrop;
  };
}

void PaintControl::EnableHitScreen() {
  if (eng::ScreenPainter* screen = painter()) screen->SetEnabled(true);
}

void PaintControl::Update() {
  if (!isActive && eng::Input::PointerDown()) {
    // isActive limits this to one request per touch. Lifting the finger before the 0.075 s are
    // over does not cancel it here.
    Invoke([this] { EnableHitScreen(); }, 0.075f);
    isActive = true;
  }
  if (eng::Input::PointerHeld() && isActive) totalRunTime += eng::Time::DeltaTime();
  else isActive = false;
}
