#include "platform/vcam.h"

#include <algorithm>
#include <vector>

#include "platform/camera.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/render.h"

namespace eng {

namespace {

// The live virtual cameras of one world.
struct VirtualCameraList {
  explicit VirtualCameraList(World&) { cameras.reserve(16); }
  std::vector<VirtualCamera*> cameras;
  uint64_t nextStamp = 1;
};

VirtualCamera* FindIn(Object& o, std::string_view name) {
  if (o.name() == name)
    if (VirtualCamera* v = o.GetComponent<VirtualCamera>()) return v;
  Transform& t = o.transform();
  for (int i = 0; i < t.ChildCount(); ++i)
    if (VirtualCamera* v = FindIn(t.Child(i)->object(), name)) return v;
  return nullptr;
}

}  // namespace

void VirtualCamera::GetPose(vec3& position, quat& rotation) const {
  position = transform().position();
  rotation = transform().rotation();
  if (Object* target = lookAt.Get()) {
    vec3 d = target->transform().position() - position;
    if (glm::length(d) > 1e-5f) rotation = LookRotation(d);
  }
}

VirtualCamera* VirtualCamera::Find(World& world, std::string_view objectName) {
  for (Object* root : world.Roots())
    if (VirtualCamera* v = FindIn(*root, objectName)) return v;
  return nullptr;
}

void VirtualCamera::OnEnable() {
  auto& list = world().Module<VirtualCameraList>();
  stamp_ = list.nextStamp++;
  list.cameras.push_back(this);
}

void VirtualCamera::OnDisable() {
  auto& cameras = world().Module<VirtualCameraList>().cameras;
  cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

void VirtualCamera::Reflect(Fields& f) {
  f("priority", priority);
  f("fieldOfView", fieldOfView);
  f("lookAt", lookAt);
}

VirtualCamera* CameraBrain::PickLive() const {
  VirtualCameraList* list = world().FindModule<VirtualCameraList>();
  if (!list) return nullptr;
  VirtualCamera* best = nullptr;
  for (VirtualCamera* v : list->cameras) {
    if (!v->IsActiveAndEnabled()) continue;
    if (!best || v->priority > best->priority ||
        (v->priority == best->priority && v->ActivationStamp() > best->ActivationStamp()))
      best = v;
  }
  return best;
}

void CameraBrain::Apply() {
  Camera* camera = object().GetComponent<Camera>();
  VirtualCamera* live = PickLive();
  VirtualCamera* previous = active_.Get();
  float dt = ignoreTimeScale ? Time::UnscaledDeltaTime() : Time::DeltaTime();
  if (live != previous) {
    // Blend from wherever the camera is now (also from the middle of another blend).
    bool blend = previous != nullptr && live != nullptr && defaultBlend > 0;
    fromPosition_ = transform().position();
    fromRotation_ = transform().rotation();
    fromFov_ = camera ? camera->fieldOfView : 60.0f;
    blendTime_ = 0;
    blendDuration_ = blend ? defaultBlend : 0;
    active_ = live;
    dt = 0;  // the blend starts at its first frame
  }
  if (!live) return;
  vec3 position;
  quat rotation;
  live->GetPose(position, rotation);
  float fov = live->fieldOfView;
  if (blendTime_ < blendDuration_) {
    blendTime_ = std::min(blendDuration_, blendTime_ + dt);
    float t = Evaluate(blendEase, blendTime_ / blendDuration_);
    position = glm::mix(fromPosition_, position, t);
    rotation = glm::slerp(fromRotation_, rotation, t);
    fov = fromFov_ + (fov - fromFov_) * t;
  }
  transform().SetPositionAndRotation(position, rotation);
  if (camera) camera->fieldOfView = fov;
}

void CameraBrain::OnEnable() {
  stepId_ = AddPreRenderStep(world(), [this] { Apply(); });
}

void CameraBrain::OnDisable() {
  RemovePreRenderStep(world(), stepId_);
  stepId_ = 0;
}

void CameraBrain::Reflect(Fields& f) {
  f("defaultBlend", defaultBlend);
  f("blendEase", blendEase);
  f("ignoreTimeScale", ignoreTimeScale);
}

void RegisterVirtualCameraComponents() {
  ComponentTypes::Register<VirtualCamera>("VirtualCamera");
  ComponentTypes::Register<CameraBrain>("CameraBrain");
}

}  // namespace eng
