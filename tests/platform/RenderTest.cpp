/*
 * Exercises meshes, materials, frame building, skinning and prefab content without a real graphics
 * device. Most frame tests place objects in a headless world, call Step() and then read what the
 * recording null device and Graphics::LastStats() hold for the last frame; some call
 * Graphics::BuildFrame directly to look at blobs, lights or vertices. The device is installed
 * through static Graphics state, so the fixture sets it before a test and clears it afterwards.
 * The skinned tests extend the same fixture with a two-bone arm, while the tests of primitives,
 * material values and recipes need no world at all.
 */
#include "platform/render.h"
#include "platform/render_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/backend/headless/NullRenderer.h"
#include "platform/camera.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// A world with a camera at (0, 1, -5) looking along +Z and the null device recording.
class RenderTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    RegisterCameraComponents();
    // Set before any Step(), so that the frames of the test are recorded in this fixture's device.
    Graphics::SetDevice(&device);
    cameraObject = world.CreateObject("Main Camera");
    cameraObject->transform().SetPosition(vec3(0, 1, -5));
    camera = cameraObject->AddComponent<Camera>();
  }
  // The device is a member of the fixture and dies with it; Graphics must let go of the pointer
  // first.
  void TearDown() override { Graphics::SetDevice(nullptr); }

  // Boxes made with the default mesh and the same material can be drawn as one batch. Pass another
  // mesh to force a separate draw.
  MeshRenderer* AddBox(const char* name, vec3 position, std::shared_ptr<Material> material,
                       std::shared_ptr<Mesh> mesh = Meshes::Box()) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->SetSharedMaterial(std::move(material));
    return r;
  }
  // Each call makes a distinct material, even for a repeated name. The name is what the tests look
  // for in the recorded batches.
  static std::shared_ptr<Material> MakeMaterial(const char* name, BlendMode blend = BlendMode::Opaque) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->blend = blend;
    return m;
  }

  NullRenderer device;
  Object* cameraObject = nullptr;
  Camera* camera = nullptr;
};

// ---- primitives -----------------------------------------------------------------------------------

struct ShapeCase {
  const char* name;
  // A plain function pointer carries no default arguments, so the table wraps each factory in a
  // lambda that calls it with its defaults.
  std::shared_ptr<Mesh> (*make)();
  vec3 min, max;
  bool closed;  // a closed convex solid: every face points away from the centre
};

// Compares the bounds with the table, then counts triangles whose winding disagrees with the
// outward direction. One wrong triangle is enough to fail a shape.
TEST(Primitives, ShapesHaveTheirDocumentedSizeAndFaceOutwards) {
  const ShapeCase cases[] = {
      {"Box", [] { return Meshes::Box(); }, vec3(-0.5f), vec3(0.5f), true},
      {"Sphere", [] { return Meshes::Sphere(); }, vec3(-0.5f), vec3(0.5f), true},
      {"Capsule", [] { return Meshes::Capsule(); }, vec3(-0.5f, -1, -0.5f), vec3(0.5f, 1, 0.5f), true},
      {"Cylinder", [] { return Meshes::Cylinder(); }, vec3(-0.5f, -1, -0.5f), vec3(0.5f, 1, 0.5f), true},
      {"Cone", [] { return Meshes::Cone(); }, vec3(-0.5f), vec3(0.5f), true},
      {"RoundedBox", [] { return Meshes::RoundedBox(0.2f, 3); }, vec3(-0.5f), vec3(0.5f), true},
      {"Plane", [] { return Meshes::Plane(); }, vec3(-0.5f, 0, -0.5f), vec3(0.5f, 0, 0.5f), false},
      {"Quad", [] { return Meshes::Quad(); }, vec3(-0.5f, -0.5f, 0), vec3(0.5f, 0.5f, 0), false},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Mesh> m = c.make();
    std::string why;
    ASSERT_TRUE(m->Validate(why)) << why;
    EXPECT_GT(m->TriangleCount(), 0);
    EXPECT_NEAR(m->bounds().min.x, c.min.x, 1e-4f);
    EXPECT_NEAR(m->bounds().min.y, c.min.y, 1e-4f) << m->bounds().min.y;
    EXPECT_NEAR(m->bounds().max.y, c.max.y, 1e-4f);
    EXPECT_NEAR(m->bounds().max.z, c.max.z, 0.02f);  // round shapes: 14 columns need not reach z = 0.5
    vec3 center = m->bounds().center();
    int inward = 0;
    for (size_t t = 0; t < m->indices.size(); t += 3) {
      vec3 a = m->positions[m->indices[t]], b = m->positions[m->indices[t + 1]], d = m->positions[m->indices[t + 2]];
      vec3 n = glm::cross(b - a, d - a);
      // A triangle without area has a cross product near zero, so its direction says nothing about
      // winding.
      if (glm::length(n) < 1e-9f) continue;
      // On a closed convex solid, the line from the centre to the triangle's middle points
      // outwards. On a flat shape that line lies in the surface and the dot product would be 0, so
      // the stored normal is used instead.
      vec3 reference = c.closed ? (a + b + d) / 3.0f - center : m->normals[m->indices[t]];
      // Zero counts as wrong too: a face at right angles to its reference is not facing outwards.
      if (glm::dot(n, reference) <= 0) ++inward;
    }
    EXPECT_EQ(inward, 0) << "triangles wound inwards";
    for (const vec3& n : m->normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-3f);
  }
  EXPECT_NEAR(Meshes::Quad()->normals[0].z, -1.0f, 1e-5f) << "the quad faces a camera in front of it";
}

