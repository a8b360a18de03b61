/*
 * Checks that a text in the world is drawn into a texture of its own and shown on a transparent
 * quad sized to fit. Make() builds the object and runs one frame, after which texture, mesh and
 * width can be read.
 */
#include "platform/text_mesh.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Object.h"
#include "platform/render.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

class TextMeshTest : public test::HeadlessWorld {
 protected:
  // The renderer is added before the text, and Step() gives the text its first frame. The member
  // renderer refers to the newest word only.
  TextMesh* Make(const std::string& text) {
    Object* o = world.CreateObject("Word");
    renderer = o->AddComponent<MeshRenderer>();
    TextMesh* t = o->AddComponent<TextMesh>();
    t->text = text;
    t->characterSize = 0.2f;
    Step();
    return t;
  }
  // Pixels the glyphs cover (alpha above half).
  static int Inked(const Texture& texture) {
    // Starts at 3 because alpha is the last of each pixel's four bytes.
    int n = 0;
    for (size_t i = 3; i < texture.pixels.size(); i += 4) n += texture.pixels[i] > 128 ? 1 : 0;
    return n;
  }
  MeshRenderer* renderer = nullptr;
};

TEST_F(TextMeshTest, ALineIsDrawnOnceIntoItsOwnPictureOnATransparentQuadOfTheLinesHeight) {
  TextMesh* text = Make("MILK");
  ASSERT_NE(text->texture(), nullptr);
  EXPECT_GT(Inked(*text->texture()), 500) << "the letters leave ink";
  EXPECT_LT(Inked(*text->texture()), text->texture()->width() * text->texture()->height() / 2) << "and background";
  ASSERT_NE(renderer->mesh, nullptr);
  const Bounds b = renderer->mesh->bounds();
  // The picture is 8 pixels taller than the line itself, so the quad is slightly higher than 0.2.
  EXPECT_NEAR((b.max.y - b.min.y), 0.2f * (TextMesh::kLinePixels + 8) / TextMesh::kLinePixels, 1e-4f);
  EXPECT_NEAR((b.max.x - b.min.x), text->Width(), 1e-4f);
  const Material& m = renderer->material();
  EXPECT_EQ(m.blend, BlendMode::Transparent);
  EXPECT_EQ(m.mainTexture, text->texture());

  const uint32_t version = text->texture()->Version();
  Step(3);
  EXPECT_EQ(text->texture()->Version(), version) << "an unchanged text is not drawn again";
}

TEST_F(TextMeshTest, TheWidthFollowsTheTextAndAnEmptyTextHidesTheQuad) {
  struct Case {
    const char* text;
    float minWidth, maxWidth;  // world units at a line height of 0.2
  } cases[] = {{"I", 0.02f, 0.12f}, {"B", 0.1f, 0.2f}, {"BABY", 0.45f, 0.75f}, {"ÄÖ", 0.2f, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextMesh* text = Make(c.text);
    EXPECT_GT(text->Width(), c.minWidth);
    EXPECT_LT(text->Width(), c.maxWidth);
    EXPECT_TRUE(renderer->Enabled());
    // Only the text changes; the next frame has to switch the renderer off.
    text->SetText("");
    Step();
    EXPECT_FALSE(renderer->Enabled());
    EXPECT_EQ(text->Width(), 0);
  }
}

}  // namespace
}  // namespace eng
