// The SDK's "rate us" popup: five stars and a "no thanks" button over the game. Four or five stars
// send the player to the store page; any answer closes it. One popup at a time.
#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace Tidepool {

class RatePopup : public eng::Component {
 public:
  /// Resource the popup is made from.
  static constexpr const char* kResourcePath = "Tidepool/RateCanvas";
  /// Stars from which the store page opens.
  static constexpr int kStoreStars = 4;
  /// The open popup, or null (set when one is created, cleared when it closes or is destroyed).
  static RatePopup* instance;

  /// Opens the popup in the current world unless one is open; false when none could be made.
  static bool Show();
  /// The app's store page (TidepoolSettings::AppStorePageUrl), the same one the game's rating prompt opens.
  static std::string StorePageUrl();
  /// A star button: `stars` >= 4 opens the store page; every rating closes the popup.
  void StarClicked(int32_t stars);
  /// The "no thanks" button: closes the popup.
  void NoThanksClicked();

  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Close();
  bool closing_ = false;
};

}  // namespace Tidepool
