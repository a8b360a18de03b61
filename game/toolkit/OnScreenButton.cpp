/*
 * Binds two configurable lists of events to the UIAnimationItem on the same object: one list opens
 * it, the other closes it. The opening path checks the level flags at the moment the event
 * arrives, and the opening on enable goes through the same checks. Closing has no such condition.
 * The value an event carries is ignored.
 */
#include "game/toolkit/OnScreenButton.h"

#include "game/core/LevelBase.h"
#include "game/toolkit/UIAnimationItem.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

void OnScreenButton::Reflect(eng::Fields& f) {
  f("showOnEnable", showOnEnable);
  f("hideButtonOn", hideButtonOn);
  f("showButtonOn", showButtonOn);
  f("checkIfLevelSkippable", checkIfLevelSkippable);
  f("checkIfLevelPlayable", checkIfLevelPlayable);
}

UIAnimationItem* OnScreenButton::Item() const {
  UIAnimationItem* item = object().GetComponent<UIAnimationItem>();
  if (!item) {
    // Shared by all instances, so only the first element found without the item is logged.
    static bool warned = false;
    if (!warned) ENG_LOG_WARN("OnScreenButton on \"%s\": no UIAnimationItem on the element", object().name().c_str());
    warned = true;
  }
  return item;
}

void OnScreenButton::OnEnable() {
  if (showOnEnable) ShowStep(0);
  for (Events::EventName name : hideButtonOn) AddEvent(name, Bind(&OnScreenButton::HideStep, "HideStep"));
  for (Events::EventName name : showButtonOn) AddEvent(name, Bind(&OnScreenButton::ShowStep, "ShowStep"));
}

void OnScreenButton::ShowStep(int32_t) {
  if (checkIfLevelSkippable && !LevelBase::IsLevelSkippable) return;
  if (checkIfLevelPlayable && !LevelBase::IsLevelPlayable) return;
  if (UIAnimationItem* item = Item()) item->OpenUIItem();
}

// Closes without hiding the object: a hidden element would lose its registrations (first disable).
void OnScreenButton::HideStep(int32_t) {
  if (UIAnimationItem* item = Item()) item->CloseUIItem(false);
}
