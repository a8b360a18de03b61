// Test fixture for the check-up instruments: the toolkit's headless world (physics, a top-down main
// camera over a floor at y = 0) with the instruments registered, and small skinned meshes whose blend
// shapes the instruments drive.
#pragma once
#include <memory>

#include "game/story/instruments/BedController.h"
#include "game/story/instruments/CheckupInstruments.h"
#include "game/story/instruments/Measure.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace instrumenttest {

class InstrumentWorld : public toolkittest::ToolkitWorld {
 protected:
  InstrumentWorld() {
    RegisterCheckupInstruments();
    ResetInstrumentStatics();
  }
  ~InstrumentWorld() override { ResetInstrumentStatics(); }
  static void ResetInstrumentStatics() {
    Measure::lastMeasuredData = MeasureData{};
    Measure::pause = false;
    BedController::IsItCorrect = false;
  }

  /// A box mesh with `shapes` blend shapes (each lifts every vertex a little).
  static std::shared_ptr<eng::Mesh> ShapedBox(int shapes) {
    auto mesh = std::make_shared<eng::Mesh>(*eng::Meshes::Primitive("Box"));
    for (int i = 0; i < shapes; ++i) {
      eng::BlendShape shape;
      shape.name = "Shape" + std::to_string(i);
      shape.deltaPositions.assign(mesh->positions.size(), eng::vec3(0, 0.01f, 0));
      mesh->blendShapes.push_back(shape);
    }
    mesh->MarkChanged();
    return mesh;
  }
  /// An object named `name` with a skinned box of `shapes` blend shapes.
  eng::SkinnedMeshRenderer* MakeShaped(const char* name, int shapes, eng::Transform* parent = nullptr) {
    eng::Object* o = world.CreateObject(name, parent);
    auto* renderer = o->AddComponent<eng::SkinnedMeshRenderer>();
    renderer->SetSharedMesh(ShapedBox(shapes));
    return renderer;
  }
};

}  // namespace instrumenttest
