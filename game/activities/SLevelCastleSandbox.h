// The sandbox castle level: frames the SandboxCastleManager's work with the shared activity routine and
// ends with a win once the castle stands.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/sandbox/SandboxCastleManager.h"

namespace S {

class SLevelCastleSandbox : public ActivityLevel {
 public:
  eng::Ref<SandboxCastleManager> sandboxCastleManager;  ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;
};

}  // namespace S
