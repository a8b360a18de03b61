// Makes a scene object pulse (scale and glow) while it is enabled, to show where to tap or drop.
// The glow is the renderer's "_Opacity" material property; both pulses stop and reset when disabled.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/tween.h"

namespace eng {
class Material;
class Renderer;
}  // namespace eng

class HighLight : public eng::Component {
 public:
  eng::Ref<eng::Object> obj;        ///< E: object to pulse (unset: this one)
  static int s_opacity;             ///< property id of "_Opacity"

  /// This object's own material copy (taken when created), or null when it has no renderer.
  eng::Material* _material() const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  eng::Ref<eng::Renderer> renderer_;
  eng::TweenHandle scaleTween_;
  eng::TweenHandle glowTween_;
};
