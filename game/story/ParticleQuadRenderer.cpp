/*
 * Rebuilds one mesh of camera-facing quads from the live particles each LateUpdate, in the
 * renderer's local space. WorldBounds and PrepareDrawMesh then serve that mesh, and both go by
 * quads_, the number of quads written in the latest rebuild. Fully transparent particles get no
 * quad.
 */
#include "game/story/ParticleQuadRenderer.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/particles.h"

void ParticleQuadRenderer::Reflect(eng::Fields& f) {
  Renderer::Reflect(f);
  f("sizeScale", sizeScale);
}

void ParticleQuadRenderer::LateUpdate() {
  eng::ParticleSystem* system = object().GetComponent<eng::ParticleSystem>();
  eng::Camera* cam = eng::Camera::Main(world());
  // Cleared before the early return, so that without a system or camera nothing is drawn, although
  // the mesh still holds the previous quads.
  quads_ = 0;
  if (!system || !cam) return;
  const int n = system->particleCount();
  const eng::Particle* particles = system->liveParticles();
  const eng::mat4 toLocal = transform().worldToLocal() * system->simulationToWorld();
  const glm::mat3 worldToLocalDir = glm::mat3(transform().worldToLocal());
  // The camera axes are deliberately left unnormalized: under an object scale of 2 they come out
  // half as long, which cancels the scale when the mesh is placed in the world.
  const eng::vec3 right = worldToLocalDir * cam->transform().right();
  const eng::vec3 up = worldToLocalDir * cam->transform().up();
  const eng::vec3 facing = glm::normalize(worldToLocalDir * -cam->transform().forward());

  eng::Mesh& m = *mesh_;
  // Sized for the worst case, one quad per particle, and trimmed after the loop once the skipped
  // ones are known.
  m.positions.resize(static_cast<size_t>(n) * 4);
  m.normals.resize(m.positions.size());
  m.colors.resize(m.positions.size());
  m.uvs.resize(m.positions.size());
  for (int i = 0; i < n; ++i) {
    const eng::Particle& p = particles[i];
    if (p.startColor.a == 0) continue;
    const eng::vec3 centre = eng::vec3(toLocal * eng::vec4(p.position, 1));
    const float half = 0.5f * p.startSize * sizeScale;
    const eng::vec3 r = right * half, u = up * half;
    // Red goes in the lowest byte and alpha in the highest: (255, 128, 0, 255) packs to
    // 0xFF0080FF.
    const uint32_t colour = static_cast<uint32_t>(p.startColor.r) | static_cast<uint32_t>(p.startColor.g) << 8 |
                            static_cast<uint32_t>(p.startColor.b) << 16 | static_cast<uint32_t>(p.startColor.a) << 24;
    // Indexed by quads_ rather than i, so skipped particles leave no gaps.
    const size_t v = static_cast<size_t>(quads_) * 4;
    m.positions[v] = centre - r - u;
    m.positions[v + 1] = centre + r - u;
    m.positions[v + 2] = centre + r + u;
    m.positions[v + 3] = centre - r + u;
    m.uvs[v] = {0, 0};
    m.uvs[v + 1] = {1, 0};
    m.uvs[v + 2] = {1, 1};
    m.uvs[v + 3] = {0, 1};
    for (size_t k = 0; k < 4; ++k) {
      m.normals[v + k] = facing;
      m.colors[v + k] = colour;
    }
    ++quads_;
  }
  m.positions.resize(static_cast<size_t>(quads_) * 4);
  m.normals.resize(m.positions.size());
  m.colors.resize(m.positions.size());
  m.uvs.resize(m.positions.size());
  // Indices only grow: the first quads_ of them are the same for any count.
  if (quads_ > indexedQuads_) {
    m.indices.resize(static_cast<size_t>(quads_) * 6);
    for (int q = indexedQuads_; q < quads_; ++q) {
      const uint32_t b = static_cast<uint32_t>(q) * 4;
      // Both triangles run clockwise as the camera sees them; quad 1 gets 4, 6, 5 and 4, 7, 6.
      const uint32_t tri[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
      std::copy(tri, tri + 6, m.indices.begin() + static_cast<std::ptrdiff_t>(q) * 6);
    }
    indexedQuads_ = quads_;
  }
  m.indices.resize(static_cast<size_t>(quads_) * 6);
  // Must follow the cut index list. After going from 10 quads to 6, a later growth to 8 then
  // writes quads 6 and 7 again.
  indexedQuads_ = quads_;
  m.MarkChanged();
}

eng::Bounds ParticleQuadRenderer::WorldBounds() {
  if (quads_ == 0) return eng::Bounds{};
  return mesh_->bounds().Transformed(transform().localToWorld());
}

const eng::Mesh* ParticleQuadRenderer::PrepareDrawMesh() { return quads_ > 0 ? mesh_.get() : nullptr; }
