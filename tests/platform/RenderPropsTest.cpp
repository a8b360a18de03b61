// The household props under assets/Prefabs/Props: each loads cleanly from its recipe, stands on the floor
// at a believable size, shares one material, has a collider around its shape, and shows in a picture.
// CRADLE_PROPS_GALLERY=file.png keeps the gallery picture for a person to look at.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/sdl_gl/SdlWindow.h"
#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/HeadlessWorld.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace eng {
namespace {

struct PropCase {
  const char* name;
  float minHeight, maxHeight;  // metres
  float floorY;                // where the prop's lowest point sits (the floor tile lies below its top)
  bool lying = false;          // flat on the floor: the gallery tips it towards the camera
};

const PropCase kProps[] = {
    {"Table", 0.7f, 0.8f, 0},        {"Chair", 0.85f, 1.0f, 0},      {"Sofa", 0.75f, 0.95f, 0},
    {"Bed", 0.9f, 1.2f, 0},          {"Crib", 0.9f, 1.1f, 0},        {"Shelf", 1.4f, 1.8f, 0},
    {"Nightstand", 0.5f, 0.65f, 0},  {"Lamp", 1.4f, 1.7f, 0},        {"Rug", 0.01f, 0.04f, 0, true},
    {"Plant", 0.6f, 1.0f, 0},        {"Window", 1.2f, 1.45f, -0.04f}, {"Door", 2.0f, 2.2f, 0},
    {"Wall", 2.5f, 2.7f, 0},         {"Floor", 0.04f, 0.06f, -0.05f, true}, {"Bathtub", 0.6f, 0.85f, 0},
    {"ToyBlock", 0.11f, 0.13f, 0},   {"ToyBlockStack", 0.34f, 0.38f, 0}, {"Ball", 0.2f, 0.25f, 0},
    {"TeddyBear", 0.3f, 0.45f, 0},   {"Bottle", 0.17f, 0.22f, 0},    {"Rattle", 0.18f, 0.22f, 0},
    {"Pacifier", 0.03f, 0.06f, 0},   {"Stethoscope", 0.02f, 0.05f, 0, true}, {"Thermometer", 0.02f, 0.04f, 0, true},
    {"Syringe", 0.02f, 0.04f, 0, true},    {"Bag", 0.38f, 0.45f, 0},
};

std::string PrefabPath(const char* name) { return std::string("Prefabs/Props/") + name; }

class RenderPropsTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    RegisterPhysicsComponents();
  }
  Object* Load(const std::string& path) {
    ContentResult r = Content::InstantiateFile(world, path);
    for (const std::string& e : r.errors) ADD_FAILURE() << e;
    return r.root();
  }
};

TEST_F(RenderPropsTest, EveryPropIsCleanOnTheFloorAtItsSizeAndInsideItsCollider) {
  std::shared_ptr<Material> shared;
  for (const PropCase& c : kProps) {
    SCOPED_TRACE(c.name);
    // The recipe itself, read directly: a bad part only logs when loaded through the resources.
    std::ifstream file(Resources::Root() + "/Prefabs/Props/Meshes/" + c.name + ".mesh.json");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    ASSERT_NE(Meshes::FromRecipe(text.str(), c.name, error), nullptr) << error;
    EXPECT_EQ(error, "");

    Object* prop = Load(PrefabPath(c.name));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->name(), c.name);
    auto* renderer = prop->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->mesh, nullptr);
    const Bounds& b = renderer->mesh->bounds();
    EXPECT_NEAR(b.min.y, c.floorY, 0.006f);
    EXPECT_GE(b.max.y - c.floorY, c.minHeight);
    EXPECT_LE(b.max.y - c.floorY, c.maxHeight);
    EXPECT_NEAR(b.center().x, 0, 0.05f) << "centred on its spot";
    EXPECT_LT(renderer->mesh->VertexCount(), 4000) << "props are many in a room on a software renderer";

    if (!shared) shared = renderer->sharedMaterial();
    EXPECT_EQ(renderer->sharedMaterial(), shared) << "one material for all props: one batch";

    auto* collider = prop->GetComponent<BoxCollider>();
    ASSERT_NE(collider, nullptr);
    const vec3 lo = collider->center - collider->size * 0.5f, hi = collider->center + collider->size * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(axis);
      EXPECT_LE(lo[axis], b.min[axis] + 0.005f) << "the collider holds the whole shape";
      EXPECT_GE(hi[axis], b.max[axis] - 0.005f);
      EXPECT_LE(b.min[axis] - lo[axis], 0.03f) << "and does not stick out far";
      EXPECT_LE(hi[axis] - b.max[axis], 0.03f);
    }
  }
}

