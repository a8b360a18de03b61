// Turns the baby bottle's fill into the pouring's progress and hands the pouring from the milk kettle
// (up to kFormulaFrom) to the formula tin (up to kDoneAbove); above that nothing more may be poured.
#pragma once
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"

namespace S {

class BabyFoodMakingController;

class BabyFoodMakingManager : public eng::Component {
 public:
  /// Above this fill the kettle is put away and the tin may pour.
  static constexpr float kFormulaFrom = 0.5f;
  /// Above this fill the pouring is done.
  static constexpr float kDoneAbove = 0.95f;

  /// Called with every new progress value.
  std::function<void(float)> onMechanicCompleteRatioChanged;

  eng::Ref<BabyFoodMakingController> babyFoodMakingController;  ///< E

  /// The pouring's progress: the bottle's fill.
  float mechanicCompleteRatio() const { return _mechanicCompleteRatio; }
  void SetMechanicCompleteRatio(float value);
  /// The bottle reports a new fill.
  void OnMilkFillChanged(float amount);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  float _mechanicCompleteRatio = 0;
};

}  // namespace S
