// The vaccine step: the syringe flies onto the injection point when the step's object is switched on
// (or when the finger brings its needle within 50 pixels of it), empties while the finger is held and
// is pulled away when empty. completeRatio is 0.9 for an empty syringe and 1 once it has been pulled away.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {
class AudioClip;
class Camera;
class Object;
class ParticleSystem;
class VirtualCamera;
}  // namespace eng

namespace S {

/// The syringe prop: the liquid column, the plunger head and the needle tip.
class Injector : public eng::Component {
 public:
  /// Plunger height (local up) for a fill ratio: 2.9 empty, 7.5 full.
  static float PlungerHeight(float ratio);

  eng::Ref<eng::Object> liquid;                ///< E: scaled along its height
  eng::Ref<eng::Object> injectorTop;           ///< E: the plunger head
  eng::Ref<eng::Object> needleEnd;             ///< E
  eng::Ref<eng::ParticleSystem> particles;     ///< E: optional

  eng::Object* needleHead() const { return needleEnd.Get(); }
  /// Shows the syringe filled to `ratio` (clamped to 0..1) over 0.2 s.
  void Inject(float ratio);
  void PlayParticles();
  void StopParticles();
  void Reflect(eng::Fields& f) override;
};

class Vaccine : public eng::Component {
 public:
  /// The needle snaps onto the target within this many screen pixels (not scaled).
  static constexpr float kSnapPixels = 50;
  /// Syringe share emptied per second held.
  static constexpr float kInjectRate = 0.3f;

  eng::vec3 inputOffset{0, 0, 0};              ///< E: pixels at the 2688 reference height
  eng::Ref<Injector> injector;                 ///< E
  eng::Ref<eng::VirtualCamera> virtualCamera;  ///< E
  eng::Ref<eng::Object> injectTarget;          ///< E
  std::shared_ptr<eng::AudioClip> babyGiggle;  ///< E
  bool _hasInjectorAligned = false;
  float _currentInject = 1;                    ///< share of the vaccine still in the syringe
  bool _hasCompleted = false;

  float completeRatio() const { return (1 - _currentInject) * 0.9f + (_hasCompleted ? 0.1f : 0.0f); }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void MoveOntoTarget();
  void HandleVaccine();
  eng::Ref<eng::Camera> camera_;
  bool pullingOut_ = false;
};

}  // namespace S
