// CPU cost of building and submitting a frame of 500 drawn objects (some turning, so their matrices change)
// plus a full interface (panels, filled bars, sprites, labels), on the null device (asked for the CPU
// work a drawing device needs) and on the GL device offscreen, with and without six fountains of
// particles, against the 60 fps frame they must fit in (and the particles against the same frame without
// them). "allocs_per_frame" counts heap allocations in the timed frames: a warm frame should make none.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "platform/backend/headless/NullRenderer.h"
#include "platform/backend/sdl_gl/SdlWindow.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/AllocationCounter.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kObjects = 500;

eng::Object* MakeCamera(eng::World& world) {
  eng::Object* cam = world.CreateObject("Main Camera");
  cam->transform().SetPosition(eng::vec3(0, 6, -22));
  cam->transform().SetEulerAngles(eng::vec3(15, 0, 0));
  cam->AddComponent<eng::Camera>();
  return cam;
}

// 500 props over a floor: five shapes, ten shared materials, every tenth one turning.
void MakeScene(eng::World& world, std::vector<eng::Transform*>& turning) {
  std::vector<std::shared_ptr<eng::Material>> materials;
  for (int i = 0; i < 10; ++i) {
    auto m = std::make_shared<eng::Material>();
    char name[16];
    std::snprintf(name, sizeof name, "M%d", i);
    m->name = std::string(name);
    m->SetColor(eng::Color{0.5f + 0.05f * i, 0.6f, 0.8f - 0.05f * i, 1});
    materials.push_back(m);
  }
  std::shared_ptr<eng::Mesh> meshes[] = {eng::Meshes::Box(), eng::Meshes::Sphere(8, 10), eng::Meshes::Capsule(6, 10),
                                         eng::Meshes::Cylinder(10), eng::Meshes::RoundedBox(0.2f, 2)};
  eng::Object* floor = world.CreateObject("Floor");
  floor->transform().SetLocalScale(eng::vec3(40, 0.2f, 40));
  auto* fr = floor->AddComponent<eng::MeshRenderer>();
  fr->mesh = eng::Meshes::Box();
  fr->receiveShadow = true;
  fr->SetSharedMaterial(materials[0]);
  for (int i = 0; i < kObjects - 1; ++i) {
    eng::Object* o = world.CreateObject("Prop");
    o->transform().SetPosition(eng::vec3((i % 25) - 12.0f, 0.6f, (i / 25) - 5.0f));
    o->transform().SetLocalScale(eng::vec3(0.6f));
    auto* r = o->AddComponent<eng::MeshRenderer>();
    r->mesh = meshes[i % 5];
    r->SetSharedMaterial(materials[static_cast<size_t>(i % 10)]);
    r->castShadow = i % 4 == 0;
    if (i % 10 == 0) turning.push_back(&o->transform());
  }
}

// Six fountains of about 120 live particles each, drawn as camera-facing quads rebuilt every frame.
void MakeFountains(eng::World& world) {
  for (int i = 0; i < 6; ++i) {
    eng::Object* o = world.CreateObject("Fountain");
    o->transform().SetPosition(eng::vec3(-10.0f + 4.0f * i, 1, 0));
    o->transform().SetEulerAngles(eng::vec3(-90, 0, 0));
    auto* system = o->AddComponent<eng::ParticleSystem>();
    system->rateOverTime = 120;
    system->startLifetime = 1;
    system->startSpeed = 3;
    system->startSize = 0.15f;
    system->gravityModifier = 0.5f;
    system->maxParticles = 200;
    system->simulationSpace = eng::ParticleSystem::SimulationSpace::World;
  }
}

