// Small components level content places on scene objects: removal once the story moved past them,
// transform set-up when a level part is enabled, the mother's look for the current lap, following and
// fake parenting, and a few decorative motions.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/MKBase.h"
#include "platform/engine/Math.h"

namespace eng {
class Material;
class Mesh;
class SkinnedMeshRenderer;
}

/// Destroys its object once the story is past level `destroyLevelAfter` of the current lap.
class ObjectDisabler : public MKBase {
 public:
  int32_t destroyLevelAfter = -1;  ///< E: last level number (1-based within a lap) the object lives through

  /// Destroys the object when v mod PlayableCount (v itself with nothing playable) >= destroyLevelAfter.
  void Check(int32_t v);

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
};

/// Sets up the pose of several transforms when enabled, and shows or hides their objects.
class TransformSetter : public eng::Component {
 public:
  struct TransformData {
    eng::Ref<eng::Object> transform;
    eng::vec3 position{0, 0, 0};
    eng::vec3 eulerAngles{0, 0, 0};   ///< degrees
    eng::vec3 scale{1, 1, 1};         ///< local scale
    bool isLocal = false;             ///< position and rotation are local values
    bool keepOriginal = false;        ///< leave the pose alone
    bool activateOnEnable = false;    ///< show the object when enabled, hide it when disabled
    void Reflect(eng::Fields& f);
  };
  std::vector<TransformData> transforms;  ///< E: applied in order

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
};

/// Gives skinned meshes the mesh and material of the mother's look for this lap (GameLoop::SETMAMA).
class SkinnedMeshSetter : public eng::Component {
 public:
  struct MeshChangePart {
    eng::Ref<eng::SkinnedMeshRenderer> source;
    std::vector<std::shared_ptr<eng::Mesh>> meshList;
    std::vector<std::shared_ptr<eng::Material>> materialList;
    void Reflect(eng::Fields& f);
  };
  std::vector<MeshChangePart> changeParts;  ///< E
  std::vector<int32_t> customList{0, 2, 1}; ///< E: entry picked by SETMAMA, per lap

  /// The entry index for `setMama`, or -1 (logged) when out of range.
  int32_t EntryFor(int32_t setMama) const;
  /// Applies entry `k` of every part (entries that are not set are skipped).
  void ApplyEntry(int32_t k);

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

/// A camera that keeps its offset to a moving target, smoothly, and looks at it.
class CameraLerpFollow : public eng::Component {
 public:
  eng::Ref<eng::Object> target;        ///< E
  float lerp = 5;                      ///< E: easing rate per second
  eng::vec3 lookOffset{0, 0, 0};       ///< E: added to the look direction
  eng::vec3 _localPosition{0, 0, 0};   ///< its position in the target's space at creation

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void LateUpdate() override;
};

/// Follows another transform like a child without being one.
class FakeChild : public eng::Component {
 public:
  eng::Ref<eng::Object> fakeParent;    ///< E
  eng::vec3 _fakeLocalPos{0, 0, 0};    ///< position in the parent's space
  eng::vec3 _fakeLocalRot{0, 0, 1};    ///< forward direction in the parent's space
  bool ignoreRot = false;              ///< E: follow the position only

  /// Starts following `parent` from the current pose.
  void SetFakeParent(eng::Object* parent, bool ignoreRotation);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Update() override;
};

/// On a particle effect: an object its particles hit shrinks to nothing in 0.3 s and is destroyed.
class ParticleDestroyOnCollision : public eng::Component {
 public:
  static constexpr float kShrinkSeconds = 0.3f;
  void Reflect(eng::Fields&) override {}
  void OnParticleHit(eng::Object& other) override;
};

/// Spins at a fixed rate.
class RotateObject : public eng::Component {
 public:
  eng::vec3 rotationAmount{0, 0, 0};  ///< E: degrees per second added to the local Euler angles
  void Reflect(eng::Fields& f) override;
  void LateUpdate() override;
};

/// Pulses its scale to `targetScale` and back, endlessly, while enabled.
class ScalePingPong : public eng::Component {
 public:
  eng::vec3 targetScale{1.1f, 1.1f, 1.1f};  ///< E
  float duration = 0.5f;                    ///< E: seconds one way
  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
};
