/*
 * Plays whole games with the level sequencer in a headless world, using fixture content, scripted
 * touches and stepped frames, and checks the outcome in the sequencer's statics, the preferences,
 * bus events and publisher records. The usual path is StartGame, which stores the progress and
 * loads the scene, then WaitForLevel and WinLiveLevel, which step frames until a condition holds
 * or a timeout ends the wait. The statics outlive a scene load, so a second load inside one test
 * continues from what the first one left. Tests that need a new process therefore reset those
 * statics by hand.
 */
#include "game/core/GameLoop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/core/levels/TapDotLevel.h"
#include "game/toolkit/TouchController.h"
#include "platform/audio.h"
#include "platform/haptics.h"
#include "platform/engine/World.h"
#include "support/AllocationCounter.h"
#include "support/KillingVfs.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

using Kind = Marlin::AnalyticsRecord::Kind;

class GameLoopTest : public CoreFixture {
 protected:
  /// Saves `currentLevel` as the progress and loads the game scene of fixture set `set`.
  void StartGame(const std::string& set, int32_t currentLevel = 0) {
    // Has to come before the load: the new sequencer takes over the saved progress while the scene
    // loads, and tests compare GameLoop::CurrentLevel right after this call without stepping a
    // frame.
    eng::Prefs::SetInt("CurrentLevel", currentLevel);
    UseContent(set);
    // A failed ASSERT leaves only this helper, not the test that called it. The same holds for
    // WinLiveLevel, so the checks after such a call still run.
    ASSERT_TRUE(world.LoadSceneNow(1));
  }
  // Looked up anew at each call, because a reload replaces the sequencer and a pointer kept from
  // before would refer to a destroyed component.
  GameLoop* Loop() { return GameLoop::Find(); }
  /// The level in play (shown and enabled), or null.
  LevelBase* Live() { return world.FindComponent<LevelBase>(); }
  std::string LiveName() {
    LevelBase* l = Live();
    return l ? l->object().name() : "";
  }
  /// Waits until a level whose name starts with `name` is live.
  bool WaitForLevel(const std::string& name, float timeout = 5) {
    // rfind with start 0 can match only at the beginning, so this is a prefix test. Without a live
    // level the name is empty and matches no non-empty prefix.
    return StepUntil([&] { return LiveName().rfind(name, 0) == 0; }, timeout);
  }
  /// Waits for the live level to begin play, taps the middle of the screen and waits for its kill.
  void WinLiveLevel() {
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5)) << "level " << LiveName() << " never began";
    // A Ref rather than a plain pointer, since the level can be destroyed while frames are
    // stepped. A Ref that has become null counts as killed in the wait below.
    eng::Ref<LevelBase> level = Live();
    // Half of the 1242 by 2688 screen that ResetProcessState sets; a change of that size has to be
    // followed here.
    pointer.Tap(0, {621, 1344});
    ASSERT_TRUE(StepUntil([&] { return !level || level->isKilled; }, 5)) << "level was not killed";
    // The sequencer may have moved on by the end of this frame: the lifecycle test already finds
    // LevelInit of the following level when this helper returns.
    Step();
  }
  /// Records bus events by name and value.
  void Record(std::initializer_list<Events::EventName> names) {
    // The handler copies n, because the loop variable is gone by the time an event is raised.
    for (Events::EventName n : names)
      Events::AddEvent(n, Events::Action::Make(this, static_cast<int>(n), [this, n](int32_t v) {
                         events.push_back(std::string(Events::NameOf(n)) + ":" + std::to_string(v));
                       }));
  }
  std::vector<std::string> events;
};

std::vector<std::string> Names(const std::vector<LevelBase*>& list) {
  std::vector<std::string> out;
  for (LevelBase* l : list) out.push_back(l->object().name());
  return out;
}

// The length is what the tests depend on: a 1 s clip must have ended after 1.5 s of stepping, and
// a looping 5 s clip must still be running when a reload is meant to stop it.
std::shared_ptr<eng::AudioClip> TestClip(float seconds) {
  auto clip = std::make_shared<eng::AudioClip>();
  clip->name = "beep";
  clip->samples.assign(static_cast<size_t>(clip->sampleRate * seconds), 0.25f);
  return clip;
}

TEST_F(GameLoopTest, SortIsStableByAscendingSortOrder) {
  StartGame("sorted");
  ASSERT_NE(Loop(), nullptr);
  // Loaded as 5, 1, 5, 3 (file-name order): the two 5s keep that order.
  EXPECT_EQ(Names(Loop()->LevelList), (std::vector<std::string>{"B_one", "D_three", "A_first5", "C_second5"}));
  EXPECT_EQ(GameLoop::PlayableCount, 4);
}

