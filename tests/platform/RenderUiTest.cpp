/*
 * Builds interface frames without a real graphics device and checks the 2D draw list that comes
 * out: quads, vertex parameters, batches and the font atlas. A test puts widgets under the
 * fixture's canvas, calls Ui() to turn the world's present state into a draw list, and reads that
 * list directly. Positions are screen pixels with y pointing up, so expected values can be worked
 * out from a widget's centre and size. The screen size, device and canvas are set up before any
 * widget is made, and the device is withdrawn again after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/NullRenderer.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/render_device.h"
#include "platform/ui.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// The interface pass over a 1242 x 2688 screen (one canvas unit is one pixel there).
class RenderUiTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    Input::SetScreenSize(1242, 2688);
    Graphics::SetDevice(&device);
    canvas = world.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
  }
  // Graphics is given the address of a member of this fixture, so it has to let go of it before
  // the fixture is destroyed.
  void TearDown() override { Graphics::SetDevice(nullptr); }

  // Both anchors sit at the canvas's corner (0, 0), so center is measured in pixels from there and
  // size is the full extent: center (400, 400) with size (200, 200) spans 300 to 500 on both axes.
  // Widgets are siblings, and later ones are drawn over earlier ones, so the order of calls
  // matters in the batch tests.
  Object* Widget(const char* name, vec2 center, vec2 size) {
    Object* o = world.CreateObject(name, &canvas->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchors(vec2(0), vec2(0));
    rt->anchoredPosition = center;
    rt->sizeDelta = size;
    return o;
  }
  // Builds a frame on demand without a Step(). The result is a reference into the frame, so a test
  // that compares two frames copies the vertices of the first before it asks for the second.
  const DrawList2D& Ui() { return Graphics::BuildFrame(world).ui; }

  // True when some interface triangle covers the screen point.
  static bool Covered(const DrawList2D& ui, vec2 p) {
    // Every three indices make one triangle. Testing t + 2 keeps the loop out of an empty list.
    for (size_t t = 0; t + 2 < ui.indices.size(); t += 3) {
      vec2 a = ui.vertices[ui.indices[t]].position, b = ui.vertices[ui.indices[t + 1]].position,
           c = ui.vertices[ui.indices[t + 2]].position;
      // Cross product whose sign tells on which side of the line u to v the point q lies: for u
      // (0, 0) and v (10, 0), q (5, 5) gives 50 and q (5, -5) gives -50.
      auto side = [](vec2 u, vec2 v, vec2 q) { return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x); };
      float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
      bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
      // Only mixed signs put the point outside. Triangles of either winding therefore count, and
      // so does a point exactly on an edge.
      if (!(neg && pos)) return true;
    }
    return false;
  }

  NullRenderer device;
  Object* canvas = nullptr;
};

TEST_F(RenderUiTest, FilledImagesShowOnlyTheirPart) {
  struct Case {
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    vec2 inside, outside;  // offsets from the centre of a 200 x 200 image
  };
  // The image reaches from -100 to 100 around its centre. A horizontal fill of 0.25 from origin 0
  // covers x from -100 to -50, so -90 is inside and 10 is not; origin 1 fills from the right. A
  // radial fill of 0.7 sweeps 252 degrees: clockwise from the bottom, (-60, 60) lies at 135
  // degrees and is filled, while (60, -60) lies at 315 and is not.
  const Case cases[] = {
      {FillMethod::Horizontal, 0, true, 0.25f, vec2(-90, 0), vec2(10, 0)},
      {FillMethod::Horizontal, 1, true, 0.25f, vec2(90, 0), vec2(-10, 0)},
      {FillMethod::Vertical, 0, true, 0.5f, vec2(0, -50), vec2(0, 50)},
      {FillMethod::Vertical, 1, true, 0.5f, vec2(0, 50), vec2(0, -50)},
      // From the bottom, clockwise: the left side fills first; at 0.7 the lower right is still empty.
      {FillMethod::Radial360, 0, true, 0.7f, vec2(-60, 60), vec2(60, -60)},
      {FillMethod::Radial360, 0, true, 0.2f, vec2(-60, -60), vec2(60, -60)},
      {FillMethod::Radial360, 0, false, 0.2f, vec2(60, -60), vec2(-60, -60)},
      {FillMethod::Radial360, 2, true, 0.25f, vec2(60, 60), vec2(-60, 60)},
      {FillMethod::Radial360, 3, true, 0.5f, vec2(-10, 60), vec2(-10, -60)},
  };
  Object* o = Widget("Fill", vec2(400, 400), vec2(200, 200));
  auto* image = o->AddComponent<Image>();
  image->type = ImageType::Filled;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " origin " << c.origin << " amount "
                                    << c.amount << (c.clockwise ? " clockwise" : " anticlockwise"));
    // The same image is changed for each case, so the cases also show that a new fill setting
    // reaches the very next frame.
    image->fillMethod = c.method;
    image->fillOrigin = c.origin;
    image->fillClockwise = c.clockwise;
    image->SetFillAmount(c.amount);
    const DrawList2D& ui = Ui();
    EXPECT_TRUE(Covered(ui, vec2(400, 400) + c.inside));
    EXPECT_FALSE(Covered(ui, vec2(400, 400) + c.outside));
  }
  image->SetFillAmount(0);
  EXPECT_EQ(Ui().quads, 0) << "an empty fill draws nothing";
  // A full sweep has to give the square, not a circle inside it: the corner (95, 95) is about 134
  // from the centre, well beyond the half side of 100.
  image->SetFillAmount(1);
  image->fillMethod = FillMethod::Radial360;
  const DrawList2D& full = Ui();
  for (vec2 corner : {vec2(-95, -95), vec2(95, -95), vec2(95, 95), vec2(-95, 95)})
    EXPECT_TRUE(Covered(full, vec2(400, 400) + corner)) << "a full radial fill reaches the corners";
}

TEST_F(RenderUiTest, PlainImagesAreRoundedRectanglesAndSpritesAreTextured) {
  Object* panel = Widget("Panel", vec2(300, 300), vec2(400, 200));
  auto* plain = panel->AddComponent<Image>();
  plain->cornerRadius = 30;
  plain->color = Color{1, 0, 0, 0.5f};
  Object* icon = Widget("Icon", vec2(800, 300), vec2(100, 100));
  icon->AddComponent<Image>()->sprite = "Heart";
  const DrawList2D& ui = Ui();
  ASSERT_EQ(ui.quads, 2);
  // A quad has four vertices, so vertex 0 belongs to the panel, which was created first, and
  // vertex 4 to the icon.
  EXPECT_EQ(ui.vertices[0].params.x, 1.0f) << "rounded-rectangle mode";
  EXPECT_EQ(ui.vertices[0].params.w, 30.0f) << "corner radius in pixels";
  EXPECT_EQ(ui.vertices[0].color, PackColor(Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(ui.vertices[4].params.x, 0.0f) << "textured mode";
  // The panel comes first but names no texture, so it can be drawn with whatever the batch binds.
  // The batch takes its texture from the icon that follows.
  ASSERT_EQ(ui.batches.size(), 1u) << "the plain panel joins the sprite's batch";
  ASSERT_NE(ui.batches[0].texture, nullptr);
  EXPECT_EQ(ui.batches[0].texture->name, "Heart");
  EXPECT_NE(LoadSprite("Star"), nullptr);
  EXPECT_EQ(LoadSprite("NoSuchSprite"), nullptr);
}

TEST_F(RenderUiTest, PngChunksAreCheckedBeforeTheDecoderSeesThem) {
  // The same 1 x 1 picture: as made; with a data chunk of no bytes before the real one; with its data
  // chunk claiming 2 GB (the decoder would allocate that before finding the file too short); cut short
  // after an empty data chunk's header.
  RegisterRenderComponents();  // the ".png" loader
  // Loaded while the root still points at the shipped assets; the line that swaps the root must
  // stay below this one.
  EXPECT_NE(LoadSprite("IconBalloons"), nullptr) << "a shipped picture still loads";
  const std::string assets = Resources::Root();
  Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/tests/fixtures/images");
  std::vector<std::string> warnings;
  // The sink writes into the local vector by reference, so it may not stay installed after this
  // test returns.
  auto previousSink = SetLogSink([&](LogLevel level, const std::string& text) {
    if (level >= LogLevel::Warning) warnings.push_back(text);
  });
  std::shared_ptr<Texture> plain = LoadSprite("Plain"), withEmpty = LoadSprite("EmptyDataChunk");
  std::shared_ptr<Texture> lying = LoadSprite("LyingLength"), cut = LoadSprite("CutShort");
  // The sink and the root are put back before the first ASSERT. A failing ASSERT returns at once
  // and would otherwise leave later tests with the fixture folder and a sink that points at a dead
  // vector.
  SetLogSink(previousSink);
  Resources::SetRoot(assets);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(withEmpty, nullptr);
  // An empty data chunk is valid and must not change the decoded picture.
  EXPECT_EQ(withEmpty->pixels, plain->pixels);
  // One pixel is four bytes, with the opaque alpha last.
  EXPECT_EQ(plain->pixels, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xff}));
  EXPECT_EQ(lying, nullptr);
  EXPECT_EQ(cut, nullptr);
  EXPECT_THAT(warnings, ::testing::Contains(::testing::HasSubstr("LyingLength.png: not a readable PNG")));
  EXPECT_THAT(warnings, ::testing::Contains(::testing::HasSubstr("CutShort.png: not a readable PNG")));
}

TEST_F(RenderUiTest, TextLaysOutGlyphsInsideItsRectangle) {
  // The rectangle spans x from 321 to 921 and y from 800 to 1200; the bounds below come from these
  // edges.
  Object* o = Widget("Label", vec2(621, 1000), vec2(600, 400));
  auto* text = o->AddComponent<Text>();
  text->text = "Hi there";
  text->fontSize = 80;
  text->alignment = TextAnchor::UpperLeft;
  const DrawList2D& one = Ui();
  EXPECT_EQ(one.quads, 7) << "one quad per visible glyph (the space draws none)";
  float left = 1e9f, top = -1e9f;
  for (const Vertex2D& v : one.vertices) {
    left = std::min(left, v.position.x);
    top = std::max(top, v.position.y);
  }
  // Glyph quads carry the distance field's padding (8 of 48 pixels, about 13 here) around the ink.
  EXPECT_NEAR(left, 321, 16) << "starts at the rectangle's left edge";
  EXPECT_LE(top, 1200 + 14) << "stays below the rectangle's top";
  // One 80 pixel line set in the middle of the rectangle would reach only to about 1050, so this
  // bound tells upper from middle alignment.
  EXPECT_GT(top, 1160) << "upper alignment";
  text->text = "a much longer line of words that cannot fit on one line at this size";
  float height = MeasureText(text->text, 80, false, true, 600).y;
  // Uses the label's own font size and width. More than 2.5 single-line heights means three lines
  // or more.
  EXPECT_GT(height, 2.5f * MeasureText("a", 80).y) << "wrapped into several lines";
  EXPECT_NEAR(MeasureText("ab", 80).x, MeasureText("a", 80).x + MeasureText("b", 80).x, 3.0f);
  EXPECT_GT(MeasureText("W", 80, true).x, MeasureText("W", 80, false).x) << "bold is wider";
  // Eleven bytes make seven characters, of which the two spaces draw nothing, leaving five quads.
  // A hex escape takes in every hex digit after it, so a letter from a to f could not directly
  // follow one here.
  text->text = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xFF";  // é t é, euro sign, and a stray byte
  EXPECT_EQ(Ui().quads, 5) << "UTF-8 decoded; a bad byte becomes one replacement glyph";
  // Shrinking to nothing (a title's closing tween) leaves no glyphs behind on the way.
  for (float scale : {0.0f, 0.005f}) {
    // At 0.005 the 80 pixel font is 0.4 pixels high, which must count as nothing just as a scale
    // of 0 does.
    o->transform().SetLocalScale(vec3(scale));
    EXPECT_EQ(Ui().quads, 0) << "at scale " << scale;
  }
}

// A label that is changed after it was drawn must look exactly like a new label made with the new values:
// the kept layout may be reused only while nothing it depends on has changed.
TEST_F(RenderUiTest, AChangedLabelLooksLikeANewOneWithTheSameValues) {
  struct Case {
    const char* what;
    std::function<void(Text&, RectTransform&)> change;
  };
  // The changes pile up, because every case works on the same label. Their order matters:
  // switching wrapping off shows a difference only since the case before switched it on and
  // narrowed the rectangle.
  const Case cases[] = {
      {"the words", [](Text& t, RectTransform&) { t.text = "Level 13 complete"; }},
      {"same length, other letters", [](Text& t, RectTransform&) { t.text = "Level 14 complete"; }},
      {"font size", [](Text& t, RectTransform&) { t.fontSize = 50; }},
      {"bold", [](Text& t, RectTransform&) { t.bold = true; }},
      {"alignment", [](Text& t, RectTransform&) { t.alignment = TextAnchor::LowerRight; }},
      {"narrower rectangle (wraps)", [](Text& t, RectTransform& r) { t.wrap = true; r.sizeDelta = vec2(250, 400); }},
      {"wrapping off", [](Text& t, RectTransform&) { t.wrap = false; }},
      {"moved", [](Text&, RectTransform& r) { r.anchoredPosition = vec2(500, 900); }},
  };
  Object* kept = Widget("Kept", vec2(621, 1000), vec2(600, 400));
  auto* keptText = kept->AddComponent<Text>();
  keptText->text = "Level 12 complete";
  keptText->fontSize = 80;
  RectTransform* keptRect = kept->GetComponent<RectTransform>();
  Ui();  // laid out once with the first values
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*keptText, *keptRect);
    const std::vector<Vertex2D> seen = Ui().vertices;
    // Hidden so that the second frame holds the new label alone and its vertices line up one to
    // one with the copied ones.
    kept->SetActive(false);
    Object* fresh = Widget("Fresh", keptRect->anchoredPosition, keptRect->sizeDelta);
    auto* freshText = fresh->AddComponent<Text>();
    freshText->text = keptText->text;
    freshText->fontSize = keptText->fontSize;
    freshText->bold = keptText->bold;
    freshText->wrap = keptText->wrap;
    freshText->alignment = keptText->alignment;
    const std::vector<Vertex2D> expected = Ui().vertices;
    // Must be an ASSERT: with different sizes the loop below could read past the end of expected.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].position, expected[i].position) << "vertex " << i;
      EXPECT_EQ(seen[i].uv, expected[i].uv) << "vertex " << i;
    }
    world.Destroy(fresh);
    // A destroyed object lives on to the end of the frame. Without this step the next case would
    // draw the old fresh label beside the kept one.
    Step();
    kept->SetActive(true);
  }
}

TEST_F(RenderUiTest, GlyphPicturesAreDrawnOnlyWhenADeviceReadsTheAtlas) {
  Object* o = Widget("Label", vec2(621, 1000), vec2(600, 400));
  auto* text = o->AddComponent<Text>();
  text->text = "A";
  const Texture* atlas = Ui().fontAtlas;
  ASSERT_NE(atlas, nullptr);
  // Taken after a frame has drawn the first letter, so any later change comes from the second
  // letter.
  const uint32_t before = atlas->Version();
  text->text = "\xD0\x96";  // a letter no other test draws
  Step();  // the null device reads no pixels
  EXPECT_EQ(atlas->Version(), before) << "a headless frame draws no glyph pictures";
  // Building the frame for reading does draw the picture that Step() left out, which shows as a
  // new version of the same atlas.
  const DrawList2D& ui = Ui();
  EXPECT_NE(atlas->Version(), before);
  ASSERT_EQ(ui.quads, 1);
  // Starts with the corners swapped, so the first vertex replaces both. Texture coordinates run
  // from 0 to 1.
  vec2 lo(1), hi(0);
  for (const Vertex2D& v : ui.vertices) {
    lo = glm::min(lo, v.uv);
    hi = glm::max(hi, v.uv);
  }
  // One size serves both axes, which takes the atlas to be square. It holds one byte per pixel, so
  // column x of row y is at y * size + x.
  const int size = atlas->width();
  int inked = 0;
  for (int y = static_cast<int>(lo.y * size); y < static_cast<int>(hi.y * size); ++y)
    for (int x = static_cast<int>(lo.x * size); x < static_cast<int>(hi.x * size); ++x)
      inked += atlas->pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] > 128;
  EXPECT_GT(inked, 20) << "the quad's corner of the atlas holds the letter";
}

TEST_F(RenderUiTest, TextKeepsToBatchesOfItsOwnAndEveryBatchNamesItsModes) {
  // Drawn back to front: a panel, a label on it, a sprite and a plain badge over the label.
  Widget("Panel", vec2(600, 600), vec2(800, 400))->AddComponent<Image>()->cornerRadius = 20;
  auto* label = Widget("Label", vec2(600, 600), vec2(600, 200))->AddComponent<Text>();
  label->text = "Hi";
  label->fontSize = 60;
  Widget("Icon", vec2(900, 700), vec2(100, 100))->AddComponent<Image>()->sprite = "Heart";
  Widget("Badge", vec2(950, 750), vec2(40, 40))->AddComponent<Image>();
  const DrawList2D& ui = Ui();
  // A batch collects one bit per mode used in it. The bit's place is the mode number that vertices
  // carry in params.x, where 0 is textured and 1 is a rounded rectangle, so a batch with both has
  // the value 3.
  constexpr uint8_t kImage = 1 << 0, kRounded = 1 << 1, kText = 1 << 2;
  ASSERT_EQ(ui.batches.size(), 3u);
  EXPECT_EQ(ui.batches[0].modes, kRounded) << "the panel";
  EXPECT_EQ(ui.batches[1].modes, kText) << "the label, apart from the shapes under and over it";
  EXPECT_EQ(ui.batches[2].modes, kImage | kRounded) << "the sprite and the badge share one batch";
  EXPECT_EQ(ui.batches[2].texture->name, "Heart");
  // The batches cover every triangle, in order.
  uint32_t next = 0;
  for (const Batch2D& b : ui.batches) {
    // Each batch has to begin where the one before ended. A gap would leave triangles undrawn and
    // an overlap would draw some twice.
    EXPECT_EQ(b.firstIndex, next);
    next += b.indexCount;
  }
  EXPECT_EQ(next, ui.indices.size());
}

TEST_F(RenderUiTest, OutlineWidthTravelsWithTheGlyphs) {
  Object* o = Widget("Label", vec2(621, 1000), vec2(600, 200));
  auto* text = o->AddComponent<Text>();
  text->text = "A";
  text->fontSize = 96;
  const DrawList2D& plain = Ui();
  ASSERT_EQ(plain.quads, 1);
  EXPECT_EQ(plain.vertices[0].params.y, 0.0f);
  text->outlineColor = Color{0, 0, 0, 1};
  text->outlineWidth = 4;
  const DrawList2D& outlined = Ui();
  // Only the presence of a width is pinned here, not its unit, so this bound survives a change of
  // scale in the vertex format.
  EXPECT_GT(outlined.vertices[0].params.y, 0.0f);
  EXPECT_EQ(outlined.vertices[0].outline, PackColor(Color{0, 0, 0, 1}));
}

}  // namespace
}  // namespace eng
