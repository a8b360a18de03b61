#include "game/rewards/VipGiftLevel.h"

#include <gtest/gtest.h>

#include "game/core/Playthrough.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

class VipGiftLevelTest : public RewardsFixture {
 protected:
  // The shipped VIP template alone in the level list, after a first level has already been shown.
  void StartVipLevel() {
    LoadGameScene();
    GameLoop* loop = GameLoop::Find();
    ASSERT_NE(loop, nullptr);
    std::vector<LevelBase*> onlyVip;
    for (LevelBase* l : loop->LevelList)
      if (l->object().name() == "VipGifts") onlyVip.push_back(l);
    ASSERT_EQ(onlyVip.size(), 1u);
    loop->LevelList = onlyVip;
    GameLoop::PlayableCount = 1;
    loop->cutsceneCount = 0;
    GameLoop::IsAnyLevelLoaded = true;
    // Whatever fake-unlock offer stands in front of it was already answered at this level (a restart).
    FakeUnlock::_lastShownAtLevel = GameLoop::CurrentLevel;
  }
  VipGiftLevel* Live() { return world.FindComponent<VipGiftLevel>(); }
};

TEST_F(VipGiftLevelTest, PlaysThroughItsScriptWithRealTouchesAndPaysTheVipReward) {
  StartVipLevel();
  ASSERT_TRUE(StepUntil([this] { return Live() != nullptr && VIPScreen::isVIPScreenEnabled(); }, 3));
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    onReward(true);
    onClose(true);
  });
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/VipGifts.json", script, error))
      << error;
  PlaythroughRunner runner(world, pointer);
  eng::Ref<VipGiftLevel> level = Live();
  auto result = runner.Run(script, level.Get());
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(GameLoop::CurrentCoin(), 1000);  // the VIP reward, not 1 x 150 + 300
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
}

}  // namespace
}  // namespace cradle::test
