/*
 * Checks a level's life from InitLevel through LevelBegin and LevelEnd to KillLevel. Some tests
 * call those steps by hand on a bare object; the gate tests load a scene and let its sequencer
 * make the level. Results are read from the GameLoop and LevelBase statics, the raised events and
 * the stored preferences. The save tests kill play at chosen writes or moments, then demand that
 * the store hold one whole step. The gate tests fill in the rewardScreens callbacks, so the test
 * itself acts as the screens that hold a level back.
 */
#include "game/core/LevelBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/core/levels/TapDotLevel.h"
#include "game/toolkit/BarController.h"
#include "game/toolkit/TouchController.h"
#include "platform/engine/World.h"
#include "support/KillingVfs.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

// A level whose lifecycle calls the test drives by hand.
class ManualLevel : public LevelBase {
 public:
  using LevelBase::KillLevel;
  using LevelBase::LevelBegin;
  using LevelBase::LevelEnd;
};

class LevelBaseTest : public CoreFixture {
 protected:
  // The number counts from 1, while GameLoop::CurrentLevel and the result of FallBackLevel count
  // from 0: level 5 without a fallback gives 4.
  ManualLevel* MakeLevel(const std::string& name, int32_t number) {
    auto* level = world.CreateObject(name)->AddComponent<ManualLevel>();
    level->level = number;
    return level;
  }
  GameLoop* Loop() { return GameLoop::Find(); }
  // Null both when no level exists and when one has been made but is still hidden; the gate tests
  // rely on the second case.
  LevelBase* Live() { return world.FindComponent<LevelBase>(); }
};

// The kill number is first reduced by the playable count, then compared with destroyLevelAfter.
// With a limit of 5 and 20 playable levels, kills 3 and 4 leave the level alone and kill 25
// destroys it. The Ref handles turn false once the object is gone, so they can be tested after a
// destroy where a raw pointer could not.
TEST_F(LevelBaseTest, DestroyCheckKeepsALevelUntilAKillReachesItsLimit) {
  GameLoop::PlayableCount = 20;
  ManualLevel* kept = MakeLevel("Kept", 3);
  kept->destroyLevelAfter = 5;
  kept->InitLevel();
  kept->KillLevel(false);  // its own kill (3) is below the limit: stays, visible
  Step();
  ASSERT_TRUE(eng::Ref<LevelBase>(kept));
  EXPECT_TRUE(kept->object().activeSelf());
  Events::LevelKill(4);
  Step();
  ASSERT_TRUE(eng::Ref<LevelBase>(kept));
  eng::Ref<LevelBase> ref = kept;
  Events::LevelKill(25);  // 25 mod 20 = 5 reaches the limit
  Step();
  EXPECT_FALSE(ref);

  ManualLevel* plain = MakeLevel("Plain", 6);  // destroyLevelAfter -1: gone at its own kill
  plain->InitLevel();
  eng::Ref<LevelBase> plainRef = plain;
  plain->KillLevel(false);
  Step();
  EXPECT_FALSE(plainRef);

  // A level hidden at its kill drops its registrations and is no longer destroyed by later kills.
  ManualLevel* hidden = MakeLevel("Hidden", 7);
  // The limit of 9 lies above the level's own number 7, so the later kill 9 would destroy it if it
  // were still listening.
  hidden->destroyLevelAfter = 9;
  hidden->InitLevel();
  eng::Ref<LevelBase> hiddenRef = hidden;
  hidden->KillLevel(true);
  Events::LevelKill(9);
  Step();
  ASSERT_TRUE(hiddenRef);
  EXPECT_FALSE(hidden->object().activeSelf());
  EXPECT_TRUE(hidden->isKilled);
}

