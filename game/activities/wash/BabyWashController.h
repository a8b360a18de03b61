// The bath: first the player scrubs the baby with the soap until there is foam enough, then rinses with
// the shower head until every bubble and every dirt spot is gone. The shower's water removes bubbles and
// dirt by itself (the particle-contact behaviour on its spray); the controller moves the soap and the head
// after the finger, counts what is left and reports `finishRatio` (0..0.5 foam, 0.5..0.75 foam rinsed,
// 0.75..1 dirt rinsed) and `hasFinished`.
#pragma once
#include <memory>
#include <vector>

#include "game/activities/wash/WashProps.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class Camera;
class Collider;
}  // namespace eng

namespace S {

/// Marks the shower-head object (the spray is its child).
class ShowerHead : public eng::Component {
 public:
  void Reflect(eng::Fields&) override {}
};

class BabyWashController : public eng::Component {
 public:
  /// Per second: how fast the soap turns and moves to the finger, and the head follows the finger's motion.
  static constexpr float kSoapFollowRate = 10.5f;
  static constexpr float kShowerFollowRate = 2.5f;
  /// World units per screen pixel per second of finger motion the head aims ahead.
  static constexpr float kShowerReach = 0.01f;
  /// Degrees the chest sways away from the soap.
  static constexpr float kSwayAngle = 10;
  /// Seconds between two counts of what is left to rinse.
  static constexpr float kCountInterval = 0.1f;

  // ---- set on the level (E) ----
  eng::Ref<SoapBubbleManager> soapBubbleManager;
  eng::Ref<eng::Collider> babyCollider;               ///< the soap slides on this body shape
  eng::Ref<eng::Collider> showerHeadMovementCollider;  ///< its bounds keep the shower head in
  eng::Ref<BabyWashAnimation> babyWashAnimation;
  std::vector<eng::Ref<eng::Object>> dirts;
  std::shared_ptr<eng::AudioClip> washSound;
  std::shared_ptr<eng::AudioClip> showerSound;
  eng::vec3 placementOffset{0, 0, 0};  ///< added to the body point under the finger
  eng::Ref<Soap> soap;
  eng::Ref<ShowerHead> showerHead;

  // ---- run time ----
  bool hasFinished = false;
  float finishRatio = 0;
  eng::vec2 _lastMousePos{0, 0};
  eng::Ref<eng::Camera> renderCamera;
  /// True while the settings panel is open: nothing follows the finger.
  static bool pause;

  /// The bar in the rinse phase: 0.5, plus a quarter for the foam rinsed and a quarter for the dirt.
  static float RinseRatio(float aliveBubbles, float dirtCleaned);
  /// Share of the dirt spots gone; 1 when the bath has none.
  float DirtCleanedRatio() const;
  bool inShowerPhase() const { return showerPhase_; }

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void ControlSoap();
  void ControlShowerHead();
  void StartShowerPhase();
  eng::Routine ShowerCountRoutine();
  eng::Camera* Camera();

  bool showerPhase_ = false;
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