// Progress counts playable levels only, and laps follow from dividing it by three. For 4 that is
// lap 1, position 1: list index 2, because the cutscene at index 1 is passed and counted, with
// look 1 and shown level 5. For 9 the lap is 3 and the look is back at 0.
TEST_F(GameLoopTest, SavedProgressPicksTheListEntryCutsceneCountAndMotherLook) {
  // List [P0, C, P1, P2]: three playable.
  struct Case {
    int32_t currentLevel;
    int32_t cutsceneCount;
    int32_t firstIndex;
    int32_t setMama;
    int32_t shownLevel;
  } cases[] = {
      {0, 0, 0, 0, 1}, {1, 1, 2, 0, 2}, {2, 1, 3, 0, 3}, {4, 1, 2, 1, 5}, {6, 0, 0, 2, 7}, {9, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("CurrentLevel " + std::to_string(c.currentLevel));
    StartGame("cutscene", c.currentLevel);
    EXPECT_EQ(GameLoop::PlayableCount, 3);
    EXPECT_EQ(GameLoop::CurrentLevel, c.currentLevel);
    EXPECT_EQ(Loop()->cutsceneCount, c.cutsceneCount);
    EXPECT_EQ(GameLoop::SETMAMA, c.setMama);
    // The wait allows 2 s because the first level of a process can come only after a one-second
    // pause.
    ASSERT_TRUE(StepUntil([&] { return Live() != nullptr; }, 2));
    EXPECT_EQ(Loop()->lastLoadedLevel, c.firstIndex);
    EXPECT_EQ(Live()->level, c.shownLevel);
  }
}

// The new progress is the start of the saved lap plus the entry's position among the playable
// levels. L3_P2 from 4 gives 3 + 2 = 5, and L0_P0 from 5 gives 3 + 0 = 3. A cutscene takes the
// position of the playable level after it, so L1_C from 7 stays at 6 + 1 = 7.
TEST_F(GameLoopTest, ANamedStartTemplateIsALevelJumpWithinTheSavedLap) {
  // List [P0, C, P1, P2]: three playable. A cutscene start shows the cutscene itself, which no level
  // number reaches; a later lap stays that lap.
  struct Case {
    const char* start;
    int32_t saved;
    int32_t currentLevel;
    int32_t firstIndex;
    int32_t setMama;
  } cases[] = {
      {"L0_P0", 0, 0, 0, 0}, {"L1_C", 0, 1, 1, 0}, {"L2_P1", 0, 1, 2, 0}, {"L3_P2", 0, 2, 3, 0},
      {"L0_P0", 5, 3, 0, 1}, {"L1_C", 7, 7, 1, 2},  {"L3_P2", 4, 5, 3, 1},
      {"Missing", 4, 4, 2, 1},  // an unknown name leaves the saved progress as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " from CurrentLevel " + std::to_string(c.saved));
    // Starts above 1 so that a jump, which sets the attempts back to 1, can be told from the
    // unknown name, which leaves 3.
    eng::Prefs::SetInt("CurrentLevelAttemptCount", 3);
    GameLoop::StartTemplate = c.start;
    StartGame("cutscene", c.saved);
    EXPECT_TRUE(GameLoop::StartTemplate.empty()) << "the request is used once";
    EXPECT_EQ(GameLoop::CurrentLevel, c.currentLevel);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), c.currentLevel);
    const bool jumped = std::string(c.start) != "Missing";
    EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, jumped ? 1 : 3);
    EXPECT_EQ(GameLoop::SETMAMA, c.setMama);
    ASSERT_TRUE(StepUntil([&] { return Live() != nullptr; }, 2));
    EXPECT_EQ(Loop()->lastLoadedLevel, c.firstIndex);
    EXPECT_EQ(Live()->level, c.currentLevel + 1);
  }
  EXPECT_EQ(LogCount("no level template named \"Missing\""), 1);
}

TEST_F(GameLoopTest, AStartAtACutscenePlaysOnToTheNextPlayableLevelWithTheSameNumber) {
  GameLoop::StartTemplate = "L1_C";
  StartGame("cutscene", 0);
  ASSERT_TRUE(WaitForLevel("L1_C", 2));
  // No tap is needed, as the cutscene ends by itself. Both entries show level 2 because the
  // progress stays at 1 between them.
  ASSERT_TRUE(WaitForLevel("L2_P1", 5));
  EXPECT_EQ(Live()->level, 2);
  EXPECT_EQ(GameLoop::CurrentLevel, 1) << "a cutscene is not a completed level";
}

TEST_F(GameLoopTest, FreshInstallStartsAtTheFirstLevelWithOneAttempt) {
  // StartGame is avoided here because it would store a CurrentLevel, and this case needs a store
  // without one.
  UseContent("cutscene");
  ASSERT_TRUE(world.LoadSceneNow(1));
  EXPECT_EQ(GameLoop::CurrentLevel, 0);
  EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 1);

  // A damaged store (negative progress, no attempts) starts over with a message.
  eng::Prefs::SetInt("CurrentLevel", -3);
  eng::Prefs::SetInt("CurrentLevelAttemptCount", 0);
  ASSERT_TRUE(world.LoadSceneNow(1));
  EXPECT_EQ(GameLoop::CurrentLevel, 0);
  EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 1);
  EXPECT_EQ(GameLoop::SETMAMA, 0);
  EXPECT_EQ(LogCount("stored \"CurrentLevel\" is -3"), 1);
}

