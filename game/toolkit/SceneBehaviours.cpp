/*
 * Holds independent scene components that move, restyle or destroy engine objects. The camera and
 * the fake child take a snapshot of their place in another object's space when following starts,
 * then turn it back into world space each frame as that object moves. Others act on a single
 * trigger, such as a level event, an enable or a particle hit. References to other objects are
 * tested before use, so a target that is gone or was never set means no action.
 */
#include "game/toolkit/SceneBehaviours.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/render.h"
#include "platform/tween.h"

// ---- ObjectDisabler ---------------------------------------------------------------------------------

void ObjectDisabler::Reflect(eng::Fields& f) { f("destroyLevelAfter", destroyLevelAfter); }

void ObjectDisabler::OnEnable() {
  if (destroyLevelAfter != -1) AddEvent(Events::EventName::LevelEnd, Bind(&ObjectDisabler::Check, "Check"));
}

// The start check uses the 0-based CurrentLevel, the end check the 1-based number of the level that ended.
void ObjectDisabler::Start() { Check(GameLoop::CurrentLevel); }

void ObjectDisabler::Check(int32_t v) {
  // Reduces a running level number to its place in the lap and avoids a division by zero. With 10
  // playable levels, v = 13 gives 3, which destroys an object whose `destroyLevelAfter` is 3 or
  // lower.
  int32_t inLap = GameLoop::PlayableCount != 0 ? v % GameLoop::PlayableCount : v;
  if (inLap >= destroyLevelAfter) world().Destroy(&object());
}

// ---- TransformSetter --------------------------------------------------------------------------------

void TransformSetter::TransformData::Reflect(eng::Fields& f) {
  f("transform", transform);
  f("position", position);
  f("eulerAngles", eulerAngles);
  f("scale", scale);
  f("isLocal", isLocal);
  f("keepOriginal", keepOriginal);
  f("activateOnEnable", activateOnEnable);
}

void TransformSetter::Reflect(eng::Fields& f) { f("transforms", transforms); }

// A parent has to stand in the list before a child that is given world values; moving the parent
// afterwards would carry the child away.
void TransformSetter::OnEnable() {
  for (TransformData& entry : transforms) {
    eng::Object* target = entry.transform.Get();
    if (!target) continue;
    if (!entry.keepOriginal) {
      eng::Transform& t = target->transform();
      if (entry.isLocal) {
        t.SetLocalPosition(entry.position);
        t.SetLocalEulerAngles(entry.eulerAngles);
      } else {
        t.SetPosition(entry.position);
        t.SetEulerAngles(entry.eulerAngles);
      }
      t.SetLocalScale(entry.scale);
    }
    // The pose is set first, so the object appears already in place.
    if (entry.activateOnEnable) target->SetActive(true);
  }
}

// Hides only the entries that OnEnable shows; poses are not put back.
void TransformSetter::OnDisable() {
  for (TransformData& entry : transforms)
    if (eng::Object* target = entry.transform.Get(); target && entry.activateOnEnable) target->SetActive(false);
}

// ---- SkinnedMeshSetter ------------------------------------------------------------------------------

void SkinnedMeshSetter::MeshChangePart::Reflect(eng::Fields& f) {
  f("source", source);
  f("meshList", meshList);
  f("materialList", materialList);
}

void SkinnedMeshSetter::Reflect(eng::Fields& f) {
  f("changeParts", changeParts);
  f("customList", customList);
}

int32_t SkinnedMeshSetter::EntryFor(int32_t setMama) const {
  if (setMama < 0 || setMama >= static_cast<int32_t>(customList.size())) {
    ENG_LOG_WARN("SkinnedMeshSetter '%s': SETMAMA %d is outside customList (%d entries); look left as it is",
                 object().name().c_str(), setMama, static_cast<int>(customList.size()));
    return -1;
  }
  // With the default list {0, 2, 1}, a `setMama` of 1 gives entry 2.
  return customList[static_cast<size_t>(setMama)];
}

// One index serves the mesh and material lists of every part. A negative index, as EntryFor
// returns for a bad value, changes nothing, and a list that is too short or has an empty slot
// leaves the current mesh or material in place.
void SkinnedMeshSetter::ApplyEntry(int32_t k) {
  if (k < 0) return;
  auto at = static_cast<size_t>(k);
  for (MeshChangePart& part : changeParts) {
    eng::SkinnedMeshRenderer* source = part.source.Get();
    if (!source) continue;
    if (at < part.meshList.size() && part.meshList[at]) source->SetSharedMesh(part.meshList[at]);
    if (at < part.materialList.size() && part.materialList[at]) source->SetSharedMaterial(part.materialList[at]);
  }
}

