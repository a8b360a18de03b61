// Renderer internals shared by the render sources: the per-world render state and the frame builder.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/render_device.h"

namespace eng {

class Camera;

/// Per-world state of the renderer (made on first use, freed with the world).
struct RenderWorld {
  explicit RenderWorld(World& world);
  ~RenderWorld();
  RenderWorld(const RenderWorld&) = delete;
  RenderWorld& operator=(const RenderWorld&) = delete;

  void Add(Renderer& r);
  void Remove(Renderer& r);
  /// The render stage: pre-render steps, build the frame, hand it to the device.
  void RenderStage();
  /// Builds `frame` for the current screen.
  void Build();

  World& world;
  std::vector<Renderer*> renderers;
  std::vector<Light*> lights;
  std::shared_ptr<Material> skybox;
  Color ambientSky{0.5f, 0.5f, 0.58f, 1};
  Color ambientGround{0.34f, 0.3f, 0.33f, 1};
  Color clearColor{0.2f, 0.2f, 0.25f, 1};
  float shadowStrength = 0.35f;

  struct TextureRequest {
    Ref<Camera> camera;
    std::shared_ptr<RenderTexture> target;
    float fieldOfView = 0;  // degrees; 0: the camera's own
  };
  std::vector<TextureRequest> requests;      // asked for this frame
  std::vector<std::shared_ptr<RenderTexture>> inFlight;  // kept alive while the device draws them
  std::vector<const RenderTexture*> lastTargets;         // rendered into by the last frame (compared only)

  struct PreRenderStep {
    int id;
    std::function<void()> fn;
  };
  std::vector<PreRenderStep> preRender;
  int nextStepId = 1;
  int hookId = 0;

  FrameData frame;
  FrameStats stats;
  bool mainPassWanted = true;  // false while the device looks at nothing of the main pass
  bool meshesRead = true;  // false while the device never looks at vertices or pixels (the null device)
  std::vector<Bounds> receiverScratch, casterScratch;  // reused every pass
  // Camera-facing particle quads, one mesh per drawn system and pass; kept (and their arrays' capacity)
  // from frame to frame, so a warm frame allocates nothing. The first particleMeshesUsed are this frame's.
  std::vector<std::unique_ptr<Mesh>> particleMeshes;
  size_t particleMeshesUsed = 0;
  void AddParticleMesh();
};

/// The world's render state, made when missing.
RenderWorld& RenderOf(World& world);

/// Fills the interface pass of `frame` from the world's widgets, then the particle systems drawn over
/// the interface through `main`'s camera (render_ui.cpp); the glyph atlas gets the pixels of glyphs new
/// since the last pass.
void BuildInterfacePass(World& world, const RenderPass& main, DrawList2D& out);

}  // namespace eng
