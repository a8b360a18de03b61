// What a render device receives each frame (passes of sorted, batched draws; blobs; the sky; the colourise
// effect; the interface's triangles) and the interface devices implement. Game code never needs this header.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace eng {

// ---- the frame, as devices see it -------------------------------------------------------------------

/// One mesh drawn with one material at one place.
struct DrawItem {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  mat4 model{1.0f};
  glm::mat3 normalMatrix{1.0f};
  float depth = 0;               ///< distance along the view direction
  uint64_t sortKey = 0;
  bool mirrored = false;         ///< negative scale: the winding flips
};

/// Consecutive items with the same mesh and material, drawn as one instanced call.
struct DrawBatch {
  uint32_t first = 0;
  uint32_t count = 0;
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  bool mirrored = false;
};

/// A soft dark disc on a receiver below a shadow caster.
struct BlobShadow {
  vec3 center{0, 0, 0};          ///< on the receiver's top
  vec2 radius{0.5f, 0.5f};       ///< x and z half sizes
  float strength = 0.3f;         ///< 0..1
};

/// One view of the scene: the screen or a render texture.
struct RenderPass {
  RenderTexture* target = nullptr;     ///< null: the screen
  int width = 0, height = 0;           ///< pixels
  bool hasCamera = false;              ///< false: only the background
  mat4 view{1.0f}, projection{1.0f}, viewProjection{1.0f};
  vec3 cameraPosition{0, 0, 0};
  Color clearColor{0, 0, 0, 1};
  std::vector<DrawItem> items;         ///< opaque (sorted by key) then transparent (far to near)
  size_t opaqueCount = 0;
  std::vector<DrawBatch> batches;
  size_t opaqueBatchCount = 0;
  std::vector<BlobShadow> blobs;
  int culled = 0;                      ///< renderers outside the view
};

/// A 2-D vertex of the interface pass: screen pixels, origin bottom-left.
struct Vertex2D {
  vec2 position;
  vec2 uv;                 ///< texture coordinates (image, glyph atlas)
  vec2 local;              ///< offset from the rectangle's centre in pixels (rounded corners)
  uint32_t color;          ///< RGBA8
  uint32_t outline;        ///< RGBA8 outline colour of text
  vec4 params;             ///< x: mode (0 image, 1 rounded colour, 2 text, 3 rounded image); y, z: half size
                           ///< (text: y is the outline width in atlas values); w: corner radius
};
/// Triangles of the interface pass that share one texture.
struct Batch2D {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  const Texture* texture = nullptr;   ///< null: plain colour
  uint8_t modes = 0;                  ///< bit m: holds vertices of mode m (Vertex2D::params.x)
};
/// The interface pass of a frame.
struct DrawList2D {
  std::vector<Vertex2D> vertices;
  std::vector<uint32_t> indices;
  std::vector<Batch2D> batches;
  const Texture* fontAtlas = nullptr;  ///< R8 signed-distance glyphs, read by text vertices
  int quads = 0;
  void Clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
    quads = 0;
  }
};

/// Everything a device needs to draw one frame.
struct FrameData {
  int width = 0, height = 0;             ///< screen pixels
  vec3 sunDirection{0, 1, 0};            ///< towards the sun
  Color sunColor{1, 1, 1, 1};            ///< colour times intensity
  Color ambientSky{0.5f, 0.5f, 0.55f, 1}, ambientGround{0.3f, 0.28f, 0.3f, 1};
  const Material* sky = nullptr;
  RenderPass main;
  std::vector<RenderPass> offscreen;     ///< render-texture requests of this frame, drawn first
  size_t offscreenCount = 0;             ///< passes in use (the vector keeps its capacity)
  bool colouriseOn = false;
  Color colourise{0, 0, 0, 0};
  DrawList2D ui;
  Color edgeGlow{0, 0, 0, 0};            ///< haptic cue along the screen's edges (alpha 0: none)
};

/// What draws frames: the GL backend, or the null device.
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  /// Short name for logs ("null", "gl").
  virtual const char* Name() const = 0;
  /// Draws (or records) one frame; render-texture passes are read back into their textures.
  virtual void Render(const FrameData& frame) = 0;
  /// False for a device that never looks at vertices or texture pixels: skinned shapes, particle quads,
  /// the interface's triangles and glyph pictures are then not worked out per frame.
  virtual bool ReadsMeshes() const { return true; }
  /// False for a device that looks at nothing the main camera's pass holds: the pass is then not built.
  virtual bool WantsMainPass() const { return true; }
};

namespace detail {
enum class GpuKind { Mesh, Texture };
/// Queues the slot of a freed mesh or texture for release by the device that made it.
void ReleaseGpuSlot(GpuKind kind, uint32_t device, uint32_t index);
/// Moves `device`'s queued slots of `kind` into `out` and forgets the rest (devices call this once a frame).
void TakeReleasedGpuSlots(GpuKind kind, uint32_t device, std::vector<uint32_t>& out);
/// A number for a new device, never 0 and never reused.
uint32_t NewGpuDeviceId();
}  // namespace detail

}  // namespace eng
