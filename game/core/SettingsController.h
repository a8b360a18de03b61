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

/// The on and off looks of a switch: a picture and, with `tint`, a colour.
class ButtonAltImage : public eng::Component {
 public:
  std::string enabledSprite;                 ///< E: sprite when the switch is on ("" keeps the sprite)
  std::string disabledSprite;                ///< E: sprite when it is off ("" keeps the sprite)
  bool tint = false;                         ///< E: also colour the image by state
  eng::Color enabledColor{1, 1, 1, 1};       ///< E: colour when on (with tint)
  eng::Color disabledColor{1, 1, 1, 1};      ///< E: colour when off (with tint)

  /// Shows the look of `on` on this object's image.
  void SetState(bool on);
  void Reflect(eng::Fields& f) override;
};

class SettingsController : public eng::Component {
 public:
  /// Raised when the panel opens / closes.
  static SettingsNotification SettingsOpened;
  static SettingsNotification SettingsClosed;

  eng::Ref<eng::Button> soundButton;         ///< E: the sound row; ButtonAltImages on it and below show the state
  eng::Ref<eng::Button> hapticButton;        ///< E: the vibration row, the same way
  eng::Ref<eng::Object> privacyButton;       ///< E: shown only with the detailed consent type
  bool isConsentVisible = false;
  bool isSettingsVisible = false;

  /// Flips the sound switch and its button picture.
  void SoundClick();
  /// Flips the haptic switch and its button picture.
  void HapticClick();
  /// Shows the advertisement SDK's consent flow.
  void DisplayPrivacy();
  /// Opens `url` (empty: the maker's web site, TidepoolSettings Website) in the browser; only http,
  /// https and store links open.
  void OpenLink(const std::string& url);
  /// Opens the panel (fades the level-flow screen out) and raises SettingsOpened.
  void ShowPanel();
  /// Closes the panel and raises SettingsClosed.
  void HidePanel();

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnDestroy() override;

 private:
  void ShowSwitch(eng::Button* button, bool on);
  eng::Object* Background() const;
  int backKeyId_ = 0;
};
