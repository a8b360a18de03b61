// Shared set-up of the nose games' tests: one shipped level template under the shipped level-flow
// screens, seen through its own virtual cameras, and its scripted playthroughs.
#pragma once
#include <string>

#include "game/core/Playthrough.h"
#include "game/story/StoryRegistration.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {

class NoseLevelFixture : public ActivityFixture {
 protected:
  void LoadLevel(const char* file) {
    RegisterStoryComponents();  // the confetti
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->AddComponent<eng::Camera>();
    cam->AddComponent<eng::CameraBrain>();
    LoadFlowScreens();
    eng::ContentResult result = eng::Content::InstantiateFile(world, file);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    levelObject = result.root();
    ASSERT_NE(levelObject, nullptr);
    levelBase = levelObject->GetComponent<LevelBase>();
    ASSERT_NE(levelBase, nullptr);
    levelBase->level = 5;
  }

  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }

  /// Plays the shipped script tests/playthrough/<name>.json on the loaded level; its result.
  PlaythroughRunner::Result Play(const char* name) {
    PlaythroughScript script;
    std::string error;
    const std::string file = std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + name + ".json";
    if (!PlaythroughScript::Load(file, script, error)) {
      PlaythroughRunner::Result failed;
      failed.message = error;
      return failed;
    }
    PlaythroughRunner runner(world, pointer);
    return runner.Run(script, levelBase);
  }

  eng::Object* levelObject = nullptr;
  LevelBase* levelBase = nullptr;
};

}  // namespace cradle::test