// Compares pointers, not contents: equal parameters must give the very same mesh, whether asked
// for by function or by name. An unknown name gives null.
TEST(Primitives, AreSharedPerParameterSet) {
  EXPECT_EQ(Meshes::Sphere(), Meshes::Sphere());
  EXPECT_EQ(Meshes::Sphere(8, 10), Meshes::Primitive("Sphere", 8, 10));
  EXPECT_NE(Meshes::Sphere(8, 10), Meshes::Sphere(10, 14));
  EXPECT_LT(Meshes::Sphere(8, 10)->VertexCount(), Meshes::Sphere(24, 32)->VertexCount());
  EXPECT_EQ(Meshes::Primitive("Teapot"), nullptr);
}

TEST(Primitives, FromDataRejectsArraysThatDoNotFit) {
  std::string why;
  // Three vertices allow indices 0 to 2, so the 3 is out of range.
  EXPECT_EQ(Meshes::FromData("bad", {vec3(0), vec3(1, 0, 0), vec3(0, 1, 0)}, {0, 1, 3}, {}, {}, {}, why), nullptr);
  EXPECT_NE(why.find("out of range"), std::string::npos);
  // Here the indices fit, but one normal is given for three vertices. An empty array is accepted
  // as "not given"; a partial one is refused.
  EXPECT_EQ(Meshes::FromData("bad", {vec3(0), vec3(1, 0, 0), vec3(0, 1, 0)}, {0, 1, 2}, {vec3(0, 0, 1)}, {}, {}, why),
            nullptr);
  // The winding decides the computed normal: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), hence the z
  // of 1 below.
  auto ok = Meshes::FromData("tri", {vec3(0), vec3(1, 0, 0), vec3(0, 1, 0)}, {0, 1, 2}, {}, {}, {}, why);
  ASSERT_NE(ok, nullptr);
  EXPECT_NEAR(ok->normals[0].z, 1.0f, 1e-5f) << "normals are computed when none are given";
}

// ---- materials ------------------------------------------------------------------------------------

TEST(MaterialTest, NamedPropertiesResolveToShaderInputs) {
  Material m;
  // The property getters and params() have different defaults: an unset "_Opacity" reads 0 by
  // name, yet the shader input is 1. Code that reads a property before setting it must allow for
  // this.
  EXPECT_EQ(m.GetColor("_Color"), (Color{1, 1, 1, 1})) << "a missing colour reads white";
  EXPECT_EQ(m.GetFloat("_Opacity"), 0.0f) << "a missing float reads 0";
  EXPECT_EQ(m.params().opacity, 1.0f) << "the shader default stays 1 until set";
  // The version tells whether a material changed. It must grow when a value changes and stay put
  // when the same value is written again.
  uint32_t v0 = m.Version();
  m.SetFloat("_Opacity", 0.4f);
  // An id from PropertyId and the plain name reach the same property, so either form may be used
  // to set it.
  m.SetFloat(PropertyId("_Reddy"), 0.35f);
  m.SetColor("_Color", Color{1, 0, 0, 1});
  EXPECT_EQ(m.params().opacity, 0.4f);
  EXPECT_EQ(m.params().reddy, 0.35f);
  EXPECT_EQ(m.params().color, (Color{1, 0, 0, 1}));
  EXPECT_GT(m.Version(), v0);
  uint32_t v1 = m.Version();
  m.SetFloat("_Opacity", 0.4f);
  EXPECT_EQ(m.Version(), v1) << "setting the same value is not a change";
  m.SetFloat("_Opacity", NAN);
  EXPECT_EQ(m.GetFloat("_Opacity"), 0.4f) << "non-finite values are refused";
  EXPECT_TRUE(m.HasProperty("_Reddy"));
  EXPECT_FALSE(m.HasProperty("_Nope"));
  EXPECT_EQ(PropertyId("_Opacity"), PropertyId("_Opacity"));
  EXPECT_EQ(PropertyName(PropertyId("_Opacity")), "_Opacity");
}

// A key it does not know and a value it cannot read each add one error with the key's pointer, and
// the remaining properties are still applied.
TEST(MaterialTest, JsonReadsShaderBlendAndProperties) {
  Json j = Json::parse(R"({"name": "Glow", "shader": "Unlit", "blend": "Transparent", "_Color": "#ff8000",
                           "_Opacity": 0.25, "_Tint": [0, 1, 0], "wrong": 1, "_Bad": "not a colour"})");
  FieldContext c;
  c.file = "Glow.mat.json";
  auto m = Material::FromJson(j, c, "");
  EXPECT_EQ(m->shader, ShaderKind::Unlit);
  EXPECT_EQ(m->blend, BlendMode::Transparent);
  // The middle pair of "#ff8000" is hex 80, which is 128 of 255, about 0.502.
  EXPECT_NEAR(m->GetColor("_Color").g, 128 / 255.0f, 1e-3f);
  EXPECT_EQ(m->GetFloat("_Opacity"), 0.25f);
  // A colour given as three numbers gets alpha 1.
  EXPECT_EQ(m->GetColor("_Tint"), (Color{0, 1, 0, 1}));
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_NE(c.errors[0].find("/wrong"), std::string::npos);
  EXPECT_NE(c.errors[1].find("/_Bad"), std::string::npos);
}

