/*
 * Runs a modal offer whose static entry points reach the current scene's screen through s_instance
 * and do nothing when there is none. ShowVIPScreen stores SelfDisable, then Open fills the texts,
 * replaces both button listeners, shows the panel and starts the timer that reveals the skip
 * button. The advertisement's result goes to the caller's callback first and then to
 * ShowRewardedResult, which may close the panel through DisableVIPScreen.
 */
#include "game/rewards/VIPScreen.h"

#include "game/core/BackKey.h"
#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "platform/engine/Object.h"

eng::Ref<VIPScreen> VIPScreen::s_instance;
bool VIPScreen::SelfDisable = false;

void VIPScreen::Reflect(eng::Fields& f) {
  f("panel", panel);
  f("getItButton", getItButton);
  f("skipIt", skipIt);
  f("money", money);
  f("mainButtonText", mainButtonText);
  f("header", header);
}

void VIPScreen::OnCreate() {
  s_instance = this;
  // The panel starts hidden and stays so until Open shows it.
  if (eng::Object* shown = panel.Get()) shown->SetActive(false);
  // The condition needs a visible skip button, so Back does not count as a skip during the first 2
  // s, and the click handler relies on that check for a non-null skipIt.
  backKeyId_ = BackKey::Add({BackKey::kVip,
                             [this] {
                               eng::Button* skip = skipIt.Get();
                               return isVIPScreenEnabled() && skip && skip->object().activeInHierarchy();
                             },
                             [this] { skipIt.Get()->Click(); }});
}

void VIPScreen::OnDestroy() {
  BackKey::Remove(backKeyId_);
  // Another screen may have taken over s_instance since OnCreate, and its reference must survive
  // this one's destruction.
  if (s_instance.Get() == this) s_instance.Reset();
}

bool VIPScreen::isVIPScreenEnabled() {
  VIPScreen* screen = s_instance.Get();
  eng::Object* shown = screen ? screen->panel.Get() : nullptr;
  return shown && shown->activeInHierarchy();
}

void VIPScreen::ShowVIPScreen(const std::string& src, const std::string& header, const std::string& mainButtonText,
                              const std::string& money, bool selfDisable, std::function<void(bool)> onGetItClicked,
                              std::function<void()> skipIt) {
  VIPScreen* screen = s_instance.Get();
  if (!screen) return;
  SelfDisable = selfDisable;
  screen->Open(src, header, mainButtonText, money, std::move(onGetItClicked), std::move(skipIt));
}

void VIPScreen::Open(const std::string& src, const std::string& headerText, const std::string& buttonText,
                     const std::string& moneyText, std::function<void(bool)> onGetItClicked,
                     std::function<void()> onSkip) {
  UIManager::PanelOpened();
  if (eng::Text* t = header.Get()) t->text = headerText;
  if (eng::Text* t = mainButtonText.Get()) t->text = buttonText;
  if (eng::Text* t = money.Get()) t->text = moneyText;
  // Listeners of an earlier showing must go first, or one click would run the old callbacks as
  // well as the new ones.
  DisconnectButtons();
  if (eng::Button* skip = skipIt.Get()) skip->object().SetActive(false);
  // The skip listener keeps this showing's value, because a later ShowVIPScreen overwrites the
  // static.
  const bool selfDisable = SelfDisable;
  if (eng::Button* main = getItButton.Get())
    main->AddListener([src, onGetItClicked] {
      GameLoop::ShowRewardedAd(
          src,
          [onGetItClicked](bool success) {
            if (onGetItClicked) onGetItClicked(success);
            ShowRewardedResult(success);
          },
          nullptr);
    });
  eng::Ref<VIPScreen> self = this;
  if (eng::Button* skip = skipIt.Get())
    skip->AddListener([self, onSkip, selfDisable] {
      if (VIPScreen* screen = self.Get()) screen->DisconnectButtons();
      // A reward unlocked on an earlier showing of this level is not paid to whatever level comes next.
      GameLoop::VipRewardWaiting = false;
      if (onSkip) onSkip();
      if (selfDisable) DisableVIPScreen();
    });
  if (eng::Object* shown = panel.Get()) shown->SetActive(true);
  // A timer left from an earlier showing would reveal the skip button too soon: reopened after 1.5
  // s, it would appear 0.5 s later instead of 2 s.
  if (skipRoutine_.IsRunning()) StopRoutine(skipRoutine_);
  skipRoutine_ = StartRoutine(ShowSkipLater());
}

eng::Routine VIPScreen::ShowSkipLater() {
  co_await eng::Wait::Seconds(2.0f);
  if (!isVIPScreenEnabled()) co_return;
  if (eng::Button* skip = skipIt.Get()) skip->object().SetActive(true);
}

void VIPScreen::DisconnectButtons() {
  if (eng::Button* main = getItButton.Get()) main->onClick.RemoveAllListeners();
  if (eng::Button* skip = skipIt.Get()) skip->onClick.RemoveAllListeners();
}

void VIPScreen::ShowRewardedResult(bool success) {
  // After a failed advertisement the panel stays open with its listeners connected, so the player
  // can try again or skip.
  if (success && SelfDisable) DisableVIPScreen();
}

void VIPScreen::DisableVIPScreen() {
  VIPScreen* screen = s_instance.Get();
  if (!screen) return;
  screen->DisconnectButtons();
  if (screen->skipRoutine_.IsRunning()) screen->StopRoutine(screen->skipRoutine_);
  if (eng::Object* shown = screen->panel.Get()) shown->SetActive(false);
}
