// The ad formats as the game sees them: one base per format with placeholder behaviour (full-screen
// Show calls report at once that nothing was shown; banner and MREC calls do nothing). The network
// replaces them with its own implementations once it is ready. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui.h"

namespace Tidepool {

/// Where a banner sits on screen.
enum class AdViewPosition : int32_t {
  TopLeft = 0, TopCenter = 1, TopRight = 2, CenterLeft = 3, Centered = 4, CenterRight = 5,
  BottomLeft = 6, BottomCenter = 7, BottomRight = 8,
};

namespace Advert {

/// Result callback of a Show: true = shown to its end / reward earned.
using AdCallback = std::function<void(bool)>;

/// What every format keeps.
class Ad_Base {
 public:
  virtual ~Ad_Base() = default;
  bool hasRequested = false;       ///< a load was requested from the network at least once
  bool isAvaible = false;          ///< last known readiness
  std::string source = "default";  ///< placement of the current show, for analytics
  std::string adType = "default";
  std::string network = "default";

  /// Stores `value` ("default" for an empty one).
  void SetSource(const std::string& value) { source = value.empty() ? "default" : value; }
  /// Stores `value` ("default" for an empty one).
  void SetNetwork(const std::string& value) { network = value.empty() ? "default" : value; }
  /// Stores `value`; an empty one is ignored.
  void SetAdType(const std::string& value) {
    if (!value.empty()) adType = value;
  }
  /// Last known readiness (the placement name is ignored).
  virtual bool IsAvailable(const std::string& placementName = "default");
};

class Ad_Interstitial : public Ad_Base {
 public:
  /// Placeholder: stores the source and closes at once with false.
  virtual void Show(const std::string& source, AdCallback onClose);
};

class Ad_Rewarded : public Ad_Base {
 public:
  /// Placeholder: stores the source, closes with false, then reports no reward.
  virtual void Show(const std::string& source, AdCallback onClose, AdCallback onReward);
};

class Ad_AppOpen : public Ad_Base {
 public:
  /// Placeholder: stores the source and closes at once with false.
  virtual void Show(const std::string& source, AdCallback onClose);
};

class Ad_Banner : public Ad_Base {
 public:
  bool wasActive = false;  ///< the game wants the banner on screen
  /// Creates the banner with a background colour at a position (placeholder: nothing).
  virtual void Init(eng::Color bgColor, AdViewPosition position = AdViewPosition::BottomCenter);
  virtual void Show();
  virtual void Hide();
  /// Loads a banner after `delaySeconds` of real time.
  virtual void Load(float delaySeconds = 0);
};

class Ad_MRec : public Ad_Base {
 public:
  bool wasActive = false;  ///< the game wants the MREC on screen
  float xPercentage = 0, yPercentage = 0, widthPercentage = 0, heightPercentage = 0;  ///< see Show
  float rotation = 0;  ///< degrees
  /// Places the MREC over a UI rectangle (placeholder: nothing).
  virtual void Show(eng::RectTransform* rectTransform);
  /// Places it directly: x from the left and y from the top in percent of the screen's width and
  /// height; width and height in percent of the shorter screen side (placeholder: nothing).
  virtual void Show(float xPercentage, float yPercentage, float widthPercentage, float heightPercentage,
                    float rotation);
  virtual void Hide();
  /// Places the MREC over a screen rectangle in pixels, not rotated (the level-flow screen's hook).
  virtual void ShowScreenRect(const eng::UiRect& screenRect);
};

class Ad_Offerwall : public Ad_Base {
 public:
  /// Does nothing (no network offers one).
  virtual void Show();
};

}  // namespace Advert
}  // namespace Tidepool
