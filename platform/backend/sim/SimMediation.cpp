/*
 * Plays an ad network from a script instead of a server. Loads, shows, consent and banner
 * refreshes become timed entries in steps_; Tick runs those that are due on the game's side, they
 * change the state and queue callbacks in deliveries_, and Tick then raises that batch on a worker
 * thread. Scheduling a step also asks the current world for the driver that calls Tick each frame.
 * Generation numbers let steps left over from an ended show or a stopped refresh recognise that
 * they are stale. Scripts come from JSON, where a faulty field is reported and keeps its earlier
 * value.
 */
#include "platform/backend/sim/SimMediation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

// Ticks whichever simulated network is installed, once a frame after the main-thread queue has run,
// so a callback raised in frame N is handled by the SDK in frame N + 1, every run alike.
class SimMediationDriver {
 public:
  explicit SimMediationDriver(World& world) : world_(world) {
    hookId_ = world.AddStageHook(Stage::Tweens, [this] {
      // The installed network is looked up on every frame instead of being remembered, so it can
      // be replaced at any time. A network of another type is simply not ticked.
      if (auto* sim = dynamic_cast<SimMediation*>(&AdMediation())) sim->Tick(world_.time().unscaledTime);
    });
  }
  // The hook captures this object, so it must not outlive it.
  ~SimMediationDriver() { world_.RemoveStageHook(hookId_); }
  SimMediationDriver(const SimMediationDriver&) = delete;
  SimMediationDriver& operator=(const SimMediationDriver&) = delete;

 private:
  World& world_;
  int hookId_ = 0;
};

// FNV-1a: a seed per ad unit that is the same on every platform (std::hash is not).
uint32_t UnitSeed(uint32_t seed, const std::string& adUnitId) {
  // With seed 0 this is plain FNV-1a. Reading the id as unsigned char keeps bytes above 127 from
  // being sign-extended, which would make the result depend on the platform.
  uint32_t h = 2166136261u ^ seed;
  for (unsigned char c : adUnitId) h = (h ^ c) * 16777619u;
  return h;
}

// The format reported when a unit's script names none.
const char* ChannelFormat(AdChannel channel) {
  switch (channel) {
    case AdChannel::Interstitial: return "INTER";
    case AdChannel::Rewarded: return "REWARDED";
    case AdChannel::Banner: return "BANNER";
    case AdChannel::MRec: return "MREC";
    default: return "";
  }
}

// ---- configuration reading ----

struct Reader {
  // Both are references to the caller's objects, so a Reader must not outlive the call that made
  // it.
  const std::string& where;
  std::vector<std::string>& errors;
  void Bad(const std::string& pointer, const std::string& what) { errors.push_back(where + ": " + pointer + ": " + what); }

