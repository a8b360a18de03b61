// The renderer: materials with named properties, mesh and skinned-mesh renderers, particle systems as
// camera-facing quads, one sun plus ambient light, the sky, blob contact shadows, render textures, the
// full-screen colourise effect and the interface pass. Each frame the render stage collects what the main
// camera sees into a FrameData, sorted and batched by material, and hands it to the active RenderDevice
// (platform/render_device.h): the GL backend, or the null device that records.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/mesh.h"

namespace eng {

class Camera;
class World;
class RenderDevice;
struct FrameData;

// ---- materials ------------------------------------------------------------------------------------

/// The same id for the same property name, for the life of the process ("_Color", "_Opacity" ...).
int PropertyId(std::string_view name);
/// The name of an id from PropertyId ("" for unknown ids).
const std::string& PropertyName(int id);

/// Which built-in shader draws a material.
enum class ShaderKind { Lit, Unlit, Sky };
ENG_ENUM_NAMES(ShaderKind, Lit, Unlit, Sky)
/// How a material's pixels combine with what is behind them.
enum class BlendMode { Opaque, Transparent, Additive };
ENG_ENUM_NAMES(BlendMode, Opaque, Transparent, Additive)

class Texture;

/// The values the built-in shaders read, resolved from the named properties once per change.
struct MaterialParams {
  Color color{1, 1, 1, 1};           ///< "_Color": multiplies the vertex colours
  Color emission{0, 0, 0, 1};        ///< "_EmissionColor": added unlit
  float opacity = 1;                 ///< "_Opacity": multiplies alpha (glows and highlights)
  float reddy = 0;                   ///< "_Reddy": 0..1 flush towards "_ReddyColor"
  Color reddyColor{0.93f, 0.3f, 0.3f, 1};
  float rim = 0.15f;                 ///< "_Rim": soft light on silhouettes
  Color skyTop{0.45f, 0.62f, 0.95f, 1};      ///< "_TopColor" (sky)
  Color skyHorizon{0.85f, 0.9f, 1.0f, 1};    ///< "_HorizonColor" (sky)
  Color skyBottom{0.55f, 0.55f, 0.6f, 1};    ///< "_BottomColor" (sky)
  float skyExponent = 1.0f;                  ///< "_Exponent": how fast the sky turns from horizon to top
};

/// A shader choice plus named colour and float properties. Shared by every renderer that uses it;
/// Renderer::material() gives one renderer a copy of its own.
class Material {
 public:
  Material();
  ~Material();
  /// A copy with a new id (properties, shader, texture shared).
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

  std::string name;                      ///< for logs and draw records
  std::string path;                      ///< resource path when loaded from a file, else ""
  ShaderKind shader = ShaderKind::Lit;
  BlendMode blend = BlendMode::Opaque;
  bool doubleSided = false;
  int renderQueue = 0;                   ///< draws with a lower queue first among transparent materials
  std::shared_ptr<Texture> mainTexture;  ///< multiplies the colour when set (uvs of the mesh)

  /// Sets a colour property (made when missing).
  void SetColor(std::string_view property, Color value);
  void SetColor(int propertyId, Color value);
  /// A colour property, or white when missing.
  Color GetColor(std::string_view property) const;
  Color GetColor(int propertyId) const;
  /// Sets a float property (made when missing); non-finite values are refused with a log line.
  void SetFloat(std::string_view property, float value);
  void SetFloat(int propertyId, float value);
  /// A float property, or 0 when missing.
  float GetFloat(std::string_view property) const;
  float GetFloat(int propertyId) const;
  /// True when a colour or float property of this name is set.
  bool HasProperty(std::string_view property) const;
  /// "_Color" shortcuts.
  Color color() const { return GetColor(kColorId()); }
  void SetColor(Color value) { SetColor(kColorId(), value); }

  /// Process-unique id (never reused).
  uint64_t Id() const { return id_; }
  /// Grows with every change.
  uint32_t Version() const { return version_; }
  /// Shader inputs for the current properties.
  const MaterialParams& params() const;
  /// Bumps the version after changing the public fields directly.
  void MarkChanged() { ++version_; }

  /// Reads {"shader": "Lit", "blend": "Opaque", "doubleSided": false, "_Color": "#ffcc99", "_Opacity": 1}:
  /// every other key that starts with '_' is a property (a number, a colour array or "#hex").
  /// Errors go to `context` with the pointer `at`; what can be read is kept.
  static std::shared_ptr<Material> FromJson(const Json& json, FieldContext& context, const std::string& at);
  /// The properties as FromJson reads them.
  Json ToJson() const;

