/*
 * Decides before a level whether its item gets a celebration screen, and runs that screen until
 * the player answers. ShowFakeUnlockScreen either answers the caller at once through one of its
 * callbacks or hands over to Open, which puts the model before the camera, wires the buttons and
 * fades the panel in. The buttons then report to the caller, and DisableFakeUnlockScreen takes the
 * model and panel away again. The static calls reach the live component through s_instance, which
 * OnCreate sets, so an offer made before that passes straight through.
 */
#include "game/rewards/FakeUnlock.h"

#include "game/core/BackKey.h"
#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "game/rewards/UIRender.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"
#include "platform/tween.h"

std::function<void(const std::string&)> RewardsSdk::LogEvent;
eng::Ref<FakeUnlock> FakeUnlock::s_instance;
int32_t FakeUnlock::_lastShownAtLevel = -1;
std::string FakeUnlock::prefsName;

namespace {

// An unset hook has to be tested for, because calling an empty std::function throws.
void Log(const std::string& eventName) {
  if (RewardsSdk::LogEvent) RewardsSdk::LogEvent(eventName);
}

void SetShown(eng::Button* button, bool shown) {
  if (button) button->object().SetActive(shown);
}

void Disconnect(eng::Button* button) {
  if (button) button->onClick.RemoveAllListeners();
}

// Passes the gate without showing anything: as if the advertisement had been watched when the caller
// listens for that, else as a decline.
void PassAtOnce(const std::function<void(bool)>& onGetItClicked, const std::function<void()>& onLoseItClicked) {
  // At most one of the two callbacks runs, and a caller that gave neither hears nothing.
  if (onGetItClicked)
    onGetItClicked(true);
  else if (onLoseItClicked)
    onLoseItClicked();
}

}  // namespace

void FakeUnlock::Reflect(eng::Fields& f) {
  f("panel", panel);
  f("fakeItemObjects", fakeItemObjects);
  f("getItButton", getItButton);
  f("loseItButton", loseItButton);
  f("uiRenderCamera", uiRenderCamera);
  f("header", header);
}

void FakeUnlock::OnCreate() {
  s_instance = this;
  // The back key presses lose-it only while that button is visible, so it does nothing during the
  // first 2 s unless get-it has already revealed the button. The action uses loseItButton without
  // a test of its own and relies on the condition above it.
  backKeyId_ = BackKey::Add({BackKey::kUnlock,
                             [this] {
                               eng::Button* loseIt = loseItButton.Get();
                               return isFakeUnlockScreenOpen() && loseIt && loseIt->object().activeInHierarchy();
                             },
                             [this] { loseItButton.Get()->Click(); }});
  // The panel's active state is what isFakeUnlockScreenOpen reads, so it has to start inactive.
  if (eng::CanvasGroup* shown = panel.Get()) shown->object().SetActive(false);
  for (size_t i = 0; i < fakeItemObjects.size(); ++i) {
    const FakeItemObject& entry = fakeItemObjects[i];
    if (entry.pfObject.empty()) continue;
    std::string error;
    // Loading here reports a bad path when the scene is created. The entry stays in the list, and
    // a later offer for it loads again and passes the gate if that fails too.
    if (!eng::Resources::LoadTemplate(entry.pfObject, world(), &error))
      ENG_LOG_WARN("FakeUnlock %s: fakeItemObjects[%zu] (%s): model \"%s\" not loaded: %s", object().name().c_str(), i,
                   FakeUnlockItemName(entry.type), entry.pfObject.c_str(), error.c_str());
  }
}

void FakeUnlock::OnDestroy() {
  BackKey::Remove(backKeyId_);
  // A newer screen may already have taken the place; only our own entry is cleared.
  if (s_instance.Get() == this) s_instance.Reset();
}

// Stays true through the 0.25 s fade-out, because the panel is deactivated only when that fade
// ends.
bool FakeUnlock::isFakeUnlockScreenOpen() {
  FakeUnlock* screen = s_instance.Get();
  eng::CanvasGroup* shown = screen ? screen->panel.Get() : nullptr;
  return shown && shown->object().activeInHierarchy();
}