// The expected value is the laps already finished times the playable count, plus the fallback
// minus 1. For fallback 2, level 8 and 3 playable, (8 - 1) / 3 gives 2 finished laps, so 2 x 3 + 1
// = 7. A playable count of 0 must not be divided by and counts as no laps.
TEST_F(LevelBaseTest, FallBackLevelUsesTheFallbackInTheLapBeingPlayed) {
  struct Case {
    int32_t fallback, level, playable, expected;
  } cases[] = {
      {-1, 5, 3, 4},   // no fallback: this level
      {4, 2, 20, 3},   // first lap: as written
      {1, 3, 3, 0},    // first lap, last level
      {2, 8, 3, 7},    // third lap: 1 + 2 x 3
      {1, 4, 3, 3},    // second lap, first level
      {5, 1, 0, 4},    // nothing playable: no laps
  };
  ManualLevel* level = MakeLevel("L", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fallback " << c.fallback << " level " << c.level);
    level->fallbackLevel = c.fallback;
    level->level = c.level;
    GameLoop::PlayableCount = c.playable;
    EXPECT_EQ(level->FallBackLevel(), c.expected);
  }
}

TEST_F(LevelBaseTest, FailureAddsAnAttemptPaysNothingAndRaisesPlayerLost) {
  std::vector<std::string> seen;
  // Each listener copies n, because the loop variable changes, but shares seen by reference. The
  // one list therefore records the order across all four events, and PlayerWin or CoinEarned would
  // show up in it as an extra entry.
  for (auto n : {Events::EventName::PlayerLost, Events::EventName::PlayerWin, Events::EventName::CoinEarned,
                 Events::EventName::LevelEnd})
    Events::AddEvent(n, Events::Action::Make(this, static_cast<int>(n), [&seen, n](int32_t v) {
                       seen.push_back(std::string(Events::NameOf(n)) + ":" + std::to_string(v));
                     }));
  ManualLevel* level = MakeLevel("L", 2);
  level->InitLevel();
  level->LevelBegin();
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
  level->LevelEnd(false);
  EXPECT_FALSE(LevelBase::IsLevelPlayable);
  EXPECT_TRUE(level->isCompleted);
  EXPECT_EQ(seen, (std::vector<std::string>{"PlayerLost:2", "LevelEnd:2"}));
  EXPECT_EQ(GameLoop::CurrentLevelAttemptCount, 2);
  // The attempt count has to reach the store as well as the static, or a restart would forget the
  // failed try.
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevelAttemptCount"), 2);
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  EXPECT_EQ(Reports(Marlin::AnalyticsRecord::Kind::LevelFailed), 1);
}

TEST_F(LevelBaseTest, WithAResultScreenTheLevelIsCompletedOnlyAfterNext) {
  eng::Object* screen = world.CreateObject("Flow");
  auto* ui = screen->AddComponent<UIManager>();
  auto* bar = world.CreateObject("Bar")->AddComponent<ProgressBar>();
  // UIManager and ProgressBar need a frame to start; the next line checks that Instance is set
  // before the level relies on it.
  Step();
  ASSERT_EQ(UIManager::Instance.Get(), ui);
  ui->CanMove = true;
  ManualLevel* level = MakeLevel("L", 7);
  level->InitLevel();
  EXPECT_FALSE(ui->CanMove);
  level->LevelBegin();
  EXPECT_EQ(ProgressBar::CurrentLevel, 7);
  EXPECT_EQ(bar->targetRatio, 0.0f);
  level->LevelEnd(true);
  EXPECT_EQ(BarController::BaseCoin, 7 * 150 + 300);
  EXPECT_EQ(bar->targetRatio, 1.0f);
  // The field isCompleted is set as soon as the level ends, while the method IsCompleted() stays
  // false until Next() is called on the result screen. Code that moves on to another level has to
  // ask the method.
  EXPECT_TRUE(level->isCompleted);
  EXPECT_FALSE(level->IsCompleted());
  ui->Next();
  EXPECT_TRUE(level->IsCompleted());
}

