// The testers' debug menu: jump to a level, the mediation debugger and the A/B-test panel. A hidden
// corner button opens it after a few quick taps.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/ui.h"

class DebugMenu : public eng::Component {
 public:
  /// Highest level number GoToLevel accepts.
  static constexpr int32_t kMaxLevel = 100000;

  int32_t tapsToOpen = 5;           ///< E: quick taps on the corner button that open the menu
  float tapWindowSeconds = 2;       ///< E: real seconds in which those taps must fall

  /// Makes the menu's parent panel transparent and lets touches through.
  void HideUI();
  /// Shows the menu's parent panel again.
  void ShowUI();
  /// One tap on the hidden corner button; enough quick taps show the menu.
  void SecretTap();
  /// Opens the mediation debugger.
  void ShowMed();
  /// Opens the A/B-test panel.
  void ShowAB();
  /// Jumps to level number `s` (a whole decimal number 0..kMaxLevel); anything else is ignored.
  void GoToLevel(const std::string& s);

  /// Parses a level number strictly: decimal digits only, no sign or spaces, 0..kMaxLevel.
  static bool ParseLevelNumber(std::string_view s, int32_t& level);

  void Reflect(eng::Fields& f) override;

 private:
  eng::CanvasGroup* ParentPanel() const;
  int taps_ = 0;
  double firstTapTime_ = -1e9;
};
