#include "game/activities/SLevelWashBaby.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/core/SimpleTextController.h"
#include "game/story/StoryRegistration.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BabyWashController;
using S::Soap;
using S::SoapBubbleManager;

// The shipped bathroom level under the shipped level-flow screens, seen through its own virtual camera.
class SLevelWashBabyTest : public ActivityFixture {
 protected:
  void SetUp() override {
    RegisterStoryComponents();  // the confetti
    levelObject = LoadShippedLevel("Levels/400_SLevelWashBaby");
    ASSERT_NE(levelObject, nullptr);
    level = levelObject->GetComponent<S::SLevelWashBaby>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    controller = level->babyWashController.Get();
    ASSERT_NE(controller, nullptr);
    soap = controller->soap.Get();
    bubbles = controller->soapBubbleManager.Get();
    ASSERT_NE(soap, nullptr);
    ASSERT_NE(bubbles, nullptr);
    Step(3);
    StepSeconds(0.3f);
  }

  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }
  eng::Object* Head() { return Part("ShowerHead"); }

  // Finger on the baby, rubbing between the dirt spots until the foam is enough. Without `spray` the
  // shower comes dry, so that a test can rinse by hand or watch the head alone.
  void Lather(bool spray = true) {
    Part("ShowerHead/Spray")->SetActive(spray);
    const eng::vec2 body = At("BabyBody");
    Press(body);
    const eng::vec2 rub[] = {{-60, 60}, {60, 0}, {-20, -80}};
    for (int i = 0; i < 40 && !controller->inShowerPhase(); ++i) DragTo(body + rub[i % 3], 0.3f);
    ASSERT_TRUE(controller->inShowerPhase());
  }

  eng::Object* levelObject = nullptr;
  S::SLevelWashBaby* level = nullptr;
  BabyWashController* controller = nullptr;
  S::Soap* soap = nullptr;
  SoapBubbleManager* bubbles = nullptr;
};

TEST_F(SLevelWashBabyTest, TheBabyTheSoapAndTheShowerAreOnScreenInTheMiddleClearOfTheBarAndTheTip) {
  for (const char* path : {"BabyBody", "Dirts/Dirt1", "Dirts/Dirt2", "Dirts/Dirt3", "Soap"}) {
    SCOPED_TRACE(path);
    const eng::vec2 p = At(path);
    EXPECT_GT(p.x, 1242 / 6);
    EXPECT_LT(p.x, 1242 * 5 / 6);
    EXPECT_GT(p.y, 2688 / 4);
    EXPECT_LT(p.y, 2688 * 3 / 4);
  }
  // The shower head hangs over the bath, on screen below the bar.
  const eng::vec2 head = At("ShowerBounds");
  EXPECT_GT(head.y, At("BabyBody").y);
  EXPECT_LT(head.y, 2688 * 0.82f);
  EXPECT_FALSE(Head()->activeSelf());
  EXPECT_TRUE(Part("Soap")->activeSelf());
  EXPECT_FALSE(Part("Bubbles/BubbleTemplate")->activeSelf());
}

TEST_F(SLevelWashBabyTest, TheBarSharesOfSoapAndRinseStayWithinTheirRanges) {
  const struct {
    int bubbles, max;
    float share;
  } soapCases[] = {{0, 50, 0}, {25, 50, 0.25f}, {50, 50, 0.5f}, {51, 50, 0.5f}, {0, 0, 0}, {1, 0, 0.5f}, {4, -3, 0.5f}};
  for (const auto& c : soapCases) {
    SCOPED_TRACE(std::to_string(c.bubbles) + " of " + std::to_string(c.max));
    const float share = Soap::BarShare(c.bubbles, c.max);
    EXPECT_FALSE(std::isnan(share));
    EXPECT_FLOAT_EQ(share, c.share);
  }
  const struct {
    float alive, dirt, bar;
  } rinseCases[] = {{1, 0, 0.5f}, {0.5f, 0, 0.625f}, {0, 0, 0.75f}, {0, 0.5f, 0.875f}, {0, 1, 1}};
  for (const auto& c : rinseCases)
    EXPECT_FLOAT_EQ(BabyWashController::RinseRatio(c.alive, c.dirt), c.bar) << c.alive << " alive, " << c.dirt << " dirt";
}

