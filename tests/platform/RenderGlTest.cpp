// The GL backend for real, on SDL's offscreen driver (EGL, no display): pixels of a rendered frame, render
// textures read back, the colourise fade, and pointer events mapped into the letterboxed game picture.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/sdl_gl/GlApi.h"
#include "platform/backend/sdl_gl/GlDevice.h"
#include "platform/backend/sdl_gl/SdlWindow.h"
#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/HeadlessWorld.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace eng {
namespace {

// llvmpipe JIT-compiles shaders and unloads its driver at exit, so LeakSanitizer sees allocations of code it
// cannot name. Under ASan the GL tests draw on this thread only (LP_NUM_THREADS=0) with leak tracking off;
// every other test still checks our own memory.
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

struct Rgb {
  int r, g, b;
};

class RenderGlTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    window = std::make_unique<SdlWindow>();
    SdlWindow::Options o;
    o.offscreen = true;
    o.width = 310;  // wider than the game's aspect: bars left and right
    o.height = 560;
    std::string error;
    if (!window->Open(o, error)) {
      window.reset();
      GTEST_SKIP() << "no offscreen GL here: " << error;
    }
    Graphics::SetDevice(&window->device());
    world.SetInputSource(window.get());
    Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition(vec3(0, 0, -5));
    camera = cam->AddComponent<Camera>();
    camera->backgroundColor = Color{0, 0, 1, 1};
  }
  void TearDown() override {
    Graphics::SetDevice(nullptr);
    world.SetInputSource(&pointer);
    window.reset();
    Input::SetScreenSize(1242, 2688);
  }
  // Renders one frame and returns the picture (rows top first).
  void Render() {
    Step();
    window->ReadPicture(pixels, width, height);
  }
  Rgb At(int x, int yFromTop) const {
    size_t i = (static_cast<size_t>(yFromTop) * width + x) * 4;
    return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  MeshRenderer* RedBox() {
    Object* box = world.CreateObject("Box");
    auto* r = box->AddComponent<MeshRenderer>();
    r->mesh = Meshes::Box();
    auto m = std::make_shared<Material>();
    m->shader = ShaderKind::Unlit;
    m->SetColor(Color{1, 0, 0, 1});
    r->SetSharedMaterial(m);
    return r;
  }

  GlLeakGuard leakGuard;  // first member: on before the window opens, off after it closes
  std::unique_ptr<SdlWindow> window;
  Camera* camera = nullptr;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

TEST_F(RenderGlTest, DrawsTheSceneTheSkyAndTheInterface) {
  // The picture keeps the game's aspect inside the wider window.
  EXPECT_EQ(Input::ScreenHeight(), 560);
  EXPECT_NEAR(Input::ScreenWidth(), 560 * 1242 / 2688, 1);
  RedBox();
  Render();
  Rgb center = At(width / 2, height / 2), corner = At(2, 2);
  EXPECT_GT(center.r, 200);
  EXPECT_LT(center.g, 40);
  EXPECT_EQ(corner.b, 255) << "the camera's background";
  EXPECT_LT(corner.r, 10);

  RenderSettings::SetSkybox(Resources::Load<Material>("Skybox/Sky1"));
  Render();
  Rgb sky = At(width / 2, 2);
  Color top = RenderSettings::Skybox()->params().skyTop, horizon = RenderSettings::Skybox()->params().skyHorizon;
  EXPECT_GT(sky.b, sky.r) << "a blue day sky";
  EXPECT_GE(sky.b, static_cast<int>(top.b * 255) - 20);
  EXPECT_LE(sky.r, static_cast<int>(horizon.r * 255) + 5) << "between the horizon and the top colours";
  EXPECT_GT(At(width / 2, height / 2).r, 200) << "the box is drawn over the sky";

  Object* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* panel = world.CreateObject("Panel", &canvas->transform());
  auto* rt = panel->AddComponent<RectTransform>();
  rt->SetAnchors(vec2(0), vec2(0));
  rt->pivot = vec2(0);
  rt->sizeDelta = vec2(400, 400);  // reference pixels: the lower-left corner of the picture
  panel->AddComponent<Image>()->color = Color{0, 1, 0, 1};
  Render();
  Rgb ui = At(3, height - 4);
  EXPECT_GT(ui.g, 240);
  EXPECT_LT(ui.r, 10);
}

TEST_F(RenderGlTest, ColouriseMixesThePictureTowardsItsColour) {
  RedBox();
  auto* fx = camera->object().AddComponent<Colourise>();
  fx->SetColor(Color{0, 0, 0, 1});
  Render();
  Rgb black = At(width / 2, height / 2);
  EXPECT_LT(black.r + black.g + black.b, 6) << "a fade to black at full strength";
  fx->SetColor(Color{1, 1, 1, 0.5f});
  Render();
  Rgb half = At(width / 2, height / 2);
  EXPECT_NEAR(half.r, 255, 3);
  EXPECT_NEAR(half.g, 128, 4);
  fx->SetEnabled(false);
  Render();
  EXPECT_LT(At(width / 2, height / 2).g, 40);
}

// A result screen's dimmer over the level: a burst drawn over the interface keeps its colour, one drawn
// in the 3-D pass is dimmed with the level.
TEST_F(RenderGlTest, ParticlesDrawnOverTheInterfaceAreNotDimmed) {
  RegisterParticleComponents();
  auto still = [&](const char* name, float y, bool overInterface) {
    Object* o = world.CreateObject(name);
    auto* system = o->AddComponent<ParticleSystem>();
    system->Stop();
    system->gravityModifier = 0;
    system->simulationSpace = ParticleSystem::SimulationSpace::World;
    system->overInterface = overInterface;
    auto material = std::make_shared<Material>();
    material->shader = ShaderKind::Unlit;
    material->blend = BlendMode::Transparent;
    system->material = material;
    Particle p;
    p.position = vec3(0, y, 0);
    p.startColor = Color32{0, 255, 0, 255};
    p.startSize = 0.8f;
    p.remainingLifetime = p.startLifetime = 100;
    system->SetParticles(&p, 1);
  };
  still("OverInterface", 1.0f, true);
  still("InTheScene", -1.0f, false);
  Object* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* dimmer = world.CreateObject("Dimmer", &canvas->transform());
  dimmer->AddComponent<RectTransform>()->SetAnchors(vec2(0), vec2(1));
  dimmer->AddComponent<Image>()->color = Color{0, 0, 0, 0.6f};
  Render();
  // The greenest pixel of the middle column above and below the centre.
  int upper = 0, lower = 0;
  for (int y = 0; y < height; ++y) {
    int& greenest = y < height / 2 ? upper : lower;
    greenest = std::max(greenest, At(width / 2, y).g);
  }
  EXPECT_GT(upper, 240) << "the burst over the interface keeps its colour";
  EXPECT_GT(lower, 70) << "the burst in the scene is drawn";
  EXPECT_LT(lower, 140) << "and dimmed with the level";
  EXPECT_LT(At(width / 2, height / 2).g, 10) << "the dimmed background between them";
}

TEST_F(RenderGlTest, ARenderTextureHoldsTheCamerasPictureAfterTheFrame) {
  RedBox();
  auto photo = std::make_shared<RenderTexture>(64, 64, 24, "TempTexture");
  Graphics::RenderToTexture(*camera, photo);
  Render();
  ASSERT_EQ(photo->RenderCount(), 1);
  const std::vector<uint8_t>& p = photo->ReadPixels();
  size_t middle = (32 * 64 + 32) * 4, edge = 0;
  EXPECT_GT(p[middle], 200) << "the box fills the middle";
  EXPECT_EQ(p[edge + 2], 255) << "the background at the edge";
  // The photo can be shown by the interface through its handle.
  EXPECT_EQ(Graphics::FindTexture(photo->Handle()), photo);
}

// Counts draw calls made while texture unit 0 or 1 (the units the shaders sample) holds the colour attachment
// of the framebuffer being drawn: a feedback loop, refused by WebGL with GL_INVALID_OPERATION while desktop
// drivers draw undefined pixels without a word.
struct FeedbackLoopWatch {
  FeedbackLoopWatch() {
    getAttachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    drawElements = gl::DrawElements;
    drawElementsInstanced = gl::DrawElementsInstanced;
    drawArrays = gl::DrawArrays;
    active = this;
    gl::DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* at) {
      Check();
      active->drawElements(mode, count, type, at);
    };
    gl::DrawElementsInstanced = [](GLenum mode, GLsizei count, GLenum type, const void* at, GLsizei instances) {
      Check();
      active->drawElementsInstanced(mode, count, type, at, instances);
    };
    gl::DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
      Check();
      active->drawArrays(mode, first, count);
    };
  }
  ~FeedbackLoopWatch() {
    gl::DrawElements = drawElements;
    gl::DrawElementsInstanced = drawElementsInstanced;
    gl::DrawArrays = drawArrays;
    active = nullptr;
  }
  static void Check() {
    GLint framebuffer = 0, type = 0, attached = 0, unit = 0;
    gl::GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0) return;
    ++active->offscreenDraws;
    active->getAttachment(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_TEXTURE) return;
    active->getAttachment(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    gl::GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    for (GLenum u : {GL_TEXTURE0, GL_TEXTURE1}) {
      GLint bound = 0;
      gl::ActiveTexture(u);
      gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      if (bound == attached) ++active->loops;
    }
    gl::ActiveTexture(static_cast<GLenum>(unit));
  }

  static inline FeedbackLoopWatch* active = nullptr;
  PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC getAttachment = nullptr;
  PFNGLDRAWELEMENTSPROC drawElements = nullptr;
  PFNGLDRAWELEMENTSINSTANCEDPROC drawElementsInstanced = nullptr;
  PFNGLDRAWARRAYSPROC drawArrays = nullptr;
  int offscreenDraws = 0, loops = 0;
};

