/*
 * Moves a tool over a surface by casting a ray from just above the finger and easing towards the
 * hit point. Update starts a hold on a press outside blocking UI, then runs WhileHeld or
 * WhileReleased each frame. WhileHeld also gathers the movement and near-target times and drives
 * haptics and sound, while FindBestLocation supplies the orientation from AlignPoint::PointList.
 * Other scripts reach the tool through Instance and read results such as lastHitName.
 */
#include "game/toolkit/Aligner.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/toolkit/AlignPoint.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"

eng::Ref<Aligner> Aligner::Instance;

namespace {

// Index of the point nearest `p` that is neither `skipA` nor `skipB` (-1 when none); earlier wins ties.
int NearestPoint(const std::vector<eng::Transform*>& points, eng::vec3 p, int skipA, int skipB, float& distance) {
  int best = -1;
  distance = 0;
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    if (i == skipA || i == skipB) continue;
    float d = glm::distance(points[static_cast<size_t>(i)]->position(), p);
    // The first candidate is accepted whatever its distance, since distance starts at 0; the
    // strict comparison then keeps the earlier of two equals.
    if (best < 0 || d < distance) {
      best = i;
      distance = d;
    }
  }
  return best;
}

// Each axis moves by the same absolute step, so at rate 4 a limit of 1 is reached in 0.25 s and a
// limit of 2 in 0.5 s. Shrinking ignores the limit and stops at 0.
eng::vec3 ScaleTowards(eng::vec3 scale, float step, eng::vec3 limit, bool grow) {
  for (int axis = 0; axis < 3; ++axis)
    scale[axis] = grow ? std::min(scale[axis] + step, limit[axis]) : std::max(scale[axis] - step, 0.0f);
  return scale;
}

}  // namespace

Location Aligner::FindBestLocation(eng::vec3 position) {
  const std::vector<eng::Transform*>& points = AlignPoint::PointList;
  Location result{position, eng::quat(1, 0, 0, 0)};
  float d1 = 0, d2 = 0, d3 = 0;
  int first = NearestPoint(points, position, -1, -1, d1);
  if (first < 0) return result;
  int second = NearestPoint(points, position, first, -1, d2);
  int third = second < 0 ? -1 : NearestPoint(points, position, first, second, d3);

  eng::Transform* p1 = points[static_cast<size_t>(first)];
  eng::vec3 sum = p1->position();
  int count = 1;
  eng::quat rotation = p1->rotation();
  if (second >= 0) {
    eng::Transform* p2 = points[static_cast<size_t>(second)];
    sum += p2->position();
    ++count;
    // (d1 + d2) / d1 is never below 1; at d1 == 0 (a point exactly under p) it is not a number.
    float factor = d1 > 0 ? std::clamp((d1 + d2) / d1, 0.0f, 1.0f) : 1.0f;
    rotation = glm::slerp(rotation, p2->rotation(), factor);
  }
  if (third >= 0) {
    eng::Transform* p3 = points[static_cast<size_t>(third)];
    sum += p3->position();
    ++count;
    rotation = glm::slerp(rotation, p3->rotation(), 1.0f / 3.0f);
  }
  result.position = sum / static_cast<float>(count);
  result.rotation = glm::normalize(rotation);
  return result;
}

void Aligner::Reflect(eng::Fields& f) {
  f("positionOffset", positionOffset);
  f("rotationOffset", rotationOffset);
  f("connectedScripts", connectedScripts);
  f("maxDistanceToTarget", maxDistanceToTarget);
  f("audioClip", audioClip);
  f("returnToEnablePosition", returnToEnablePosition);
  f("targetTransform", targetTransform);
}

void Aligner::OnCreate() {
  // Must be read before the scale is zeroed below, because it is the limit the held tool grows
  // back to.
  defaultScale = transform().localScale();
  prevPosition = transform().position();
  if (!returnToEnablePosition) transform().SetLocalScale({0, 0, 0});  // seen only while held
}

void Aligner::OnEnable() {
  totalTimeCloseToTarget = 0;
  Instance = this;
  enablePosition = transform().position();
  enableRotation = transform().rotation();
  // Its own collider would catch the finger's ray.
  if (auto* collider = object().GetComponent<eng::Collider>(); collider && collider->Enabled()) {
    collider->SetEnabled(false);
    // Remembered so that OnDisable switches back on only a collider that was switched off here.
    colliderDisabled = true;
  }
}