TEST_F(RenderTest, RendererMaterialIsItsOwnCopyUnlessSharedOnPurpose) {
  auto shared = MakeMaterial("Skin");
  MeshRenderer* a = AddBox("A", vec3(0), shared);
  MeshRenderer* b = AddBox("B", vec3(1, 0, 0), shared);
  // Calling material() is what makes the private copy; from then on DrawMaterial() returns that
  // copy for this renderer. Use sharedMaterial() to look without splitting off.
  a->material().SetFloat("_Reddy", 0.8f);
  EXPECT_EQ(a->DrawMaterial()->GetFloat("_Reddy"), 0.8f);
  EXPECT_EQ(b->DrawMaterial()->GetFloat("_Reddy"), 0.0f) << "the other renderer keeps the shared material";
  EXPECT_EQ(shared->GetFloat("_Reddy"), 0.0f);
  EXPECT_EQ(&a->material(), &a->material()) << "the copy is made once";
  shared->SetFloat("_Opacity", 0.5f);  // changing the shared material on purpose reaches its users
  EXPECT_EQ(b->DrawMaterial()->GetFloat("_Opacity"), 0.5f);
  // The copy was taken before the shared opacity was set, so it still has no value of its own and
  // reads 0.
  EXPECT_EQ(a->DrawMaterial()->GetFloat("_Opacity"), 0.0f);
}

// Instantiating a renderer clones a material it owns but keeps pointing at one it merely shares.
// Without the clone, tinting one toy would tint its copies as well.
TEST_F(RenderTest, CopiesOfARendererGetTheirOwnCopyOfAnOwnedMaterial) {
  auto shared = MakeMaterial("Toy");
  MeshRenderer* owned = AddBox("Owned", vec3(0), shared);
  owned->material().SetColor(Color{0, 0, 1, 1});
  MeshRenderer* plain = AddBox("Plain", vec3(0), shared);
  Object* ownedCopy = world.Instantiate(owned->object());
  Object* plainCopy = world.Instantiate(plain->object());
  auto* oc = ownedCopy->GetComponent<MeshRenderer>();
  auto* pc = plainCopy->GetComponent<MeshRenderer>();
  EXPECT_EQ(oc->mesh, owned->mesh) << "meshes stay shared";
  EXPECT_EQ(oc->DrawMaterial()->color(), (Color{0, 0, 1, 1}));
  EXPECT_NE(oc->DrawMaterial(), owned->DrawMaterial());
  // Changing the original after the copy was made shows that the two are separate objects, not
  // just equal at the start.
  owned->material().SetColor(Color{1, 1, 0, 1});
  EXPECT_EQ(oc->DrawMaterial()->color(), (Color{0, 0, 1, 1})) << "changing the original leaves the copy alone";
  EXPECT_EQ(pc->DrawMaterial(), shared.get()) << "a shared material stays shared";
}

// ---- the frame ------------------------------------------------------------------------------------

TEST_F(RenderTest, OpaqueDrawsGoNearToFarAndBatchWithinABandOfDistance) {
  // The wall's material is the oldest, so by material alone it would be drawn first and every pixel
  // of it shaded before the boxes in front hide it.
  auto wall = MakeMaterial("Wall"), red = MakeMaterial("Red"), blue = MakeMaterial("Blue");
  // Scaled to 40 by 40 so that it stands behind all three boxes, 45 in front of the camera.
  AddBox("wall", vec3(0, 0, 40), wall)->object().transform().SetLocalScale(vec3(40, 40, 1));
  AddBox("r1", vec3(-0.6f, 0, 0), red);      // 5 in front of the camera
  AddBox("b1", vec3(0, 1, 0.2f), blue);      // 5.2
  AddBox("r2", vec3(0.6f, 0, 0.5f), red);    // 5.5: close enough to join r1's batch
  Step();
  const auto& batches = device.Last().batches;
  // Strict near-to-far order would be red, blue, red, wall: four draws. Because r2 is close enough
  // to r1 in depth, it joins that batch and three remain.
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].material, "Red");
  EXPECT_EQ(batches[0].count, 2) << "the two near red boxes are one instanced draw";
  EXPECT_EQ(batches[1].material, "Blue");
  EXPECT_EQ(batches[2].material, "Wall") << "the far wall comes after what stands in front of it";
}

