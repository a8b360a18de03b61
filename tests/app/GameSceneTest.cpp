// The game scene as the program registers and boots it: a level's virtual cameras drive the main camera
// through the brain that sits on it, and a level without cameras is seen from the main camera's own pose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/vcam.h"
#include "support/HeadlessWorld.h"

namespace {

namespace fs = std::filesystem;

// The shipped content with its level list replaced by a room that has two virtual cameras, followed by a
// plain room that has none.
class GameSceneTest : public eng::test::HeadlessWorld {
 protected:
  void SetUp() override {
    app::RegisterAllComponents();
    GameLoop::ResetStaticsForTests();
    LevelBase::IsLevelPlayable = false;  // process-wide: an earlier test's level may have left it set
    eng::Prefs::DeleteAll();
    folder = fs::temp_directory_path() / ("cradle-gamescene-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(fs::path(CRADLE_SOURCE_DIR) / "assets", folder, fs::copy_options::recursive);
    fs::remove_all(folder / "Levels");
    fs::create_directories(folder / "Levels");
    std::ofstream(folder / "Levels" / "00_CameraRoom.json") << R"({
      "name": "CameraRoom",
      "components": [{"type": "TapDotLevel", "sortOrder": 0, "taps": 1, "beginDelay": 0.1, "endDelay": 0.1}],
      "children": [
        {"name": "VCam-Wide", "transform": {"position": [0, 3, -9]},
         "components": [{"type": "VirtualCamera", "priority": 10, "fieldOfView": 50}]},
        {"name": "VCam-Close", "transform": {"position": [1, 1.5, -3], "rotation": [10, 0, 0]},
         "components": [{"type": "VirtualCamera", "priority": 20, "fieldOfView": 35}]}]})";
    std::ofstream(folder / "Levels" / "01_PlainRoom.json") << R"({
      "name": "PlainRoom",
      "components": [{"type": "TapDotLevel", "sortOrder": 1, "taps": 1, "beginDelay": 0.1, "endDelay": 0.1}]})";
    eng::Resources::SetRoot(folder.string());
    eng::Content::InstallSceneBuilder(world);
  }
  void TearDown() override {
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    GameLoop::ResetStaticsForTests();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  fs::path folder;

  // The level the sequencer shows now, or null.
  LevelBase* ShownLevel() {
    std::vector<LevelBase*> found;
    for (eng::Object* root : world.Roots()) root->GetComponentsInChildren<LevelBase>(found);
    for (LevelBase* level : found)
      if (level->IsActiveAndEnabled() && !level->isKilled) return level;
    return nullptr;
  }
  // Wins the shown level with one tap and taps through its end screen until `next` is shown, as a finger
  // would.
  bool PlayOnTo(const std::string& next) {
    if (!StepUntil([] { return LevelBase::IsLevelPlayable; }, 5)) return false;
    pointer.Tap(0, eng::vec2(621, 1344));
    return StepUntil(
        [&] {
          LevelBase* shown = ShownLevel();
          if (shown && shown->object().name() == next) return true;
          eng::Object* button = world.FindActive("NoThanksButton");  // the end screen's offer comes first
          if (!button) button = world.FindActive("NextButton");
          eng::vec2 at;
          if (button && pointer.IsIdle() && eng::Ui::ScreenCenterOf(*button, at)) {
            pointer.Tap(0, at);
            pointer.Wait(0, 0.5f);  // let the screen change before the next look
          }
          return false;
        },
        20);
  }
};

TEST_F(GameSceneTest, TheLevelsHighestPriorityVirtualCameraPlacesTheMainCamera) {
  world.Boot(1);
  ASSERT_TRUE(StepUntil([] { return GameLoop::IsAnyLevelLoaded; }, 5)) << "the level is shown";
  Step(2);
  eng::Object* camera = GameLoop::MainCamera.Get();
  ASSERT_NE(camera, nullptr);
  auto* brain = camera->GetComponent<eng::CameraBrain>();
  ASSERT_NE(brain, nullptr) << "the game scene's camera has a brain";
  ASSERT_NE(brain->ActiveCamera(), nullptr);
  EXPECT_EQ(brain->ActiveCamera()->object().name(), "VCam-Close");
  eng::vec3 close = camera->transform().position();
  EXPECT_NEAR(close.x, 1.0f, 1e-3f);
  EXPECT_NEAR(close.y, 1.5f, 1e-3f);
  EXPECT_NEAR(close.z, -3.0f, 1e-3f);
  EXPECT_NEAR(camera->GetComponent<eng::Camera>()->fieldOfView, 35.0f, 1e-3f);

  // Switching the close view off hands over to the wide one with a blend, not a cut.
  brain->ActiveCamera()->object().SetActive(false);
  Step(3);
  eng::vec3 midway = camera->transform().position();
  EXPECT_GT(midway.z, -9.0f + 0.1f) << "still on its way";
  EXPECT_LT(midway.z, -3.0f) << "already moving";
  StepSeconds(1.0f);
  eng::vec3 wide = camera->transform().position();
  EXPECT_NEAR(wide.y, 3.0f, 1e-3f);
  EXPECT_NEAR(wide.z, -9.0f, 1e-3f);
}

TEST_F(GameSceneTest, ALevelWithoutVirtualCamerasIsSeenFromTheMainCamerasOwnPose) {
  world.Boot(1);
  ASSERT_TRUE(StepUntil([] { return GameLoop::IsAnyLevelLoaded; }, 5));
  Step(2);
  eng::Object* camera = GameLoop::MainCamera.Get();
  ASSERT_NE(camera, nullptr);
  auto* brain = camera->GetComponent<eng::CameraBrain>();
  ASSERT_NE(brain->ActiveCamera(), nullptr) << "the camera room frames itself";
  ASSERT_NEAR(camera->transform().position().z, -3.0f, 1e-3f);

  ASSERT_TRUE(PlayOnTo("PlainRoom")) << "the plain room follows the camera room";
  StepSeconds(1.0f);
  EXPECT_EQ(brain->ActiveCamera(), nullptr);
  EXPECT_FALSE(brain->IsBlending());
  // The game scene places the main camera at (0, 1, -10), facing forward, with a 60 degree lens.
  eng::vec3 home = camera->transform().position();
  EXPECT_NEAR(home.x, 0.0f, 1e-3f);
  EXPECT_NEAR(home.y, 1.0f, 1e-3f);
  EXPECT_NEAR(home.z, -10.0f, 1e-3f);
  EXPECT_NEAR(glm::dot(camera->transform().forward(), eng::vec3(0, 0, 1)), 1.0f, 1e-4f);
  EXPECT_NEAR(camera->GetComponent<eng::Camera>()->fieldOfView, 60.0f, 1e-3f);
}

}  // namespace