  // A missing key leaves the value alone without a word. A wrong type or a number outside the
  // inclusive range is reported and not clamped: a fillRate of 1.5 keeps the earlier rate.
  void Number(const OrderedJson& obj, const std::string& pointer, const char* key, double& out, double min, double max) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < min || it->get<double>() > max) {
      Bad(pointer + "/" + key, "expected a number from " + std::to_string(min) + " to " + std::to_string(max));
      return;
    }
    out = it->get<double>();
  }
  void Int(const OrderedJson& obj, const std::string& pointer, const char* key, int32_t& out, int32_t min, int32_t max) {
    // Goes through double, which holds every int32_t exactly. A fraction is cut off, so 2.7
    // becomes 2; after a fault the old value comes back unchanged.
    double v = out;
    Number(obj, pointer, key, v, min, max);
    out = static_cast<int32_t>(v);
  }
  void Bool(const OrderedJson& obj, const std::string& pointer, const char* key, bool& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (!it->is_boolean()) return Bad(pointer + "/" + key, "expected true or false");
    out = it->get<bool>();
  }
  void Text(const OrderedJson& obj, const std::string& pointer, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (!it->is_string()) return Bad(pointer + "/" + key, "expected a string");
    out = it->get<std::string>();
  }
  // Takes the value itself and not a key, so it also serves the entries of a list. The caller may
  // use the code only when this returns true.
  bool Error(const OrderedJson& value, const std::string& pointer, AdErrorCode& out) {
    if (value.is_string() && AdErrorCodeFromName(value.get<std::string>(), out)) return true;
    Bad(pointer, "expected an error name (\"NoFill\", \"NetworkError\", ...)");
    return false;
  }

  // The script arrives as a copy already holding the inherited values, and each field present
  // overwrites its own. Something that is not an object returns that copy untouched.
  SimAdUnitScript Unit(const OrderedJson& obj, const std::string& pointer, SimAdUnitScript script) {
    if (!obj.is_object()) {
      Bad(pointer, "expected an object");
      return script;
    }
    // Must list each field read below; one left out would be reported as ignored although it takes
    // effect.
    static const char* kKnown[] = {"fillRate", "noFillError", "loadOutcomes", "loadDelay", "expirySeconds",
                                   "duration", "ending", "closeAfter", "rewardAfterHidden", "revenue", "clicks",
                                   "displayError", "bannerRefreshSeconds", "wrongAdUnitId", "networkName",
                                   "adFormat", "rewardLabel", "rewardAmount"};
    for (auto it = obj.begin(); it != obj.end(); ++it)
      if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return it.key() == k; }) ==
          std::end(kKnown))
        Bad(pointer + "/" + it.key(), "unknown field (ignored)");
    Number(obj, pointer, "fillRate", script.fillRate, 0, 1);
    if (auto it = obj.find("noFillError"); it != obj.end()) Error(*it, pointer + "/noFillError", script.noFillError);
    if (auto it = obj.find("loadOutcomes"); it != obj.end()) {
      if (!it->is_array()) {
        Bad(pointer + "/loadOutcomes", "expected a list of \"fill\" or error names");
      } else {
        // Collected separately and then put in place of the inherited list, not added to it.
        // Entries that are not understood are reported and skipped, so the ones after them move
        // up.
        std::vector<std::string> outcomes;
        for (size_t i = 0; i < it->size(); ++i) {
          const OrderedJson& v = (*it)[i];
          AdErrorCode code;
          std::string p = pointer + "/loadOutcomes/" + std::to_string(i);
          if (v.is_string() && v.get<std::string>() == "fill") outcomes.push_back("fill");
          else if (Error(v, p, code)) outcomes.push_back(AdErrorCodeName(code));
        }
        script.loadOutcomes = std::move(outcomes);
      }
    }
    Number(obj, pointer, "loadDelay", script.loadDelay, 0, 3600);
    Number(obj, pointer, "expirySeconds", script.expirySeconds, 0, 1e7);
    Number(obj, pointer, "duration", script.duration, 0, 3600);
    if (auto it = obj.find("ending"); it != obj.end()) {
      // A value that is not a string ends in the same message as an unknown name.
      std::string e = it->is_string() ? it->get<std::string>() : "";
      if (e == "Watched") script.ending = SimAdUnitScript::Ending::Watched;
      else if (e == "ClosedEarly") script.ending = SimAdUnitScript::Ending::ClosedEarly;
      else if (e == "NeverClosed") script.ending = SimAdUnitScript::Ending::NeverClosed;
      else Bad(pointer + "/ending", "expected \"Watched\", \"ClosedEarly\" or \"NeverClosed\"");
    }
    Number(obj, pointer, "closeAfter", script.closeAfter, 0, 3600);
    Bool(obj, pointer, "rewardAfterHidden", script.rewardAfterHidden);
    Number(obj, pointer, "revenue", script.revenue, 0, 1000);
    Int(obj, pointer, "clicks", script.clicks, 0, 100);
    if (auto it = obj.find("displayError"); it != obj.end()) {
      AdErrorCode code;
      // An explicit null lets a unit cancel a display error it inherited from the defaults.
      if (it->is_null()) script.displayError.reset();
      else if (Error(*it, pointer + "/displayError", code)) script.displayError = code;
    }
    Number(obj, pointer, "bannerRefreshSeconds", script.bannerRefreshSeconds, 0, 3600);
    Text(obj, pointer, "wrongAdUnitId", script.wrongAdUnitId);
    Text(obj, pointer, "networkName", script.networkName);
    Text(obj, pointer, "adFormat", script.adFormat);
    Text(obj, pointer, "rewardLabel", script.rewardLabel);
    Int(obj, pointer, "rewardAmount", script.rewardAmount, 0, 1000000);
    return script;
  }
};

}  // namespace

