/*
 * Checks the trampoline activity: the timing and landing rules on plain values, then the shipped
 * level played with one finger. SetUp boots the level and TouchTrampoline starts the run, since
 * the timer and the jumps wait for a first touch. Each landing turns the kid's offset from the
 * cloth into a sideways speed, so following the kid with the cloth wins when the timer fills the
 * bar, and leaving the cloth still ends in a miss. The tests read these values directly from the
 * manager, or leave the finger to recorded scripts.
 */
#include "game/activities/trampoline/SLevelTrampoline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/activities/ActivityRegistration.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "platform/input.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using S::TrampolineManager;
using S::TrampolineSurface;

TEST(TrampolineRules, MovesTakeHeightOverSpeedAndNothingDividesByZero) {
  // The time is height divided by speed, 0.6 / 1.5 = 0.4. A height or speed of zero or less gives
  // 0 seconds, so a bad setting makes the move instant and not endless or negative.
  const struct {
    float height, speed, seconds;
  } cases[] = {{0.6f, 1.5f, 0.4f}, {1, 2, 0.5f}, {0.6f, 0, 0}, {0.6f, -1, 0}, {0, 1.5f, 0}, {-0.2f, 1, 0}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(TrampolineManager::MoveSeconds(c.height, c.speed), c.seconds) << c.height << " at " << c.speed;
}

TEST(TrampolineRules, AnyOverlapOfTheTwoBoxesCountsAsALandingHoweverSmall) {
  // A fresh Bounds is empty and takes its size from the points added, so the two corners give
  // exactly the box between them. An empty one overlaps nothing, on either side of the call.
  auto box = [](eng::vec3 min, eng::vec3 max) {
    eng::Bounds b;
    b.Encapsulate(min);
    b.Encapsulate(max);
    return b;
  };
  // The cloth ends at x = 0.75, and three rows start the feet at 0.7499, 0.75 and 0.7501 to pin
  // the edge: equal edges still count as a landing.
  const eng::Bounds cloth = box({-0.75f, 0.48f, -0.75f}, {0.75f, 0.52f, 0.75f});
  const struct {
    const char* what;
    eng::Bounds feet;
    bool lands;
  } cases[] = {
      {"in the middle", box({-0.1f, 0.49f, -0.1f}, {0.1f, 0.55f, 0.1f}), true},
      {"a hair over the edge", box({0.7499f, 0.49f, -0.1f}, {0.95f, 0.55f, 0.1f}), true},
      {"touching the edge", box({0.75f, 0.49f, -0.1f}, {0.95f, 0.55f, 0.1f}), true},
      {"just beside it", box({0.7501f, 0.49f, -0.1f}, {0.95f, 0.55f, 0.1f}), false},
      {"above it", box({-0.1f, 0.53f, -0.1f}, {0.1f, 0.6f, 0.1f}), false},
      {"no box", eng::Bounds{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TrampolineManager::Overlaps(c.feet, cloth), c.lands) << c.what;
  EXPECT_FALSE(TrampolineManager::Overlaps(cloth, eng::Bounds{}));
}

// The shipped trampoline level booted in the game scene, played with one finger.
class TrampolineTest : public StoryLevelFixture {
 protected:
  TrampolineTest() { RegisterActivityComponents(); }
  void SetUp() override {
    LevelBase* booted = Boot("SLevelTrampoline");
    ASSERT_NE(booted, nullptr);
    level = dynamic_cast<S::SLevelTrampoline*>(booted);
    ASSERT_NE(level, nullptr);
    alive = level;
    manager = level->trampolineManager.Get();
    ASSERT_NE(manager, nullptr);
    cloth = manager->trampolineSurface.Get();
    ASSERT_NE(cloth, nullptr);
    kid = manager->kid.Get();
    ASSERT_NE(kid, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  float Bar() { return ProgressBar::Instance.Get()->targetRatio; }
  float ClothX() { return cloth->transform().position().x; }
  float KidX() { return kid->transform().position().x; }
  bool FailShown() {
    return UIManager::Instance && UIManager::Instance->fail && UIManager::Instance->fail->object().activeInHierarchy();
  }
  /// The finger down on the trampoline once the first touch is taken.
  void TouchTrampoline() {
    // The delay has to pass first, because the run starts from a touch made after it; the assert
    // below confirms that the run has begun.
    StepSeconds(TrampolineManager::kFirstTouchDelay);
    pointer.Press(0, OnScreen(cloth->transform()));
    Step(2);
    ASSERT_TRUE(manager->_allowRun);
  }

  S::SLevelTrampoline* level = nullptr;
  eng::Ref<LevelBase> alive;
  TrampolineManager* manager = nullptr;
  TrampolineSurface* cloth = nullptr;
  eng::Object* kid = nullptr;
};

TEST_F(TrampolineTest, TheTimerRunsFromTheFirstTouchAndEachLandingPushesTheKidTowardTheMiddle) {
  StepSeconds(3);
  EXPECT_FALSE(manager->_allowRun);
  EXPECT_FLOAT_EQ(manager->_jumpTimer, 0);
  EXPECT_FLOAT_EQ(Bar(), 0);
  const float startX = KidX();
  // Without an offset the landing would give a push of 0, and the wait for a speed other than 0
  // would run out.
  ASSERT_GT(std::fabs(startX - ClothX()), 0.05f) << "the kid starts off the middle";

  TouchTrampoline();
  // Held still on the middle, the first landing pushes by four times the offset, toward the middle.
  const float groundY = kid->transform().position().y;
  // The sideways speed is 0 until the first landing, so its first other value marks that landing.
  ASSERT_TRUE(StepUntil([this] { return manager->xSpeed != 0; }, 2));
  // With the kid 0.1 to the right of the middle the offset is -0.1 and the speed -0.4, which
  // points back to the left.
  const float offset = ClothX() - manager->kidGroundChecker->transform().position().x;
  // Read a frame after the landing, so within a frame's drift of the kid.
  EXPECT_NEAR(manager->xSpeed, offset * TrampolineManager::kPushPerOffset, 0.03f);
  // The starting position gives the same result because the kid does not move sideways before its
  // first landing.
  EXPECT_NEAR(manager->xSpeed, (ClothX() - startX) * TrampolineManager::kPushPerOffset, 0.03f);
  EXPECT_LT(manager->xSpeed * (startX - ClothX()), 0) << "toward the middle";
  EXPECT_NEAR(kid->transform().position().y, groundY, 1e-3f);
  // One jump is a move up and a move down of equal length, so the timer must have passed twice
  // that time at the landing.
  EXPECT_GT(manager->_jumpTimer, 2 * TrampolineManager::MoveSeconds(manager->jumpHeight, manager->jumpSpeed));
  EXPECT_NEAR(Bar(), manager->_jumpTimer / TrampolineManager::kWinSeconds, 0.01f);
  // The push fades: the kid drifts less each frame.
  const float speed = std::fabs(manager->xSpeed);
  StepSeconds(0.3f);
  EXPECT_LT(std::fabs(manager->xSpeed), speed);
}

TEST_F(TrampolineTest, LeftAloneTheKidSwingsWiderEachBounceUntilItMissesAndTheLevelIsLost) {
  TouchTrampoline();
  pointer.Release(0);
  // The miss has to come before the winning time, otherwise the level would be won with the cloth
  // left alone.
  ASSERT_TRUE(StepUntil([this] { return manager->hasFailed; }, TrampolineManager::kWinSeconds));
  EXPECT_FALSE(manager->_allowRun);
  EXPECT_LT(manager->completeRatio(), 1);
  const float barAtLoss = Bar();
  EXPECT_GT(std::fabs(KidX() - ClothX()), 0.8f);
  StepSeconds(0.9f);  // within the end wait
  EXPECT_FLOAT_EQ(Bar(), barAtLoss) << "a lost level leaves the bar where it was";
  ASSERT_TRUE(StepUntil([this] { return FailShown(); }, 3));
  EXPECT_NEAR(kid->transform().position().y, 0, 1e-3f) << "the kid ends on the lawn";
}

TEST_F(TrampolineTest, TheTrampolineSlidesOnlyAlongXAndOnlyWhereTheRayHitsSomething) {
  TouchTrampoline();
  const eng::vec3 start = cloth->transform().position();
  pointer.Drag(0, OnScreen(cloth->transform()) + eng::vec2(300, 0), 0.2f);
  StepSeconds(1);
  EXPECT_GT(ClothX(), start.x + 0.2f);
  EXPECT_FLOAT_EQ(cloth->transform().position().y, start.y);
  EXPECT_FLOAT_EQ(cloth->transform().position().z, start.z);
  // Up into the sky the ray finds nothing: the trampoline stays.
  const float x = ClothX();
  // The finger is lifted so that the press on the sky is a new touch and not a drag across the
  // scene.
  pointer.Release(0);
  Step(2);
  eng::Camera* camera = eng::Camera::Main(world);
  const eng::vec3 sky = camera->transform().position() + camera->transform().forward() * 10.0f +
                        camera->transform().up() * 4.5f - camera->transform().right() * 1.5f;
  const eng::vec3 viewport = camera->WorldToViewportPoint(sky);
  // The point must be in front of the camera and inside the picture; a press off the screen would
  // leave the cloth still for the wrong reason.
  ASSERT_TRUE(viewport.x > 0 && viewport.x < 1 && viewport.y > 0 && viewport.y < 1 && viewport.z > 0);
  pointer.Press(0, eng::vec2(camera->WorldToScreenPoint(sky)));
  StepSeconds(0.5f);
  // The finger is really down, so it is the missing ray hit that keeps the cloth in place.
  EXPECT_TRUE(eng::Input::PointerHeld());
  EXPECT_FLOAT_EQ(ClothX(), x);
}

TEST_F(TrampolineTest, TheClothIsPressedDownAndBackInFourTenthsOfASecondAndNotRestartedMeanwhile) {
  eng::SkinnedMeshRenderer* surface = cloth->surface.Get();
  ASSERT_NE(surface, nullptr);
  cloth->TrampolineJump();
  // Keeping the handle lets the second call be checked: the same handle afterwards means no new
  // animation was started.
  const eng::RoutineHandle first = cloth->_surfaceAnimation;
  StepSeconds(0.1f);
  // The weight goes from 0 to 100 in 0.2 seconds and back in another 0.2, so 0.1 seconds gives
  // about 50. The tolerance of 10 leaves room for the frame steps.
  const float halfway = surface->GetBlendShapeWeight(0);
  EXPECT_NEAR(halfway, 50, 10);
  cloth->TrampolineJump();
  EXPECT_EQ(cloth->_surfaceAnimation, first);
  Step(1);
  EXPECT_GT(surface->GetBlendShapeWeight(0), halfway) << "the running press goes on, not from 0";
  StepSeconds(0.1f);
  EXPECT_NEAR(surface->GetBlendShapeWeight(0), 100, 10);
  // Together with the earlier steps this passes 0.4 seconds, so the weight must be exactly 0 and
  // the routine finished.
  StepSeconds(0.25f);
  EXPECT_FLOAT_EQ(surface->GetBlendShapeWeight(0), 0);
  EXPECT_FALSE(cloth->_surfaceAnimation.IsRunning());
}

TEST_F(TrampolineTest, TheShippedScriptsWinByFollowingTheKidAndLoseByPullingTheTrampolineAway) {
  PlaythroughScript lose;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/lose/SLevelTrampoline.json",
                                      lose, error))
      << error;
  // The restart after a loss replaces the level, so the hook looks at the manager through a
  // reference that turns null and not through the fixture's pointer.
  eng::Ref<TrampolineManager> watched(manager);
  bool failed = false;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    // The failure is recorded at the end of each frame and kept, because the manager that held the
    // flag may be gone when the runner returns.
    if (TrampolineManager* m = watched.Get()) failed = failed || m->hasFailed;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(lose, level);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(failed);
  world.RemoveStageHook(hook);

  // The restart brings the level back; the winning script plays it to the end.
  ASSERT_TRUE(StepUntil([this] { return world.FindComponent<S::SLevelTrampoline>() != nullptr; }, 5));
  level = world.FindComponent<S::SLevelTrampoline>();
  eng::Ref<TrampolineManager> again(level->trampolineManager.Get());
  float best = 0;
  bool lost = false;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (TrampolineManager* m = again.Get()) {
      // The highest ratio is kept for the same reason: after the win the manager may no longer be
      // there to ask.
      best = std::max(best, m->completeRatio());
      lost = lost || m->hasFailed;
    }
  });
  result = runner.Run(Script("SLevelTrampoline"), level);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_FLOAT_EQ(best, 1);
  EXPECT_FALSE(lost);
}

TEST_F(TrampolineTest, TheSettingsPanelFreezesTheBouncingAndTheLevelLeavesNoHandlerOrPauseBehind) {
  TouchTrampoline();
  StepSeconds(0.5f);
  SettingsController::SettingsOpened.Raise();
  // The values are taken after the panel opens, so a full second without change shows that both
  // the timer and the drift have stopped.
  const float timer = manager->_jumpTimer, x = KidX();
  StepSeconds(1);
  EXPECT_FLOAT_EQ(manager->_jumpTimer, timer);
  EXPECT_FLOAT_EQ(KidX(), x);
  SettingsController::SettingsClosed.Raise();
  Step(2);
  EXPECT_GT(manager->_jumpTimer, timer);

  // The panel is opened again so that the pause flag is set at the moment the level is destroyed;
  // its removal then has to clear it.
  SettingsController::SettingsOpened.Raise();
  world.Destroy(&level->object());
  Step(2);
  EXPECT_FALSE(TrampolineManager::pause);
  SettingsController::SettingsOpened.Raise();
  EXPECT_FALSE(TrampolineManager::pause) << "no handler of the destroyed level is left";
  SettingsController::SettingsClosed.Raise();
  TrampolineManager::pause = true;
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(TrampolineManager::pause);
}

}  // namespace
}  // namespace cradle::test
