/*
 * Links the attribution SDK to analytics in both directions. InitHandler installs
 * AttributionChanged as the SDK's callback, so changes reach it only after start-up has run.
 * AttributionChanged and LogEvent do no work themselves: each copies its argument into a lambda
 * and queues it on MnThread.
 */
#include "sdk/analytics/MnAdjust.h"

#include "platform/engine/World.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/foundation/ActionSorted.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

bool MnAdjust::hasInit = false;
std::function<void(const eng::AttributionData&)> MnAdjust::OnAdjustAttributionChanged = [](const eng::AttributionData&) {};

void MnAdjust::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&MnAdjust::InitHandler), ViewCore::ConstClient,
                                       -6, false);
}

ExtTask<> MnAdjust::InitHandler(std::nullptr_t) {
  // Set before any other work, so a second run of the handler returns here instead of installing
  // the callback again. Reset clears it.
  if (hasInit) co_return;
  hasInit = true;
  eng::World* world = eng::World::CurrentOrNull();
  if (world && world->FindComponent<eng::AttributionStartup>()) {
    LogWarning("MnAdjust:Scene has Adjust Component!");
  } else {
    LogAlways("MnAdjust:Init:Started");
    LogAlways("MnAdjust:Init:Completed");
  }
  eng::Attribution::SetAttributionCallback(&MnAdjust::AttributionChanged);
  co_return;
}

void MnAdjust::LogEvent(const std::string& token) {
  if (token.empty()) return;
  // The token is captured by value because the caller's string may be gone when the queue runs the
  // lambda.
  MnThread::ExecuteInThread([token] { eng::Attribution::TrackEvent(token); });
}

void MnAdjust::AttributionChanged(const eng::AttributionData& attribution) {
  MnThread::ExecuteInThread([attribution] {
    Params params;
    // The pointers refer to the lambda's own copy, which outlives this table. With only `network`
    // filled, `params` gets that one entry; with all eight empty, the event is still logged
    // without parameters.
    const std::pair<const char*, const std::string*> fields[] = {
        {"adid", &attribution.adid},           {"network", &attribution.network},
        {"adgroup", &attribution.adgroup},     {"campaign", &attribution.campaign},
        {"creative", &attribution.creative},   {"clickLabel", &attribution.clickLabel},
        {"trackerName", &attribution.trackerName}, {"trackerToken", &attribution.trackerToken}};
    for (const auto& [key, value] : fields)
      if (!value->empty()) params.Set(key, *value);
    Analytics::LogStandardEvent(StandardEventType::Attribution, std::move(params));
    // The field is public and may be assigned an empty function, and calling one would throw
    // std::bad_function_call.
    if (OnAdjustAttributionChanged) OnAdjustAttributionChanged(attribution);
  });
}

void MnAdjust::OnConsentScreenVisibilityChanged(bool visible) { (void)visible; }

void MnAdjust::Reset() {
  hasInit = false;
  OnAdjustAttributionChanged = [](const eng::AttributionData&) {};
  eng::Attribution::SetAttributionCallback(nullptr);
}

}  // namespace Tidepool
