#include "game/activities/SLevelBabyNosePiece.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/toolkit/IKControl.h"
#include "game/toolkit/SceneBehaviours.h"
#include "platform/animation.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "tests/game/activities/nose/NoseLevelFixture.h"

namespace cradle::test {
namespace {

using S::BabyNosePieceManager;

class SLevelBabyNosePieceTest : public NoseLevelFixture {
 protected:
  void SetUp() override {
    LoadLevel("Levels/390_SLevelBabyNosePiece");
    level = levelObject->GetComponent<S::SLevelBabyNosePiece>();
    ASSERT_NE(level, nullptr);
    manager = level->nosePieceManager.Get();
    ASSERT_NE(manager, nullptr);
    Step(3);
    StepSeconds(0.3f);
  }

  eng::Object* Hand(bool left) { return Part(left ? "HandRig/LeftHandTarget" : "HandRig/RightHandTarget"); }
  eng::VirtualCamera* FaceCamera() { return manager->faceFocusCamera.Get(); }

  // Finger on a hand, slid to `to` and held until the hand has caught up, then let go.
  void PullHand(bool left, eng::vec2 to) {
    Press(ScreenOf(Hand(left)));
    ASSERT_EQ(manager->_currentControlledHandTransform.Get(), Hand(left));
    DragTo(to, 0.4f);
    StepSeconds(1.5f);
    Release();
  }
  void PullBothHandsAway() {
    PullHand(true, At("HandDestinations/Left"));
    StepSeconds(1.1f);
    PullHand(false, At("HandDestinations/Right"));
    StepSeconds(1.1f);
    ASSERT_TRUE(manager->_hasRemovedLeftHand && manager->_hasRemovedRightHand);
  }
  // Finger held on the grab point until the tweezers lock on.
  void LockTweezers() {
    StepSeconds(1.0f);  // the view blends to the face
    pointer.Press(0, At("Piece/GrabPoint"));
    ASSERT_TRUE(StepUntil([this] { return manager->_hasTweezerAligned; }, 3));
  }

  S::SLevelBabyNosePiece* level = nullptr;
  BabyNosePieceManager* manager = nullptr;
};

TEST_F(SLevelBabyNosePieceTest, TheFaceHandsAndPieceStartOnScreenClearOfTheBarAndTheTip) {
  for (const char* path : {"HandRig/LeftHandTarget", "HandRig/RightHandTarget", "Piece"}) {
    SCOPED_TRACE(path);
    const eng::vec2 p = At(path);
    EXPECT_GT(p.x, 1242 / 3.0f);
    EXPECT_LT(p.x, 2 * 1242 / 3.0f);
    EXPECT_GT(p.y, 2688 / 3.0f);
    EXPECT_LT(p.y, 2 * 2688 / 3.0f);
  }
  // Each hand is taken by its own finger position: the other one is farther.
  EXPECT_GT(glm::distance(At("HandRig/LeftHandTarget"), At("HandRig/RightHandTarget")), 150.0f);
  EXPECT_FALSE(Part("Tweezers")->activeSelf());
  EXPECT_TRUE(manager->faceAnimator->GetBool("Cry"));
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0.0f);
}

TEST_F(SLevelBabyNosePieceTest, AHandLetGoNearWhereItWasTakenGlidesBackAndCanBeTakenAgain) {
  eng::Object* left = Hand(true);
  const eng::vec3 home = left->transform().localPosition();
  PullHand(true, At("HandRig/LeftHandTarget") + eng::vec2(60, -60));
  EXPECT_FALSE(manager->_hasRemovedLeftHand);
  EXPECT_EQ(manager->_currentControlledHandTransform.Get(), nullptr);
  StepSeconds(BabyNosePieceManager::kHandMoveSeconds + 0.1f);
  EXPECT_NEAR(glm::distance(left->transform().localPosition(), home), 0.0f, 1e-3f);

  PullHand(true, At("HandDestinations/Left"));
  EXPECT_TRUE(manager->_hasRemovedLeftHand);
  EXPECT_EQ(left->transform().parent(), &manager->transform());
  StepSeconds(BabyNosePieceManager::kHandMoveSeconds + 0.1f);
  EXPECT_NEAR(glm::distance(left->transform().position(), Part("HandDestinations/Left")->transform().position()), 0.0f,
              1e-3f);
  // One hand away: the tweezers wait for the other.
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0.25f);
  EXPECT_FALSE(Part("Tweezers")->activeSelf());
  EXPECT_EQ(FaceCamera()->priority, 0);
  // A removed hand is not taken again.
  Press(ScreenOf(left));
  EXPECT_EQ(manager->_currentControlledHandTransform.Get(), nullptr);
  Release();
}

