/*
 * Plays the toy level by touch: the baby wishes for one of four toys, and the first toy dragged to
 * its hands settles the result. Start boots the level and waits until it is playable, Pick finds a
 * toy by whether it is the wished one, and GiveToBaby performs the drag. After the reaction the
 * level waits for a photo to be taken and confirmed before it completes, or completes without one
 * when the photo screen is gone.
 */
#include "game/story/toys/LevelBabyPlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/rewards/TakePhotoManager.h"
#include "game/story/toys/BabyToy.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

using M::EPieceState;
using M::BabyToy::MiniGameManager;
using M::BabyToy::Toy;

class LevelBabyToyTest : public StoryLevelFixture {
 protected:
  void Load() {
    level_ = Boot("LevelBabyToy");
    ASSERT_NE(level_, nullptr);
    game_ = level_->object().GetComponent<MiniGameManager>();
    ASSERT_NE(game_, nullptr);
    toys_.clear();
    level_->object().GetComponentsInChildren(toys_);
    ASSERT_EQ(toys_.size(), 4u);
  }
  void Start() {
    Load();
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  }
  Toy* Pick(bool wanted) {
    M::BabyToy::EToyID id{};
    // WantedToy returns false when there is no wish, and then the first lying toy is returned
    // whatever was asked. Otherwise a toy fits when its match equals the argument, so passing
    // false yields a toy the baby did not wish for.
    const bool any = !game_->WantedToy(id);
    for (Toy* toy : toys_)
      if (toy->state == EPieceState::Idle && (any || (toy->GetToyID() == id) == wanted)) return toy;
    return nullptr;
  }
  /// Drags `toy` from where it lies to the baby's hands and lets go.
  void GiveToBaby(Toy& toy) {
    eng::Transform* hands = level_->transform().Find("PlayBaby/HandParent");
    ASSERT_NE(hands, nullptr);
    pointer.Press(0, OnScreen(toy.transform()));
    pointer.Drag(0, OnScreen(*hands), 0.5f);
    pointer.Wait(0, 0.2f);
    pointer.Release(0);
    ASSERT_TRUE(StepUntil([this] { return pointer.IsIdle(); }, 3));
    StepSeconds(0.4f);
  }
  // A missing bar gives -1, which can match neither the 0 nor the 1 the test expects.
  float Bar() { return ProgressBar::Instance ? ProgressBar::Instance->targetRatio : -1; }
  bool PanelShown(eng::CanvasGroup* panel) { return panel && panel->object().activeInHierarchy(); }
  LevelBase* level_ = nullptr;
  MiniGameManager* game_ = nullptr;
  std::vector<Toy*> toys_;
};

TEST_F(LevelBabyToyTest, TheFirstToyGivenDecidesTheBabysFaceThePhotoAndTheResult) {
  struct Case {
    bool wanted;
    int shapeA, shapeB;  // the face's blend shapes that go to 100
    const char* panel;
  } cases[] = {{true, 0, 3, "success"}, {false, 4, 5, "fail"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    Start();
    EXPECT_EQ(Bar(), 0);
    Toy* given = Pick(c.wanted);
    ASSERT_NE(given, nullptr);
    GiveToBaby(*given);
    ASSERT_TRUE(game_->finishedLevel);
    EXPECT_EQ(game_->finishedLevelSuccessfully, c.wanted);
    EXPECT_EQ(Bar(), 1) << "the bar jumps to full once a toy is given";
    StepSeconds(0.4f);
    auto* face = level_->transform().Find("PlayBaby/Baby/Face")->object().GetComponent<eng::SkinnedMeshRenderer>();
    EXPECT_FLOAT_EQ(face->GetBlendShapeWeight(c.shapeA), 100);
    EXPECT_FLOAT_EQ(face->GetBlendShapeWeight(c.shapeB), 100);
    if (c.wanted) EXPECT_EQ(given->state, EPieceState::InStand) << "kept in the hands";

    // The hands are taken: a second toy dropped on the baby stays on the floor.
    Toy* second = Pick(!c.wanted);
    ASSERT_NE(second, nullptr);
    GiveToBaby(*second);
    EXPECT_NE(second->state, EPieceState::InStand);
    EXPECT_NE(second->state, EPieceState::Flying);

    TakePhotoManager* photo = FlowScreensTakePhoto();
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(StepUntil([photo] { return photo->captureButton->object().activeInHierarchy(); }, 6));
    EXPECT_FALSE(level_->isCompleted) << "the level waits for the photo";
    ASSERT_TRUE(TapUi("CaptureButton"));
    ASSERT_TRUE(StepUntil([photo] { return photo->resultGroup->alpha >= 0.99f; }, 4));
    ASSERT_TRUE(TapUi("PhotoOkayButton"));
    ASSERT_TRUE(StepUntil([this] { return level_->isCompleted; }, 5));
    UIManager* ui = UIManager::Instance.Get();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(PanelShown(ui->success.Get()), c.wanted);
    EXPECT_EQ(PanelShown(ui->fail.Get()), !c.wanted);
  }
}

TEST_F(LevelBabyToyTest, WithoutThePhotoManagerTheLevelEndsAfterTheBabysReaction) {
  Load();
  eng::Transform* photo = UIManager::Instance->transform().FindChild("TakePhoto");
  ASSERT_NE(photo, nullptr);
  // Removed at once and before play begins, so no photo screen exists when the toy is given. The
  // level then has to end by itself, within the reaction time plus a second of slack.
  world.DestroyNow(&photo->object());
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  GiveToBaby(*Pick(true));
  ASSERT_TRUE(StepUntil([this] { return level_->isCompleted; }, LevelBabyToy::kReactionSeconds + 1));
  EXPECT_EQ(LogCount("no \"TakePhoto\" photo manager"), 1);
}

TEST_F(LevelBabyToyTest, WithNoToyToWishForAnyToyGivenIsAWrongOne) {
  Load();
  // Emptied between boot and play, because the wish is chosen there. The fixture's own list still
  // holds the scene's four toys, so one can be given although the game has none to wish for.
  game_->toys.clear();
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  EXPECT_EQ(game_->wantedToyIndex, -1);
  EXPECT_EQ(LogCount("no toys to want"), 1);
  GiveToBaby(*toys_[0]);
  EXPECT_TRUE(game_->finishedLevel);
  EXPECT_FALSE(game_->finishedLevelSuccessfully);
}

}  // namespace
}  // namespace cradle::test
