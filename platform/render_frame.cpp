// The render stage: collects visible renderers and particle systems into passes (culled, sorted, batched),
// the sun, sky, blob shadows, the colourise effect and the interface pass, then hands the frame to the device.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/backend/headless/NullRenderer.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/render_internal.h"

namespace eng {

namespace {

// The frame starts from a hook on Stage::Render: pre-render steps run, Build turns the world into
// plain pass data, and the device draws that data. Build makes one pass for the main camera, one
// per queued texture request whose camera and target still exist, and then the interface pass.
// Passes hold raw pointers, so the world's render state keeps particle meshes and requested
// textures alive until the device has returned. A null g_device stands for the headless renderer.
RenderDevice* g_device = nullptr;

NullRenderer& DefaultDevice() {
  static NullRenderer* device = new NullRenderer;
  return *device;
}

const Material& FallbackMaterial() {
  static const Material* m = [] {
    auto* mat = new Material;
    mat->name = "Default";
    mat->SetColor("_Color", Color{0.8f, 0.8f, 0.8f, 1});
    return mat;
  }();
  return *m;
}

struct Frustum {
  // A plane holds its inward normal in xyz and its offset in w, so a point p is inside when
  // dot(xyz, p) + w is not negative.
  vec4 planes[6];
  explicit Frustum(const mat4& m) {
    // Rows of the clip matrix combine into the six planes (left, right, bottom, top, near, far).
    vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    // Near as r3 + r2 means z >= -w, which fits the -1..1 depth range of the _NO projections
    // below.
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
    for (vec4& p : planes) {
      // Unit normals turn the plane equation into a distance in world units, which SphereVisible
      // compares with a radius. A zero normal is left as it is, to avoid dividing by zero.
      float len = glm::length(vec3(p));
      if (len > 0) p /= len;
    }
  }
  bool SphereVisible(vec3 center, float radius) const {
    for (const vec4& p : planes)
      if (glm::dot(vec3(p), center) + p.w < -radius) return false;
    return true;
  }
};

// Soft round dots that take the particles' colours: what a system without a material of its own looks like.
const Material& DefaultParticleMaterial() {
  static const Material* m = [] {
    auto* mat = new Material;
    mat->name = "Particles";
    mat->shader = ShaderKind::Unlit;
    mat->blend = BlendMode::Transparent;
    mat->doubleSided = true;
    mat->mainTexture = LoadSprite("Circle");
    return mat;
  }();
  return *m;
}

// Calls `quad(index, particle, corners)` for each particle of `system` that draws (a colour and a size):
// its quad's corners in world space, spanned by the camera's `right` and `up`, counter-clockwise from
// the bottom left. Returns the number of quads.
template <class Fn>
int ForEachParticleQuad(const ParticleSystem& system, vec3 right, vec3 up, Fn&& quad) {
  const int n = system.particleCount();
  const Particle* particles = system.liveParticles();
  const mat4 toWorld = system.simulationToWorld();
  int quads = 0;
  for (int i = 0; i < n; ++i) {
    const Particle& p = particles[i];
    if (p.startColor.a == 0 || !(p.startSize > 0)) continue;
    const vec3 centre = vec3(toWorld * vec4(p.position, 1));
    const float half = 0.5f * p.startSize;
    const vec3 r = right * half, u = up * half;
    const vec3 corners[4] = {centre - r - u, centre + r - u, centre + r + u, centre - r + u};
    quad(static_cast<size_t>(quads), p, corners);
    ++quads;
  }
  return quads;
}

// Rewrites `mesh` as one quad per visible particle of `system`, in world space, spanned by the camera's
// `right` and `up`; returns the number of quads. Arrays only grow, so once warm this allocates nothing.
int BuildParticleQuads(const ParticleSystem& system, vec3 right, vec3 up, Mesh& mesh) {
  const vec3 facing = -glm::normalize(glm::cross(right, up));  // towards the camera
  // Growing with headroom: a steady system's count wobbles by a few, which must not reallocate.
  const size_t needed = static_cast<size_t>(system.particleCount()) * 4;
  if (needed > mesh.positions.capacity()) {
    const size_t room = needed + needed / 2 + 16;
    mesh.positions.reserve(room);
    mesh.normals.reserve(room);
    mesh.colors.reserve(room);
    mesh.uvs.reserve(room);
    mesh.indices.reserve(room / 4 * 6);
  }
  mesh.positions.resize(needed);
  mesh.normals.resize(needed);
  mesh.colors.resize(needed);
  mesh.uvs.resize(needed);
  static const vec2 kCornerUvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const int quads = ForEachParticleQuad(system, right, up, [&](size_t q, const Particle& p, const vec3* corners) {
    const uint32_t colour = static_cast<uint32_t>(p.startColor.r) | static_cast<uint32_t>(p.startColor.g) << 8 |
                            static_cast<uint32_t>(p.startColor.b) << 16 | static_cast<uint32_t>(p.startColor.a) << 24;
    for (size_t k = 0; k < 4; ++k) {
      mesh.positions[q * 4 + k] = corners[k];
      mesh.uvs[q * 4 + k] = kCornerUvs[k];
      mesh.normals[q * 4 + k] = facing;
      mesh.colors[q * 4 + k] = colour;
    }
  });
  const size_t vertices = static_cast<size_t>(quads) * 4;
  mesh.positions.resize(vertices);
  mesh.normals.resize(vertices);
  mesh.colors.resize(vertices);
  mesh.uvs.resize(vertices);
  // The index pattern is the same for any count: only the quads beyond what the mesh had are written.
  const size_t indexed = mesh.indices.size() / 6;
  mesh.indices.resize(static_cast<size_t>(quads) * 6);
  for (size_t q = indexed; q < static_cast<size_t>(quads); ++q) {
    const uint32_t b = static_cast<uint32_t>(q) * 4;
    const uint32_t tri[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
    std::copy(tri, tri + 6, mesh.indices.begin() + static_cast<std::ptrdiff_t>(q) * 6);
  }
  mesh.MarkChanged();
  return quads;
}

// For a device that never reads vertices: the bounds the quads of BuildParticleQuads would have, set on
// `mesh` without writing them; returns the number of quads.
int ParticleQuadBounds(const ParticleSystem& system, vec3 right, vec3 up, Mesh& mesh) {
  Bounds bounds;
  const int quads = ForEachParticleQuad(system, right, up, [&](size_t, const Particle&, const vec3* corners) {
    for (size_t k = 0; k < 4; ++k) bounds.Encapsulate(corners[k]);
  });
  mesh.SetPendingBounds(bounds);
  return quads;
}

// Sorting by this key puts items that can share a batch side by side. From the top: one mirror
// bit, three shader bits, 28 bits of material Id, 32 of mesh Id; shader 1, material 5, mesh 9
// gives 0x1000000500000009. Shader values must stay below 8, or they reach the mirror bit. Ids
// that agree in the kept bits just cost batches, as BuildPass compares pointers.
uint64_t OpaqueKey(const DrawItem& item) {
  return (static_cast<uint64_t>(item.mirrored) << 63) | (static_cast<uint64_t>(item.material->shader) << 60) |
         ((item.material->Id() & 0x0fffffffull) << 32) | (item.mesh->Id() & 0xffffffffull);
}

mat4 Projection(const Camera& camera, float aspect, float fieldOfView) {
  float nearPlane = std::max(camera.nearClipPlane, 1e-4f);
  float farPlane = std::max(camera.farClipPlane, nearPlane + 1e-3f);
  if (camera.orthographic) {
    float h = camera.orthographicSize, w = h * aspect;
    return glm::orthoLH_NO(-w, w, -h, h, nearPlane, farPlane);
  }
  return glm::perspectiveLH_NO(glm::radians(std::clamp((fieldOfView > 0 ? fieldOfView : camera.fieldOfView), 0.01f, 179.0f)), aspect, nearPlane,
                               farPlane);
}

}  // namespace

RenderWorld& RenderOf(World& world) { return world.Module<RenderWorld>(); }

RenderWorld::RenderWorld(World& w) : world(w) {
  renderers.reserve(256);
  // The hook captures this, so the object must stay at its address and the destructor must remove
  // the hook.
  hookId = world.AddStageHook(Stage::Render, [this] { RenderStage(); });
}

RenderWorld::~RenderWorld() {
  world.RemoveStageHook(hookId);
  for (Renderer* r : renderers) r->listSlot = -1;
}

void RenderWorld::Add(Renderer& r) {
  if (r.listSlot >= 0) return;
  r.listSlot = static_cast<int32_t>(renderers.size());
  renderers.push_back(&r);
}

void RenderWorld::Remove(Renderer& r) {
  // A slot that is out of range or belongs to another renderer is just reset, so a second Remove,
  // or one on the wrong world, leaves the list alone.
  if (r.listSlot < 0 || static_cast<size_t>(r.listSlot) >= renderers.size() || renderers[r.listSlot] != &r) {
    r.listSlot = -1;
    return;
  }
  // The last entry fills the hole, so removal takes constant time but changes the order: removing
  // B from A, B, C, D leaves A, D, C.
  Renderer* last = renderers.back();
  renderers[static_cast<size_t>(r.listSlot)] = last;
  last->listSlot = r.listSlot;
  renderers.pop_back();
  // Comes last because r may itself be the last entry, whose slot was just set again above.
  r.listSlot = -1;
}

namespace {

void BuildPass(RenderWorld& rw, RenderPass& pass, Camera* camera, int width, int height, std::vector<Bounds>& receivers,
               std::vector<Bounds>& casters, float fieldOfView = 0) {
  pass.items.clear();
  pass.batches.clear();
  pass.blobs.clear();
  pass.opaqueCount = 0;
  pass.opaqueBatchCount = 0;
  pass.culled = 0;
  pass.width = width;
  pass.height = height;
  pass.hasCamera = camera != nullptr;
  pass.clearColor = camera ? camera->backgroundColor : rw.clearColor;
  if (!camera) return;

  pass.view = camera->ViewMatrix();
  pass.projection =
      Projection(*camera, static_cast<float>(width) / static_cast<float>(std::max(1, height)), fieldOfView);
  pass.viewProjection = pass.projection * pass.view;
  pass.cameraPosition = camera->transform().position();
  vec3 forward = camera->transform().forward();
  Frustum frustum(pass.viewProjection);

  receivers.clear();
  casters.clear();
  // Opaque items first, transparent ones after, in one list.
  size_t transparentStart = 0;
  for (int phase = 0; phase < 2; ++phase) {
    for (Renderer* r : rw.renderers) {
      const Material* material = r->DrawMaterial() ? r->DrawMaterial() : &FallbackMaterial();
      bool transparent = material->blend != BlendMode::Opaque;
      if (transparent != (phase == 1)) continue;
      const Mesh* mesh = r->PrepareDrawMesh();
      if (!mesh || mesh->indices.empty()) continue;
      const mat4& model = r->transform().localToWorld();
      Bounds world = mesh->bounds().Transformed(model);
      if (r->receiveShadow) receivers.push_back(world);
      if (!frustum.SphereVisible(world.center(), glm::length(world.extents()))) {
        ++pass.culled;
        continue;
      }
      if (r->castShadow) casters.push_back(world);
      DrawItem item;
      item.mesh = mesh;
      item.material = material;
      item.model = model;
      glm::mat3 linear(model);
      item.normalMatrix = glm::transpose(glm::inverse(linear));
      item.mirrored = glm::determinant(linear) < 0;
      item.depth = glm::dot(world.center() - pass.cameraPosition, forward);
      item.sortKey = transparent ? static_cast<uint64_t>(static_cast<uint32_t>(r->sortingOrder) ^ 0x80000000u)
                                 : OpaqueKey(item);
      pass.items.push_back(item);
    }
    // Particle systems: built in world space facing this pass's camera, so the model matrix is the identity.
    if (ParticleWorld* particles = rw.world.FindModule<ParticleWorld>()) {
      for (ParticleSystem* system : particles->systems()) {
        if (!system || system->particleCount() == 0 || system->overInterface) continue;
        const Material* material = system->material ? system->material.get() : &DefaultParticleMaterial();
        bool transparent = material->blend != BlendMode::Opaque;
        if (transparent != (phase == 1)) continue;
        if (rw.particleMeshesUsed == rw.particleMeshes.size()) rw.AddParticleMesh();
        Mesh& mesh = *rw.particleMeshes[rw.particleMeshesUsed];
        const vec3 right = camera->transform().right(), up = camera->transform().up();
        if ((rw.meshesRead ? BuildParticleQuads(*system, right, up, mesh) : ParticleQuadBounds(*system, right, up, mesh)) == 0)
          continue;
        ++rw.particleMeshesUsed;
        const Bounds& world = mesh.bounds();
        if (!frustum.SphereVisible(world.center(), glm::length(world.extents()))) {
          ++pass.culled;
          continue;
        }
        DrawItem item;
        item.mesh = &mesh;
        item.material = material;
        item.depth = glm::dot(world.center() - pass.cameraPosition, forward);
        item.sortKey = transparent ? static_cast<uint64_t>(static_cast<uint32_t>(system->sortingOrder) ^ 0x80000000u)
                                   : OpaqueKey(item);
        pass.items.push_back(item);
      }
    }
    if (phase == 0) transparentStart = pass.items.size();
  }
  pass.opaqueCount = transparentStart;
  // Opaque: roughly near to far, so the depth test rejects hidden pixels before they are shaded (a
  // software rasteriser's cost is per shaded pixel); within a band of distance (each about 1.4 times the
  // last) by material and mesh, so repeated props still draw as one instanced batch.
  auto band = [](float depth) { return static_cast<int>(std::floor(2.0f * std::log2(std::max(depth, 0.25f)))); };
  std::sort(pass.items.begin(), pass.items.begin() + static_cast<std::ptrdiff_t>(transparentStart),
            [&band](const DrawItem& a, const DrawItem& b) {
              int bandA = band(a.depth), bandB = band(b.depth);
              if (bandA != bandB) return bandA < bandB;
              if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
              return a.depth < b.depth;
            });
  // Transparent: by queue, then sorting order, then far to near (std::sort: stable_sort would allocate).
  std::sort(pass.items.begin() + static_cast<std::ptrdiff_t>(transparentStart), pass.items.end(),
            [](const DrawItem& a, const DrawItem& b) {
              if (a.material->renderQueue != b.material->renderQueue)
                return a.material->renderQueue < b.material->renderQueue;
              if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
              if (a.depth != b.depth) return a.depth > b.depth;
              return a.material->Id() < b.material->Id();
            });

  for (size_t i = 0; i < pass.items.size(); ++i) {
    const DrawItem& item = pass.items[i];
    bool startsBatch = pass.batches.empty() || i == transparentStart || pass.batches.back().mesh != item.mesh ||
                       pass.batches.back().material != item.material || pass.batches.back().mirrored != item.mirrored;
    if (startsBatch) {
      if (i == transparentStart) pass.opaqueBatchCount = pass.batches.size();
      pass.batches.push_back(DrawBatch{static_cast<uint32_t>(i), 0, item.mesh, item.material, item.mirrored});
    }
    ++pass.batches.back().count;
  }
  if (transparentStart == pass.items.size()) pass.opaqueBatchCount = pass.batches.size();

  // Contact blobs: each caster darkens the highest receiver top under its centre.
  for (const Bounds& bounds : casters) {
    vec3 c = bounds.center();
    float bottom = bounds.min.y;
    float ground = -1e30f;
    for (const Bounds& r : receivers) {
      if (c.x < r.min.x || c.x > r.max.x || c.z < r.min.z || c.z > r.max.z) continue;
      if (r.max.y > bottom + 0.05f) continue;
      ground = std::max(ground, r.max.y);
    }
    if (ground < -1e29f) continue;
    vec3 ext = bounds.extents();
    vec2 radius(std::max(ext.x, 0.02f) * 1.15f, std::max(ext.z, 0.02f) * 1.15f);
    float height = std::max(0.0f, bottom - ground);
    float fade = 1.0f - std::clamp(height / (2.5f * std::max(radius.x, radius.y) + 0.01f), 0.0f, 1.0f);
    if (fade <= 0) continue;
    pass.blobs.push_back(BlobShadow{vec3(c.x, ground, c.z), radius, rw.shadowStrength * fade});
  }
}

void CountPass(const RenderPass& pass, FrameStats& stats) {
  const Material* last = nullptr;
  for (const DrawBatch& b : pass.batches) {
    ++stats.drawCalls;
    stats.instances += static_cast<int>(b.count);
    stats.triangles += static_cast<int>(b.count) * b.mesh->TriangleCount();
    if (b.material != last) ++stats.materialChanges;
    last = b.material;
  }
  stats.culled += pass.culled;
  stats.blobs += static_cast<int>(pass.blobs.size());
}

}  // namespace

void RenderWorld::AddParticleMesh() {
  particleMeshes.push_back(std::make_unique<Mesh>());
  particleMeshes.back()->name = "Particles";
}

void RenderWorld::Build() {
  // Skinned renderers count their updates into stats while the passes are built.
  stats = FrameStats{};
  particleMeshesUsed = 0;
  // A mesh for each particle system is made in the frame the systems arrive (a load), not in the frame
  // the first puff shows.
  if (ParticleWorld* particles = world.FindModule<ParticleWorld>())
    while (particleMeshes.size() < particles->systems().size()) AddParticleMesh();

  int width = Input::ScreenWidth(), height = Input::ScreenHeight();
  frame.width = width;
  frame.height = height;

  Light* sun = nullptr;
  for (Light* l : lights)
    if (l->IsActiveAndEnabled()) {
      sun = l;
      break;
    }
  if (sun) {
    frame.sunDirection = -sun->transform().forward();
    frame.sunColor = Color{sun->color.r * sun->intensity, sun->color.g * sun->intensity, sun->color.b * sun->intensity, 1};
  } else {
    frame.sunDirection = glm::normalize(vec3(0.35f, 0.8f, -0.5f));
    frame.sunColor = Color{0.9f, 0.87f, 0.82f, 1};
  }
  frame.ambientSky = ambientSky;
  frame.ambientGround = ambientGround;
  frame.sky = skybox && skybox->shader == ShaderKind::Sky ? skybox.get() : nullptr;

  Camera* camera = Camera::Main(world);
  if (mainPassWanted) {
    BuildPass(*this, frame.main, camera, width, height, receiverScratch, casterScratch);
    CountPass(frame.main, stats);
  } else {
    frame.main.items.clear();
    frame.main.opaqueCount = 0;
    frame.main.batches.clear();
    frame.main.opaqueBatchCount = 0;
    frame.main.blobs.clear();
  }

  inFlight.clear();
  frame.offscreenCount = 0;
  for (TextureRequest& req : requests) {
    Camera* cam = req.camera.Get();
    if (!cam || !req.target) continue;
    if (frame.offscreen.size() <= frame.offscreenCount) frame.offscreen.emplace_back();
    RenderPass& pass = frame.offscreen[frame.offscreenCount++];
    BuildPass(*this, pass, cam, req.target->width(), req.target->height(), receiverScratch, casterScratch,
              req.fieldOfView);
    pass.target = req.target.get();
    CountPass(pass, stats);
    inFlight.push_back(req.target);
  }
  lastTargets.clear();
  for (const std::shared_ptr<RenderTexture>& target : inFlight) lastTargets.push_back(target.get());
  requests.clear();
  frame.main.target = nullptr;

  frame.colouriseOn = false;
  if (camera)
    if (Colourise* fx = camera->object().GetComponent<Colourise>(); fx && fx->IsActiveAndEnabled()) {
      frame.colouriseOn = true;
      frame.colourise = fx->color();
    }

  // The interface's triangles are for a device that draws them.
  if (meshesRead) BuildInterfacePass(world, frame.main, frame.ui);
  else frame.ui.Clear();
  frame.edgeGlow = Haptics::EdgeGlow(Time::UnscaledTime());
  stats.uiQuads = frame.ui.quads;
  stats.uiBatches = static_cast<int>(frame.ui.batches.size());
}

void RenderWorld::RenderStage() {
  for (size_t i = 0; i < preRender.size(); ++i) preRender[i].fn();
  RenderDevice& device = Graphics::Device();
  meshesRead = device.ReadsMeshes();
  mainPassWanted = device.WantsMainPass();
  Build();
  meshesRead = true;  // a frame built outside the render stage is for someone who reads it
  mainPassWanted = true;
  device.Render(frame);
  inFlight.clear();
}

// ---- facade ---------------------------------------------------------------------------------------

RenderDevice& Graphics::Device() { return g_device ? *g_device : DefaultDevice(); }

// The device is not owned: the caller must keep it alive while it is set. Null brings the headless
// renderer back.
void Graphics::SetDevice(RenderDevice* device) { g_device = device; }

void Graphics::SetNullDeviceUninspected(bool uninspected) { DefaultDevice().SetWantsMainPass(!uninspected); }

void Graphics::RenderToTexture(Camera& camera, std::shared_ptr<RenderTexture> target, float fieldOfView) {
  if (!target) {
    ENG_LOG_WARN("Graphics::RenderToTexture: no target texture for camera %s", camera.object().name().c_str());
    return;
  }
  TrackTexture(target);
  RenderOf(camera.world()).requests.push_back({Ref<Camera>(&camera), std::move(target), fieldOfView});
}

bool Graphics::NewTextureRenderAsked(World& world) {
  RenderWorld* rw = world.FindModule<RenderWorld>();
  if (!rw) return false;
  for (const RenderWorld::TextureRequest& req : rw->requests)
    if (std::find(rw->lastTargets.begin(), rw->lastTargets.end(), req.target.get()) == rw->lastTargets.end()) return true;
  return false;
}

const FrameStats& Graphics::LastStats() {
  static const FrameStats empty;
  World* w = World::CurrentOrNull();
  if (!w) return empty;
  RenderWorld* rw = w->FindModule<RenderWorld>();
  return rw ? rw->stats : empty;
}

void Graphics::Attach(World& world) { RenderOf(world); }

// Builds without running pre-render steps or a device; queued texture requests are used up all the
// same.
const FrameData& Graphics::BuildFrame(World& world) {
  RenderWorld& rw = RenderOf(world);
  rw.Build();
  return rw.frame;
}

int AddPreRenderStep(World& world, std::function<void()> step) {
  RenderWorld& rw = RenderOf(world);
  // Ids count up from 1 and are not reused, so an old id cannot remove a later step.
  int id = rw.nextStepId++;
  rw.preRender.push_back({id, std::move(step)});
  return id;
}

void RemovePreRenderStep(World& world, int id) {
  // Looks the state up without creating it; an unknown id removes nothing.
  RenderWorld* rw = world.FindModule<RenderWorld>();
  if (!rw) return;
  rw->preRender.erase(std::remove_if(rw->preRender.begin(), rw->preRender.end(),
                                     [id](const RenderWorld::PreRenderStep& s) { return s.id == id; }),
                      rw->preRender.end());
}

}  // namespace eng