TEST_F(SLevelWashBabyTest, BubblesAreCountedAgainstAllMadeAndNoneMadeLeavesNothingToRinse) {
  EXPECT_EQ(bubbles->spawnedCount(), 0);
  EXPECT_FLOAT_EQ(bubbles->particleAliveRatio(), 0);
  EXPECT_FLOAT_EQ(bubbles->particleDeadRatio(), 1);
  eng::Object* kept = bubbles->CreateSoapParticle({0, 0.8f, 0}, eng::quat(1, 0, 0, 0));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->activeInHierarchy());
  bubbles->CreateSoapParticle({0, 0.8f, 0.1f}, eng::quat(1, 0, 0, 0), 0.2f);
  bubbles->CreateSoapParticle({0, 0.8f, 0.2f}, eng::quat(1, 0, 0, 0));
  world.Destroy(kept);
  Step(1);
  EXPECT_NEAR(bubbles->particleAliveRatio(), 2.0f / 3, 1e-6f);
  StepSeconds(0.3f);  // the timed one is gone as well
  EXPECT_EQ(bubbles->spawnedCount(), 3);
  EXPECT_NEAR(bubbles->particleAliveRatio(), 1.0f / 3, 1e-6f);
  EXPECT_NEAR(bubbles->particleDeadRatio(), 2.0f / 3, 1e-6f);

  // Past the copies prepared at the start, bubbles are still made, each its own object where it was asked.
  const int prepared = bubbles->preparedBubbles;
  for (int i = 0; i < prepared + 5; ++i) bubbles->CreateSoapParticle({0.001f * i, 0.8f, 0}, eng::quat(1, 0, 0, 0));
  Step(1);
  EXPECT_EQ(bubbles->aliveCount(), 1 + prepared + 5);
  for (int i = 0; i < prepared + 5; ++i) {
    const eng::Object* b = bubbles->_spawnedObjects[3 + i].Get();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_NEAR(b->transform().position().x, 0.001f * i, 1e-6f);
  }
}

TEST_F(SLevelWashBabyTest, RubbingMakesABubbleATenthOfASecondAndTheFiftyFirstStartsTheShower) {
  eng::Object* soapObject = Part("Soap");
  const eng::vec3 home = soapObject->transform().position();
  // A finger where no collider is leaves the soap where it is.
  Press({1242 / 2, 2600});
  StepSeconds(0.5f);
  EXPECT_EQ(soapObject->transform().position(), home);
  Release();

  // Held still on the baby, the soap settles and stops foaming.
  Press(At("BabyBody"));
  StepSeconds(1);
  const int settled = soap->bubbleAmount;
  EXPECT_GT(settled, 0);  // it moved there from the bath's edge
  EXPECT_LE(settled, 11);
  StepSeconds(1);
  EXPECT_EQ(soap->bubbleAmount, settled);
  EXPECT_LE(glm::distance(soapObject->transform().position(),
                          controller->babyCollider->ClosestPoint(soapObject->transform().position())),
            0.03f);

  // Rubbing: at most one bubble a tenth of a second, the bar up to half.
  const int before = soap->bubbleAmount;
  DragTo(At("Dirts/Dirt2"), 1.0f);
  const int made = soap->bubbleAmount - before;
  EXPECT_GE(made, 6);
  EXPECT_LE(made, 12);
  EXPECT_EQ(bubbles->spawnedCount(), soap->bubbleAmount);
  // The bar reads the count a frame late: the soap foams after the controller moved it.
  EXPECT_NEAR(controller->finishRatio, Soap::BarShare(soap->bubbleAmount, soap->maxBubble), 0.5f / soap->maxBubble + 1e-6f);

  const char* spots[] = {"Dirts/Dirt1", "Dirts/Dirt3", "Dirts/Dirt2"};
  for (int i = 0; i < 40 && !controller->inShowerPhase(); ++i) {
    DragTo(At(spots[i % 3]), 0.3f);
    if (!controller->inShowerPhase()) {
      EXPECT_LE(soap->bubbleAmount, soap->maxBubble);
      EXPECT_LE(controller->finishRatio, 0.5f);
    }
  }
  ASSERT_TRUE(controller->inShowerPhase());
  EXPECT_EQ(soap->bubbleAmount, soap->maxBubble + 1);
  EXPECT_EQ(bubbles->spawnedCount(), soap->maxBubble + 1);  // the last one is still made
  EXPECT_TRUE(soap->hasReachBubbleAmount);
  EXPECT_FALSE(soapObject->activeSelf());
  EXPECT_TRUE(Head()->activeSelf());
  EXPECT_FALSE(controller->babyWashAnimation->allowAnimation);
  EXPECT_EQ(TipText(SimpleTextController::TextPosition::Bottom), "SWIPE TO RINSE WITH THE SHOWER");
}