TEST_F(RenderTest, DrawsAreSortedAndBatchedByMaterialAndMesh) {
  auto red = MakeMaterial("Red"), blue = MakeMaterial("Blue");
  // Interleaved creation: the batches still group by material.
  AddBox("r1", vec3(-0.6f, 0, 0), red);
  AddBox("b1", vec3(0, 0, 0), blue);
  AddBox("r2", vec3(0.6f, 0, 0), red);
  AddBox("b2", vec3(0, 1, 0), blue);
  AddBox("r3", vec3(0, 2, 0), red);
  AddBox("s1", vec3(0, -1, 0), red, Meshes::Sphere());
  Step();
  const auto& batches = device.Last().batches;
  // Three red boxes, two blue boxes and one red sphere: a batch needs both the same material and
  // the same mesh, so the sphere stands alone.
  ASSERT_EQ(batches.size(), 3u);
  int red_total = 0, blue_total = 0;
  // The conditional yields the counter itself, not its value, so the addition lands in whichever
  // total matches the batch. Red's total is 3 boxes plus 1 sphere.
  for (const auto& b : batches) (b.material == "Red" ? red_total : blue_total) += b.count;
  EXPECT_EQ(red_total, 4);
  EXPECT_EQ(blue_total, 2);
  // Both red batches are next to each other: one material change for red, one for blue.
  EXPECT_EQ(Graphics::LastStats().materialChanges, 2);
  // Draw calls exceed material changes by one, because going from the red boxes to the red sphere
  // swaps the mesh but keeps the material.
  EXPECT_EQ(Graphics::LastStats().drawCalls, 3);
  EXPECT_EQ(Graphics::LastStats().instances, 6);
}

TEST_F(RenderTest, HiddenDisabledAndOffscreenRenderersAreNotDrawn) {
  auto m = MakeMaterial("M");
  MeshRenderer* visible = AddBox("Visible", vec3(0), m);
  MeshRenderer* off = AddBox("Off", vec3(0.5f, 0, 0), m);
  MeshRenderer* hidden = AddBox("Hidden", vec3(-0.5f, 0, 0), m);
  // The camera stands at z -5 looking along +Z, so z -20 is 15 behind it.
  AddBox("Behind", vec3(0, 1, -20), m);
  off->SetEnabled(false);
  hidden->object().SetActive(false);
  Step();
  EXPECT_EQ(device.Last().items, 1);
  // The disabled renderer and the inactive object are left out before culling and do not count
  // here; otherwise this would be 3.
  EXPECT_EQ(Graphics::LastStats().culled, 1) << "the box behind the camera is culled";
  off->SetEnabled(true);
  Step();
  EXPECT_EQ(device.Last().items, 2);
  world.Destroy(&visible->object());
  // Two steps pass before the count is read, so the destroyed object need not be gone in the very
  // next frame.
  Step(2);
  EXPECT_EQ(device.Last().items, 1);
}

TEST_F(RenderTest, TransparentDrawsComeAfterOpaqueFarthestFirst) {
  // Two separate glass materials keep the boxes in batches of their own, so the recorded names
  // reveal the order.
  auto glass = MakeMaterial("Glass", BlendMode::Transparent);
  auto glass2 = MakeMaterial("Glass2", BlendMode::Transparent);
  auto wood = MakeMaterial("Wood");
  AddBox("Near", vec3(0, 1, 0), glass);
  AddBox("Far", vec3(0, 1, 8), glass2);
  // In depth the wood lies between the two glass boxes, at 8 against 5 and 13. It must still come
  // first, since opaque draws precede transparent ones whatever their distance.
  AddBox("Floor", vec3(0, 0, 3), wood);
  Step();
  const auto& b = device.Last().batches;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].material, "Wood");
  EXPECT_FALSE(b[0].transparent);
  EXPECT_EQ(b[1].material, "Glass2");
  EXPECT_EQ(b[2].material, "Glass");
  EXPECT_TRUE(b[2].transparent);
}

TEST_F(RenderTest, ContactBlobLandsOnTheReceiverBelowACaster) {
  auto m = MakeMaterial("M");
  // A box of height 1 centred at y -0.5 has its top at y 0, which is where the blob is expected.
  MeshRenderer* floor = AddBox("Floor", vec3(0, -0.5f, 2), m);
  floor->transform().SetLocalScale(vec3(10, 1, 10));
  floor->receiveShadow = true;
  // The sphere's radius is 0.5, so its lowest point hangs 0.1 above the floor.
  MeshRenderer* ball = AddBox("Ball", vec3(0.3f, 0.6f, 2), m, Meshes::Sphere());
  ball->castShadow = true;
  // It is over the floor as well, which spans x -5 to 5, so a missing receiver below is not why it
  // casts no blob.
  MeshRenderer* bird = AddBox("Bird", vec3(-1, 20, 2), m, Meshes::Sphere());
  bird->castShadow = true;
  // The blobs are read from the frame data itself, so the frame is built directly and no Step() is
  // needed.
  const FrameData& f = Graphics::BuildFrame(world);
  ASSERT_EQ(f.main.blobs.size(), 1u) << "a caster high above the floor casts no blob";
  EXPECT_NEAR(f.main.blobs[0].center.y, 0.0f, 1e-4f) << "on the floor's top";
  EXPECT_NEAR(f.main.blobs[0].center.x, 0.3f, 1e-4f);
  EXPECT_GT(f.main.blobs[0].strength, 0.0f);
  floor->receiveShadow = false;
  EXPECT_TRUE(Graphics::BuildFrame(world).main.blobs.empty()) << "no receiver, no blob";
}