SimMediationConfig SimMediationConfig::FromJson(const OrderedJson& json, const std::string& where,
                                                std::vector<std::string>& errors) {
  SimMediationConfig config;
  Reader r{where, errors};
  if (!json.is_object()) {
    r.Bad("", "expected an object");
    return config;
  }
  // Read as a double because the upper limit, 4294967295, does not fit an int32_t; a double holds
  // it exactly.
  double seed = config.seed;
  r.Number(json, "", "seed", seed, 0, 4294967295.0);
  config.seed = static_cast<uint32_t>(seed);
  r.Bool(json, "", "initializes", config.initializes);
  r.Number(json, "", "initDelay", config.initDelay, 0, 3600);
  r.Bool(json, "", "interactive", config.interactive);
  r.Text(json, "", "countryCode", config.countryCode);
  r.Bool(json, "", "consentFlowDetailed", config.consentFlowDetailed);
  r.Number(json, "", "consentFlowSeconds", config.consentFlowSeconds, 0, 3600);
  // Has to come before the units, which start as copies of the defaults. If the defaults set
  // loadDelay to 2 and a unit gives only a fillRate, that unit still loads in 2 seconds.
  if (auto it = json.find("defaults"); it != json.end()) config.defaults = r.Unit(*it, "/defaults", config.defaults);
  if (auto it = json.find("units"); it != json.end()) {
    if (!it->is_object()) {
      r.Bad("/units", "expected an object of ad unit ids");
    } else {
      for (auto u = it->begin(); u != it->end(); ++u)
        config.units[u.key()] = r.Unit(u.value(), "/units/" + u.key(), config.defaults);
    }
  }
  return config;
}

// Installs a network in any case: when the text cannot be read or parsed, the built-in
// configuration is used, and single faulty fields only produce warnings.
SimMediation& SimMediation::InstallFromResource(const std::string& path) {
  SimMediationConfig config;
  std::string text, error;
  if (!Resources::ReadText(path, ".json", text, error)) {
    ENG_LOG_WARN("SimMediation: %s (every ad unit fills)", error.c_str());
  } else if (std::optional<OrderedJson> json = JsonParse(text, error); !json) {
    ENG_LOG_WARN("SimMediation: %s.json: %s (every ad unit fills)", path.c_str(), error.c_str());
  } else {
    std::vector<std::string> errors;
    config = SimMediationConfig::FromJson(*json, path + ".json", errors);
    for (const std::string& e : errors) ENG_LOG_WARN("SimMediation: %s", e.c_str());
  }
  auto sim = std::make_unique<SimMediation>(std::move(config));
  // Taken before the pointer is moved. Moving a unique_ptr leaves the object where it is, so the
  // reference holds while the network exists.
  SimMediation& ref = *sim;
  SetAdMediation(std::move(sim));
  return ref;
}

SimMediation::SimMediation(SimMediationConfig config) : config_(std::move(config)) {}
SimMediation::~SimMediation() = default;

// Due times are built from the unscaled clock, and the driver passes unscaled time to Tick; the
// two must stay comparable.
double SimMediation::Now() { return Time::UnscaledTime(); }

// Without a current world nothing is done, and steps wait in the list until something calls Tick.
void SimMediation::EnsureDriver() {
  if (World* world = World::CurrentOrNull()) world->Module<SimMediationDriver>();
}

// Replaces the unit's whole script. A load already under way is answered by the new one, because
// AnswerLoad looks the script up again, but the unit's position in its outcome list is not reset.
void SimMediation::SetScript(const std::string& adUnitId, SimAdUnitScript script) {
  config_.units[adUnitId] = std::move(script);
}

const SimAdUnitScript& SimMediation::Script(const std::string& adUnitId) const {
  auto it = config_.units.find(adUnitId);
  return it == config_.units.end() ? config_.defaults : it->second;
}

int32_t SimMediation::LoadRequests(const std::string& adUnitId) const {
  // Searches without creating, so asking about an unknown unit leaves no entry behind.
  auto it = units_.find(adUnitId);
  return it == units_.end() ? 0 : it->second.loadRequests;
}

