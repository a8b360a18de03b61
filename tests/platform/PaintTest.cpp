#include "platform/paint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Object.h"
#include "platform/render.h"
#include "support/HeadlessWorld.h"

namespace eng::test {
namespace {

class PaintTest : public HeadlessWorld {
 protected:
  PaintTest() {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterPaintComponents();
  }
  /// A 1 x 1 quad facing the camera at the origin, painted on a `size` texture.
  Paintable& Paper(int size, Color clear = {1, 1, 1, 1}) {
    Object& paper = *world.CreateObject("Paper");
    auto& renderer = *paper.AddComponent<MeshRenderer>();
    renderer.SetMesh(Meshes::Quad());
    paper.AddComponent<MeshCollider>();
    auto& paintable = *paper.AddComponent<Paintable>();
    paintable.textureSize = size;
    paintable.clearColor = clear;
    Step();
    return paintable;
  }
  /// Counts by a full scan: what the incremental counts must equal.
  static ChannelCounts Scan(Paintable& p) {
    ChannelCounts c;
    const auto& px = p.texture()->pixels;
    c.total = static_cast<int64_t>(px.size() / 4);
    for (size_t i = 0; i < px.size(); i += 4)
      for (int ch = 0; ch < 4; ++ch)
        if (px[i + ch] >= 128) ++c.count[ch];
    return c;
  }
  static void ExpectSameCounts(Paintable& p) {
    ChannelCounts scanned = Scan(p);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(p.counts().count[ch], scanned.count[ch]) << "channel " << ch;
    EXPECT_EQ(p.counts().total, scanned.total);
  }
};

TEST_F(PaintTest, CountsOfAKnownTextureFollowEveryStampEraseAndClear) {
  Paintable& paper = Paper(64);
  // White: every channel of every pixel counts.
  for (PaintChannel ch : {PaintChannel::Red, PaintChannel::Green, PaintChannel::Blue, PaintChannel::Alpha})
    EXPECT_EQ(paper.Count(ch), 64 * 64);

  // Pure blue, hard brush of radius 8 px: red and green leave exactly the pixels of the disc.
  PaintBrush blue{Color{0, 0, 1, 1}, 8.0f / 64.0f, 1.0f, 1.0f};
  paper.Stamp({0.5f, 0.5f}, blue);
  int disc = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (std::sqrt((x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f)) <= 8.0f) ++disc;
  EXPECT_EQ(paper.Count(PaintChannel::Red), 64 * 64 - disc);
  EXPECT_EQ(paper.Count(PaintChannel::Blue), 64 * 64);
  EXPECT_FLOAT_EQ(paper.Ratio(PaintChannel::Green), static_cast<float>(64 * 64 - disc) / (64 * 64));
  EXPECT_EQ(paper.PixelAt({0.5f, 0.5f}), (Color{0, 0, 1, 1}));
  ExpectSameCounts(paper);

  // Strokes, half pressure, soft edges and stamps over the border: counts stay equal to a scan.
  PaintBrush soft{Color{1, 0, 0, 1}, 0.1f, 0.3f, 0.5f};
  paper.Stroke({-0.05f, 0.1f}, {0.9f, 0.95f}, soft);
  ExpectSameCounts(paper);
  PaintBrush eraser = blue;
  eraser.mode = PaintBrush::Mode::Erase;
  paper.Stamp({0.5f, 0.5f}, eraser);
  ExpectSameCounts(paper);

  paper.Clear(Color{0, 0, 0, 0});
  for (PaintChannel ch : {PaintChannel::Red, PaintChannel::Green, PaintChannel::Blue, PaintChannel::Alpha})
    EXPECT_EQ(paper.Count(ch), 0);
  EXPECT_EQ(paper.Ratio(PaintChannel::Blue), 0.0f);
}

TEST_F(PaintTest, BadStampsChangeNothing) {
  Paintable& paper = Paper(16);
  const uint32_t version = paper.texture()->Version();
  struct Case {
    const char* what;
    vec2 uv;
    PaintBrush brush;
  } cases[] = {
      {"not a number", {NAN, 0.5f}, PaintBrush{Color{0, 0, 0, 1}, 0.2f}},
      {"zero radius", {0.5f, 0.5f}, PaintBrush{Color{0, 0, 0, 1}, 0.0f}},
      {"no pressure", {0.5f, 0.5f}, PaintBrush{Color{0, 0, 0, 1}, 0.2f, 0.5f, 0.0f}},
      {"clear paint", {0.5f, 0.5f}, PaintBrush{Color{0, 0, 0, 0}, 0.2f}},
      {"far outside", {5.0f, -3.0f}, PaintBrush{Color{0, 0, 0, 1}, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paper.Stamp(c.uv, c.brush);
    EXPECT_EQ(paper.Count(PaintChannel::Red), 16 * 16);
  }
  EXPECT_EQ(paper.texture()->Version(), version);
}

TEST_F(PaintTest, TheScreenPainterPaintsUnderTheTouchAndAsksTheLiquidHook) {
  Object& cam = *world.CreateObject("Camera");
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 0, -3});
  Paintable& paper = Paper(32);
  Object& brushObject = *world.CreateObject("Brush");
  auto& painter = *brushObject.AddComponent<ScreenPainter>();
  painter.brush = PaintBrush{Color{0, 0, 0, 1}, 0.1f, 1.0f, 1.0f};
  Input::SetScreenSize(400, 800);
  Step();

  // The hook says "no liquid here": the touch paints nothing but the paint point is still reported.
  int asked = 0;
  painter.checkLiquidDistance = true;
  painter.CheckAndDecreaseAlphaOfParticle = [&] {
    ++asked;
    return 0.5f;
  };
  pointer.Press(0, {200, 400});
  Step(2);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(paper.Count(PaintChannel::Red), 32 * 32);
  EXPECT_NEAR(painter.lastPaintPos.x, 0.0f, 0.02f);
  EXPECT_NEAR(painter.lastPaintPos.z, -painter.surfaceOffset, 0.005f);

  // Right at a drop: full pressure, black lands under the centre of the screen.
  painter.CheckAndDecreaseAlphaOfParticle = [] { return 0.0f; };
  Step(2);
  EXPECT_EQ(paper.PixelAt({0.5f, 0.5f}), (Color{0, 0, 0, 1}));
  pointer.Release(0);
  Step();
}

}  // namespace
}  // namespace eng::test

