/*
 * Keeps its own record of each bus registration, so that OnDisable can undo them all without help
 * from the subclass; safeToGo_ makes that clean-up run once, even when OnDestroy follows.
 */
#include "game/core/MKBase.h"

#include "platform/engine/Log.h"

void MKBase::OnDisable() {
  if (safeToGo_) return;
  RemoveAllEvents();
  StopAllRoutines();
  safeToGo_ = true;
}

void MKBase::OnDestroy() { OnDisable(); }

void MKBase::AddEvent(Events::EventName name, Events::Action action) {
  if (!action) return;
  // The record takes its copy before the action is moved to the bus; afterwards the action could
  // be empty and removal would find no match.
  eventList_.push_back(EventRegistry{name, action});
  Events::AddEvent(name, std::move(action));
}

void MKBase::RemoveEvent(Events::EventName name, const Events::Action& action) {
  for (auto it = eventList_.begin(); it != eventList_.end(); ++it)
    if (it->name == name && it->action == action) {
      eventList_.erase(it);
      break;
    }
  Events::RemoveEvent(name, action);
}

void MKBase::RemoveAllEvents() {
  for (const EventRegistry& record : eventList_) Events::RemoveEvent(record.name, record.action);
  eventList_.clear();
}

void MKBase::PrintAllRegisteredEvents() const {
  for (const EventRegistry& record : eventList_)
    ENG_LOG_INFO("Event name: %s, action: %s", Events::NameOf(record.name), record.action.MethodName());
}
