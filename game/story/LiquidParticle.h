// The ultrasound gel: an emitter under the bottle that pours while a finger holds the bottle over the
// belly, and the probe that spreads it. The probe paints through the kit's screen painter, which asks
// the gel how far the paint point is from the nearest visible drop and thins the drops it passes.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/core/MKBase.h"
#include "platform/particles.h"

namespace eng {
class AudioClip;
class ScreenPainter;
}

class LiquidParticle : public MKBase {
 public:
  /// What CheckAndDecreaseAlphaOfParticle returns when no drop is visible.
  static constexpr float kNoDrop = std::numeric_limits<float>::max();
  /// Drops at or below this alpha no longer count as gel left.
  static constexpr int kVisibleAlpha = 10;
  /// The emitter that woke up last (cleared when that one goes away or before a scene reload).
  static eng::Ref<LiquidParticle> Instance;
  eng::Ref<eng::ParticleSystem> pSystem;      ///< its particle system (start-colour alpha = visibility)
  float beginSpeed = -1;                      ///< flow ramp; -1 whenever the pour stops
  float totalRunTime = 0;                     ///< seconds poured since enabled
  bool isActive = false;                      ///< a touch is pouring
  float currentAlpha = 255;                   ///< highest alpha a drop may keep (255 at each touch start)
  std::string requiredhitName;                ///< E: object the bottle must be over; empty for any
  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: spreading sound
  std::vector<eng::Particle> m_Particles;     ///< buffer of the live drops, sized to the maximum
  int32_t particleLeft = 0;                   ///< drops above kVisibleAlpha after the last spreading step
  int32_t particleMax = 0;                    ///< drops alive when the buffer was made
  float lastSoundPlay = 0;                    ///< game seconds of the last spreading sound

  /// Distance from the screen painter's last paint point to the nearest visible drop (kNoDrop when
  /// none); wipes drops within 0.02, fades those up to 0.03, caps the rest at currentAlpha.
  float CheckAndDecreaseAlphaOfParticle();
  /// Share of the gel spread, 0..1: (particleMax - particleLeft) / (particleMax - 10); 0 before the
  /// first spreading step and 1 when there were never more than 10 drops.
  float SpreadRatio() const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
};

class PaintControl : public MKBase {
 public:
  /// The probe that woke up last (cleared when that one goes away or before a scene reload).
  static eng::Ref<PaintControl> Instance;
  float totalRunTime = 0;      ///< seconds of touching since enabled
  bool isActive = false;       ///< a touch is held
  bool useLiquidCheck = true;  ///< E: paint only where there is gel

  /// Switches the screen painter on.
  void EnableHitScreen();
  /// The screen painter on this object, or null.
  eng::ScreenPainter* painter() const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDestroy() override;
  void Start() override;
  void Update() override;
};
