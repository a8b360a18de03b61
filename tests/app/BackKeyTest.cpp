// The back key (Escape in the window) in the game scene as the program registers it: each press closes
// the top-most open panel the way its own close or decline button would, and in a level it does nothing.
#include <gtest/gtest.h>

#include <string>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/RatingRequester.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "game/rewards/FakeUnlock.h"
#include "game/rewards/TakePhotoManager.h"
#include "game/rewards/UnlockableItem.h"
#include "game/rewards/VIPScreen.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/vcam.h"
#include "support/HeadlessWorld.h"

namespace {

// Each test boots the game scene headlessly, waits until a level is playable, opens one kind of
// panel through the game's own calls and then sends back key releases. The results are read from
// the panels' state and from callback counters, so a press is judged by what it closed. Time moves
// only when a test steps the world, which is why waits for fades and delayed buttons are explicit.
class BackKeyTest : public eng::test::HeadlessWorld {
 protected:
  void SetUp() override {
    app::RegisterAllComponents();
    GameLoop::ResetStaticsForTests();
    // This flag is static and outlives a test. Left true by an earlier one, it would end the wait
    // after Boot at once, before this test's level is ready.
    LevelBase::IsLevelPlayable = false;
    FakeUnlock::_lastShownAtLevel = -1;
    eng::Prefs::DeleteAll();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    // The asset root and the scene builder are set before Boot, which needs both to build the
    // scene from content.
    eng::Content::InstallSceneBuilder(world);
    world.Boot(1);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10));
    level = world.FindComponent<LevelBase>();
    ASSERT_NE(level, nullptr);
    settings = world.FindComponent<SettingsController>();
    ASSERT_NE(settings, nullptr);
  }
  void TearDown() override { GameLoop::ResetStaticsForTests(); }
  // The key release is only a notification, so two frames are stepped to let the game act on it
  // before the caller checks.
  void PressBack() {
    eng::Ui::NotifyBackKeyReleased();
    Step(2);
  }
  LevelBase* level = nullptr;
  SettingsController* settings = nullptr;
};

TEST_F(BackKeyTest, InALevelItDoesNothing) {
  // The reference is taken before the press, so the later comparison with the raw pointer also
  // notices a level that was destroyed and rebuilt.
  eng::Ref<LevelBase> shown(level);
  PressBack();
  StepSeconds(0.5f);
  EXPECT_EQ(shown.Get(), level) << "no reload";
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
  EXPECT_FALSE(level->isCompleted);
}

TEST_F(BackKeyTest, EachPressClosesTheTopMostPanel) {
  settings->ShowPanel();
  // The prompt is requested after the settings panel opened, which puts it on top: the first press
  // takes the prompt, the second the settings, and the third finds nothing to close.
  ASSERT_TRUE(RatingRequester::Request());
  StepSeconds(0.4f);
  RatingRequester* rating = RatingRequester::instance.Get();
  ASSERT_TRUE(rating->Popup()->blocksRaycasts);
  PressBack();
  EXPECT_FALSE(rating->Popup()->blocksRaycasts) << "the rating prompt is on top";
  EXPECT_TRUE(settings->isSettingsVisible) << "one press closes one panel";
  PressBack();
  EXPECT_FALSE(settings->isSettingsVisible);
  PressBack();
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
}

TEST_F(BackKeyTest, UnlockAndVipScreensAreDeclinedOnceTheirDeclineButtonShows) {
  int lostIt = 0, skipped = 0;
  FakeUnlock::ShowFakeUnlockScreen(FakeUnlockItem::PAINT_COLORS, nullptr, [&] { ++lostIt; }, true, true, nullptr,
                                   true);
  ASSERT_TRUE(FakeUnlock::isFakeUnlockScreenOpen());
  PressBack();
  EXPECT_TRUE(FakeUnlock::isFakeUnlockScreenOpen()) << "LOSE IT is not offered yet";
  // The early press must not be remembered: after this wait a second press brings the counter to
  // exactly 1, not 2.
  StepSeconds(2.2f);
  PressBack();
  EXPECT_EQ(lostIt, 1);
  StepSeconds(0.5f);
  EXPECT_FALSE(FakeUnlock::isFakeUnlockScreenOpen());

  VIPScreen::ShowVIPScreen("vip", "VIP LEVEL", "GET IT", "1000", true, nullptr, [&] { ++skipped; });
  StepSeconds(2.2f);
  PressBack();
  EXPECT_EQ(skipped, 1);
  StepSeconds(0.5f);
  EXPECT_FALSE(VIPScreen::isVIPScreenEnabled());
}

TEST_F(BackKeyTest, AShownPhotoIsAcceptedAndTheViewfinderIsLeftAlone) {
  eng::Object* view = world.CreateObject("PhotoCam");
  view->transform().SetPosition(eng::vec3(0, 1, -4));
  auto* photoCamera = view->AddComponent<eng::VirtualCamera>();
  eng::Object* overlay = eng::Content::InstantiateFile(world, "Prefabs/UI/TakePhoto").root();
  ASSERT_NE(overlay, nullptr);
  auto* photo = overlay->GetComponent<TakePhotoManager>();
  ASSERT_NE(photo, nullptr);
  Step();
  photo->EnableTakePhoto(photoCamera);
  ASSERT_TRUE(StepUntil([&] { return photo->captureButton->object().activeInHierarchy(); }, 3));
  PressBack();
  StepSeconds(0.5f);
  EXPECT_FALSE(photo->hasCompleted) << "the viewfinder waits for its shot";
  EXPECT_TRUE(photo->captureButton->object().activeInHierarchy());
  photo->captureButton->Click();
  // Being active is not enough, since the result group must also be interactable before the back
  // key can accept the photo.
  ASSERT_TRUE(StepUntil([&] { return photo->resultGroup->object().activeInHierarchy() && photo->resultGroup->interactable; }, 3));
  PressBack();
  EXPECT_TRUE(StepUntil([&] { return photo->hasCompleted; }, 3)) << "the back key accepts the photo like Okay";
}

TEST_F(BackKeyTest, TheBabyRoomReturnsToTheGame) {
  GameLoop::Restart(true);
  ASSERT_TRUE(StepUntil([] { return UnlockableItemController::Instance.Get() != nullptr; }, 5));
  StepSeconds(0.5f);
  PressBack();
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) << "back in a level";
  // The controller's instance must be gone too, which shows that the room was left and not just
  // covered by a level.
  EXPECT_EQ(UnlockableItemController::Instance.Get(), nullptr);
}

}  // namespace