 private:
  static int kColorId();
  struct ColorProp {
    int id;
    Color value;
  };
  struct FloatProp {
    int id;
    float value;
  };
  std::vector<ColorProp> colors_;
  std::vector<FloatProp> floats_;
  uint64_t id_;
  uint32_t version_ = 1;
  mutable uint32_t paramsVersion_ = 0;
  mutable MaterialParams params_;
};

// ---- textures -------------------------------------------------------------------------------------

enum class TextureFormat { RGBA8, R8 };

/// Pixels on the CPU (rows bottom first), uploaded by the backend when the version changes.
class Texture {
 public:
  Texture(int width, int height, TextureFormat format = TextureFormat::RGBA8, std::string name = "");
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::string name;
  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool linearFilter = true;               ///< false: nearest pixels
  /// Bytes per pixel times width times height; rows bottom first.
  std::vector<uint8_t> pixels;
  /// Call after editing pixels.
  void MarkChanged() { ++version_; }
  uint32_t Version() const { return version_; }
  /// Handle for RawImage::texture and Graphics::FindTexture (never 0, never reused).
  uint32_t Handle() const { return handle_; }
  /// True for render targets: the backend owns the pixels and fills `pixels` after each render.
  virtual bool IsRenderTarget() const { return false; }
  /// The backend's copy (renderer internal).
  const GpuSlot& gpu() const { return gpu_; }

 protected:
  int width_, height_;
  TextureFormat format_;
  uint32_t version_ = 1;
  uint32_t handle_;
  GpuSlot gpu_;
};

/// An image a camera renders into (photos): RGBA8 colour plus a depth buffer.
class RenderTexture : public Texture {
 public:
  /// Sizes are clamped to 1..4096; depthBits is 0, 16 or 24.
  RenderTexture(int width, int height, int depthBits = 24, std::string name = "");
  bool IsRenderTarget() const override { return true; }
  int depthBits() const { return depthBits_; }
  /// Number of renders into it so far.
  int RenderCount() const { return renderCount_; }
  /// The RGBA8 pixels of the last render (rows bottom first); all zero before the first.
  const std::vector<uint8_t>& ReadPixels();
  /// Called by the device once it has rendered and read back (renderer internal).
  void NoteRendered() {
    ++renderCount_;
    plainPending_ = false;
  }
  /// Called by a device that draws nothing: the last render shows only `rgba`, written into the pixels
  /// when they are read (renderer internal; a photo taken every frame costs nothing until looked at).
  void NoteRenderedPlain(uint32_t rgba);

 private:
  int depthBits_;
  int renderCount_ = 0;
  bool plainPending_ = false;
  uint32_t plainColor_ = 0;
};

// ---- renderers ------------------------------------------------------------------------------------

/// Base of everything drawn in 3-D: one material, shadow flags, and registration with the frame.
/// Switching the component off hides it.
class Renderer : public Component {
 public:
  bool castShadow = false;      ///< draws a soft contact blob on the receiver below it
  bool receiveShadow = false;   ///< floors and tables: blobs of casters above land on its top
  int32_t sortingOrder = 0;     ///< transparent draws: lower first

  /// The material shared with every other user of it (a file's material, or the prefab's inline one).
  const std::shared_ptr<Material>& sharedMaterial() const { return sharedMaterial_; }
  /// Replaces the shared material (drops this renderer's own copy).
  void SetSharedMaterial(std::shared_ptr<Material> material);
  /// This renderer's own material: a copy of the shared one made on first use, then drawn instead of it.
  /// Changing it changes nobody else.
  Material& material();
  /// The material drawn now (own copy, else shared), or null.
  const Material* DrawMaterial() const { return sharedMaterial_.get(); }
  /// World-space bounds of what it draws (invalid when it draws nothing).
  virtual Bounds WorldBounds() = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& f) override;

  /// The mesh to draw this frame (skinned renderers update theirs here); null for nothing (internal).
  virtual const Mesh* PrepareDrawMesh() = 0;
  /// Slot in the world's renderer list (internal).
  int32_t listSlot = -1;

 protected:
  std::shared_ptr<Material> sharedMaterial_;
  bool ownsMaterial_ = false;
};

/// Draws one mesh with one material at its transform.
class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mesh;   ///< null draws nothing

  void SetMesh(std::shared_ptr<Mesh> m);
  Bounds WorldBounds() override;
  const Mesh* PrepareDrawMesh() override { return mesh.get(); }
  void Reflect(Fields& f) override;
};

