#include "game/activities/SLevelBoilMilk.h"

#include <gtest/gtest.h>

#include <string>

#include "game/activities/heating/BottleHeater.h"
#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "game/story/StoryRegistration.h"
#include "platform/particles.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BottleHeater;
using S::BottleHeaterManager;

// The shipped kitchen level under the shipped level-flow screens, seen through its own virtual camera.
class SLevelBoilMilkTest : public ActivityFixture {
 protected:
  void SetUp() override {
    RegisterStoryComponents();  // the confetti
    levelObject = LoadShippedLevel("Levels/360_SLevelBoilMilk");
    ASSERT_NE(levelObject, nullptr);
    level = levelObject->GetComponent<S::SLevelBoilMilk>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    manager = level->bottleHeaterManager.Get();
    ASSERT_NE(manager, nullptr);
    heater = manager->bottleHeater.Get();
    ASSERT_NE(heater, nullptr);
    Step(3);
    StepSeconds(0.3f);
  }

  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }

  // Finger on the bottle, carried over the warmer and let go there.
  void PutBottleInWarmer() {
    Press(At("Kitchen/Bottle"));
    ASSERT_TRUE(manager->_hasTargetSelected);
    DragTo(At("Kitchen/Warmer/Place"), 0.5f);
    StepSeconds(1.2f);
    Release();
    ASSERT_TRUE(manager->_targetInBottleHeater);
    StepSeconds(BottleHeaterManager::kPlaceSeconds + 0.1f);
  }

  eng::Object* levelObject = nullptr;
  S::SLevelBoilMilk* level = nullptr;
  BottleHeaterManager* manager = nullptr;
  BottleHeater* heater = nullptr;
};

TEST_F(SLevelBoilMilkTest, TheBottleAndTheWarmerAreOnScreenApartAndClearOfTheBarAndTheTip) {
  const eng::vec2 bottle = At("Kitchen/Bottle");
  const eng::vec2 warmer = At("Kitchen/Warmer/Place");
  for (eng::vec2 p : {bottle, warmer, At("Kitchen/Thermometer")}) {
    EXPECT_GT(p.x, 100);
    EXPECT_LT(p.x, 1242 - 100);
    EXPECT_GT(p.y, 700);
    EXPECT_LT(p.y, 2688 - 700);
  }
  // A finger put down on the warmer does not pick the bottle up.
  EXPECT_GT(glm::distance(bottle, warmer), 2 * BottleHeaterManager::kSelectPixels);
  // Let go where it starts, the bottle is not in the warmer.
  EXPECT_GT(glm::distance(Part("Kitchen/Bottle")->transform().position(),
                          Part("Kitchen/Warmer/Place")->transform().position()),
            BottleHeaterManager::kPlaceDistance);
}

