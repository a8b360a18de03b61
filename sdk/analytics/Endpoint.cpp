/*
 * Turns finished events into JSON, collects them in memory, commits them to an SQLite-backed store
 * and uploads them in batches from the per-frame Update. Events leave the store only through the
 * answer to the upload that carried them or through the store's own limits, so a lost answer means
 * they are sent again. One upload runs at a time: isRequestRunning is set when it starts and
 * cleared in OnUploadAnswer, which also sets the next interval and batch size. Events that cannot
 * be kept are counted, and that count travels as a report at the head of a later batch. Init must
 * run before uploads can start, because it creates the HTTP client.
 */
#include "sdk/analytics/Endpoint.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/engine/Application.h"
#include "platform/native_analytics.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsClock.h"
#include "sdk/analytics/MachineLearning.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

constexpr const char* kDropReportEvent = "analytics_events_dropped";

// The members of an event, in their order: A/B members, experiment members, the parameters.
using EventSources = std::array<const Params*, 3>;

// True when a member before `at` (of source `source`) already has `key`: that one took its place.
bool CarriedEarlier(const EventSources& sources, size_t source, const Params::Entry* at, const std::string& key) {
  // Entries are told apart by address, so `at` must point into *sources[source] itself, not at a
  // copy. A key in both the A/B members and the parameters gives false for the first and true for
  // the second.
  for (size_t s = 0; s <= source; ++s) {
    for (const Params::Entry& e : *sources[s]) {
      if (s == source && &e == at) return false;
      if (e.first == key && IsEventValue(e.second, nullptr)) return true;
    }
  }
  return false;
}

// The value that ends up under `key`: the last carried one of that key.
const ParamValue& LastCarried(const EventSources& sources, const std::string& key, const ParamValue& fallback) {
  // Walks from the last source to the first and from each one's end, so parameters win over
  // experiment members, and those over A/B members.
  for (size_t s = sources.size(); s-- > 0;) {
    const Params& params = *sources[s];
    for (auto e = params.end(); e != params.begin();) {
      --e;
      if (e->first == key && IsEventValue(e->second, nullptr)) return e->second;
    }
  }
  return fallback;
}

// 408 (request timeout) and 429 (too many requests) speak of the moment, not of the content, so
// they go to the back-off path like a 503 or a broken connection.
bool IsRefusal(const eng::HttpResponse& response) {
  return response.result == eng::HttpResult::ProtocolError && response.status >= 400 && response.status < 500 &&
         response.status != 408 && response.status != 429;
}

}  // namespace

const char* EndpointTypeName(EndpointType type) {
  switch (type) {
    case EndpointType::Default: return "Default";
    case EndpointType::Bigquery: return "Bigquery";
    case EndpointType::Snowflake: return "Snowflake";
  }
  // Reached only by a number cast to the enum that matches none of its enumerators.
  return "Default";
}

EndpointStandard::EndpointStandard(DeliverySettings delivery)
    : delivery_(std::move(delivery)), jitter_(std::random_device{}()) {
  // At least 1: with a limit of 0 TakeOldest would return nothing and no event would ever leave.
  batchLimit_ = static_cast<size_t>(std::max(1, delivery_.MaxBatchEvents));
}

EndpointStandard::~EndpointStandard() {
  http_.reset();  // no answer may arrive while the rest is being torn down
  // The derived class is already gone here, so nothing called from this destructor may use the
  // pure virtual methods; CommitStaged does not.
  CommitStaged();
}

std::string EndpointStandard::EventLogPath() const {
  const std::string& cache = eng::Application::TemporaryCachePath();
  // An empty path makes the store work in memory only.
  if (cache.empty()) return std::string();
  // The version is part of the name, for example "qv_sf_el11", so each API version has a log of
  // its own.
  return cache + "/" + EVENT_LOG_FILE() + std::to_string(API_VERSION());
}

void EndpointStandard::Init() {
  float interval = 3;
  if (const TidepoolSettings* settings = TidepoolSettings::ins()) interval = settings->PushInterval;
  // A NaN interval would make the time comparison in Update false for good, and zero or less would
  // allow an upload on every frame.
  if (!std::isfinite(interval) || interval <= 0) {
    LogError("Analytics: PushInterval %g is not a positive number of seconds; 3 is used", static_cast<double>(interval));
    interval = 3;
  }
  initialPushInterval = pushInterval = interval;
  staged_.clear();
  refusedSinceCommit_ = 0;
  failures_ = 0;
  batchLimit_ = static_cast<size_t>(std::max(1, delivery_.MaxBatchEvents));
  store_.Open(EventLogPath(),
              EventStore::Limits{delivery_.MaxStoredEvents, delivery_.MaxSetAsideEvents, delivery_.MaxRefusals});
  // Opening the file has just given refused events another try, so the retry period starts now.
  lastRefusedRetry_ = AnalyticsClock::RealtimeSeconds();
  LogDebug("LoadEventLog:%lld", static_cast<long long>(store_.PendingCount()));
  // Created here and not in the constructor because LoggerType() is pure virtual until the derived
  // object exists.
  http_ = std::make_unique<eng::HttpClient>(std::string("analytics-") + EndpointTypeName(LoggerType()));
}