// llvmpipe JIT-compiles shaders and unloads its driver at exit: leak tracking is off around the GL part.
struct GlLeakGuard {
  GlLeakGuard() {
#if defined(__SANITIZE_ADDRESS__)
    setenv("LP_NUM_THREADS", "0", 1);
    __lsan_disable();
#endif
  }
  ~GlLeakGuard() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
};

TEST_F(RenderPropsTest, TheGalleryShowsEveryPropInItsCell) {
  GlLeakGuard leakGuard;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  auto window = std::make_unique<SdlWindow>();
  SdlWindow::Options o;
  o.offscreen = true;
  o.width = 621;
  o.height = 1344;
  std::string error;
  if (!window->Open(o, error)) GTEST_SKIP() << "no offscreen GL here: " << error;
  Graphics::SetDevice(&window->device());
  world.SetInputSource(window.get());

  const Color background{0.93f, 0.95f, 1.0f, 1};
  Object* cam = world.CreateObject("Main Camera");
  cam->transform().SetPosition(vec3(0, 0.6f, -12));
  cam->transform().SetLocalEulerAngles(vec3(3, 0, 0));
  auto* camera = cam->AddComponent<Camera>();
  camera->backgroundColor = background;
  camera->fieldOfView = 40;
  Object* sun = world.CreateObject("Sun");
  sun->transform().SetLocalEulerAngles(vec3(50, -30, 0));
  sun->AddComponent<Light>();

  // Four columns of cells one unit wide; every prop scaled to fit its cell, turned a little to show depth.
  const int columns = 4, count = static_cast<int>(std::size(kProps));
  const int rows = (count + columns - 1) / columns;
  std::vector<std::vector<vec3>> corners;
  for (int i = 0; i < count; ++i) {
    Object* prop = Load(PrefabPath(kProps[i].name));
    ASSERT_NE(prop, nullptr);
    const Bounds& b = prop->GetComponent<MeshRenderer>()->mesh->bounds();
    vec3 extent = b.max - b.min;
    float scale = 0.8f / std::max(extent.x, std::max(extent.y, extent.z));
    vec3 cell((i % columns - (columns - 1) * 0.5f) * 1.0f, ((rows - 1) * 0.5f - i / columns) * 1.12f, 0);
    prop->transform().SetLocalScale(vec3(scale));
    prop->transform().SetLocalEulerAngles(vec3(kProps[i].lying ? -60.0f : 0.0f, -25, 0));
    prop->transform().SetPosition(cell - vec3(0, 0.4f, 0));
    corners.emplace_back();
    for (int k = 0; k < 8; ++k)
      corners.back().push_back(prop->transform().TransformPoint(
          vec3(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z)));
  }
  Step();
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  window->ReadPicture(pixels, width, height);
  if (const char* keep = std::getenv("CRADLE_PROPS_GALLERY")) WritePng(keep, pixels, width, height);

  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(kProps[i].name);
    // Of the pixels inside the prop's projected box, some share is not the background: the prop was
    // drawn where it stands (a table's middle is open, so the middle pixel alone would not do).
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (const vec3& corner : corners[i]) {
      vec3 s = camera->WorldToScreenPoint(corner);
      ASSERT_GT(s.z, 0);
      x0 = std::min(x0, static_cast<int>(s.x));
      x1 = std::max(x1, static_cast<int>(s.x));
      y0 = std::min(y0, static_cast<int>(s.y));
      y1 = std::max(y1, static_cast<int>(s.y));
    }
    int inside = 0, drawn = 0;
    for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        ++inside;
        if (std::abs(p[0] - 237) + std::abs(p[1] - 242) + std::abs(p[2] - 255) > 30) ++drawn;
      }
    ASSERT_GT(inside, 100) << "the prop is big enough to see";
    EXPECT_GT(drawn, inside / 20) << drawn << " of " << inside << " pixels drawn";
  }
  Graphics::SetDevice(nullptr);
  world.SetInputSource(&pointer);
  window.reset();
  Input::SetScreenSize(1242, 2688);
}

}  // namespace
}  // namespace eng
