/*
 * Plays the nose-cleaning level with simulated finger input and checks the bulb, the squeeze and
 * the progress it earns. The fixture loads the level, follows the links from level to manager to
 * bulb and lets some frames pass; the tests then press, drag and step the world and read the
 * manager's fields directly. The squeeze test has to seat the bulb with SnapOn before it taps the
 * nose. The settings events drive a static pause flag, so the last test also checks that
 * destroying the level clears it.
 */
#include "game/activities/SLevelNoseClean.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "tests/game/activities/nose/NoseLevelFixture.h"

namespace cradle::test {
namespace {

using S::NoseCleanManager;

class SLevelNoseCleanTest : public NoseLevelFixture {
 protected:
  void SetUp() override {
    LoadLevel("Levels/490_SLevelNoseClean");
    level = levelObject->GetComponent<S::SLevelNoseClean>();
    ASSERT_NE(level, nullptr);
    manager = level->noseCleanManager.Get();
    ASSERT_NE(manager, nullptr);
    cleaner = manager->noseCleaner.Get();
    ASSERT_NE(cleaner, nullptr);
    Step(3);
    StepSeconds(0.3f);
  }

  eng::vec3 Tip() const { return cleaner->transform().Child(0)->position(); }
  eng::vec3 Nostril() const { return manager->cleanNoseTarget->transform().position(); }
  float Squeeze() const { return manager->noseCleanerMeshRenderer->GetBlendShapeWeight(0); }

  // The bulb carried by the finger until its tip sits on the nostril.
  void SnapOn() {
    Press(ScreenOf(cleaner));
    DragTo(At("AspiratorDock"), 0.5f);
    ASSERT_TRUE(StepUntil([this] { return manager->_hasNoseCleanerAligned; }, 3));
    Release();
  }

  S::SLevelNoseClean* level = nullptr;
  NoseCleanManager* manager = nullptr;
  eng::Object* cleaner = nullptr;
};

TEST_F(SLevelNoseCleanTest, TheBulbSnapsOnWithItsTipOnTheNostrilAndThenMovesWithTheFace) {
  const eng::vec2 nose = ScreenOf(Nostril());
  // The nose has to sit in the middle third of a 1242 by 2688 screen: x from 414 to 828, y from
  // 896 to 1792.
  EXPECT_GT(nose.x, 1242 / 3.0f);
  EXPECT_LT(nose.x, 2 * 1242 / 3.0f);
  EXPECT_GT(nose.y, 2688 / 3.0f);
  EXPECT_LT(nose.y, 2 * 2688 / 3.0f);
  // Far from the nose it only follows the finger.
  Press(ScreenOf(cleaner) + eng::vec2(0, -80));
  StepSeconds(0.5f);
  EXPECT_FALSE(manager->_hasNoseCleanerAligned);
  Release();

  SnapOn();
  EXPECT_NEAR(glm::distance(Tip(), Nostril()), 0.0f, 1e-3f);
  // The parent link is what carries the bulb along when the face moves; a matching position alone
  // would also pass for a bulb left standing in the air.
  EXPECT_EQ(cleaner->transform().parent(), &manager->cleanNoseTarget->transform());
  // Once on, a finger moved away leaves it on the nose.
  Press(ScreenOf(cleaner) + eng::vec2(300, -300));
  StepSeconds(0.4f);
  EXPECT_NEAR(glm::distance(Tip(), Nostril()), 0.0f, 1e-3f);
}

TEST_F(SLevelNoseCleanTest, ATapDuringASqueezeIsIgnoredAndTheNextOneAfterItCounts) {
  SnapOn();
  auto* snot = manager->snotParticles.Get();
  Press(At("NoseTarget"));
  // The quarter is credited on the press itself, before the squeeze has played out, so an ignored
  // second press shows up as a value still at 0.25.
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.25f);
  EXPECT_TRUE(manager->IsSqueezing());
  Release();
  Press(At("NoseTarget"));  // still squeezing: ignored
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.25f);
  Release();

  // Squeezed in about 1/8 s, then the snot flows while the bulb fills back in about 1/4 s.
  EXPECT_TRUE(StepUntil([this] { return Squeeze() >= 100; }, 0.2f));
  Step(1);
  EXPECT_TRUE(snot->isEmitting());
  EXPECT_TRUE(StepUntil([this] { return !manager->IsSqueezing(); }, 0.35f));
  EXPECT_FLOAT_EQ(Squeeze(), 0.0f);
  EXPECT_FALSE(snot->isEmitting());

  Press(At("NoseTarget"));
  EXPECT_FLOAT_EQ(manager->completeRatio, 0.5f);
  Release();
}

TEST_F(SLevelNoseCleanTest, TheShippedScriptSqueezesFourTimesAndWins) {
  // The bar climbs a quarter per step: every value it is sent is one of these, in this order.
  std::vector<float> shown;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (ProgressBar::Instance && (shown.empty() || shown.back() != ProgressBar::Instance->targetRatio))
      shown.push_back(ProgressBar::Instance->targetRatio);
  });
  PlaythroughRunner::Result result = Play("SLevelNoseClean");
  // The hook writes to the local list by reference, so it has to be gone before the test returns.
  world.RemoveStageHook(hook);
  EXPECT_TRUE(result.ok) << result.message;
  ASSERT_FALSE(shown.empty());
  while (!shown.empty() && shown.front() != 0) shown.erase(shown.begin());  // the level before the reset
  // Quarters are exact in binary floating point, so comparing the floats for equality holds here.
  EXPECT_EQ(shown, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
}

TEST_F(SLevelNoseCleanTest, TheSettingsPanelPausesTheBulbAndTheLevelLeavesNoHandlerBehind) {
  const int openedWithLevel = SettingsController::SettingsOpened.Count();
  const eng::vec3 start = cleaner->transform().position();
  SettingsController::SettingsOpened.Raise();
  Press(At("AspiratorDock"));
  StepSeconds(0.5f);
  EXPECT_EQ(cleaner->transform().position(), start);
  SettingsController::SettingsClosed.Raise();
  StepSeconds(0.2f);
  // The finger has been down since the pause, so the same press starts moving the bulb once the
  // panel closes.
  EXPECT_NE(cleaner->transform().position(), start);
  Release();

  SettingsController::SettingsOpened.Raise();
  world.Destroy(levelObject);
  Step(2);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedWithLevel - 1);
  EXPECT_FALSE(NoseCleanManager::pause);
}

}  // namespace
}  // namespace cradle::test
