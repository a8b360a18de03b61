/*
 * Enrols the device in experiments at start-up, settles by a stored random number which are
 * active, and posts features and ad revenue to the experiment service. InitWith fills one
 * process-wide State that the static entry points read, so before it, or after Shutdown, they find
 * no experiments. Enrolment flags and drawn numbers live in DevicePrefs and outlast the process.
 * Revenue notifications may come on any thread: OnAdRevenue only queues them under a mutex, and
 * the next Update posts them. Update also drains the HTTP client, which hands finished requests to
 * their completions.
 */
#include "sdk/analytics/MachineLearning.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <set>

#include "platform/ad_mediation.h"
#include "platform/device.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/http.h"
#include "platform/thread.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsClock.h"
#include "sdk/foundation/ActionSorted.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

constexpr int kAnswerJsonDepth = 16;

struct State {
  eng::Ref<MachineLearning> instance;
  bool initialized = false;
  DeliverySettings delivery;
  std::vector<Experiment> experiments;
  std::unique_ptr<eng::HttpClient> http;
  eng::Mutex revenueMutex;
  std::deque<RevenueEvent> receivedRevenueQueue;  // guarded by revenueMutex
  bool revenueOverflowReported = false;           // guarded by revenueMutex
  std::vector<RevenueEvent> receivedRevenueList;  // main thread
  // The revenue-paid subscriptions: the network they were added to and one id per channel.
  eng::AdMediationSdk* revenueNetwork = nullptr;
  std::vector<std::pair<eng::AdChannel, int>> revenueSubscriptions;
};

// The State is created on first use and never deleted, so a late ad callback during process exit
// still finds a live mutex and queue.
State& S() {
  static State* state = new State;
  return *state;
}

// Draws a whole number from 0 to 2^24, both ends included, and divides by 2^24. A float holds each
// integer up to 2^24 exactly, so no step is rounded onto its neighbour; a draw of 4194304 gives
// exactly 0.25.
float DrawInclusiveUnit() {
  static std::mt19937 generator{std::random_device{}()};
  constexpr uint32_t kSteps = 1u << 24;
  return static_cast<float>(std::uniform_int_distribution<uint32_t>(0, kSteps)(generator)) / kSteps;
}

// Whole decimal int32 text: optional sign, digits, nothing else.
bool ParseInt32Text(const std::string& text, int32_t& value) {
  // Twelve characters leave room for "-2147483648" (11) and are too few to overflow the long long
  // parsed below.
  if (text.empty() || text.size() > 12) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  // Checked before strtoll because strtoll itself would skip leading blanks and stop quietly at
  // trailing text, turning "12abc" into 12.
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

// Caller entries of a request: null and kinds without a JSON form are skipped without a message.
void AddRequestEntries(eng::OrderedJson& data, const Params& entries) {
  for (const auto& [key, value] : entries) {
    const ParamValue::Storage& v = value.storage();
    // JSON nodes are left out here even though ToEventJson could convert them; null and
    // unsupported kinds fall out below through nullopt.
    if (std::holds_alternative<eng::OrderedJson>(v)) continue;
    std::optional<eng::OrderedJson> json = ToEventJson(value, nullptr);
    if (json) data[key] = std::move(*json);
  }
}

void PostData(const std::string& url, const std::string& data, eng::HttpClient::Completion done) {
  State& s = S();
  // The client is made by the first request, so code that reads State::http has to allow for null.
  if (!s.http) s.http = std::make_unique<eng::HttpClient>("experiments");
  eng::HttpOptions options;
  options.connectTimeoutSeconds = s.delivery.ConnectTimeoutSeconds;
  options.totalTimeoutSeconds = s.delivery.RequestTimeoutSeconds;
  options.maxResponseBytes = 64 * 1024;
  s.http->PostForm(url, {{"data", data}}, options, std::move(done));
}

// Every paid impression of the interstitial, rewarded and banner channels goes to the experiments.
void SubscribeToAdRevenue() {
  State& s = S();
  // A second subscription would queue each impression twice, so existing ones are left as they
  // are.
  if (!s.revenueSubscriptions.empty()) return;
  s.revenueNetwork = &eng::AdMediation();
  const std::pair<eng::AdChannel, const char*> channels[] = {{eng::AdChannel::Interstitial, "interstitial"},
                                                            {eng::AdChannel::Rewarded, "rewarded"},
                                                            {eng::AdChannel::Banner, "banner"}};
  for (const auto& [channel, adType] : channels) {
    // The handler outlives this loop, so it captures its own string copy of the channel name.
    const std::string type = adType;
    const int id = s.revenueNetwork->Callbacks(channel).OnAdRevenuePaidEvent.Add(
        [type](const std::string&, const eng::AdInfo& info) {
          MachineLearning::OnAdRevenue(type, static_cast<float>(info.revenue));
        });
    s.revenueSubscriptions.emplace_back(channel, id);
  }
}

void UnsubscribeFromAdRevenue() {
  State& s = S();
  // A network replaced meanwhile (tests) took its handlers with it.
  if (s.revenueNetwork && s.revenueNetwork == &eng::AdMediation()) {
    for (const auto& [channel, id] : s.revenueSubscriptions)
      s.revenueNetwork->Callbacks(channel).OnAdRevenuePaidEvent.Remove(id);
  }
  // Cleared even when nothing was removed, because SubscribeToAdRevenue refuses to run while this
  // list has entries.
  s.revenueSubscriptions.clear();
  s.revenueNetwork = nullptr;
}

}  // namespace

