/*
 * Runs each ad format against the mediation layer: Setup subscribes a format to its channel's
 * callbacks, and Subscribe carries those onto the main thread before any state changes. A
 * full-screen show passes from StartShow to the display callback and then to the hidden one, with
 * Watchdog standing in for a callback that fails to come. Both endings lead to OnClosed, which
 * lifts the pause, raises the close event and starts the next load. Banner and MREC instead keep
 * the game's wish in wasActive and re-apply it through RestoreState when the network reports a
 * load.
 */
#include "sdk/ads/MedMaxSdk.h"

#include <cmath>
#include <random>
#include <utility>

#include "platform/input.h"
#include "platform/engine/Time.h"
#include "platform/engine/Object.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool::MedMaxSdk {
namespace {

// The initialisers are positional, in the field order of FullscreenKind. Formats keep a reference
// to their table rather than a copy, so these objects must outlive every format.
const FullscreenKind kInterstitial{eng::AdChannel::Interstitial, "Ad_Interstitial", "ApplovinKey_Interstitial",
                                   &PlatformConfig::ApplovinKey_Interstitial, "INTERSTITIAL", 1, 2,
                                   &MnEvents::OnReady_Interstitial, &MnEvents::OnStart_Interstitial,
                                   &MnEvents::OnClick_Interstitial, &MnEvents::OnClose_Interstitial,
                                   "interstitialFailedToShow"};
// The pair 1, 2 makes the first load wait a random time between one and two seconds; the 0, 0 of
// the app-open table below loads without a delay.
const FullscreenKind kRewarded{eng::AdChannel::Rewarded, "Ad_Rewarded", "ApplovinKey_Rewarded",
                               &PlatformConfig::ApplovinKey_Rewarded, "REWARDED", 1, 2,
                               &MnEvents::OnReady_Rewarded, &MnEvents::OnStart_Rewarded,
                               &MnEvents::OnClick_Rewarded, &MnEvents::OnClose_Rewarded, "rewardedFailedToShow"};
// The app-open ad rides on the interstitial channel with an ad unit of its own.
const FullscreenKind kAppOpen{eng::AdChannel::Interstitial, "Ad_AppOpen", "ApplovinKey_AppOpen",
                              &PlatformConfig::ApplovinKey_AppOpen, "APPOPEN", 0, 0,
                              &MnEvents::OnReady_AppOpen, &MnEvents::OnStart_AppOpen,
                              &MnEvents::OnClick_AppOpen, &MnEvents::OnClose_AppOpen, nullptr};

// The generator is shared by all formats and has no lock, so calls belong on the main thread.
float FirstLoadDelay(float min, float max) {
  static std::mt19937 rng(20240611u);  // fixed seed: start-up timings repeat from run to run
  // Equal bounds return before the generator is touched: the app-open pair 0, 0 gives 0 and does
  // not shift the numbers the other formats draw.
  if (max <= min) return min;
  return std::uniform_real_distribution<float>(min, max)(rng);
}

// Reads the settings on each call instead of caching the key. Missing settings give an empty key,
// which callers treat as "this format is off".
std::string SettingsKey(std::string PlatformConfig::*key) {
  const TidepoolSettings* settings = TidepoolSettings::ins();
  return settings ? settings->platform.*key : std::string();
}

// Every network callback hops to the main thread first; the format may be gone by then.
template <class Self, class... Args, class Handle>
void Subscribe(eng::AdCallback<Args...>& callback, std::weak_ptr<Self> weak, Handle handle) {
  // Only a weak pointer is captured, so a subscription does not keep its format alive.
  callback.Add([weak, handle](Args... args) {
    // The arguments may be references to data that lives only as long as the network's call, so
    // they are copied by value into a tuple before the work is queued. The handler then gets
    // references into that copy, valid only while it runs.
    MnThread::ExecuteInThread([weak, handle, copy = std::make_tuple(std::decay_t<Args>(args)...)]() {
      if (std::shared_ptr<Self> self = weak.lock()) std::apply([&](auto&... a) { handle(*self, a...); }, copy);
    });
  });
}

}  // namespace