void EndpointStandard::AppendEventJson(std::string& out, const std::string& eventName, const Params& parameters,
                                       const Params& abParameters, const Params& experimentParameters) {
  const EventSources sources{&abParameters, &experimentParameters, &parameters};
  // Only this pass hands over the key; the later checks pass nullptr, so that a value left out is
  // not reported again.
  for (const Params* source : sources)
    for (const auto& [key, value] : *source) IsEventValue(value, &key);  // reports what is left out
  // Written as an insertion-ordered object would hold them: each key where it first came, with the
  // value it came with last, and "type" (the event's name) last unless a member had that key before.
  bool firstMember = true, typeWritten = false;
  auto beginMember = [&](std::string_view name) {
    if (!firstMember) out.push_back(',');
    firstMember = false;
    eng::JsonAppendString(out, name);
    out.push_back(':');
  };
  out.push_back('{');
  for (size_t s = 0; s < sources.size(); ++s) {
    // Example: A/B members a=1, b=2 and parameters c=3, a=9 for the event "start" give
    // {"a":9,"b":2,"c":3,"type":"start"}. The first a takes the place and the last one gives the
    // value.
    for (const Params::Entry& e : *sources[s]) {
      if (!IsEventValue(e.second, nullptr) || CarriedEarlier(sources, s, &e, e.first)) continue;
      beginMember(e.first);
      // A member named "type" keeps its place but loses its value to the event's name.
      if (e.first == "type") {
        eng::JsonAppendString(out, eventName);
        typeWritten = true;
      } else {
        // Qualified because the member function of the same name hides the namespace's function.
        Tidepool::AppendEventJson(out, LastCarried(sources, e.first, e.second));
      }
    }
  }
  if (!typeWritten) {
    beginMember("type");
    eng::JsonAppendString(out, eventName);
  }
  out.push_back('}');
}

std::string EndpointStandard::BuildEventJson(const std::string& eventName, const Params& parameters,
                                             const Params& abParameters, const Params& experimentParameters) {
  std::string out;
  AppendEventJson(out, eventName, parameters, abParameters, experimentParameters);
  return out;
}

void EndpointStandard::LogEvent(const std::string& eventName, Params& parameters) {
  parameters.Set("api", API_VERSION());
  // Clearing normally keeps the buffer's capacity, which spares an allocation per event.
  eventJson_.clear();
  AppendEventJson(eventJson_, eventName, parameters, Analytics::GetABTestParameters(),
                  MachineLearning::GetExperimentParameters());
  const std::string& json = eventJson_;
  // An event above the limit is neither staged nor passed to the native layer; it only raises the
  // drop count.
  if (json.size() > static_cast<size_t>(delivery_.MaxEventBytes)) {
    LogError("Analytics: event %s is %zu bytes, above MaxEventBytes %d; dropped", eventName.c_str(), json.size(),
             delivery_.MaxEventBytes);
    ++refusedSinceCommit_;
    return;
  }
  const ParamValue* id = parameters.Find("event_id");
  const std::string* idText = id ? id->Get<std::string>() : nullptr;
  // The seq of 0 is a placeholder: the store assigns the row number on insert. An event_id that is
  // missing or not a string is stored as empty text.
  staged_.push_back(EventStore::Entry{0, idText ? *idText : std::string(), json});
  if (staged_.size() > static_cast<size_t>(delivery_.MaxStoredEvents)) {
    staged_.erase(staged_.begin());  // only when nothing commits; the oldest goes, counted
    ++refusedSinceCommit_;
  }
  LogAndroidEvent(json);
  LogDebug("%s", json.c_str());
}

bool EndpointStandard::CommitStaged() {
  if (staged_.empty() && refusedSinceCommit_ == 0) return true;
  // Events and drop count go into one transaction, so the log cannot hold one without the other.
  const bool stored = store_.Append(staged_, refusedSinceCommit_);
  if (!stored) LogError("SaveEventLog: %zu events could not be stored", staged_.size());
  // Cleared whatever Append returned, so that the same events and drops are not handed over twice.
  staged_.clear();
  refusedSinceCommit_ = 0;
  return stored;
}

