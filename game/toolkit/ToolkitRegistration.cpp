/*
 * Ties the toolkit's component types to the names they are looked up by, and adds one step to the
 * game loop's per-level reset that drops the static references to the current DragDrop and
 * Aligner. Both happen in a single call, and later calls do nothing.
 */
#include "game/toolkit/ToolkitRegistration.h"

#include "game/core/GameLoop.h"
#include "game/toolkit/Aligner.h"
#include "game/toolkit/AlignPoint.h"
#include "game/toolkit/DragAndDrop.h"
#include "game/toolkit/DragAndDropObject.h"
#include "game/toolkit/DragDrop.h"
#include "game/toolkit/DragObjectHeightFix.h"
#include "game/toolkit/DropArea.h"
#include "game/toolkit/FillMesh.h"
#include "game/toolkit/IKControl.h"
#include "game/toolkit/MeshColliderBaker.h"
#include "game/toolkit/SceneBehaviours.h"
#include "game/toolkit/TimeController.h"
#include "platform/engine/ComponentTypes.h"

void RegisterToolkitComponents() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so a repeated call neither registers the types twice nor adds a
  // second reset step.
  done = true;

  // The string is separate from the C++ type name: renaming a class does not change the name it is
  // registered under, and changing the string does.
  eng::ComponentTypes::Register<DragDrop>("DragDrop");
  eng::ComponentTypes::Register<DragAndDrop>("DragAndDrop");
  eng::ComponentTypes::Register<DragAndDropObject>("DragAndDropObject");
  eng::ComponentTypes::Register<DropArea>("DropArea");
  eng::ComponentTypes::Register<DragObjectHeightFix>("DragObjectHeightFix");
  eng::ComponentTypes::Register<TimeController>("TimeController");
  eng::ComponentTypes::Register<Aligner>("Aligner");
  eng::ComponentTypes::Register<AlignPoint>("AlignPoint");
  eng::ComponentTypes::Register<AlignPointCreator>("AlignPointCreator");
  eng::ComponentTypes::Register<MeshColliderBaker>("MeshColliderBaker");
  eng::ComponentTypes::Register<ObjectDisabler>("ObjectDisabler");
  eng::ComponentTypes::Register<TransformSetter>("TransformSetter");
  eng::ComponentTypes::Register<SkinnedMeshSetter>("SkinnedMeshSetter");
  eng::ComponentTypes::Register<CameraLerpFollow>("CameraLerpFollow");
  eng::ComponentTypes::Register<FakeChild>("FakeChild");
  eng::ComponentTypes::Register<IKControl>("IKControl");
  eng::ComponentTypes::Register<IKControlMesh>("IKControlMesh");
  eng::ComponentTypes::Register<IKTarget>("IKTarget");
  eng::ComponentTypes::Register<ParticleDestroyOnCollision>("ParticleDestroyOnCollision");
  eng::ComponentTypes::Register<RotateObject>("RotateObject");
  eng::ComponentTypes::Register<ScalePingPong>("ScalePingPong");
  eng::ComponentTypes::Register<FillMesh>("FillMesh");

  // The level's single instances must not outlive the scene they were made in.
  GameLoop::AddPerLevelResetStep([] {
    // Runs when the game loop performs its reset steps, not during registration. The lambda
    // captures nothing, so it depends on no object staying alive.
    DragDrop::Instance.Reset();
    Aligner::Instance.Reset();
  });
}
