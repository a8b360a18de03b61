#include "platform/vcam.h"

#include <algorithm>
#include <cmath>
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

namespace {
// Tolerances wide enough for the transform's own rounding, far below any move game code would make.
bool SamePose(vec3 aPosition, quat aRotation, float aFov, vec3 bPosition, quat bRotation, float bFov) {
  return glm::distance(aPosition, bPosition) < 1e-4f && std::abs(glm::dot(aRotation, bRotation)) > 1.0f - 1e-6f &&
         std::abs(aFov - bFov) < 1e-3f;
}
}  // namespace

void CameraBrain::GetHomePose(vec3& position, quat& rotation, float& fieldOfView) const {
  position = homePosition_;
  rotation = homeRotation_;
  fieldOfView = homeFov_;
}

void CameraBrain::StartBlend(float duration, float currentFov) {
  // Blend from wherever the camera is now (also from the middle of another blend).
  fromPosition_ = transform().position();
  fromRotation_ = transform().rotation();
  fromFov_ = currentFov;
  blendTime_ = 0;
  blendDuration_ = duration;
}

void CameraBrain::Apply() {
  Camera* camera = object().GetComponent<Camera>();
  const vec3 nowPosition = transform().position();
  const quat nowRotation = transform().rotation();
  const float nowFov = camera ? camera->fieldOfView : homeFov_;
  VirtualCamera* live = PickLive();
  float dt = ignoreTimeScale ? Time::UnscaledDeltaTime() : Time::DeltaTime();

  const bool movedByOthers =
      !wrote_ || !SamePose(nowPosition, nowRotation, nowFov, writtenPosition_, writtenRotation_, writtenFov_);
  if (movedByOthers && (!followingVirtual_ || !live)) {
    // Game code (or the scene) placed the camera while no virtual camera was shown, or just as the last one
    // went away: that is the camera's own pose now, and it wins over any blend back home.
    homePosition_ = writtenPosition_ = nowPosition;
    homeRotation_ = writtenRotation_ = nowRotation;
    homeFov_ = writtenFov_ = nowFov;
    wrote_ = true;
    followingVirtual_ = false;
    active_.Reset();
    blendTime_ = blendDuration_ = 0;
  }

  vec3 position;
  quat rotation;
  float fov;
  if (!live) {
    const bool lastCameraLeft = followingVirtual_;
    if (lastCameraLeft) {
      // The last live camera went away (its object may be gone already): go back to the camera's own pose.
      followingVirtual_ = false;
      active_.Reset();
      StartBlend(defaultBlend > 0 ? defaultBlend : 0, nowFov);
      dt = 0;  // the blend starts at its first frame
    }
    if (!lastCameraLeft && !IsBlending()) return;  // resting at its own pose: leave the transform alone
    position = homePosition_;
    rotation = homeRotation_;
    fov = homeFov_;
  } else {
    if (!followingVirtual_ || live != active_.Get()) {
      // The first camera after the camera's own pose at rest is a cut; any other change blends.
      const bool blend = (followingVirtual_ || IsBlending()) && defaultBlend > 0;
      StartBlend(blend ? defaultBlend : 0, nowFov);
      active_ = live;
      followingVirtual_ = true;
      dt = 0;
    }
    live->GetPose(position, rotation);
    fov = live->fieldOfView;
  }

  if (blendTime_ < blendDuration_) {
    blendTime_ = std::min(blendDuration_, blendTime_ + dt);
    if (blendTime_ < blendDuration_) {
      float t = Evaluate(blendEase, blendTime_ / blendDuration_);
      position = glm::mix(fromPosition_, position, t);
      rotation = glm::slerp(fromRotation_, rotation, t);
      fov = fromFov_ + (fov - fromFov_) * t;
    }
  }
  transform().SetPositionAndRotation(position, rotation);
  if (camera) camera->fieldOfView = fov;
  writtenPosition_ = transform().position();
  writtenRotation_ = transform().rotation();
  writtenFov_ = fov;
  wrote_ = true;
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