// ---- full-screen life cycle ----

template <class Base>
std::string Fullscreen<Base>::Key() const {
  return SettingsKey(kind_.key);
}

// Compares the network's answer with the stored flag and raises the event only on a change, so two
// equal answers in a row raise it once. The flag starts as false, so a first answer of false
// raises nothing.
template <class Base>
bool Fullscreen<Base>::IsAvailable(const std::string&) {
  const std::string key = Key();
  if (key.empty()) return false;
  // Until this format has made a request of its own it counts as not ready, whatever the network
  // says.
  const bool ready = this->hasRequested && eng::AdMediation().IsAdReady(kind_.channel, key);
  if (ready != this->isAvaible) {
    // Stored before the event is raised: a listener that calls IsAvailable again then sees no
    // change and cannot set off an endless chain of events.
    this->isAvaible = ready;
    kind_.onReady->Invoke(ready);
  }
  return ready;
}

// Waits first and decides afterwards whether a request is still needed. The local `self` keeps the
// format alive across the wait, so members are reached through it from there on.
template <class Base>
ExtTask<> Fullscreen<Base>::Load(float delaySeconds) {
  if (loadScheduled_) co_return;  // one load chain per format, however many retries ask
  loadScheduled_ = true;
  auto self = this->shared_from_this();
  try {
    co_await ExtTask<>::WaitSeconds(delaySeconds, true);
  } catch (...) {
    // If the wait ends with an exception the flag must still be cleared, or each later Load would
    // return at its first line.
    self->loadScheduled_ = false;
    throw;
  }
  self->loadScheduled_ = false;
  // Checked after the wait because an ad may have become ready, or another request may have gone
  // out, in the meantime.
  if (self->LoadInFlight() || self->IsAvailable()) co_return;
  const std::string key = self->Key();
  if (key.empty()) co_return;
  // Stamped before the request goes out, so an answer that arrives during LoadAd can reset it to
  // -1 without being overwritten.
  self->loadRequestedAt_ = eng::Time::UnscaledTime();
  eng::AdMediation().LoadAd(self->kind_.channel, key);
  self->hasRequested = true;
}

// A network that drops a request without an answer must not block loading for good.
template <class Base>
bool Fullscreen<Base>::LoadInFlight() const {
  // With a timeout of 60, a request made at second 100 blocks others up to, but not including,
  // second 160. Zero is a valid request time, which is why "none" is -1.
  return loadRequestedAt_ >= 0 && eng::Time::UnscaledTime() - loadRequestedAt_ < kLoadAnswerTimeout;
}

// Common end of successful and failed shows. The order matters to listeners: when the close event
// arrives the game is already resumed and the readiness flag is fresh, and the next load is
// started only after they have run.
template <class Base>
ExtTask<> Fullscreen<Base>::OnClosed(bool result, float delaySeconds) {
  auto self = this->shared_from_this();
  co_await ExtTask<>::WaitSeconds(delaySeconds, true);
  ReefApp::SetPause(false);
  self->IsAvailable();
  self->kind_.onClose->Invoke(result);
  ExtTask<>::Skip(self->Load(2));
}