TEST_F(SLevelBoilMilkTest, TheThermometerClampsGlowsAndSmokesByItsZones) {
  auto* smoke = Part("Kitchen/Warmer/Smoke")->GetComponent<eng::ParticleSystem>();
  eng::Object* column = Part("Kitchen/Thermometer/Liquid");
  struct Case {
    float set, temperature;
    bool smoking;
  } cases[] = {
      {-1.0f, BottleHeater::kLowest, false},
      {0.01f, 0.01f, false},
      {BottleHeater::kDangerZoneBottom - 1e-5f, BottleHeater::kDangerZoneBottom - 1e-5f, false},
      {BottleHeater::kDangerZoneBottom, BottleHeater::kDangerZoneBottom, true},
      {0.016f, 0.016f, true},
      {1.0f, BottleHeater::kHighest, true},
      {0.004f, 0.004f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    heater->SetTemperature(c.set);
    EXPECT_FLOAT_EQ(heater->currentTemperature(), c.temperature);
    EXPECT_EQ(smoke->isEmitting(), c.smoking);
    StepSeconds(BottleHeater::kColumnSeconds + 0.05f);
    EXPECT_NEAR(column->transform().localScale().y, c.temperature, 1e-6f);
    EXPECT_NEAR(column->transform().localScale().x, BottleHeater::kHighest, 1e-6f);
  }
}

TEST_F(SLevelBoilMilkTest, OnlyAStretchAboveTheWarmZoneOfMoreThanThreeSecondsInTheDangerZoneCanExplode) {
  struct Case {
    const char* what;
    float temperature, seconds;
    bool canExplode;
  } cases[] = {
      {"in the danger zone but still warming, long", 0.0150f, 4.0f, false},
      {"above the warm zone, short", 0.0170f, 2.5f, false},
      {"above the warm zone, long", 0.0170f, 3.3f, true},
      {"at the very top, long", 1.0f, 3.3f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heater->SetTemperature(BottleHeater::kLowest);
    Step(1);
    ASSERT_EQ(heater->_extremeHeatTimer, 0.0f);
    heater->SetTemperature(c.temperature);
    StepSeconds(c.seconds);
    EXPECT_EQ(heater->canExplode(), c.canExplode);
  }
  // One frame out of the danger zone starts the timer again.
  heater->SetTemperature(0.0170f);
  StepSeconds(2.5f);
  heater->SetTemperature(0.012f);
  Step(1);
  EXPECT_EQ(heater->_extremeHeatTimer, 0.0f);
  heater->SetTemperature(0.0170f);
  StepSeconds(1.0f);
  EXPECT_FALSE(heater->canExplode());
}

TEST_F(SLevelBoilMilkTest, ABottleLetGoAwayFromTheWarmerGoesHomeAndStaysInHand) {
  eng::Object* bottle = Part("Kitchen/Bottle");
  const eng::vec3 home = bottle->transform().position();
  Press(At("Kitchen/Thermometer") + eng::vec2(0, 300));
  EXPECT_FALSE(manager->_hasTargetSelected);  // too far from the bottle
  Release();

  Press(At("Kitchen/Bottle"));
  ASSERT_TRUE(manager->_hasTargetSelected);
  DragTo(At("Kitchen/Bottle") + eng::vec2(0, 250), 0.3f);
  StepSeconds(0.8f);
  EXPECT_GT(glm::distance(bottle->transform().position(), home), 0.05f);
  Release();
  StepSeconds(BottleHeaterManager::kPlaceSeconds + 0.1f);
  EXPECT_NEAR(glm::distance(bottle->transform().position(), home), 0.0f, 1e-4f);
  EXPECT_FALSE(manager->_targetInBottleHeater);
  EXPECT_TRUE(manager->_hasTargetSelected);
}

TEST_F(SLevelBoilMilkTest, HoldingHeatsToTheTopInAboutThreeQuartersOfASecondAndLettingGoCoolsInAboutTwo) {
  PutBottleInWarmer();
  EXPECT_FLOAT_EQ(manager->heatingTime, 0.0f);
  EXPECT_NEAR(heater->currentTemperature(), BottleHeater::kLowest, 1e-4f);

  pointer.Press(0, At("Kitchen/Warmer"));
  EXPECT_TRUE(StepUntil([this] { return heater->currentTemperature() >= BottleHeater::kHighest; }, 2));
  const float heatSeconds = (BottleHeater::kHighest - BottleHeater::kLowest) / BottleHeaterManager::kHeatRate;
  EXPECT_NEAR(heatSeconds, 0.74f, 0.01f);
  pointer.Release(0);
  Step(2);
  // The way down; it must get there before the danger timer could end the level.
  EXPECT_FALSE(StepUntil([this] { return heater->currentTemperature() <= BottleHeater::kLowest; }, 1.6f));
  EXPECT_TRUE(StepUntil([this] { return heater->currentTemperature() <= BottleHeater::kLowest; }, 0.4f));
  EXPECT_FALSE(manager->hasFailed);
  // Warming counts only inside the warm zone: the way up crossed it in about 0.5 s, the way down in 1.26 s.
  EXPECT_NEAR(manager->heatingTime, 0.1f * (0.504f + 1.26f), 0.01f);
}

TEST_F(SLevelBoilMilkTest, HeldDownTooLongTheWarmerExplodesAndTheLevelIsLost) {
  PutBottleInWarmer();
  pointer.Press(0, At("Kitchen/Warmer"));
  ASSERT_TRUE(StepUntil([this] { return manager->hasFailed; }, 5));
  pointer.Release(0);
  EXPECT_FALSE(Part("Kitchen/Warmer")->activeSelf());
  EXPECT_TRUE(Part("Kitchen/BurnedWarmer")->activeSelf());
  EXPECT_FALSE(Part("Kitchen/Bottle")->activeSelf());
  EXPECT_FALSE(manager->hasSucceed);
  // The bar keeps what the milk had reached until the result.
  const float barAtLoss = ProgressBar::Instance->targetRatio;
  EXPECT_LT(barAtLoss, 0.2f);
  StepSeconds(S::SLevelBoilMilk::kEndWait - 0.05f);
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, barAtLoss);
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 3));
  EXPECT_TRUE(StepUntil([] { return UIManager::Instance && UIManager::Instance->fail &&
                                    UIManager::Instance->fail->object().activeInHierarchy(); }, 2));
}

