#include "game/story/gates/CutsceneGate.h"

#include <gtest/gtest.h>

#include "game/core/UIManager.h"
#include "game/rewards/VIPScreen.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

// The shipped pregnancy gate booted in the game scene (PregnancyTest already won), its VIP screen
// answered through the screen's own buttons.
class CutsceneGateTest : public StoryLevelFixture {
 protected:
  void SetUp() override {
    gate = Boot("LevelPregnancyCutscene");
    ASSERT_NE(gate.Get(), nullptr);
    levelBefore = GameLoop::CurrentLevel;
    gateNumber = gate->level;
    // Frame by frame: whether the VIP screen was up, whether the gate stood, and any result screen.
    world.AddStageHook(eng::Stage::EndOfFrame, [this] {
      const bool open = VIPScreen::isVIPScreenEnabled();
      const bool standing = gate.Get() && !gate->isKilled && gate->object().activeInHierarchy();
      if (open) ++openFrames;
      if (open && !standing) ++openWithoutGate;
      if (!open && standing && openFrames > 0) ++gateAfterClose;
      playable = playable || LevelBase::IsLevelPlayable;
      if (UIManager* ui = UIManager::Instance.Get())
        resultShown = resultShown || (ui->success.Get() && ui->success->object().activeInHierarchy());
    });
  }
  LevelBase* LiveOtherThanGate() {
    std::vector<LevelBase*> found;
    for (eng::Object* root : world.Roots()) root->GetComponentsInChildren<LevelBase>(found);
    for (LevelBase* level : found)
      if (!(eng::Ref<LevelBase>(level) == gate) && level->IsActiveAndEnabled() && !level->isKilled) return level;
    return nullptr;
  }

  eng::Ref<LevelBase> gate;
  int32_t levelBefore = 0, gateNumber = 0;
  int openFrames = 0, openWithoutGate = 0, gateAfterClose = 0;
  bool playable = false, resultShown = false;
};

TEST_F(CutsceneGateTest, TheGateStandsExactlyAsLongAsTheVipScreenAndAWatchedAdLeavesTheRewardForTheVipLevel) {
  ASSERT_TRUE(gate->isCutscene);
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    onReward(true);
    onClose(true);
  });
  ASSERT_TRUE(StepUntil([] { return VIPScreen::isVIPScreenEnabled(); }, 3)) << "the VIP screen opens over the gate";
  StepSeconds(6);  // the player looks at the offer a while; the gate waits with it
  ASSERT_TRUE(gate.Get() && !gate->isKilled) << "the gate went while the offer was still open";
  ASSERT_TRUE(TapUi("VipGetItButton"));
  ASSERT_TRUE(StepUntil([this] { return !gate.Get() || gate->isKilled; }, 2));

  EXPECT_GT(openFrames, 300);
  EXPECT_EQ(openWithoutGate, 0);
  EXPECT_LE(gateAfterClose, 1) << "killed in the frame the screen closed, or the next";
  EXPECT_FALSE(playable) << "a gate never begins play";
  EXPECT_FALSE(resultShown);
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  EXPECT_TRUE(GameLoop::VipRewardWaiting);
  EXPECT_EQ(LevelBase::WaitingVIPReward, 1000);

  // The VIP level comes next (after its fake-unlock offer), under the gate's number: no progress counted.
  LevelBase* next = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        TapUi("FakeUnlockLoseIt");
        next = LiveOtherThanGate();
        return next != nullptr;
      },
      5));
  EXPECT_EQ(next->object().name(), "VipGifts");
  EXPECT_EQ(next->level, gateNumber);
  EXPECT_EQ(GameLoop::CurrentLevel, levelBefore);
  EXPECT_EQ(eng::Prefs::GetInt(GameLoop::kKeyCurrentLevel, -1), levelBefore);
}

TEST_F(CutsceneGateTest, RefusingTheOfferSkipsTheVipLevelWithoutPayingOrAResult) {
  ASSERT_TRUE(StepUntil([] { return VIPScreen::isVIPScreenEnabled(); }, 3));
  StepSeconds(2.5f);  // the skip button shows after 2 s
  ASSERT_TRUE(TapUi("VipSkipButton"));
  LevelBase* next = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        next = LiveOtherThanGate();
        return next != nullptr;
      },
      5));
  EXPECT_NE(next->object().name(), "VipGifts");
  EXPECT_NE(next->object().name(), "LevelPregnancyCutscene");
  EXPECT_GT(GameLoop::CurrentLevel, levelBefore);
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
  EXPECT_FALSE(playable);
  EXPECT_FALSE(resultShown);
  EXPECT_EQ(GameLoop::CurrentCoin(), 0);
  EXPECT_EQ(openWithoutGate, 0);
}

}  // namespace
}  // namespace cradle::test