template <class Base>
void Fullscreen<Base>::Setup() {
  // A provisional type for analytics until the network names its own format. SetAdType ignores
  // empty values, so a callback without a format leaves the last known one in place.
  this->SetAdType(kind_.initialAdType);
  using Self = Fullscreen<Base>;
  std::weak_ptr<Self> weak = this->weak_from_this();
  eng::AdChannelCallbacks& c = eng::AdMediation().Callbacks(kind_.channel);
  // Callbacks for another ad unit (another format on the same channel, or a confused network) are dropped.
  Subscribe(c.OnAdLoadedEvent, weak, [](Self& s, const std::string& id, const eng::AdInfo& info) {
    if (id == s.Key()) s.OnLoaded(info);
  });
  Subscribe(c.OnAdLoadFailedEvent, weak, [](Self& s, const std::string& id, const eng::AdError& error) {
    if (id == s.Key()) s.OnLoadFailed(id, error);
  });
  Subscribe(c.OnAdDisplayedEvent, weak, [](Self& s, const std::string& id, const eng::AdInfo& info) {
    if (id == s.Key()) s.OnDisplayed(info);
  });
  Subscribe(c.OnAdDisplayFailedEvent, weak,
            [](Self& s, const std::string& id, const eng::AdError& error, const eng::AdInfo& info) {
              if (id == s.Key()) s.OnDisplayFailed(id, error, info);
            });
  Subscribe(c.OnAdHiddenEvent, weak, [](Self& s, const std::string& id, const eng::AdInfo& info) {
    if (id == s.Key()) s.OnHidden(info);
  });
  Subscribe(c.OnAdClickedEvent, weak, [](Self& s, const std::string& id, const eng::AdInfo&) {
    if (id == s.Key()) s.kind_.onClick->Invoke();
  });
  Subscribe(c.OnAdRevenuePaidEvent, weak, [](Self& s, const std::string& id, const eng::AdInfo& info) {
    if (id == s.Key()) MnMaxSdk::OnAdRevenuePaidEvent(s.adType, &info);
  });
  // Of the full-screen formats only the rewarded one listens for rewards; the base handler does
  // nothing.
  if (kind_.channel == eng::AdChannel::Rewarded)
    Subscribe(c.OnAdReceivedRewardEvent, weak,
              [](Self& s, const std::string& id, const eng::AdReward&, const eng::AdInfo& info) {
                if (id == s.Key()) s.OnRewardReceived(info);
              });
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(Load(FirstLoadDelay(kind_.firstLoadMin, kind_.firstLoadMax))));
}

// Pauses before it knows whether an ad can be shown. When it returns false the game is still
// paused, so the caller must follow with FailShow, whose OnClosed lifts the pause.
template <class Base>
bool Fullscreen<Base>::StartShow(const std::string& src) {
  ReefApp::SetPause(true);
  this->SetSource(src);
  if (!IsAvailable()) {
    LogWarning("%s:IsAvailable:false", kind_.className);
    return false;
  }
  Analytics::LogAdWillDisplay(this->adType, this->source, this->network);
  // Both flags are set before ShowAd, so a callback that comes during that call already finds a
  // running show.
  showing_ = true;
  displayed_ = false;
  // Ties the watchdog to this one show. If show 1 closes after 5 seconds and show 2 starts at
  // second 8, the first watchdog wakes at second 10, finds generation 2 instead of its own 1 and
  // stops.
  const uint64_t generation = ++showGeneration_;
  eng::AdMediation().ShowAd(kind_.channel, Key());
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(Watchdog(generation)));
  return true;
}

// Returns the flag as it was before clearing it, so only the first of several endings gets true. A
// hidden callback that comes after the watchdog has closed the show gets false and raises no
// second close event.
template <class Base>
bool Fullscreen<Base>::EndShow() {
  const bool was = showing_;
  showing_ = false;
  return was;
}

// Ignores EndShow's answer because it also serves shows that StartShow turned down, where no show
// was ever marked as running. Callers that may come late must check showing_ themselves. Being
// virtual, it lets the rewarded format add its negative result on every failure path.
template <class Base>
void Fullscreen<Base>::FailShow() {
  EndShow();
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(OnClosed(false, 0)));
}

// A network that never reports the display or the close would leave the game paused for good.
template <class Base>
ExtTask<> Fullscreen<Base>::Watchdog(uint64_t generation) {
  auto self = this->shared_from_this();
  co_await ExtTask<>::WaitSeconds(kDisplayTimeout, true);
  if (!self->showing_ || self->showGeneration_ != generation) co_return;
  // Ten seconds after the request without a display report, the show is given up as failed.
  if (!self->displayed_) {
    LogWarning("%s:ShowTimeout:display", self->kind_.className);
    self->FailShow();
    co_return;
  }
  // The second wait is 180 - 10 = 170 seconds, so the limit of 180 runs from the show request and
  // not from the display report.
  co_await ExtTask<>::WaitSeconds(kHiddenTimeout - kDisplayTimeout, true);
  if (!self->showing_ || self->showGeneration_ != generation) co_return;
  LogWarning("%s:ShowTimeout:hidden", self->kind_.className);
  self->FailShow();
}

