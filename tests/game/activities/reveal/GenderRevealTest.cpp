/*
 * Checks the gender-reveal activity in two layers: first the pure rules as tables of plain values,
 * then the shipped level, booted and played with a simulated finger. BootReveal must come before
 * the other helpers, because it fills the level, manager and balloon pointers they read. From
 * there a swipe throws a dart, the manager judges its contact, and the result is read from the hit
 * count, the progress bar and the confetti objects. The gender and the pause flag are static and
 * outlive a level, so the gender is set before a boot that depends on it, and pause is checked
 * after the level is gone.
 */
#include "game/activities/reveal/SLevelVIPGenderReveal.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "game/activities/ActivityRegistration.h"
#include "game/activities/reveal/BalloonProps.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "game/rewards/VIPScreen.h"
#include "platform/tween.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using S::Balloon;
using S::GenderRevealManager;

// The index must stay usable whatever the list holds: gender 2 with two bursts falls back to 1,
// the last, and a gender below zero lands on the first. An empty list gives -1, which is no valid
// index, so a caller has to test for it.
TEST(GenderRevealRules, TheBurstIsPickedByGenderAndAlwaysInsideTheList) {
  const struct {
    int gender, count, index;
  } cases[] = {
      {0, 4, 0}, {1, 4, 1},  // girl and boy by their own burst
      {0, 0, -1}, {1, 0, -1}, {2, 0, -1},  // no confetti at all
      {1, 1, 0},  // a boy with only one burst set gets that one
      {2, 1, 0}, {2, 2, 1},  // a surprise without surprise bursts ends on the last
      {2, 3, 2},  // one surprise burst
      {-3, 4, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Balloon::BurstIndex(c.gender, c.count), c.index) << "gender " << c.gender << " of " << c.count;
  // A surprise draws among the bursts after the girl's and the boy's, never past the last.
  std::set<int> drawn;
  // With an even draw among three bursts, the chance that one given burst is missing after 200
  // draws is (2/3)^200, far below anything a test run would meet.
  for (int i = 0; i < 200; ++i) drawn.insert(Balloon::BurstIndex(2, 5));
  // Comparing the whole set checks both directions: 0 and 1 are never drawn for a surprise, and 2,
  // 3 and 4 all are.
  EXPECT_EQ(drawn, (std::set<int>{2, 3, 4}));
}

TEST(GenderRevealRules, OnlyTheSideAwayFromTheBalloonsRightAxisCountsAHit) {
  // The sign of the offset from the ball along the right axis decides. The front contact has
  // offset (0, 0, -0.5), which gives -0.5 and counts; the back gives +0.5 and does not. Exactly at
  // the side the result is 0 and does not count, but a contact at the centre or a missing axis has
  // no angle at all, and those do count.
  const eng::vec3 ball(0, 1, 1), right(0, 0, 1);  // right axis pointing away from the thrower
  const struct {
    const char* what;
    eng::vec3 contact, right;
    bool counts;
  } cases[] = {
      {"front, facing the thrower", {0, 1, 0.5f}, right, true},
      {"back, where the right axis points", {0, 1, 1.5f}, right, false},
      {"exactly at the side (90 degrees)", {0.5f, 1, 1}, right, false},
      {"just in front of the side", {0.5f, 1, 0.99f}, right, true},
      {"at the centre", ball, right, true},
      {"no right axis", {0, 1, 1.5f}, {0, 0, 0}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GenderRevealManager::IsCountingSide(ball, c.contact, c.right), c.counts) << c.what;
}

TEST(GenderRevealRules, TheThrowPushesForwardByTheSwipeTimeAndSidewaysAgainstTheSwipe) {
  // Forward force is 50 divided by the swipe time: 50 / 0.5 = 100 and 50 / 0.25 = 200. The
  // sideways and upward parts are the swipe direction with its sign turned. A time of zero or less
  // is taken as 1/60 of a second, which gives 3000.
  GenderRevealManager manager;  // the defaults: 1, 1 and 50
  const struct {
    eng::vec2 direction;
    float seconds;
    eng::vec3 force;
  } cases[] = {
      {{0, 0}, 0.5f, {0, 0, 100}},
      {{0, 0}, 0.25f, {0, 0, 200}},  // a quicker swipe throws further
      {{0.2f, -0.3f}, 1, {-0.2f, 0.3f, 50}},
      {{0, 0}, 0, {0, 0, 50 * 60}},  // press and release in one frame: one frame's swipe, not infinity
      {{0, 0}, -1, {0, 0, 50 * 60}},
  };
  for (const auto& c : cases) {
    const eng::vec3 f = manager.ThrowForce(c.direction, c.seconds);
    EXPECT_NEAR(f.x, c.force.x, 1e-3f) << c.seconds;
    EXPECT_NEAR(f.y, c.force.y, 1e-3f) << c.seconds;
    // The tolerance is wider here because the values reach 3000, where dividing by a very short
    // time magnifies a tiny rounding difference.
    EXPECT_NEAR(f.z, c.force.z, 0.5f) << c.seconds;
  }
}

// The shipped gender-reveal level booted in the game scene, the darts thrown by swipes.
class GenderRevealTest : public StoryLevelFixture {
 protected:
  GenderRevealTest() { RegisterActivityComponents(); }

  // Being called from the test body and not from SetUp leaves room to set the gender first, and
  // lets the last test boot the gate level instead. The ASSERT macros need a function that returns
  // void, so the pointers are handed over through the fixture's fields.
  void BootReveal() {
    LevelBase* booted = Boot("SLevelVIPGenderReveal");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelVIPGenderReveal*>(booted);
    ASSERT_NE(level, nullptr);
    manager = level->genderRevealManager.Get();
    ASSERT_NE(manager, nullptr);
    balloon = manager->targetBalloon.Get();
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  eng::Object* Child(const char* path) {
    eng::Transform* t = level->transform().Find(path);
    // This is an EXPECT because the function returns a value; a wrong path is reported with its
    // name and yields null.
    EXPECT_NE(t, nullptr) << path;
    return t ? &t->object() : nullptr;
  }
  float Bar() { return ProgressBar::Instance.Get()->targetRatio; }
  /// Waits for a dart, swipes up from it and lets the dart fly for `flightSeconds`.
  void Throw(float flightSeconds = 0.8f) {
    // A throw uses up the waiting dart and the next one takes a while to appear, so repeated calls
    // have to wait for it before pressing.
    ASSERT_TRUE(StepUntil([this] { return manager->_currentSpawnedDart.Get() != nullptr; }, 2));
    const eng::vec2 from = OnScreen(Child("DartSpawn")->transform());
    pointer.Press(0, from);
    Step(3);
    // The length of the drag matters as well as its distance: the forward force falls as the swipe
    // time grows, so a slower drag here would make the dart fall short.
    pointer.Drag(0, from - eng::vec2(0, 600), 0.25f);
    StepUntil([this] { return pointer.IsIdle(); }, 2);
    pointer.Release(0);
    // A short flight time returns while the dart is still in the air, so that a test can catch the
    // moment of impact; the default is long enough for the hit to be counted on return.
    StepSeconds(flightSeconds);
  }
  // The names are joined in a fixed order, so two confetti objects active together give a string
  // such as GirlConfettiBoyConfetti, which equals no single expected name. With nothing shown the
  // result is empty.
  std::string ShownConfetti() {
    std::string shown;
    for (const char* name : {"GirlConfetti", "BoyConfetti", "SunConfetti", "RainbowConfetti"})
      if (Child((std::string("RevealBalloon/") + name).c_str())->activeSelf()) shown += name;
    return shown;
  }

  S::SLevelVIPGenderReveal* level = nullptr;
  GenderRevealManager* manager = nullptr;
  Balloon* balloon = nullptr;
};

TEST_F(GenderRevealTest, EachHitFillsAThirdOfTheBarAndTheThirdBurstsTheBalloonIntoTheBabysColourAndWins) {
  GameLoop::Gender = EGenderState::Girl;
  BootReveal();
  EXPECT_FLOAT_EQ(Bar(), 0);
  const float thirds[] = {1.0f / 3, 2.0f / 3};
  for (float third : thirds) {
    Throw();
    EXPECT_NEAR(Bar(), third, 1e-5f);
    EXPECT_FALSE(manager->hasBalloonExploded);
    EXPECT_TRUE(balloon->ball->activeSelf());
  }
  // The third dart is followed by polling. The manager's flag goes up first, and the balloon's own
  // flag follows within half a second; only then are the confetti, the ball and the rope in their
  // final state.
  Throw(0.1f);
  ASSERT_TRUE(StepUntil([this] { return manager->hasBalloonExploded; }, 1));
  EXPECT_EQ(manager->_hitCount, 3);
  ASSERT_TRUE(StepUntil([this] { return balloon->hasExploded; }, 0.5f));
  EXPECT_EQ(ShownConfetti(), "GirlConfetti");
  EXPECT_FALSE(balloon->ball->activeSelf());
  EXPECT_FALSE(balloon->attachedRope->activeSelf());
  EXPECT_FLOAT_EQ(Bar(), 1);

  // No dart waits or is made after the burst, and a swipe does nothing.
  const size_t made = manager->_spawnedDarts.size();
  EXPECT_EQ(manager->_currentSpawnedDart.Get(), nullptr);
  // The press and release repeat the gesture at the same spot, and the unchanged dart count shows
  // that neither the swipe nor the passing time made a new dart.
  pointer.Press(0, OnScreen(Child("DartSpawn")->transform()));
  StepSeconds(0.5f);
  pointer.Release(0);
  Step(2);
  EXPECT_EQ(manager->_spawnedDarts.size(), made);
  EXPECT_EQ(manager->_currentSpawnedDart.Get(), nullptr);

  // The result follows the end wait.
  EXPECT_FALSE(level->isCompleted);
  // The manager and its success screen may not exist yet, so the condition tests each pointer
  // before following it. The bound is the end wait plus one second of slack.
  ASSERT_TRUE(StepUntil([] { return UIManager::Instance && UIManager::Instance->success &&
                                    UIManager::Instance->success->object().activeInHierarchy(); },
                        S::SLevelVIPGenderReveal::kEndWait + 1));
}

TEST_F(GenderRevealTest, TheBurstShowsTheConfettiOfTheGenderDecidedEarlier) {
  const struct {
    EGenderState gender;
    std::set<std::string> shown;
  } cases[] = {
      {EGenderState::Girl, {"GirlConfetti"}},
      {EGenderState::Boy, {"BoyConfetti"}},
      {EGenderState::Strange, {"SunConfetti", "RainbowConfetti"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.gender));
    GameLoop::Gender = c.gender;
    // Each gender needs a fresh level, since a balloon bursts only once; the boot also replaces
    // the fixture's pointers with those of the new level.
    BootReveal();
    balloon->Explode();
    balloon->Explode();  // a second call does nothing
    ASSERT_TRUE(StepUntil([this] { return balloon->hasExploded; }, 1));
    // The set lists alternatives, not things shown together. A surprise may draw the sun or the
    // rainbow, but both at once would give SunConfettiRainbowConfetti, which is not in the set and
    // fails.
    EXPECT_EQ(c.shown.count(ShownConfetti()), 1u) << ShownConfetti();
  }
}

TEST_F(GenderRevealTest, AHitOnTheRightAxisSideOnlyWobblesTheBalloon) {
  BootReveal();
  // Turned round, the balloon's right axis points at the thrower.
  balloon->transform().SetEulerAngles({0, 90, 0});
  Step(2);
  const eng::vec3 rest = balloon->ball->transform().localScale();
  Throw(0.05f);
  // There is no hit to wait for, so the tween on the ball is the sign that the dart arrived.
  // Without this wait the zero hit count below would also pass while the dart was still flying.
  ASSERT_TRUE(StepUntil([this] { return eng::Tween::IsTweening(balloon->ball->transform()); }, 1))
      << "the dart reached the balloon";
  EXPECT_EQ(manager->_hitCount, 0);
  StepSeconds(0.1f);
  EXPECT_GT(glm::distance(balloon->ball->transform().localScale(), rest), 0.001f) << "it wobbles";
  // A tenth of a second of the punch has already gone by, so waiting its full length again ends
  // after it, when the scale must be back at the value taken before the throw.
  StepSeconds(GenderRevealManager::kPunchSeconds);
  EXPECT_LT(glm::distance(balloon->ball->transform().localScale(), rest), 1e-4f) << "and comes to rest";
  EXPECT_FLOAT_EQ(Bar(), 0);
}

TEST_F(GenderRevealTest, EveryCountingContactOfTheBalloonAddsAHitAndOtherObjectsAddNone) {
  BootReveal();
  const eng::vec3 centre = balloon->ball->transform().position();
  eng::Object* lawn = &level->transform().Find("Lawn")->object();
  // Contacts are built by hand and given straight to the manager, which makes the point of impact
  // exact and needs no dart in flight.
  auto contact = [](eng::Object* other, eng::vec3 point) {
    eng::Contact c;
    c.other = other;
    c.pointCount = 1;
    c.points[0].point = point;
    c.impulse = {0, 0, -0.5f};
    return c;
  };
  // The hits column is a running total, so the order of the rows matters. The points lie half a
  // unit along the balloon's own right axis, so the rows hold however the shipped balloon is
  // turned.
  const struct {
    const char* what;
    eng::Object* other;
    eng::vec3 point;
    int hits;
  } cases[] = {
      {"the lawn", lawn, centre - eng::vec3(0, 0, 0.5f), 0},
      {"the balloon's back", &balloon->object(), centre + balloon->transform().right() * 0.5f, 0},
      {"the balloon's front", &balloon->object(), centre - balloon->transform().right() * 0.5f, 1},
      {"the front again, as a bounce", &balloon->object(), centre - balloon->transform().right() * 0.5f, 2},
  };
  for (const auto& c : cases) {
    manager->OnDartCollision(contact(c.other, c.point));
    EXPECT_EQ(manager->_hitCount, c.hits) << c.what;
  }
  Step(2);
  EXPECT_NEAR(Bar(), 2.0f / 3, 1e-5f);
  EXPECT_FALSE(manager->hasBalloonExploded);
}

TEST_F(GenderRevealTest, ABalloonWithoutConfettiBurstsWithALogLineAndTheLevelStillEnds) {
  BootReveal();
  balloon->confetti.clear();
  // Starting one hit short of the burst means a single throw is enough.
  manager->_hitCount = GenderRevealManager::kHitsToBurst - 1;
  Throw(0.1f);
  ASSERT_TRUE(StepUntil([this] { return balloon->hasExploded; }, 1));
  EXPECT_EQ(LogCount("no confetti set"), 1);
  EXPECT_TRUE(StepUntil([this] { return level->isCompleted; }, S::SLevelVIPGenderReveal::kEndWait + 2));
}

TEST_F(GenderRevealTest, TheSettingsPanelStopsTheThrowsAndTheLevelLeavesNoHandlerOrPauseBehind) {
  BootReveal();
  ASSERT_TRUE(StepUntil([this] { return manager->_currentSpawnedDart.Get() != nullptr; }, 2));
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(GenderRevealManager::pause);
  // The waiting dart is remembered by identity: had it been thrown, the manager would hold null or
  // a different dart afterwards.
  eng::Object* waiting = manager->_currentSpawnedDart.Get();
  const eng::vec2 from = OnScreen(Child("DartSpawn")->transform());
  pointer.Press(0, from);
  Step(3);
  pointer.Release(0);
  Step(3);
  EXPECT_EQ(manager->_currentSpawnedDart.Get(), waiting) << "the dart was not thrown";
  SettingsController::SettingsClosed.Raise();
  EXPECT_FALSE(GenderRevealManager::pause);

  // Gone while the panel is open: its handlers go with it, and the next level does not start paused.
  SettingsController::SettingsOpened.Raise();
  world.Destroy(&level->object());
  Step(2);
  EXPECT_FALSE(GenderRevealManager::pause);
  // A handler left behind by the destroyed level would set the flag again here, so raising the
  // event is what exposes it.
  SettingsController::SettingsOpened.Raise();
  EXPECT_FALSE(GenderRevealManager::pause) << "no handler of the destroyed level is left";
  SettingsController::SettingsClosed.Raise();
  // Destroying the level has already cleared the flag, so it is set by hand to show that the
  // per-level reset clears it on its own.
  GenderRevealManager::pause = true;
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(GenderRevealManager::pause);
}

TEST_F(GenderRevealTest, SwitchedOffTheManagerTakesAwayEveryDartItMade) {
  BootReveal();
  Throw(0.05f);  // one in the air
  ASSERT_TRUE(StepUntil([this] { return manager->_currentSpawnedDart.Get() != nullptr; }, 2));  // one waiting
  ASSERT_EQ(manager->_spawnedDarts.size(), 2u);
  // This copy is needed because switching the manager off empties its own list. The references
  // turn null once their darts are destroyed, which is what the loop below checks.
  std::vector<eng::Ref<eng::Object>> made = manager->_spawnedDarts;
  manager->SetEnabled(false);
  EXPECT_TRUE(manager->_spawnedDarts.empty());
  StepSeconds(0.5f);
  for (const eng::Ref<eng::Object>& dart : made) EXPECT_EQ(dart.Get(), nullptr);
  // Searching the whole world also finds a dart that was never entered in the list.
  EXPECT_EQ(world.FindComponent<S::Dart>(), nullptr);
}

TEST_F(GenderRevealTest, TheGatesWatchedOfferLeadsToTheRevealWhichPaysTheVipReward) {
  LevelBase* gate = Boot("SLevelVIPGenderRevealCutScene");
  ASSERT_NE(gate, nullptr);
  ASSERT_TRUE(gate->isCutscene);
  // The gate may be destroyed while the test waits, so it is watched through a reference that
  // turns null and not through the raw pointer.
  eng::Ref<LevelBase> gateAlive(gate);
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    onReward(true);
    onClose(true);
  });
  ASSERT_TRUE(StepUntil([] { return VIPScreen::isVIPScreenEnabled(); }, 3));
  StepSeconds(3);
  ASSERT_TRUE(gateAlive.Get() && !gateAlive->isKilled) << "the gate holds while the offer is open";
  ASSERT_TRUE(TapUi("VipGetItButton"));
  ASSERT_TRUE(StepUntil([&] { return !gateAlive.Get() || gateAlive->isKilled; }, 2));
  EXPECT_TRUE(GameLoop::VipRewardWaiting);
  // Watching the offer only marks the reward as waiting. The coins stay at 0 until the reveal has
  // been played, when they become 1000 and the mark is cleared.
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);

  ASSERT_TRUE(StepUntil([this] { return world.FindComponent<S::SLevelVIPGenderReveal>() != nullptr; }, 5));
  level = world.FindComponent<S::SLevelVIPGenderReveal>();
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(Script("SLevelVIPGenderReveal"), level);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(GameLoop::CurrentCoin(), 1000);
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
}

}  // namespace
}  // namespace cradle::test
