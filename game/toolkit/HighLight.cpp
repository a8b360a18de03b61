/*
 * Runs two endless back-and-forth tweens while enabled, one on the scale of `obj` (or of this
 * object) and one on the opacity of this object's own renderer. OnCreate must come first, since it
 * fills the renderer reference and the shared property id that the other two use. An object
 * without a renderer still pulses in scale.
 */
#include "game/toolkit/HighLight.h"

#include "platform/engine/Reflect.h"
#include "platform/render.h"

int HighLight::s_opacity = -1;

void HighLight::Reflect(eng::Fields& f) { f("obj", obj); }

eng::Material* HighLight::_material() const {
  eng::Renderer* r = renderer_.Get();
  return r ? &r->material() : nullptr;
}

void HighLight::OnCreate() {
  if (s_opacity < 0) s_opacity = eng::PropertyId("_Opacity");
  renderer_ = object().GetComponent<eng::Renderer>();
  // Take the renderer's own copy now, so the glow never changes a material other objects share.
  if (eng::Renderer* r = renderer_.Get()) r->material();
}

void HighLight::OnEnable() {
  eng::Transform& target = obj ? obj->transform() : transform();
  // Ends tweens left from an earlier enable, so that two never drive the same value.
  scaleTween_.Kill();
  glowTween_.Kill();
  scaleTween_ = eng::Tween::Scale(target, eng::vec3(1.3f), 0.4f).SetLoops(-1, eng::LoopType::Yoyo).SetUnscaled();
  eng::Renderer* r = renderer_.Get();
  if (!r) return;
  r->material().SetFloat(s_opacity, 0);
  glowTween_ = eng::Tween::To<float>(
                   r, [r] { return r->material().GetFloat(s_opacity); },
                   [r](float v) { r->material().SetFloat(s_opacity, v); }, 0.4f, 0.4f)
                   .SetLoops(-1, eng::LoopType::Yoyo)
                   .SetUnscaled();
}

void HighLight::OnDisable() {
  scaleTween_.Kill();
  glowTween_.Kill();
  eng::Transform& target = obj ? obj->transform() : transform();
  target.SetLocalScale(eng::vec3(1));
  if (eng::Material* m = _material()) m->SetFloat(s_opacity, 0);
}
