// Test helper: the real ad manager over a simulated network, wired to the game the way the program
// wires it (ConnectAdvertsToGame), with ad units for every full-screen format and the banner.
#pragma once
#include <memory>

#include "game/core/AdHooks.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "platform/audio.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/engine/World.h"
#include "sdk/ads/AdsModule.h"
#include "sdk/ads/MnEvents.h"
#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace cradle::test {

/// Installs the ad stack over a network built from `config`; returns the network (owned by the platform).
inline eng::SimMediation* InstallSimulatedAds(eng::World& world, const eng::SimMediationConfig& config) {
  Tidepool::ResetFoundation();
  Tidepool::TidepoolSettings settings;
  settings.platform.ApplovinKey_Interstitial = "inter";
  settings.platform.ApplovinKey_Rewarded = "rewarded";
  settings.platform.ApplovinKey_Banner = "banner";
  settings.platform.ApplovinKey_AppOpen = "appopen";
  Tidepool::TidepoolSettings::SetInstance(settings);
  Tidepool::ResetAds();
  Tidepool::MnEvents::ChainCustomCallbacks();
  Tidepool::ConnectAdEventsToAnalytics();
  auto owned = std::make_unique<eng::SimMediation>(config);
  eng::SimMediation* sim = owned.get();
  eng::SetAdMediation(std::move(owned));
  Tidepool::MnThread::StartDispatch(world);
  ConnectAdvertsToGame();
  return sim;
}

/// Takes the ad stack down again after `step` has run one more frame (so cancelled waits end); the game's
/// ad hooks, the output volume and the network go back to their defaults.
template <class StepOnce>
void RemoveSimulatedAds(StepOnce step) {
  Tidepool::ExtTask<>::ResetGlobalToken();
  step();
  Tidepool::ResetAds();
  eng::SetAdMediation(nullptr);
  Tidepool::ResetFoundation();
  LevelBase::adPlacements = {};
  GameLoop::SetRewardedAdProvider(nullptr);
  Tidepool::ReefApp::SetVolumeAccess(nullptr, nullptr);
  eng::Audio::SetListenerVolume(1);
}

}  // namespace cradle::test