// The first call for an id fixes its channel and seeds its generator; a later call with another
// channel changes neither. With a generator per unit, loads of one unit do not shift the random
// draws of another.
SimMediation::Unit& SimMediation::UnitFor(const std::string& adUnitId, AdChannel channel) {
  auto [it, added] = units_.try_emplace(adUnitId);
  if (added) {
    it->second.channel = channel;
    it->second.rng.seed(UnitSeed(config_.seed, adUnitId));
  }
  return it->second;
}

AdInfo SimMediation::MakeInfo(const std::string& adUnitId, AdChannel channel) const {
  const SimAdUnitScript& s = Script(adUnitId);
  AdInfo info;
  info.adUnitIdentifier = CallbackId(adUnitId);
  info.adFormat = s.adFormat.empty() ? ChannelFormat(channel) : s.adFormat;
  info.networkName = s.networkName;
  info.revenue = s.revenue;
  info.creativeIdentifier = "sim-creative-" + std::to_string(showGeneration_);
  return info;
}

// With a wrongAdUnitId of "b", callbacks about unit "a" arrive under "b", while the network's own
// state stays under "a".
std::string SimMediation::CallbackId(const std::string& adUnitId) const {
  const SimAdUnitScript& s = Script(adUnitId);
  return s.wrongAdUnitId.empty() ? adUnitId : s.wrongAdUnitId;
}

// The order number settles ties, so steps due at the same time run in the order they were
// scheduled.
void SimMediation::Schedule(double delay, std::function<void()> run) {
  EnsureDriver();
  steps_.push_back({Now() + delay, nextOrder_++, std::move(run)});
}

// Only queues: the callback is raised at the end of the Tick whose step asked for it.
void SimMediation::Emit(std::function<void()> raise) { deliveries_.push_back(std::move(raise)); }

void SimMediation::Tick(double now) {
  lastTick_ = now;
  for (;;) {
    // Finds the earliest due step, searching afresh each time because a step may add others. With
    // steps due at 1.0 and 0.5 and the time at 2.0, the one at 0.5 runs first, whichever was added
    // first.
    auto due = steps_.end();
    for (auto it = steps_.begin(); it != steps_.end(); ++it)
      if (it->time <= now && (due == steps_.end() || it->time < due->time ||
                              (it->time == due->time && it->order < due->order)))
        due = it;
    if (due == steps_.end()) break;
    // Moved out and erased before it runs, since running it may add to steps_ and make the
    // iterator invalid.
    std::function<void()> run = std::move(due->run);
    steps_.erase(due);
    run();
  }
  if (deliveries_.empty()) return;
  std::vector<std::function<void()>> batch;
  // Leaves deliveries_ empty before the first handler starts.
  batch.swap(deliveries_);
  // Real networks call back on threads of their own; waiting for the worker keeps runs repeatable. The
  // batch moves into the worker: where threads are emulated (the web) it runs after this call returns.
  Thread worker("ad-callbacks", [batch = std::move(batch)] {
    for (auto& raise : batch) {
      // Guarded one by one, so a handler that throws does not cost the others their callbacks.
      try {
        raise();
      } catch (const std::exception& e) {
        ENG_LOG_ERROR("SimMediation: a callback handler failed: %s", e.what());
      } catch (...) {
        ENG_LOG_ERROR("SimMediation: a callback handler failed");
      }
    }
  });
  // With real threads the frame stands still until the last handler returns. A handler that waits
  // for the game's thread would therefore block both.
  worker.Join();
}

// ---- start-up, consent ----

void SimMediation::InitializeSdk(const std::string& sdkKey) {
  if (initStarted_) return;
  initStarted_ = true;
  if (sdkKey.empty()) ENG_LOG_WARN("SimMediation: started without an SDK key");
  // Leaves the SDK waiting for good: no initialised event is raised and initialized_ stays false.
  if (!config_.initializes) return;
  Schedule(config_.initDelay, [this] {
    initialized_ = true;
    SdkConfiguration configuration;
    configuration.isSuccessfullyInitialized = true;
    configuration.countryCode = config_.countryCode;
    // Read when the delay is over, so it reflects the consent known then and not at the call.
    configuration.hasUserConsent = consent_;
    Emit([this, configuration] { OnSdkInitializedEvent.Raise(configuration); });
  });
}