TEST_F(GameLoopTest, CompletedLevelCountsProgressButACutsceneDoesNot) {
  StartGame("cutscene", 0);
  ASSERT_TRUE(WaitForLevel("L0_P0"));
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 0);  // the running level's fallback
  WinLiveLevel();
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  // The progress is stored at the win and not when the next playable level begins, so it is
  // already in place while the cutscene runs.
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 1);
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount", -1), 1);

  // The cutscene shows the next level number and kills itself without a level end.
  ASSERT_TRUE(WaitForLevel("L1_C"));
  EXPECT_EQ(Live()->level, 2);
  EXPECT_FALSE(LevelBase::IsLevelSkippable);
  EXPECT_FALSE(LevelBase::IsLevelPlayable);
  ASSERT_TRUE(WaitForLevel("L2_P1"));
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  EXPECT_EQ(Live()->level, 2);
  // Skipping is allowed only some time after the level has appeared, so the flag is waited for
  // instead of being read at once.
  EXPECT_TRUE(StepUntil([] { return LevelBase::IsLevelSkippable; }, 1));
}

// Winning at progress 2 gives 3, which is position 0 of lap 1: the first entry again, with look 1
// and shown level 4.
TEST_F(GameLoopTest, WalkingPastTheLastEntryReloadsIntoTheNextLap) {
  StartGame("cutscene", 2);  // P2, the last entry
  ASSERT_TRUE(WaitForLevel("L3_P2"));
  const eng::Object* firstCamera = GameLoop::MainCamera.Get();
  WinLiveLevel();
  ASSERT_TRUE(WaitForLevel("L0_P0"));
  EXPECT_NE(GameLoop::MainCamera.Get(), firstCamera);  // a new scene
  EXPECT_EQ(GameLoop::CurrentLevel, 3);
  EXPECT_EQ(GameLoop::SETMAMA, 1);
  EXPECT_EQ(Live()->level, 4);
}

TEST_F(GameLoopTest, TheOneSecondWaitHappensOncePerProcessForTheFirstEntries) {
  StartGame("cutscene", 0);
  StepSeconds(0.9f);
  // -1 means that no entry has been made yet. At 0.9 s the pause still holds, and at 1.1 s entry 0
  // is there.
  EXPECT_EQ(Loop()->lastLoadedLevel, -1);
  StepSeconds(0.2f);
  EXPECT_EQ(Loop()->lastLoadedLevel, 0);
  EXPECT_TRUE(GameLoop::IsAnyLevelLoaded);

  GameLoop::RestartLevel();
  Step();  // the reload happens at the end of this frame
  Step();  // the new sequencer's first frame makes the level at once
  EXPECT_EQ(Loop()->lastLoadedLevel, 0);

  // A fresh process whose first entry is index 3 does not wait either.
  GameLoop::IsAnyLevelLoaded = false;
  StartGame("cutscene", 2);
  Step();
  EXPECT_EQ(Loop()->lastLoadedLevel, 3);
}

TEST_F(GameLoopTest, FallbackProgressIsStoredWhileTheLevelRunsAndKeepsTheLap) {
  // [S0 (timed), S1 unusable, S2 with fallbackLevel 1]: two playable.
  StartGame("single", 0);
  ASSERT_TRUE(WaitForLevel("S0_Timed"));
  WinLiveLevel();
  ASSERT_TRUE(WaitForLevel("S2_Fallback"));  // the unusable entry is passed over
  EXPECT_EQ(Live()->level, 2);
  // While this level runs the store holds the fallback, so a process ending now would resume at
  // S0_Timed. The static progress stays at 1, which is why the win stores 2 and not 1.
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 0);  // fallback level 1 -> progress 0
  WinLiveLevel();
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 2);

  // Third lap (CurrentLevel 4, 5): the fallback stays in that lap instead of throwing back to 0.
  GameLoop::IsAnyLevelLoaded = true;
  StartGame("single", 5);
  ASSERT_TRUE(WaitForLevel("S2_Fallback"));
  EXPECT_EQ(Live()->level, 6);
  // With two playable levels, progress 5 is lap 2, position 1. Fallback level 1 is position 0 of
  // that lap, so 2 * 2 + 0 = 4 is stored.
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 4);
}

