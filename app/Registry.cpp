#include "app/App.h"
#include "game/core/FlowRegistration.h"
#include "game/core/Registration.h"
#include "game/rewards/FakeUnlock.h"
#include "game/rewards/RewardsRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsModule.h"
#include "sdk/foundation/Foundation.h"

namespace app {

// One line per module: each registers its own component types.
void RegisterAllComponents() {
  eng::RegisterPhysicsComponents();  // with the camera
  eng::RegisterAnimationComponents();
  eng::RegisterParticleComponents();
  eng::RegisterRenderComponents();  // with virtual cameras and audio
  Tidepool::RegisterFoundationComponents();
  RegisterToolkitComponents();
  RegisterFlowComponents();  // with the UI widgets
  RegisterCoreComponents();
  RegisterRewardsComponents();
}

void RegisterSdk() {
  Tidepool::RegisterFoundation();
  Tidepool::RegisterAnalytics();
  RewardsSdk::LogEvent = [](const std::string& eventName) { Tidepool::Analytics::LogEvent(eventName); };
}

}  // namespace app
