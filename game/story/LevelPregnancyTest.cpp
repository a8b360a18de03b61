/*
 * Plays the level as one coroutine: it poses the stick, wiggles it as a teaser, hands it to the
 * player and reveals the result once the wet time is long enough. The static PeeTime links the two
 * halves: the emitter script adds to it in its Update, and the coroutine reads it every frame. A
 * wet frame comes either from a reported particle contact or from a drop that overlaps the tip on
 * screen. The hint script works apart from both and reacts only to touch events.
 */
#include "game/story/LevelPregnancyTest.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/ProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "game/story/ConfettiControl.h"
#include "game/toolkit/DragDrop.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/vcam.h"

namespace {

// Rest pose of the stick, local to its parent; the wiggle swings about it.
constexpr eng::vec3 kRestPosition{0.19f, 2.05f, -0.231f};
constexpr eng::vec3 kRestRotation{0, 270, 13};
constexpr eng::vec3 kWetPosition{0.179f, 0.804f, -0.121f};
constexpr eng::vec3 kWetRotation{0, 315, 0};
constexpr eng::vec3 kResultPosition{0.191f, 2.3f, -0.18f};
constexpr eng::vec3 kResultRotation{0, 270, 20};

}  // namespace

// ---- level ----------------------------------------------------------------------------------------

void LevelPregnancyTest::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("peeParticle", peeParticle);
  f("pregnancyTest", pregnancyTest);
  f("audioClip", audioClip);
}

void LevelPregnancyTest::Start() { StartRoutine(Run()); }

// The references may be empty, so the steps on the stick, its drag script, the stream and the text
// are guarded. A missing stick skips its moves, but the waits still run and the sequence keeps its
// timing.
eng::Routine LevelPregnancyTest::Run() {
  InitLevel();
  eng::Object* stick = pregnancyTest.Get();
  DragDrop* drag = stick ? stick->GetComponent<DragDrop>() : nullptr;
  // Dragging stays off while the tweens below drive the transform; otherwise the finger and the
  // animation would both move the stick.
  if (drag) drag->SetEnabled(false);
  if (stick) {
    stick->transform().SetLocalPosition(kRestPosition);
    stick->transform().SetLocalEulerAngles(kRestRotation);
  }
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();
  co_await eng::Wait::Seconds(0.5f);

  if (stick) {
    eng::Transform& t = stick->transform();
    // Each swing starts when the one before it ends.
    const eng::vec3 swings[] = {{0, 275, 13}, {0, 265, 13}, {0, 275, 13}, kRestRotation};
    const float seconds[] = {0.2f, 0.4f, 0.4f, 0.2f};
    float delay = 0;
    for (int i = 0; i < 4; ++i) {
      // All four tweens are created at once and lined up by their delays of 0, 0.2, 0.6 and 1.0 s.
      // The last one ends at 1.2 s, inside the 1.5 s wait that follows.
      eng::Tween::LocalRotate(t, swings[i], seconds[i]).SetDelay(delay);
      delay += seconds[i];
    }
  }
  co_await eng::Wait::Seconds(1.5f);

  if (stick) {
    // The wiggle is cleared first so that no leftover swing competes with the turn to the wetting
    // pose.
    eng::Tween::KillAll(stick->transform(), true);
    eng::Tween::LocalMove(stick->transform(), kWetPosition, 0.25f);
    eng::Tween::LocalRotate(stick->transform(), kWetRotation, 0.25f);
  }
  // This wait outlasts the 0.25 s move, so the position stored as the drag's default below is the
  // finished wetting pose and not a point on the way.
  co_await eng::Wait::Seconds(0.35f);

  if (drag) {
    drag->defaultPosition = drag->transform().position();  // a release away from the stream comes back here
    drag->SetEnabled(true);
  }
  if (eng::ParticleSystem* stream = peeParticle.Get()) stream->Play();
  if (audioClip) GameLoop::PlaySound(audioClip, 1, 1, true);

  // PeeTime is a running total: leaving the stream pauses it and does not set it back. With 2 s
  // collected the bar shows 2 / 5 = 0.4.
  while (PeeParticleControl::PeeTime < kWetSeconds) {
    if (ProgressBar* bar = ProgressBar::Instance.Get()) bar->SetRatio(PeeParticleControl::PeeTime / kWetSeconds);
    co_await eng::Wait::NextFrame();
  }

  if (SimpleTextController* text = SimpleTextController::Instance.Get()) text->HideText();
  // Control goes back to the script here. The drag must be off before the result tweens start, or
  // a finger still held down could keep pulling the stick away.
  if (drag) drag->SetEnabled(false);
  // Only the emission ends, so drops already in the air finish their fall;
  // PeeParticleControl::Update stops the splash once none are alive.
  if (eng::ParticleSystem* stream = peeParticle.Get()) stream->Stop(eng::ParticleSystem::StopBehavior::StopEmitting);
  GameLoop::StopSound();
  if (stick) {
    eng::Tween::KillAll(stick->transform());
    eng::Tween::LocalMove(stick->transform(), kResultPosition, 0.35f);
    eng::Tween::LocalRotate(stick->transform(), kResultRotation, 0.35f);
  }
  if (eng::Transform* cam = transform().FindChild("VCam - ToiletSit"))
    eng::Tween::LocalRotate(*cam, eng::vec3(80, 0, 0), 0.35f).SetEase(eng::Ease::Linear);
  co_await eng::Wait::Seconds(0.35f);

  if (SimpleTextController* text = SimpleTextController::Instance.Get())
    text->ShowText(0, "WAIT FOR THE RESULT!", TextPosition::MidTop);
  co_await eng::Wait::Seconds(1.0f);
  if (SimpleTextController* text = SimpleTextController::Instance.Get()) text->HideText();
  co_await eng::Wait::Seconds(0.2f);

  if (eng::Transform* result = stick ? stick->transform().FindChild("cubik") : nullptr) {
    result->object().SetActive(true);
    // The scale is set to zero in the same step that activates the object, with no wait between,
    // so it is not drawn at full size before it grows.
    result->SetLocalScale(eng::vec3(0));
    eng::Tween::Scale(*result, 1.0f, 0.5f);
  }
  co_await eng::Wait::Seconds(0.5f);

  if (ConfettiControl* confetti = ConfettiControl::Instance.Get()) confetti->Play();
  if (SimpleTextController* text = SimpleTextController::Instance.Get())
    text->ShowText(0, "SHE IS PREGNANT!", TextPosition::MidTop);
  co_await eng::Wait::Seconds(2.0f);

  LevelEnd(true, false, true, false);
  // LevelEnd does not finish the coroutine. The level is removed only after IsCompleted() turns
  // true and a further 0.75 s has passed.
  co_await eng::Wait::Until([this] { return IsCompleted(); });
  co_await eng::Wait::Seconds(0.75f);
  KillLevel(true);
}

