/*
 * Checks the balloon manager's throw arithmetic on its own, then plays the balloon level with
 * swipes. BootBalloons starts the level and waits until it is playable; ThrowAt waits for a dart
 * and swipes it toward a balloon, whose burst moves the progress bar up by a third. Contacts are
 * also handed to the manager directly, so the front and back rules can be tested without aiming.
 * The static pause flag outlives the level, which is why the last test checks it again after the
 * level is destroyed.
 */
#include "game/activities/party/SLevelBirthDayBalloons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/activities/ActivityRegistration.h"
#include "game/activities/reveal/BalloonProps.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using S::Balloon;
using S::BirthDayBalloonManager;

TEST(BirthDayBalloonRules, TheThrowFollowsTheSwipeAndAQuickerSwipeThrowsFurther) {
  BirthDayBalloonManager manager;  // the defaults: 1 and 50
  // Sideways and upward force is the swipe in pixels divided by its time, and the forward part is
  // 50 divided by the same time. 500 pixels in 0.5 s gives 1000 up and 100 forward; in 0.25 s both
  // double. A time of zero or less counts as one frame of 1/60 s, giving 50 * 60 = 3000 forward.
  const struct {
    const char* what;
    eng::vec2 from, to;
    float seconds;
    eng::vec3 force;
  } cases[] = {
      {"straight up, half a second", {600, 200}, {600, 700}, 0.5f, {0, 1000, 100}},
      {"the same swipe twice as quick", {600, 200}, {600, 700}, 0.25f, {0, 2000, 200}},
      {"to the left", {600, 200}, {400, 200}, 1, {-200, 0, 50}},
      {"press and release in one frame: one frame's swipe, not infinity", {0, 0}, {0, 0}, 0, {0, 0, 50 * 60}},
      {"a clock that went back", {0, 0}, {0, 0}, -1, {0, 0, 50 * 60}},
  };
  for (const auto& c : cases) {
    const eng::vec3 f = manager.ThrowForce(c.from, c.to, c.seconds);
    EXPECT_NEAR(f.x, c.force.x, 1e-2f) << c.what;
    EXPECT_NEAR(f.y, c.force.y, 1e-2f) << c.what;
    EXPECT_NEAR(f.z, c.force.z, 0.5f) << c.what;
  }
  EXPECT_FLOAT_EQ(manager.completeRatio(), 1) << "a level without balloons has nothing left to do";
}

// The shipped balloon level booted in the game scene, the darts thrown by swipes.
class BirthDayBalloonsTest : public StoryLevelFixture {
 protected:
  BirthDayBalloonsTest() { RegisterActivityComponents(); }

  void BootBalloons() {
    LevelBase* booted = Boot("SLevelBirthDayBalloons");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelBirthDayBalloons*>(booted);
    ASSERT_NE(level, nullptr);
    manager = level->birthDayBalloonsManager.Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->targetBalloons.size(), 3u);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  Balloon* BalloonAt(size_t i) { return manager->targetBalloons[i].Get(); }
  float Bar() { return ProgressBar::Instance.Get()->targetRatio; }
  /// Waits for a dart and swipes from it toward the ball of `target`, then lets the dart fly.
  void ThrowAt(Balloon* target, float flightSeconds = 1.0f) {
    ASSERT_TRUE(StepUntil([this] { return manager->_currentSpawnedDart.Get() != nullptr; }, 2));
    const eng::vec2 from = OnScreen(manager->dartSpawnLocation->transform());
    const eng::vec2 to = OnScreen(target->ball->transform());
    pointer.Press(0, from);
    Step(3);
    pointer.Drag(0, to, 0.25f);
    // The drag plays out over the stepped frames, so the release waits until the pointer is idle;
    // lifting earlier would cut the swipe short.
    StepUntil([this] { return pointer.IsIdle(); }, 2);
    pointer.Release(0);
    StepSeconds(flightSeconds);
  }
  // Builds a contact with a single point by hand, so a test can pick the exact object and spot
  // that were hit.
  static eng::Contact ContactWith(eng::Object* other, eng::vec3 point) {
    eng::Contact c;
    c.other = other;
    c.pointCount = 1;
    c.points[0].point = point;
    c.impulse = {0, 0, -0.5f};
    return c;
  }

  S::SLevelBirthDayBalloons* level = nullptr;
  BirthDayBalloonManager* manager = nullptr;
};