void FakeUnlock::ShowFakeUnlockScreen(FakeUnlockItem item, std::function<void(bool)> onGetItClicked,
                                      std::function<void()> onLoseItClicked, bool selfDisableAfterAnyButtonClick,
                                      bool showRewarded, std::function<void(bool)> onRewardedCallback,
                                      bool logButton) {
  (void)onRewardedCallback;  // part of the call's shape; no caller gives a reward step
  const std::string name = FakeUnlockItemName(item);
  FakeUnlock* screen = s_instance.Get();
  if (!screen) {
    // Without a screen nobody would ever press a button: let the level start rather than wait for ever.
    ENG_LOG_ERROR("FakeUnlockScreenInstance is null");
    PassAtOnce(onGetItClicked, onLoseItClicked);
    return;
  }
  // Written for every offer that finds a screen, even one turned down just below, so code that
  // needs the key later must keep its own copy.
  prefsName = std::string(GameLoop::kKeyFakeUnlockPrefix) + name;
  // Three things must hold: a level is loaded, the screen has not yet been shown at this level
  // number, and the item is not stored as collected. After a showing at level 7, for example,
  // another offer while CurrentLevel is still 7 passes at once, whatever its item.
  const bool offered = GameLoop::IsAnyLevelLoaded && _lastShownAtLevel != GameLoop::CurrentLevel &&
                       eng::Prefs::GetInt(prefsName, 0) != 1;
  if (!offered) {
    PassAtOnce(onGetItClicked, onLoseItClicked);
    return;
  }
  // Set before the model is looked up, so an item that cannot be shown also uses up this level's
  // offer.
  _lastShownAtLevel = GameLoop::CurrentLevel;
  const FakeItemObject* entry = nullptr;
  // If two entries share a type, the first one in the list is used.
  for (const FakeItemObject& candidate : screen->fakeItemObjects)
    if (candidate.type == item) {
      entry = &candidate;
      break;
    }
  eng::Object* model = nullptr;
  if (entry && !entry->pfObject.empty()) {
    std::string error;
    model = eng::Resources::LoadTemplate(entry->pfObject, screen->world(), &error);
  }
  // Open uses the camera, its origin and the loaded template without testing them, so this check
  // has to cover all three.
  if (!entry || !model || !screen->uiRenderCamera || !screen->uiRenderCamera->origin) {
    ENG_LOG_ERROR("Item %s does not exist", name.c_str());
    PassAtOnce(onGetItClicked, onLoseItClicked);
    return;
  }
  screen->Open(*entry, item, std::move(onGetItClicked), std::move(onLoseItClicked), selfDisableAfterAnyButtonClick,
               showRewarded, logButton);
}

