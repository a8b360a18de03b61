/*
 * Runs the shipped photo overlay through stepped frames and widget taps, checking which picture is
 * made, when it is rendered and how a session ends. The fixture builds the cameras, then the
 * overlay, and finds the manager on the overlay's root. A test starts a session with
 * EnableTakePhoto, uses Shoot to get from the viewfinder to the shown photo, and then taps Okay or
 * Again. Advertisement requests wait in `ads`, so the test itself decides how each one is
 * answered.
 */
#include "game/rewards/TakePhotoManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/vcam.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace cradle::test {
namespace {

// The shipped photo overlay with a main camera (and its brain) and a photo camera.
class TakePhotoTest : public RewardsFixture {
 protected:
  void SetUp() override {
    // The pixel positions expected further down (540, 1544 and 1620) hold only for this screen
    // size.
    eng::Input::SetScreenSize(1080, 2688);
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::Object* main = world.CreateObject("Main Camera");
    main->AddComponent<eng::Camera>();
    main->AddComponent<eng::CameraBrain>();
    eng::Object* view = world.CreateObject("PhotoCam");
    view->transform().SetPosition(eng::vec3(0, 1, -4));
    photoCamera = view->AddComponent<eng::VirtualCamera>();
    photoCamera->priority = 0;
    eng::Object* overlay = eng::Content::InstantiateFile(world, "Prefabs/UI/TakePhoto").root();
    ASSERT_NE(overlay, nullptr);
    manager = overlay->GetComponent<TakePhotoManager>();
    Step();
  }
  eng::vec2 FrameCenter() {
    // The photo sits inside its frame, so the parent's rectangle gives the frame's position in
    // screen pixels.
    eng::Transform* frame = manager->resultImage->transform().parent();
    return frame->object().GetComponent<eng::RectTransform>()->ScreenRect().center();
  }
  // Both conditions count: the group can be active while it is still fading in.
  bool PhotoShown() { return manager->resultGroup->object().activeSelf() && manager->resultGroup->alpha >= 0.99f; }
  // Takes a shot: waits for the capture button, presses it, waits until the photo has slid in.
  void Shoot() {
    ASSERT_TRUE(StepUntil([this] { return manager->captureButton->object().activeInHierarchy(); }, 2));
    ASSERT_TRUE(TapWidget("CaptureButton"));
    ASSERT_TRUE(StepUntil([this] { return PhotoShown(); }, 3));
    // Alpha can be full while the frame is still moving, so the extra second lets it come to rest
    // before a test measures it.
    StepSeconds(1.0f);
  }

