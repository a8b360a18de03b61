// Shared fixture of the activity tests: the game-core fixture with every component type an activity
// level uses registered, the level-flow screens (progress bar, tip texts, result screens) loaded from
// the shipped prefab, and a few helpers to touch the scene through the scripted pointer.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/activities/ActivityRegistration.h"
#include "game/core/FlowRegistration.h"
#include "game/core/SettingsController.h"
#include "game/core/SimpleTextController.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/vcam.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {

class ActivityFixture : public CoreFixture {
 protected:
  ActivityFixture() {
    eng::RegisterPhysicsComponents();
    eng::RegisterAnimationComponents();
    eng::RegisterParticleComponents();
    eng::RegisterRenderComponents();
    RegisterToolkitComponents();
    RegisterFlowComponents();
    RegisterActivityComponents();
  }

  /// Loads the shipped level-flow screens (progress bar, tip texts, result screens).
  eng::Object* LoadFlowScreens() {
    eng::ContentResult result = eng::Content::InstantiateFile(world, "Prefabs/UI/LevelFlowCanvas");
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    return result.root();
  }

  /// A main camera with a brain (the level's virtual cameras steer it), the level-flow screens, and then
  /// the shipped level template at `path` (e.g. "Levels/380_SLevelBabySleep"); its root, or null.
  eng::Object* LoadShippedLevel(const char* path) {
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition({0, 1, -10});
    cam->AddComponent<eng::Camera>();
    cam->AddComponent<eng::CameraBrain>();
    LoadFlowScreens();
    eng::ContentResult result = eng::Content::InstantiateFile(world, path);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    return result.root();
  }

  /// The text shown at the top tip position ("" without the text controller).
  std::string TopText() const { return TipText(SimpleTextController::TextPosition::Top); }

  /// Screen pixels of a world point seen by the main camera.
  eng::vec2 ScreenOf(eng::vec3 worldPoint) const {
    eng::Camera* camera = eng::Camera::Main(const_cast<eng::World&>(world));
    EXPECT_NE(camera, nullptr);
    return camera ? eng::vec2(camera->WorldToScreenPoint(worldPoint)) : eng::vec2(0, 0);
  }
  eng::vec2 ScreenOf(const eng::Object* o) const { return ScreenOf(o->transform().position()); }

  /// Finger 0 down at `at` (the press arrives in the next frame).
  void Press(eng::vec2 at) {
    pointer.Press(0, at);
    Step(2);
  }
  /// Finger 0 slides to `to` over `seconds`.
  void DragTo(eng::vec2 to, float seconds = 0.4f) {
    pointer.Drag(0, to, seconds);
    StepUntil([this] { return pointer.IsIdle(); }, seconds + 1);
    Step(1);
  }
  /// Finger 0 up.
  void Release() {
    pointer.Release(0);
    Step(2);
  }

  /// Destroys `level` while the settings panel is open: its manager must take its panel handlers
  /// (`handlersWithLevel` of each were registered while it stood) and clear its class-wide `pause`.
  void ExpectLevelGoneWithoutSettingsHandlers(eng::Object* level, int handlersWithLevel, const bool& pause) {
    SettingsController::SettingsOpened.Raise();
    world.Destroy(level);
    Step(2);
    EXPECT_EQ(SettingsController::SettingsOpened.Count(), handlersWithLevel - 1);
    EXPECT_EQ(SettingsController::SettingsClosed.Count(), handlersWithLevel - 1);
    EXPECT_FALSE(pause);
    SettingsController::SettingsOpened.Raise();
    EXPECT_FALSE(pause);
  }
};

}  // namespace cradle::test