// Clears the pending request and stores type and network before IsAvailable, so a readiness
// listener that reads them sees the values of the new ad.
template <class Base>
void Fullscreen<Base>::OnLoaded(const eng::AdInfo& info) {
  loadRequestedAt_ = -1;
  this->SetAdType(info.adFormat);
  this->SetNetwork(info.networkName);
  IsAvailable();
}

template <class Base>
void Fullscreen<Base>::OnLoadFailed(const std::string& adUnitId, const eng::AdError& error) {
  loadRequestedAt_ = -1;
  LogWarning("OnAdLoadFailedEvent:%s:errorInfo:%s", adUnitId.c_str(), error.message.c_str());
  IsAvailable();
  // Retries after 10 seconds. The stamp was cleared above, so the failed request does not block
  // the retry; if a load is already waiting, this call returns without adding another.
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(Load(10)));
}

template <class Base>
void Fullscreen<Base>::OnDisplayed(const eng::AdInfo& info) {
  // Moves the watchdog from its short display limit to the long one for the close.
  displayed_ = true;
  this->SetAdType(info.adFormat);
  this->SetNetwork(info.networkName);
  Analytics::LogAdStarted(this->adType, this->source, this->network, info.revenue);
  kind_.onStart->Invoke();
}

template <class Base>
void Fullscreen<Base>::OnDisplayFailed(const std::string& adUnitId, const eng::AdError& error,
                                       const eng::AdInfo& info) {
  LogWarning("OnAdDisplayFailedEvent:%s:%s:errorInfo:%s", adUnitId.c_str(), info.ToString().c_str(),
             error.message.c_str());
  // The app-open table has no event name, so its show failures leave only the warning in the log.
  if (kind_.failedToShowEvent)
    Analytics::LogEvent(kind_.failedToShowEvent,
                        Params{{"reason", std::string("errorCode: ") + eng::AdErrorCodeName(error.code) +
                                              " adUnitId: " + adUnitId}});
  if (!showing_) return;  // this show was already closed (timed out)
  FailShow();
}

template <class Base>
void Fullscreen<Base>::OnHidden(const eng::AdInfo& info) {
  this->SetAdType(info.adFormat);
  if (!EndShow()) return;  // a close we already handled
  // The close event follows one second after the ad has gone, whereas a reward is raised without
  // delay. A reward reported no later than the close therefore reaches the game first.
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(OnClosed(true, 1)));
}

template <class Base>
template <class Format>
std::shared_ptr<Format> Fullscreen<Base>::Make() {
  auto format = std::make_shared<Format>();
  // Setup cannot run in the constructor: weak_from_this is empty until a shared_ptr owns the
  // object. The queued closure holds such a pointer, so the format lives at least until it is set
  // up.
  MnThread::ExecuteInThread([format] { format->Setup(); });
  return format;
}

template <class Base>
void Fullscreen<Base>::RefuseShow(const char* warning, const Advert::AdCallback& onClose) {
  LogWarning("%s", warning);
  if (onClose) onClose(false);
}

// The slot is filled only after the busy check, so a refused call cannot replace the running ad's
// callback, and before StartShow, so the callback is in place even if the show fails at once.
template <class Base>
void Fullscreen<Base>::ShowWithCloseSlot(const std::string& src, Advert::AdCallback onClose,
                                         Advert::AdCallback& closeSlot, const char* busyWarning) {
  if (IsShowing()) {
    RefuseShow(busyWarning, onClose);
    return;
  }
  closeSlot = std::move(onClose);
  if (!StartShow(src)) FailShow();
}

