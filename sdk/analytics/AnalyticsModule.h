// The analytics subsystem's entry points for the program: registering its modules at start-up and
// putting everything back to a new process's state (tests).
#pragma once

namespace Tidepool {

/// Registers AutomaticEvents, MnFirebase, AnalyticsParameters, Analytics, MnAdjust and MachineLearning
/// on ReefApp's phases (call once, at the earliest start-up moment, after RegisterFoundation).
void RegisterAnalytics();
/// Flushes and closes the endpoints and forgets every analytics, experiment and bridge state (tests).
void ResetAnalytics();

}  // namespace Tidepool