void SimMediation::ShowConsentFlow(std::function<void(const AdError* error)> done) {
  // A flow asked for while the dialog is open ends with it: a person sees one dialog, not a stack.
  if (!consentWaiting_.empty()) {
    consentWaiting_.push_back(std::move(done));
    return;
  }
  Schedule(0, [this] { Emit([this] { OnConsentScreenVisibilityChanged.Raise(true); }); });
  // A network that has not started fails the flow as before; only a started one asks the person.
  if (config_.interactive && initialized_) {
    consentWaiting_.push_back(std::move(done));
    return;
  }
  Schedule(config_.consentFlowSeconds, [this, done] {
    // Tested when the delay ends, not when the flow is asked for. In a run without a person, an
    // initDelay of 0.5 and a flow of 1 second begun together still succeed.
    if (!initialized_) {
      Emit([done] {
        // Lives only during the call, so the receiver must copy what it wants to keep.
        AdError error{AdErrorCode::Unspecified, "the network has not started"};
        if (done) done(&error);
      });
      return;
    }
    consent_ = true;
    Emit([this, done] {
      OnConsentScreenVisibilityChanged.Raise(false);
      if (done) done(nullptr);
    });
  });
}

void SimMediation::UserAnswerConsent(bool agreed) {
  // Ignores an answer when no dialog is waiting, such as a second press on its button.
  if (consentWaiting_.empty()) return;
  std::vector<std::function<void(const AdError* error)>> waiting;
  // Emptying the list ends the dialog; a flow asked for from now on opens a new one.
  waiting.swap(consentWaiting_);
  consent_ = agreed;
  // Delivered on the next tick like every other callback of the network, never from inside the dialog.
  Schedule(0, [this, waiting] {
    Emit([this, waiting] {
      OnConsentScreenVisibilityChanged.Raise(false);
      // Everyone who asked gets the same answer. A refusal also arrives as a null error, because
      // the flow itself worked; only consent_ tells the two apart.
      for (const auto& done : waiting)
        if (done) done(nullptr);
    });
  });
}

// ---- loading ----

void SimMediation::LoadAd(AdChannel channel, const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, channel);
  if (unit.loading) return;  // a real network ignores a second request while one is in flight
  // An ad still waiting makes the request end silently, with no callback. An expired one is loaded
  // again, and a readyUntil of 0 means no expiry. Banners never set ready, so a refresh passes
  // this test.
  if (unit.ready && (unit.readyUntil == 0 || Now() < unit.readyUntil)) return;
  unit.loading = true;
  // Counts only requests that really start a load, not those turned away above.
  ++unit.loadRequests;
  Schedule(Script(adUnitId).loadDelay, [this, adUnitId, channel] { AnswerLoad(adUnitId, channel); });
}

void SimMediation::AnswerLoad(const std::string& adUnitId, AdChannel channel) {
  Unit& unit = UnitFor(adUnitId, channel);
  const SimAdUnitScript& script = Script(adUnitId);
  // Cleared for both results, so a failed load can be tried again.
  unit.loading = false;
  std::optional<AdErrorCode> error;
  // The listed outcomes are used up first, one per load, and after that chance decides. With
  // NoFill and "fill" listed, the first load fails, the second fills and the third draws a number.
  if (unit.outcomeIndex < script.loadOutcomes.size()) {
    const std::string& outcome = script.loadOutcomes[unit.outcomeIndex++];
    AdErrorCode code = AdErrorCode::NoFill;
    // A name that is not a known error leaves the error unset, so the load counts as filled.
    if (outcome != "fill" && AdErrorCodeFromName(outcome, code)) error = code;
  } else {
    double draw = std::uniform_real_distribution<double>(0.0, 1.0)(unit.rng);
    // The draw lies from 0 up to but not including 1, so a fillRate of 1 fills each time and 0
    // never does. At 0.7 a draw of 0.65 fills and 0.7 fails.
    if (draw >= script.fillRate) error = script.noFillError;
  }
  std::string id = CallbackId(adUnitId);
  AdChannelCallbacks& callbacks = Callbacks(channel);
  if (error) {
    AdError e{*error, std::string("simulated ") + AdErrorCodeName(*error)};
    Emit([&callbacks, id, e] { callbacks.OnAdLoadFailedEvent.Raise(id, e); });
    return;
  }
  unit.loadedInfo = MakeInfo(adUnitId, channel);
  AdInfo info = unit.loadedInfo;
  if (channel == AdChannel::Banner) {
    unit.bannerLoaded = true;
    Emit([&callbacks, id, info] { callbacks.OnAdLoadedEvent.Raise(id, info); });
    // A visible banner earns as soon as its new ad arrives; a hidden one earns in ShowBanner
    // instead.
    if (unit.bannerShown) Emit([&callbacks, id, info] { callbacks.OnAdRevenuePaidEvent.Raise(id, info); });
    return;
  }
  unit.ready = true;
  // An ad loaded at 10 seconds with an expiry of 30 is good until 40.
  unit.readyUntil = script.expirySeconds > 0 ? Now() + script.expirySeconds : 0;
  Emit([&callbacks, id, info] { callbacks.OnAdLoadedEvent.Raise(id, info); });
}

