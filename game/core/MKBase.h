// Base of every game component that listens on the event bus: it records each registration it makes
// and drops them all, with its routines, the first time it is disabled (or at its destruction when it
// never was). Subclasses that override OnDisable / OnDestroy call the base version.
#pragma once
#include <vector>

#include "game/core/Events.h"
#include "platform/engine/Component.h"

class MKBase : public eng::Component {
 public:
  /// One registration made through this component.
  struct EventRegistry {
    Events::EventName name;
    Events::Action action;
  };

  /// The disable hook: the one-time clean-up (registrations and routines).
  void OnDisable() override;
  /// The destroy hook: runs the disable hook (the overriding version).
  void OnDestroy() override;

  /// Registrations recorded so far, in order.
  const std::vector<EventRegistry>& eventList() const { return eventList_; }
  /// True once the clean-up has run.
  bool safeToGo() const { return safeToGo_; }

 protected:
  /// Records and registers `action` on `name`; an empty action does nothing.
  void AddEvent(Events::EventName name, Events::Action action);
  /// Removes the first matching record and that handler from the bus.
  void RemoveEvent(Events::EventName name, const Events::Action& action);
  /// Removes every recorded handler from the bus, then forgets the records.
  void RemoveAllEvents();
  /// Logs one line per record: "Event name: <name>, action: <method>".
  void PrintAllRegisteredEvents() const;
  /// Shorthand for binding a method of this component: Bind(&T::OnTouch, "OnTouch").
  template <class T>
  Events::Action Bind(void (T::*method)(int32_t), const char* methodName = "") {
    return Events::Action::Bind(static_cast<T*>(this), method, methodName);
  }

 private:
  std::vector<EventRegistry> eventList_;
  bool safeToGo_ = false;
};