// Starts from failure and succeeds only at the last line. {"err":0,"prediction":"42"} gives {true,
// 42}, while "err" as the string "0" or as false is not a number and fails, as does a prediction
// of 42.0, which is neither a string nor an integer.
PredictionResult ParsePredictionAnswer(std::string_view body) {
  std::string error;
  std::optional<eng::OrderedJson> answer = eng::JsonParse(body, error, kAnswerJsonDepth);
  if (!answer || !answer->is_object()) return {};
  auto err = answer->find("err");
  if (err == answer->end() || !err->is_number()) return {};
  const double errValue = err->get<double>();
  if (!std::isfinite(errValue) || errValue != 0) return {};
  auto prediction = answer->find("prediction");
  if (prediction == answer->end()) return {};
  int32_t value = 0;
  if (prediction->is_string()) {
    if (!ParseInt32Text(prediction->get<std::string>(), value)) return {};
  } else if (prediction->is_number_integer()) {
    // Unsigned values are compared as uint64 first: 18446744073709551615 read as int64 would
    // become -1 and pass the range test.
    if (prediction->is_number_unsigned() ? prediction->get<uint64_t>() > INT32_MAX
                                         : (prediction->get<int64_t>() < INT32_MIN || prediction->get<int64_t>() > INT32_MAX)) {
      return {};
    }
    value = static_cast<int32_t>(prediction->get<int64_t>());
  } else {
    return {};
  }
  return {true, value};
}

// ---- Experiment ----

Experiment::Experiment(std::string id, float share) : experimentId(std::move(id)) {
  // The isfinite test comes first because comparisons with NaN are all false and would let it
  // through. Shares of 1.5 and -0.2 become 1 and 0; NaN and the infinities become 0, which
  // switches the experiment off.
  if (!std::isfinite(share) || share < 0 || share > 1) {
    LogError("Experiment %s: Percent %g is outside 0..1; clamped", experimentId.c_str(), static_cast<double>(share));
    share = std::isfinite(share) ? std::fmin(1.0f, std::fmax(0.0f, share)) : 0.0f;
  }
  percent = share;
}

float Experiment::RandomNumber() {
  if (randomNumberCache < 0) {
    float stored = DevicePrefs::GetFloat("expr_" + experimentId, -1);
    // Written as a negated range so that NaN, like the default -1 for a missing entry, also leads
    // to a new draw. The draw is stored at once, which keeps the device on the same side of the
    // share in later runs.
    if (!(stored >= 0 && stored <= 1)) {
      stored = DrawInclusiveUnit();
      DevicePrefs::SetFloat("expr_" + experimentId, stored);
    }
    randomNumberCache = stored;
  }
  return randomNumberCache;
}

// The comparison is strict, so a share of 0 is never active. As the number stays fixed, raising a
// share from 0.1 to 0.3 keeps the devices already active and adds those from 0.1 up to 0.3.
bool Experiment::IsActive() { return RandomNumber() < percent; }