/// A mesh moved by bones and blend shapes, skinned on the CPU when either changed.
/// Blend-shape weights run 0 to 100 (values outside are allowed and extrapolate).
class SkinnedMeshRenderer : public Renderer {
 public:
  /// Bones by the mesh's bone order; when empty they are bound by the mesh's bone names below rootBone
  /// (or below the top of this hierarchy).
  std::vector<Ref<Object>> bones;
  Ref<Object> rootBone;

  /// The source mesh (shared).
  const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
  /// Replaces the source mesh; weights of shapes with the same index are kept.
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  /// Number of blend shapes of the mesh.
  int BlendShapeCount() const;
  /// Weight of shape `index` (0 for an unknown index).
  float GetBlendShapeWeight(int index) const;
  /// Sets shape `index` (any finite value; an unknown index is ignored with a log line).
  void SetBlendShapeWeight(int index, float weight);
  /// The current shape (bones and blend shapes) in this renderer's local space.
  void BakeMesh(BakedMesh& out);

  Bounds WorldBounds() override;
  const Mesh* PrepareDrawMesh() override;
  void Reflect(Fields& f) override;

 private:
  bool BindBones();
  void ComputeBoneMatrices(std::vector<mat4>& out);
  void Skin(const std::vector<mat4>& boneMatrices, std::vector<vec3>& positions, std::vector<vec3>& normals) const;
  void CopyMeshAttributes();
  Bounds PendingBounds();

  std::shared_ptr<Mesh> sharedMesh_;
  std::vector<float> weights_;
  std::vector<Ref<Object>> bound_;       // bones in use (explicit or found by name)
  uint64_t boundMeshId_ = 0;
  Mesh skinned_;                          // the shape drawn
  std::vector<mat4> boneScratch_, lastBones_;
  std::vector<float> lastWeights_;
  uint64_t lastMeshId_ = 0;
  uint32_t lastMeshVersion_ = 0;
  uint64_t attributesMeshId_ = 0;         // mesh whose colours, uvs and indices skinned_ holds
  uint32_t attributesVersion_ = 0;
  bool boundsPending_ = false;            // skinned_ has bones-only bounds, its vertices are older
  // Unskinned bounds of each bone's vertices (last: vertices no bone moves), blend shapes included up
  // to `boneBoundsReach_` times their full weight.
  std::vector<Bounds> boneBounds_;
  uint64_t boneBoundsMeshId_ = 0;
  uint32_t boneBoundsVersion_ = 0;
  float boneBoundsReach_ = 0;
  bool warnedBones_ = false;
};

/// Picks one of several appearances of a character by index: each part names a skinned renderer and
/// its mesh for every appearance.
class MeshVariants : public Component {
 public:
  struct Part {
    Ref<SkinnedMeshRenderer> target;
    std::vector<std::shared_ptr<Mesh>> meshes;  ///< one per appearance
    void Reflect(Fields& f) {
      f("target", target);
      f("meshes", meshes);
    }
  };
  std::vector<Part> parts;
  int32_t index = 0;               ///< applied when it starts and by Select

  /// Shows appearance `i` (wrapped into each part's range); parts without a target or meshes are skipped.
  void Select(int i);
  void Start() override { Select(index); }
  void Reflect(Fields& f) override;
};

/// The sun: a directional light shining along its transform's forward.
class Light : public Component {
 public:
  Color color{1.0f, 0.97f, 0.92f, 1};
  float intensity = 1.0f;

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& f) override;
};

/// The full-screen colourise effect of the main camera: mixes the picture towards the colour by its
/// alpha (fades). The colour is one process-wide value stored as 8-bit channels, so it survives scene
/// loads and every Colourise shows the same; the component's switch turns the effect on and off.
class Colourise : public Component {
 public:
  /// The colour, each channel n / 255.
  Color color() const;
  /// Stores the colour: each channel clamped to 0..1 and rounded to the nearest of 256 steps, halves to even.
  void SetColor(Color value);
  /// The stored channels.
  static void GetColor32(uint8_t rgba[4]);

  void Reflect(Fields& f) override;
};

/// A scene's lighting as content: applies its sky, ambient light and shadow strength to RenderSettings
/// when enabled (the level code may change them later).
class SceneLighting : public Component {
 public:
  std::shared_ptr<Material> skybox;          ///< null keeps the current sky
  Color ambientSky{0.5f, 0.5f, 0.58f, 1};
  Color ambientGround{0.34f, 0.3f, 0.33f, 1};
  float shadowStrength = 0.35f;

  void OnEnable() override;
  void Reflect(Fields& f) override;
};