TEST_F(RenderTest, SkyLightAndColouriseReachTheFrame) {
  RenderSettings::SetSkybox(Resources::Load<Material>("Skybox/Sky0"));
  auto* fx = cameraObject->AddComponent<Colourise>();
  fx->SetColor(Color{0, 0, 0, 1});
  Object* sun = world.CreateObject("Sun");
  // A quarter turn around x takes the forward axis from +Z to straight down. The frame stores the
  // opposite direction, towards the sun, so its y is +1.
  sun->transform().SetEulerAngles(vec3(90, 0, 0));  // shining straight down
  sun->AddComponent<Light>()->intensity = 0.5f;
  Step();
  EXPECT_EQ(device.Last().sky, "Sky0");
  EXPECT_TRUE(device.Last().colouriseOn);
  EXPECT_EQ(device.Last().colourise.a, 1.0f);
  const FrameData& f = Graphics::BuildFrame(world);
  EXPECT_NEAR(f.sunDirection.y, 1.0f, 1e-4f) << "the direction points towards the sun";
  // The light's colour is left at its default, and the frame carries it already multiplied by the
  // intensity of 0.5.
  EXPECT_NEAR(f.sunColor.r, 0.5f, 1e-4f);
  // Switching the component off must remove the effect from the next frame, not just stop its
  // colour from changing.
  fx->SetEnabled(false);
  Step();
  EXPECT_FALSE(device.Last().colouriseOn);
  RenderSettings::SetSkybox(Resources::Load<Material>("Skybox/Sky1"));
  Step();
  EXPECT_EQ(device.Last().sky, "Sky1");
}

TEST(ColouriseTest, StoresEightBitChannelsRoundingHalvesToEven) {
  struct Case {
    float in;
    uint8_t out;
  };
  // Scaled by 255, the inputs 0.5, 1.5/255 and 2.5/255 become 127.5, 1.5 and 2.5, and halves go to
  // the even neighbour: 128, 2 and 2. Plain rounding up would give 3 for the last. Values outside
  // 0 to 1 are clamped, and NaN becomes 0.
  const Case cases[] = {{0.5f, 128}, {1.5f / 255, 2}, {2.5f / 255, 2}, {-1, 0}, {7, 255}, {NAN, 0}, {1, 255}};
  Colourise fx;
  for (const Case& c : cases) {
    fx.SetColor(Color{c.in, 0, 0, c.in});
    uint8_t rgba[4];
    // A static call: the bytes are read from state that belongs to the class, not to the fx
    // instance.
    Colourise::GetColor32(rgba);
    EXPECT_EQ(rgba[0], c.out) << "input " << c.in;
    EXPECT_EQ(rgba[3], c.out);
    // The colour reads back as stored, not as set: 0.5 returns as 128/255, about 0.502.
    EXPECT_FLOAT_EQ(fx.color().r, c.out / 255.0f);
  }
}

TEST_F(RenderTest, RenderTextureIsRenderedOnceInTheFrameAskedFor) {
  auto photo = std::make_shared<RenderTexture>(512, 512, 24, "TempTexture");
  camera->backgroundColor = Color{0, 1, 0, 1};
  // This files a request and draws nothing yet, so the count is still 0 until the next Step().
  Graphics::RenderToTexture(*camera, photo);
  EXPECT_EQ(photo->RenderCount(), 0);
  Step();
  EXPECT_EQ(photo->RenderCount(), 1);
  EXPECT_EQ(device.Last().offscreenPasses, 1);
  // Pixels are four bytes in RGBA order, so index 1 is the green of the first pixel.
  EXPECT_EQ(photo->ReadPixels()[1], 255) << "headless, the picture shows the background";
  Step();
  EXPECT_EQ(photo->RenderCount(), 1) << "once, not every frame";
  // The handle leads back to the same texture object.
  EXPECT_EQ(Graphics::FindTexture(photo->Handle()), photo);
}

// A headless run nobody inspects skips the main camera's pass on the null device; a photo asked for in
// that frame is still rendered, since the game reads it later.
TEST_F(RenderTest, AnUninspectedNullDeviceBuildsNoMainPassButStillRendersPhotos) {
  Graphics::SetDevice(nullptr);  // the null device every headless run draws to
  AddBox("Box", vec3(0, 1, 0), MakeMaterial("Red"));
  Step();
  EXPECT_EQ(Graphics::LastStats().instances, 1) << "inspected by default: tests read its record";
  // A static switch that outlives the test, so it is turned off again before the end. The checks
  // in between are non-fatal and cannot skip that.
  Graphics::SetNullDeviceUninspected(true);
  auto photo = std::make_shared<RenderTexture>(32, 32, 24, "Photo");
  camera->backgroundColor = Color{0, 0, 1, 1};
  Graphics::RenderToTexture(*camera, photo);
  Step();
  EXPECT_EQ(Graphics::LastStats().instances, 1) << "the photo's pass, not the main one";
  EXPECT_EQ(photo->RenderCount(), 1);
  EXPECT_EQ(photo->ReadPixels()[2], 255);
  // No photo is asked for here and the main pass is left out, so the frame holds no instances at
  // all.
  Step();
  EXPECT_EQ(Graphics::LastStats().instances, 0);
  Graphics::SetNullDeviceUninspected(false);
  Step();
  EXPECT_EQ(Graphics::LastStats().instances, 1);
}

