// Fixture of the baby's pieces: the game's own registration, physics and animation, a touch reader on
// the bus, and the shipped prefabs (hands, crawling baby, pacifier) instantiated from assets/.
#pragma once
#include <gtest/gtest.h>

#include <string>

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
};

}  // namespace cradle::test