// Precondition: the camera, its origin and the entry's template exist, as ShowFakeUnlockScreen has
// checked. Both buttons stay hidden while the model is swapped. Get-it returns as soon as the old
// listeners are gone, and lose-it follows later.
void FakeUnlock::Open(const FakeItemObject& entry, FakeUnlockItem item, std::function<void(bool)> onGetItClicked,
                      std::function<void()> onLoseItClicked, bool selfDisable, bool showRewarded, bool logButton) {
  const std::string name = FakeUnlockItemName(item);
  UIManager::PanelOpened();
  SetShown(getItButton.Get(), false);
  SetShown(loseItButton.Get(), false);

  UIRenderCamera* camera = uiRenderCamera.Get();
  eng::Object* origin = camera->origin.Get();
  // A model left from an earlier showing goes first, so the camera films only this one.
  for (int i = origin->transform().ChildCount() - 1; i >= 0; --i) world().Destroy(&origin->transform().Child(i)->object());
  eng::InstantiateOptions options;
  options.parent = &origin->transform();
  eng::Object* model = world().Instantiate(*eng::Resources::LoadTemplate(entry.pfObject, world()), options);
  model->SetActive(true);
  _lastSpawnedObj = model;
  // A model may bring its own camera offset; one without a UIRenderObject leaves the camera's
  // offset as it is.
  if (auto* view = model->GetComponent<UIRenderObject>()) camera->offset = view->cameraOffset;
  if (eng::Text* title = header.Get()) title->text = entry.itemName + "\nUNLOCKED !";

  // The buttons are reused for each showing, so listeners left from an earlier one would call that
  // showing's callbacks as well.
  DisconnectButtons();
  SetShown(getItButton.Get(), true);
  eng::Ref<FakeUnlock> self = this;
  // Copied by value because prefsName is shared and a later offer may overwrite it before the
  // advertisement's result arrives.
  const std::string key = prefsName;
  if (eng::Button* getIt = getItButton.Get()) {
    getIt->AddListener([self, name, key, onGetItClicked, onLoseItClicked, showRewarded, logButton] {
      if (showRewarded) {
        // Lose-it appears at once here, so the player has a way out if the advertisement ends
        // without a reward.
        if (FakeUnlock* screen = self.Get()) SetShown(screen->loseItButton.Get(), true);
        auto result = [onGetItClicked, key](bool rewarded) {
          if (onGetItClicked) onGetItClicked(rewarded);
          // Without a reward the caller still hears false, but nothing is stored and the screen
          // stays open with its buttons wired, so the player can try again or decline.
          if (!rewarded) return;
          eng::Prefs::SetInt(key, 1);
          DisableFakeUnlockScreen();
        };
        GameLoop::ShowRewardedAd("fake_unlock_" + name, result, onLoseItClicked);
      } else if (onGetItClicked) {
        onGetItClicked(true);
      }
      if (logButton) Log("fake_unlock_get_it_" + name);
      eng::Time::SetTimeScale(1);
    });
  }
  if (eng::Button* loseIt = loseItButton.Get()) {
    loseIt->AddListener([self, name, onLoseItClicked, selfDisable, logButton] {
      if (FakeUnlock* screen = self.Get()) screen->DisconnectButtons();
      if (onLoseItClicked) onLoseItClicked();
      if (logButton) Log("fake_unlock_lose_it_" + name);
      // With selfDisable false the panel stays up with both buttons disconnected, until
      // DisableFakeUnlockScreen is called or a new showing wires them again.
      if (selfDisable) DisableFakeUnlockScreen();
      eng::Time::SetTimeScale(1);
    });
  }

  if (eng::CanvasGroup* shown = panel.Get()) {
    // A fade-out still running from an earlier showing would hide this one when it ends.
    eng::Tween::KillAll(shown);
    shown->object().SetActive(true);
    shown->alpha = 0;
    // The level behind waits from the first frame; the buttons take taps once the screen is fully in.
    shown->blocksRaycasts = true;
    shown->interactable = false;
    eng::Tween::To(shown, [shown] { return shown->alpha; }, [shown](float a) { shown->alpha = a; }, 1.0f, 0.25f)
        .OnComplete([shown] { shown->interactable = true; });
  }
  // A timer left from an earlier showing would reveal lose-it too soon: one started 1.5 s ago
  // would fire after only 0.5 s.
  if (_loseItButtonShowRoutine.IsRunning()) StopRoutine(_loseItButtonShowRoutine);
  _loseItButtonShowRoutine = StartRoutine(ShowLoseItLater());
}

eng::Routine FakeUnlock::ShowLoseItLater() {
  co_await eng::Wait::Seconds(2.0f);
  SetShown(loseItButton.Get(), true);
}

void FakeUnlock::DisconnectButtons() {
  Disconnect(getItButton.Get());
  Disconnect(loseItButton.Get());
}

void FakeUnlock::DisableFakeUnlockScreen() {
  FakeUnlock* screen = s_instance.Get();
  if (!screen) return;
  UIRenderCamera* camera = screen->uiRenderCamera.Get();
  eng::Object* origin = camera ? camera->origin.Get() : nullptr;
  // A model under the origin is the sign that something is being shown. With none there is nothing
  // to close, and the call leaves the panel untouched.
  if (!origin || origin->transform().ChildCount() == 0) return;
  for (int i = origin->transform().ChildCount() - 1; i >= 0; --i)
    screen->world().Destroy(&origin->transform().Child(i)->object());
  screen->_lastSpawnedObj.Reset();
  screen->DisconnectButtons();
  // If the delay kept running, it would bring lose-it back on a screen that is already closing.
  if (screen->_loseItButtonShowRoutine.IsRunning()) screen->StopRoutine(screen->_loseItButtonShowRoutine);
  if (eng::CanvasGroup* shown = screen->panel.Get()) {
    // The level may already be playing: touches pass through the fading screen to it from now on.
    // A fade-in still running would otherwise turn the buttons back on when it ends.
    eng::Tween::KillAll(shown);
    shown->interactable = shown->blocksRaycasts = false;
    eng::Tween::To(shown, [shown] { return shown->alpha; }, [shown](float a) { shown->alpha = a; }, 0.0f, 0.25f)
        .OnComplete([shown] { shown->object().SetActive(false); });
  }
}

void FakeUnlock::Clear() {
  if (FakeUnlock* screen = s_instance.Get()) {
    screen->world().Destroy(&screen->object());
    // Reset here rather than left to OnDestroy, so that offers made right after this call find no
    // screen and pass at once.
    s_instance.Reset();
  }
}
