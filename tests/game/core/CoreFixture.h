// Shared fixture of the game-core tests: a headless world whose process-wide game state (bus,
// sequencer statics, preference store, publisher reports) starts clean, with captured log lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/Events.h"
#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/LevelBase.h"
#include "game/core/Registration.h"
#include "game/core/SimpleTextController.h"
#include "game/toolkit/MultiTouchHandler.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/publisher.h"
#include "platform/ui.h"
#include "support/HeadlessWorld.h"

namespace cradle::test {

class CoreFixture : public eng::test::HeadlessWorld {
 protected:
  CoreFixture() {
    RegisterCoreComponents();
    ResetProcessState();
    // CRADLE_TEST_LOG=1 also prints the captured lines (debugging a failing test).
    const bool echo = std::getenv("CRADLE_TEST_LOG") != nullptr;
    eng::SetLogSink([this, echo](eng::LogLevel, const std::string& line) {
      logLines.push_back(line);
      if (echo) std::fprintf(stderr, "log: %s\n", line.c_str());
    });
  }
  ~CoreFixture() override {
    eng::SetLogSink({});
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    ResetProcessState();
  }

  static void ResetProcessState() {
    Events::ClearAll();
    GameLoop::ResetStaticsForTests();
    GameRandom::Seed(1);  // every test draws the same numbers whatever ran before it
    LevelBase::IsLevelPlayable = false;
    LevelBase::IsLevelSkippable = false;
    LevelBase::WaitingVIPReward = 0;
    LevelBase::rewardScreens = {};
    LevelBase::adPlacements = {};
    MultiTouchHandler::pause = false;
    MultiTouchHandler::InputDirection = eng::vec3(0, 0, 0);
    eng::Prefs::DeleteAll();
    Marlin::Analytics::ClearRecords();
    Marlin::Core::ResetForTests();
    Marlin::RemoteConfig::Reload();
    MarlinSatoriConfigs::ResetForTests();
    eng::Input::SetScreenSize(1242, 2688);
  }

  /// Points the resources at tests/fixtures/levels/<set> and builds scenes from its build list.
  void UseContent(const std::string& set) {
    eng::Resources::SetRoot(std::string(CRADLE_FIXTURES_DIR) + "/levels/" + set);
    eng::Content::InstallSceneBuilder(world);
  }

  /// Number of captured log lines containing `text`.
  int LogCount(const std::string& text) const {
    int n = 0;
    for (const std::string& line : logLines)
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

  /// The text in one of the tip holders ("" without one).
  static std::string TipText(SimpleTextController::TextPosition position) {
    SimpleTextController* controller = SimpleTextController::Instance.Get();
    eng::Object* holder = controller ? controller->Holder(position) : nullptr;
    eng::Transform* label = holder ? holder->transform().Child(0) : nullptr;
    eng::Text* text = label ? label->object().GetComponent<eng::Text>() : nullptr;
    return text ? text->text : "";
  }
  /// Taps the middle of the interface object named `name` (one frame down, one up); false without one.
  bool TapUi(const std::string& name) {
    eng::Object* object = world.FindActive(name);
    eng::vec2 center;
    if (!object || !eng::Ui::ScreenCenterOf(*object, center)) return false;
    pointer.Tap(0, center);
    return true;
  }

  /// Publisher reports of one kind.
  static int Reports(Marlin::AnalyticsRecord::Kind kind) { return Marlin::Analytics::Count(kind); }

  std::vector<std::string> logLines;
};

}  // namespace cradle::test