// ---- MachineLearning ----

void MachineLearning::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&MachineLearning::InitHandler),
                                       ViewCore::ConstClient, -1, false);
}

ExtTask<> MachineLearning::InitHandler(std::nullptr_t) {
  if (const TidepoolSettings* settings = TidepoolSettings::ins()) InitWith(*settings, DeliverySettings::Load());
  co_return;
}

void MachineLearning::InitWith(const TidepoolSettings& settings, const DeliverySettings& delivery) {
  State& s = S();
  // A living hook object makes later calls do nothing, even with different settings.
  if (s.instance) return;
  eng::World* world = eng::World::CurrentOrNull();
  if (!world) {
    LogError("MachineLearning: no world to live in; experiments are off");
    return;
  }
  eng::Object* object = world->CreateObject(kObjectName);
  object->KeepAcrossSceneLoads();
  s.instance = object->AddComponent<MachineLearning>();
  s.delivery = delivery;
  s.experiments.clear();
  s.initialized = true;
  // Leaving before ML_NEW_INSTALL is touched means that the first start with a non-empty list is
  // the one that counts as the new installation.
  if (settings.ExperimentElements.empty()) return;

  const bool newInstall = DevicePrefs::GetInt("ML_NEW_INSTALL", 0) == 0;
  if (newInstall) DevicePrefs::SetInt("ML_NEW_INSTALL", 1);
  std::set<std::string> seen;
  for (const ExperimentElement& element : settings.ExperimentElements) {
    // The first element with an id wins; later ones would share its DevicePrefs keys.
    if (element.ExperimentID.empty() || !seen.insert(element.ExperimentID).second) {
      LogError("MachineLearning: experiment id '%s' is empty or repeated; skipped", element.ExperimentID.c_str());
      continue;
    }
    const std::string key = "experiment_" + element.ExperimentID;
    // A device installed with A and B has both flags stored. When later settings add C,
    // "experiment_C" reads 0 and C is skipped, while A and B stay enrolled.
    if (newInstall) DevicePrefs::SetInt(key, 1);
    else if (DevicePrefs::GetInt(key, 0) != 1) continue;  // installed before the experiment existed
    s.experiments.emplace_back(element.ExperimentID, element.Percent);
  }
  bool anyActive = false;
  // IsActive stands left of the || so that it runs for each experiment and every number is drawn
  // and stored now, not just those up to the first active one.
  for (Experiment& e : s.experiments) anyActive = e.IsActive() || anyActive;
  if (anyActive) SubscribeToAdRevenue();
}

bool MachineLearning::IsExperimentActive(const std::string& experimentId) {
  for (Experiment& e : S().experiments)
    if (e.experimentId == experimentId) return e.IsActive();
  return false;
}

std::string MachineLearning::FeatureEndpoint() {
  const std::string& base = S().delivery.ExperimentURL;
  return base.empty() ? std::string() : base + "/ml_features";
}

std::string MachineLearning::RevenueEndpoint() {
  const std::string& base = S().delivery.ExperimentURL;
  return base.empty() ? std::string() : base + "/ml_revenue";
}

// Entries are written after the device fields, so an entry with the same key, such as "version",
// replaces the device's value. The experiment id comes last and in turn wins over an entry named
// "experiment_id".
std::string MachineLearning::RequestBody(const Params& entries, const std::string* experimentId) {
  const eng::DeviceInfo device = eng::Device::Info();
  eng::OrderedJson data = eng::OrderedJson::object();
  data["udid"] = device.uniqueIdentifier;
  data["app_id"] = device.packageId;
  data["version"] = device.appVersion;
  data["sid"] = Analytics::SESSION_ID();
  data["time"] = eng::JsonNumber(AnalyticsClock::NowUnixMillis());
  data["os"] = "editor";  // neither Android nor iOS
  AddRequestEntries(data, entries);
  if (experimentId) data["experiment_id"] = *experimentId;
  return eng::JsonDump(data);
}

