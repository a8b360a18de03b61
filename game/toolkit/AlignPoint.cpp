/*
 * Turns the vertices of a body's mesh into child objects that carry an orientation, and keeps the
 * transforms of the enabled ones in a shared list. AlignPointCreator makes the objects, and each
 * AlignPoint enters and leaves the list by itself. Aligner searches that list for the surface
 * direction.
 */
#include "game/toolkit/AlignPoint.h"

#include <algorithm>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/mesh.h"
#include "platform/render.h"

std::vector<eng::Transform*> AlignPoint::PointList;

void AlignPoint::OnEnable() {
  eng::Transform* t = &transform();
  if (std::find(PointList.begin(), PointList.end(), t) == PointList.end()) PointList.push_back(t);
}

// The list holds raw pointers, so a transform must leave it before it dies. Erasing an absent
// entry does nothing, which lets both OnDisable and OnDestroy call this.
void AlignPoint::Unlist() { std::erase(PointList, &transform()); }

void AlignPoint::OnDisable() {
  MKBase::OnDisable();
  Unlist();
}

void AlignPoint::OnDestroy() {
  MKBase::OnDestroy();
  Unlist();
}

void AlignPointCreator::Reflect(eng::Fields& f) {
  f("transformParent", transformParent);
  f("delay", delay);
}

void AlignPointCreator::Start() {
  if (delay > 0) {
    StartRoutine(CreateAfterDelay());
  } else {
    CreatePoints();
  }
}

eng::Routine AlignPointCreator::CreateAfterDelay() {
  co_await eng::Wait::Seconds(delay);
  CreatePoints();
}

int AlignPointCreator::CreatePoints() {
  // The body's current (animated) shape, in its renderer's space.
  std::vector<eng::vec3> positions;
  const std::vector<eng::vec3>* storedNormals = nullptr;
  eng::Transform* space = nullptr;
  eng::BakedMesh baked;
  if (auto* skinned = object().GetComponentInChildren<eng::SkinnedMeshRenderer>(); skinned && skinned->sharedMesh()) {
    skinned->BakeMesh(baked);
    positions = std::move(baked.positions);
    // Only the positions are posed; the normals are those stored in the shared mesh, read through
    // a pointer without copying.
    storedNormals = &skinned->sharedMesh()->normals;
    space = &skinned->transform();
  } else if (auto* plain = object().GetComponentInChildren<eng::MeshRenderer>(); plain && plain->mesh) {
    positions = plain->mesh->positions;
    storedNormals = &plain->mesh->normals;
    space = &plain->transform();
  } else {
    ENG_LOG_WARN("AlignPointCreator '%s': no mesh on the object or below; no points made", object().name().c_str());
    return 0;
  }
  eng::Object* parentObject = transformParent.Get();
  // transformParent affects only how normals are turned. The points are still placed through the
  // mesh's own space and parented to this object.
  eng::Transform* normalSpace = parentObject ? &parentObject->transform() : space;
  for (size_t i = 0; i < positions.size(); ++i) {
    eng::Object* point = world().CreateObject("AlignPoint-" + std::to_string(i), &transform());
    point->transform().SetPosition(space->TransformPoint(positions[i]));
    eng::vec3 normal = i < storedNormals->size() ? (*storedNormals)[i] : eng::vec3(0, 0, 1);
    eng::vec3 facing = normalSpace->TransformDirection(normal);
    // A zero-length normal cannot be normalized, so such a point keeps the rotation it was created
    // with.
    if (glm::length(facing) > 1e-6f) point->transform().SetRotation(eng::LookRotation(glm::normalize(facing)));
    eng::vec3 local = point->transform().localEulerAngles();
    // Roll is dropped, so local angles of (30, 45, 12) become (30, 45, 0).
    point->transform().SetLocalEulerAngles({local.x, local.y, 0});
    point->AddComponent<AlignPoint>();
  }
  return static_cast<int>(positions.size());
}
