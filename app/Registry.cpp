#include "app/App.h"

#include <string>

#include "game/activities/ActivityRegistration.h"
#include "game/core/AdHooks.h"
#include "game/core/DebugMenu.h"
#include "game/core/FlowRegistration.h"
#include "game/core/GameLoop.h"
#include "game/core/Registration.h"
#include "game/core/UIManager.h"
#include "game/story/StoryRegistration.h"
#include "game/rewards/FakeUnlock.h"
#include "game/rewards/RewardsRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/debug_console.h"
#include "platform/engine/Log.h"
#include "platform/engine/World.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/publisher.h"
#include "platform/render.h"
#include "sdk/ads/AdsModule.h"
#include "sdk/analytics/ABTestDebugPanel.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsModule.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/ReefApp.h"

namespace app {
namespace {

// The level jump of the debug console goes through the scene's debug menu, which owns that rule.
void AddLevelJumpToConsole() {
  // The console counts levels from 1 while CurrentLevel counts from 0, so a CurrentLevel of 4 is
  // shown as 5. The entered number is passed to the menu as it stands, without subtracting 1.
  eng::DebugConsole::AddNumber(
      "Levels", "Jump to level", [] { return GameLoop::CurrentLevel + 1; },
      [](int32_t level) {
        // Looked up at the moment of the jump, since no game world exists yet when this is
        // registered. Without a world or a debug menu the jump only logs a warning.
        eng::World* world = eng::World::CurrentOrNull();
        DebugMenu* menu = world ? world->FindComponent<DebugMenu>() : nullptr;
        if (menu) menu->GoToLevel(std::to_string(level));
        else ENG_LOG_WARN("Debug console: no debug menu in this scene; the level jump needs one");
      },
      1, DebugMenu::kMaxLevel);
  // These two call GameLoop directly, so unlike the jump they do not look for a debug menu.
  eng::DebugConsole::AddAction("Levels", "Next level", [] { GameLoop::LoadNextLevel(); });
  eng::DebugConsole::AddAction("Levels", "Previous level", [] { GameLoop::LoadPreviousLevel(); });
}

// The level flow reports each level's start, success and failure to the SDK's analytics, which
// also remembers the level id for every later ad event; losing focus ends the publisher's game.
void ConnectAnalyticsToGame() {
  FlowSdk::LogLevelStarted = [](int32_t levelId) { Tidepool::Analytics::LogLevelStarted(levelId); };
  FlowSdk::LogLevelSucceeded = [](int32_t levelId, int32_t seconds) {
    Tidepool::Analytics::LogLevelSucceeded(levelId, seconds);
  };
  FlowSdk::LogLevelFailed = [](int32_t levelId, int32_t seconds) {
    Tidepool::Analytics::LogLevelFailed(levelId, seconds);
  };
  FlowSdk::ShowABTestPanel = [] { Tidepool::Analytics::ShowABTestPanel(); };
  RewardsSdk::LogEvent = [](const std::string& eventName) { Tidepool::Analytics::LogEvent(eventName); };
  Tidepool::ReefApp::SetGameEndedHook([] { Marlin::Analytics::GameEnded(); });
}

}  // namespace

// One line per module: each registers its own component types.
void RegisterAllComponents() {
  eng::RegisterPhysicsComponents();  // with the camera
  eng::RegisterAnimationComponents();
  eng::RegisterParticleComponents();
  eng::RegisterRenderComponents();  // with virtual cameras and audio
  Tidepool::RegisterFoundationComponents();
  Tidepool::RegisterABTestPanelComponents();
  RegisterToolkitComponents();
  RegisterFlowComponents();  // with the UI widgets
  RegisterCoreComponents();
  RegisterStoryComponents();  // with the painting kit
  RegisterActivityComponents();
  RegisterRewardsComponents();
}

void RegisterSdk() {
  Tidepool::RegisterFoundation();
  Tidepool::RegisterAnalytics();
  eng::SimMediation::InstallFromResource();
  Tidepool::RegisterAds();
  ConnectAdvertsToGame();
  ConnectAnalyticsToGame();
  AddLevelJumpToConsole();
}

}  // namespace app
