// The VIP screen: offers a VIP level behind a rewarded advertisement. Its main button unlocks the level
// and its coin reward; a skip button, shown after 2 s, skips the level instead. The sequencer waits
// while the screen is open.
#pragma once
#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/ui.h"

class VIPScreen : public eng::Component {
 public:
  /// The screen of the current scene (null when there is none).
  static eng::Ref<VIPScreen> s_instance;
  /// Close the screen after a successful advertisement.
  static bool SelfDisable;

  eng::Ref<eng::Object> panel;        ///< E: what is shown and hidden (a child of this object)
  eng::Ref<eng::Button> getItButton;  ///< E: the main button (rewarded advertisement)
  eng::Ref<eng::Button> skipIt;       ///< E: skips the level
  eng::Ref<eng::Text> money;          ///< E: reward text
  eng::Ref<eng::Text> mainButtonText; ///< E
  eng::Ref<eng::Text> header;         ///< E

  /// Opens the screen with its texts; the main button plays a rewarded advertisement for `src` whose
  /// result goes to `onGetItClicked`, the skip button calls `skipIt`.
  static void ShowVIPScreen(const std::string& src, const std::string& header, const std::string& mainButtonText,
                            const std::string& money, bool selfDisable, std::function<void(bool)> onGetItClicked,
                            std::function<void()> skipIt);
  /// True while the screen is shown.
  static bool isVIPScreenEnabled();
  /// Disconnects the buttons and hides the screen.
  static void DisableVIPScreen();
  /// The advertisement's result: a success closes the screen when SelfDisable is set.
  static void ShowRewardedResult(bool success);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Open(const std::string& src, const std::string& headerText, const std::string& buttonText,
            const std::string& moneyText, std::function<void(bool)> onGetItClicked, std::function<void()> onSkip);
  void DisconnectButtons();
  eng::Routine ShowSkipLater();
  eng::RoutineHandle skipRoutine_;
  int backKeyId_ = 0;
};
