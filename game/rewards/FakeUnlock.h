// The fake-unlock screen: before a level it celebrates the item the level is about, with a turning
// 3-D model, a get-it button behind a rewarded advertisement and, 2 s later, a lose-it button. Either
// way the level then starts; a watched advertisement stores the item as collected, so the screen is
// never offered again for it. Also the analytics hook the rewards screens log their buttons through.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/core/LevelBase.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/ui.h"

class UIRenderCamera;

/// Calls from the rewards screens into the SDK's analytics; the program installs it, unset does nothing.
struct RewardsSdk {
  /// Logs an analytics event with no parameters.
  static std::function<void(const std::string& eventName)> LogEvent;
};

class FakeUnlock : public eng::Component {
 public:
  using FakeUnlockItem = ::FakeUnlockItem;

  /// One item the screen can show.
  struct FakeItemObject {
    std::string itemName;                          ///< display name in the header
    FakeUnlockItem type = FakeUnlockItem::NONE;
    std::string pfObject;                          ///< template path of the model (with a UIRenderObject)
    void Reflect(eng::Fields& f) {
      f("itemName", itemName);
      f("type", type);
      f("pfObject", pfObject);
    }
  };

  /// The screen of the current scene (null when there is none).
  static eng::Ref<FakeUnlock> s_instance;
  /// CurrentLevel at which the screen was last shown (-1 before the first).
  static int32_t _lastShownAtLevel;
  /// "FakeUnlock_" + the name of the item shown last.
  static std::string prefsName;

  eng::Ref<eng::CanvasGroup> panel;              ///< E: what is shown and hidden (a child of this object)
  std::vector<FakeItemObject> fakeItemObjects;   ///< E: the items the screen knows
  eng::Ref<eng::Button> getItButton;             ///< E
  eng::Ref<eng::Button> loseItButton;            ///< E
  eng::Ref<UIRenderCamera> uiRenderCamera;       ///< E: films the model; models go under its origin
  eng::Ref<eng::Text> header;                    ///< E
  eng::Ref<eng::Object> _lastSpawnedObj;         ///< the model shown
  eng::RoutineHandle _loseItButtonShowRoutine;   ///< the 2 s delay of the lose-it button

  /// Offers the screen for `item`, or passes at once through the given steps when it must not show.
  static void ShowFakeUnlockScreen(FakeUnlockItem item, std::function<void(bool)> onGetItClicked,
                                   std::function<void()> onLoseItClicked, bool selfDisableAfterAnyButtonClick,
                                   bool showRewarded, std::function<void(bool)> onRewardedCallback, bool logButton);
  /// Removes the model, disconnects the buttons and fades the screen out.
  static void DisableFakeUnlockScreen();
  /// Destroys the screen (the sequencer's reset before a reload).
  static void Clear();
  /// True while the screen is shown.
  static bool isFakeUnlockScreenOpen();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Open(const FakeItemObject& entry, FakeUnlockItem item, std::function<void(bool)> onGetItClicked,
            std::function<void()> onLoseItClicked, bool selfDisable, bool showRewarded, bool logButton);
  void DisconnectButtons();
  eng::Routine ShowLoseItLater();
  int backKeyId_ = 0;
};
