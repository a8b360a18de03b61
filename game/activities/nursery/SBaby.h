// The baby of the feeding level: where its mouth is, and where its eyes and hands reach (through its
// IKControl). Its IK is on from the start.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"

class IKControl;
class IKControlMesh;
namespace eng {
class Animator;
}

namespace S {

class SBaby : public eng::Component {
 public:
  eng::Ref<IKControl> ikControl;          ///< E
  eng::Ref<IKControlMesh> ikControlMesh;  ///< E: optional
  eng::Ref<eng::Animator> faceAnimator;   ///< E: optional
  eng::Ref<eng::Object> mouth;            ///< E: the point the bottle's teat must reach

  void LookAt(eng::Object* target);
  void LeftHandIK(eng::Object* target);
  void RightHandIK(eng::Object* target);
  /// Face expressions: this baby has none yet.
  void Smile() {}
  void Cry() {}
  void Lol() {}

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
};

}  // namespace S
