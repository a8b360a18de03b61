// Base of every level object: the lifecycle calls a level script drives from its one routine
// (InitLevel, LevelBegin, LevelEnd, IsCompleted, KillLevel) and the questions the sequencer asks
// before showing the level (fallback progress, fake-unlock and VIP gates).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/core/MKBase.h"
#include "platform/engine/Reflect.h"

/// Items a fake-unlock screen can celebrate before a level; NONE for no screen.
enum class FakeUnlockItem : int32_t {
  NONE = -1,
  GEL_BOTTLE = 0, GLOVES, ULTRA_SOUND_MACHINE, PACIFIER, STETHOSCOPE, HEADPHONES, B_PRESSURE_MACHINE,
  MEASURING_TAPE, BIRTH_CHAIR, DOCTOR, INCUBATOR, NAME_TAG, PAINT, TRAVEL_BAG, BABY_BOTTLE, HEAT_MACHINE,
  SOAP, BABY_PYJAMA, CRADLE, TOYS, BABY_WALKER, BLOCKS, FORMULA, TOY_SOLDIER, SNOT_CLEANER, VACCINE,
  BALL_POOL, TRAIN, TOY, BED, MOM, BABY, TRAMPOLINE, CASTLE_SANDBOX, PINATA, BIRTHDAY_CAKE, BALLOONS,
  SWING_OUTDOOR, SWING_BABY, TRICYCLE, PAINT_COLORS,
};
ENG_ENUM_NAMES(FakeUnlockItem, NONE, GEL_BOTTLE, GLOVES, ULTRA_SOUND_MACHINE, PACIFIER, STETHOSCOPE, HEADPHONES,
               B_PRESSURE_MACHINE, MEASURING_TAPE, BIRTH_CHAIR, DOCTOR, INCUBATOR, NAME_TAG, PAINT, TRAVEL_BAG,
               BABY_BOTTLE, HEAT_MACHINE, SOAP, BABY_PYJAMA, CRADLE, TOYS, BABY_WALKER, BLOCKS, FORMULA,
               TOY_SOLDIER, SNOT_CLEANER, VACCINE, BALL_POOL, TRAIN, TOY, BED, MOM, BABY, TRAMPOLINE,
               CASTLE_SANDBOX, PINATA, BIRTHDAY_CAKE, BALLOONS, SWING_OUTDOOR, SWING_BABY, TRICYCLE, PAINT_COLORS)
/// The item's name as text ("GEL_BOTTLE"), used in preference keys and ad sources; "" when unknown.
const char* FakeUnlockItemName(FakeUnlockItem item);

class LevelBase : public MKBase {
 public:
  /// Sky of the level.
  enum class SkyBoxType : int32_t { Purple = 0, Day = 1 };
  ENG_ENUM_NAMES_IN_CLASS(SkyBoxType, Purple, Day)
  /// Where the tip text shows (same values as the text controller's positions).
  enum class TextPosition : int32_t { Top = 0, MidTop = 1, Bottom = 2 };
  ENG_ENUM_NAMES_IN_CLASS(TextPosition, Top, MidTop, Bottom)

  /// Texts and coin reward of the VIP screen.
  struct VIPData {
    std::string headerText;
    std::string mainButtonText;
    std::string moneyText;
    int32_t money = 0;
    void Reflect(eng::Fields& f) {
      f("headerText", headerText);
      f("mainButtonText", mainButtonText);
      f("moneyText", moneyText);
      f("money", money);
    }
  };

  /// The screens of the rewards module; unset hooks mean "no gate".
  struct RewardScreens {
    /// Opens the fake-unlock screen for `item`; it calls onGetIt(result) or onLoseIt() when passed.
    std::function<void(FakeUnlockItem item, std::function<void(bool)> onGetIt, std::function<void()> onLoseIt)>
        showFakeUnlock;
    /// Opens the VIP screen with source "Level_<n>", the texts of `data`, and the two buttons' steps.
    std::function<void(const std::string& src, const VIPData& data, std::function<void(bool)> onMainClick,
                       std::function<void()> onSkipClick)>
        showVIP;
    /// True while the VIP screen is shown.
    std::function<bool()> isVIPScreenOpen;
    /// Destroys the fake-unlock screen (the sequencer's reset before a reload).
    std::function<void()> clearFakeUnlock;
  };
  /// Installed by the rewards module (process-wide).
  static RewardScreens rewardScreens;

