// Two scene-configured calls the birth levels wire in content: a button that reports its press and its
// release (the bed's motor runs while a finger holds it), and a call made a set time after the object
// is switched on (the doctor's catch during the birth).
#pragma once
#include "platform/engine/Actions.h"
#include "platform/engine/Component.h"
#include "platform/ui.h"

class HoldButton : public eng::Selectable {
 public:
  eng::ActionList onPress;    ///< E: run when a finger goes down on it
  eng::ActionList onRelease;  ///< E: run when that finger lifts, over the button or not

  void Reflect(eng::Fields& f) override;
  void OnTouchPress(const eng::Touch& touch) override;
  void OnTouchRelease(const eng::Touch& touch, bool inside) override;
  void OnDisable() override;
};

class TimedCall : public eng::Component {
 public:
  float delay = 0;          ///< E: seconds after the object is switched on
  eng::ActionList onTime;   ///< E: run once the delay has passed

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
};
