// The OpenGL render device: uploads meshes and textures when their version changes, draws each pass
// (sky, instanced opaque batches, blobs, transparent batches), the colourise overlay, the interface and
// the haptic edge glow into a letterboxed viewport, and reads render textures and screenshots back.
// Needs a current GL 3.3 core (or ES 3.0) context for its whole life.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/render_device.h"

namespace eng {

class GlDevice : public RenderDevice {
 public:
  GlDevice() = default;
  ~GlDevice() override;
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  /// Loads functions and builds shaders; false with `error` set. `gles` picks the ES version line.
  bool Init(bool gles, std::string& error);
  /// Where the game's picture goes inside the drawable (pixels, origin bottom-left); the rest is black.
  void SetViewport(int drawableWidth, int drawableHeight, int x, int y, int width, int height);
  /// Sets the viewport to the largest centred rectangle of the game's portrait reference aspect (1242 x 2688)
  /// and tells the input model its size and the part of `drawableInsets` (the drawable's safe-area
  /// insets, pixels) that reaches into it; writes that rectangle to x, y, width, height.
  void SetLetterboxedViewport(int drawableWidth, int drawableHeight, int& x, int& y, int& width, int& height,
                              const ScreenInsets& drawableInsets = {});

  /// Draws the 3-D view at `scale` (0.25 to 1) of the viewport's pixels and stretches it over the viewport;
  /// the interface is drawn after it at full resolution. 1 draws straight into the window.
  void SetRenderScale(float scale);
  float RenderScale() const { return renderScale_; }

  const char* Name() const override { return "gl"; }
  void Render(const FrameData& frame) override;
  /// The game viewport of the last frame as RGBA8 rows, top row first (PNG order).
  void ReadViewport(std::vector<uint8_t>& rgba, int& width, int& height);
  /// The GL renderer string ("llvmpipe ...").
  const std::string& RendererName() const { return rendererName_; }

 private:
  struct Program {
    uint32_t id = 0;
    // Uniform locations by name, looked up once.
    int Uniform(const char* name) const;
  };
  struct MeshGpu {
    uint32_t vao = 0, vbo = 0, ibo = 0;
    uint32_t indexCount = 0;
    bool dynamic = false;
    bool used = false;
  };
  struct TextureGpu {
    uint32_t texture = 0;
    uint32_t fbo = 0, depth = 0;   // render targets only
    int width = 0, height = 0;
    bool used = false;
  };

  bool BuildProgram(Program& p, const char* vertex, const char* fragment, std::string& error,
                    const std::string& defines = {});
  Program& UiProgram(uint8_t modes);
  struct LitProgram {
    Program program;
    int viewProjection = -1, color = -1, emission = -1, opacity = -1, reddy = -1, reddyColor = -1, rim = -1,
        texture = -1, sunDirection = -1, sunColor = -1, ambientSky = -1, ambientGround = -1, cameraPosition = -1;
    uint32_t passStamp = 0;  // the pass whose camera and light it was last given
  };
  /// The lit shader built for one kind of material (bits: lit, textured, rim).
  LitProgram& Lit(int kind);
  bool PrepareSceneTarget(int width, int height);
  MeshGpu& Upload(const Mesh& mesh);
  uint32_t Bind(const Texture* texture, int unit);
  TextureGpu& TextureSlot(const Texture& texture);
  void ReleaseFreed();
  void DrawPass(const FrameData& frame, const RenderPass& pass, int x, int y, int width, int height);
  void DrawBatches(const FrameData& frame, const RenderPass& pass, size_t first, size_t last, bool transparent);
  void DrawInterface(const DrawList2D& ui);
  void DrawOverlay(Color color, float edgePixels);

  std::string versionLine_;
  std::string rendererName_;
  Program sky_, overlay_, blob_;
  LitProgram litPrograms_[8];         // by material kind; built on first use
  uint32_t passStamp_ = 0;
  Program uiPrograms_[16];            // by the set of modes a batch holds; built on first use
  // The scaled 3-D view: drawn here, then stretched into the window.
  float renderScale_ = 1;
  uint32_t sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
  int sceneWidth_ = 0, sceneHeight_ = 0;
  uint32_t emptyVao_ = 0;
  uint32_t instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;      // bytes
  std::vector<float> instanceData_;
  uint32_t uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
  size_t uiVboCapacity_ = 0, uiIboCapacity_ = 0;
  uint32_t whiteTexture_ = 0;
  std::vector<MeshGpu> meshes_;       // slot i + 1
  std::vector<uint32_t> freeMeshSlots_;
  std::vector<TextureGpu> textures_;  // slot i + 1
  std::vector<uint32_t> freeTextureSlots_;
  std::vector<uint32_t> released_;
  int drawableWidth_ = 1, drawableHeight_ = 1;
  int viewX_ = 0, viewY_ = 0, viewWidth_ = 1, viewHeight_ = 1;
  uint32_t id_ = detail::NewGpuDeviceId();  // marks the slots this device made
  bool ready_ = false;
};

}  // namespace eng