  /// The banner advertisement around a level (the medium rectangle goes through the level-flow
  /// screen); unset hooks do nothing.
  struct AdPlacements {
    std::function<void()> showBanner;   ///< initialise (white, bottom centre) and show the banner
    std::function<void()> hideBanner;
  };
  /// Installed by the advertisement module (process-wide).
  static AdPlacements adPlacements;

  // ---- content fields (E: set on the template) ----
  int32_t sortOrder = 0;                             ///< E: position key in the level list (ascending)
  bool isUsable = true;                              ///< E: false: never made
  bool isCutscene = false;                           ///< E: takes a list place but is not a playable level
  int32_t destroyLevelAfter = -1;                    ///< E: -1 destroy at own kill; else see the destroy check
  FakeUnlockItem fakeUnlockType = FakeUnlockItem::NONE;  ///< E: screen to pass before this level
  SkyBoxType skyBoxType = SkyBoxType::Purple;        ///< E: sky ("Skybox/Sky" + number)
  int32_t level = 0;                                 ///< level number, set by the sequencer (CurrentLevel + 1)
  std::string tutorialText;                          ///< E: tip text shown at level begin when not empty
  TextPosition tutorialTextPosition = TextPosition::Bottom;  ///< E: where the tip shows
  bool isCompleted = false;                          ///< set at level end, win or loss
  bool isKilled = false;                             ///< set at kill
  int32_t fallbackLevel = -1;                        ///< E: level number to resume from after a quit; -1 this one
  bool fakeUnlockPass = false;                       ///< the fake-unlock screen has been passed
  bool isVIP = false;                                ///< E: offered behind a rewarded advertisement
  VIPData vipData;                                   ///< E: texts and reward of the VIP screen

  /// True from init unless the level is a cutscene (skip buttons read it).
  static bool IsLevelSkippable;
  /// True from level begin to level end.
  static bool IsLevelPlayable;
  /// Coin reward of the VIP level last offered.
  static int32_t WaitingVIPReward;

  void Reflect(eng::Fields& f) override;

  /// First lifecycle call: registers the destroy check, raises LevelInit, sets the sky, shows the banner.
  void InitLevel();
  /// Win or loss has been decided and the player has left the result screen (or there is none).
  bool IsCompleted() const;
  /// True once KillLevel ran.
  bool IsKilled() const { return isKilled; }
  /// Progress to store while the level runs: level - 1, or fallbackLevel - 1 in the lap being played.
  int32_t FallBackLevel() const;
  /// Opens the fake-unlock screen when the level asks for one; true when the sequencer must wait.
  bool CheckFakeUnlock();
  /// The fake-unlock screen has been passed.
  bool CanPassFakeUnlock() const { return fakeUnlockPass; }
  /// Opens the VIP screen for a VIP level; true when the sequencer must wait for CanPassVIP.
  bool CheckVIP(std::function<void(bool)> onMainClick, std::function<void()> onSkipClick);
  /// Keeps the banner and medium rectangle hidden; true when no VIP screen is open.
  bool CanPassVIP();
  /// Shrinks the level and switches its visible renderers off (scene wiring only).
  void PauseGame();
  /// Undoes PauseGame.
  void StartGame();
  /// Last call: analytics, isKilled, LevelKill event; hides the object when `setInactive` (public for the
  /// story scripts' shared close-out step).
  void KillLevel(bool setInactive = true);

 protected:
  /// Play starts: analytics, progress bar, tip text, IsLevelPlayable, LevelBegin event.
  void LevelBegin();
  /// Result: analytics, attempts, coins (level x 150 + 300 or the VIP reward), result screen, events.
  void LevelEnd(bool isSuccess, bool confettiPlay = true, bool giveCoin = true, bool forceSilent = false);

 private:
  void DestroyCheck(int32_t killedLevel);
  void HideMediumRect();
  /// Reports the level's start (analytics, the bar's level label and start event).
  void ReportStart();
  bool begun_ = false;
  std::vector<eng::Ref<eng::Component>> pausedRenderers_;
};