// The pixels are read just once, after three renders with different backgrounds. They must show
// the latest one, and all three renders must be counted.
TEST_F(RenderTest, AHeadlessPhotoTakenEveryFrameShowsItsLastBackgroundWhenRead) {
  auto photo = std::make_shared<RenderTexture>(64, 64, 24, "LivePhoto");
  const Color backgrounds[] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}};
  for (const Color& c : backgrounds) {
    camera->backgroundColor = c;
    Graphics::RenderToTexture(*camera, photo);
    Step();
  }
  const std::vector<uint8_t>& px = photo->ReadPixels();
  ASSERT_EQ(px.size(), 64u * 64u * 4u);
  // Checks the first and the last pixel, at bytes 0 and 16380 of 16384, so a picture filled only
  // in part fails.
  for (size_t i : {size_t{0}, px.size() - 4}) {
    EXPECT_EQ(px[i], 0) << "pixel at byte " << i;
    EXPECT_EQ(px[i + 1], 255) << "the last background (green), not an earlier one";
    EXPECT_EQ(px[i + 2], 0);
    EXPECT_EQ(px[i + 3], 255);
  }
  EXPECT_EQ(photo->RenderCount(), 3);
}

TEST_F(RenderTest, APhotoIsANewTextureRenderALiveViewIsNot) {
  auto live = std::make_shared<RenderTexture>(32, 32, 24, "Live");
  auto photo = std::make_shared<RenderTexture>(32, 32, 24, "Photo");
  struct Frame {
    const char* what;
    std::vector<std::shared_ptr<RenderTexture>> asked;
    bool isNew;
  };
  // The rows are consecutive frames and depend on their order. A request is new when its target
  // was not rendered in the frame before: the live view is new at first and again after a pause,
  // and the photo makes its frame new even though the live view is not.
  const Frame frames[] = {
      {"nothing asked", {}, false},
      {"the live view's first frame", {live}, true},
      {"the live view again", {live}, false},
      {"a photo while the live view runs", {live, photo}, true},
      {"the live view alone", {live}, false},
      {"nothing", {}, false},
      {"the live view after a pause", {live}, true},
  };
  for (const Frame& f : frames) {
    for (const auto& target : f.asked) Graphics::RenderToTexture(*camera, target);
    // Asked after the requests and before Step(), while they are still waiting to be rendered.
    EXPECT_EQ(Graphics::NewTextureRenderAsked(world), f.isNew) << f.what;
    Step();
  }
}

// ---- skinned meshes -------------------------------------------------------------------------------

// Two bones, one box part on each; one blend shape that pushes the upper part 1 unit up.
const char* kArmRecipe = R"({
  "bones": ["Upper", "Lower"],
  "palette": {"skin": "#ffcc99"},
  "parts": [{"name": "upper", "shape": "Box", "bone": "Upper", "color": "skin"},
            {"name": "lower", "shape": "Box", "bone": "Lower", "position": [0, -0.5, 0], "scale": 0.5}],
  "blendShapes": [{"name": "Lift", "ops": [{"op": "move", "parts": ["upper"], "offset": [0, 1, 0]}]},
                  {"name": "Grow", "ops": [{"op": "retarget", "parts": ["lower"], "scale": 1}]}]
})";

// The object names must equal the recipe's bone names, since the renderer finds its bones by name.
// Lower hangs from Upper, so moving Upper carries both parts.
class SkinnedTest : public RenderTest {
 protected:
  void SetUp() override {
    // The base fixture comes first: it registers the components and sets up the device and camera
    // that the skinned tests draw with.
    RenderTest::SetUp();
    std::string error;
    mesh = Meshes::FromRecipe(kArmRecipe, "arm", error);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the mesh
    // without checking it.
    ASSERT_NE(mesh, nullptr) << error;
    ASSERT_TRUE(error.empty()) << error;
    root = world.CreateObject("Arm");
    upper = world.CreateObject("Upper", &root->transform());
    lower = world.CreateObject("Lower", &upper->transform());
    lower->transform().SetLocalPosition(vec3(0, -1, 0));
    skin = world.CreateObject("Skin", &root->transform())->AddComponent<SkinnedMeshRenderer>();
    skin->SetSharedMesh(mesh);
  }
  // Bakes afresh on each call, so it reflects the current bones and weights without a Step(). The
  // arm's root and skin stay at the origin, so the heights can be compared directly with world
  // positions.
  float LowestY() {
    BakedMesh baked;
    skin->BakeMesh(baked);
    float y = 1e9f;
    for (const vec3& p : baked.positions) y = std::min(y, p.y);
    return y;
  }
  float HighestY() {
    BakedMesh baked;
    skin->BakeMesh(baked);
    float y = -1e9f;
    for (const vec3& p : baked.positions) y = std::max(y, p.y);
    return y;
  }
  std::shared_ptr<Mesh> mesh;
  Object *root = nullptr, *upper = nullptr, *lower = nullptr;
  SkinnedMeshRenderer* skin = nullptr;
};

TEST_F(SkinnedTest, BonesFoundByNameMoveTheirParts) {
  // Lower box: half size 0.25 around (0, -0.5) in Lower's space, which sits at y -1.
  EXPECT_NEAR(LowestY(), -1.75f, 1e-4f);
  lower->transform().SetLocalPosition(vec3(0, -2, 0));
  EXPECT_NEAR(LowestY(), -2.75f, 1e-4f);
  // Half a turn around z flips the arm over its origin, so the lowest point at -2.75 becomes the
  // highest at 2.75.
  upper->transform().SetLocalEulerAngles(vec3(0, 0, 180));  // the arm swings up
  EXPECT_NEAR(HighestY(), 2.75f, 1e-4f);
  BakedMesh baked;
  skin->BakeMesh(baked);
  // Skinning moves vertices but must not add, drop or reorder triangles' worth of data, so the
  // counts match the source mesh.
  EXPECT_EQ(baked.indices.size(), mesh->indices.size());
  EXPECT_EQ(baked.positions.size(), mesh->positions.size());
}

