/*
 * Turns a tap into a swing at the pinata. The tap stops the power bar, the bar's callback starts a
 * routine, and a second later the bat sweeps a sphere and sets joints to break. The bat's count is
 * not used for progress: LateUpdate counts the joints that are gone, so a joint lost in some other
 * way counts too. _barStopping and _hitRoutine together keep further taps out from the tap to the
 * hit.
 */
#include "game/activities/pinata/PinataManager.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/BarController.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/input.h"
#include "platform/camera.h"
#include "platform/particles.h"

namespace S {

// ---- the bat ----

void Baseball::Reflect(eng::Fields& f) {
  f("sphereCollider", sphereCollider);
  f("particleSystem", particleSystem);
  f("hitSound", hitSound);
}

// Works in place; entries past the returned count are leftovers and must not be read.
int Baseball::KeepBodiesNearestFirst(eng::RaycastHit* hits, int count, eng::vec3 from) {
  // Body-less hits go first, so the order below only ever compares two real distances.
  eng::RaycastHit* end = std::remove_if(hits, hits + count, [](const eng::RaycastHit& h) { return !h.rigidbody; });
  auto distance = [from](const eng::RaycastHit& h) {
    // Measures to the object's own position, not to the point of contact, so the order can differ
    // from the sweep's. Equal distances keep the sweep's order.
    return h.object ? glm::distance(h.object->transform().position(), from) : h.distance;
  };
  std::stable_sort(hits, end, [&](const eng::RaycastHit& a, const eng::RaycastHit& b) { return distance(a) < distance(b); });
  return static_cast<int>(end - hits);
}

eng::LayerMask Baseball::PieceMask() {
  const int named = eng::Physics::NameToLayer(kPieceLayer);
  // The layer index becomes a single bit: index 14 gives 1 << 14, or 16384.
  return eng::LayerMask{1u << (named >= 0 ? named : kPieceLayerIndex)};
}

int Baseball::TriggerHit(int count) {
  const eng::vec3 at = transform().position();
  if (hitSound) GameLoop::PlaySoundOneShot(hitSound, at);
  eng::SphereCollider* sphere = sphereCollider.Get();
  if (!sphere) {
    ENG_LOG_ERROR("Baseball %s: no sphereCollider set; the swing hits nothing", object().name().c_str());
    return 0;
  }
  const eng::vec3 from = sphere->transform().position();
  const eng::Ray ray{from, eng::vec3(0, 0, 1)};
  const int found = eng::Physics::SphereCastAll(ray, sphere->radius, hits_, kMaxHits, kSweepLength,
                                                PieceMask(), eng::QueryTriggers::Ignore);
  const int kept = KeepBodiesNearestFirst(hits_, found, from);
  int knocked = 0;
  for (int i = 0; i < kept; ++i) {
    // Stands before the count check, so the effect plays for the first body met even with a count
    // of 0.
    if (i == 0)
      if (eng::ParticleSystem* effect = particleSystem.Get()) effect->Play();
    if (knocked >= count) break;
    eng::Rigidbody* body = hits_[i].rigidbody;
    eng::FixedJoint* joint = body->object().GetComponent<eng::FixedJoint>();
    if (!joint) continue;  // a piece already loose takes the blow without using up the count
    body->AddForce(eng::vec3(0, 0, kHitImpulse), eng::ForceMode::Impulse);
    // The joint lives on for the delay, so BrokenRatio counts it only after that.
    world().Destroy(joint, kBreakDelay);
    ++knocked;
  }
  return knocked;
}

// ---- the turns ----

bool PinataManager::pause = false;

void PinataManager::Reflect(eng::Fields& f) {
  f("pinataJoints", pinataJoints);
  f("kidAnimator", kidAnimator);
  f("baseball", baseball);
  f("siwussh", siwussh);
  f("powerBar", powerBar);
  f("sweets", sweets);
}

float PinataManager::BrokenRatio(const std::vector<eng::Ref<eng::FixedJoint>>& joints) {
  // No joints means nothing is left to break, and returning here also avoids dividing by zero.
  if (joints.empty()) return 1;
  // A handle to a destroyed joint tests false, as does an entry never set: 3 such entries out of
  // 12 give 0.25.
  const auto broken = std::count_if(joints.begin(), joints.end(), [](const eng::Ref<eng::FixedJoint>& j) { return !j; });
  return static_cast<float>(broken) / static_cast<float>(joints.size());
}

BarController* PinataManager::Bar() const {
  if (BarController* bar = powerBar.Get()) return bar;
  // May still be null, so callers check the result.
  return BarController::Instance.Get();
}

void PinataManager::ShowBar(bool shown) const {
  if (BarController* bar = Bar()) bar->object().SetActive(shown);
}

void PinataManager::Start() {
  const std::string& where = object().name();
  if (pinataJoints.empty())
    ENG_LOG_ERROR("PinataManager %s: no pinataJoints set; the pinata counts as broken", where.c_str());
  if (!baseball) ENG_LOG_ERROR("PinataManager %s: no baseball set; swings hit nothing", where.c_str());
  if (!Bar()) ENG_LOG_ERROR("PinataManager %s: no power bar; taps cannot swing", where.c_str());
  settingsOpenedHandler_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedHandler_ = SettingsController::SettingsClosed.Add([] { pause = false; });
  ShowBar(true);
}

void PinataManager::OnEnable() {
  // The bar comes back when the manager is switched on again mid-game, not once the pinata has burst.
  if (completeRatio < 1 && !_hitRoutine.IsRunning() && !_barStopping) ShowBar(true);
}

void PinataManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedHandler_);
  SettingsController::SettingsClosed.Remove(settingsClosedHandler_);
  // A panel open while the level goes away never reports its closing.
  pause = false;
}