// The first callback stores the old state, the second performs the win and the third inspects the
// store after a kill or a full run. Level 5 pays 5 x 150 + 300 = 1050, so only 3 attempts with 100
// coins or 1 attempt with 1150 coins is accepted; the VIP case ends at 2100. New attempts beside
// old coins would mean the two values were not saved together.
TEST_F(LevelBaseTest, AKillAtAnyWriteOfAWinLeavesTheOldAttemptsAndCoinsOrThePaidWin) {
  struct Case {
    const char* name;
    bool vipRewardWaiting;
    int32_t paid;
  };
  const Case cases[] = {
      {"level formula", false, 5 * 150 + 300},
      {"waiting VIP reward", true, 2000},
  };
  ManualLevel* level = MakeLevel("L", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KillAtEveryWrite(
        [] {
          eng::Prefs::SetInt("CurrentLevelAttemptCount", 3);
          eng::Prefs::SetInt("UserCoin", 100);
        },
        [&] {
          GameLoop::CurrentLevelAttemptCount = 3;
          GameLoop::VipRewardWaiting = c.vipRewardWaiting;
          LevelBase::WaitingVIPReward = 2000;
          level->LevelEnd(true);
        },
        [&c](bool killed) {
          // The default of -1 makes a lost key fail the check, since neither accepted state
          // contains it.
          const int32_t attempts = eng::Prefs::GetInt("CurrentLevelAttemptCount", -1);
          const int32_t coins = eng::Prefs::GetInt("UserCoin", -1);
          const bool saved = attempts == 1 && coins == 100 + c.paid;
          EXPECT_TRUE(saved || (attempts == 3 && coins == 100)) << "attempts " << attempts << ", coins " << coins;
          // A run that was not killed has no excuse for still holding the old state.
          EXPECT_TRUE(killed || saved);
        });
  }
}

// What the store holds after some steps of play; the same for every run.
struct SavedProgress {
  // Counts from 0, like GameLoop::CurrentLevel; the ManualLevel that plays it carries this number
  // plus 1.
  int32_t level;
  int32_t attempts;
  int32_t coins;
  bool operator==(const SavedProgress&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SavedProgress& s) {
  return out << "level " << s.level << ", attempts " << s.attempts << ", coins " << s.coins;
}

// Play as a loop of three steps, each one save: a failed try, a won try (attempts back to 1 and the
// level's pay), a skip to the next level. State i is what the store holds after steps 0 .. i-1.
// A skip from loop position 1, 2 or 3 lands on position 4, as the game's does; the run starts a few
// levels before a lap's end so that every run crosses a lap start.
class ScriptedPlay {
 public:
  static constexpr int32_t kPlayableCount = 1000;
  // Builds states on demand, each from the one before. With n states known, the last has index n -
  // 1 and step n - 1 leads out of it, hence the modulo. From level 995 with 1 attempt and no
  // coins, the next three states are 2 attempts, then 1 attempt with 996 x 150 + 300 = 149700
  // coins, then level 996. The result is a copy because a growing vector would invalidate a
  // reference.
  SavedProgress State(size_t i) {
    while (states_.size() <= i) {
      SavedProgress s = states_.back();
      switch ((states_.size() - 1) % 3) {
        case 0: s.attempts += 1; break;
        case 1:  // the balance saturates, as the game's does on a long enough run
          s.attempts = 1;
          s.coins = static_cast<int32_t>(std::min<int64_t>(int64_t{s.coins} + (s.level + 1) * 150 + 300, INT32_MAX));
          break;
        default: {
          const int32_t position = s.level % kPlayableCount;
          // At level 1001 the position is 1, so the skip adds 3 and lands on 1004; at level 1000
          // the position is 0 and the skip adds 1.
          s.level += position >= 1 && position <= 3 ? 4 - position : 1;
          s.attempts = 1;
          break;
        }
      }
      states_.push_back(s);
    }
    return states_[i];
  }
  // Sets the level and attempt statics from the script first, so step i starts from State(i)
  // whatever an earlier step or round left in memory. The switch must keep the same order of steps
  // as State().
  void Step(size_t i, ManualLevel& level) {
    const SavedProgress s = State(i);
    GameLoop::CurrentLevel = s.level;
    GameLoop::CurrentLevelAttemptCount = s.attempts;
    level.level = s.level + 1;
    switch (i % 3) {
      case 0: level.LevelEnd(false); break;
      case 1: level.LevelEnd(true); break;
      default: GameLoop::LoadNextLevel(); break;
    }
    Marlin::Analytics::ClearRecords();
  }