namespace eng::test {
namespace {

// A skinned sheet that bulges towards the camera at blend weight 100; the paint must land where the
// baked shape is, with the sheet's own uvs.
TEST_F(PaintTest, ABakedSkinnedMeshIsPaintedWhereItIsDrawn) {
  Object& cam = *world.CreateObject("Camera");
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 0, -3});
  Object& sheet = *world.CreateObject("Belly");
  auto mesh = std::make_shared<Mesh>(*Meshes::Quad());
  mesh->blendShapes.push_back({"Bulge", std::vector<vec3>(mesh->positions.size(), vec3(0, 0, -1)), {}});
  mesh->MarkChanged();
  auto& skinned = *sheet.AddComponent<SkinnedMeshRenderer>();
  skinned.SetSharedMesh(mesh);
  auto& collider = *sheet.AddComponent<MeshCollider>();
  auto& paintable = *sheet.AddComponent<Paintable>();
  paintable.textureSize = 32;
  Step();
  ASSERT_EQ(collider.uvs().size(), mesh->positions.size());

  skinned.SetBlendShapeWeight(0, 100);
  BakedMesh baked;
  skinned.BakeMesh(baked);
  collider.SetMesh(baked);
  ASSERT_EQ(collider.uvs().size(), mesh->positions.size()) << "a re-bake keeps the uvs";

  PaintHit hit;
  ASSERT_TRUE(FindPaintHit(Ray{{0.25f, 0.25f, -3}, {0, 0, 1}}, 10, LayerMask::All(), hit));
  EXPECT_EQ(hit.paintable, &paintable);
  EXPECT_NEAR(hit.point.z, -1.0f, 1e-3f);
  EXPECT_NEAR(hit.uv.x, 0.75f, 0.02f);
  EXPECT_NEAR(hit.uv.y, 0.75f, 0.02f);
  hit.paintable->Stamp(hit.uv, PaintBrush{Color{0, 0, 1, 1}, 0.1f, 1, 1});
  EXPECT_EQ(paintable.PixelAt({0.75f, 0.75f}), (Color{0, 0, 1, 1}));
  EXPECT_EQ(paintable.PixelAt({0.25f, 0.25f}), (Color{1, 1, 1, 1}));
}

