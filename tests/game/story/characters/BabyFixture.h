// Fixture of the baby's pieces: the story levels' fixture (the program's registration, the shipped assets)
// plus a touch reader on the bus, the haptic switch on, and the shipped prefabs (hands, crawling baby,
// pacifier) instantiated on their own.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/story/characters/BabyCrawler.h"
#include "game/story/characters/SlapControl.h"
#include "game/toolkit/TouchController.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/haptics.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {

class BabyFixture : public StoryLevelFixture {
 protected:
  BabyFixture() {
    eng::Physics::ResetSettings();
    eng::Haptics::ResetCounts();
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
