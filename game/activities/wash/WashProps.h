// The bath's props: the bar of soap that leaves foam bubbles behind while it moves, the keeper of those
// bubbles, and the baby's chest sway away from the soap.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class Animator;
}

namespace S {

/// Makes the foam bubbles from a template and keeps a handle on every one it made; a bubble rinsed away
/// (destroyed) stays in the list as an empty handle, so the ratios below compare with all bubbles made.
class SoapBubbleManager : public eng::Component {
 public:
  eng::Ref<eng::Object> pfSoapBubble;  ///< E: the bubble template (a hidden object of the level)
  /// E: bubbles copied, hidden, when the level starts, so that foaming copies none while the finger moves.
  int preparedBubbles = 0;

  /// A bubble at a world pose, under this object.
  eng::Object* CreateSoapParticle(eng::vec3 location, eng::quat rotation);
  /// The same, destroyed by itself after `destroyAfter` seconds.
  eng::Object* CreateSoapParticle(eng::vec3 location, eng::quat rotation, float destroyAfter);

  int spawnedCount() const { return static_cast<int>(_spawnedObjects.size()); }
  int aliveCount() const;
  /// Bubbles still there / bubbles made; 0 when none was made (nothing is left to rinse).
  float particleAliveRatio() const;
  float particleDeadRatio() const { return 1 - particleAliveRatio(); }

  void Reflect(eng::Fields& f) override;
  void Start() override;

  std::vector<eng::Ref<eng::Object>> _spawnedObjects;

 private:
  std::vector<eng::Ref<eng::Object>> prepared_;  // hidden copies not yet used, last one first
};

/// The bar of soap: while it moves over the baby it leaves a bubble every kSpawnInterval; one bubble past
/// `maxBubble` and the foam is enough (`onReachBubbleAmount`).
class Soap : public eng::Component {
 public:
  /// Seconds between two bubbles at most.
  static constexpr float kSpawnInterval = 0.1f;
  /// World units the soap must move in a frame to count as moving (a held finger settles it slowly).
  static constexpr float kMoveThreshold = 1e-3f;

  eng::Ref<SoapBubbleManager> soapBubbleManager;  ///< E
  eng::Ref<eng::Object> pfSoapBubbles;            ///< E: the foam look; the rules do not use it
  int maxBubble = 50;                             ///< E

  std::function<void()> onReachBubbleAmount;
  bool hasReachBubbleAmount = false;
  int bubbleAmount = 0;
  eng::vec3 _lastPos{0, 0, 0};
  double _lastSpawnTime = -1e9;

  /// The soap's share of the wash bar (its first half): bubbleAmount / maxBubble * 0.5, within 0..0.5;
  /// a maxBubble of 0 or less counts as full once a bubble was made.
  static float BarShare(int bubbleAmount, int maxBubble);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void LateUpdate() override;
};

/// On the baby (the object with its Animator): sways the chest away from the soap, the sway fading by
/// kFadePerSecond once nothing pushes it any more.
class BabyWashAnimation : public eng::Component {
 public:
  static constexpr float kFollowRate = 1.5f;     ///< share of the way to the target angle per second
  static constexpr float kFadePerSecond = 10;    ///< degrees the target angle falls per second

  eng::Ref<eng::Animator> animator;  ///< E: the baby's animator (found on this object when unset)
  float _angle = 0, _targetAngle = 0;
  eng::vec3 _towards{0, 0, 0};
  bool allowAnimation = false;

  /// Sways towards `towards` by up to `angle` degrees.
  void AddSpineJiggle(eng::vec3 towards, float angle);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

 private:
  eng::Transform* Chest();
  // The chest's rotation without the sway, and what the sway last wrote: when the animation does not
  // write the chest again, the sway is laid on the unswayed pose rather than on itself.
  eng::quat unswayed_{1, 0, 0, 0};
  eng::quat written_{1, 0, 0, 0};
  bool hasWritten_ = false;
};

}  // namespace S
