// Shared fixture of the newborn game tests: the story levels' fixture (every component the program
// registers, the shipped content) plus small scenes from tests/fixtures/newborn built live.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/engine/Content.h"
#include "platform/engine/World.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {

class NewbornFixture : public StoryLevelFixture {
 protected:
  NewbornFixture() {
    GameLoop::ResetPerLevelState();  // result flags of a level played earlier in this process
    GameLoop::SetHapticEnabled(true);
  }

  /// Builds tests/fixtures/newborn/<name>.json as live objects (its prefabs come from the shipped assets);
  /// its components start with the next frame.
  eng::Object* Build(const std::string& name) {
    std::ifstream in(std::string(CRADLE_FIXTURES_DIR) + "/newborn/" + name + ".json");
    std::stringstream text;
    text << in.rdbuf();
    eng::ContentResult made = eng::Content::LoadTemplateText(world, text.str(), name + ".json");
    EXPECT_TRUE(made.errors.empty()) << (made.errors.empty() ? "" : made.errors.front());
    if (!made.root()) return nullptr;
    return world.Instantiate(*made.root());
  }

  /// The component T on the object at `path` below `root`, or null.
  template <class T>
  static T* At(eng::Object* root, const std::string& path) {
    eng::Transform* t = root ? root->transform().Find(path) : nullptr;
    return t ? t->object().GetComponent<T>() : nullptr;
  }
};

}  // namespace cradle::test