// ---- stream ---------------------------------------------------------------------------------------

float PeeParticleControl::PeeTime = 0;

void PeeParticleControl::Reflect(eng::Fields& f) {
  MKBase::Reflect(f);
  f("wetTarget", wetTarget);
  f("hitClip", hitClip);
  f("hitClipInterval", hitClipInterval);
}

void PeeParticleControl::Start() {
  peeParticle = object().GetComponent<eng::ParticleSystem>();
  // Sized once to the system's maximum so that DrawnOverTip can copy the live drops without
  // allocating. The max with 0 keeps a negative setting from turning into a huge size_t.
  if (eng::ParticleSystem* stream = peeParticle.Get()) particles_.resize(static_cast<size_t>(std::max(stream->maxParticles, 0)));
  // The lookup by name is only a fallback; a collider set in the content is kept.
  if (wetTarget.IsUnset())
    if (eng::Object* tip = world().FindActive("test")) wetTarget = tip->GetComponent<eng::Collider>();
  collisionEvents.reserve(64);
  if (transform().ChildCount() > 0) drops = &transform().Child(0)->object();
  // The total is static and outlives the emitter, so a new emitter has to start it from zero.
  PeeTime = 0;
  SetPeeTarget(GetRandomPeeTarget());
}

eng::vec3 PeeParticleControl::GetRandomPeeTarget() {
  return eng::vec3(GameRandom::Range(8, 15), GameRandom::Range(-20, 20), transform().eulerAngles().z);
}

// One call from Start is enough to keep the stream swaying: the completion callback asks for a new
// aim and starts the next turn, each with its own random duration.
void PeeParticleControl::SetPeeTarget(eng::vec3 target) {
  sway_ = eng::Tween::LocalRotate(transform(), target, GameRandom::Range(1.5f, 3.0f)).OnComplete([this] {
    SetPeeTarget(GetRandomPeeTarget());
  });
}

// The splash goes to the mean of the contact points, so hits at x = 1 and x = 3 put it at x = 2.
// It follows hits on whatever object is reported, while only the object named "test" marks the
// frame as wet.
void PeeParticleControl::OnParticleHit(eng::Object& other) {
  eng::ParticleSystem* system = peeParticle.Get();
  if (!system) return;
  int count = system->GetCollisionEvents(other, collisionEvents);
  // A hit report without points has nowhere to put the splash; averaging nothing would give NaN.
  if (count > 0) {
    eng::vec3 sum{0, 0, 0};
    for (int i = 0; i < count; ++i) sum += collisionEvents[static_cast<size_t>(i)].intersection;
    Splash(sum / static_cast<float>(count));
  }
  if (other.name() == "test") isCollidingToTest = true;
}

void PeeParticleControl::Splash(eng::vec3 where) {
  if (eng::Object* splash = drops.Get()) {
    splash->transform().SetPosition(where);
    // Hits can arrive frame after frame; the isEmitting check keeps a running spray from being
    // started again each time.
    if (auto* spray = splash->GetComponent<eng::ParticleSystem>(); spray && !spray->isEmitting()) spray->Play();
  }
}