// The template's member functions are defined in this source file, so a full-screen format with
// another base needs its own line here or it will not link.
template class Fullscreen<Advert::Ad_Interstitial>;
template class Fullscreen<Advert::Ad_Rewarded>;
template class Fullscreen<Advert::Ad_AppOpen>;

// ---- interstitial, app-open ----

Ad_Interstitial::Ad_Interstitial() : Fullscreen(kInterstitial) {}

std::shared_ptr<Ad_Interstitial> Ad_Interstitial::Create() { return Make<Ad_Interstitial>(); }

void Ad_Interstitial::Show(const std::string& src, Advert::AdCallback onClose) {
  ShowWithCloseSlot(src, std::move(onClose), MnEvents::OnClose_Interstitial_Custom, "Ad_Interstitial:AlreadyShowing");
}

void Ad_Interstitial::OnHidden(const eng::AdInfo& info) {
  SetAdType(info.adFormat);
  // Logged before the base class checks whether the show is still running, so a close that arrives
  // after a timeout is logged too. The type is stored first so that the entry carries it.
  Analytics::LogAdDisplayed(adType, source);
  Fullscreen::OnHidden(info);
}

Ad_AppOpen::Ad_AppOpen() : Fullscreen(kAppOpen) {}

std::shared_ptr<Ad_AppOpen> Ad_AppOpen::Create() { return Make<Ad_AppOpen>(); }

void Ad_AppOpen::Show(const std::string& src, Advert::AdCallback onClose) {
  ShowWithCloseSlot(src, std::move(onClose), MnEvents::OnClose_OpenApp_Custom, "Ad_AppOpen:AlreadyShowing");
}

void Ad_AppOpen::OnHidden(const eng::AdInfo& info) {
  SetAdType(info.adFormat);
  Analytics::LogAdDisplayed(adType, source);
  Fullscreen::OnHidden(info);
}

// ---- rewarded ----

Ad_Rewarded::Ad_Rewarded() : Fullscreen(kRewarded) {}

std::shared_ptr<Ad_Rewarded> Ad_Rewarded::Create() { return Make<Ad_Rewarded>(); }

// Has two callbacks to place and so does not use ShowWithCloseSlot. Both slots must be filled
// before StartShow, because a failed start raises the result event as well as the close event.
void Ad_Rewarded::Show(const std::string& src, Advert::AdCallback onClose, Advert::AdCallback onReward) {
  if (IsShowing()) {
    // A refused call is answered directly from its arguments, reward first and then close; the
    // slots still belong to the ad on screen.
    if (onReward) onReward(false);
    RefuseShow("Ad_Rewarded:AlreadyShowing", onClose);
    return;
  }
  MnEvents::OnClose_Rewarded_Custom = std::move(onClose);
  MnEvents::OnResult_Rewarded_Custom = std::move(onReward);
  if (!StartShow(src)) FailShow();
}

// Each failed show reports "no reward" as well as the close. The reward task is started first, and
// both use a delay of 0.
void Ad_Rewarded::FailShow() {
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(OnReward(false, 0)));
  Fullscreen::FailShow();
}

ExtTask<> Ad_Rewarded::OnReward(bool result, float delaySeconds) {
  auto self = shared_from_this();
  co_await ExtTask<>::WaitSeconds(delaySeconds, true);
  MnEvents::OnResult_Rewarded.Invoke(result);
}

// Does not end the show: the game stays paused until the hidden callback or the watchdog. Rewarded
// ads are logged as displayed here rather than on closing, so one closed without a reward gets no
// such entry.
void Ad_Rewarded::OnRewardReceived(const eng::AdInfo& info) {
  SetAdType(info.adFormat);
  Analytics::LogAdDisplayed(adType, source);
  ExtTask<>::Skip(ExtTask<>::CaptureErrors(OnReward(true, 0)));
}

// ---- banner ----

std::shared_ptr<Ad_Banner> Ad_Banner::Create() {
  auto format = std::make_shared<Ad_Banner>();
  MnThread::ExecuteInThread([format] { format->Setup(); });
  return format;
}