TEST_F(SkinnedTest, BlendShapeWeightsRunZeroToHundredAndBeyond) {
  EXPECT_EQ(skin->BlendShapeCount(), 2);
  // At rest the upper box reaches y 0.5. Lift moves it 1 unit at weight 100, so 50 gives 1.0, 150
  // gives 2.0 and -100 gives -0.5, still above the lower box's top at -1.25.
  EXPECT_NEAR(HighestY(), 0.5f, 1e-4f);
  skin->SetBlendShapeWeight(0, 50);
  EXPECT_NEAR(HighestY(), 1.0f, 1e-4f);
  skin->SetBlendShapeWeight(0, 150);
  EXPECT_NEAR(HighestY(), 2.0f, 1e-4f) << "weights beyond 100 extrapolate";
  skin->SetBlendShapeWeight(0, -100);
  EXPECT_NEAR(HighestY(), -0.5f, 1e-4f);
  skin->SetBlendShapeWeight(7, 100);  // ignored with a log line
  EXPECT_EQ(skin->GetBlendShapeWeight(7), 0.0f);
  // Clears Lift first so that the next check depends on Grow alone.
  skin->SetBlendShapeWeight(0, 0);
  skin->SetBlendShapeWeight(1, 100);  // the lower box grows from half size to full
  // The lower box is centred at -1 - 0.5 = -1.5. Its half size grows from 0.25 to 0.5, so the
  // bottom drops from -1.75 to -2.0.
  EXPECT_NEAR(LowestY(), -2.0f, 1e-4f);
}

TEST_F(SkinnedTest, ReskinsOnlyWhenBonesOrWeightsChange) {
  // Without this the null device would ask for no skinning, and every count below would be 0.
  device.SetReadsMeshes(true);  // as the GL device does
  skin->SetSharedMaterial(MakeMaterial("Skin"));
  Step();
  // The first frame has no earlier result to reuse, so it counts as one update.
  EXPECT_EQ(Graphics::LastStats().skinnedUpdates, 1);
  Step();
  EXPECT_EQ(Graphics::LastStats().skinnedUpdates, 0) << "nothing moved";
  skin->SetBlendShapeWeight(0, 10);
  Step();
  EXPECT_EQ(Graphics::LastStats().skinnedUpdates, 1);
  lower->transform().SetLocalPosition(vec3(0, -1.5f, 0));
  Step();
  EXPECT_EQ(Graphics::LastStats().skinnedUpdates, 1);
}

// The null device never looks at vertices: skinning waits, but culling still follows the bones, and a
// reader that comes later gets the current shape.
TEST_F(SkinnedTest, TheNullDeviceSkinsNothingYetCullsWhereTheBonesAre) {
  skin->SetSharedMaterial(MakeMaterial("Skin"));
  struct Pose {
    const char* what;
    vec3 upper, lower;  // local positions of the two bones
    bool seen;          // by the camera at (0, 1, -5) looking along +z
  };
  // Lower's position is relative to Upper. In the third pose z -50 plus 55 puts it at z 5, in
  // front of the camera, while the upper box stays behind: one visible part is enough to keep the
  // whole mesh.
  const Pose poses[] = {
      {"at rest in front of the camera", vec3(0), vec3(0, -1, 0), true},
      {"behind the camera", vec3(0, 0, -50), vec3(0, -1, 0), false},
      {"only the lower bone back in view", vec3(0, 0, -50), vec3(0, 1, 55), true},
      {"bent sideways far out of view", vec3(400, 0, 0), vec3(0, -1, 0), false},
  };
  for (const Pose& p : poses) {
    upper->transform().SetLocalPosition(p.upper);
    lower->transform().SetLocalPosition(p.lower);
    Step();
    EXPECT_EQ(Graphics::LastStats().skinnedUpdates, 0) << p.what;
    EXPECT_EQ(device.Last().items, p.seen ? 1 : 0) << p.what;
  }
  upper->transform().SetLocalPosition(vec3(0));
  lower->transform().SetLocalPosition(vec3(0, -2, 0));
  Step();
  // The bones moved in the previous step, when nobody read the vertices. The next step moves
  // nothing, yet must do the skinning that was put off.
  device.SetReadsMeshes(true);
  Step();
  EXPECT_EQ(Graphics::LastStats().skinnedUpdates, 1) << "the shape is worked out once someone reads it";
  const FrameData& frame = Graphics::BuildFrame(world);
  ASSERT_EQ(frame.main.items.size(), 1u);
  BakedMesh baked;
  skin->BakeMesh(baked);
  // The sizes must match before the loop, which indexes both arrays by the same counter.
  ASSERT_EQ(frame.main.items[0].mesh->positions.size(), baked.positions.size());
  for (size_t i = 0; i < baked.positions.size(); ++i)
    EXPECT_NEAR(glm::distance(frame.main.items[0].mesh->positions[i], baked.positions[i]), 0, 1e-5f) << "vertex " << i;
  EXPECT_NEAR(frame.main.items[0].mesh->bounds().min.y, LowestY(), 1e-4f) << "exact bounds again";
}

