/*
 * Owns the one ad mediation backend and supplies the helpers around it: error names, log text and
 * the screen areas that ads occupy. SetAdMediation installs a backend and also gives Input a cover
 * test, which reads the current ad state, computes the rectangles and checks a point against them.
 * If no backend is installed, AdMediation creates the simulated one on first use.
 */
#include "platform/ad_mediation.h"

#include <algorithm>
#include <cstdio>

#include "platform/backend/sim/SimMediation.h"
#include "platform/input.h"

namespace eng {
namespace {

// Indexed by the numeric value of AdErrorCode, so the order here must match the enum; both lookups
// below rely on it.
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
  // Negative or too large values read as "Unspecified" instead of indexing outside the table.
  return i >= 0 && i < kErrorCount ? kErrorNames[i] : kErrorNames[0];
}

bool AdErrorCodeFromName(const std::string& name, AdErrorCode& code) {
  for (int i = 0; i < kErrorCount; ++i)
    if (name == kErrorNames[i]) {
      code = static_cast<AdErrorCode>(i);
      return true;
    }
  // An unknown name leaves the caller's code unchanged; the match is exact, including case.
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

// Stays at 56 up to a height of 900, then grows in proportion: 1800 gives 112.
float BannerHeight(float height) { return 56 * std::max(1.0f, height / 900.0f); }

bool AdScreenRects::Covers(vec2 p) const {
  // A rectangle without positive width and height counts as absent, whatever Contains says about
  // its edges.
  auto shown = [](const UiRect& r) { return r.max.x > r.min.x && r.max.y > r.min.y; };
  return (shown(banner) && banner.Contains(p)) || (shown(mrec) && mrec.Contains(p));
}

AdScreenRects ComputeAdScreenRects(const AdScreenState& state, float width, float height) {
  AdScreenRects rects;
  if (state.bannerVisible) {
    const float strip = BannerHeight(height);
    // Positions not listed below keep 0, the bottom edge. At height 1800 the strip is 112, so top
    // positions start at 1688 and centred ones at 844. Left and right make no difference because
    // the strip spans the full width.
    float bottom = 0;
    switch (state.bannerPosition) {
      case BannerPosition::TopLeft: case BannerPosition::TopCenter: case BannerPosition::TopRight:
        bottom = height - strip;
        break;
      case BannerPosition::Centered: case BannerPosition::CenterLeft: case BannerPosition::CenterRight:
        bottom = (height - strip) / 2;
        break;
      default: break;
    }
    rects.banner = UiRect{{0, bottom}, {width, bottom + strip}};
  }
  // The MREC format stores its left and top edges in percent of the screen (the top counted from the
  // top edge) and its size in percent of the shorter side.
  if (state.mrecVisible && state.mrecWidthPercent > 0 && state.mrecHeightPercent > 0) {
    // On a 1000 by 2000 screen, x 10, y 20, width 50 and height 40 percent give left 100, top 1600
    // and size 500 by 400, so the rectangle runs from (100, 1200) to (600, 1600).
    const float shorter = std::min(width, height);
    const float left = state.mrecXPercent / 100 * width;
    const float top = height - state.mrecYPercent / 100 * height;
    const vec2 size(state.mrecWidthPercent / 100 * shorter, state.mrecHeightPercent / 100 * shorter);
    rects.mrec = UiRect{{left, top - size.y}, {left + size.x, top}};
  }
  return rects;
}

AdMediationSdk& AdMediation() {
  auto& sdk = Installed();
  if (!sdk) sdk = std::make_unique<SimMediation>();
  return *sdk;
}

AdMediationSdk& SetAdMediation(std::unique_ptr<AdMediationSdk> sdk) {
  // Destroys the previous backend, so references obtained earlier from AdMediation() become
  // invalid. Passing null makes the calls below fall back to the simulated one.
  Installed() = std::move(sdk);
  Input::SetScreenCover([](vec2 p) {
    // Looks the backend up on each query instead of capturing it, so the test stays valid after a
    // later replacement.
    const AdScreenState state = AdMediation().ScreenState();
    if (!state.bannerVisible && !state.mrecVisible) return false;
    return ComputeAdScreenRects(state, static_cast<float>(Input::ScreenWidth()), static_cast<float>(Input::ScreenHeight()))
        .Covers(p);
  });
  return AdMediation();
}

}  // namespace eng