void Aligner::OnDisable() {
  MKBase::OnDisable();
  if (colliderDisabled) {
    if (auto* collider = object().GetComponent<eng::Collider>()) collider->SetEnabled(true);
    colliderDisabled = false;
  }
}

void Aligner::SetDisabled() {
  for (auto& script : connectedScripts)
    if (eng::Component* c = script.Get()) c->SetEnabled(false);
  SetEnabled(false);
}

float Aligner::GetDistanceToTarget() const {
  eng::Object* target = targetTransform.Get();
  eng::vec3 to = target ? target->transform().position() : eng::vec3(0, 0, 0);
  return glm::distance(transform().position(), to);
}

void Aligner::Update() {
  float dt = eng::Time::DeltaTime();
  if (!isActive && eng::Input::PointerDown()) {
    const auto& touches = eng::Input::Touches();
    // Without touches, as with a mouse, finger 0 stands for the pointer.
    int finger = touches.empty() ? 0 : touches.front().fingerId;
    // A press that begins on blocking UI leaves isActive false, so dragging off the UI afterwards
    // does not pick the tool up.
    if (!eng::Input::IsPointerOverBlockingUi(finger)) isActive = true;
  }
  if (!eng::Input::PointerHeld() || !isActive) {
    WhileReleased(dt);
    return;
  }
  WhileHeld(dt);
}

void Aligner::WhileReleased(float dt) {
  if (returnToEnablePosition) {
    eng::vec3 position = transform().position();
    // At 60 frames per second this covers a third of the remaining way each frame. The clamp
    // prevents overshooting when a frame lasts longer than 0.05 s.
    float move = std::clamp(kReturnRate * dt, 0.0f, 1.0f);
    transform().SetPosition(position + (enablePosition - position) * move);
    transform().SetRotation(glm::slerp(transform().rotation(), enableRotation, move));
  } else {
    transform().SetLocalScale(ScaleTowards(transform().localScale(), kScaleRate * dt, defaultScale, false));
  }
  isActive = false;
  if (audioClip) GameLoop::StopSound();
}

void Aligner::WhileHeld(float dt) {
  if (GetDistanceToTarget() < maxDistanceToTarget) totalTimeCloseToTarget += dt;
  transform().SetLocalScale(ScaleTowards(transform().localScale(), kScaleRate * dt, defaultScale, true));
  eng::vec3 position = transform().position();
  // The move made at the end of this method is noticed here in the next held frame. Steps of
  // 0.0001 units or less count as rest, so the tail of the easing adds no time.
  if (glm::distance(position, prevPosition) > 0.0001f) totalMovementTime += dt;
  prevPosition = position;

  eng::Camera* cam = eng::Camera::Main(world());
  if (!cam) return;
  eng::RaycastHit hit;
  eng::vec2 screen = eng::Input::PointerPosition() + eng::vec2(0, kPointerRaise);
  // On a miss the tool stays put, and hitPoint, lastHitName and the sound remain as they were.
  if (!eng::Physics::Raycast(cam->ScreenPointToRay(screen), hit, kProbeDistance)) return;

  float now = static_cast<float>(eng::Time::GameTime());
  bool ticked = GameLoop::HapticContinuos(false);
  if (ticked && audioClip) {
    if (!GameLoop::IsSoundPlaying()) GameLoop::PlaySound(audioClip, position, 0.5f, 0.7f, false);
    // Each tick renews the hold, even while the clip is already playing. After a last tick at 10.0
    // s the sound is stopped once 10.25 s has passed.
    lastSoundPlay = now;
  } else if (!ticked && audioClip && now - lastSoundPlay > kSoundHold) {
    GameLoop::StopSound();
  }

  lastHitName = hit.object ? hit.object->name() : std::string();
  hitPoint = hit.point;
  // Only the rotation is used below; the tool's position follows the ray's hit point, not the
  // averaged points.
  Location location = FindBestLocation(hit.point);
  float move = std::clamp(kFollowRate * dt, 0.0f, 1.0f);
  // At 60 frames per second about 27 % of the gap closes per frame, so the tool trails a fast
  // finger slightly.
  transform().SetPosition(position + (hitPoint + positionOffset - position) * move);
  // Multiplying on the right applies the offset in the surface's own frame; the reverse order
  // would turn it about the world axes.
  eng::quat wanted = location.rotation * eng::EulerToQuat(rotationOffset);
  transform().SetRotation(glm::slerp(transform().rotation(), wanted, std::min(kTurnRate * dt, 1.0f)));
}
