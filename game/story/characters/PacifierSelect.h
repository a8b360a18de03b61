// The pacifier in the baby's colour: one child per gender (girl, boy, surprise), and only the one of
// the chosen gender shows.
#pragma once
#include "platform/engine/Component.h"

class PacifierSelect : public eng::Component {
 public:
  void OnEnable() override;
};