bool SimMediation::IsAdReady(AdChannel channel, const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, channel);
  // Expiry is noticed only when someone asks. At exactly readyUntil the ad is already gone, which
  // matches the test in LoadAd.
  if (unit.ready && unit.readyUntil > 0 && Now() >= unit.readyUntil) unit.ready = false;  // expired
  return unit.ready;
}

// ---- showing ----

void SimMediation::ShowAd(AdChannel channel, const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, channel);
  const SimAdUnitScript& script = Script(adUnitId);
  std::string id = CallbackId(adUnitId);
  AdChannelCallbacks& callbacks = Callbacks(channel);
  // Reports a refused show through the callback in a later step, never from inside ShowAd. The
  // info is made afresh because there may be no loaded ad to take it from.
  auto fail = [&](AdErrorCode code) {
    AdError e{code, std::string("simulated ") + AdErrorCodeName(code)};
    AdInfo info = MakeInfo(adUnitId, channel);
    Schedule(0, [this, &callbacks, id, e, info] {
      Emit([&callbacks, id, e, info] { callbacks.OnAdDisplayFailedEvent.Raise(id, e, info); });
    });
  };
  // Comes before the readiness test and before ready is cleared, so a show refused here keeps its
  // loaded ad for later.
  if (showing_) return fail(AdErrorCode::FullscreenAdAlreadyShowing);
  if (!IsAdReady(channel, adUnitId)) return fail(AdErrorCode::FullscreenAdNotReady);
  // Cleared before the scripted display error, so an ad that fails to appear is used up as well.
  unit.ready = false;  // an ad is shown once
  if (script.displayError) return fail(*script.displayError);

  Showing show;
  show.adUnitId = adUnitId;
  show.channel = channel;
  show.info = unit.loadedInfo;
  show.start = Now();
  // Steps scheduled for this show carry the number and do nothing once another show has taken its
  // place.
  show.generation = ++showGeneration_;
  showing_ = show;
  const uint64_t generation = show.generation;
  const AdInfo info = show.info;
  Schedule(0, [this, &callbacks, id, info] {
    Emit([&callbacks, id, info] {
      callbacks.OnAdDisplayedEvent.Raise(id, info);
      callbacks.OnAdRevenuePaidEvent.Raise(id, info);
    });
  });
  // Three clicks come 1, 2 and 3 seconds into the show; those due after it has ended are dropped.
  for (int32_t c = 1; c <= script.clicks; ++c)
    Schedule(c, [this, &callbacks, id, info, generation] {
      if (showing_ && showing_->generation == generation)
        Emit([&callbacks, id, info] { callbacks.OnAdClickedEvent.Raise(id, info); });
    });
  const bool rewarded = channel == AdChannel::Rewarded;
  if (config_.interactive) {
    // The person watches a countdown; the reward comes at its end unless the script holds it for the close.
    if (rewarded && !script.rewardAfterHidden)
      Schedule(script.duration, [this, generation] { PayReward(generation); });
    // From here the show lasts until UserCloseFullscreen; the script's ending is not used.
    return;
  }
  switch (script.ending) {
    case SimAdUnitScript::Ending::Watched:
      Schedule(script.duration, [this, generation] { EndShow(true, generation); });
      break;
    case SimAdUnitScript::Ending::ClosedEarly:
      // The ad cannot outlast its duration: a closeAfter of 10 with a duration of 5 closes at 5,
      // still without a reward.
      Schedule(std::min(script.closeAfter, script.duration), [this, generation] { EndShow(false, generation); });
      break;
    // Keeps showing_ set, so further shows fail as already showing until UserCloseFullscreen ends
    // this one.
    case SimAdUnitScript::Ending::NeverClosed:
      break;
  }
}

