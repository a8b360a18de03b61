/*
 * Turns the soap's motion into counted foam and sways the baby's chest. Soap compares its position
 * from frame to frame in LateUpdate and asks SoapBubbleManager for a bubble, which comes from the
 * hidden copies or, when those run out, from the template. The manager counts living bubbles by
 * testing its handles, so nothing has to report a bubble's end. BabyWashAnimation eases its angle
 * in Update and lays it on the chest bone in LateUpdate.
 */
#include "game/activities/wash/WashProps.h"

#include <algorithm>

#include "platform/animation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"

namespace S {

// ---- SoapBubbleManager ------------------------------------------------------------------------------

void SoapBubbleManager::Reflect(eng::Fields& f) {
  f("pfSoapBubble", pfSoapBubble);
  f("preparedBubbles", preparedBubbles);
}

void SoapBubbleManager::Start() {
  const eng::Object* bubbleTemplate = pfSoapBubble.Get();
  if (!bubbleTemplate) return;
  // Without the lower bound a negative setting would become a huge size in the reserve calls. The
  // copies go into prepared_ only, so an unused one does not count as made.
  const int count = std::clamp(preparedBubbles, 0, 1000);
  _spawnedObjects.reserve(static_cast<size_t>(count));
  prepared_.reserve(static_cast<size_t>(count));
  eng::InstantiateOptions options;
  options.parent = &transform();
  options.hidden = true;
  for (int i = 0; i < count; ++i) prepared_.emplace_back(world().Instantiate(*bubbleTemplate, options));
}

eng::Object* SoapBubbleManager::CreateSoapParticle(eng::vec3 location, eng::quat rotation) {
  eng::Object* bubble = nullptr;
  // Skips copies that were destroyed before use; when none is left, a new bubble is made from the
  // template.
  while (!bubble && !prepared_.empty()) {
    bubble = prepared_.back().Get();
    prepared_.pop_back();
  }
  if (bubble) {
    bubble->transform().SetPosition(location);
    bubble->transform().SetRotation(rotation);
  } else {
    const eng::Object* bubbleTemplate = pfSoapBubble.Get();
    if (!bubbleTemplate) {
      ENG_LOG_WARN("SoapBubbleManager %s: no pfSoapBubble set; no bubble made", object().name().c_str());
      return nullptr;
    }
    eng::InstantiateOptions options;
    options.parent = &transform();
    options.setPose = true;
    options.position = location;
    options.rotation = rotation;
    bubble = world().Instantiate(*bubbleTemplate, options);
  }
  bubble->SetActive(true);  // the template and the prepared copies are hidden
  // Entries are added here and not removed when a bubble dies, which keeps the total for
  // particleAliveRatio.
  _spawnedObjects.emplace_back(bubble);
  return bubble;
}

eng::Object* SoapBubbleManager::CreateSoapParticle(eng::vec3 location, eng::quat rotation, float destroyAfter) {
  eng::Object* bubble = CreateSoapParticle(location, rotation);
  // A negative delay is treated as 0.
  if (bubble) world().Destroy(bubble, std::max(destroyAfter, 0.0f));
  return bubble;
}

int SoapBubbleManager::aliveCount() const {
  return static_cast<int>(std::count_if(_spawnedObjects.begin(), _spawnedObjects.end(),
                                        [](const eng::Ref<eng::Object>& b) { return b.Get() != nullptr; }));
}

float SoapBubbleManager::particleAliveRatio() const {
  if (_spawnedObjects.empty()) return 0;
  // With 10 bubbles made and 4 destroyed this is 6 / 10 = 0.6.
  return static_cast<float>(aliveCount()) / static_cast<float>(_spawnedObjects.size());
}

// ---- Soap -------------------------------------------------------------------------------------------

float Soap::BarShare(int bubbleAmount, int maxBubble) {
  if (maxBubble <= 0) return bubbleAmount > 0 ? 0.5f : 0.0f;
  // 25 of 50 gives 0.25; the 51st of 50 is held at 0.5.
  return std::clamp(static_cast<float>(bubbleAmount) / static_cast<float>(maxBubble), 0.0f, 1.0f) * 0.5f;
}

void Soap::Reflect(eng::Fields& f) {
  f("soapBubbleManager", soapBubbleManager);
  f("pfSoapBubbles", pfSoapBubbles);
  f("maxBubble", maxBubble);
}

void Soap::Start() {
  // Without this the first LateUpdate would measure from the world origin and could take the
  // distance for motion.
  _lastPos = transform().position();
  if (!soapBubbleManager) ENG_LOG_ERROR("Soap %s: no soapBubbleManager set; its foam is not kept", object().name().c_str());
}

void Soap::LateUpdate() {
  if (hasReachBubbleAmount) return;
  const eng::vec3 position = transform().position();
  const double now = eng::Time::GameTime();
  // Both tests must pass, so with maxBubble at 50 the 51 bubbles take at least 5 seconds of
  // rubbing.
  if (glm::distance(position, _lastPos) > kMoveThreshold && now - _lastSpawnTime > kSpawnInterval) {
    bubbleAmount += 1;
    if (bubbleAmount > maxBubble) {
      // Set before the callback; later frames return at the top, so it runs once. The bubble that
      // passed the limit is still made below, after the callback.
      hasReachBubbleAmount = true;
      if (onReachBubbleAmount) onReachBubbleAmount();
    }
    _lastSpawnTime = now;
    if (SoapBubbleManager* bubbles = soapBubbleManager.Get()) bubbles->CreateSoapParticle(position, eng::quat(1, 0, 0, 0));
  }
  // Updated each frame, so slow motion under the threshold does not add up to a bubble.
  _lastPos = position;
}

// ---- BabyWashAnimation ------------------------------------------------------------------------------

void BabyWashAnimation::Reflect(eng::Fields& f) { f("animator", animator); }

void BabyWashAnimation::Start() {
  if (!animator) animator = eng::Ref<eng::Animator>(object().GetComponent<eng::Animator>());
  if (!Chest()) ENG_LOG_WARN("BabyWashAnimation %s: no animator with a chest bone; the baby does not sway", object().name().c_str());
}

void BabyWashAnimation::AddSpineJiggle(eng::vec3 towards, float angle) {
  // Undoes the switch-off made when the shower phase starts. The new angle replaces the old target
  // and does not add to it, so calling this every frame is fine.
  allowAnimation = true;
  _towards = towards;
  _targetAngle = angle;
}

void BabyWashAnimation::Update() {
  const float dt = eng::Time::DeltaTime();
  // With the target at 10 and the angle at 0, a frame of 1/60 s moves it by 0.025 of the way, 0.25
  // degrees. Without new calls the target reaches 0 within a second and the angle trails after it.
  _angle += (_targetAngle - _angle) * std::clamp(dt * kFollowRate, 0.0f, 1.0f);
  _targetAngle = std::max(0.0f, _targetAngle - kFadePerSecond * dt);
}

eng::Transform* BabyWashAnimation::Chest() {
  eng::Animator* a = animator.Get();
  return a ? a->GetBoneTransform(eng::HumanBone::Chest) : nullptr;
}

void BabyWashAnimation::LateUpdate() {
  eng::Transform* chest = Chest();
  if (!chest) return;
  // The animation wrote a new pose unless the chest still holds what the sway wrote last frame.
  if (!hasWritten_ || chest->localRotation() != written_) unswayed_ = chest->localRotation();
  // Done before the early returns, so a frame without sway leaves the plain pose. If the sway were
  // laid on its own result, 5 degrees would become 10, then 15.
  chest->SetLocalRotation(unswayed_);
  hasWritten_ = false;
  if (!allowAnimation || _angle == 0) return;
  const eng::vec3 axis = glm::cross(_towards, chest->right());
  // The axis vanishes when the direction is zero or parallel to the chest's right; normalising it
  // would give NaN.
  if (glm::length(axis) < 1e-5f) return;
  chest->SetRotation(glm::angleAxis(glm::radians(_angle), glm::normalize(axis)) * chest->rotation());
  // Read back in local space because the next frame compares it with localRotation.
  written_ = chest->localRotation();
  hasWritten_ = true;
}

}  // namespace S
