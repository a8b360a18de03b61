/*
 * Runs the bath as two phases that share one progress value, finishRatio. While the finger is
 * down, Update passes the pointer to the soap or, after the switch, to the shower head. The switch
 * comes from the soap's callback, hooked up in OnCreate, and starts a coroutine that from then on
 * writes finishRatio and ends the bath through hasFinished. The static pause flag stops the
 * pointer steps; the coroutine does not look at it.
 */
#include "game/activities/wash/BabyWashController.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/Localization.h"
#include "game/core/SettingsController.h"
#include "game/core/SimpleTextController.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace S {

bool BabyWashController::pause = false;

void BabyWashController::Reflect(eng::Fields& f) {
  f("soapBubbleManager", soapBubbleManager);
  f("babyCollider", babyCollider);
  f("showerHeadMovementCollider", showerHeadMovementCollider);
  f("babyWashAnimation", babyWashAnimation);
  f("dirts", dirts);
  f("washSound", washSound);
  f("showerSound", showerSound);
  f("placementOffset", placementOffset);
  f("soap", soap);
  f("showerHead", showerHead);
}

// With 0.4 of the bubbles alive and no dirt counted this gives 0.15 + 0.5 = 0.65; with no foam and
// half the dirt gone, 0.25 + 0.5 + 0.125 = 0.875.
float BabyWashController::RinseRatio(float aliveBubbles, float dirtCleaned) {
  return std::clamp((1 - aliveBubbles) * 0.25f + 0.5f + dirtCleaned * 0.25f, 0.0f, 1.0f);
}

float BabyWashController::DirtCleanedRatio() const {
  // Also keeps the division below from being 0 / 0, and lets a bath without dirt finish.
  if (dirts.empty()) return 1;  // nothing to clean
  // A spot counts as gone when its handle resolves to null, so a list slot that was never filled
  // counts as cleaned too.
  const auto gone = std::count_if(dirts.begin(), dirts.end(), [](const eng::Ref<eng::Object>& d) { return !d.Get(); });
  return static_cast<float>(gone) / static_cast<float>(dirts.size());
}

void BabyWashController::OnCreate() {
  renderCamera = eng::Camera::Main();
  // The soap calls this from its LateUpdate when the count first passes maxBubble: with 50, at the
  // 51st bubble.
  if (Soap* s = soap.Get()) s->onReachBubbleAmount = [this] { StartShowerPhase(); };
}