TEST_F(BirthDayBalloonsTest, ASwipeTowardEachBalloonBurstsItAndTheLastBurstWins) {
  BootBalloons();
  EXPECT_FLOAT_EQ(Bar(), 0);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ThrowAt(BalloonAt(i));
    ASSERT_TRUE(StepUntil([&] { return BalloonAt(i)->hasExploded; }, 1)) << "the dart reached balloon " << i;
    for (size_t j = i + 1; j < 3; ++j) EXPECT_FALSE(BalloonAt(j)->hasExploded) << "only the one aimed at";
    Step(2);
    EXPECT_NEAR(Bar(), static_cast<float>(i + 1) / 3, 1e-5f);
  }
  // Switched off at the end: every dart it made goes.
  StepSeconds(0.2f);
  EXPECT_TRUE(manager->_spawnedDarts.empty());
  EXPECT_EQ(world.FindComponent<S::Dart>(), nullptr);
  // The success screen comes after the level's end wait, so the limit is that wait plus two
  // seconds of slack.
  ASSERT_TRUE(StepUntil([] { return UIManager::Instance && UIManager::Instance->success &&
                                    UIManager::Instance->success->object().activeInHierarchy(); },
                        S::SLevelBirthDayBalloons::kEndWait + 2));
}

TEST_F(BirthDayBalloonsTest, OnlyAFrontContactWithABalloonOfTheSameNameBurstsIt) {
  BootBalloons();
  Balloon* first = BalloonAt(0);
  Balloon* second = BalloonAt(1);
  const eng::vec3 centre = first->ball->transform().position();
  const eng::vec3 right = first->transform().right();
  eng::Object* sofa = &level->transform().Find("PartyRoom/Sofa")->object();
  // The cases share one balloon, so the one that bursts it has to come last; a burst balloon could
  // no longer show that a contact was turned down. The sofa case uses the same point as the
  // bursting case, so the object hit is the one difference between them.
  const struct {
    const char* what;
    eng::Object* other;
    eng::vec3 point;
    bool firstBurst;
  } cases[] = {
      {"the sofa", sofa, centre - right * 0.3f, false},
      {"the balloon's back, where its right axis points", &first->object(), centre + right * 0.3f, false},
      {"the balloon's front", &first->object(), centre - right * 0.3f, true},
  };
  for (const auto& c : cases) {
    manager->OnDartCollision(ContactWith(c.other, c.point));
    StepSeconds(0.3f);
    EXPECT_EQ(first->hasExploded, c.firstBurst) << c.what;
    EXPECT_FALSE(second->hasExploded) << c.what;
  }
  EXPECT_NEAR(Bar(), 1.0f / 3, 1e-5f);
}

TEST_F(BirthDayBalloonsTest, TheSettingsPanelStopsTheThrowsAndTheLevelLeavesNoHandlerOrPauseBehind) {
  BootBalloons();
  ASSERT_TRUE(StepUntil([this] { return manager->_currentSpawnedDart.Get() != nullptr; }, 2));
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BirthDayBalloonManager::pause);
  // Remembering this dart lets the check below tell it apart from a fresh one spawned after a
  // throw.
  eng::Object* waiting = manager->_currentSpawnedDart.Get();
  const eng::vec2 from = OnScreen(manager->dartSpawnLocation->transform());
  pointer.Press(0, from);
  Step(3);
  pointer.Drag(0, from + eng::vec2(0, 500), 0.2f);
  StepUntil([this] { return pointer.IsIdle(); }, 2);
  pointer.Release(0);
  Step(3);
  EXPECT_EQ(manager->_currentSpawnedDart.Get(), waiting) << "the dart was not thrown";
  SettingsController::SettingsClosed.Raise();
  EXPECT_FALSE(BirthDayBalloonManager::pause);

  // Gone while the panel is open: its handlers go with it, and the next level does not start paused.
  SettingsController::SettingsOpened.Raise();
  world.Destroy(&level->object());
  Step(2);
  EXPECT_FALSE(BirthDayBalloonManager::pause);
  // With the level gone, raising the event again must not set the flag; if it did, one of its
  // handlers would still be registered.
  SettingsController::SettingsOpened.Raise();
  EXPECT_FALSE(BirthDayBalloonManager::pause) << "no handler of the destroyed level is left";
  SettingsController::SettingsClosed.Raise();
  // Set by hand to show that the per-level reset clears the flag too, with no level being
  // destroyed at that moment.
  BirthDayBalloonManager::pause = true;
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(BirthDayBalloonManager::pause);
}

}  // namespace
}  // namespace cradle::test
