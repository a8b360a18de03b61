/*
 * Exercises the VIP offer screen through its two ways out, a paid advertisement and the delayed
 * skip button. Open passes callbacks that record each advertisement result and skip, while the ads
 * list holds the requests for a test to answer. One test runs the whole game scene instead, to
 * follow a skip into the next level. The current screen is reached through a static instance,
 * which has to survive the removal of an older screen.
 */
#include "game/rewards/VIPScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

class VIPScreenTest : public RewardsFixture {
 protected:
  void SetUp() override {
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    screen = eng::Content::InstantiateFile(world, "Prefabs/UI/VIPScreen").root();
    ASSERT_NE(screen, nullptr);
    Step();
  }
  void Open() {
    // The first argument comes back as the source of the advertisement request. The next three are
    // the header, main button and money texts.
    VIPScreen::ShowVIPScreen("Level_7", "VIP LEVEL", "UNLOCK", "+500", true,
                             [this](bool result) { results.push_back(result); }, [this] { ++skips; });
  }
  // Only active objects are found, so a hidden skip button counts as not shown.
  bool SkipShown() { return world.FindActive("VipSkipButton") != nullptr; }

  eng::Object* screen = nullptr;
  std::vector<bool> results;
  int skips = 0;
};

TEST_F(VIPScreenTest, ShowsItsTextsAndOffersSkipAfterTwoSeconds) {
  Open();
  EXPECT_TRUE(VIPScreen::isVIPScreenEnabled());
  EXPECT_EQ(VIPScreen::s_instance->header->text, "VIP LEVEL");
  EXPECT_EQ(VIPScreen::s_instance->mainButtonText->text, "UNLOCK");
  EXPECT_EQ(VIPScreen::s_instance->money->text, "+500");
  // Together the two waits bracket the delay: still hidden at 1.9 s, visible at 2.1 s.
  StepSeconds(1.9f);
  EXPECT_FALSE(SkipShown());
  StepSeconds(0.2f);
  EXPECT_TRUE(SkipShown());
}

TEST_F(VIPScreenTest, APaidAdvertisementClosesTheScreenAndAFailedOneLeavesItOpen) {
  Open();
  ASSERT_TRUE(TapWidget("VipGetItButton"));
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0].src, "Level_7");
  AnswerAd(false);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(VIPScreen::isVIPScreenEnabled());
  StepSeconds(2.1f);
  EXPECT_TRUE(SkipShown());  // both ways out stay on offer

  ASSERT_TRUE(TapWidget("VipGetItButton"));
  AnswerAd(true);
  // The callback runs for every answer, so the caller must expect a false before a later true.
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_FALSE(VIPScreen::isVIPScreenEnabled());
  EXPECT_EQ(skips, 0);
}

TEST_F(VIPScreenTest, SkipDropsAnyWaitingVipRewardAndCloses) {
  // A reward unlocked on an earlier showing of the same level (failed, then restarted).
  GameLoop::VipRewardWaiting = true;
  Open();
  StepSeconds(2.1f);
  ASSERT_TRUE(TapWidget("VipSkipButton"));
  EXPECT_EQ(skips, 1);
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
  EXPECT_FALSE(VIPScreen::isVIPScreenEnabled());
  EXPECT_TRUE(ads.empty());
}

TEST_F(VIPScreenTest, ASkippedVipLevelNeverPaysItsRewardToTheNextLevel) {
  // The shipped game scene at a VIP level whose reward was earned before a failure and restart, with an
  // ordinary level after it.
  LoadGameScene();
  LevelBase* vip = FixtureLevel("VipTap");
  LevelBase* ordinary = FixtureLevel("TapTwice");
  ASSERT_TRUE(vip && ordinary);
  // Puts the VIP level at index 0 and the ordinary one at index 1, the value the level counter
  // must reach after the skip.
  PlayOnly({vip, ordinary});
  GameLoop::IsAnyLevelLoaded = true;
  GameLoop::VipRewardWaiting = true;
  ASSERT_TRUE(StepUntil([] { return VIPScreen::isVIPScreenEnabled(); }, 2));
  EXPECT_EQ(VIPScreen::s_instance->money->text, "+700");
  StepSeconds(2.1f);
  ASSERT_TRUE(TapWidget("VipSkipButton"));
  Step(2);
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  EXPECT_EQ(eng::Prefs::GetInt(GameLoop::kKeyCurrentLevel), 1);
  // If the flag outlived the skip, the ordinary level now current could collect a reward that
  // belongs to the VIP level.
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
  EXPECT_TRUE(ads.empty());
}

TEST_F(VIPScreenTest, AnOlderScreenBeingDestroyedLeavesTheNewerOne) {
  eng::Object* newer = eng::Content::InstantiateFile(world, "Prefabs/UI/VIPScreen").root();
  Step();
  ASSERT_EQ(VIPScreen::s_instance.Get(), newer->GetComponent<VIPScreen>());
  world.Destroy(screen);
  // The older screen's removal must not reset the static instance, which already points to the
  // newer one.
  Step();
  EXPECT_EQ(VIPScreen::s_instance.Get(), newer->GetComponent<VIPScreen>());
  VIPScreen::DisableVIPScreen();  // safe on a closed screen
  EXPECT_FALSE(VIPScreen::isVIPScreenEnabled());
}

}  // namespace
}  // namespace cradle::test
