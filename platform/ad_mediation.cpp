/*
 * Turns ad error codes into names and back, formats ad data for logs, empties a channel's
 * callbacks and holds the one ad network in use. The network sits in a function-local slot, which
 * AdMediation fills with a simulated one when it finds it empty. SetAdMediation replaces the slot
 * and so destroys the previous network; references obtained before that call must not be used
 * afterwards.
 */
#include "platform/ad_mediation.h"

#include <cstdio>

#include "platform/backend/sim/SimMediation.h"

namespace eng {
namespace {

// Indexed by the value of AdErrorCode, so the order must match the enum: NoFill is 1 and finds
// kErrorNames[1].
constexpr const char* kErrorNames[] = {
    "Unspecified", "NoFill", "AdLoadFailed", "AdDisplayFailed", "NetworkError", "NetworkTimeout", "NoNetwork",
    "FullscreenAdAlreadyShowing", "FullscreenAdNotReady", "InvalidAdUnitId",
};
constexpr int kErrorCount = static_cast<int>(sizeof kErrorNames / sizeof kErrorNames[0]);

std::unique_ptr<AdMediationSdk>& Installed() {
  static std::unique_ptr<AdMediationSdk> sdk;
  return sdk;
}

}  // namespace

const char* AdErrorCodeName(AdErrorCode code) {
  int i = static_cast<int>(code);
  return i >= 0 && i < kErrorCount ? kErrorNames[i] : kErrorNames[0];
}

bool AdErrorCodeFromName(const std::string& name, AdErrorCode& code) {
  // The match is exact, including case; on failure `code` keeps its old value.
  for (int i = 0; i < kErrorCount; ++i)
    if (name == kErrorNames[i]) {
      code = static_cast<AdErrorCode>(i);
      return true;
    }
  return false;
}

std::string AdInfo::ToString() const {
  char revenueText[32];
  std::snprintf(revenueText, sizeof revenueText, "%.6g", revenue);
  return "[AdInfo adUnitIdentifier: " + adUnitIdentifier + ", adFormat: " + adFormat + ", networkName: " +
         networkName + ", placement: " + placement + ", creativeIdentifier: " + creativeIdentifier +
         ", revenue: " + revenueText + "]";
}

std::string SdkConfiguration::ToString() const {
  return std::string("[SdkConfiguration isSuccessfullyInitialized: ") + (isSuccessfullyInitialized ? "true" : "false") +
         ", countryCode: " + countryCode + ", hasUserConsent: " + (hasUserConsent ? "true" : "false") + "]";
}

void AdChannelCallbacks::Clear() {
  // An event added to the struct needs a line here too, or its handlers survive Clear.
  OnAdLoadedEvent.Clear();
  OnAdLoadFailedEvent.Clear();
  OnAdDisplayedEvent.Clear();
  OnAdDisplayFailedEvent.Clear();
  OnAdHiddenEvent.Clear();
  OnAdClickedEvent.Clear();
  OnAdRevenuePaidEvent.Clear();
  OnAdReceivedRewardEvent.Clear();
  OnAdExpandedEvent.Clear();
  OnAdCollapsedEvent.Clear();
  OnAdReviewCreativeIdGeneratedEvent.Clear();
}

AdMediationSdk& AdMediation() {
  auto& sdk = Installed();
  if (!sdk) sdk = std::make_unique<SimMediation>();
  return *sdk;
}

AdMediationSdk& SetAdMediation(std::unique_ptr<AdMediationSdk> sdk) {
  Installed() = std::move(sdk);
  return AdMediation();
}

}  // namespace eng