TEST_F(GameLoopTest, FailureRaisesAttemptsAndTheNextSuccessReportsThemThenResets) {
  StartGame("single", 0);
  // The failure screen's restart: reload when the level is lost.
  Events::AddEvent(Events::EventName::PlayerLost,
                   Events::Action::Make(this, 1, [](int32_t) { GameLoop::Restart(false); }));
  ASSERT_TRUE(WaitForLevel("S0_Timed"));
  ASSERT_TRUE(StepUntil([] { return GameLoop::CurrentLevelAttemptCount == 2; }, 3));  // no tap: time runs out
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount", -1), 2);
  EXPECT_EQ(Reports(Kind::LevelFailed), 1);
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  // Gives the requested reload time to replace the lost level. It has the same name as the new
  // one, so the wait below could otherwise be met by the old level.
  Step(2);
  ASSERT_TRUE(WaitForLevel("S0_Timed"));  // the same level again after the reload
  EXPECT_EQ(GameLoop::CurrentLevel, 0);
  WinLiveLevel();
  const Marlin::AnalyticsRecord* completed = nullptr;
  for (const auto& r : Marlin::Analytics::Records())
    if (r.kind == Kind::LevelCompleted) completed = &r;
  ASSERT_NE(completed, nullptr);
  // The completed record carries the attempts as they stood at the win, so the report has to be
  // made before the count goes back to 1.
  EXPECT_EQ(completed->attempt, 2);
  EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 1);
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount", -1), 1);
}

TEST_F(GameLoopTest, LifecycleRaisesEventsAndReportsInOrderAndPaysTheLevelFormula) {
  Record({Events::EventName::LevelInit, Events::EventName::LevelBegin, Events::EventName::CoinEarned,
          Events::EventName::PlayerWin, Events::EventName::PlayerLost, Events::EventName::LevelEnd,
          Events::EventName::LevelKill});
  StartGame("cutscene", 6);  // P0 shows level 7
  ASSERT_TRUE(WaitForLevel("L0_P0"));
  WinLiveLevel();
  // The reward is 7 * 150 + 300 = 1350, and it is paid before PlayerWin is raised. LevelInit:8
  // belongs to the next entry, which has been made but has not begun.
  EXPECT_EQ(events, (std::vector<std::string>{"LevelInit:7", "LevelBegin:7", "CoinEarned:1350", "PlayerWin:7",
                                               "LevelEnd:7", "LevelKill:7", "LevelInit:8"}));
  EXPECT_EQ(GameLoop::CurrentCoin(), 1350);
  std::vector<Marlin::AnalyticsRecord> records;  // level reports (the game start comes first)
  std::vector<std::string> reports;
  for (const auto& r : Marlin::Analytics::Records())
    if (r.kind != Kind::GameStarted) {
      records.push_back(r);
      reports.push_back(Marlin::Analytics::KindName(r.kind));
    }
  EXPECT_EQ(reports, (std::vector<std::string>{"LevelStarted", "LevelUp", "LevelCompleted", "LevelAbandoned"}));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].level, 7);
  EXPECT_EQ(records[0].missionType, "Level");
  EXPECT_EQ(records[1].name, "7");
  EXPECT_EQ(records[2].attempt, 1);
  EXPECT_EQ(records[3].attempt, 1);
}

TEST_F(GameLoopTest, WaitingVipRewardIsPaidInsteadOfTheFormulaOnce) {
  UseContent("cutscene");
  // No game scene is loaded in this test, so it adds the touch component and the level itself.
  world.CreateObject("Input")->AddComponent<TouchController>();
  eng::Object* o = world.CreateObject("Vip");
  auto* level = o->AddComponent<TapDotLevel>();
  level->giveCoin = false;
  level->beginDelay = 0;
  level->taps = 1;
  level->level = 3;
  GameLoop::VipRewardWaiting = true;
  LevelBase::WaitingVIPReward = 500;
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 2));
  pointer.Tap(0, {100, 100});
  ASSERT_TRUE(StepUntil([&] { return level->isCompleted; }, 2));
  // The waiting 500 replaces the formula, which would give 3 * 150 + 300 = 750 for this level, and
  // it is paid although giveCoin is false.
  EXPECT_EQ(GameLoop::CurrentCoin(), 500);
  EXPECT_FALSE(GameLoop::VipRewardWaiting);

  // Next level: no reward waiting and giveCoin false pays nothing; with giveCoin the formula.
  auto* next = world.CreateObject("Next")->AddComponent<TapDotLevel>();
  next->beginDelay = 0;
  next->taps = 1;
  next->level = 4;
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 2));
  pointer.Tap(0, {100, 100});
  ASSERT_TRUE(StepUntil([&] { return next->isCompleted; }, 2));
  EXPECT_EQ(GameLoop::CurrentCoin(), 500 + 4 * 150 + 300);
}