std::string Ad_Banner::Key() { return SettingsKey(&PlatformConfig::ApplovinKey_Banner); }

// The switch has no default label, so compilers can warn when a new position is not handled. The
// return after it serves numbers cast from outside the enum, such as 9.
eng::BannerPosition Ad_Banner::ConvertPosition(AdViewPosition position) {
  switch (position) {
    case AdViewPosition::TopLeft: return eng::BannerPosition::TopLeft;
    case AdViewPosition::TopCenter: return eng::BannerPosition::TopCenter;
    case AdViewPosition::TopRight: return eng::BannerPosition::TopRight;
    case AdViewPosition::CenterLeft: return eng::BannerPosition::CenterLeft;
    case AdViewPosition::Centered: return eng::BannerPosition::Centered;
    case AdViewPosition::CenterRight: return eng::BannerPosition::CenterRight;
    case AdViewPosition::BottomLeft: return eng::BannerPosition::BottomLeft;
    case AdViewPosition::BottomCenter: return eng::BannerPosition::BottomCenter;
    case AdViewPosition::BottomRight: return eng::BannerPosition::BottomRight;
  }
  return eng::BannerPosition::BottomCenter;
}

void Ad_Banner::Setup() {
  SetAdType("BANNER");
  std::weak_ptr<Ad_Banner> weak = weak_from_this();
  eng::AdChannelCallbacks& c = eng::AdMediation().Callbacks(eng::AdChannel::Banner);
  Subscribe(c.OnAdLoadedEvent, weak, [](Ad_Banner& s, const std::string& id, const eng::AdInfo& info) {
    if (id != Key()) return;
    s.loadRequestedAt_ = -1;
    s.SetAdType(info.adFormat);
    s.SetNetwork(info.networkName);
    // A freshly loaded banner is brought in line with the game's last wish, so one that was hidden
    // while loading stays hidden.
    s.RestoreState();
  });
  Subscribe(c.OnAdLoadFailedEvent, weak, [](Ad_Banner& s, const std::string& id, const eng::AdError& error) {
    if (id != Key()) return;
    s.loadRequestedAt_ = -1;
    LogWarning("OnAdLoadFailedEvent:%s:%s", id.c_str(), error.message.c_str());
    s.Load(10);
  });
  Subscribe(c.OnAdExpandedEvent, weak, [](Ad_Banner& s, const std::string& id, const eng::AdInfo&) {
    if (id != Key()) return;
    // Each expansion schedules the next load two seconds later; while one is already waiting, the
    // extra call has no effect.
    s.Load(2);
    MnEvents::OnVisible_Banner.Invoke(true);
  });
  Subscribe(c.OnAdCollapsedEvent, weak, [](Ad_Banner&, const std::string& id, const eng::AdInfo&) {
    if (id == Key()) MnEvents::OnVisible_Banner.Invoke(false);
  });
  Subscribe(c.OnAdClickedEvent, weak, [](Ad_Banner&, const std::string& id, const eng::AdInfo&) {
    if (id == Key()) MnEvents::OnClick_Banner.Invoke();
  });
  Subscribe(c.OnAdRevenuePaidEvent, weak, [](Ad_Banner& s, const std::string& id, const eng::AdInfo& info) {
    if (id == Key()) MnMaxSdk::OnAdRevenuePaidEvent(s.adType, &info);
  });
  // The bool is ignored: the wanted state is re-applied both when the consent screen opens and
  // when it closes.
  Subscribe(eng::AdMediation().OnConsentScreenVisibilityChanged, weak, [](Ad_Banner& s, bool) { s.RestoreState(); });
}

void Ad_Banner::Init(eng::Color bgColor, AdViewPosition position) {
  const std::string key = Key();
  if (key.empty()) return;
  LogDebug("Ad_Banner:Init");
  eng::AdMediation().CreateBanner(key, ConvertPosition(position));
  eng::AdMediation().SetBannerBackgroundColor(key, bgColor);
  Load(0);
  // Show may have been called before the banner existed. It left wasActive set, and this call now
  // puts the banner on screen; otherwise the new banner is hidden.
  RestoreState();
}