TEST_F(SLevelBoilMilkTest, TheBarShowsTheHeatingTimeOverItsGoalWithinZeroToOne) {
  const struct {
    float heatingTime, bar;
  } cases[] = {{-1, 0}, {0, 0}, {0.475f, 0.5f}, {0.94f, 0.94f / 0.95f}, {0.95f, 1}, {2, 1}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(S::SLevelBoilMilk::BarRatio(c.heatingTime), c.bar) << c.heatingTime;
}

TEST_F(SLevelBoilMilkTest, TheShippedPlaythroughScriptsWinAndLoseTheLevel) {
  // Each script's first play: the win ends past the success screen, the loss at the restart.
  const struct {
    const char* file;
    bool wins;
  } scripts[] = {{"/tests/playthrough/SLevelBoilMilk.json", true}, {"/tests/playthrough/lose/SLevelBoilMilk.json", false}};
  // A played script may take the level away (a restart, the close-out): it is reached through a handle.
  eng::Ref<eng::Object> standing(levelObject);
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.file);
    if (s.wins == false) {
      if (eng::Object* old = standing.Get()) world.Destroy(old);
      Step(2);
      eng::ContentResult again = eng::Content::InstantiateFile(world, "Levels/360_SLevelBoilMilk");
      ASSERT_TRUE(again.errors.empty()) << again.errors.front();
      levelObject = again.root();
      standing = eng::Ref<eng::Object>(levelObject);
      level = levelObject->GetComponent<S::SLevelBoilMilk>();
      level->level = 5;
      manager = level->bottleHeaterManager.Get();
      Step(3);
    }
    PlaythroughScript script;
    std::string error;
    ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + s.file, script, error)) << error;
    EXPECT_EQ(script.templateName, "SLevelBoilMilk");
    // The losing script presses Restart, which takes the level and its manager away: their last flags are
    // read every frame while they stand.
    eng::Ref<BottleHeaterManager> alive(manager);
    bool succeeded = false, failed = false;
    const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
      if (BottleHeaterManager* m = alive.Get()) {
        succeeded = m->hasSucceed;
        failed = m->hasFailed;
      }
    });
    PlaythroughRunner runner(world, pointer);
    PlaythroughRunner::Result result = runner.Run(script, level);
    world.RemoveStageHook(hook);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(succeeded, s.wins);
    EXPECT_EQ(failed, !s.wins);
  }
}

TEST_F(SLevelBoilMilkTest, TheSettingsPanelPausesTheDragAndTheLevelLeavesNoHandlerBehind) {
  const int openedWithLevel = SettingsController::SettingsOpened.Count();
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BottleHeaterManager::pause);
  Press(At("Kitchen/Bottle"));
  EXPECT_FALSE(manager->_hasTargetSelected);
  SettingsController::SettingsClosed.Raise();
  Step(2);
  EXPECT_TRUE(manager->_hasTargetSelected);
  Release();

  // Gone while the panel is open: no handler left, and no pause for the next level.
  ExpectLevelGoneWithoutSettingsHandlers(levelObject, openedWithLevel, BottleHeaterManager::pause);
}

}  // namespace
}  // namespace cradle::test