TEST_F(PaintTest, TheDecalPaintsUnderItsTipOnlyWhileTheFingerIsNearIt) {
  Object& cam = *world.CreateObject("Camera");
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 0, -3});
  Paintable& paper = Paper(32);
  Object& pen = *world.CreateObject("Pen");
  pen.transform().SetPosition({0, 0, -0.2f});  // in front of the middle of the paper
  auto& decal = *pen.AddComponent<DecalPainter>();
  decal.brush = PaintBrush{Color{1, 0, 0, 1}, 0.08f, 1, 1};
  decal.maxPointerGap = 100;
  Input::SetScreenSize(400, 800);  // the gap is 100 * 800 / 2688 = 30 pixels here
  Step();
  struct Case {
    const char* what;
    bool press;
    vec2 at;
    bool paints;
  } cases[] = {
      {"no finger down", false, {200, 400}, false},
      {"finger far from the tip", true, {200, 600}, false},
      {"finger at the tip", true, {205, 395}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paper.Clear(Color{1, 1, 1, 1});
    if (c.press) pointer.Press(0, c.at);
    Step(2);
    EXPECT_EQ(paper.Count(PaintChannel::Green) < 32 * 32, c.paints);
    if (c.press) pointer.Release(0);
    Step();
  }
}

TEST_F(PaintTest, TheChannelCounterReadsThePaintableOnItsObject) {
  Paintable& paper = Paper(16);
  auto& counter = *paper.object().AddComponent<ChannelCounter>();
  paper.Stamp({0.5f, 0.5f}, PaintBrush{Color{1, 0, 0, 1}, 0.25f, 1, 1});
  EXPECT_EQ(counter.RedCount(), 16 * 16);
  EXPECT_EQ(counter.BlueCount(), paper.Count(PaintChannel::Blue));
  EXPECT_LT(counter.BlueRatio(), 1.0f);
  EXPECT_FLOAT_EQ(counter.RedRatio(), 1.0f);
  // Without a paintable there is nothing to count, and no division by zero either.
  auto& lone = *world.CreateObject("Lone")->AddComponent<ChannelCounter>();
  EXPECT_EQ(lone.BlueCount(), 0);
  EXPECT_EQ(lone.BlueRatio(), 0.0f);
}

TEST_F(PaintTest, PaintablesOfOneShareNamePaintOneTextureUntilTheLastOneGoes) {
  // A body brought anew by each level keeps the paint of the level before.
  Paintable& first = Paper(32, Color{0, 0, 0, 0});
  first.shareName = "Belly";
  const PaintBrush blue{Color{0, 0, 1, 1}, 0.25f, 1, 1};
  first.Stamp({0.5f, 0.5f}, blue);
  const int64_t painted = first.Count(PaintChannel::Blue);
  ASSERT_GT(painted, 0);

  Paintable& second = Paper(64, Color{1, 1, 1, 1});
  second.shareName = "Belly";
  EXPECT_EQ(second.texture(), first.texture());
  EXPECT_EQ(second.textureSize, 32);  // the first one made sets size and clear colour
  EXPECT_EQ(second.Count(PaintChannel::Blue), painted);
  // Erasing on the second clears what the first painted, with the shared clear colour.
  second.Stamp({0.5f, 0.5f}, PaintBrush{Color{0, 0, 0, 1}, 0.3f, 1, 1, PaintBrush::Mode::Erase});
  EXPECT_EQ(first.Count(PaintChannel::Blue), 0);
  EXPECT_EQ(first.Count(PaintChannel::Red), 0);
  ExpectSameCounts(first);

  // Another name, or none, keeps its own texture.
  Paintable& other = Paper(32);
  other.shareName = "Paper";
  EXPECT_NE(other.texture(), first.texture());
  EXPECT_NE(Paper(32).texture(), first.texture());

  // Once every holder is gone the next one starts clear.
  first.Stamp({0.5f, 0.5f}, blue);
  world.Destroy(&first.object());
  world.Destroy(&second.object());
  Step();
  Paintable& fresh = Paper(32, Color{0, 0, 0, 0});
  fresh.shareName = "Belly";
  EXPECT_EQ(fresh.Count(PaintChannel::Blue), 0);
}

}  // namespace
}  // namespace eng::test