void Ad_Banner::Show() {
  Hide();
  // Must come after Hide, which clears the flag. It is set before the key check, so the wish is
  // remembered even when no key is configured.
  wasActive = true;
  const std::string key = Key();
  if (key.empty()) return;
  eng::AdMediation().ShowBanner(key);
  eng::AdMediation().StartBannerAutoRefresh(key);
}

void Ad_Banner::Hide() {
  wasActive = false;
  const std::string key = Key();
  if (key.empty()) return;
  eng::AdMediation().HideBanner(key);
  eng::AdMediation().StopBannerAutoRefresh(key);
}

void Ad_Banner::Load(float delaySeconds) { ExtTask<>::Skip(ExtTask<>::CaptureErrors(LoadAfter(delaySeconds))); }

// Follows the full-screen Load but does not ask whether an ad is ready: a banner on screen is
// meant to be loaded again, as the expanded callback does.
ExtTask<> Ad_Banner::LoadAfter(float delaySeconds) {
  if (loadScheduled_) co_return;
  loadScheduled_ = true;
  auto self = shared_from_this();
  try {
    co_await ExtTask<>::WaitSeconds(delaySeconds, true);
  } catch (...) {
    self->loadScheduled_ = false;
    throw;
  }
  self->loadScheduled_ = false;
  const std::string key = Key();
  if (key.empty() || self->LoadInFlight()) co_return;
  self->loadRequestedAt_ = eng::Time::UnscaledTime();
  eng::AdMediation().LoadBanner(key);
}

bool Ad_Banner::LoadInFlight() const {
  return loadRequestedAt_ >= 0 &&
         eng::Time::UnscaledTime() - loadRequestedAt_ < Fullscreen<Advert::Ad_Interstitial>::kLoadAnswerTimeout;
}

// Both branches write wasActive back with the value just read, so repeated calls do not change the
// wish.
void Ad_Banner::RestoreState() {
  if (wasActive) Show();
  else Hide();
}

// ---- MREC ----

bool Ad_MRec::hasInit = false;

std::shared_ptr<Ad_MRec> Ad_MRec::Create() {
  auto format = std::make_shared<Ad_MRec>();
  MnThread::ExecuteInThread([format] { format->Setup(); });
  return format;
}

// Registers no retry: after a failed load this class only logs, unlike the banner.
void Ad_MRec::Setup() {
  adType = "MREC";
  std::weak_ptr<Ad_MRec> weak = weak_from_this();
  eng::AdChannelCallbacks& c = eng::AdMediation().Callbacks(eng::AdChannel::MRec);
  // MREC callbacks carry no ad unit of ours to compare with: all of them count.
  Subscribe(c.OnAdLoadedEvent, weak, [](Ad_MRec& s, const std::string&, const eng::AdInfo& info) {
    if (!info.adFormat.empty()) s.adType = info.adFormat;
    s.SetNetwork(info.networkName);
    s.RestoreState();
  });
  Subscribe(c.OnAdLoadFailedEvent, weak, [](Ad_MRec&, const std::string& id, const eng::AdError& error) {
    LogWarning("OnAdLoadFailedEvent:%s:%s", id.c_str(), error.message.c_str());
  });
  Subscribe(c.OnAdExpandedEvent, weak, [](Ad_MRec&, const std::string&, const eng::AdInfo&) {
    MnEvents::OnVisible_MRec.Invoke(true);
  });
  Subscribe(c.OnAdCollapsedEvent, weak, [](Ad_MRec&, const std::string&, const eng::AdInfo&) {
    MnEvents::OnVisible_MRec.Invoke(false);
  });
  Subscribe(c.OnAdClickedEvent, weak, [](Ad_MRec&, const std::string&, const eng::AdInfo&) { MnEvents::OnClick_MRec.Invoke(); });
  Subscribe(c.OnAdRevenuePaidEvent, weak, [](Ad_MRec& s, const std::string&, const eng::AdInfo& info) {
    MnMaxSdk::OnAdRevenuePaidEvent(s.adType, &info);
  });
}