TEST_F(RenderGlTest, ARenderTextureIsNeverSampledWhileItIsDrawnInto) {
  ASSERT_NE(FeedbackLoopWatch().getAttachment, nullptr);
  MeshRenderer* box = RedBox();
  Object* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* panel = world.CreateObject("Preview", &canvas->transform());
  panel->AddComponent<RectTransform>()->sizeDelta = vec2(400, 400);
  auto* image = panel->AddComponent<RawImage>();
  struct Case {
    const char* what;
    bool panelShowsIt;  // an open panel shows the picture: the interface leaves it bound after the frame
    bool boxWearsIt;    // the box inside the picture has the picture as its texture
  };
  for (const Case& c : {Case{"a panel shows the picture of a plain box", true, false},
                        Case{"the box in the picture wears the picture", false, true}}) {
    SCOPED_TRACE(c.what);
    auto picture = std::make_shared<RenderTexture>(64, 64, 24, "Preview");
    Graphics::TrackTexture(picture);
    image->texture = c.panelShowsIt ? picture->Handle() : 0;
    box->material().mainTexture = c.boxWearsIt ? picture : nullptr;
    FeedbackLoopWatch watch;
    for (int frame = 0; frame < 3; ++frame) {  // as a panel stays open over a starting level
      Graphics::RenderToTexture(*camera, picture);
      Render();
    }
    EXPECT_GT(watch.offscreenDraws, 0) << "the picture was drawn";
    EXPECT_EQ(watch.loops, 0) << "draws into the picture while it was bound for sampling";
    EXPECT_GT(picture->ReadPixels()[(32 * 64 + 32) * 4], 200) << "the box still shows in the picture";
  }
}

