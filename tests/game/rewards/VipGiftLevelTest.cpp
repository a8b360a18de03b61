#include "game/rewards/VipGiftLevel.h"

#include <gtest/gtest.h>

#include "game/core/Playthrough.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

class VipGiftLevelTest : public RewardsFixture {
 protected:
  // The shipped VIP template and the gate that carries its offer alone in the level list, after a
  // first level has already been shown.
  void StartAtTheGate() {
    LoadGameScene();
    GameLoop* loop = GameLoop::Find();
    ASSERT_NE(loop, nullptr);
    std::vector<LevelBase*> gateAndVip;
    for (LevelBase* l : loop->LevelList)
      if (l->object().name() == "LevelPregnancyCutscene" || l->object().name() == "VipGifts") gateAndVip.push_back(l);
    ASSERT_EQ(gateAndVip.size(), 2u);
    loop->LevelList = gateAndVip;
    GameLoop::PlayableCount = 1;
    loop->cutsceneCount = 0;
    GameLoop::IsAnyLevelLoaded = true;
    // Whatever fake-unlock offer stands in front of it was already answered at this level (a restart).
    FakeUnlock::_lastShownAtLevel = GameLoop::CurrentLevel;
  }
  VipGiftLevel* Live() { return world.FindComponent<VipGiftLevel>(); }
};

TEST_F(VipGiftLevelTest, PlaysThroughItsScriptWithRealTouchesAndPaysTheRewardItsGateUnlocked) {
  StartAtTheGate();
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    onReward(true);
    onClose(true);
  });
  auto script = [](const std::string& name) {
    PlaythroughScript loaded;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + name + ".json",
                                        loaded, error))
        << error;
    return loaded;
  };
  PlaythroughRunner runner(world, pointer);
  ASSERT_TRUE(StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 3));
  auto gate = runner.Run(script("LevelPregnancyCutscene"), world.FindComponent<LevelBase>());
  ASSERT_TRUE(gate.ok) << gate.message;
  ASSERT_TRUE(StepUntil([this] { return Live() != nullptr; }, 3));
  eng::Ref<VipGiftLevel> level = Live();
  auto result = runner.Run(script("VipGifts"), level.Get());
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(GameLoop::CurrentCoin(), 1000);  // the VIP reward, not 1 x 150 + 300
  EXPECT_FALSE(GameLoop::VipRewardWaiting);
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
}

}  // namespace
}  // namespace cradle::test
