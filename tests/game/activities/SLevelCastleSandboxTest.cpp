/*
 * Boots the shipped sandbox level in a test world and plays it with a simulated finger, from the
 * first view to the coins paid at the end. SetUp keeps the level and manager components and steps
 * three frames, so each test starts from a running level. Part finds a prop by path, At turns it
 * into a screen point, and Scoop uses such points to carry sand from pile to bucket. One test
 * builds the castle with its own touches, another lets a playthrough script do it, and both expect
 * the same coins.
 */
#include "game/activities/SLevelCastleSandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/activities/sandbox/SandboxProps.h"
#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

// The shipped sandbox level under the shipped level-flow screens, seen through its own virtual camera.
class SLevelCastleSandboxTest : public ActivityFixture {
 protected:
  void SetUp() override {
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition({0, 1, -10});
    cam->AddComponent<eng::Camera>();
    cam->AddComponent<eng::CameraBrain>();
    LoadFlowScreens();
    eng::ContentResult result = eng::Content::InstantiateFile(world, "Levels/550_SandboxCastle");
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list. A fatal failure in SetUp also keeps the test body from running, which lets the
    // tests use level and manager unchecked.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    ASSERT_NE(result.root(), nullptr);
    levelObject = result.root();
    level = levelObject->GetComponent<S::SLevelCastleSandbox>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    manager = level->sandboxCastleManager.Get();
    ASSERT_NE(manager, nullptr);
    Step(3);
  }

  // EXPECT is used because ASSERT cannot return from a function that has a result. A missing path
  // is reported by name and null is still returned.
  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }

  // Finger held: from the pile into the bucket once.
  void Scoop() {
    DragTo(At("Sandbox/SandPile/SandPoint"), 0.5f);
    StepSeconds(1.1f);
    DragTo(At("Sandbox/Bucket"), 0.5f);
    StepSeconds(1.1f);
  }

  eng::Object* levelObject = nullptr;
  S::SLevelCastleSandbox* level = nullptr;
  S::SandboxCastleManager* manager = nullptr;
};

TEST_F(SLevelCastleSandboxTest, TheLevelIsSeenThroughItsOwnCameraWithEveryPropWithinReachOfTheFinger) {
  eng::Camera* camera = eng::Camera::Main();
  eng::VirtualCamera* vcam = Part("VCam-Sandbox")->GetComponent<eng::VirtualCamera>();
  ASSERT_NE(vcam, nullptr);
  EXPECT_NEAR(glm::distance(camera->transform().position(), vcam->transform().position()), 0.0f, 1e-4f);

  // Every point the finger must reach is on screen, below the progress bar and the step text and above
  // the bottom tip; within one step no two are so close that one reach test could answer for the other.
  const float reach = S::SandboxCastleManager::kReachPixels;
  const std::vector<std::vector<const char*>> steps = {
      {"Sandbox/Shovel", "Sandbox/SandPile/SandPoint", "Sandbox/Bucket"},
      {"Sandbox/Bucket", "Sandbox/Spot1", "Sandbox/Spot2"}};
  for (const auto& points : steps)
    for (const char* a : points) {
      const eng::vec2 p = At(a);
      EXPECT_GT(p.x, reach) << a;
      EXPECT_LT(p.x, 1242 - reach) << a;
      EXPECT_GT(p.y, 700) << a;
      EXPECT_LT(p.y, 2688 - 800) << a;
      for (const char* b : points) {
        // Both loops walk the same list, so comparing addresses finds the point itself, whose
        // distance of 0 would fail the check below.
        if (a == b) continue;
        // With more than two reaches between them, no finger position lies within reach of both
        // points.
        EXPECT_GT(glm::distance(p, At(b)), 2 * reach) << a << " and " << b;
      }
    }
}

TEST_F(SLevelCastleSandboxTest, TheKidSitsInTheSandFromTheFirstFrame) {
  eng::Animator* kid = manager->kidAnimator.Get();
  ASSERT_NE(kid, nullptr);
  EXPECT_TRUE(kid->GetBool("Sit"));
  EXPECT_TRUE(kid->GetCurrentStateInfo(0).IsName("Sit"));
  EXPECT_EQ(LogCount("no Bool parameter"), 0);
}

TEST_F(SLevelCastleSandboxTest, TheCastleIsBuiltFromTwoScoopsPerSpotThroughRealTouches) {
  StepSeconds(0.3f);
  ASSERT_TRUE(LevelBase::IsLevelPlayable);
  auto* bucket = Part("Sandbox/Bucket")->GetComponent<S::Bucket>();
  auto* pile = Part("Sandbox/SandPile")->GetComponent<eng::SkinnedMeshRenderer>();
  eng::Object* wall = Part("Sandbox/Wall");
  // Spot2 goes first, so a manager that insisted on filling the spots by number would fail here.
  const char* spots[] = {"Sandbox/Spot2", "Sandbox/Spot1"};

  for (int spot = 0; spot < 2; ++spot) {
    SCOPED_TRACE(spots[spot]);
    // This one press lasts the whole round: shovel, two scoops, and bucket to spot, up to the
    // Release below. The placing is therefore checked with the finger still down.
    Press(At("Sandbox/Shovel"));
    ASSERT_TRUE(manager->_hasGrabbedShovel);
    Scoop();
    EXPECT_FLOAT_EQ(bucket->currentFill(), 0.5f);
    Scoop();
    EXPECT_FLOAT_EQ(bucket->currentFill(), 1.0f);
    EXPECT_FLOAT_EQ(pile->GetBlendShapeWeight(0), 50.0f * static_cast<float>(spot + 1));
    ASSERT_TRUE(manager->_hasGrabbedBucket);
    // Each spot is worth half the bar and a full bucket brings 0.4 of it, so the bar aims at 0.4
    // in the first round and 0.9 in the second.
    EXPECT_NEAR(ProgressBar::Instance->targetRatio, 0.5f * static_cast<float>(spot) + 0.4f, 1e-5f);

    DragTo(At(spots[spot]), 0.6f);
    StepSeconds(2.6f);
    EXPECT_TRUE(Part(spots[spot])->GetComponent<S::CastlePlaceTarget>()->hasPlaced());
    EXPECT_FLOAT_EQ(bucket->currentFill(), 0.0f);
    Release();
    StepSeconds(1.1f);
  }

  // The second piece reaches 1: the manager is switched off, yet its finish goes on and the wall rises
  // during the three-second end wait.
  EXPECT_FALSE(manager->Enabled());
  EXPECT_TRUE(wall->activeSelf());
  EXPECT_FALSE(level->isCompleted);
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 3));
  EXPECT_NEAR(wall->transform().localPosition().y, 0.15f, 1e-4f);
  EXPECT_EQ(manager->completeRatio, 1.0f);
  // Level number 5 from SetUp gives 750 + 300 = 1050 coins.
  EXPECT_EQ(GameLoop::CurrentCoin(), 5 * 150 + 300);
  EXPECT_FALSE(LevelBase::IsLevelPlayable);
}

TEST_F(SLevelCastleSandboxTest, TheShippedPlaythroughScriptWinsTheLevel) {
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/SandboxCastle.json", script,
                                      error))
      << error;
  EXPECT_EQ(script.templateName, "SandboxCastle");
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(script, level);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(GameLoop::CurrentCoin(), 5 * 150 + 300);
  EXPECT_TRUE(StepUntil([] { return UIManager::Instance && UIManager::Instance->CanMove; }, 1));
}

}  // namespace
}  // namespace cradle::test
