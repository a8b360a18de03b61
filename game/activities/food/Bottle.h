// The baby bottle (content: Prefabs/Kitchen/BabyBottle): the milk inside it (a FillMesh) and its head
// (the collar with the teat). Every change of the milk is passed on to onMilkFillChanged; the bottle is
// closed while its head sits on it.
#pragma once
#include <functional>

#include "game/toolkit/FillMesh.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace S {

class Bottle : public eng::Component {
 public:
  /// Called with the milk's new fill level at every change.
  std::function<void(float)> onMilkFillChanged;

  // ---- set on the level (E) ----
  eng::Ref<FillMesh> fillMesh;             ///< E: the milk
  float startFillAmount = 0;               ///< E: the milk when the bottle starts (0: empty, shown at minScale)
  eng::Ref<eng::Object> head;              ///< E: optional; the collar with the teat
  eng::vec3 headPlace{0, 0.14f, 0};        ///< E: where the head sits on the bottle (the bottle's local space)
  bool startClosed = false;                ///< E: the head is put on when the bottle starts

  /// The milk's fill level (0 without a fill mesh).
  float currentMilk() const;
  /// The milk over what the fill mesh was made with, 0 to 1 for a bottle made full (0 without a fill mesh).
  float milkRatio() const;
  void SetMilk(float ratio);
  void IncreaseMilk(float amount);
  void DecreaseMilk(float amount);

  /// True while the head is on the bottle (a child of it).
  bool IsClosed() const;
  /// Puts the head on the bottle at headPlace; from now on it moves with the bottle.
  void Close();
  /// Takes the head off, leaving it where it is under the bottle's parent.
  void Open();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
};

}  // namespace S