void PinataManager::Update() {
  // A tap made while busy is dropped, not kept for later.
  if (completeRatio >= 1 || Busy() || !eng::Input::PointerDown()) return;
  BarController* bar = Bar();
  if (!bar || !bar->object().activeInHierarchy()) return;
  // Busy until the late callback: a second tap while the bar pulses must not stop it again.
  _barStopping = true;
  // The callback may arrive after this manager is destroyed; the handle then yields null, where a
  // captured this would dangle.
  eng::Ref<PinataManager> self(this);
  bar->StopBar([self](int32_t power) {
    if (PinataManager* manager = self.Get()) manager->LateCallBack(power);
  }, nullptr);
}

// Leaves _barStopping set; HitRoutine clears it after the hit.
void PinataManager::LateCallBack(int32_t power) {
  ShowBar(false);
  _hitRoutine = StartRoutine(HitRoutine(power));
}

eng::Routine PinataManager::HitRoutine(int32_t power) {
  if (eng::Animator* kid = kidAnimator.Get()) kid->SetTrigger("B");
  Baseball* bat = baseball.Get();
  if (siwussh) GameLoop::PlaySoundOneShot(siwussh, bat ? bat->transform().position() : transform().position());
  co_await eng::Wait::Seconds(kSwingSeconds);
  // The bat is looked up again because it may have gone during the wait. Power 3 allows up to 6
  // pieces, and a negative power counts as 0.
  if ((bat = baseball.Get())) bat->TriggerHit(std::max(power, 0) * 2);
  if (power >= kHeavyPower)
    GameLoop::HapticHeavy();
  else
    GameLoop::HapticSoft();
  // Both are cleared before the bar returns, so Busy() no longer refuses the next tap.
  _barStopping = false;
  _hitRoutine = {};
  // The joints just hit have not broken yet, so this ratio predates the blow; if they were the
  // last, LateUpdate hides the bar again.
  if (completeRatio < 1) {
    ShowBar(true);
    if (BarController* bar = Bar()) bar->ResetBar();
  }
}

void PinataManager::ReleaseSweets() {
  eng::Object* bag = sweets.Get();
  if (!bag) return;
  bag->SetActive(true);
  std::vector<eng::Rigidbody*> bodies;
  bag->GetComponentsInChildren<eng::Rigidbody>(bodies, true);
  // Kinematic bodies are not moved by gravity; clearing the flag lets the sweets fall.
  for (eng::Rigidbody* sweet : bodies) sweet->isKinematic = false;
}

void PinataManager::LateUpdate() {
  completeRatio = BrokenRatio(pinataJoints);
  // The ratio stays at 1 after the win, so burst_ keeps the release to a single time. Without any
  // joints this happens on the first LateUpdate.
  if (completeRatio >= 1 && !burst_) {
    burst_ = true;
    ShowBar(false);
    ReleaseSweets();
  }
}

}  // namespace S