void SimMediation::PayReward(uint64_t generation) {
  // The rewardPaid test matters when a person watches to the end: the countdown pays first, and
  // the close then calls this again through EndShow.
  if (!showing_ || showing_->generation != generation || showing_->rewardPaid) return;
  if (showing_->channel != AdChannel::Rewarded) return;
  showing_->rewardPaid = true;
  const SimAdUnitScript& script = Script(showing_->adUnitId);
  std::string id = CallbackId(showing_->adUnitId);
  AdReward reward{script.rewardLabel, script.rewardAmount};
  AdInfo info = showing_->info;
  AdChannelCallbacks& callbacks = Callbacks(AdChannel::Rewarded);
  Emit([&callbacks, id, reward, info] { callbacks.OnAdReceivedRewardEvent.Raise(id, reward, info); });
}

// Queues the reward before or after the hidden event, as rewardAfterHidden says; handlers see them
// in that order. A show that was not watched to the end queues no reward here.
void SimMediation::EndShow(bool watched, uint64_t generation) {
  if (!showing_ || showing_->generation != generation) return;
  const SimAdUnitScript& script = Script(showing_->adUnitId);
  const bool payAfter = watched && script.rewardAfterHidden;
  if (watched && !script.rewardAfterHidden) PayReward(generation);
  std::string id = CallbackId(showing_->adUnitId);
  AdInfo info = showing_->info;
  AdChannelCallbacks& callbacks = Callbacks(showing_->channel);
  Emit([&callbacks, id, info] { callbacks.OnAdHiddenEvent.Raise(id, info); });
  if (payAfter) PayReward(generation);
  // Must stay last, because PayReward reads the ad unit and info from showing_.
  showing_.reset();
}

void SimMediation::UserCloseFullscreen() {
  if (!showing_) return;
  const uint64_t generation = showing_->generation;
  // Decided at the moment of closing, not when the step runs. With a duration of 30, closing after
  // 29 seconds counts as closed early and after 31 as watched.
  const bool watched = Now() - showing_->start >= Script(showing_->adUnitId).duration;
  Schedule(0, [this, watched, generation] { EndShow(watched, generation); });
}

void SimMediation::UserClick(AdChannel channel) {
  std::string adUnitId;
  AdInfo info;
  if (channel == AdChannel::Banner) {
    // If several banners are visible the last one wins, as in ScreenState, so the click goes to
    // the banner that is reported as on screen.
    for (auto& [unitId, unit] : units_)
      if (unit.channel == AdChannel::Banner && unit.bannerShown && unit.bannerLoaded) {
        adUnitId = unitId;
        info = unit.loadedInfo;
      }
  } else if (channel == AdChannel::MRec) {
    if (!mrecVisible_) return;
    // The placement carries no ad unit id, so this fixed one stands for it; a script stored under
    // "mrec" applies.
    adUnitId = "mrec";
    info = MakeInfo(adUnitId, AdChannel::MRec);
  } else if (showing_ && showing_->channel == channel) {
    adUnitId = showing_->adUnitId;
    info = showing_->info;
  }
  if (adUnitId.empty()) return;
  std::string id = CallbackId(adUnitId);
  AdChannelCallbacks& callbacks = Callbacks(channel);
  Schedule(0, [this, &callbacks, id, info] { Emit([&callbacks, id, info] { callbacks.OnAdClickedEvent.Raise(id, info); }); });
}

// ---- banners ----

void SimMediation::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  Unit& unit = UnitFor(adUnitId, AdChannel::Banner);
  // Calling this again only moves the banner; what is loaded or shown stays as it was.
  unit.bannerCreated = true;
  unit.bannerPosition = position;
}

void SimMediation::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
  UnitFor(adUnitId, AdChannel::Banner).bannerColor = color;
}