// AddCoin returns the new balance and stops at the limits of int32_t instead of wrapping around.
// Adding 0 still raises CoinEarned, while a refused spend changes nothing and raises nothing. A
// negative price must be refused, since subtracting it would add coins.
TEST_F(GameLoopTest, CoinsSaturateAndRefuseNegativeOrUnaffordableSpending) {
  Record({Events::EventName::CoinEarned, Events::EventName::CoinSpent});
  EXPECT_EQ(GameLoop::AddCoin(0), 0);
  EXPECT_EQ(GameLoop::AddCoin(100), 100);
  EXPECT_FALSE(GameLoop::SpendCoin(101));
  EXPECT_FALSE(GameLoop::SpendCoin(-5));
  EXPECT_EQ(GameLoop::CurrentCoin(), 100);
  EXPECT_TRUE(GameLoop::SpendCoin(100));
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"CoinEarned:0", "CoinEarned:100", "CoinSpent:100"}));

  GameLoop::AddCoin(INT32_MAX);
  EXPECT_EQ(GameLoop::AddCoin(INT32_MAX), INT32_MAX);
  EXPECT_EQ(eng::Prefs::GetInt("UserCoin"), INT32_MAX);
  GameLoop::SetCurrentCoin(-10);
  EXPECT_EQ(GameLoop::AddCoin(INT32_MIN), INT32_MIN);
  // Balance and price are equal here, and an equal balance is enough.
  EXPECT_TRUE(GameLoop::IsCoinEnough(INT32_MIN));
}

TEST_F(GameLoopTest, SkipAndStepBackMoveByLoopPositionAndRestart) {
  // The empty scene has no sequencer, so nothing but the calls under test changes the statics. For
  // the same reason PlayableCount has to be set by hand.
  world.SetSceneBuilder([](eng::World&, int) { return true; });
  Record({Events::EventName::LevelKill});
  GameLoop::PlayableCount = 20;
  struct Case {
    int32_t from;
    int32_t skipDelta;
  } skips[] = {{0, 1}, {1, 3}, {2, 2}, {3, 1}, {4, 1}, {21, 3}, {40, 1}};
  // The step depends on the progress modulo 20. Positions 1 and 2 both land on 4, so 1 moves by 3
  // and 2 by 2, and the other positions tried move by 1. Progress 21 is position 1 again and goes
  // to 24. LevelKill carries the new level number, which is the new progress plus one.
  for (const Case& c : skips) {
    SCOPED_TRACE("skip from " + std::to_string(c.from));
    GameLoop::CurrentLevel = c.from;
    GameLoop::CurrentLevelAttemptCount = 3;
    events.clear();
    GameLoop::LoadNextLevel();
    EXPECT_EQ(GameLoop::CurrentLevel, c.from + c.skipDelta);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), c.from + c.skipDelta);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount", -1), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"LevelKill:" + std::to_string(c.from + c.skipDelta + 1)}));
    Step();
    EXPECT_EQ(world.SceneIndex(), 1);
  }
  Case backs[] = {{0, 0}, {2, -2}, {3, -3}, {5, -1}, {22, -2}};
  // Stepping back from position 2 or 3 lands on position 0, so 22 goes to 20, and 0 stays where it
  // is. Unlike a skip, a step back leaves the attempt count alone.
  for (const Case& c : backs) {
    SCOPED_TRACE("back from " + std::to_string(c.from));
    GameLoop::CurrentLevel = c.from;
    GameLoop::CurrentLevelAttemptCount = 3;
    eng::Prefs::SetInt("CurrentLevelAttemptCount", 3);
    GameLoop::LoadPreviousLevel();
    EXPECT_EQ(GameLoop::CurrentLevel, c.from + c.skipDelta);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), c.from + c.skipDelta);
    EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 3);
    EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount", -1), 3);
  }
}

