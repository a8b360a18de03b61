/*
 * Shows a star rating prompt, at most once per stored preference, and sends high ratings to the
 * store page. Start publishes the instance and registers with the back key, so it must run before
 * the static Request can find a popup. The slider feeds OnRatingChanged, whose star count
 * OnSubmitClicked then checks. Submitting and cancelling both end in a fade that switches the
 * popup off.
 */
#include "game/core/RatingRequester.h"

#include <algorithm>
#include <cmath>

#include "game/core/BackKey.h"
#include "game/core/UIManager.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Time.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/url.h"
#include "sdk/foundation/TidepoolSettings.h"

eng::Ref<RatingRequester> RatingRequester::instance;

namespace {
// Seconds the thank-you page stays before the prompt fades away.
constexpr float kThankYouSeconds = 1.5f;

void SetShown(const eng::Ref<eng::CanvasGroup>& page, bool on) {
  if (eng::CanvasGroup* g = page.Get()) g->object().SetActive(on);
}

void Fade(eng::CanvasGroup* g, float to, float delay, bool hideAtEnd) {
  // Stops an earlier fade on this group, so that two tweens don't fight over alpha and an old
  // fade-out can't hide a popup being shown.
  eng::Tween::KillAll(g);
  eng::Ref<eng::CanvasGroup> ref(g);
  eng::Tween::To<float>(
      g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, 0.25f)
      .SetDelay(delay)
      .SetUnscaled()
      .OnComplete([ref, hideAtEnd] {
        if (eng::CanvasGroup* group = ref.Get(); group && hideAtEnd) group->object().SetActive(false);
      });
}
}  // namespace

void RatingRequester::Reflect(eng::Fields& f) {
  f("requiredRatingToRedirect", requiredRatingToRedirect);
  f("stars", stars);
  f("playStorePopup", playStorePopup);
  f("rateUsScreen", rateUsScreen);
  f("thankYouScreen", thankYouScreen);
  f("submitBtn", submitBtn);
}

void RatingRequester::Start() {
  instance = this;
  // Slider range covered by one star, 0.2 with five stars; the fallback avoids dividing by zero.
  areaPerStar = stars.empty() ? 1.0f : 1.0f / static_cast<float>(stars.size());
  if (playStorePopup.IsUnset())
    if (eng::Transform* first = transform().Child(0)) playStorePopup = first->object().GetComponent<eng::CanvasGroup>();
  if (!backKeyId_) backKeyId_ = BackKey::Add({BackKey::kRating, [this] { return IsPopupOpen(); }, [this] { HidePopup(); }});
}

std::string RatingRequester::StoreUrl() { return Tidepool::TidepoolSettings::AppStorePageUrl(); }

eng::CanvasGroup* RatingRequester::Popup() const { return playStorePopup.Get(); }

// True means a popup exists, not that it was shown: later calls skip the display and still return
// true.
bool RatingRequester::Request() {
  RatingRequester* prompt = instance.Get();
  eng::CanvasGroup* popup = prompt ? prompt->Popup() : nullptr;
  if (!popup) return false;
  if (eng::Prefs::GetInt(prefsKey, 0) == 0) {
    eng::Prefs::SetInt(prefsKey, 1);
    UIManager::PanelOpened();
    popup->object().SetActive(true);
    popup->alpha = 0;
    popup->interactable = popup->blocksRaycasts = true;
    Fade(popup, 1, 0, false);
  }
  return true;
}

void RatingRequester::OnRatingChanged(float val) {
  if (!std::isfinite(val)) val = 0;
  // Clamped before the cast: a huge slider value must not overflow the integer.
  double stepsIn = std::clamp(std::floor(static_cast<double>(val) / areaPerStar), -1.0, 5.0);
  // With five stars, 0.5 / 0.2 floors to 2 and gives 3 stars; 0 gives 1 star, and a negative value
  // gives none.
  givenRating = std::clamp(static_cast<int32_t>(stepsIn) + 1, 0, 5);
  for (size_t i = 0; i < stars.size(); ++i)
    if (eng::Object* star = stars[i].Get()) star->SetActive(static_cast<int32_t>(i) < givenRating);
  if (eng::Button* submit = submitBtn.Get()) submit->interactable = true;
}

void RatingRequester::OnSubmitClicked() {
  if (givenRating >= requiredRatingToRedirect) eng::OpenUrl(StoreUrl());
  SetShown(rateUsScreen, false);
  SetShown(thankYouScreen, true);
  if (eng::CanvasGroup* popup = Popup()) {
    // Input goes off at once, though the thank-you page stays visible for 1.5 s and then fades for
    // 0.25 s.
    popup->interactable = popup->blocksRaycasts = false;
    Fade(popup, 0, kThankYouSeconds, true);
  }
}

void RatingRequester::OnCancelClicked() { HidePopup(); }

void RatingRequester::HidePopup() {
  eng::CanvasGroup* popup = Popup();
  if (!popup) return;
  popup->interactable = popup->blocksRaycasts = false;
  Fade(popup, 0, 0, true);
}

bool RatingRequester::IsPopupOpen() const {
  eng::CanvasGroup* popup = Popup();
  // The object stays active while fading out, so blocksRaycasts is what tells an open popup from a
  // closing one. At a time scale of 0.5 or less it also counts as not open.
  return popup && popup->object().activeSelf() && popup->blocksRaycasts && eng::Time::TimeScale() > 0.5f;
}

// The registered callbacks capture this object, so they must not outlive it.
void RatingRequester::OnDestroy() { BackKey::Remove(backKeyId_); }