void EndpointStandard::SaveEventLog() {
  // Answers that came in since the last frame delete their events first: the saved log must not hold
  // what the service already has, or the next run sends it again.
  if (http_) http_->DrainCompletions();
  CommitStaged();
  // Must follow the commit, since a checkpoint can only carry over what is already in the log.
  store_.Checkpoint();
  LogDebug("SaveEventLog:%lld", static_cast<long long>(store_.PendingCount()));
}

void EndpointStandard::Update(float deltaTime) {
  (void)deltaTime;
  // Answers come first: they delete delivered rows and free the request slot, so the checks below
  // see the current state.
  if (http_) http_->DrainCompletions();
  CommitStaged();
  const double now = AnalyticsClock::RealtimeSeconds();
  // The period runs from the last retry, not from the moment an event was set aside, so an event
  // may wait less than RefusedRetrySeconds.
  if (store_.SetAsideCount() > 0 && now - lastRefusedRetry_ >= delivery_.RefusedRetrySeconds) {
    lastRefusedRetry_ = now;
    store_.RetryRefused();
  }
  // Without an address events are still stored and wait for a run that has one.
  if (isRequestRunning || API_ENDPOINT().empty()) return;
  // Unreported drops alone are enough for an upload; its batch then holds just the report.
  if (store_.PendingCount() == 0 && store_.UnreportedDrops() == 0) return;
  if (now - lastPush >= pushInterval) APIRequest();
}

void EndpointStandard::FinishUpload(double waitSeconds) {
  if (!http_) return;
  http_->DrainCompletions();
#ifndef __EMSCRIPTEN__
  // The browser answers only between frames, so there the wait would never end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, waitSeconds));
  // isRequestRunning falls when the drained completion calls OnUploadAnswer. If the deadline comes
  // first, the events simply stay in the log.
  while (isRequestRunning && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    http_->DrainCompletions();
  }
#else
  (void)waitSeconds;
#endif
}

// The id is built from the drops reported before this report, as both counters rise together. With
// 12 in total and 5 unreported it uses 7; once those are acknowledged and 3 more are lost, 15 - 3
// gives 12 and so a new id.
std::string EndpointStandard::DropReportJson(int64_t drops, int64_t droppedTotal) const {
  Params params = Analytics::UniqueParameters();
  params.Set("api", API_VERSION());
  // The same report sent twice (killed before the answer was stored) carries the same id.
  params.Set("event_id", StableGuid36({"drops", Analytics::InstallID(), EVENT_LOG_FILE(),
                                       std::to_string(droppedTotal - drops)}));
  params.Set("dropped", drops);
  params.Set("dropped_total", droppedTotal);
  params.Set("endpoint", EndpointTypeName(LoggerType()));
  return BuildEventJson(kDropReportEvent, params, Params{}, Params{});
}

std::optional<UploadBatch> EndpointStandard::BuildUploadBatch() {
  CommitStaged();
  std::vector<EventStore::Entry> entries =
      store_.TakeOldest(batchLimit_, static_cast<size_t>(std::max(1, delivery_.MaxBatchBytes)));
  // Read after TakeOldest, which may itself drop rows while setting unreadable ones aside.
  const int64_t drops = store_.UnreportedDrops();
  if (entries.empty() && drops == 0) return std::nullopt;
  UploadBatch batch;
  size_t bytes = 2;
  // One extra byte per event for its comma, plus 2 for the brackets: bodies of 100 and 200 bytes
  // give 304. It is only a reservation, so a longer report still fits.
  for (const auto& e : entries) bytes += e.body.size() + 1;
  batch.datas.reserve(bytes + (drops > 0 ? 512 : 0));
  batch.datas.push_back('[');
  if (drops > 0) {
    batch.datas += DropReportJson(drops, store_.DroppedTotal());
    batch.dropsReported = drops;
  }
  for (const auto& e : entries) {
    // Anything beyond the opening bracket means a member precedes, be it the report or an event.
    if (batch.datas.size() > 1) batch.datas.push_back(',');
    batch.datas += e.body;
    batch.seqs.push_back(e.seq);
  }
  batch.datas.push_back(']');
  return batch;
}