TEST_F(SLevelBabyNosePieceTest, WhereTheBabySitsInTheRoomDoesNotDecideWhetherAHandWasPulledAway) {
  // The baby and its hands far from the room's origin: a short pull still glides back.
  Part("HandRig")->transform().SetPosition({40, 0, 0});
  Part("BabyRig")->transform().SetPosition({40, 0.45f, 0});
  eng::Object* right = Hand(false);
  eng::Transform& cameraSpot = Part("VCam-Nursery")->transform();
  cameraSpot.SetPosition(cameraSpot.position() + eng::vec3(40, 0, 0));
  StepSeconds(1.0f);
  PullHand(false, ScreenOf(right) + eng::vec2(-60, -60));
  EXPECT_FALSE(manager->_hasRemovedRightHand);
}

TEST_F(SLevelBabyNosePieceTest, AHandIsTakenWithinTheSameShareOfTheScreenOnASmallPhone) {
  eng::Input::SetScreenSize(390, 844);
  Step(2);
  const float radius = BabyNosePieceManager::kHandGrabPixels * 844 / 2688;  // about 63 px
  const eng::vec2 hand = ScreenOf(Hand(true));
  const eng::vec2 away = glm::normalize(hand - ScreenOf(Hand(false)));  // from the other hand outwards
  const struct {
    float distance;
    bool taken;
  } cases[] = {{0.5f * radius, true}, {0.9f * radius, true}, {1.2f * radius, false}, {3 * radius, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    Press(hand + away * c.distance);
    EXPECT_EQ(manager->_currentControlledHandTransform.Get() == Hand(true), c.taken);
    Release();
    StepSeconds(BabyNosePieceManager::kHandMoveSeconds + 0.1f);
  }
}

TEST_F(SLevelBabyNosePieceTest, BothHandsAwayShowTheTweezersAndTheFaceView) {
  PullBothHandsAway();
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0.5f);
  EXPECT_TRUE(Part("Tweezers")->activeSelf());
  EXPECT_EQ(FaceCamera()->priority, BabyNosePieceManager::kFocusPriority);
}

TEST_F(SLevelBabyNosePieceTest, TheTweezersLockOnThenOnlyAPullAlongThePieceOrAStillFingerDrawsItOut) {
  PullBothHandsAway();
  LockTweezers();
  EXPECT_FALSE(manager->faceAnimator->GetBool("Blink"));
  EXPECT_FLOAT_EQ(manager->completeRatio(), 0.75f);
  // The tweezers follow the piece from now on.
  ASSERT_NE(Part("Tweezers")->GetComponent<FakeChild>(), nullptr);
  EXPECT_EQ(Part("Tweezers")->GetComponent<FakeChild>()->fakeParent.Get(), Part("Piece/GrabPoint"));

  // Against the pull: the finger keeps moving away from the pull direction, no progress.
  const eng::vec2 start = At("Piece/GrabPoint");
  const eng::vec2 pull = glm::normalize(start - At("Piece"));
  const float before = manager->_toyTakeOutLerp;
  pointer.Drag(0, start - pull * 300.0f, 0.5f);
  StepSeconds(0.45f);
  EXPECT_NEAR(manager->_toyTakeOutLerp, before, 0.02f);  // at most the frame the finger stopped

  // Held still, the pull goes on at its pulse and the view zooms in while it lasts.
  StepSeconds(0.2f);
  ASSERT_TRUE(StepUntil([this] { return manager->_hasTookOutToy; }, 8));
  EXPECT_GE(manager->_toyTakeOutLerp, 1.0f);
  EXPECT_LT(FaceCamera()->fieldOfView, 55.01f);
  EXPECT_EQ(FaceCamera()->priority, 0);
  EXPECT_FALSE(manager->faceAnimator->GetBool("Cry"));
  EXPECT_TRUE(manager->faceAnimator->GetBool("Blink"));
  EXPECT_FALSE(Part("Tweezers")->activeSelf());
  EXPECT_FLOAT_EQ(manager->completeRatio(), 1.0f);
  const float fovAtTheEnd = FaceCamera()->fieldOfView;
  StepSeconds(1.2f);
  pointer.Release(0);
  EXPECT_FLOAT_EQ(FaceCamera()->fieldOfView, fovAtTheEnd);  // no more zoom once the piece is out
  EXPECT_NEAR(manager->babyFace->GetBlendShapeWeight(3), 100.0f, 1e-3f);
}

