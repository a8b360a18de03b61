/*
 * Polls the belly's paint coverage and turns changes in it into the picture's scale, position and
 * tilt. Coverage feeds Update, which compares the result with prevDiff, hides the picture by zero
 * scale or grows it, and then steers it towards GoalPose. OnCreate has to come first, because the
 * wake-up pose and first coverage it stores are the baseline for both. OnEnable settles on a
 * result from 0 to 2 and shares it through GameLoop::Gender and the question's correctAnswer.
 */
#include "game/story/instruments/UltrasoundCam.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/story/choices/QuestionButtons.h"
#include "game/story/levels/StorySteps.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/prefs.h"

void UltrasoundCam::Reflect(eng::Fields& f) {
  f("target", target);
  f("boyObj", boyObj);
  f("girlObj", girlObj);
  f("noneObj", noneObj);
}

UltrasoundCam::Pose UltrasoundCam::GoalPose(eng::vec3 defaultPosition, eng::vec3 defaultEuler, eng::vec3 d) {
  const float length = glm::length(d);
  // The offset's axes are remapped: x moves the picture along y, y along z, and z along minus x.
  // An offset of (0.1, 0, 0) shifts it by (0, 0.05, 0) and changes the x angle by -18 degrees.
  if (!(length > kNearRadius)) {
    return {defaultPosition + eng::vec3(-0.5f * d.z, 0.5f * d.x, 0.5f * d.y), defaultEuler - 180.0f * d};
  }
  // An offset of (0.4, 0, 0) splits into c = (0.3, 0, 0) and over = (0.1, 0, 0): a shift of 1
  // along y, with the tilt held at -54 degrees.
  const eng::vec3 c = d * (kNearRadius / length);
  const eng::vec3 over = d - c;
  return {defaultPosition + 10.0f * eng::vec3(-over.z, over.x, over.y), defaultEuler - 180.0f * c};
}

eng::vec3 UltrasoundCam::Coverage() {
  if (!bellyChannelCounter)
    if (GameLoop* loop = GameLoop::Find()) bellyChannelCounter = loop->bellyChannelCounter;
  eng::Object* holder = bellyChannelCounter.Get();
  eng::ChannelCounter* counter = holder ? holder->GetComponent<eng::ChannelCounter>() : nullptr;
  if (!counter) return prevDiff;  // nothing to watch: no change
  return {counter->RedRatio(), counter->Ratio(eng::PaintChannel::Green), counter->BlueRatio()};
}

void UltrasoundCam::OnCreate() {
  defaultEuler = transform().eulerAngles();
  defaultPosition = transform().position();
  defaultScale = {1, 1, 1};
  if (GameLoop* loop = GameLoop::Find()) bellyChannelCounter = loop->bellyChannelCounter;
  prevDiff = Coverage();
}

void UltrasoundCam::OnEnable() {
  int32_t gender = GameRandom::RangeInclusive(0, 2);
  // A game continued from a later level keeps the sex decided before.
  if (eng::Prefs::GetInt(GameLoop::kKeyContinueFrom) > 0) gender = static_cast<int32_t>(GameLoop::Gender);
  if (QuestionButtons* question = QuestionButtons::Instance.Get()) question->correctAnswer = gender;
  else ENG_LOG_INFO("UltrasoundCam: no QuestionButtons in the scene; the answer is not set");
  GameLoop::Gender = static_cast<EGenderState>(gender);
  if (eng::Object* girl = girlObj.Get()) girl->SetActive(gender == 0);
  if (eng::Object* boy = boyObj.Get()) boy->SetActive(gender == 1);
  if (eng::Object* none = noneObj.Get()) none->SetActive(gender == 2);
  eng::Transform* center = StorySteps::BellyPoint("BellyCenter");
  centerPoint = center ? &center->object() : nullptr;
}

void UltrasoundCam::OnDisable() { transform().SetLocalScale({0, 0, 0}); }

void UltrasoundCam::Update() {
  const eng::vec3 coverage = Coverage();
  const float change = glm::length(coverage - prevDiff);
  // Stored before the early returns, so that paint changes made with no finger down do not count
  // as a jump on the next touch.
  prevDiff = coverage;
  const float now = static_cast<float>(eng::Time::GameTime());
  if (!eng::Input::PointerHeld()) {
    transform().SetLocalScale({0, 0, 0});
    return;
  }
  if (change < kCoverageChange && now - lastCheck > kStillSeconds) {
    transform().SetLocalScale({0, 0, 0});
    return;
  }
  if (change >= kCoverageChange) lastCheck = now;
  const float dt = eng::Time::DeltaTime();
  transform().SetLocalScale(glm::min(transform().localScale() + eng::vec3(kGrowRate * dt), defaultScale));

  eng::Object* probe = target.Get();
  eng::Object* center = centerPoint.Get();
  if (!probe || !center) return;
  const Pose goal = GoalPose(defaultPosition, defaultEuler, probe->transform().position() - center->transform().position());
  const eng::vec3 position = transform().position();
  // At 60 frames a second this covers half of the remaining way per frame; the cap at 1 keeps
  // frames longer than 1/30 s from overshooting the goal.
  transform().SetPosition(position + (goal.position - position) * std::min(30.0f * dt, 1.0f));
  transform().SetEulerAngles(goal.euler);
}