void SimMediation::LoadBanner(const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, AdChannel::Banner);
  if (!unit.bannerCreated) {
    ENG_LOG_WARN("SimMediation: banner %s loaded before it was created", adUnitId.c_str());
    return;
  }
  LoadAd(AdChannel::Banner, adUnitId);
}

void SimMediation::ShowBanner(const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, AdChannel::Banner);
  if (!unit.bannerCreated) return;
  // Pays only on the change from hidden to shown with an ad present. Repeating the call earns
  // nothing, while hiding and showing again does. Tested before bannerShown is set below, or it
  // would never hold.
  if (!unit.bannerShown && unit.bannerLoaded) {
    std::string id = CallbackId(adUnitId);
    AdInfo info = unit.loadedInfo;
    AdChannelCallbacks& callbacks = Callbacks(AdChannel::Banner);
    Schedule(0, [this, &callbacks, id, info] { Emit([&callbacks, id, info] { callbacks.OnAdRevenuePaidEvent.Raise(id, info); }); });
  }
  unit.bannerShown = true;
}

void SimMediation::HideBanner(const std::string& adUnitId) { UnitFor(adUnitId, AdChannel::Banner).bannerShown = false; }

void SimMediation::StartBannerAutoRefresh(const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, AdChannel::Banner);
  // A second start would otherwise run a second chain of refreshes beside the first.
  if (unit.autoRefresh) return;
  unit.autoRefresh = true;
  ++unit.refreshGeneration;
  ScheduleBannerRefresh(adUnitId);
}

void SimMediation::StopBannerAutoRefresh(const std::string& adUnitId) {
  Unit& unit = UnitFor(adUnitId, AdChannel::Banner);
  unit.autoRefresh = false;
  // Makes the refresh already scheduled stale. After a quick stop and start autoRefresh is true
  // again, so only the number tells the old chain from the new one.
  ++unit.refreshGeneration;
}

void SimMediation::ScheduleBannerRefresh(const std::string& adUnitId) {
  const double period = Script(adUnitId).bannerRefreshSeconds;
  // A period of 0 turns refreshing off. Otherwise the first refresh comes one full period after
  // the start.
  if (period <= 0) return;
  const uint64_t generation = UnitFor(adUnitId, AdChannel::Banner).refreshGeneration;
  Schedule(period, [this, adUnitId, generation] {
    Unit& unit = UnitFor(adUnitId, AdChannel::Banner);
    if (!unit.autoRefresh || unit.refreshGeneration != generation) return;
    LoadAd(AdChannel::Banner, adUnitId);
    // Each refresh schedules the next and reads the period again, so a changed script takes effect
    // from then on.
    ScheduleBannerRefresh(adUnitId);
  });
}

void SimMediation::SetMRecPlacement(bool visible, float xPercent, float yPercent, float widthPercent,
                                    float heightPercent) {
  mrecVisible_ = visible;
  mrec_[0] = xPercent, mrec_[1] = yPercent, mrec_[2] = widthPercent, mrec_[3] = heightPercent;
}

// Builds a fresh snapshot on each call. Durations come from the current script, and a banner
// counts as visible only when it is both shown and loaded.
AdScreenState SimMediation::ScreenState() const {
  AdScreenState s;
  if (showing_) {
    s.fullscreenShowing = true;
    s.fullscreenRewarded = showing_->channel == AdChannel::Rewarded;
    s.fullscreenAdUnit = showing_->adUnitId;
    s.fullscreenNetwork = showing_->info.networkName;
    s.fullscreenElapsed = std::max(0.0, Now() - showing_->start);
    s.fullscreenDuration = Script(showing_->adUnitId).duration;
  }
  for (const auto& [unitId, unit] : units_)
    if (unit.channel == AdChannel::Banner && unit.bannerShown && unit.bannerLoaded) {
      s.bannerVisible = true;
      s.bannerPosition = unit.bannerPosition;
      s.bannerColor = unit.bannerColor;
      s.bannerNetwork = unit.loadedInfo.networkName;
    }
  s.mrecVisible = mrecVisible_;
  s.mrecXPercent = mrec_[0], s.mrecYPercent = mrec_[1], s.mrecWidthPercent = mrec_[2], s.mrecHeightPercent = mrec_[3];
  s.debuggerOpen = debuggerOpen_;
  return s;
}

}  // namespace eng