void EndpointStandard::APIRequest() {
  if (isRequestRunning || !http_) return;
  const std::string url = API_ENDPOINT();
  if (url.empty()) return;
  std::optional<UploadBatch> batch = BuildUploadBatch();
  if (!batch) return;
  isRequestRunning = true;
  lastPush = AnalyticsClock::RealtimeSeconds();
  LogAlways("API:%s:%zu", EndpointTypeName(LoggerType()), batch->seqs.size());
  LogDebug("APIRequest: %s", batch->datas.c_str());
  eng::HttpOptions options;
  options.connectTimeoutSeconds = delivery_.ConnectTimeoutSeconds;
  options.totalTimeoutSeconds = delivery_.RequestTimeoutSeconds;
  options.maxResponseBytes = 64 * 1024;  // the answer is not read; a flood must not fill memory
  // The form is built before the batch moves into the completion (argument order is unspecified).
  eng::HttpForm form{{"datas", batch->datas}};
  // The completion holds a bare `this`, which is why the client has to be destroyed before the
  // rest of the endpoint.
  http_->PostForm(url, form, options,
                  [this, sent = std::move(*batch)](const eng::HttpResponse& response) { OnUploadAnswer(sent, response); });
}

void EndpointStandard::BackOff() {
  ++failures_;
  const double base = std::max(0.05, static_cast<double>(initialPushInterval));
  const double cap = std::max(base, static_cast<double>(delivery_.RetryMaxSeconds));
  // With an interval of 3 s the first failure gives 6 and the second 12, up to the cap; the random
  // factor then makes that 3 to 6 s and 6 to 12 s. Limiting the exponent to 30 keeps the power
  // finite however long the service is away.
  const double exponential = std::min(cap, base * std::ldexp(1.0, std::min(failures_, 30)));
  // Half fixed, half random: clients that failed together do not retry together.
  pushInterval = static_cast<float>(exponential * std::uniform_real_distribution<double>(0.5, 1.0)(jitter_));
}

void EndpointStandard::OnUploadAnswer(const UploadBatch& batch, const eng::HttpResponse& response) {
  const char* name = EndpointTypeName(LoggerType());
  isRequestRunning = false;
  lastPush = AnalyticsClock::RealtimeSeconds();
  if (response.result == eng::HttpResult::Success) {
    // Subtracts just the drops this batch reported; those counted while it was on its way stay for
    // the next report.
    store_.Remove(batch.seqs, batch.dropsReported);
    failures_ = 0;
    pushInterval = initialPushInterval;
    // Grows back by doubling, for example 1, 2, 4, up to MaxBatchEvents.
    batchLimit_ = std::min(static_cast<size_t>(std::max(1, delivery_.MaxBatchEvents)), batchLimit_ * 2);
  } else if (IsRefusal(response)) {
    // Retrying the same bytes cannot help; halve until the refused event stands alone, then set it aside.
    failures_ = 0;
    pushInterval = initialPushInterval;
    if (batch.seqs.size() > 1) {
      // Halves the number actually sent, as the byte bound may have kept it below batchLimit_. A
      // refused batch of 7 is followed by one of the oldest 3, then 1.
      batchLimit_ = std::max<size_t>(1, batch.seqs.size() / 2);
      LogWarning("API ERROR: %s HTTP %ld for %zu events; retrying in smaller batches", name, response.status,
                 batch.seqs.size());
    } else {
      // The list holds one event, or none when the batch was a drop report alone.
      store_.SetAside(batch.seqs);
      // A refused drop report must not lead every later batch into refusal.
      if (batch.dropsReported > 0) store_.Remove({}, batch.dropsReported);
      LogWarning("API ERROR: %s HTTP %ld; %zu refused event set aside", name, response.status, batch.seqs.size());
    }
  } else {
    // Must precede the log line, which prints the interval chosen here.
    BackOff();
    LogWarning("API ERROR: %s %s; %zu events kept, next try in %.1f s", name, response.error.c_str(),
               batch.seqs.size(), static_cast<double>(pushInterval));
  }
  LogDebug("APIResult:%s", eng::HttpResultName(response.result));
}

std::string SnowflakeEndpoint::API_ENDPOINT() const {
  // An empty base address has to give "", which APIRequest and Update test; "/event" alone would
  // pass as an address.
  return delivery().SnowflakeURL.empty() ? std::string() : delivery().SnowflakeURL + "/event";
}

void SnowflakeEndpoint::LogAndroidEvent(const std::string& jsonText) { eng::NativeAnalytics::addSnowflakeEvent(jsonText); }

std::string BigqueryEndpoint::API_ENDPOINT() const {
  return delivery().BigqueryURL.empty() ? std::string() : delivery().BigqueryURL + "/event";
}

void BigqueryEndpoint::LogAndroidEvent(const std::string& jsonText) { eng::NativeAnalytics::AddEvent(jsonText); }

}  // namespace Tidepool