TEST_F(GameLoopTest, AKillAtAnyWriteOfAProgressSaveLeavesTheOldLevelAndAttemptsOrTheNew) {
  world.SetSceneBuilder([](eng::World&, int) { return true; });
  GameLoop::PlayableCount = 20;
  struct Case {
    const char* name;
    void (*save)();
    int32_t newLevel;
  };
  // The skip goes from position 1 to 4. JumpToLevel takes a level number counted from 1, so 9 is
  // stored as progress 8.
  const Case cases[] = {
      {"skip from loop position 1", [] { GameLoop::LoadNextLevel(); }, 4},
      {"level jump", [] { GameLoop::JumpToLevel(9); }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KillAtEveryWrite(
        [] {
          eng::Prefs::SetInt("CurrentLevel", 1);
          eng::Prefs::SetInt("CurrentLevelAttemptCount", 3);
        },
        [&c] {
          // The statics are set along with the stored values, because the save works from the
          // progress in memory and a previous round has already changed it.
          GameLoop::CurrentLevel = 1;
          GameLoop::CurrentLevelAttemptCount = 3;
          c.save();
        },
        [&c](bool killed) {
          const int32_t level = eng::Prefs::GetInt("CurrentLevel", -1);
          const int32_t attempts = eng::Prefs::GetInt("CurrentLevelAttemptCount", -1);
          // Level and attempts have to change together: level 4 with 3 attempts, or level 1 with 1
          // attempt, is a half-written save and fails. A round that was not killed must show the
          // new pair.
          const bool saved = level == c.newLevel && attempts == 1;
          EXPECT_TRUE(saved || (level == 1 && attempts == 3)) << "level " << level << ", attempts " << attempts;
          EXPECT_TRUE(killed || saved);
        });
  }
}

TEST_F(GameLoopTest, RestartReloadsTheSceneKeepingStaticsPrefsAndTheSoundEmitter) {
  GameLoop::SetSoundEnabled(true);
  StartGame("cutscene", 0);
  ASSERT_TRUE(WaitForLevel("L0_P0"));
  WinLiveLevel();
  // Long and looping, so the sound could not have ended by itself before the check after the
  // reload.
  GameLoop::PlaySound(TestClip(5.0f), 1, 1, true);
  eng::Object* emitter = GameLoop::AudioSourceObject.Get();
  ASSERT_NE(emitter, nullptr);
  const eng::Object* oldCamera = GameLoop::MainCamera.Get();
  GameLoop::Gender = EGenderState::Girl;

  GameLoop::RestartLevel();
  Step();
  EXPECT_NE(GameLoop::MainCamera.Get(), oldCamera);
  EXPECT_EQ(GameLoop::AudioSourceObject.Get(), emitter);
  EXPECT_FALSE(GameLoop::IsSoundPlaying());  // the reset stopped the shared emitter
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  EXPECT_EQ(GameLoop::Gender, EGenderState::Girl);
  EXPECT_TRUE(GameLoop::IsAnyLevelLoaded);
  Step();
  // Progress 1 resumes at P1 (index 2): the cutscene is not replayed.
  EXPECT_EQ(LiveName(), "L2_P1");
}

TEST_F(GameLoopTest, ProgressAndCoinsSurviveANewProcessThroughTheStoreFile) {
  // A writable array, because mkdtemp puts the folder's real name in place of the six X
  // characters.
  char folder[] = "/tmp/cradle-gameloop-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  ASSERT_TRUE(eng::Prefs::Open(folder));
  eng::Prefs::DeleteAll();
  UseContent("cutscene");
  ASSERT_TRUE(world.LoadSceneNow(1));
  ASSERT_TRUE(WaitForLevel("L0_P0"));
  WinLiveLevel();
  ASSERT_TRUE(WaitForLevel("L1_C"));
  // Must come before ResetProcessState, which calls Prefs::DeleteAll and would otherwise clear the
  // store that the second half reads back.
  eng::Prefs::Close();  // the process ends while the cutscene plays

  ResetProcessState();  // a new process: statics back to their start values
  ASSERT_TRUE(eng::Prefs::Open(folder));
  // The first level paid 1 * 150 + 300 = 450.
  EXPECT_EQ(eng::Prefs::GetInt("UserCoin"), 450);
  ASSERT_TRUE(world.LoadSceneNow(1));
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  ASSERT_TRUE(WaitForLevel("L2_P1"));
  eng::Prefs::DeleteAll();
  eng::Prefs::Close();
  std::filesystem::remove_all(folder);
}

TEST_F(GameLoopTest, ContentWithoutPlayableLevelsLogsOnceAndWaits) {
  StartGame("empty", 0);
  const eng::Object* camera = GameLoop::MainCamera.Get();
  StepSeconds(2);
  // Running off the end of the list normally reloads the scene. With nothing playable that would
  // repeat without end, so the unchanged camera after 2 s shows that the sequencer stays put.
  EXPECT_EQ(GameLoop::MainCamera.Get(), camera);  // never reloaded
  EXPECT_EQ(LogCount("no playable level template"), 1);
  EXPECT_EQ(Live(), nullptr);
}

TEST_F(GameLoopTest, BabyRoomShowsTheRoomAndNoLevel) {
  UseContent("cutscene");
  world.LoadSceneNow(1);
  eng::Object* room = world.CreateObject("BabyRoom");
  room->SetActive(false);
  GameLoop::LoadToBabyRoom = true;
  world.LoadSceneNow(1);  // the new sequencer reads the flag
  // Set after the load but before the first frame, so the new sequencer finds the room when it
  // comes to show it. The 1.5 s below is longer than the one-second pause before a first level.
  Loop()->babyRoom = world.CreateObject("Room");
  Loop()->babyRoom->SetActive(false);
  StepSeconds(1.5f);
  EXPECT_TRUE(Loop()->babyRoom->activeSelf());
  EXPECT_EQ(Live(), nullptr);
}

TEST_F(GameLoopTest, RestartIntoOrOutOfTheBabyRoomFadesToBlackFirst) {
  UseContent("cutscene");
  world.LoadSceneNow(1);
  Step();
  // Starts from zero alpha so that the whole fade lies ahead; a colour that is already black would
  // end it at once and leave no frame in which to see the old scene.
  GameLoop::SetFadeColour(0, 0, 0, 0);
  const eng::Object* camera = GameLoop::MainCamera.Get();
  GameLoop::Restart(true);
  EXPECT_TRUE(GameLoop::LoadToBabyRoom);
  Step(5);
  EXPECT_EQ(GameLoop::MainCamera.Get(), camera);  // still fading (0.25 s)
  // The fade takes 0.25 s, or 15 frames at 60 a second. The old scene is still there after 5
  // frames and must have been replaced after 20.
  Step(15);
  EXPECT_NE(GameLoop::MainCamera.Get(), camera);
}

TEST_F(GameLoopTest, FadesStepTheStoredColourAndEndAtOnceWhenAlreadyThere) {
  eng::Object* cam = world.CreateObject("Cam");
  auto* loop = cam->AddComponent<GameLoop>();
  Step();  // the sequencer's own fade to clear starts (and ends) with its first frame
  int done = 0;
  GameLoop::SetFadeColour(0, 0, 0, 255);
  loop->FadeToBlack([&] { ++done; });
  EXPECT_EQ(done, 1);  // alpha already 1: same frame

  GameLoop::SetFadeColour(0, 0, 0, 255);
  loop->FadeToClear([&] { ++done; });
  int frames = 0;
  // The limit of 100 makes a fade that never finishes fail the test instead of hanging it.
  while (done < 2 && frames < 100) {
    Step();
    ++frames;
  }
  EXPECT_EQ(done, 2);
  EXPECT_NEAR(frames, 30, 1);  // 0.5 s at 60 frames a second
  EXPECT_EQ(GameLoop::FadeColour()[3], 0);
  // This component started at 0, so fading to clear moves the colour as well as the alpha.
  EXPECT_EQ(GameLoop::FadeColour()[0], 255);
  EXPECT_FALSE(GameLoop::FadeEffectOn());
}

TEST_F(GameLoopTest, RewardedAdReportsCollectedOnlyForAPaidRewardAndPassesTheResultOn) {
  struct Case {
    bool hasProvider;
    bool result;
    int collected;
  } cases[] = {{false, false, 0}, {true, false, 0}, {true, true, 1}};
  // Without a provider the request still completes: the reward callback gets false and the close
  // callback follows, so a caller waiting for either is not left hanging. The records are cleared
  // in each round to keep the counts per case.
  for (const Case& c : cases) {
    Marlin::Analytics::ClearRecords();
    std::string src;
    if (c.hasProvider) {
      GameLoop::SetRewardedAdProvider([&](const std::string& s, std::function<void(bool)> onClose,
                                          std::function<void(bool)> onReward) {
        src = s;
        onReward(c.result);
        onClose(c.result);
      });
    } else {
      GameLoop::SetRewardedAdProvider(nullptr);
    }
    std::vector<std::string> calls;
    GameLoop::ShowRewardedAd(
        "Claim5x", [&](bool r) { calls.push_back(r ? "rewarded:true" : "rewarded:false"); },
        [&] { calls.push_back("closed"); });
    EXPECT_EQ(calls, (std::vector<std::string>{c.result ? "rewarded:true" : "rewarded:false", "closed"}));
    EXPECT_EQ(Reports(Kind::RewardedShown), 1);
    EXPECT_EQ(Reports(Kind::RewardedCollected), c.collected);
    if (c.hasProvider) EXPECT_EQ(src, "Claim5x");
    // Comes after the check of src, because this request passes through the same provider and
    // overwrites it with SkipLevel.
    GameLoop::ShowRewardedAd("SkipLevel", nullptr, nullptr);  // no callbacks: nothing to call
  }
}

TEST_F(GameLoopTest, PublisherInitialisedReportsGameStartAndSetsPacingFromDefaults) {
  UseContent("cutscene");  // no Publisher/RemoteConfig.json there
  world.LoadSceneNow(1);
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_minLevel, 0);
  Marlin::Core::Initialise();
  EXPECT_EQ(Reports(Kind::GameStarted), 1);
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_minLevel, 3);
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_cooldownInter, 15);
  EXPECT_EQ(MarlinSatoriConfigs::ads_inter_cooldownRV, 30);
  EXPECT_GE(LogCount("Publisher/RemoteConfig.json"), 1);
  EXPECT_EQ(LogCount("3 : 15 : 30"), 1);
  // A reloaded scene's sequencer does not hear it again, and the old one is gone.
  world.LoadSceneNow(1);
  // The second initialisation must not add another game start, so the count stays at 1 even though
  // a new sequencer is present.
  Marlin::Core::Initialise();
  EXPECT_EQ(Reports(Kind::GameStarted), 1);
}