TEST_F(SLevelBabyNosePieceTest, APullCountsWithinThirtyDegreesOrWithoutMotionAndPulsesTenRadiansASecond) {
  const eng::vec3 p(0, -100, 0);
  const struct {
    float degrees, length;
    bool counts;
  } cases[] = {{0, 20, true}, {29.5f, 20, true}, {30.5f, 20, false}, {90, 20, false}, {180, 20, false}, {120, 0, true}};
  for (const auto& c : cases) {
    const float a = glm::radians(c.degrees);
    const eng::vec3 m = c.length * eng::vec3(std::sin(a), -std::cos(a), 0);
    EXPECT_EQ(BabyNosePieceManager::PullCounts(m, p), c.counts) << c.degrees;
  }
  EXPECT_TRUE(BabyNosePieceManager::PullCounts({5, 5, 0}, {0, 0, 0}));  // no pull direction on screen

  const struct {
    double time;
    float rate;
  } pulse[] = {{0, 0.4f}, {M_PI / 20, 0.8f}, {M_PI / 10, 0.4f}, {3 * M_PI / 20, 0.0f}};
  for (const auto& c : pulse) EXPECT_NEAR(BabyNosePieceManager::PullRate(0.8f, c.time), c.rate, 1e-5f) << c.time;
}

TEST_F(SLevelBabyNosePieceTest, APullLineWithoutItsTwoPointsLeavesThePieceInPlaceButTheLevelCanEnd) {
  const eng::vec3 stuck = Part("Piece")->transform().position();
  manager->toyTakeOutLine.clear();
  PullBothHandsAway();
  LockTweezers();
  ASSERT_TRUE(StepUntil([this] { return manager->_hasTookOutToy; }, 8));
  pointer.Release(0);
  EXPECT_TRUE(std::isfinite(FaceCamera()->fieldOfView));
  // It falls out once freed, from where it stuck.
  EXPECT_NEAR(Part("Piece")->transform().position().x, stuck.x, 1e-4f);
  EXPECT_FLOAT_EQ(manager->completeRatio(), 1.0f);
}

TEST_F(SLevelBabyNosePieceTest, TheShippedScriptWinsWithTheBarStepByStep) {
  // The bar climbs a quarter per step: every value it is sent is one of these, in this order.
  std::vector<float> shown;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (ProgressBar::Instance && (shown.empty() || shown.back() != ProgressBar::Instance->targetRatio))
      shown.push_back(ProgressBar::Instance->targetRatio);
  });
  PlaythroughRunner::Result result = Play("SLevelBabyNosePiece");
  world.RemoveStageHook(hook);
  EXPECT_TRUE(result.ok) << result.message;
  ASSERT_FALSE(shown.empty());
  while (!shown.empty() && shown.front() != 0) shown.erase(shown.begin());  // the level before the reset
  EXPECT_EQ(shown, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
}

TEST_F(SLevelBabyNosePieceTest, TheSettingsPanelPausesTheHandsAndTheLevelLeavesNoHandlerBehind) {
  const int openedWithLevel = SettingsController::SettingsOpened.Count();
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BabyNosePieceManager::pause);
  Press(At("HandRig/LeftHandTarget"));
  EXPECT_EQ(manager->_currentControlledHandTransform.Get(), nullptr);
  SettingsController::SettingsClosed.Raise();
  Step(2);
  EXPECT_EQ(manager->_currentControlledHandTransform.Get(), Hand(true));
  Release();

  SettingsController::SettingsOpened.Raise();
  world.Destroy(levelObject);
  Step(2);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedWithLevel - 1);
  EXPECT_EQ(SettingsController::SettingsClosed.Count(), openedWithLevel - 1);
  EXPECT_FALSE(BabyNosePieceManager::pause);
}

}  // namespace
}  // namespace cradle::test