 private:
  std::vector<SavedProgress> states_{{kPlayableCount - 5, 1, 0}};
};

// A few dozen SIGKILLs at spread-out moments of play: the store must always hold the last step that
// returned or the one after it, never a mix of two (a torn save) and never an older one (a lost save).
TEST_F(LevelBaseTest, KillNineDuringPlayNeverTearsOrLosesASave) {
  // LoadNextLevel loads a scene; an empty one that reports success keeps that step down to its
  // save.
  world.SetSceneBuilder([](eng::World&, int) { return true; });
  GameLoop::PlayableCount = ScriptedPlay::kPlayableCount;
  ScriptedPlay play;
  ManualLevel* level = MakeLevel("L", play.State(0).level + 1);
  const std::string folder = MakeScratchFolder("kill-nine-play");
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(eng::Prefs::Open(folder));
  // The store has to start out equal to State(0), because each later comparison counts its steps
  // from there.
  eng::Prefs::SetInt("CurrentLevel", play.State(0).level);
  eng::Prefs::SetInt("CurrentLevelAttemptCount", play.State(0).attempts);
  eng::Prefs::SetInt("UserCoin", play.State(0).coins);
  // Index of the state the store holds now; the next round continues the script from it.
  size_t at = 0;
  for (int kill = 0; kill < 36; ++kill) {
    // Multiplying and wrapping scatters the delays below 15 ms: 0, 7919, 838, 8757 and so on.
    const int delayMicros = (kill * 7919) % 15000;
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delayMicros) + " us");
    const int64_t steps = KillWhileStepping(folder, static_cast<int64_t>(at),
                                            [&](int64_t i) { play.Step(static_cast<size_t>(i), *level); }, delayMicros);
    ASSERT_GT(steps, 0);
    ASSERT_TRUE(eng::Prefs::Open(folder));
    ASSERT_EQ(eng::Prefs::SalvageReport(), "");
    const SavedProgress saved{eng::Prefs::GetInt("CurrentLevel", -1), eng::Prefs::GetInt("CurrentLevelAttemptCount", -1),
                              eng::Prefs::GetInt("UserCoin", -1)};
    const size_t acknowledged = at + static_cast<size_t>(steps);
    // With at = 6 and 4 steps returned, State(10) must be there, and State(11) is also right if
    // the kill came after the fifth step's save but before its return. Neighbouring states always
    // differ, so the match is never ambiguous.
    if (saved == play.State(acknowledged + 1)) {
      at = acknowledged + 1;  // the step in flight had committed
    } else {
      ASSERT_EQ(saved, play.State(acknowledged)) << "after " << acknowledged << " steps";
      at = acknowledged;
    }
  }
  eng::Prefs::Close();
  std::filesystem::remove_all(folder);
  // Each round returns at least one step, so 36 is reached anyway; going beyond it shows that
  // kills also landed later in play.
  EXPECT_GT(at, 36u);
}

TEST_F(LevelBaseTest, CutsceneInitNeverMakesTheLevelPlayableOrSkippable) {
  // Starts as true so that the check below proves InitLevel clears it.
  LevelBase::IsLevelSkippable = true;
  ManualLevel* cut = MakeLevel("Cut", 1);
  cut->isCutscene = true;
  cut->InitLevel();
  EXPECT_FALSE(LevelBase::IsLevelSkippable);
  EXPECT_FALSE(LevelBase::IsLevelPlayable);
}

TEST_F(LevelBaseTest, PauseGameShrinksAndStartGameRestores) {
  ManualLevel* level = MakeLevel("L", 1);
  level->PauseGame();
  EXPECT_EQ(level->transform().localScale(), eng::vec3(0, 1, 2));
  level->StartGame();
  EXPECT_EQ(level->transform().localScale(), eng::vec3(1, 1, 1));
}

class LevelGatesTest : public LevelBaseTest {
 protected:
  // Loads the fixture scene and changes the first entry of the level list before any frame runs.
  // The edit is a plain function pointer, so the lambdas passed in cannot capture. A failed ASSERT
  // here leaves only this helper, not the test that called it.
  void StartWith(void (*edit)(LevelBase&)) {
    UseContent("cutscene");
    ASSERT_TRUE(world.LoadSceneNow(1));
    edit(*Loop()->LevelList[0]);  // before the sequencer's first frame makes it
    GameLoop::IsAnyLevelLoaded = true;  // no first-start wait
  }
};

