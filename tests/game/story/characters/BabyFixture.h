// Fixture of the baby's pieces: the game's own registration, physics and animation, a touch reader on
// the bus, and the shipped prefabs (hands, crawling baby, pacifier) instantiated from assets/.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/core/FlowRegistration.h"
#include "game/core/Playthrough.h"
#include "game/story/StoryRegistration.h"
#include "game/story/characters/BabyCrawler.h"
#include "game/story/characters/SlapControl.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "game/toolkit/TouchController.h"
#include "platform/animation.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/haptics.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {

class BabyFixture : public CoreFixture {
 protected:
  BabyFixture() {
    eng::RegisterPhysicsComponents();
    eng::RegisterAnimationComponents();
    eng::RegisterParticleComponents();
    eng::RegisterRenderComponents();
    RegisterToolkitComponents();
    RegisterFlowComponents();
    RegisterStoryComponents();
    eng::Physics::ResetSettings();
    eng::Haptics::ResetCounts();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    GameLoop::ResetPerLevelState();
    GameLoop::isHapticEnabledCached = true;  // the player's switch, on as on a first start
    world.CreateObject("Touches")->AddComponent<TouchController>();
  }
  ~BabyFixture() override {
    GameLoop::ResetPerLevelState();
    eng::Physics::ResetSettings();
  }

  /// A shipped prefab, loaded without errors.
  eng::Object& Instantiate(const char* path, eng::vec3 position = {0, 0, 0}) {
    eng::ContentResult result = eng::Content::InstantiateFile(world, path);
    std::string errors;
    for (const std::string& e : result.errors) errors += e + "\n";
    EXPECT_TRUE(result.errors.empty()) << errors;
    EXPECT_NE(result.root(), nullptr) << path;
    result.root()->transform().SetPosition(position);
    return *result.root();
  }

  /// Loads the shipped game scene with the sequence starting at template `name` (as `--template` does);
  /// the level shown, or null when it does not come up.
  LevelBase* Boot(const std::string& name) {
    eng::Content::InstallSceneBuilder(world);
    GameLoop::StartTemplate = name;
    if (!world.LoadSceneNow(1)) return nullptr;
    StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 3);
    LevelBase* level = world.FindComponent<LevelBase>();
    return level && level->object().name() == name ? level : nullptr;
  }
  /// The shipped playthrough of template `name`.
  static PlaythroughScript Script(const std::string& name) {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + name + ".json",
                                        script, error))
        << error;
    return script;
  }
};

}  // namespace cradle::test
