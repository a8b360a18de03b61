#include "app/App.h"
#include "game/core/AdHooks.h"
#include "game/core/FlowRegistration.h"
#include "game/core/Registration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "sdk/ads/AdsModule.h"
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
}

void RegisterSdk() {
  Tidepool::RegisterFoundation();
  Tidepool::RegisterAnalytics();
  eng::SimMediation::InstallFromResource();
  Tidepool::RegisterAds();
  ConnectAdvertsToGame();
}

}  // namespace app
