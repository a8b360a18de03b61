/*
 * Drives the settings panel, the pictures of its switches and the notification that tells other
 * code when the panel opens or closes. GameLoop holds the switch states: a click writes the
 * opposite value there, reads it back and repaints the row. ShowPanel and HidePanel fade the
 * panel's group and the UIManager canvas in opposite directions, and raise their notification
 * last, once the flags and touch handling are switched. Start adds a back-key entry that OnDestroy
 * must take out again.
 */
#include "game/core/SettingsController.h"

#include "game/core/BackKey.h"
#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/tween.h"
#include "platform/url.h"
#include "sdk/foundation/TidepoolSettings.h"

SettingsNotification SettingsController::SettingsOpened;
SettingsNotification SettingsController::SettingsClosed;

// ---- notification -------------------------------------------------------------------------------

int SettingsNotification::Add(std::function<void()> handler) {
  // Calling an empty std::function throws, so one is refused here; real ids count up from 1, which
  // leaves 0 free to mean "not added".
  if (!handler) return 0;
  handlers_.push_back({nextId_, std::move(handler)});
  return nextId_++;
}

void SettingsNotification::Remove(int id) {
  for (size_t i = 0; i < handlers_.size(); ++i)
    if (handlers_[i].id == id) {
      handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void SettingsNotification::Raise() {
  std::vector<Handler> copy = handlers_;  // handlers may add or remove handlers
  // A handler removed by an earlier one during this call still runs once more, because the copy
  // holds it; one added now waits for the next Raise.
  for (const Handler& h : copy) h.fn();
}

// ---- switch pictures ----------------------------------------------------------------------------

void ButtonAltImage::SetState(bool on) {
  auto* image = object().GetComponent<eng::Image>();
  if (!image) return;
  const std::string& sprite = on ? enabledSprite : disabledSprite;
  if (!sprite.empty()) image->sprite = sprite;
  if (tint) image->color = on ? enabledColor : disabledColor;
}

void ButtonAltImage::Reflect(eng::Fields& f) {
  f("enabledSprite", enabledSprite);
  f("disabledSprite", disabledSprite);
  f("tint", tint);
  f("enabledColor", enabledColor);
  f("disabledColor", disabledColor);
}

// ---- panel --------------------------------------------------------------------------------------

void SettingsController::Reflect(eng::Fields& f) {
  f("soundButton", soundButton);
  f("hapticButton", hapticButton);
  f("privacyButton", privacyButton);
}

void SettingsController::Start() {
  // Writing the switches back sets GameLoop's cached copies and the output volume (values unchanged).
  GameLoop::SetSoundEnabled(GameLoop::IsSoundEnabled());
  GameLoop::SetHapticEnabled(GameLoop::IsHapticEnabled());
  ShowSwitch(soundButton.Get(), GameLoop::IsSoundEnabled());
  ShowSwitch(hapticButton.Get(), GameLoop::IsHapticEnabled());
  // The id check keeps a second Start from adding a second entry. The entry's lambdas hold a raw
  // this, so it must not outlive the component.
  if (!backKeyId_)
    backKeyId_ = BackKey::Add({BackKey::kSettings, [this] { return isSettingsVisible; }, [this] { HidePanel(); }});
}

void SettingsController::OnDestroy() { BackKey::Remove(backKeyId_); }

void SettingsController::ShowSwitch(eng::Button* button, bool on) {
  if (!button) return;
  std::vector<ButtonAltImage*> looks;
  button->object().GetComponentsInChildren<ButtonAltImage>(looks);
  for (ButtonAltImage* look : looks) look->SetState(on);
}

eng::Object* SettingsController::Background() const {
  eng::Transform* bg = transform().FindChild("BG");
  return bg ? &bg->object() : nullptr;
}

void SettingsController::SoundClick() {
  // The picture is drawn from the value read back, so it shows what GameLoop really holds.
  GameLoop::SetSoundEnabled(!GameLoop::IsSoundEnabled());
  ShowSwitch(soundButton.Get(), GameLoop::IsSoundEnabled());
}

void SettingsController::HapticClick() {
  GameLoop::SetHapticEnabled(!GameLoop::IsHapticEnabled());
  ShowSwitch(hapticButton.Get(), GameLoop::IsHapticEnabled());
}

void SettingsController::ShowPanel() {
  isSettingsVisible = true;
  if (UIManager* screen = UIManager::Instance.Get()) screen->HideCanvas();
  if (eng::Object* bg = Background()) bg->SetActive(true);
  if (auto* group = object().GetComponent<eng::CanvasGroup>()) {
    // Reopening during the 0.25 s fade-out must stop that fade, or it would work against this one
    // and switch BG off at its end.
    eng::Tween::KillAll(group);
    eng::Tween::To<float>(
        group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 1.0f, 0.25f)
        .SetUnscaled();
    group->interactable = group->blocksRaycasts = true;
  }
  if (FlowSdk::HideMediumRect) FlowSdk::HideMediumRect();
  // An unset hook counts as "not detailed", which hides the privacy button.
  isConsentVisible = FlowSdk::IsConsentDetailed && FlowSdk::IsConsentDetailed();
  if (eng::Object* privacy = privacyButton.Get()) privacy->SetActive(isConsentVisible);
  SettingsOpened.Raise();
}

void SettingsController::HidePanel() {
  isSettingsVisible = false;
  if (UIManager* screen = UIManager::Instance.Get()) screen->ShowCanvas();
  if (auto* group = object().GetComponent<eng::CanvasGroup>()) {
    eng::Tween::KillAll(group);
    eng::Ref<SettingsController> self(this);
    eng::Tween::To<float>(
        group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 0.0f, 0.25f)
        .SetUnscaled()
        .OnComplete([self] {
          // BG stays active until the fade has ended, so it fades with the group instead of
          // vanishing. The Ref reads null if the controller was destroyed meanwhile.
          SettingsController* me = self.Get();
          if (eng::Object* bg = me ? me->Background() : nullptr) bg->SetActive(false);
        });
    // Touches are cut off at once, while the panel is still fading.
    group->interactable = group->blocksRaycasts = false;
  }
  SettingsClosed.Raise();
}

void SettingsController::DisplayPrivacy() {
  if (!FlowSdk::ShowConsentFlow) return;
  // The callback captures nothing, so it can arrive after the panel is gone.
  FlowSdk::ShowConsentFlow([](const std::string& error, int32_t code) {
    if (error.empty())
      ENG_LOG_INFO("Max Consent Showing");
    else
      ENG_LOG_INFO("%s ERROR CODE: %d", error.c_str(), code);
  });
}

void SettingsController::OpenLink(const std::string& url) {
  const std::string link = url.empty() ? Tidepool::TidepoolSettings::AppWebsite() : url;
  if (link.empty()) {
    ENG_LOG_WARN("SettingsController \"%s\": no link, and no Website in %s", object().name().c_str(),
                 Tidepool::TidepoolSettings::kResourcePath);
    return;
  }
  eng::OpenUrl(link);
}
