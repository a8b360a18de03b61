// Particle systems drawn by the frame builder: one camera-facing quad per visible particle, one draw per
// system, its material or the default dots, sorted with the other transparent draws, and no allocation
// once warm.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/NullRenderer.h"
#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/render_device.h"
#include "support/AllocationCounter.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// A camera at (0, 0, -5) looking along +Z, the null device recording, and still systems filled by hand.
class RenderParticlesTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    RegisterCameraComponents();
    RegisterParticleComponents();
    Graphics::SetDevice(&device);
    Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition(vec3(0, 0, -5));
    camera = cam->AddComponent<Camera>();
  }
  void TearDown() override { Graphics::SetDevice(nullptr); }

  // A system that emits nothing by itself, holding `positions` as long-lived particles of `size`.
  ParticleSystem* Still(const char* name, const std::vector<vec3>& positions, float size = 0.5f,
                        ParticleSystem::SimulationSpace space = ParticleSystem::SimulationSpace::World) {
    Object* o = world.CreateObject(name);
    auto* system = o->AddComponent<ParticleSystem>();
    system->Stop();  // it started playing as it was added
    system->gravityModifier = 0;
    system->simulationSpace = space;
    Fill(*system, positions, size);
    return system;
  }
  static void Fill(ParticleSystem& system, const std::vector<vec3>& positions, float size) {
    std::vector<Particle> particles(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      particles[i].position = positions[i];
      particles[i].startSize = size;
      particles[i].remainingLifetime = particles[i].startLifetime = 100;
    }
    system.SetParticles(particles.data(), static_cast<int>(particles.size()));
  }
  static std::vector<const DrawItem*> ParticleItems(const RenderPass& pass) {
    std::vector<const DrawItem*> out;
    for (const DrawItem& item : pass.items)
      if (item.mesh->name == "Particles") out.push_back(&item);
    return out;
  }
  static std::shared_ptr<Material> MakeMaterial(const char* name, BlendMode blend) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->blend = blend;
    return m;
  }

  NullRenderer device;
  Camera* camera = nullptr;
};

TEST_F(RenderParticlesTest, ParticlesBecomeOneCameraFacingQuadEachExceptInvisibleOnes) {
  ParticleSystem* system = Still("Drops", {});
  const FrameData& empty = Graphics::BuildFrame(world);
  EXPECT_TRUE(ParticleItems(empty.main).empty());

  std::vector<Particle> particles(4);
  for (size_t i = 0; i < particles.size(); ++i) {
    particles[i].position = {static_cast<float>(i), 0, 0};
    particles[i].startSize = 0.5f;
    particles[i].startColor = Color32{10, 20, 30, 200};
    particles[i].remainingLifetime = particles[i].startLifetime = 100;
  }
  particles[1].startColor.a = 0;  // wiped away: not drawn
  particles[3].startSize = 0;     // nothing to see either
  system->SetParticles(particles.data(), 4);
  const FrameData& frame = Graphics::BuildFrame(world);
  std::vector<const DrawItem*> items = ParticleItems(frame.main);
  ASSERT_EQ(items.size(), 1u);
  const Mesh& mesh = *items[0]->mesh;
  EXPECT_EQ(mesh.VertexCount(), 8);
  EXPECT_EQ(mesh.TriangleCount(), 4);
  std::string why;
  EXPECT_TRUE(mesh.Validate(why)) << why;
  EXPECT_EQ(items[0]->material->name, "Particles");
  EXPECT_NE(items[0]->material->blend, BlendMode::Opaque);
  // World space quads: the item needs no model matrix, and the quads lie across the view, facing it.
  EXPECT_EQ(items[0]->model, mat4(1.0f));
  const Bounds& bounds = mesh.bounds();
  EXPECT_NEAR(bounds.min.x, -0.25f, 1e-4f);
  EXPECT_NEAR(bounds.max.x, 2.25f, 1e-4f);
  EXPECT_NEAR(bounds.min.y, -0.25f, 1e-4f);
  EXPECT_NEAR(bounds.max.z - bounds.min.z, 0.0f, 1e-4f);
  for (const vec3& n : mesh.normals) EXPECT_NEAR(glm::dot(n, vec3(0, 0, -1)), 1.0f, 1e-4f);
  EXPECT_EQ(mesh.colors[0], 10u | 20u << 8 | 30u << 16 | 200u << 24);
  EXPECT_EQ(device.FrameCount(), 0);  // BuildFrame only builds

  // Fewer particles next frame: the same arrays shrink to what is left.
  system->SetParticles(particles.data(), 1);
  const FrameData& fewer = Graphics::BuildFrame(world);
  items = ParticleItems(fewer.main);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->mesh->VertexCount(), 4);
  EXPECT_EQ(items[0]->mesh->TriangleCount(), 2);
}

TEST_F(RenderParticlesTest, QuadsTurnWithTheCameraAndLocalParticlesFollowTheirObject) {
  ParticleSystem* local = Still("Local", {vec3(0, 0, 0)}, 1.0f, ParticleSystem::SimulationSpace::Local);
  local->transform().SetPosition(vec3(3, 1, 4));
  camera->transform().SetPosition(vec3(0, 10, 4));
  camera->transform().SetEulerAngles(vec3(90, 0, 0));  // looking straight down
  const FrameData& frame = Graphics::BuildFrame(world);
  std::vector<const DrawItem*> items = ParticleItems(frame.main);
  ASSERT_EQ(items.size(), 1u);
  const Bounds& bounds = items[0]->mesh->bounds();
  EXPECT_NEAR(bounds.center().x, 3.0f, 1e-4f);
  EXPECT_NEAR(bounds.center().y, 1.0f, 1e-4f);
  EXPECT_NEAR(bounds.center().z, 4.0f, 1e-4f);
  EXPECT_NEAR(bounds.max.y - bounds.min.y, 0.0f, 1e-4f);  // flat on the ground plane, seen from above
  EXPECT_NEAR(bounds.max.x - bounds.min.x, 1.0f, 1e-4f);
  EXPECT_NEAR(bounds.max.z - bounds.min.z, 1.0f, 1e-4f);
  EXPECT_NEAR(items[0]->mesh->normals[0].y, 1.0f, 1e-4f);
}