void SkinnedMeshSetter::Start() { ApplyEntry(EntryFor(GameLoop::SETMAMA)); }

// ---- CameraLerpFollow -------------------------------------------------------------------------------

void CameraLerpFollow::Reflect(eng::Fields& f) {
  f("target", target);
  f("lerp", lerp);
  f("lookOffset", lookOffset);
}

void CameraLerpFollow::OnCreate() {
  // Stored in the target's space, so the camera's offset turns with the target.
  if (eng::Object* t = target.Get()) _localPosition = t->transform().InverseTransformPoint(transform().position());
}

void CameraLerpFollow::LateUpdate() {
  eng::Object* t = target.Get();
  if (!t) return;
  // The share of the remaining gap closed this frame: 0.02 s at rate 5 gives 0.1. The clamp keeps
  // long frames, here those over 0.2 s, from overshooting.
  float factor = std::clamp(eng::Time::DeltaTime() * lerp, 0.0f, 1.0f);
  eng::vec3 position = transform().position();
  eng::vec3 look = t->transform().position() - position + lookOffset;
  if (glm::length(look) > 1e-6f)
    transform().SetRotation(glm::slerp(transform().rotation(), eng::LookRotation(glm::normalize(look)), factor));
  eng::vec3 wanted = t->transform().TransformPoint(_localPosition);
  transform().SetPosition(position + (wanted - position) * factor);
}

// ---- FakeChild --------------------------------------------------------------------------------------

void FakeChild::Reflect(eng::Fields& f) {
  f("fakeParent", fakeParent);
  f("ignoreRot", ignoreRot);
}

void FakeChild::OnCreate() {
  if (eng::Object* parent = fakeParent.Get()) SetFakeParent(parent, ignoreRot);
}

void FakeChild::SetFakeParent(eng::Object* parent, bool ignoreRotation) {
  fakeParent = parent;
  ignoreRot = ignoreRotation;
  // A null parent has already been stored by now, so Update stops following.
  if (!parent) return;
  _fakeLocalPos = parent->transform().InverseTransformPoint(transform().position());
  // Only the forward direction is kept, so the parent's roll around it is not followed.
  _fakeLocalRot = parent->transform().InverseTransformDirection(transform().forward());
}

void FakeChild::Update() {
  eng::Object* parent = fakeParent.Get();
  if (!parent) return;
  transform().SetPosition(parent->transform().TransformPoint(_fakeLocalPos));
  if (ignoreRot) return;
  eng::vec3 forward = parent->transform().TransformDirection(_fakeLocalRot);
  if (glm::length(forward) > 1e-6f) transform().SetRotation(eng::LookRotation(glm::normalize(forward)));
}

// ---- ParticleDestroyOnCollision ---------------------------------------------------------------------

void ParticleDestroyOnCollision::OnParticleHit(eng::Object& other) {
  if (eng::Tween::IsTweening(other.transform())) return;  // one shrink per object
  // The object may be destroyed by something else during the shrink, so the callback holds a
  // reference it can test instead of a plain pointer.
  eng::Ref<eng::Object> hit(&other);
  eng::Tween::Scale(other.transform(), eng::vec3(0, 0, 0), kShrinkSeconds).OnComplete([hit] {
    if (eng::Object* o = hit.Get()) o->world().Destroy(o);
  });
}

// ---- RotateObject -----------------------------------------------------------------------------------

void RotateObject::Reflect(eng::Fields& f) { f("rotationAmount", rotationAmount); }

void RotateObject::LateUpdate() {
  // With (0, 90, 0), a frame of 0.02 s adds 1.8 degrees around y.
  transform().SetLocalEulerAngles(transform().localEulerAngles() + rotationAmount * eng::Time::DeltaTime());
}

// ---- ScalePingPong ----------------------------------------------------------------------------------

void ScalePingPong::Reflect(eng::Fields& f) {
  f("targetScale", targetScale);
  f("duration", duration);
}

void ScalePingPong::OnEnable() {
  eng::Tween::Scale(transform(), targetScale, duration).SetLoops(-1, eng::LoopType::Yoyo);
}

// No tween handle is kept, so this stops every tween on the transform, including those started
// elsewhere, and leaves the scale where it was.
void ScalePingPong::OnDisable() { eng::Tween::KillAll(transform()); }
