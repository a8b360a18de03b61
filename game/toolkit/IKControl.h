// Procedural hand, foot and gaze placement for animated characters, set in the inverse-kinematics pass:
// IKControl reaches for target objects, IKControlMesh lays the hands on colliders, IKTarget only holds
// targets for other components.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace eng {
class Animator;
class Collider;
}

class IKControl : public eng::Component {
 public:
  eng::Ref<eng::Animator> animator;          ///< found when it starts
  bool ikActive = false;                     ///< E
  eng::Ref<eng::Object> rightHandObj, leftHandObj, lookObj, rightFootObj, leftFootObj;  ///< E: targets or none
  bool allowSpineRot = false;                ///< E
  eng::vec3 spineRotation{0, 0, 0};          ///< E: the spine's local Euler degrees while active

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnIK(int layer) override;
};

class IKControlMesh : public eng::Component {
 public:
  eng::Ref<eng::Animator> animator;          ///< found when it starts
  bool ikActive = false;                     ///< E
  eng::Ref<eng::Collider> leftHandCollider, rightHandCollider;  ///< E: surfaces the hands lie on

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnIK(int layer) override;
};

class IKTarget : public eng::Component {
 public:
  eng::Ref<eng::Object> leftHand, rightHand, look;  ///< E
  void Reflect(eng::Fields& f) override;
};