TEST(MeshRecipeTest, MirrorBuildsTheOtherSideWithItsBone) {
  // The recipe describes just the left palm. Mirroring flips x and swaps Left for Right in the
  // part and bone names, which is why the blend shape can name a RightPalm.
  const char* recipe = R"({"bones": ["LeftHand", "RightHand"],
    "parts": [{"name": "LeftPalm", "shape": "Box", "bone": "LeftHand", "position": [0.3, 0, 0], "mirror": true}],
    "blendShapes": [{"name": "Fist", "ops": [{"op": "inflate", "parts": ["RightPalm"], "amount": 0.1}]}]})";
  std::string error;
  auto m = Meshes::FromRecipe(recipe, "hands", error);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(error.empty()) << error;
  ASSERT_EQ(m->VertexCount(), 2 * Meshes::Box()->VertexCount());
  // The original's vertices come first and the mirrored ones follow, so this is the index of the
  // first mirrored vertex.
  size_t half = static_cast<size_t>(Meshes::Box()->VertexCount());
  EXPECT_EQ(m->influences[0].bones[0], 0);
  EXPECT_EQ(m->influences[half].bones[0], 1) << "the mirrored part follows the right hand";
  // The left palm spans x -0.2 to 0.8 around 0.3; its mirror image spans -0.8 to 0.2.
  EXPECT_NEAR(m->bounds().min.x, -0.8f, 1e-4f);
  EXPECT_EQ(glm::length(m->blendShapes[0].deltaPositions[0]), 0.0f) << "the op names only the right palm";
  EXPECT_NEAR(glm::length(m->blendShapes[0].deltaPositions[half]), 0.1f, 1e-4f);
}

// Each message must contain the JSON pointer to the faulty entry, with array positions counted
// from 0. Text that does not parse has no pointer and is reported as invalid JSON.
TEST(MeshRecipeTest, ProblemsAreNamedWithTheirPointer) {
  struct Case {
    const char* recipe;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"parts": []})", "/parts"},
      {R"({"parts": [{"shape": "Teapot"}]})", "/parts/0/shape"},
      {R"({"bones": ["A"], "parts": [{"shape": "Box", "bone": "B"}]})", "/parts/0/bone"},
      {R"({"parts": [{"shape": "Box", "color": "skin"}]})", "/parts/0/color"},
      {R"({"parts": [{"shape": "Box"}], "blendShapes": [{"name": "X", "ops": [{"op": "twist"}]}]})",
       "/blendShapes/0/ops/0/op"},
      {R"({"parts": [{"shape": "Box"}], "extra": 1})", "/extra"},
      {R"({"base": "Prefabs/Meshes/DoesNotExist", "parts": [{"shape": "Box"}]})", "/base"},
      {"{not json", "invalid JSON"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The returned mesh is ignored on purpose: the wording of the error is what this test is
    // about.
    Meshes::FromRecipe(c.recipe, "bad.mesh.json", error);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.recipe << " gave: " << error;
  }
}

// ---- content --------------------------------------------------------------------------------------

TEST_F(RenderTest, PrefabsNameShapesAndInlineMaterials) {
  const char* prefab = R"({"name": "Toy", "children": [
    {"name": "Ball", "components": [{"type": "MeshRenderer", "mesh": {"shape": "Sphere", "segments": [6, 8]},
                                     "material": {"_Color": "#ff0000", "_Opacity": 0.5}, "castShadow": true}]},
    {"name": "Sky", "components": [{"type": "MeshRenderer", "mesh": "Quad", "material": "Skybox/Sky1"}]},
    {"name": "Bad", "components": [{"type": "MeshRenderer", "mesh": "Teapot"}]}]})";
  ContentResult r = Content::LoadTemplateText(world, prefab, "Toy.json");
  ASSERT_NE(r.root(), nullptr);
  // Only the unknown shape is reported; its siblings load as usual, as the checks below show.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("Teapot"), std::string::npos);
  auto* ball = r.root()->Find("Ball")->GetComponent<MeshRenderer>();
  // The two segment numbers are passed on in order, and the result is the same shared mesh that
  // code gets from Sphere(6, 8).
  EXPECT_EQ(ball->mesh, Meshes::Sphere(6, 8));
  EXPECT_EQ(ball->DrawMaterial()->GetFloat("_Opacity"), 0.5f);
  EXPECT_TRUE(ball->castShadow);
  auto* sky = r.root()->Find("Sky")->GetComponent<MeshRenderer>();
  EXPECT_EQ(sky->DrawMaterial()->shader, ShaderKind::Sky);
  EXPECT_EQ(sky->sharedMaterial(), Resources::Load<Material>("Skybox/Sky1")) << "file materials are shared";
  Object* copy = world.Instantiate(*r.root());
  // A material written inline counts as shared, not owned, so instances of the prefab point at the
  // same one until somebody calls material().
  EXPECT_EQ(copy->Find("Ball")->GetComponent<MeshRenderer>()->DrawMaterial(), ball->DrawMaterial());
}

}  // namespace
}  // namespace eng
