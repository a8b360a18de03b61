// The settings panel: sound and haptic switches (stored through GameLoop), the privacy (consent) button,
// a link button, and the opened / closed notifications that gesture input and activity managers use to
// pause while the panel is up.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui.h"

/// A process-wide notification without arguments; handlers are removed by the id Add returns.
class SettingsNotification {
 public:
  /// Adds a handler; returns its id (0 for an empty handler).
  int Add(std::function<void()> handler);
  /// Removes a handler by id; unknown ids are ignored (safe from inside a handler).
  void Remove(int id);
  /// Calls the handlers present when the call began, in the order added.
  void Raise();
  /// Number of handlers.
  int Count() const { return static_cast<int>(handlers_.size()); }
  /// Drops every handler (tests).
  void Clear() { handlers_.clear(); }

 private:
  struct Handler {
    int id;
    std::function<void()> fn;
  };
  std::vector<Handler> handlers_;
  int nextId_ = 1;
};

/// The on and off pictures of a switch button.
class ButtonAltImage : public eng::Component {
 public:
  std::string enabledSprite;                 ///< E: sprite when the switch is on
  std::string disabledSprite;                ///< E: sprite when it is off

  /// Shows the picture of `on` on this object's image.
  void SetState(bool on);
  void Reflect(eng::Fields& f) override;
};

class SettingsController : public eng::Component {
 public:
  /// Raised when the panel opens / closes.
  static SettingsNotification SettingsOpened;
  static SettingsNotification SettingsClosed;

  eng::Ref<eng::Button> soundButton;         ///< E: carries a ButtonAltImage
  eng::Ref<eng::Button> hapticButton;        ///< E: carries a ButtonAltImage
  eng::Ref<eng::Object> privacyButton;       ///< E: shown only with the detailed consent type
  std::string defaultLinkUrl;                ///< E: the maker's web site, opened by an empty link
  bool isConsentVisible = false;
  bool isSettingsVisible = false;

  /// Flips the sound switch and its button picture.
  void SoundClick();
  /// Flips the haptic switch and its button picture.
  void HapticClick();
  /// Shows the advertisement SDK's consent flow.
  void DisplayPrivacy();
  /// Opens `url` (empty: defaultLinkUrl) in the browser; only http, https and store links open.
  void OpenLink(const std::string& url);
  /// Opens the panel (fades the level-flow screen out) and raises SettingsOpened.
  void ShowPanel();
  /// Closes the panel and raises SettingsClosed.
  void HidePanel();

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  void ShowSwitch(eng::Button* button, bool on);
  eng::Object* Background() const;
};
