// Test fixture for the shipped story levels: the game scene booted at one level template, with every
// component the program registers, played by touches.
#pragma once
#include <string>

#include "game/core/FlowRegistration.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "game/core/RatingRequester.h"
#include "game/rewards/RewardsRegistration.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {

class StoryLevelFixture : public CoreFixture {
 protected:
  StoryLevelFixture() {
    eng::RegisterPhysicsComponents();
    eng::RegisterAnimationComponents();
    eng::RegisterParticleComponents();
    eng::RegisterRenderComponents();
    RegisterToolkitComponents();
    RegisterFlowComponents();
    RegisterRewardsComponents();
    RegisterStoryComponents();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::Content::InstallSceneBuilder(world);
    // Levels past the second ask for a rating when they start; these tests play one level alone.
    eng::Prefs::SetInt(RatingRequester::prefsKey, 1);
  }
  /// Boots the game scene at the template named `name` (as `--template` does); the live level, or null.
  LevelBase* Boot(const std::string& name) {
    GameLoop::ResetPerLevelState();  // what the sequencer does before every load
    GameLoop::StartTemplate = name;
    if (!world.LoadSceneNow(1)) return nullptr;
    StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 3);
    LevelBase* level = world.FindComponent<LevelBase>();
    return level && level->object().name().find(name) != std::string::npos ? level : nullptr;
  }
  /// The shipped playthrough script of template `name`.
  PlaythroughScript Script(const std::string& name) {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + name + ".json",
                                        script, error))
        << error;
    return script;
  }
  /// Where `t` shows on the screen (pixels).
  eng::vec2 OnScreen(const eng::Transform& t) {
    return eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(t.position()));
  }
};

}  // namespace cradle::test