TEST_F(RenderGlTest, MouseAndFingersArriveInGamePixels) {
  int viewWidth = Input::ScreenWidth();
  int barLeft = (310 - viewWidth) / 2;
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = barLeft + 10;
  down.button.y = 560 - 20;  // window rows run down
  push(down);
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 77;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  push(finger);
  window->PumpEvents(world);
  Step();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0) << "the mouse is finger 0";
  EXPECT_NEAR(Input::GetTouch(0).position.x, 10, 1);
  EXPECT_NEAR(Input::GetTouch(0).position.y, 20, 1) << "origin bottom-left, y up";
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1) << "touch fingers count from 1";
  EXPECT_NEAR(Input::GetTouch(1).position.x, viewWidth / 2.0f, 1.5f);
  EXPECT_NEAR(Input::GetTouch(1).position.y, 560 * 0.75f, 1.5f);
  EXPECT_TRUE(Input::PointerDown());
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  push(up);
  SDL_Event key{};
  key.type = SDL_KEYUP;
  key.key.keysym.sym = SDLK_ESCAPE;
  push(key);
  window->PumpEvents(world);
  EXPECT_TRUE(Ui::BackKeyReleased()) << "Escape is the back key";
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(RenderGlTest, KeyboardTextReachesTheTappedTextFieldAndEnterSubmitsIt) {
  Object* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* o = world.CreateObject("Field", &canvas->transform());
  o->AddComponent<RectTransform>()->SetAnchors(vec2(0), vec2(1));  // the whole picture
  o->AddComponent<Image>();
  auto* field = o->AddComponent<TextField>();
  std::vector<std::string> submitted;
  field->AddListener([&](const std::string& s) { submitted.push_back(s); });

  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  auto text = [&](const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    push(e);
  };
  auto key = [&](SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    push(e);
  };
  window->PumpEvents(world);
  EXPECT_FALSE(SDL_IsTextInputActive()) << "no keyboard while no field wants one";

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 155;
  click.button.y = 280;
  push(click);
  window->PumpEvents(world);
  Step();
  click.type = SDL_MOUSEBUTTONUP;
  push(click);
  window->PumpEvents(world);
  Step();
  ASSERT_TRUE(field->IsFocused()) << "a tap focuses the field";

  window->PumpEvents(world);  // the focused field turns text input on before keys are read
  EXPECT_TRUE(SDL_IsTextInputActive());
  text("Mi");
  text("a\xC3\xA9");  // one event may carry several characters, some of them more than a byte
  key(SDLK_BACKSPACE);
  text("!");
  window->PumpEvents(world);
  EXPECT_EQ(field->text, "Mia!") << "backspace removes the whole last character";
  key(SDLK_RETURN);
  window->PumpEvents(world);
  EXPECT_EQ(submitted, (std::vector<std::string>{"Mia!"}));
  EXPECT_FALSE(field->IsFocused());
  text("x");
  window->PumpEvents(world);
  EXPECT_EQ(field->text, "Mia!") << "typing after enter goes nowhere";
  EXPECT_FALSE(SDL_IsTextInputActive());
}