TEST_F(RenderParticlesTest, MaterialsSortingOrderCullingAndSwitchingOffDecideWhatIsDrawn) {
  ParticleSystem* front = Still("Front", {vec3(0, 0, 0)});
  ParticleSystem* back = Still("Back", {vec3(0, 0, 5)});
  ParticleSystem* solid = Still("Solid", {vec3(1, 0, 0)});
  ParticleSystem* behind = Still("Behind", {vec3(0, 0, -20)});
  ParticleSystem* off = Still("Off", {vec3(0, 1, 0)});
  front->material = MakeMaterial("Glow", BlendMode::Additive);
  solid->material = MakeMaterial("Pebbles", BlendMode::Opaque);
  off->SetEnabled(false);

  world.Frame(kFrame);  // the device records what the frame drew
  std::vector<std::string> order;
  for (const NullRenderer::BatchRecord& b : device.Last().batches)
    if (b.mesh == "Particles") order.push_back(b.material + (b.transparent ? " blended" : " opaque"));
  // Opaque first; then far to near.
  EXPECT_EQ(order, (std::vector<std::string>{"Pebbles opaque", "Particles blended", "Glow blended"}));
  EXPECT_GE(Graphics::LastStats().culled, 1);

  // A lower sorting order draws first whatever the distance.
  front->sortingOrder = -1;
  world.Frame(kFrame);
  order.clear();
  for (const NullRenderer::BatchRecord& b : device.Last().batches)
    if (b.mesh == "Particles" && b.transparent) order.push_back(b.material);
  EXPECT_EQ(order, (std::vector<std::string>{"Glow", "Particles"}));
}

TEST_F(RenderParticlesTest, MaterialSortingOrderAndOverInterfaceAreReadFromContent) {
  const char* text = R"({"name": "Sparks", "components": [{"type": "ParticleSystem", "playOnAwake": false,
      "sortingOrder": 3, "overInterface": true, "material": {"shader": "Unlit", "blend": "Additive", "_Color": "#ff0000"}}]})";
  ContentResult r = Content::LoadTemplateText(world, text, "Sparks.json");
  for (const std::string& e : r.errors) ADD_FAILURE() << e;
  ASSERT_NE(r.root(), nullptr);
  auto* system = r.root()->GetComponent<ParticleSystem>();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->sortingOrder, 3);
  EXPECT_TRUE(system->overInterface);
  ASSERT_NE(system->material, nullptr);
  EXPECT_EQ(system->material->blend, BlendMode::Additive);
  EXPECT_EQ(system->material->shader, ShaderKind::Unlit);
  EXPECT_FLOAT_EQ(system->material->color().r, 1.0f);
  EXPECT_FLOAT_EQ(system->material->color().g, 0.0f);
}

// A system drawn over the interface leaves the 3-D pass and becomes screen squares of the interface pass
// (the GL test shows them over a dimmer): one per particle in front of the camera, larger when nearer,
// tinted by its material.
TEST_F(RenderParticlesTest, ASystemOverTheInterfaceBecomesScreenSquaresOfTheInterfacePass) {
  // The last particle is behind the camera.
  ParticleSystem* system = Still("Confetti", {vec3(0, 0, 0), vec3(0, 0, -2.5f), vec3(0, 0, -20)});
  system->overInterface = true;
  system->material = MakeMaterial("Paper", BlendMode::Transparent);
  system->material->SetColor(Color{1, 0, 0, 1});

  const FrameData& frame = Graphics::BuildFrame(world);
  EXPECT_TRUE(ParticleItems(frame.main).empty()) << "not drawn in the 3-D pass as well";
  ASSERT_EQ(frame.ui.quads, 2);
  ASSERT_EQ(frame.ui.vertices.size(), 8u);
  auto side = [&](int quad) {
    return frame.ui.vertices[quad * 4 + 2].position.x - frame.ui.vertices[quad * 4].position.x;
  };
  EXPECT_NEAR(side(1), 2 * side(0), 0.01f * side(0)) << "half the distance, twice the size";
  const vec2 centre = 0.5f * (frame.ui.vertices[0].position + frame.ui.vertices[2].position);
  EXPECT_NEAR(centre.x, 0.5f * frame.width, 0.5f);
  EXPECT_NEAR(centre.y, 0.5f * frame.height, 0.5f);
  EXPECT_EQ(frame.ui.vertices[0].color & 0xffffffu, 0x0000ffu) << "white particles tinted red (RGBA8)";
}

TEST_F(RenderParticlesTest, SteadyFramesWithLiveParticlesAllocateNothing) {
  Object* o = world.CreateObject("Fountain");
  auto* system = o->AddComponent<ParticleSystem>();
  system->rateOverTime = 200;
  system->startLifetime = 0.5f;
  system->startSize = 0.1f;
  system->maxParticles = 200;
  Still("Dust", {vec3(0, 0, 0), vec3(1, 0, 0)});
  Step(150);  // the fountain reaches its steady count and every array its largest size
  ASSERT_GT(system->particleCount(), 50);
  long before = test::AllocationCount();
  Step(30);
  EXPECT_EQ(test::AllocationCount() - before, 0);
  EXPECT_EQ(ParticleItems(Graphics::BuildFrame(world).main).size(), 2u);
}

}  // namespace
}  // namespace eng