void BabyWashController::Start() {
  const std::string& where = object().name();
  if (!soap) ENG_LOG_ERROR("BabyWashController %s: no soap set; the bath cannot be soaped", where.c_str());
  if (!babyCollider) ENG_LOG_ERROR("BabyWashController %s: no babyCollider set; the soap cannot reach the baby", where.c_str());
  if (!showerHead) ENG_LOG_ERROR("BabyWashController %s: no showerHead set; the baby cannot be rinsed", where.c_str());
  if (!showerHeadMovementCollider)
    ENG_LOG_WARN("BabyWashController %s: no showerHeadMovementCollider set; the shower head stays where it is", where.c_str());
  // The handlers touch only the static flag; their ids are kept so that OnDestroy can remove them.
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void BabyWashController::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

eng::Camera* BabyWashController::Camera() {
  // Looks again while the handle is empty; the result can still be null, which ControlSoap checks.
  if (!renderCamera) renderCamera = eng::Camera::Main();
  return renderCamera.Get();
}

void BabyWashController::Update() {
  if (!hasFinished && !pause) {
    if (!showerPhase_) {
      if (eng::Input::PointerHeld()) ControlSoap();
      // The phase is tested again so that the soap's share, at most 0.5, cannot overwrite the
      // rinse value if the phase changed in between.
      if (const Soap* s = soap.Get(); s && !showerPhase_) finishRatio = Soap::BarShare(s->bubbleAmount, s->maxBubble);
    } else if (eng::Input::PointerHeld()) {
      ControlShowerHead();
    }
  }
  // Recorded even while paused or with the finger up, so the next drag is measured from the
  // previous frame and not from an old position.
  _lastMousePos = eng::Input::PointerPosition();
}

void BabyWashController::ControlSoap() {
  eng::Camera* camera = Camera();
  Soap* s = soap.Get();
  const eng::Collider* body = babyCollider.Get();
  if (!camera || !s || !body) return;
  eng::RaycastHit hit;
  // Triggers (the shower head's box) are not surfaces the soap slides on.
  if (!eng::Physics::Raycast(camera->ScreenPointToRay(eng::Input::PointerPosition()), hit, eng::Physics::kInfinity,
                             eng::LayerMask::All(), eng::QueryTriggers::Ignore))
    return;
  if (washSound && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(washSound, 1, 1, false);

  // The ray may have hit something other than the baby; the closest point brings the target back
  // to the body shape.
  const eng::vec3 target = body->ClosestPoint(hit.point);
  eng::Transform& t = s->transform();
  eng::vec3 d = t.position() - body->transform().position();
  // Only the horizontal direction from the body to the soap is used. Right above the body's origin
  // it has no length, and normalising it would give NaN, so it becomes zero and the turn is
  // skipped.
  d.y = 0;
  d = glm::length(d) < 1e-5f ? eng::vec3(0, 0, 0) : glm::normalize(d);
  const float dt = eng::Time::DeltaTime();
  // At 60 frames per second this is 0.175 of the way; from about 0.095 s per frame it is held at
  // 1, so the soap lands on the target and does not overshoot.
  const float k = std::clamp(dt * kSoapFollowRate, 0.0f, 1.0f);
  if (d != eng::vec3(0, 0, 0)) t.SetRotation(glm::slerp(t.rotation(), eng::LookRotation(d), k));
  t.SetPosition(t.position() + (target + placementOffset - t.position()) * k);
  if (BabyWashAnimation* sway = babyWashAnimation.Get()) sway->AddSpineJiggle(-d, kSwayAngle);
}

void BabyWashController::ControlShowerHead() {
  ShowerHead* head = showerHead.Get();
  const float dt = eng::Time::DeltaTime();
  if (!head || dt <= 0) return;
  if (showerSound && !GameLoop::IsSoundPlaying()) GameLoop::PlaySound(showerSound, 1, 1, false);
  // A finger just put down has not moved yet: where it lifted last time is no motion.
  if (eng::Input::PointerDown()) return;
  // The dt check above protects this division. Screen y drives world z, so a drag moves the head
  // in the horizontal plane.
  const eng::vec2 v = (eng::Input::PointerPosition() - _lastMousePos) / dt;
  eng::Transform& t = head->transform();
  eng::vec3 wanted = t.position() + eng::vec3(v.x * kShowerReach, 0, v.y * kShowerReach);
  if (const eng::Collider* box = showerHeadMovementCollider.Get()) {
    const eng::Bounds bounds = box->bounds();
    // The goal is limited, not the head itself: a head inside the box stays inside, and one that
    // starts outside is drawn in step by step.
    if (bounds.valid) wanted = glm::clamp(wanted, bounds.min, bounds.max);
  }
  // The frame time cancels out against the speed above: 5 pixels in 1/60 s is 300 pixels per
  // second, a goal 3 units ahead, and 0.0417 of that is 0.125 units, or 0.025 per pixel until a
  // clamp takes hold.
  t.SetPosition(t.position() + (wanted - t.position()) * std::clamp(dt * kShowerFollowRate, 0.0f, 1.0f));
}

void BabyWashController::StartShowerPhase() {
  // A second call would start a second counting routine.
  if (showerPhase_) return;
  showerPhase_ = true;
  if (Soap* s = soap.Get()) s->object().SetActive(false);
  if (ShowerHead* head = showerHead.Get()) head->object().SetActive(true);
  if (BabyWashAnimation* sway = babyWashAnimation.Get()) sway->allowAnimation = false;
  if (SimpleTextController* tip = SimpleTextController::Instance.Get())
    tip->ShowText(0, Localization::Localized("WASH_RINSE"), SimpleTextController::TextPosition::Bottom);
  StartRoutine(ShowerCountRoutine());
}

eng::Routine BabyWashController::ShowerCountRoutine() {
  // Stays 0 while bubbles are alive, which holds the bar at or below 0.75 even if dirt is already
  // gone.
  float dirt = 0;
  while (true) {
    const SoapBubbleManager* bubbles = soapBubbleManager.Get();
    const float alive = bubbles ? bubbles->particleAliveRatio() : 0;
    // Dirt counts only once the foam is gone: the bar may jump then.
    if (!bubbles || bubbles->aliveCount() == 0) {
      dirt = DirtCleanedRatio();
      if (dirt >= 1) {
        if (ShowerHead* head = showerHead.Get()) head->object().SetActive(false);
        // Written here because the routine ends before it reaches the RinseRatio line again;
        // hasFinished then keeps Update from moving anything.
        finishRatio = 1;
        hasFinished = true;
        co_return;
      }
    }
    finishRatio = RinseRatio(alive, dirt);
    co_await eng::Wait::Seconds(kCountInterval);
  }
}

}  // namespace S
