/*
 * Copies the skinned renderer's current shape into the mesh collider from a routine that Start
 * launches once. Each round waits, checks whether it may go on, then bakes; a disabled component
 * or a missing renderer or collider ends the routine, and nothing here starts it again. Bake can
 * also be called directly.
 */
#include "game/toolkit/MeshColliderBaker.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

void MeshColliderBaker::Reflect(eng::Fields& f) {
  f("workOnlyOnPointerInput", workOnlyOnPointerInput);
  f("updateFrequency", updateFrequency);
}

void MeshColliderBaker::Start() {
  if (updateFrequency < 1) {
    ENG_LOG_WARN("MeshColliderBaker '%s': updateFrequency %d is below 1; using 1", object().name().c_str(),
                 updateFrequency);
    updateFrequency = 1;
  }
  StartRoutine(Refresh());
}

bool MeshColliderBaker::Bake() {
  auto* skinned = object().GetComponent<eng::SkinnedMeshRenderer>();
  auto* collider = object().GetComponent<eng::MeshCollider>();
  if (!skinned || !collider) return false;
  skinned->BakeMesh(baked_);
  collider->SetMesh(baked_);
  ++bakeCount_;
  return true;
}

eng::Routine MeshColliderBaker::Refresh() {
  for (;;) {
    // Waiting comes first, so the earliest bake by the routine is `updateFrequency` frames after
    // Start.
    co_await eng::Wait::Frames(updateFrequency);
    if (!Enabled()) co_return;  // ends for good, as content expects
    if (workOnlyOnPointerInput && !eng::Input::PointerHeld()) continue;
    if (!Bake()) {
      ENG_LOG_WARN("MeshColliderBaker '%s': needs a SkinnedMeshRenderer and a MeshCollider on the object",
                   object().name().c_str());
      co_return;
    }
  }
}