TEST_F(LevelGatesTest, FakeUnlockScreenHoldsTheLevelBackUntilPassed) {
  std::function<void(bool)> getIt;
  std::function<void()> loseIt;
  FakeUnlockItem shownItem = FakeUnlockItem::NONE;
  LevelBase::rewardScreens.showFakeUnlock = [&](FakeUnlockItem item, std::function<void(bool)> onGetIt,
                                                std::function<void()> onLoseIt) {
    shownItem = item;
    getIt = std::move(onGetIt);
    loseIt = std::move(onLoseIt);
  };
  StartWith([](LevelBase& l) { l.fakeUnlockType = FakeUnlockItem::GEL_BOTTLE; });
  Step(5);
  EXPECT_EQ(shownItem, FakeUnlockItem::GEL_BOTTLE);
  EXPECT_STREQ(FakeUnlockItemName(shownItem), "GEL_BOTTLE");
  EXPECT_EQ(Live(), nullptr);  // made but hidden
  // The level number is already saved while the screen is up; the default of -1 tells a stored 0
  // from a missing key.
  EXPECT_EQ(eng::Prefs::GetInt("CurrentLevel", -1), 0);
  getIt(false);  // an advertisement closed without reward: still waiting
  Step(3);
  EXPECT_EQ(Live(), nullptr);
  loseIt();
  Step(2);
  ASSERT_NE(Live(), nullptr);
  EXPECT_TRUE(Live()->CanPassFakeUnlock());
}

TEST_F(LevelGatesTest, WithoutARewardsModuleThereIsNoGate) {
  // Both gates are requested, but no rewardScreens callback is set, so the level must not wait for
  // a screen that nobody could close.
  StartWith([](LevelBase& l) {
    l.fakeUnlockType = FakeUnlockItem::TOY;
    l.isVIP = true;
  });
  Step(2);
  EXPECT_NE(Live(), nullptr);
}

TEST_F(LevelGatesTest, VipScreenPaysItsRewardWhenUnlockedAndKeepsTheBannerHidden) {
  bool open = false;
  std::string src;
  std::function<void(bool)> mainClick;
  int bannerHides = 0;
  LevelBase::adPlacements.hideBanner = [&] { ++bannerHides; };
  LevelBase::rewardScreens.isVIPScreenOpen = [&] { return open; };
  LevelBase::rewardScreens.showVIP = [&](const std::string& s, const LevelBase::VIPData& data,
                                         std::function<void(bool)> onMain, std::function<void()>) {
    src = s + ":" + data.headerText;
    mainClick = std::move(onMain);
    open = true;
  };
  StartWith([](LevelBase& l) {
    l.isVIP = true;
    l.vipData.headerText = "VIP";
    l.vipData.money = 500;
  });
  Step(3);
  EXPECT_EQ(src, "Level_1:VIP");
  EXPECT_EQ(LevelBase::WaitingVIPReward, 500);
  ASSERT_NE(Live(), nullptr);  // VIP levels are shown behind the screen
  int hidesSoFar = bannerHides;
  Step(3);
  EXPECT_GE(bannerHides, hidesSoFar + 3);  // every frame while the screen is up
  // The click only marks the reward as waiting; the coins are paid when the level is won, which
  // also clears the mark.
  mainClick(true);
  EXPECT_TRUE(GameLoop::VipRewardWaiting);
  open = false;
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  eng::Ref<LevelBase> level = Live();
  pointer.Tap(0, {600, 600});
  ASSERT_TRUE(StepUntil([&] { return level && level->isCompleted; }, 3));
  // The VIP reward replaces the level formula, which would have paid 1 x 150 + 300 = 450.
  EXPECT_EQ(GameLoop::CurrentCoin(), 500);
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
}

TEST_F(LevelGatesTest, VipSkipLoadsTheNextLevel) {
  std::function<void()> skip;
  LevelBase::rewardScreens.isVIPScreenOpen = [] { return true; };
  LevelBase::rewardScreens.showVIP = [&](const std::string&, const LevelBase::VIPData&, std::function<void(bool)>,
                                         std::function<void()> onSkip) { skip = std::move(onSkip); };
  StartWith([](LevelBase& l) { l.isVIP = true; });
  Step(3);
  ASSERT_TRUE(skip);
  // Kept only for comparison: a different camera object after the skip shows that the scene was
  // loaded anew.
  const eng::Object* camera = GameLoop::MainCamera.Get();
  skip();
  Step();
  EXPECT_NE(GameLoop::MainCamera.Get(), camera);
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
}

}  // namespace
}  // namespace cradle::test
