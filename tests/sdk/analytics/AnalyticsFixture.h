// Test fixture for the analytics: the foundation's headless world, a fresh preference store and cache
// folder in a temporary directory, a fixed device, a wall clock and a steady clock the test moves, and helpers that start,
// restart (a new run of the app on the same device) and read what the event log holds.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/engine/Application.h"
#include "platform/json.h"
#include "platform/native_analytics.h"
#include "platform/prefs.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsClock.h"
#include "sdk/analytics/AnalyticsModule.h"
#include "sdk/analytics/MachineLearning.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/SteadyClock.h"
#include "sdk/foundation/TidepoolSettings.h"
#include "sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {

class AnalyticsTest : public FoundationTest {
 protected:
  static constexpr int64_t kDay = 24LL * 3600 * 1000;

  AnalyticsTest() {
    char pattern[] = "/tmp/cradle-analytics-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/cache");
    std::filesystem::create_directories(dir + "/data");
    eng::Application::SetTemporaryCachePath(dir + "/cache");
    eng::Application::SetDataPath(dir + "/data");
    eng::Prefs::Open(dir + "/data");
    eng::DeviceInfo device;
    device.model = "Test Phone";
    device.operatingSystem = "TestOS 1.0";
    device.osVersion = "1.0";
    device.graphicsMemoryMB = 512;
    device.cpuFrequencyMHz = 2000;
    device.batteryLevel = 0.5f;
    device.uniqueIdentifier = "0123456789abcdef0123456789abcdef";
    device.packageId = "com.cradle.test";
    device.appVersion = "1.2.3";
    eng::Device::Override(device);
    DevicePrefs::ReloadKeyPrefix();
    eng::NativeAnalytics::Reset();
    eng::NativeAnalytics::Configure(dir + "/data");
    // Noon local time: a few hours either way stay on the same calendar day.
    std::tm noon{};
    noon.tm_year = 2024 - 1900;
    noon.tm_mon = 4;
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    nowMs = static_cast<int64_t>(std::mktime(&noon)) * 1000;
    AnalyticsClock::SetWallClock([this] { return nowMs; });
    SteadyClock::SetSource([this] { return steadySeconds; });
    ResetAnalytics();
    MnThread::StartDispatch(world);
    settings.PushInterval = 3;
    TidepoolSettings::SetInstance(settings);
    lines.clear();
  }

  ~AnalyticsTest() override {
    ResetAnalytics();
    Step(1);
    AnalyticsClock::SetWallClock(nullptr);
    AnalyticsClock::SetRealtimeClock(nullptr);
    SteadyClock::SetSource(nullptr);
    eng::NativeAnalytics::Reset();
    eng::Prefs::Close();
    eng::Device::ClearOverride();
    DevicePrefs::ReloadKeyPrefix();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  /// Starts the analytics as the start-up phase would, with `settings` and `delivery`.
  void Start() {
    TidepoolSettings::SetInstance(settings);
    Analytics::InitWith(settings, delivery);
    MachineLearning::InitWith(settings, delivery);
  }
  /// Ends this run (everything flushed and closed) and starts the next one on the same device.
  void Restart() {
    ResetAnalytics();
    Step(1);
    Start();
  }
  /// Every event text the Snowflake event log holds, parsed, oldest first (after one frame).
  std::vector<eng::OrderedJson> Stored() {
    Analytics::Flush();
    std::vector<eng::OrderedJson> events;
    if (Analytics::loggers().empty()) return events;
    auto* endpoint = dynamic_cast<EndpointStandard*>(Analytics::loggers().front().get());
    for (const auto& entry : endpoint->store().TakeOldest(1000000, SIZE_MAX)) {
      std::string error;
      auto json = eng::JsonParse(entry.body, error);
      EXPECT_TRUE(json.has_value()) << error << " in " << entry.body;
      if (json) events.push_back(*json);
    }
    return events;
  }
  /// The stored events of one type, oldest first.
  std::vector<eng::OrderedJson> Stored(const std::string& type) {
    std::vector<eng::OrderedJson> events;
    for (auto& e : Stored())
      if (e.value("type", "") == type) events.push_back(e);
    return events;
  }
  /// The event types stored, oldest first.
  std::vector<std::string> StoredTypes() {
    std::vector<std::string> types;
    for (auto& e : Stored()) types.push_back(e.value("type", ""));
    return types;
  }
  /// Time passes normally: the wall clock and the steady clock move together by `ms`.
  void Advance(int64_t ms) {
    nowMs += ms;
    steadySeconds += static_cast<double>(ms) / 1000.0;
  }
  /// The Snowflake endpoint.
  EndpointStandard& Snowflake() { return *dynamic_cast<EndpointStandard*>(Analytics::loggers().front().get()); }

  std::string dir;
  int64_t nowMs = 0;
  double steadySeconds = 1000;
  TidepoolSettings settings;
  DeliverySettings delivery;
};

}  // namespace Tidepool::test