TEST_F(GameLoopTest, OneShotSoundsPlayOnEmittersMadeWhenSoundIsSwitchedOn) {
  auto clip = TestClip(1.0f);
  GameLoop::SetSoundEnabled(true);
  // More overlapping sounds than emitters: the oldest is cut, nothing is made or allocated.
  const long before = eng::test::AllocationCount();
  for (int i = 0; i < 10; ++i) GameLoop::PlaySoundOneShot(clip, eng::vec3(i, 0, 0));
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  EXPECT_EQ(world.FindActive("One shot audio"), nullptr);
  eng::Object* voice = world.FindActive("One shot voice");
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(voice->keptAcrossSceneLoads());
  eng::AudioSource* source = voice->GetComponent<eng::AudioSource>();
  ASSERT_NE(source, nullptr);
  // All ten sounds use the same clip, so it does not matter which of the emitters the search
  // returned.
  EXPECT_EQ(source->clip, clip);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->spatialBlend, 1.0f);
  StepSeconds(1.5f);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(GameLoopTest, SoundIsSkippedWhileSwitchedOffAndTheEmitterIsMadeOnFirstUse) {
  auto clip = TestClip(1.0f);
  GameLoop::SetSoundEnabled(false);
  EXPECT_EQ(eng::Prefs::GetInt("SoundOn", -1), 0);
  EXPECT_FALSE(GameLoop::IsSoundEnabled());
  EXPECT_EQ(eng::Audio::ListenerVolume(), 0.0f);
  GameLoop::PlaySound(clip, eng::vec3(1, 2, 3));
  GameLoop::PlaySoundOneShot(clip, eng::vec3(0, 0, 0));
  // Stopping has to cope with there being no emitter yet, and must not make one.
  GameLoop::StopSound();
  EXPECT_FALSE(GameLoop::AudioSourceObject);  // not even made
  EXPECT_FALSE(GameLoop::IsSoundPlaying());

  GameLoop::SetSoundEnabled(true);
  EXPECT_EQ(eng::Audio::ListenerVolume(), 1.0f);
  GameLoop::PlaySound(clip, eng::vec3(1, 2, 3), 0.5f, 1.5f, true);
  ASSERT_TRUE(GameLoop::AudioSourceObject);
  EXPECT_EQ(GameLoop::AudioSourceObject->name(), "AudioSource");
  EXPECT_TRUE(GameLoop::AudioSourceObject->keptAcrossSceneLoads());
  EXPECT_EQ(GameLoop::AudioSourceObject->transform().position(), eng::vec3(1, 2, 3));
  eng::AudioSource* source = GameLoop::SharedEmitter();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->clip, clip);
  EXPECT_EQ(source->volume, 0.5f);
  EXPECT_EQ(source->pitch, 1.5f);
  EXPECT_TRUE(source->loop);
  EXPECT_TRUE(GameLoop::IsSoundPlaying());

  // Switching off silences the looping clip through the global volume; on again, it is audible again.
  GameLoop::SetSoundEnabled(false);
  EXPECT_EQ(eng::Audio::ListenerVolume(), 0.0f);
  GameLoop::SetSoundEnabled(true);
  EXPECT_EQ(eng::Audio::ListenerVolume(), 1.0f);
  // The clip went on playing while the volume was 0, so switching sound on again does not have to
  // restart it.
  EXPECT_TRUE(GameLoop::IsSoundPlaying());

  // A new PlaySound cuts off what played; StopSound stops it.
  auto other = TestClip(0.5f);
  GameLoop::PlaySound(other);
  EXPECT_EQ(source->clip, other);
  GameLoop::StopSound();
  EXPECT_FALSE(GameLoop::IsSoundPlaying());
}

