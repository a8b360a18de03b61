// Analytics endpoints: each turns finished events into compact JSON, keeps them in its crash-safe event
// log (EventStore) until the collection service has acknowledged them, forwards each to the native
// analytics layer, and uploads batches to "<base address>/event" (form field "datas", a JSON array).
// Failed uploads are retried with capped exponential back-off and jitter; refused events are set aside.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/http.h"
#include "sdk/analytics/DeliverySettings.h"
#include "sdk/analytics/EventStore.h"
#include "sdk/analytics/Params.h"

namespace Tidepool {

/// Which collection service an endpoint serves.
enum class EndpointType : int32_t { Default = 0, Bigquery = 1, Snowflake = 2 };
/// "Default", "Bigquery" or "Snowflake".
const char* EndpointTypeName(EndpointType type);

/// What every endpoint offers the analytics core.
class Endpoint {
 public:
  virtual ~Endpoint() = default;
  /// The service this endpoint serves.
  virtual EndpointType LoggerType() const = 0;
  /// Opens the event log and reads the settings (once, at analytics start-up).
  virtual void Init() = 0;
  /// Makes every recorded event durable (pause and quit).
  virtual void SaveEventLog() = 0;
  /// Records one finished event; sets parameters["api"] to the endpoint's API version.
  virtual void LogEvent(const std::string& eventName, Params& parameters) = 0;
  /// Per-frame work: answers of uploads, storing, upload scheduling. `deltaTime` in seconds.
  virtual void Update(float deltaTime) = 0;
};

/// One upload: the stored events it carries and the value of its "datas" field.
struct UploadBatch {
  std::vector<int64_t> seqs;   ///< store rows, oldest first
  std::string datas;           ///< "[event,event,...]"
  int64_t dropsReported = 0;   ///< drops the batch's drop report covers (0: no report)
};

class EndpointStandard : public Endpoint {
 public:
  explicit EndpointStandard(DeliverySettings delivery);
  ~EndpointStandard() override;

  void Init() override;
  void SaveEventLog() override;
  void LogEvent(const std::string& eventName, Params& parameters) override;
  void Update(float deltaTime) override;

  /// Version number sent as "api".
  virtual int32_t API_VERSION() const = 0;
  /// Upload address: the service's base address + "/event"; "" when no base address is set.
  virtual std::string API_ENDPOINT() const = 0;
  /// File name stem of the event log.
  virtual std::string EVENT_LOG_FILE() const = 0;
  /// Forwards one event's JSON text to the native analytics layer.
  virtual void LogAndroidEvent(const std::string& jsonText) = 0;

  /// Temporary cache folder + "/" + EVENT_LOG_FILE + API_VERSION ("" without a cache folder: memory only).
  std::string EventLogPath() const;
  /// Starts one upload now unless one runs, no address is set or nothing waits.
  void APIRequest();
  /// Applies the answer of the running upload, waiting for it at most `waitSeconds` (quit: what the
  /// service acknowledged leaves the log, so the next run does not send it again). No wait in a browser.
  void FinishUpload(double waitSeconds);
  /// Writes the events recorded since the last call to the event log, in one transaction.
  bool CommitStaged();
  /// Counts `events` lost before they reached this endpoint; stored and reported with the next commit.
  void CountDropped(int64_t events) { refusedSinceCommit_ += events > 0 ? events : 0; }
  /// The upload that would be sent now: the oldest stored events within the batch bounds, led by a
  /// report of unreported drops; nullopt when nothing waits.
  std::optional<UploadBatch> BuildUploadBatch();
  /// Applies the service's answer to `batch`: 2xx deletes its events; other 4xx than 408 and 429 halve
  /// the batch until the refused event is found and set aside (tried again at the next start and every
  /// RefusedRetrySeconds, dropped after MaxRefusals); anything else retries after back-off.
  void OnUploadAnswer(const UploadBatch& batch, const eng::HttpResponse& response);

  /// The event's compact JSON text: A/B members, experiment members, the parameters, then "type";
  /// a later member of the same key replaces the earlier one in place.
  static std::string BuildEventJson(const std::string& eventName, const Params& parameters, const Params& abParameters,
                                    const Params& experimentParameters);
  /// BuildEventJson's text appended to `out` (a buffer the caller reuses), built without a JSON object.
  static void AppendEventJson(std::string& out, const std::string& eventName, const Params& parameters,
                              const Params& abParameters, const Params& experimentParameters);

  /// The event log (tests and tools).
  EventStore& store() { return store_; }
  /// Events recorded and not yet committed to the event log.
  size_t StagedCount() const { return staged_.size(); }
  /// Events per upload right now (shrinks while a refused event is searched for).
  size_t BatchLimit() const { return batchLimit_; }
  /// Uploads failed in a row.
  int ConsecutiveFailures() const { return failures_; }

  bool isRequestRunning = false;   ///< an upload is on its way
  float initialPushInterval = 3;   ///< seconds between uploads after a success (settings' PushInterval)
  float pushInterval = 3;          ///< seconds until the next upload; grows after failures
  double lastPush = 0;             ///< real seconds since start at the last upload's start and end

 protected:
  const DeliverySettings& delivery() const { return delivery_; }

 private:
  std::string DropReportJson(int64_t drops, int64_t droppedTotal) const;
  void BackOff();

  DeliverySettings delivery_;
  EventStore store_;
  std::vector<EventStore::Entry> staged_;
  std::string eventJson_;  // the event being recorded, reused from one event to the next
  int64_t refusedSinceCommit_ = 0;
  size_t batchLimit_ = 1;
  int failures_ = 0;
  double lastRefusedRetry_ = 0;
  std::mt19937 jitter_;
  // Last member: dropped first, so no answer arrives for an endpoint being destroyed.
  std::unique_ptr<eng::HttpClient> http_;
};

/// The endpoint of the Snowflake collection service (the one registered at start-up).
class SnowflakeEndpoint final : public EndpointStandard {
 public:
  using EndpointStandard::EndpointStandard;
  EndpointType LoggerType() const override { return EndpointType::Snowflake; }
  int32_t API_VERSION() const override { return 11; }
  std::string API_ENDPOINT() const override;
  std::string EVENT_LOG_FILE() const override { return "qv_sf_el"; }
  void LogAndroidEvent(const std::string& jsonText) override;
};

/// The endpoint of the Bigquery collection service.
class BigqueryEndpoint final : public EndpointStandard {
 public:
  using EndpointStandard::EndpointStandard;
  EndpointType LoggerType() const override { return EndpointType::Bigquery; }
  int32_t API_VERSION() const override { return 9; }
  std::string API_ENDPOINT() const override;
  std::string EVENT_LOG_FILE() const override { return "qv_an_el"; }
  void LogAndroidEvent(const std::string& jsonText) override;
};

}  // namespace Tidepool
