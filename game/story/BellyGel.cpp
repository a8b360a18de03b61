/*
 * Prepares the belly for gel and can paint some on it in advance. BellyGelLayer registers its
 * object with the game loop and fits the collider to the posed mesh; GelSmear casts a fan of
 * parallel rays and stamps its brush where they meet a paintable.
 */
#include "game/story/BellyGel.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/physics.h"
#include "platform/render.h"

void BellyGelLayer::OnEnable() {
  if (GameLoop* loop = GameLoop::Find()) loop->bellyChannelCounter = &object();
}

void BellyGelLayer::Start() {
  auto* skin = object().GetComponent<eng::SkinnedMeshRenderer>();
  auto* collider = object().GetComponent<eng::MeshCollider>();
  // Without both components the collider keeps the mesh it has.
  if (!skin || !collider) return;
  eng::BakedMesh posed;
  skin->BakeMesh(posed);
  collider->SetMesh(posed);
}

void GelSmear::Reflect(eng::Fields& f) {
  f("brush", brush);
  f("count", count);
  f("spread", spread);
  f("layerMask", layerMask);
}

void GelSmear::Smear() {
  painted = 0;
  const int n = std::clamp(count, 0, 256);
  const eng::quat turn = transform().rotation();
  const eng::vec3 forward = turn * eng::vec3(0, 0, 1);
  for (int i = 0; i < n; ++i) {
    // A sunflower spiral: even cover without a random draw.
    const float along = n > 1 ? std::sqrt(static_cast<float>(i) / static_cast<float>(n - 1)) : 0.0f;
    // Successive points turn by the golden angle, about 137.5 degrees. With 12 points and a spread
    // of 0.08, point 0 is the centre, point 3 lies about 0.042 out and point 11 on the rim.
    const float angle = static_cast<float>(i) * 2.39996f;
    const eng::vec3 local{std::cos(angle) * along * spread, std::sin(angle) * along * spread, 0};
    const eng::vec3 from = transform().position() + turn * local - forward * kReach;
    eng::PaintHit hit;
    if (!eng::FindPaintHit(eng::Ray{from, forward}, 2 * kReach, layerMask, hit)) continue;
    hit.paintable->Stamp(hit.uv, brush);
    ++painted;
  }
  if (n > 0 && painted == 0) ENG_LOG_WARN("GelSmear %s: no paintable under any of its %d points", object().name().c_str(), n);
}