// A result screen's worth of interface: panels, buttons, a filled bar, a dial, sprites and labels.
void MakeInterface(eng::World& world) {
  eng::Object* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>();
  auto widget = [&](const char* name, eng::vec2 center, eng::vec2 size) {
    eng::Object* o = world.CreateObject(name, &canvas->transform());
    auto* rt = o->AddComponent<eng::RectTransform>();
    rt->SetAnchors(eng::vec2(0), eng::vec2(0));
    rt->anchoredPosition = center;
    rt->sizeDelta = size;
    return o;
  };
  for (int i = 0; i < 12; ++i) {
    auto* panel = widget("Panel", eng::vec2(621, 300 + 180 * i), eng::vec2(1000, 150))->AddComponent<eng::Image>();
    panel->cornerRadius = 40;
    panel->color = eng::Color{1, 1, 1, 0.8f};
    auto* label = widget("Label", eng::vec2(621, 300 + 180 * i), eng::vec2(900, 120))->AddComponent<eng::Text>();
    label->text = "Level " + std::to_string(i + 1) + " complete!";
    label->fontSize = 70;
    label->outlineColor = eng::Color{0.3f, 0.1f, 0.4f, 1};
    label->outlineWidth = 4;
  }
  for (int i = 0; i < 8; ++i) {
    auto* icon = widget("Icon", eng::vec2(150 + 135 * i, 2500), eng::vec2(120, 120))->AddComponent<eng::Image>();
    icon->sprite = i % 2 ? "Star" : "Heart";
    auto* button = widget("Button", eng::vec2(150 + 135 * i, 2350), eng::vec2(120, 120));
    button->AddComponent<eng::Image>()->sprite = "Circle";
    button->AddComponent<eng::Button>();
  }
  auto* bar = widget("Bar", eng::vec2(621, 150), eng::vec2(1000, 80))->AddComponent<eng::Image>();
  bar->type = eng::ImageType::Filled;
  bar->SetFillAmount(0.6f);
  bar->cornerRadius = 40;
  auto* dial = widget("Dial", eng::vec2(1100, 2200), eng::vec2(200, 200))->AddComponent<eng::Image>();
  dial->sprite = "Ring";
  dial->type = eng::ImageType::Filled;
  dial->fillMethod = eng::FillMethod::Radial360;
  dial->SetFillAmount(0.7f);
}

void RunFrames(benchmark::State& state, eng::World& world, const std::vector<eng::Transform*>& turning) {
  for (int i = 0; i < 90; ++i) world.Frame(kFrame);  // warm: glyphs baked, buffers grown, meshes uploaded
  long before = eng::test::AllocationCount();
  for (auto _ : state) {
    for (eng::Transform* t : turning) t->Rotate(eng::vec3(0, 2, 0));
    world.Frame(kFrame);
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(eng::test::AllocationCount() - before) / static_cast<double>(state.iterations()));
  state.counters["draw calls"] = eng::Graphics::LastStats().drawCalls;
  state.counters["ui quads"] = eng::Graphics::LastStats().uiQuads;
}

void BM_Frame500WithUi(benchmark::State& state) {
  eng::NullRenderer device;
  device.SetReadsMeshes(true);  // the CPU side of a drawn frame
  eng::Graphics::SetDevice(&device);
  eng::World world;
  MakeCamera(world);
  std::vector<eng::Transform*> turning;
  MakeScene(world, turning);
  MakeInterface(world);
  RunFrames(state, world, turning);
  eng::Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_Frame500WithUi);

void BM_Frame500WithUiAndParticles(benchmark::State& state) {
  eng::NullRenderer device;
  device.SetReadsMeshes(true);  // the CPU side of a drawn frame
  eng::Graphics::SetDevice(&device);
  eng::World world;
  MakeCamera(world);
  std::vector<eng::Transform*> turning;
  MakeScene(world, turning);
  MakeFountains(world);
  MakeInterface(world);
  RunFrames(state, world, turning);
  eng::Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_Frame500WithUiAndParticles);

// The same frame drawn by the GL device into an offscreen window (llvmpipe here: the drawing is CPU too).
void BM_Frame500WithUiOnGl(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  auto window = std::make_unique<eng::SdlWindow>();
  eng::SdlWindow::Options o;
  o.offscreen = true;
  o.width = 621;
  o.height = 1344;
  std::string error;
  if (!window->Open(o, error)) {
    state.SkipWithError(("no offscreen GL: " + error).c_str());
    return;
  }
  eng::Graphics::SetDevice(&window->device());
  {
    eng::World world;
    MakeCamera(world);
    std::vector<eng::Transform*> turning;
    MakeScene(world, turning);
    MakeInterface(world);
    RunFrames(state, world, turning);
  }
  eng::Graphics::SetDevice(nullptr);
  eng::Input::SetScreenSize(1242, 2688);
}
BENCHMARK(BM_Frame500WithUiOnGl);

}  // namespace

CRADLE_BENCH_RATIO_TO_SECONDS("BM_Frame500WithUi", 1.0 / 60, "60 fps frame");
CRADLE_BENCH_RATIO_TO_SECONDS("BM_Frame500WithUiOnGl", 1.0 / 60, "60 fps frame");
CRADLE_BENCH_RATIO("BM_Frame500WithUiAndParticles", "BM_Frame500WithUi");
CRADLE_BENCH_MAIN();
