#include "sdk/analytics/AnalyticsModule.h"

#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AutomaticEvents.h"
#include "sdk/analytics/MachineLearning.h"
#include "sdk/analytics/MnAdjust.h"
#include "sdk/analytics/PartnerBridges.h"

namespace Tidepool {

// Registering twice is harmless: a phase keeps one entry per handler.
void RegisterAnalytics() {
  AutomaticEvents::Register();
  MnFirebase::Register();
  AnalyticsParameters::Register();
  Analytics::Register();
  MnAdjust::Register();
  MachineLearning::Register();
}

void ResetAnalytics() {
  Analytics::Shutdown();
  MachineLearning::Shutdown();
  MnAdjust::Reset();
}

}  // namespace Tidepool