TEST_F(SLevelWashBabyTest, TheChestSwaysAwayFromTheSoapAndSettlesBackAfterTheFinger) {
  eng::Object* chestBone = Part("Baby/Body/Armature/Hips/Spine/Chest");
  ASSERT_NE(chestBone, nullptr);
  eng::Transform* chest = &chestBone->transform();
  const eng::quat rest = chest->localRotation();
  S::BabyWashAnimation* sway = controller->babyWashAnimation.Get();
  Press(At("Dirts/Dirt2"));
  DragTo(At("Dirts/Dirt1"), 0.5f);
  EXPECT_TRUE(sway->allowAnimation);
  EXPECT_GT(sway->_angle, 2);
  EXPECT_LE(sway->_angle, BabyWashController::kSwayAngle);
  EXPECT_LT(glm::dot(chest->localRotation(), rest), 0.9999f);
  Release();
  // Nothing pushes it: the target falls 10 degrees a second, the angle follows, the chest comes back.
  const float target = sway->_targetAngle;
  StepSeconds(0.5f);
  EXPECT_NEAR(sway->_targetAngle, std::max(0.0f, target - 5), 0.2f);
  StepSeconds(6);
  EXPECT_LT(sway->_angle, 0.1f);
  EXPECT_GT(std::abs(glm::dot(chest->localRotation(), rest)), 0.99999f);
}

TEST_F(SLevelWashBabyTest, TheShowerHeadFollowsTheFingersMotionInsideItsBox) {
  Lather(false);
  Release();
  eng::Transform& head = Head()->transform();
  const eng::Bounds box = controller->showerHeadMovementCollider->bounds();
  const eng::vec3 start = head.position();
  // A new touch far from where the last one lifted is no motion.
  Press({350, 1000});
  Step(1);
  EXPECT_LT(glm::distance(head.position(), start), 1e-3f);
  // Right on the screen is +x, up is +z; the box stops it.
  const struct {
    eng::vec2 by;
    int axis;
    float edge;
  } moves[] = {{{500, 0}, 0, box.max.x}, {{-500, 0}, 0, box.min.x}, {{0, 500}, 2, box.max.z}, {{0, -500}, 2, box.min.z}};
  Release();
  const eng::vec2 finger{621, 1344};
  for (const auto& m : moves) {
    const float from = head.position()[m.axis];
    for (int i = 0; i < 4; ++i) {
      Press(finger);
      DragTo(finger + m.by, 0.3f);
      Release();
    }
    const float to = head.position()[m.axis];
    SCOPED_TRACE(m.axis);
    EXPECT_GT(std::abs(to - from), 0.02f);
    EXPECT_NEAR(to, m.edge, 0.03f);
    EXPECT_GE(head.position().x, box.min.x - 1e-4f);
    EXPECT_LE(head.position().x, box.max.x + 1e-4f);
    EXPECT_GE(head.position().z, box.min.z - 1e-4f);
    EXPECT_LE(head.position().z, box.max.z + 1e-4f);
    EXPECT_NEAR(head.position().y, start.y, 1e-4f);
  }
  Release();
}

