/*
 * The interstitial, rewarded and app-open formats run to their end inside Show: each passes on its
 * source, stores the caller's callbacks in MnEvents, then invokes the matching events with false
 * before returning. Those slots are shared, so a later Show of the same format replaces the
 * earlier callbacks.
 */
#include "sdk/ads/AdFormats.h"

#include "sdk/ads/MnEvents.h"

namespace Tidepool::Advert {

bool Ad_Base::IsAvailable(const std::string&) { return isAvaible; }

void Ad_Interstitial::Show(const std::string& src, AdCallback onClose) {
  SetSource(src);
  MnEvents::OnClose_Interstitial_Custom = std::move(onClose);
  MnEvents::OnClose_Interstitial.Invoke(false);
}

void Ad_Rewarded::Show(const std::string& src, AdCallback onClose, AdCallback onReward) {
  SetSource(src);
  MnEvents::OnClose_Rewarded_Custom = std::move(onClose);
  MnEvents::OnResult_Rewarded_Custom = std::move(onReward);
  // Both callbacks are stored before either event fires, and the close is reported ahead of the
  // result.
  MnEvents::OnClose_Rewarded.Invoke(false);
  MnEvents::OnResult_Rewarded.Invoke(false);
}

void Ad_AppOpen::Show(const std::string& src, AdCallback onClose) {
  SetSource(src);
  MnEvents::OnClose_OpenApp_Custom = std::move(onClose);
  MnEvents::OnClose_AppOpen.Invoke(false);
}

void Ad_Banner::Init(eng::Color, AdViewPosition) {}
void Ad_Banner::Show() {}
void Ad_Banner::Hide() {}
void Ad_Banner::Load(float) {}

void Ad_MRec::Show(eng::RectTransform*) {}
void Ad_MRec::Show(float, float, float, float, float) {}
void Ad_MRec::Hide() {}

void Ad_MRec::ShowScreenRect(const eng::UiRect&) {}

void Ad_Offerwall::Show() {}

}  // namespace Tidepool::Advert
