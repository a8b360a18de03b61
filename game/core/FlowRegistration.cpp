/*
 * Ties the names used in content to C++ code: one table maps component names to types, the other
 * maps action names to methods. Both are filled in a single pass, which has to run before content
 * that uses these names is loaded. The closing step is of another kind: it hooks into GameLoop's
 * level change, so that handles to the old scene's single instances are dropped before the next
 * scene loads.
 */
#include "game/core/FlowRegistration.h"

#include "game/core/DebugMenu.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelProgressBar.h"
#include "game/core/Localization.h"
#include "game/core/ProgressBar.h"
#include "game/core/RatingRequester.h"
#include "game/core/SettingsController.h"
#include "game/core/SimpleTextController.h"
#include "game/core/TimeCounterUI.h"
#include "game/core/UIManager.h"
#include "game/rewards/TakePhotoManager.h"
#include "game/toolkit/BarController.h"
#include "game/toolkit/HighLight.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "game/toolkit/UIAnimationItem.h"
#include "game/toolkit/UIAnimations.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/ui.h"

void RegisterFlowComponents() {
  // The guard matters most for the reset step at the end: GameLoop::AddPerLevelResetStep appends
  // without looking for duplicates, so a second pass would run that step twice at each level
  // change. The flag is set before the work, so a nested call returns at once.
  static bool done = false;
  if (done) return;
  done = true;
  eng::RegisterUiComponents();

  using eng::Actions;
  using eng::ComponentTypes;
  // The string is the key, not the C++ name: a class can be renamed without touching content, but
  // a changed string must be changed in the content too.
  ComponentTypes::Register<UIManager>("UIManager");
  // The screens carry the photo overlay that levels ending with a photo share.
  ComponentTypes::Register<TakePhotoManager>("TakePhotoManager");
  ComponentTypes::Register<ProgressBar>("ProgressBar");
  ComponentTypes::Register<LevelProgressBar>("LevelProgressBar");
  ComponentTypes::Register<SimpleTextController>("SimpleTextController");
  ComponentTypes::Register<TimeCounterUI>("TimeCounterUI");
  ComponentTypes::Register<SettingsController>("SettingsController");
  ComponentTypes::Register<ButtonAltImage>("ButtonAltImage");
  ComponentTypes::Register<RatingRequester>("RatingRequester");
  ComponentTypes::Register<Localization>("Localization");
  ComponentTypes::Register<DebugMenu>("DebugMenu");
  ComponentTypes::Register<BarController>("BarController");
  ComponentTypes::Register<UIAnimationItem>("UIAnimationItem");
  ComponentTypes::Register<UIFadeAnim>("UIFadeAnim");
  ComponentTypes::Register<UIPositionAnim>("UIPositionAnim");
  ComponentTypes::Register<UIScaleAnim>("UIScaleAnim");
  ComponentTypes::Register<UIOpenWithDelay>("UIOpenWithDelay");
  ComponentTypes::Register<UIIdlePulse>("UIIdlePulse");
  ComponentTypes::Register<TutorialHandArrow>("TutorialHandArrow");
  ComponentTypes::Register<HighLight>("HighLight");

  // The compiler checks that each method exists, but not that its string matches the one in
  // content.
  Actions::Register("UIManager.Next", &UIManager::Next);
  Actions::Register("UIManager.Restart", &UIManager::Restart);
  Actions::Register("UIManager.SkipLevel", &UIManager::SkipLevel);
  // Name and method differ here: content says ClaimMore and reaches ClaimWithConfiguredBar.
  Actions::Register("UIManager.ClaimMore", &UIManager::ClaimWithConfiguredBar);
  Actions::Register("UIManager.ShowNext", &UIManager::ShowNext);
  Actions::Register("UIManager.Hide", &UIManager::Hide);
  // Another pair that differs: the action LoadBabyRoom calls the variant meant for the button.
  Actions::Register("UIManager.LoadBabyRoom", &UIManager::LoadBabyRoomFromButton);
  Actions::Register("UIManager.ReturnToGame", &UIManager::ReturnToGame);
  Actions::Register("UIManager.LoadPreviousLevel", &UIManager::LoadPreviousLevel);
  Actions::Register("UIManager.ShowDebugger", &UIManager::ShowDebugger);
  Actions::Register("UIManager.HideCanvas", &UIManager::HideCanvas);
  Actions::Register("UIManager.ShowCanvas", &UIManager::ShowCanvas);
  Actions::Register("BarController.ResetBar", &BarController::ResetBar);
  Actions::Register("BarController.IncreaseSpeedLevel", &BarController::IncreaseSpeedLevel);
  Actions::Register("BarController.DecreaseSpeedLevel", &BarController::DecreaseSpeedLevel);
  Actions::Register("UIAnimationItem.OpenUIItem", &UIAnimationItem::OpenUIItem);
  Actions::Register("UIAnimationItem.CloseUIItem", &UIAnimationItem::CloseUIItem);
  Actions::Register("TutorialHandArrow.Show", &TutorialHandArrow::Show);
  Actions::Register("TutorialHandArrow.Hide", &TutorialHandArrow::Hide);
  Actions::Register("ProgressBar.Show", &ProgressBar::Show);
  Actions::Register("ProgressBar.Hide", &ProgressBar::Hide);
  Actions::Register("SettingsController.SoundClick", &SettingsController::SoundClick);
  Actions::Register("SettingsController.HapticClick", &SettingsController::HapticClick);
  Actions::Register("SettingsController.DisplayPrivacy", &SettingsController::DisplayPrivacy);
  Actions::Register("SettingsController.OpenLink", &SettingsController::OpenLink);
  Actions::Register("SettingsController.ShowPanel", &SettingsController::ShowPanel);
  Actions::Register("SettingsController.HidePanel", &SettingsController::HidePanel);
  Actions::Register("RatingRequester.OnRatingChanged", &RatingRequester::OnRatingChanged);
  Actions::Register("RatingRequester.OnCancelClicked", &RatingRequester::OnCancelClicked);
  Actions::Register("RatingRequester.OnSubmitClicked", &RatingRequester::OnSubmitClicked);
  Actions::Register("DebugMenu.HideUI", &DebugMenu::HideUI);
  Actions::Register("DebugMenu.ShowUI", &DebugMenu::ShowUI);
  Actions::Register("DebugMenu.SecretTap", &DebugMenu::SecretTap);
  Actions::Register("DebugMenu.ShowMed", &DebugMenu::ShowMed);
  Actions::Register("DebugMenu.ShowAB", &DebugMenu::ShowAB);
  // Takes the level number as text; GoToLevel ignores anything that is not a whole number from 0
  // to kMaxLevel.
  Actions::Register("DebugMenu.GoToLevel", &DebugMenu::GoToLevel);

  // The sequencer clears the single instances before every scene reload.
  GameLoop::AddPerLevelResetStep([] {
    // GameLoop::ResetPerLevelState runs this step just after resetting the same five handles
    // itself, so here they are already null. A new single instance of the level flow needs
    // clearing in one of the two places.
    UIManager::Instance = nullptr;
    ProgressBar::Instance = nullptr;
    SimpleTextController::Instance = nullptr;
    TimeCounterUI::Instance = nullptr;
    BarController::Instance = nullptr;
  });
}