TEST_F(SLevelWashBabyTest, DirtCountsOnlyOnceTheFoamIsGoneAndThenTheBarJumps) {
  Lather(false);
  Release();
  StepSeconds(0.3f);
  EXPECT_NEAR(controller->finishRatio, 0.5f, 1e-5f);
  for (const auto& dirt : controller->dirts) world.Destroy(dirt.Get());
  StepSeconds(0.3f);
  EXPECT_NEAR(controller->finishRatio, 0.5f, 1e-5f);  // foam still on: the dirt does not count yet
  EXPECT_FALSE(controller->hasFinished);
  // Half the foam off, then the rest.
  for (int i = 0; i < bubbles->spawnedCount() / 2; ++i) world.Destroy(bubbles->_spawnedObjects[i].Get());
  StepSeconds(0.3f);
  EXPECT_NEAR(controller->finishRatio, BabyWashController::RinseRatio(bubbles->particleAliveRatio(), 0), 1e-5f);
  EXPECT_LT(controller->finishRatio, 0.75f);
  for (const auto& b : bubbles->_spawnedObjects) world.Destroy(b.Get());
  StepSeconds(0.3f);
  EXPECT_TRUE(controller->hasFinished);
  EXPECT_FLOAT_EQ(controller->finishRatio, 1);
  EXPECT_FALSE(Head()->activeSelf());
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 3));
}

TEST_F(SLevelWashBabyTest, ABathWithoutDirtSpotsFinishesOnceTheFoamIsRinsed) {
  for (const auto& dirt : controller->dirts) world.Destroy(dirt.Get());
  controller->dirts.clear();
  EXPECT_FLOAT_EQ(controller->DirtCleanedRatio(), 1);
  Lather();
  // The real spray rinses under the finger's sweeps.
  eng::vec2 finger = At("BabyBody");
  const eng::vec2 sweep[] = {{-300, 0}, {300, 0}, {0, 300}, {0, -300}, {-300, 300}, {300, -300}, {300, 300}, {-300, -300}};
  for (int i = 0; i < 40 && !controller->hasFinished; ++i) {
    // Each way twice over, so that the head reaches the corners of its box.
    DragTo(finger + sweep[i % 8] * 0.5f, 0.3f);
    DragTo(finger + sweep[i % 8], 0.3f);
  }
  Release();
  EXPECT_TRUE(StepUntil([this] { return controller->hasFinished; }, 5));
  EXPECT_EQ(bubbles->aliveCount(), 0);
  EXPECT_FALSE(std::isnan(controller->finishRatio));
}

TEST_F(SLevelWashBabyTest, AMaxBubbleOfZeroStartsTheShowerAtTheFirstBubbleWithoutANan) {
  soap->maxBubble = 0;
  Press(At("BabyBody"));
  ASSERT_TRUE(StepUntil([this] { return controller->inShowerPhase(); }, 1));
  EXPECT_EQ(soap->bubbleAmount, 1);
  EXPECT_EQ(bubbles->spawnedCount(), 1);
  EXPECT_FALSE(std::isnan(controller->finishRatio));
  EXPECT_GE(controller->finishRatio, 0.5f);
  EXPECT_LE(controller->finishRatio, 0.75f);
  Release();
}

TEST_F(SLevelWashBabyTest, TheShippedPlaythroughWinsTheLevelWithAFullBar) {
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/SLevelWashBaby.json", script, error))
      << error;
  EXPECT_EQ(script.templateName, "SLevelWashBaby");
  eng::Ref<BabyWashController> alive(controller);
  bool finished = false;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (BabyWashController* c = alive.Get()) finished = c->hasFinished;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(script, level);
  world.RemoveStageHook(hook);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(finished);
}

TEST_F(SLevelWashBabyTest, TheSettingsPanelPausesTheSoapAndTheLevelLeavesNoHandlerBehind) {
  const int openedWithLevel = SettingsController::SettingsOpened.Count();
  const eng::vec3 home = Part("Soap")->transform().position();
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BabyWashController::pause);
  Press(At("BabyBody"));
  StepSeconds(0.5f);
  EXPECT_EQ(Part("Soap")->transform().position(), home);
  SettingsController::SettingsClosed.Raise();
  StepSeconds(0.3f);
  EXPECT_NE(Part("Soap")->transform().position(), home);
  Release();

  // Gone while the panel is open: no handler left, and no pause for the next level.
  ExpectLevelGoneWithoutSettingsHandlers(levelObject, openedWithLevel, BabyWashController::pause);
}

}  // namespace
}  // namespace cradle::test
