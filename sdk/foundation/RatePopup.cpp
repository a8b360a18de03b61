/*
 * Builds the rating popup from a content resource and takes it down after the first answer. The
 * static instance pointer ties the steps together: OnCreate sets it while Show is still
 * instantiating, and Close or OnDestroy clears it.
 */
#include "sdk/foundation/RatePopup.h"

#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/url.h"
#include "sdk/foundation/SdkLog.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {

RatePopup* RatePopup::instance = nullptr;

bool RatePopup::Show() {
  if (instance) return true;
  eng::World* world = eng::World::CurrentOrNull();
  if (!world) {
    LogError("RatePopup: no world to show the popup in");
    return false;
  }
  eng::ContentResult made = eng::Content::InstantiateFile(*world, kResourcePath);
  // Success is judged by whether OnCreate ran during instantiation, not by made.errors, so a popup
  // built with some content problems still counts as shown.
  if (!instance) {
    // Without its component nothing could ever close it: take away what was built.
    LogError("RatePopup: \"%s\" did not make a popup (%zu problems, first: %s)", kResourcePath, made.errors.size(),
             made.errors.empty() ? "no RatePopup component on its root" : made.errors.front().c_str());
    for (eng::Object* root : made.roots) world->Destroy(root);
    return false;
  }
  return true;
}

std::string RatePopup::StorePageUrl() { return TidepoolSettings::AppStorePageUrl(); }

void RatePopup::StarClicked(int32_t stars) {
  if (closing_) return;  // a second tap before the popup is gone must not open the store twice
  if (stars >= kStoreStars) eng::OpenUrl(StorePageUrl());
  Close();
}

void RatePopup::NoThanksClicked() {
  if (!closing_) Close();
}

void RatePopup::Close() {
  closing_ = true;
  // Cleared before Destroy so that Show can already make a new popup while this object is going
  // away.
  if (instance == this) instance = nullptr;
  world().Destroy(&object());
}

void RatePopup::OnCreate() { instance = this; }

void RatePopup::OnDestroy() {
  // A popup destroyed after a newer one has registered must leave the newer pointer alone.
  if (instance == this) instance = nullptr;
}

}  // namespace Tidepool