// The props library in one picture: every prefab of assets/Prefabs/Props in a cell of its own, scaled to
// fit. CRADLE_PROPS_GALLERY=file.png keeps the picture for a person to look at.
TEST_F(RenderGlTest, ThePropsGalleryShowsEveryPropInItsCell) {
  RegisterPhysicsComponents();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Resources::Root() + "/Prefabs/Props")) {
    std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && file.size() > 5 && file.find('.') == file.size() - 5) names.push_back(file.substr(0, file.size() - 5));
  }
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 20u);

  camera->backgroundColor = Color{0.93f, 0.95f, 1.0f, 1};
  camera->fieldOfView = 40;
  Object* sun = world.CreateObject("Sun");
  sun->transform().SetLocalEulerAngles(vec3(50, -30, 0));
  sun->AddComponent<Light>();

  const int columns = 4, count = static_cast<int>(names.size());
  const int rows = (count + columns - 1) / columns;
  // The camera backs off as the library grows, so that every row stays in the picture.
  const float distance = std::max(13.0f, (rows * 0.56f + 0.8f) / std::tan(glm::radians(20.0f)));
  camera->transform().SetPosition(vec3(0, 0.6f, -distance));
  std::vector<std::vector<vec3>> corners;
  for (int i = 0; i < count; ++i) {
    ContentResult loaded = Content::InstantiateFile(world, "Prefabs/Props/" + names[i]);
    ASSERT_NE(loaded.root(), nullptr) << names[i];
    Object* prop = loaded.root();
    const Bounds& b = prop->GetComponent<MeshRenderer>()->mesh->bounds();
    vec3 extent = b.max - b.min;
    float largest = std::max(extent.x, std::max(extent.y, extent.z));
    // Things lying flat (a rug, a thermometer) are tipped towards the camera; all turn a little to show depth.
    bool lying = extent.y < 0.3f * largest;
    vec3 cell((i % columns - (columns - 1) * 0.5f) * 1.0f, ((rows - 1) * 0.5f - i / columns) * 1.12f, 0);
    prop->transform().SetLocalScale(vec3(0.8f / largest));
    prop->transform().SetLocalEulerAngles(vec3(lying ? -60.0f : 0.0f, -25, 0));
    prop->transform().SetPosition(cell - vec3(0, 0.4f, 0));
    corners.emplace_back();
    for (int k = 0; k < 8; ++k)
      corners.back().push_back(prop->transform().TransformPoint(
          vec3(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z)));
  }
  Render();
  if (const char* keep = std::getenv("CRADLE_PROPS_GALLERY")) WritePng(keep, pixels, width, height);

  // The picture sits between bars; screen points count inside it from its lower-left corner.
  const int barLeft = (width - Input::ScreenWidth()) / 2;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i]);
    // Of the pixels inside the prop's projected box some share is not the background: the prop was drawn
    // where it stands (a table's middle is open, so its middle pixel alone would not do).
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
      for (int x = std::max(x0, 0); x <= std::min(x1, Input::ScreenWidth() - 1); ++x) {
        Rgb c = At(barLeft + x, height - 1 - y);
        ++inside;
        if (std::abs(c.r - 237) + std::abs(c.g - 242) + std::abs(c.b - 255) > 30) ++drawn;
      }
    ASSERT_GT(inside, 50) << "the prop is big enough to see";
    EXPECT_GT(drawn, inside / 20) << drawn << " of " << inside << " pixels drawn";
  }
}

