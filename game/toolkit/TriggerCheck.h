// Runs configured actions when one chosen object enters this object's physics trigger.
#pragma once
#include "platform/engine/Actions.h"
#include "platform/engine/Component.h"

class TriggerCheck : public eng::Component {
 public:
  eng::Ref<eng::Object> checkObj;   ///< the object to wait for
  eng::ActionList onTriggerEnter;   ///< run when checkObj enters the trigger

  void Reflect(eng::Fields& f) override;
  void OnTrigger(const eng::TriggerHit& hit) override;
};
