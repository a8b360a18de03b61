/*
 * Counts ad interactions in DevicePrefs and sends attribution tokens through MnAdjust. The On*
 * handlers pick a counter key and the matching lists from the platform configuration, then pass
 * them to IncrementAutomaticEvent, which does the counting and sending. Without settings the lists
 * are null: the interaction is still counted, but no token is sent. The keys name stored counters,
 * so renaming one restarts its count from zero.
 */
#include "sdk/analytics/AutomaticEvents.h"

#include "sdk/analytics/MnAdjust.h"
#include "sdk/foundation/ActionSorted.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/ReefApp.h"

namespace Tidepool {
namespace {

// The active platform's configuration, or none when the settings are missing.
const PlatformConfig* Platform() {
  const TidepoolSettings* settings = TidepoolSettings::ins();
  return settings ? &settings->platform : nullptr;
}

}  // namespace

void AutomaticEvents::Register() {
  ReefApp::InitAfterAssembliesLoaded.Register(true, TaskDelegate<std::nullptr_t>(&AutomaticEvents::InitHandler),
                                              ViewCore::ConstClient, 10, false);
}

ExtTask<> AutomaticEvents::InitHandler(std::nullptr_t) { co_return; }

void AutomaticEvents::IncrementAutomaticEvent(const std::string& key, const std::vector<EventTokenInfo>* milestones,
                                              const RepeatedEventTokenInfo* repeated) {
  // A missing counter reads as 0, so the first interaction gives 1. The new value is stored before
  // any token is sent.
  const int32_t count = DevicePrefs::GetInt(key, 0) + 1;
  DevicePrefs::SetInt(key, count);
  if (repeated) MnAdjust::LogEvent(repeated->adjustToken);
  if (!milestones) return;
  for (const EventTokenInfo& m : *milestones) {
    // Equality, not "at least", makes a milestone fire once as the counter passes it. With 4
    // stored and milestones at 3, 5 and 10, this call reaches 5 and sends the second token; the
    // next reaches 6 and sends none. A milestone configured below the current count stays silent.
    if (m.count == count) {
      MnAdjust::LogEvent(m.adjustToken);
      return;
    }
  }
}

void AutomaticEvents::OnInterstitialStarted() {
  const PlatformConfig* p = Platform();
  IncrementAutomaticEvent("qv_watch_inter", p ? &p->WatchInterstitialEvents : nullptr,
                          p ? &p->RepeatedInterstitialEvent : nullptr);
}

void AutomaticEvents::OnInterstitialClosed(bool result) {
  if (result) IncrementAutomaticEvent("qv_close_inter", nullptr, nullptr);
}

void AutomaticEvents::OnInterstitialClicked() {
  const PlatformConfig* p = Platform();
  IncrementAutomaticEvent("qv_click_inter", p ? &p->ClickInterstitialEvents : nullptr, nullptr);
}

void AutomaticEvents::OnRewardedStarted() { IncrementAutomaticEvent("qv_start_rewarded", nullptr, nullptr); }

void AutomaticEvents::OnRewardedClosed(bool result) {
  if (result) IncrementAutomaticEvent("qv_close_rewarded", nullptr, nullptr);
}

void AutomaticEvents::OnRewardedClicked() {
  const PlatformConfig* p = Platform();
  IncrementAutomaticEvent("qv_click_rewarded", p ? &p->ClickRewardedEvents : nullptr, nullptr);
}

// The watch milestones hang on the earned reward, not on the start or close of the ad, which have
// counters of their own without tokens.
void AutomaticEvents::OnRewardedResult(bool earned) {
  if (!earned) return;
  const PlatformConfig* p = Platform();
  IncrementAutomaticEvent("qv_watch_rewarded", p ? &p->WatchRewardedEvents : nullptr,
                          p ? &p->RepeatedRewardedEvent : nullptr);
}

void AutomaticEvents::OnBannerVisibility(bool visible) { (void)visible; }

}  // namespace Tidepool
