// Draws the live particles of the particle system on its object as small camera-facing quads, tinted by
// each particle's start colour (its alpha is how visible the drop is). The stream, the splash, the gel
// and the confetti are seen through it. The quad mesh is rebuilt once a frame into reused arrays.
#pragma once
#include <memory>

#include "platform/render.h"

class ParticleQuadRenderer : public eng::Renderer {
 public:
  float sizeScale = 1;  ///< E: quad edge = particle size x this

  /// Rebuilds the quads from the particles after this frame's simulation.
  void LateUpdate() override;
  eng::Bounds WorldBounds() override;
  const eng::Mesh* PrepareDrawMesh() override;
  void Reflect(eng::Fields& f) override;

 private:
  std::shared_ptr<eng::Mesh> mesh_ = std::make_shared<eng::Mesh>();
  int quads_ = 0;
  int indexedQuads_ = 0;
};