TEST_F(RenderGlTest, ANewDeviceUploadsMeshesAgainInsteadOfTakingAnotherMeshsSlot) {
  MeshRenderer* box = RedBox();
  Render();  // the box gets a slot in this device
  // Near the box's corner: inside the box, outside the coarse sphere below.
  EXPECT_GT(At(width / 2 + 40, height / 2 + 40).r, 200);
  // A second device: a small sphere is uploaded first and takes the slot number the box had before.
  Graphics::SetDevice(nullptr);
  window.reset();
  window = std::make_unique<SdlWindow>();
  SdlWindow::Options o;
  o.offscreen = true;
  o.width = 310;
  o.height = 560;
  std::string error;
  ASSERT_TRUE(window->Open(o, error)) << error;
  Graphics::SetDevice(&window->device());
  world.SetInputSource(window.get());
  box->mesh = Meshes::Sphere(3, 4);
  box->transform().SetLocalScale(vec3(0.1f));
  Render();
  box->mesh = Meshes::Box();
  box->transform().SetLocalScale(vec3(1));
  Render();
  EXPECT_GT(At(width / 2 + 40, height / 2 + 40).r, 200) << "the box, not the sphere's buffers";
}

// The letterbox's black bars already keep the picture clear of part of the drawable's insets; the game
// hears only what reaches into its picture. Needs no GL context.
TEST(LetterboxInsetsTest, OnlyThePartOfAnInsetThatReachesThePictureCounts) {
  const struct {
    const char* name;
    int drawableWidth, drawableHeight;
    ScreenInsets drawable;
    ScreenInsets expected;
  } cases[] = {
      {"exact aspect, notch and home bar", 621, 1344, {0, 0, 44, 34}, {0, 0, 44, 34}},
      {"taller phone: bars above and below take most of the notch", 621, 1400, {0, 0, 44, 34}, {0, 0, 16, 6}},
      {"wider window: side bars cover side insets", 800, 1344, {50, 100, 0, 0}, {0, 10, 0, 0}},
      {"desktop: none", 621, 1344, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GlDevice device;
    int x = 0, y = 0, width = 0, height = 0;
    device.SetLetterboxedViewport(c.drawableWidth, c.drawableHeight, x, y, width, height, c.drawable);
    const ScreenInsets got = Input::SafeAreaInsets();
    EXPECT_NEAR(got.left, c.expected.left, 1.0f);
    EXPECT_NEAR(got.right, c.expected.right, 1.0f);
    EXPECT_NEAR(got.top, c.expected.top, 1.0f);
    EXPECT_NEAR(got.bottom, c.expected.bottom, 1.0f);
  }
  Input::SetSafeAreaInsets({});
  Input::SetScreenSize(1242, 2688);
}

}  // namespace
}  // namespace eng
