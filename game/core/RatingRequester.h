// The one-time rating prompt: stars set by a slider; satisfied players are sent to the store page.
// Offered once per installation, the first time a level starts at CurrentLevel >= 2.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui.h"

class RatingRequester : public eng::Component {
 public:
  /// The prompt started last; reads null once destroyed.
  static eng::Ref<RatingRequester> instance;
  /// Preference key set to 1 once the prompt has been shown.
  static constexpr const char* prefsKey = "ratingRequested";

  int32_t requiredRatingToRedirect = 4;      ///< E: lowest rating that opens the store page
  std::vector<eng::Ref<eng::Object>> stars;  ///< E: star pictures, left to right
  eng::Ref<eng::CanvasGroup> playStorePopup; ///< E: the prompt (unset: the first child's group)
  eng::Ref<eng::CanvasGroup> rateUsScreen;   ///< E: the stars page
  eng::Ref<eng::CanvasGroup> thankYouScreen; ///< E: the thank-you page
  eng::Ref<eng::Button> submitBtn;           ///< E
  float areaPerStar = 1;                     ///< 1 / number of stars
  int32_t givenRating = 0;                   ///< 0..5

  /// Shows the prompt the first time it is asked for; false when there is no prompt.
  static bool Request();
  /// Star slider moved: rating = int(val / areaPerStar) + 1 within 0..5; enables Submit.
  void OnRatingChanged(float val);
  /// Closes the prompt.
  void OnCancelClicked();
  /// Opens the store page for a high rating, shows the thank-you page and closes the prompt.
  void OnSubmitClicked();

  /// The store address opened for a high rating: the app's one store page (TidepoolSettings).
  static std::string StoreUrl();
  /// The popup's group, or null.
  eng::CanvasGroup* Popup() const;

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnDestroy() override;

 private:
  void HidePopup();
  /// Shown and taking touches, with the game running (the back key hides it then).
  bool IsPopupOpen() const;
  int backKeyId_ = 0;
};