/// Scene-wide look, per world: sky, ambient light, shadow strength, background without a sky.
class RenderSettings {
 public:
  /// The sky material (a Sky shader; null draws the clear colour).
  static void SetSkybox(std::shared_ptr<Material> sky);
  static std::shared_ptr<Material> Skybox();
  /// Ambient light from above and from below (blended by the surface's facing).
  static void SetAmbient(Color sky, Color ground);
  static Color AmbientSky();
  static Color AmbientGround();
  /// Darkness of contact blobs, 0..1.
  static void SetShadowStrength(float strength);
  static float ShadowStrength();
  /// Background when there is no sky.
  static void SetClearColor(Color c);
  static Color ClearColor();
};

/// Counts of the last frame (main pass plus render textures).
struct FrameStats {
  int drawCalls = 0;        ///< instanced calls for 3-D batches
  int instances = 0;        ///< items drawn
  int triangles = 0;
  int materialChanges = 0;
  int culled = 0;
  int skinnedUpdates = 0;   ///< skinned renderers re-skinned this frame
  int blobs = 0;
  int uiQuads = 0;
  int uiBatches = 0;
};

/// The renderer's facade.
class Graphics {
 public:
  /// The device frames go to (the null device unless a backend set one).
  static RenderDevice& Device();
  /// Sets the device (null: back to the null device). The caller keeps it alive while it is set.
  static void SetDevice(RenderDevice* device);
  /// For a run whose frames nobody inspects (headless play, autoplay, the story benchmark): the null
  /// device then gets no main pass, which is most of a frame's render work. Render-texture passes are
  /// still built, since what they fill is read later. Off by default: tests read the null device's record.
  static void SetNullDeviceUninspected(bool uninspected);
  /// Renders `camera`'s view into `target` during this frame's render stage (once); its pixels can be
  /// read from the end of this frame. `fieldOfView` (vertical, degrees) replaces the camera's for this
  /// picture only; 0 keeps it.
  static void RenderToTexture(Camera& camera, std::shared_ptr<RenderTexture> target, float fieldOfView = 0);
  /// True when this frame of `world` (not drawn yet) asks for a render into a texture that the frame
  /// before did not: a photo, rather than a live view rendered every frame.
  static bool NewTextureRenderAsked(World& world);
  /// Counts of the last rendered frame.
  static const FrameStats& LastStats();
  /// A live texture by handle (RawImage::texture), or null.
  static std::shared_ptr<Texture> FindTexture(uint32_t handle);
  /// Keeps a texture findable by handle while it lives (render textures and loaded images are).
  static void TrackTexture(const std::shared_ptr<Texture>& texture);
  /// Makes `world` render every frame, also before anything 3-D exists (interface-only scenes).
  static void Attach(World& world);
  /// Builds a frame of `world` for the screen (Input's screen size) without drawing it (tests, benchmarks).
  static const FrameData& BuildFrame(World& world);
};

/// Size in pixels of UTF-8 text at `pixelHeight` (DejaVu Sans, or Bold), wrapped at `maxWidth` when `wrap`.
vec2 MeasureText(std::string_view text, float pixelHeight, bool bold = false, bool wrap = false, float maxWidth = 0);
/// The picture for Image::sprite: built in ("Circle", "Ring", "Square", "RoundedSquare", "Heart", "Star",
/// "Check", "Cross", "Play"; white, tinted by the image colour) or the file "Sprites/<name>.png"; null when neither.
std::shared_ptr<Texture> LoadSprite(std::string_view name);

/// Runs `step` in the render stage before the frame is built (camera brains); returns an id.
int AddPreRenderStep(World& world, std::function<void()> step);
/// Removes a pre-render step.
void RemovePreRenderStep(World& world, int id);

/// Registers the component types of the renderer, cameras, audio and haptics, and the loaders of
/// materials (".mat.json"), meshes (".mesh.json"), images (".png"), sounds (".wav") and mixer groups.
void RegisterRenderComponents();


// Content fields: a mesh is a built-in shape name ("Sphere"), {"shape": "Sphere", "segments": [8, 10]},
// or a recipe path ("Prefabs/Meshes/Mom"); a material is a file path ("Materials/Skin") or an inline
// object as Material::FromJson reads it.
void ReadField(FieldContext& c, const Json& j, std::shared_ptr<Mesh>& v, const std::string& at);
Json WriteField(FieldContext& c, const std::shared_ptr<Mesh>& v);
void ReadField(FieldContext& c, const Json& j, std::shared_ptr<Material>& v, const std::string& at);
Json WriteField(FieldContext& c, const std::shared_ptr<Material>& v);

}  // namespace eng