  eng::VirtualCamera* photoCamera = nullptr;
  TakePhotoManager* manager = nullptr;
};

TEST_F(TakePhotoTest, APhotoIsRenderedOnceIntoAFreshPictureAndOkayCompletes) {
  int bannerHides = 0;
  LevelBase::adPlacements.hideBanner = [&] { ++bannerHides; };
  manager->EnableTakePhoto(photoCamera);
  EXPECT_EQ(bannerHides, 1);
  EXPECT_EQ(photoCamera->priority, TakePhotoManager::kPhotoCameraPriority);
  ASSERT_NE(manager->Photo(), nullptr);
  const auto photo = manager->Photo();
  EXPECT_EQ(photo->width(), 512);
  EXPECT_EQ(photo->height(), 512);
  EXPECT_EQ(photo->depthBits(), 24);
  EXPECT_EQ(photo->name, "TempTexture");
  EXPECT_EQ(manager->resultImage->texture, photo->Handle());
  // The picture exists as soon as the session is enabled, but the button comes later. Five frames
  // are few enough to fall in that gap.
  Step(5);
  EXPECT_FALSE(manager->captureButton->object().activeInHierarchy());  // not before it listens
  Shoot();
  // Shoot runs on for at least a second after the tap, so a count of 1 also shows that later
  // frames do not render again.
  EXPECT_EQ(photo->RenderCount(), 1);
  EXPECT_FALSE(manager->cameraGroup->object().activeSelf());
  EXPECT_FALSE(manager->hasCompleted);

  ASSERT_TRUE(TapWidget("PhotoOkayButton"));
  // Only Okay ends the session: the flag was still false with the photo on screen. Once it is set,
  // the picture is released and the image holds texture 0.
  ASSERT_TRUE(StepUntil([this] { return manager->hasCompleted; }, 3));
  EXPECT_EQ(manager->Photo(), nullptr);
  EXPECT_EQ(manager->resultImage->texture, 0u);
  EXPECT_FALSE(manager->IsBusy());
}

TEST_F(TakePhotoTest, TheFrameRestsAboveTheMiddleAndLeavesToTheRight) {
  manager->EnableTakePhoto(photoCamera);
  Shoot();
  // 1080 x 2688: (540, 1344 + 200).
  EXPECT_NEAR(FrameCenter().x, 540.0f, 1.0f);
  EXPECT_NEAR(FrameCenter().y, 1544.0f, 1.0f);
  ASSERT_TRUE(TapWidget("PhotoOkayButton"));
  // The frame leaves by one full screen width, 540 + 1080 = 1620, at an unchanged height.
  StepSeconds(1.1f);
  EXPECT_NEAR(FrameCenter().x, 1620.0f, 1.0f);
  EXPECT_NEAR(FrameCenter().y, 1544.0f, 1.0f);
}

TEST_F(TakePhotoTest, AgainBehindAnAdvertisement) {
  struct Case {
    const char* what;
    bool rewarded;
    bool resultArrives;  // false: the advertisement is closed without a result
    bool newPhoto;
  };
  // The cases share one manager, so each also shows that the session before it left nothing behind
  // that disturbs the next.
  for (const Case& c : {Case{"paid: a new photo", true, true, true}, Case{"declined: the same photo", false, true, false},
                        Case{"closed without result: the same photo", false, false, false}}) {
    SCOPED_TRACE(c.what);
    manager->EnableTakePhoto(photoCamera);
    Shoot();
    const auto before = manager->Photo();
    ASSERT_TRUE(TapWidget("PhotoAgainButton"));
    ASSERT_TRUE(StepUntil([this] { return !ads.empty(); }, 2));
    EXPECT_EQ(ads.front().src, "take_photo_again");
    if (c.resultArrives) {
      AnswerAd(c.rewarded);  // result first, then close: the close step must do nothing more
    } else {
      // The request is copied before the queue is cleared, because clearing destroys the element
      // that front() refers to. With the queue empty, the check below sees only new requests.
      AdRequest ad = ads.front();
      ads.clear();
      ad.onClose(false);
    }
    if (c.newPhoto) {
      EXPECT_NE(manager->Photo(), before);
      Shoot();
    } else {
      ASSERT_TRUE(StepUntil([this] { return PhotoShown(); }, 2));
      EXPECT_EQ(manager->Photo(), before);
    }
    StepSeconds(0.5f);
    EXPECT_TRUE(ads.empty());  // exactly one photo panel: no second show asks for another advertisement
    // A listener left over from an earlier show would make one tap ask for two advertisements.
    EXPECT_EQ(manager->againButton->onClick.ListenerCount(), 1);
    ASSERT_TRUE(TapWidget("PhotoOkayButton"));
    ASSERT_TRUE(StepUntil([this] { return manager->hasCompleted; }, 3));
  }
}

TEST_F(TakePhotoTest, EnablingAgainWhileTakingOnlyClearsCompletion) {
  manager->EnableTakePhoto(photoCamera);
  const auto photo = manager->Photo();
  // Set by hand in mid-session, so the second call has something to clear.
  manager->hasCompleted = true;
  manager->EnableTakePhoto(photoCamera);
  EXPECT_FALSE(manager->hasCompleted);
  EXPECT_EQ(manager->Photo(), photo);  // no second routine made a new picture
  Shoot();
  // A second routine would still be waiting here with its own listener on the button.
  EXPECT_EQ(manager->captureButton->onClick.ListenerCount(), 0);
}

}  // namespace
TEST_F(TakePhotoTest, TheShotWaitsForTheViewToSwitchToThePhotoCamera) {
  // A slow switch, longer than the viewfinder's wait: a quick tap still photographs the photo camera's view.
  eng::CameraBrain* brain = world.FindComponent<eng::CameraBrain>();
  // The button has to appear within 2 s of enabling, so the tap comes before a 2.5 s blend can
  // finish.
  brain->defaultBlend = 2.5f;
  eng::Object* other = world.CreateObject("WideCam");
  other->transform().SetPosition(eng::vec3(0, 3, -9));
  // Priority 10 beats the photo camera's 0, which keeps the wide view live until EnableTakePhoto
  // raises the photo camera.
  other->AddComponent<eng::VirtualCamera>()->priority = 10;
  StepSeconds(3.0f);  // the wide view is on screen
  manager->EnableTakePhoto(photoCamera);
  const auto photo = manager->Photo();
  ASSERT_TRUE(StepUntil([this] { return manager->captureButton->object().activeInHierarchy(); }, 2));
  bool switchedWhenShot = false;
  // Reads the brain at the end of the frame in which the count has become 1. The test stops one
  // frame after it sees the shot, so a blend that ends much later cannot make this true.
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (photo->RenderCount() == 1 && !switchedWhenShot)
      switchedWhenShot = brain->ActiveCamera() == photoCamera && !brain->IsBlending();
  });
  ASSERT_TRUE(TapWidget("CaptureButton"));
  ASSERT_TRUE(StepUntil([&] { return photo->RenderCount() == 1; }, 4));
  Step();
  EXPECT_TRUE(switchedWhenShot);
  eng::Transform* main = GameLoop::MainCameraTransform() ? GameLoop::MainCameraTransform()
                                                          : &world.FindComponent<eng::Camera>()->transform();
  EXPECT_NEAR(glm::distance(main->position(), photoCamera->transform().position()), 0.0f, 1e-3f);
}

TEST_F(TakePhotoTest, TheViewfinderLeavesTheCornerButtonsClear) {
  eng::Object* flow = eng::Content::InstantiateFile(world, "Prefabs/UI/SettingsPanel").root();
  eng::Object* coins = eng::Content::InstantiateFile(world, "Prefabs/UI/CoinCounter").root();
  ASSERT_TRUE(flow && coins);
  manager->EnableTakePhoto(photoCamera);
  StepSeconds(1.2f);
  auto rectOf = [this](const char* name) {
    return world.FindActive(name)->GetComponent<eng::RectTransform>()->ScreenRect();
  };
  auto overlap = [](const eng::UiRect& a, const eng::UiRect& b) {
    // The comparisons are strict, so rectangles that merely touch do not overlap: one ending at x
    // = 100 and one starting there are clear of each other.
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  for (const char* corner : {"TopLeft", "TopRight"})
    for (const char* button : {"SettingsButton", "CoinPill"}) {
      SCOPED_TRACE(std::string(corner) + " / " + button);
      EXPECT_FALSE(overlap(rectOf(corner), rectOf(button)));
    }
}

}  // namespace cradle::test
