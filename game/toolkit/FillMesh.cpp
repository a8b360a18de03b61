#include "game/toolkit/FillMesh.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/mesh.h"
#include "platform/render.h"

void FillMesh::Reflect(eng::Fields& f) {
  f("minScale", minScale);
  f("keepSurfaceLevel", keepSurfaceLevel);
}

void FillMesh::OnCreate() {
  _startYSize = transform().localScale().y;
  renderer_ = object().GetComponent<eng::MeshRenderer>();
  eng::MeshRenderer* renderer = renderer_.Get();
  if (!renderer) {
    ENG_LOG_ERROR("FillMesh %s: no MeshRenderer on the object; the liquid is not shown", object().name().c_str());
    return;
  }
  if (!keepSurfaceLevel || !renderer->mesh || renderer->mesh->VertexCount() == 0) return;

  // Bending the top changes the vertices: this liquid gets a copy of the shared mesh of its own.
  surfaceMesh_ = std::make_shared<eng::Mesh>(*renderer->mesh);
  renderer->SetMesh(surfaceMesh_);
  const eng::Bounds& bounds = surfaceMesh_->bounds();
  meshBottom_ = bounds.min.y;
  meshTop_ = bounds.max.y;
  const float rim = (meshTop_ - meshBottom_) * 1e-3f;
  for (int i = 0; i < surfaceMesh_->VertexCount(); ++i)
    if (surfaceMesh_->positions[i].y >= meshTop_ - rim) topVertices_.push_back(i);
}

float FillMesh::GetFill() const { return transform().localScale().y; }

float FillMesh::ratio() const {
  // Created flat (a start height of 0), a full liquid is the height SetFill(1) gives.
  const float full = _startYSize > 0 ? _startYSize : 1.0f;
  return GetFill() / full;
}

void FillMesh::SetFill(float target) {
  // NaN also ends at minScale: it fails every comparison but this one.
  const float r = target >= minScale ? std::min(target, 1.0f) : minScale;
  if (r > 0) ShowLiquid(true);
  StartChange(r, r <= minScale + 0.01f);
  Report(r);
}

void FillMesh::IncreaseFill(float amount) {
  ShowLiquid(true);
  const float to = GetFill() + amount;
  StartChange(to, false);
  Report(to);
}

void FillMesh::DecreaseFill(float amount) {
  const float level = GetFill();
  if (level <= 0) return;  // already empty
  ShowLiquid(true);
  if (level - amount < minScale) {
    StartChange(0, true);
    Report(0);
    return;
  }
  StartChange(level - amount, false);
  Report(level - amount);
}

void FillMesh::StartChange(float to, bool hideAtEnd) {
  tweenFrom_ = GetFill();
  tweenTo_ = to;
  tweenSeconds_ = 0;
  hideAtEnd_ = hideAtEnd;
}

void FillMesh::Report(float level) {
  if (onFillChanged) onFillChanged(level);
}

void FillMesh::ShowLiquid(bool shown) {
  if (eng::MeshRenderer* renderer = renderer_.Get()) renderer->SetEnabled(shown);
}

void FillMesh::Update() {
  if (!IsChanging()) return;
  tweenSeconds_ += eng::Time::DeltaTime();
  const float t = std::min(tweenSeconds_ / kTweenSeconds, 1.0f);
  const float eased = 1 - (1 - t) * (1 - t);
  eng::vec3 scale = transform().localScale();
  scale.y = tweenFrom_ + (tweenTo_ - tweenFrom_) * eased;
  transform().SetLocalScale(scale);
  if (t >= 1 && hideAtEnd_) ShowLiquid(false);
}

void FillMesh::LateUpdate() { LevelSurface(); }

// The top vertices are moved up or down so that they all sit at the world height of the top's centre:
// the surface stays flat and level however the container is turned, and the centre keeps the fill level.
void FillMesh::LevelSurface() {
  if (!surfaceMesh_ || topVertices_.empty()) return;
  const eng::mat4& m = transform().localToWorld();
  // The world height of a mesh point p is m[0][1] p.x + m[1][1] p.y + m[2][1] p.z + m[3][1].
  const eng::vec3 upAxis(m[0][1], m[1][1], m[2][1]);
  if (upAxis == lastUpAxis_) return;
  lastUpAxis_ = upAxis;
  // On its side or upside down there is no level top inside the container: keep the last shape.
  if (upAxis.y <= 1e-6f) return;

  // Never below the bottom, never above the container's brim (the height of a full liquid).
  const float scaleY = std::max(GetFill(), 1e-3f);
  const float brim = meshBottom_ + (meshTop_ - meshBottom_) / std::min(scaleY, 1.0f);
  bool moved = false;
  for (int i : topVertices_) {
    eng::vec3& p = surfaceMesh_->positions[i];
    const float rise = -(upAxis.x * p.x + upAxis.z * p.z) / upAxis.y;
    const float y = std::clamp(meshTop_ + rise, meshBottom_, brim);
    moved = moved || y != p.y;
    p.y = y;
  }
  // Upright, a rising level moves no vertex: the drawn copy stays as it is.
  if (moved) surfaceMesh_->MarkChanged();
}
