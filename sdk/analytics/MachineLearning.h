// Server-side experiments: the settings list experiments with the share of devices that take part.
// A fresh installation is enrolled in all of them on its first run; an enrolled device is active in
// one when its stored random number is below the share. Active experiments go with every analytics
// event; enrolled devices report ad revenue to "/ml_revenue" and ask "/ml_features" for predictions.
// Main thread only, except OnAdRevenue.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "sdk/analytics/DeliverySettings.h"
#include "sdk/analytics/Params.h"
#include "sdk/foundation/ExtTask.h"

namespace Tidepool {

class TidepoolSettings;

/// One enrolled experiment.
class Experiment {
 public:
  /// `percent` 0 to 1 (clamped, with a log line).
  Experiment(std::string experimentId, float percent);
  std::string experimentId;
  float percent = 0;
  /// This device's number, 0 to 1, stored under "expr_" + id: loaded once, drawn when absent.
  float RandomNumber();
  /// RandomNumber() < percent.
  bool IsActive();

 private:
  float randomNumberCache = -1;
};

/// One revenue notification of the ad channels.
struct RevenueEvent {
  std::string adType;
  float revenue = 0;
};

/// Outcome of a prediction answer.
struct PredictionResult {
  bool success = false;
  int32_t prediction = 0;
  bool operator==(const PredictionResult& other) const {
    return success == other.success && prediction == other.prediction;
  }
};

/// Reads a prediction answer: a JSON object whose "err" is a number equal to 0 and whose "prediction"
/// is an int32 (a string holding one, or an integer). Anything else gives {false, 0}.
PredictionResult ParsePredictionAnswer(std::string_view body);

/// The per-frame hook object "TidepoolML" and the static experiment entry points.
class MachineLearning : public eng::Component {
 public:
  /// Name of the persistent hook object.
  static constexpr const char* kObjectName = "TidepoolML";
  /// Revenue notifications waiting, at most (more are dropped with a log line).
  static constexpr size_t kMaxQueuedRevenue = 1000;

  /// Hooks the start-up handler (InitAfterSceneLoad, order -1) on ReefApp.
  static void Register();
  /// The start-up handler: InitWith the loaded settings.
  static ExtTask<> InitHandler(std::nullptr_t);
  /// Makes the hook object and enrols the device (enrolment happens on a fresh installation only).
  static void InitWith(const TidepoolSettings& settings, const DeliverySettings& delivery);

  /// True when an enrolled experiment with this id is active.
  static bool IsExperimentActive(const std::string& experimentId);
  /// Asks the service for a prediction; `callback(success, prediction)` runs on the main thread
  /// (at once, with false and 0, for an experiment that is not enrolled).
  static void PredictBooleanWithExperiment(const std::string& experimentId, const Params& features,
                                           std::function<void(bool success, int32_t prediction)> callback);
  /// Sends one revenue report (when at least one experiment is enrolled); the answer is not read.
  static void ReportExperimentRevenue(const Params& revenuData);
  /// "experiment_" + id -> true for every active experiment, in list order.
  static Params GetExperimentParameters();
  /// Revenue notification of an ad channel ("interstitial", "rewarded", "banner"); any thread.
  static void OnAdRevenue(const std::string& adType, float revenue);

  /// The enrolled experiments, in settings order.
  static std::vector<Experiment>& Experiments();
  /// Experiment service address + "/ml_features" ("" without an address).
  static std::string FeatureEndpoint();
  /// Experiment service address + "/ml_revenue" ("" without an address).
  static std::string RevenueEndpoint();
  /// The "data" value: udid, app_id, version, sid, time, os, the entries, and "experiment_id" when given.
  static std::string RequestBody(const Params& entries, const std::string* experimentId);
  /// Requests on their way (tests).
  static size_t RequestsInFlight();
  /// Removes the hook and forgets all state (tests).
  static void Shutdown();

  void Update() override;
  void OnDestroy() override;
};

}  // namespace Tidepool