// Brings the angle into the range 0 to below 360 first, so -30 becomes 330. The element's own
// rotation is set to zero only for the measurement and put back right after it, before anything
// else can see it unrotated.
void Ad_MRec::Show(eng::RectTransform* rectTransform) {
  if (!rectTransform) return;
  eng::Transform& t = rectTransform->transform();
  const eng::vec3 euler = t.localEulerAngles();
  float angle = std::fmod(euler.z, 360.0f);
  if (angle < 0) angle += 360.0f;
  // The placement is axis-aligned: measure the rectangle unrotated, then hand the angle on.
  t.SetLocalEulerAngles(eng::vec3(euler.x, euler.y, 0));
  std::array<eng::vec2, 4> corners{};
  rectTransform->GetWorldCorners(corners);  // zeros for a rectangle outside any canvas
  t.SetLocalEulerAngles(euler);
  PlaceOverCorners(corners[1], corners[3], angle);
}

void Ad_MRec::ShowScreenRect(const eng::UiRect& screenRect) {
  // Screen y grows upwards here, so the top edge is max.y and the bottom edge min.y.
  PlaceOverCorners(eng::vec2(screenRect.min.x, screenRect.max.y), eng::vec2(screenRect.max.x, screenRect.min.y), 0);
}

// Turns pixels into percentages, flipping y to count from the top. On a 1080 x 1920 screen,
// corners (108, 480) and (972, 264) give x = 10, y = 100 - 25 = 75, width 864 / 1080 = 80 and
// height 216 / 1080 = 20.
void Ad_MRec::PlaceOverCorners(eng::vec2 topLeft, eng::vec2 bottomRight, float rotationDegrees) {
  const float screenWidth = static_cast<float>(eng::Input::ScreenWidth());
  const float screenHeight = static_cast<float>(eng::Input::ScreenHeight());
  const float shorter = std::min(screenWidth, screenHeight);
  const float x = topLeft.x / screenWidth * 100;
  const float y = 100 - topLeft.y / screenHeight * 100;
  const float width = std::fabs(bottomRight.x - topLeft.x) / shorter * 100;
  const float height = std::fabs(topLeft.y - bottomRight.y) / shorter * 100;
  // Comparisons alone let NaN through (a zero-sized screen, a degenerate rectangle).
  const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
  // Limits are inclusive, and sizes cannot be negative thanks to fabs. On a 1920 x 1080 screen a
  // width of 1200 pixels is 111 percent of the shorter side and is refused. A refusal leaves the
  // previous placement and wasActive as they were.
  if (!finite || x < 0 || x > 100 || y < 0 || y > 100 || width > 100 || height > 100) {
    LogWarning("Invalid dimensions");
    return;
  }
  // The sign is turned round: an element rotated by 30 degrees is stored with a rotation of -30.
  Show(x, y, width, height, -rotationDegrees);
}

// Hide comes first because it clears wasActive and switches off the old placement using the old
// numbers. The arguments are copies, so RestoreState can pass the very fields that are overwritten
// here.
void Ad_MRec::Show(float x, float y, float width, float height, float rot) {
  Hide();
  xPercentage = x;
  yPercentage = y;
  widthPercentage = width;
  heightPercentage = height;
  rotation = rot;
  wasActive = true;
  eng::AdMediation().SetMRecPlacement(true, x, y, width, height);
}

// Keeps the placement fields and sends them along with the off switch; before the first Show they
// are all zero.
void Ad_MRec::Hide() {
  hasInit = true;
  wasActive = false;
  eng::AdMediation().SetMRecPlacement(false, xPercentage, yPercentage, widthPercentage, heightPercentage);
}

void Ad_MRec::RestoreState() {
  if (wasActive) Show(xPercentage, yPercentage, widthPercentage, heightPercentage, rotation);
  else Hide();
}

}  // namespace Tidepool::MedMaxSdk