// Enrolment is enough here; the experiment need not be active. The early failures call back before
// this method returns, whereas the outcome of a sent request arrives later, from Update. An empty
// callback is allowed: the request still goes out and its answer is ignored.
void MachineLearning::PredictBooleanWithExperiment(const std::string& experimentId, const Params& features,
                                                   std::function<void(bool, int32_t)> callback) {
  bool enrolled = false;
  for (const Experiment& e : S().experiments) enrolled = enrolled || e.experimentId == experimentId;
  if (!enrolled) {
    LogWarning("Experiment not found");
    if (callback) callback(false, 0);
    return;
  }
  const std::string url = FeatureEndpoint();
  if (url.empty()) {
    LogWarning("MachineLearning: no ExperimentURL is set; the prediction fails");
    if (callback) callback(false, 0);
    return;
  }
  PostData(url, RequestBody(features, &experimentId), [callback](const eng::HttpResponse& response) {
    if (!callback) return;
    if (response.result != eng::HttpResult::Success) {
      LogWarning("MachineLearning: prediction request failed: %s", response.error.c_str());
      callback(false, 0);
      return;
    }
    const PredictionResult result = ParsePredictionAnswer(response.body);
    if (!result.success) LogWarning("MachineLearning: the prediction answer is not usable");
    callback(result.success, result.prediction);
  });
}

void MachineLearning::ReportExperimentRevenue(const Params& revenuData) {
  if (S().experiments.empty()) return;
  const std::string url = RevenueEndpoint();
  if (url.empty()) return;
  PostData(url, RequestBody(revenuData, nullptr), [](const eng::HttpResponse& response) {
    if (response.result != eng::HttpResult::Success)
      LogWarning("MachineLearning: revenue report failed: %s", response.error.c_str());
  });
}

Params MachineLearning::GetExperimentParameters() {
  Params params;
  for (Experiment& e : S().experiments)
    if (e.IsActive()) params.Set("experiment_" + e.experimentId, true);
  return params;
}

void MachineLearning::OnAdRevenue(const std::string& adType, float revenue) {
  State& s = S();
  eng::LockGuard lock(s.revenueMutex);
  // When full, the newest notification is dropped and the waiting ones stay. The flag limits the
  // warning to one until Update empties the queue.
  if (s.receivedRevenueQueue.size() >= kMaxQueuedRevenue) {
    if (!s.revenueOverflowReported) LogWarning("MachineLearning: revenue queue full; notifications dropped");
    s.revenueOverflowReported = true;
    return;
  }
  s.receivedRevenueQueue.push_back(RevenueEvent{adType, revenue});
}

std::vector<Experiment>& MachineLearning::Experiments() { return S().experiments; }

size_t MachineLearning::RequestsInFlight() { return S().http ? S().http->InFlight() : 0; }

void MachineLearning::Update() {
  State& s = S();
  {
    eng::LockGuard lock(s.revenueMutex);
    // Copied out under the lock and posted after it is released, so ad threads never wait for
    // requests to be built.
    s.receivedRevenueList.assign(s.receivedRevenueQueue.begin(), s.receivedRevenueQueue.end());
    s.receivedRevenueQueue.clear();
    s.revenueOverflowReported = false;
  }
  for (const RevenueEvent& e : s.receivedRevenueList) {
    ReportExperimentRevenue(Params{{"ad_type", e.adType}, {"revenue", e.revenue}});
  }
  s.receivedRevenueList.clear();
  if (s.http) s.http->DrainCompletions();
}

void MachineLearning::OnDestroy() {
  State& s = S();
  // A component destroyed late must not clear a successor that InitWith has already installed.
  if (s.instance.Get() == this) s.instance.Reset();
}

// Forgets the state in memory only: enrolment flags and drawn numbers stay in DevicePrefs, so a
// following InitWith gives the same experiments. The ad handlers are removed before the queue is
// cleared, so that they do not refill it.
void MachineLearning::Shutdown() {
  State& s = S();
  if (MachineLearning* ml = s.instance.Get()) ml->world().Destroy(&ml->object());
  s.instance.Reset();
  UnsubscribeFromAdRevenue();
  s.http.reset();
  s.experiments.clear();
  s.delivery = DeliverySettings{};
  s.initialized = false;
  eng::LockGuard lock(s.revenueMutex);
  s.receivedRevenueQueue.clear();
  s.receivedRevenueList.clear();
}

}  // namespace Tidepool
