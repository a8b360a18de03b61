/*
 * Runs an activity level against a fake manager and checks what comes out as bar ratio, win or
 * loss events, coins and the level's own end. The fixture records events as text and builds the
 * level inactive, so rules and manager are in place before Start launches the routine. That
 * routine reads the manager's ratio and failure flag through the lambda, so a test steers the
 * level just by setting those two fields and stepping time. After the end the level object may be
 * gone, which is why the tests check its handle.
 */
#include "game/activities/ActivityLevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

// Stands in for an activity manager: the test sets what the level reads.
class FakeManager : public eng::Component {
 public:
  float completeRatio = 0;
  // Read together with the ratio: the level counts as complete from a ratio of 1 up, and as failed
  // when this is set.
  bool hasFailed = false;
};

class TestActivityLevel : public S::ActivityLevel {
 public:
  S::ActivityRules rules;
  eng::Ref<FakeManager> manager;
  void Start() override {
    StartRoutine(RunActivity(rules, manager, "manager", [this] {
      // The handle is resolved again for each reading, so an unset manager yields ratio 0, not
      // complete and not failed instead of a null access.
      const FakeManager* m = manager.Get();
      const float ratio = m ? m->completeRatio : 0.0f;
      return S::ActivityReading{ratio, ratio >= 1, m && m->hasFailed};
    }));
  }
};

class ActivityLevelTest : public ActivityFixture {
 protected:
  ActivityLevelTest() {
    bar = world.CreateObject("Bar")->AddComponent<ProgressBar>();
    // Each event is stored as "Name:value", so a win of level 4 becomes "PlayerWin:4" and an event
    // raised twice would show as two entries.
    for (auto n : {Events::EventName::PlayerWin, Events::EventName::PlayerLost})
      Events::AddEvent(n, Events::Action::Make(this, static_cast<int>(n), [this, n](int32_t v) {
                         results.push_back(std::string(Events::NameOf(n)) + ":" + std::to_string(v));
                       }));
  }

  TestActivityLevel* MakeLevel(S::ActivityRules rules, bool withManager = true) {
    eng::Object* o = world.CreateObject("Activity");
    // Kept inactive while it is filled in, because Start copies the rules and the manager into the
    // routine.
    o->SetActive(false);
    TestActivityLevel* made = o->AddComponent<TestActivityLevel>();
    level = made;
    made->rules = rules;
    // This number comes back in the event value and in the coin reward.
    made->level = 4;
    if (withManager) {
      manager = o->AddComponent<FakeManager>();
      made->manager = manager;
    }
    o->SetActive(true);
    return made;
  }

  ProgressBar* bar = nullptr;
  // The level destroys itself at its kill: reach it (and its manager) only through handles.
  eng::Ref<TestActivityLevel> level;
  eng::Ref<FakeManager> manager;
  std::vector<std::string> results;
};

TEST_F(ActivityLevelTest, TheBarFollowsTheManagerFromBeginToEnd) {
  MakeLevel({});
  Step(2);
  EXPECT_FALSE(LevelBase::IsLevelPlayable) << "begin waits a quarter second after init";
  StepSeconds(S::ActivityLevel::kBeginDelay);
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
  EXPECT_EQ(bar->targetRatio, 0.0f);
  // 0.99 is the edge case: just below 1 the level must still be running.
  for (float ratio : {0.1f, 0.45f, 0.99f}) {
    manager->completeRatio = ratio;
    Step(2);
    EXPECT_EQ(bar->targetRatio, ratio);
  }
  EXPECT_FALSE(level->isCompleted);
}

// What differs between activity levels: what ends the activity, the end wait, whether the manager is
// switched off.
struct EndCase {
  const char* name;
  bool fails;
  float endWait;
  bool switchManagerOff;
};

class ActivityEndTest : public ActivityLevelTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ActivityEndTest, TheResultComesAfterTheEndWait) {
  const EndCase c = GetParam();
  S::ActivityRules rules;
  rules.endWait = c.endWait;
  rules.switchManagerOff = c.switchManagerOff;
  MakeLevel(rules);
  // Longer than the begin delay, so the activity is already being read when the ratio changes.
  StepSeconds(0.5f);
  manager->completeRatio = 0.4f;
  Step(2);
  if (c.fails)
    manager->hasFailed = true;
  else
    manager->completeRatio = 1;
  Step(2);

  EXPECT_EQ(manager->Enabled(), !c.switchManagerOff);
  EXPECT_EQ(bar->targetRatio, c.fails ? 0.4f : 1.0f) << "a loss leaves the bar where it was";
  // The two steps bracket the end: with a wait of 3 s the checks fall at about 2.9 s, nothing yet,
  // and 3.1 s, result there.
  StepSeconds(c.endWait - 0.1f);
  EXPECT_FALSE(level->isCompleted);
  EXPECT_TRUE(results.empty());
  StepSeconds(0.2f);
  EXPECT_EQ(results, std::vector<std::string>{c.fails ? "PlayerLost:4" : "PlayerWin:4"});
  // A win of level 4 pays 4 * 150 + 300 = 900 coins, a loss pays none.
  EXPECT_EQ(GameLoop::CurrentCoin(), c.fails ? 0 : 4 * 150 + 300);
  EXPECT_FALSE(level) << "without a result screen the level is killed, and so destroyed, at once";
}

INSTANTIATE_TEST_SUITE_P(Rules, ActivityEndTest,
                         testing::Values(EndCase{"WinAfterThreeSeconds", false, 3, true},
                                         EndCase{"WinAfterAQuarter", false, 0.25f, false},
                                         EndCase{"LossAfterOneSecond", true, 1, true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(ActivityLevelTest, AManagerDoneOnTheFirstFrameEndsAfterOnlyTheEndWait) {
  S::ActivityRules rules;
  rules.endWait = 1;
  MakeLevel(rules);
  manager->completeRatio = 1;
  // Begin delay and end wait make 1.25 s together; the checks fall at 1.15 s and 1.35 s.
  StepSeconds(S::ActivityLevel::kBeginDelay + 0.9f);
  EXPECT_TRUE(results.empty());
  StepSeconds(0.2f);
  EXPECT_EQ(results, std::vector<std::string>{"PlayerWin:4"});
}

TEST_F(ActivityLevelTest, TheKillWaitsForTheResultScreensNext) {
  // With a UIManager in the scene the completed level stays alive until Next is called.
  auto* ui = world.CreateObject("Flow")->AddComponent<UIManager>();
  Step();
  S::ActivityRules rules;
  rules.endWait = 0.25f;
  MakeLevel(rules);
  manager->completeRatio = 1;
  StepSeconds(1);
  ASSERT_TRUE(level->isCompleted);
  StepSeconds(1);
  EXPECT_FALSE(level->IsKilled());
  ui->Next();
  Step(2);
  EXPECT_FALSE(level) << "killed and destroyed after Next";
}

TEST_F(ActivityLevelTest, WithoutItsManagerTheLevelSaysSoAndKeepsRunning) {
  MakeLevel({}, false);
  // Many frames pass here, so a count of 1 shows that the message is not repeated per frame.
  StepSeconds(5);
  EXPECT_EQ(LogCount("Activity: no manager set on the level"), 1);
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
  EXPECT_FALSE(level->isCompleted);
}

}  // namespace
}  // namespace cradle::test