TEST_F(GameLoopTest, HapticsPlayOnlyWhenOnAndDragTicksFollowFingerTravel) {
  // The drag tick is worked out the same way whatever the switch (sounds follow it); only the vibration
  // obeys the switch.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "haptics on" : "haptics off");
    GameLoop::SetHapticEnabled(on);
    EXPECT_EQ(eng::Prefs::GetInt("HapticOn", -1), on ? 1 : 0);
    eng::Haptics::ResetCounts();
    // This forced tick counts as one Light vibration when haptics are on, which is the 1 in the
    // later sum 1 + ticks.
    EXPECT_TRUE(GameLoop::HapticContinuos(true));  // no touches, forced
    GameLoop::HapticSoft();
    EXPECT_FALSE(GameLoop::HapticContinuos(true)) << "a discrete haptic has just played";
    EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), on ? 1 : 0);
    EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Light), on ? 1 : 0);

    // 120 px in 1 s: 2 px a frame, 120 px/s; a tick about every 10 px.
    pointer.Press(0, {100, 100});
    Step();
    pointer.Drag(0, {220, 100}, 1.0f);
    int ticks = 0;
    for (int i = 0; i < 60; ++i) {
      Step();
      if (GameLoop::HapticContinuos(false)) ++ticks;
    }
    // 120 px at one tick per 10 px gives 12 at the most; the range leaves room for the travel
    // before the first tick and for rounding.
    EXPECT_GE(ticks, 10);
    EXPECT_LE(ticks, 12);
    EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Light), on ? 1 + ticks : 0);
    // A slow finger (below 50 px/s) gives nothing.
    pointer.Drag(0, {230, 100}, 1.0f);
    ticks = 0;
    for (int i = 0; i < 60; ++i) {
      Step();
      if (GameLoop::HapticContinuos(false)) ++ticks;
    }
    EXPECT_EQ(ticks, 0);
    // Ends the scripted drag and lifts the finger, since the next round begins with a forced tick
    // that expects no touches.
    pointer.Clear();
    pointer.Release(0);
    Step();
  }
}

}  // namespace
}  // namespace cradle::test
