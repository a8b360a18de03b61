// Test fixture for the ad subsystem: the analytics fixture (events stored and readable), ad unit ids
// in the settings, a fresh simulated network the test scripts, and a trace of every ad event.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend/sim/SimMediation.h"
#include "platform/engine/Time.h"
#include "sdk/ads/AdsModule.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/ads/MnEvents.h"
#include "tests/sdk/analytics/AnalyticsFixture.h"

namespace Tidepool::test {

class AdsTest : public AnalyticsTest {
 protected:
  static constexpr const char* kInter = "inter-unit";
  static constexpr const char* kRewarded = "rewarded-unit";
  static constexpr const char* kBanner = "banner-unit";
  static constexpr const char* kAppOpen = "appopen-unit";

  AdsTest() {
    settings.platform.ApplovinKey = "sdk-key";
    settings.platform.ApplovinKey_Interstitial = kInter;
    settings.platform.ApplovinKey_Rewarded = kRewarded;
    settings.platform.ApplovinKey_Banner = kBanner;
    settings.platform.ApplovinKey_AppOpen = kAppOpen;
    ResetAds();
    MnEvents::ChainCustomCallbacks();
    eng::SimMediationConfig config;
    config.initDelay = 0.1;
    config.defaults.loadDelay = 0.5;
    config.defaults.duration = 5;
    auto owned = std::make_unique<eng::SimMediation>(config);
    sim = owned.get();
    eng::SetAdMediation(std::move(owned));
    Start();
    Trace();
  }
  ~AdsTest() override {
    ExtTask<>::ResetGlobalToken();
    Step(1);
    ResetAds();
    eng::SetAdMediation(nullptr);
  }

  /// Starts the manager with the mediation network and waits until it is complete and the formats
  /// have finished their set-up.
  void StartNetwork() {
    ExtTask<>::Skip(MnAdvert::Init("", 0));
    sim->InitializeSdk("sdk-key");
    ASSERT_TRUE(StepUntil([] { return MnAdvert::initComplete(); }, 5));
    Step(2);
    events.clear();
  }
  /// StartNetwork unless the manager is complete already.
  void StartNetworkOnce() {
    if (!MnAdvert::initComplete()) StartNetwork();
  }
  /// Waits until the full-screen formats have an ad ready.
  void WaitReady() {
    ASSERT_TRUE(StepUntil([] { return MnAdvert::interstitial->IsAvailable() && MnAdvert::rewarded->IsAvailable(); }, 5));
    Step(2);  // the network's loaded callbacks reach the formats a frame after readiness shows
    events.clear();
  }
  /// Records every ad event as "OnClose_Interstitial:True" and the like.
  void Trace() {
    auto b = [this](const char* name) { return [this, name](bool v) { events.push_back(std::string(name) + (v ? ":True" : ":False")); }; };
    auto n = [this](const char* name) { return [this, name] { events.push_back(name); }; };
    MnEvents::OnReady_Interstitial.Add(b("OnReady_Interstitial"));
    MnEvents::OnReady_Rewarded.Add(b("OnReady_Rewarded"));
    MnEvents::OnReady_AppOpen.Add(b("OnReady_AppOpen"));
    MnEvents::OnStart_Interstitial.Add(n("OnStart_Interstitial"));
    MnEvents::OnStart_Rewarded.Add(n("OnStart_Rewarded"));
    MnEvents::OnStart_AppOpen.Add(n("OnStart_AppOpen"));
    MnEvents::OnClick_Interstitial.Add(n("OnClick_Interstitial"));
    MnEvents::OnClick_Rewarded.Add(n("OnClick_Rewarded"));
    MnEvents::OnClick_Banner.Add(n("OnClick_Banner"));
    MnEvents::OnClick_MRec.Add(n("OnClick_MRec"));
    MnEvents::OnClose_Interstitial.Add(b("OnClose_Interstitial"));
    MnEvents::OnClose_Rewarded.Add(b("OnClose_Rewarded"));
    MnEvents::OnClose_AppOpen.Add(b("OnClose_AppOpen"));
    MnEvents::OnResult_Rewarded.Add(b("OnResult_Rewarded"));
    MnEvents::OnVisible_Banner.Add(b("OnVisible_Banner"));
    MnEvents::OnVisible_MRec.Add(b("OnVisible_MRec"));
  }
  /// Index of `name` in the trace, -1 when absent.
  int IndexOf(const std::string& name) const {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == name) return static_cast<int>(i);
    return -1;
  }
  /// How often `name` is in the trace.
  int Count(const std::string& name) const {
    int c = 0;
    for (const auto& e : events) c += e == name;
    return c;
  }
  /// The stored analytics event types that start with "ad_".
  std::vector<std::string> AdAnalytics() {
    std::vector<std::string> out;
    for (const auto& t : StoredTypes())
      if (t.rfind("ad_", 0) == 0) out.push_back(t);
    return out;
  }
  static bool Paused() { return eng::Time::TimeScale() == 0; }

  eng::SimMediation* sim = nullptr;
  std::vector<std::string> events;
};

}  // namespace Tidepool::test