// The player aims by what is drawn: a drop whose picture lies over the tip's picture wets it, even
// where the stream passes in front of or behind the plane the stick is dragged in.
bool PeeParticleControl::DrawnOverTip(eng::vec3& where) {
  eng::ParticleSystem* stream = peeParticle.Get();
  eng::Collider* tip = wetTarget.Get();
  eng::Camera* cam = eng::Camera::Main(world());
  if (!stream || !tip || !cam || !tip->IsActiveAndEnabled() || particles_.empty()) return false;
  const eng::Bounds box = tip->bounds();
  // The limits start inverted, so the first projected corner replaces both of them.
  eng::vec2 low(1e9f), high(-1e9f);
  // The three bits of the index choose min or max per axis: corner 5 (binary 101) takes max x, min
  // y and max z. The eight projections together give the tip's rectangle on screen.
  for (int corner = 0; corner < 8; ++corner) {
    const eng::vec3 p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                      corner & 4 ? box.max.z : box.min.z);
    const eng::vec3 s = cam->WorldToScreenPoint(p);
    // A point at or behind the camera has no usable screen position, so a single such corner gives
    // up the test for this frame.
    if (s.z <= 0) return false;
    low = glm::min(low, eng::vec2(s));
    high = glm::max(high, eng::vec2(s));
  }
  const eng::vec3 right = cam->transform().right();
  const int count = stream->GetParticles(particles_.data(), static_cast<int>(particles_.size()));
  for (int i = 0; i < count; ++i) {
    const eng::Particle& drop = particles_[static_cast<size_t>(i)];
    // A fully transparent drop is not seen by the player and so must not count.
    if (drop.startColor.a == 0) continue;
    const eng::vec3 center = cam->WorldToScreenPoint(drop.position);
    if (center.z <= 0) continue;
    // The drop's radius in pixels: a point half its size along the camera's right axis is
    // projected too, and its distance from the centre is measured. Distant drops therefore get a
    // smaller radius.
    const float radius = glm::length(eng::vec2(cam->WorldToScreenPoint(drop.position + right * (drop.startSize / 2))) -
                                     eng::vec2(center));
    // Circle against rectangle: the clamp gives the rectangle's point nearest to the centre. For x
    // 100..140, y 200..260 and a centre at (150, 230) that is (140, 230), 10 pixels away, so a
    // radius of 10 or more touches. A centre inside gives distance 0.
    const eng::vec2 nearest = glm::clamp(eng::vec2(center), low, high);
    if (glm::length(nearest - eng::vec2(center)) <= radius) {
      where = tip->ClosestPoint(drop.position);
      return true;
    }
  }
  return false;
}

void PeeParticleControl::Update() {
  // The splash lasts as long as drops are still falling.
  if (eng::ParticleSystem* stream = peeParticle.Get(); stream && !stream->IsAlive())
    if (eng::Object* splash = drops.Get())
      if (auto* spray = splash->GetComponent<eng::ParticleSystem>(); spray && spray->isEmitting()) spray->Stop();
  eng::vec3 where;
  // The screen test runs only when no contact was reported, which saves the projections. `where`
  // is filled only when the test returns true.
  if (!isCollidingToTest && DrawnOverTip(where)) {
    isCollidingToTest = true;
    Splash(where);  // the stick drips where the stream meets it
  }
  if (!isCollidingToTest) {
    dryFor_ += eng::Time::DeltaTime();
    return;
  }
  // A wet frame adds its duration once, however many drops hit.
  PeeTime += eng::Time::DeltaTime();
  // The flag is used up here, so the next frame needs a new contact or overlap to count.
  isCollidingToTest = false;
  dryFor_ = 0;
  GameLoop::HapticContinuos(true);
  const double now = eng::Time::GameTime();
  // lastTick_ starts far in the past, so the first wet frame ticks at once; later ticks keep at
  // least hitClipInterval between them.
  if (hitClip && now - lastTick_ >= hitClipInterval) {
    lastTick_ = now;
    GameLoop::PlaySoundOneShot(hitClip, transform().position());
  }
}

// ---- hint -----------------------------------------------------------------------------------------

void PregTestScalePingPong::OnEnable() {
  // Taken before the first tween touches the scale, since both tweens below use it as their base.
  defaultScale = transform().localScale();
  AddEvent(Events::EventName::TouchEnd, Bind(&PregTestScalePingPong::StartTween, "StartTween"));
  AddEvent(Events::EventName::TouchBegin, Bind(&PregTestScalePingPong::EndTween, "EndTween"));
  StartTween(0);
}

void PregTestScalePingPong::StartTween(int32_t) {
  // The earlier tween is killed first so that two animations never drive the scale together. The
  // targets are absolute: a resting scale of 2 pulses between 2 and 2.2.
  tweener.Kill();
  tweener = eng::Tween::Scale(transform(), defaultScale * 1.1f, 0.5f).SetLoops(-1, eng::LoopType::Yoyo);
}

void PregTestScalePingPong::EndTween(int32_t) {
  tweener.Kill();
  // The tween aims at the stored scale, so the object comes back to its exact size from whatever
  // point of the pulse it was stopped at.
  tweener = eng::Tween::Scale(transform(), defaultScale, 0.25f);
}
