#include "game/story/levels/LevelDriving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "game/story/ConfettiControl.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Object.h"
#include "platform/vehicle.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class DrivingLevelTest : public StoryLevelFixture {
 protected:
  DrivingLevelTest() { eng::Physics::ResetSettings(); }
  ~DrivingLevelTest() override {
    GameLoop::SetRewardedAdProvider(nullptr);
    eng::Physics::ResetSettings();
  }

  /// Boots `name` and watches the car every frame until the script `script` has played.
  LevelBase* PlayScript(const std::string& name, const std::string& script) {
    LevelBase* level = Boot(name);
    EXPECT_NE(level, nullptr);
    if (!level) return nullptr;
    eng::Ref<LevelBase> alive(level);
    world.AddStageHook(eng::Stage::EndOfFrame, [this, alive] {
      LevelBase* now = alive.Get();
      eng::Transform* car = now ? now->transform().FindChild(LevelDriving::kCarName) : nullptr;
      if (now) {
        killed = killed || now->IsKilled();
        completed = completed || now->isCompleted;
        const bool vipOpen = LevelBase::rewardScreens.isVIPScreenOpen && LevelBase::rewardScreens.isVIPScreenOpen();
        vipSeen = vipSeen || vipOpen;
        killedUnderVip = killedUnderVip || (vipOpen && now->IsKilled());
      }
      if (!car) return;
      if (auto* controller = car->object().GetComponent<eng::CarController>())
        carDrivable = carDrivable || controller->Enabled();
      furthestEast = std::max(furthestEast, car->position().x);
      furthestNorth = std::max(furthestNorth, car->position().z);
      if (auto* driving = dynamic_cast<LevelDriving*>(now); driving && driving->isGameCompleted && !finishedAt)
        finishedAt = car->position();
      if (auto* engine = car->object().GetComponent<eng::AudioSource>()) engineHeard = engineHeard || engine->isPlaying();
      if (auto* kid = car->FindChild("Kid"))
        if (auto* animator = kid->object().GetComponent<eng::Animator>())
          kidSatBabySit = kidSatBabySit || animator->GetCurrentStateInfo(0).IsName("BabySit");
    });
    PlaythroughRunner runner(world, pointer);
    PlaythroughRunner::Result played = runner.Run(Script(script), level);
    EXPECT_TRUE(played.ok) << played.message;
    return alive.Get();
  }

  float furthestEast = -1e9f, furthestNorth = -1e9f;
  std::optional<eng::vec3> finishedAt;
  bool engineHeard = false, kidSatBabySit = false, carDrivable = false;
  bool killed = false, completed = false, vipSeen = false, killedUnderVip = false;
};

// The shipped drive: held throttle, a right bend and a left bend, over the finish line. A win paid like
// a level, without confetti; the engine stops with the result.
TEST_F(DrivingLevelTest, TheShippedDriveTakesBothBendsCrossesTheFinishAndWins) {
  const int coinsBefore = GameLoop::CurrentCoin();
  const int confettiBefore = ConfettiControl::PlayCount;
  int32_t number = -1;
  world.AddStageHook(eng::Stage::EndOfFrame, [this, &number] {
    if (number < 0)
      if (auto* level = world.FindComponent<LevelDriving>()) number = level->level;
  });
  PlayScript("LevelDriving", "LevelDriving");
  ASSERT_GT(number, 0);
  EXPECT_TRUE(kidSatBabySit);
  EXPECT_TRUE(engineHeard);
  ASSERT_TRUE(finishedAt.has_value()) << "the finish line was never crossed";
  EXPECT_NEAR(finishedAt->x, 5, 1.3f) << "crossed in the finish lane";
  EXPECT_GT(furthestEast, 4) << "the drive went round the first bend";
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
  EXPECT_EQ(ConfettiControl::PlayCount, confettiBefore);
}

// Holding the throttle without steering runs into the hedge at the first bend: the car stops there, the
// level does not end, and the finish line far across the garden is never crossed.
TEST_F(DrivingLevelTest, DrivingStraightOnEndsAtTheHedgeAndNeverFinishes) {
  LevelBase* level = Boot("LevelDriving");
  ASSERT_NE(level, nullptr);
  auto* driving = dynamic_cast<LevelDriving*>(level);
  ASSERT_NE(driving, nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  eng::Transform* car = level->transform().FindChild(LevelDriving::kCarName);
  ASSERT_NE(car, nullptr);
  pointer.Hold(0, eng::vec2(eng::Input::ScreenWidth() * 0.5f, eng::Input::ScreenHeight() * 0.4f), 8);
  StepSeconds(8.5f);
  EXPECT_FALSE(driving->isGameCompleted);
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
  EXPECT_LT(car->position().z, 17.5f - 0.47f + 0.05f) << "the car stays inside the north hedge";
  EXPECT_GT(car->position().z, 5) << "the car drove off";
  EXPECT_NEAR(car->position().x, 0, 0.5f) << "no drag, no turn";
}

// A finger held on a button over the game (the settings button) does not drive the car.
TEST_F(DrivingLevelTest, AFingerHeldOnAButtonDoesNotDriveTheCar) {
  LevelBase* level = Boot("LevelDriving");
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  eng::Transform* car = level->transform().FindChild(LevelDriving::kCarName);
  ASSERT_NE(car, nullptr);
  const eng::vec3 start = car->position();
  PlaythroughScript press;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Parse(eng::Json::parse(R"({"template": "LevelDriving", "steps": [
      {"press": {"ui": "SettingsButton"}}, {"wait": 1.5}]})"),
                                       "press.json", press, error))
      << error;
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(press, level);
  ASSERT_TRUE(played.ok) << played.message;
  ASSERT_TRUE(eng::Input::PointerHeld()) << "the finger is still down on the button";
  EXPECT_LT(glm::distance(car->position(), start), 0.05f);
}

// The gate in front of the drive: the kid sits in the car on the driveway while the VIP screen is up; the
// gate ends when the screen closes, with no result, no coins and no progress.
TEST_F(DrivingLevelTest, TheGateHoldsWhileTheVipScreenIsOpenAndEndsWithoutAResult) {
  // The advertisement behind the screen's button plays to the end and pays.
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    onReward(true);
    onClose(true);
  });
  const int coinsBefore = GameLoop::CurrentCoin();
  PlayScript("LevelDrivingCutscene", "LevelDrivingCutscene");
  EXPECT_TRUE(kidSatBabySit);
  EXPECT_TRUE(vipSeen) << "the gate carries the drive's VIP offer";
  EXPECT_FALSE(killedUnderVip) << "the gate stays while the VIP screen is open";
  EXPECT_TRUE(killed);
  EXPECT_FALSE(completed) << "a gate shows no result";
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore);
  EXPECT_FALSE(carDrivable) << "the car on the driveway is not driven";
}

}  // namespace
}  // namespace cradle::test
