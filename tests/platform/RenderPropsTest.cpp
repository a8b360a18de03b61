// The household props under assets/Prefabs/Props: each loads cleanly from its recipe, stands on the floor
// at a believable size, shares one material and has a collider around its shape. (RenderGlTest draws them.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/HeadlessWorld.h"


namespace eng {
namespace {

// The name serves as the prefab's path, the recipe's file stem and the expected name of the loaded
// root object, so all three must agree. Heights are measured from floorY, not from y 0.
struct PropCase {
  const char* name;
  float minHeight, maxHeight;  // metres
  float floorY;                // where the prop's lowest point sits (the floor tile lies below its top)
};

// For the Floor row, a height of 0.04 to 0.06 above -0.05 puts the top between -0.01 and 0.01,
// level with the y 0 the other props stand on.
const PropCase kProps[] = {
    {"Table", 0.7f, 0.8f, 0},        {"Chair", 0.85f, 1.0f, 0},      {"Sofa", 0.75f, 0.95f, 0},
    {"Bed", 0.9f, 1.2f, 0},          {"Crib", 0.9f, 1.1f, 0},        {"Shelf", 1.4f, 1.8f, 0},
    {"Nightstand", 0.5f, 0.65f, 0},  {"Lamp", 1.4f, 1.7f, 0},        {"Rug", 0.01f, 0.04f, 0},
    {"Plant", 0.6f, 1.0f, 0},        {"Window", 1.2f, 1.45f, -0.04f}, {"Door", 2.0f, 2.2f, 0},
    {"Wall", 2.5f, 2.7f, 0},         {"Floor", 0.04f, 0.06f, -0.05f}, {"Bathtub", 0.6f, 0.85f, 0},
    {"ToyBlock", 0.11f, 0.13f, 0},   {"ToyBlockStack", 0.34f, 0.38f, 0}, {"Ball", 0.2f, 0.25f, 0},
    {"TeddyBear", 0.3f, 0.45f, 0},   {"Bottle", 0.17f, 0.22f, 0},    {"Rattle", 0.18f, 0.22f, 0},
    {"Pacifier", 0.03f, 0.06f, 0},   {"Stethoscope", 0.02f, 0.05f, 0}, {"Thermometer", 0.02f, 0.04f, 0},
    {"Syringe", 0.02f, 0.04f, 0},    {"Bag", 0.38f, 0.45f, 0},       {"Headphones", 0.1f, 0.14f, 0},
    {"BabyOnesie", 0.03f, 0.06f, 0}, {"Diapers", 0.13f, 0.16f, 0},   {"Documents", 0.02f, 0.04f, 0},
    {"FryingPan", 0.03f, 0.06f, 0},  {"ToyCar", 0.11f, 0.14f, 0},    {"SodaCan", 0.15f, 0.18f, 0},
    {"Donut", 0.05f, 0.08f, 0},      {"PizzaBox", 0.04f, 0.06f, 0},
};

std::string PrefabPath(const char* name) { return std::string("Prefabs/Props/") + name; }

class RenderPropsTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    // Both sets are needed: the test looks up a MeshRenderer and a BoxCollider on each loaded
    // prop.
    RegisterRenderComponents();
    RegisterPhysicsComponents();
  }
  // Reports each load error as a non-fatal failure, so a prefab with several mistakes lists them
  // all. Callers still have to check the returned root for null.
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
    // A mesh alone is not enough: the error text must stay empty too, so a recipe that builds but
    // reports a problem fails here.
    ASSERT_NE(Meshes::FromRecipe(text.str(), c.name, error), nullptr) << error;
    EXPECT_EQ(error, "");

    Object* prop = Load(PrefabPath(c.name));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->name(), c.name);
    auto* renderer = prop->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->mesh, nullptr);
    // These are the mesh's own bounds, so a scale or offset on the prop's transform does not enter
    // the size checks.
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
    // The collider is stored as centre and full size, hence the halves: centre y 0.4 with size 0.8
    // spans 0 to 0.8.
    const vec3 lo = collider->center - collider->size * 0.5f, hi = collider->center + collider->size * 0.5f;
    // Per side, the box may fall 0.005 short of the shape or reach 0.03 past it. For a mesh
    // minimum of -0.5, lo may lie between -0.53 and -0.495.
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(axis);
      EXPECT_LE(lo[axis], b.min[axis] + 0.005f) << "the collider holds the whole shape";
      EXPECT_GE(hi[axis], b.max[axis] - 0.005f);
      EXPECT_LE(b.min[axis] - lo[axis], 0.03f) << "and does not stick out far";
      EXPECT_LE(hi[axis] - b.max[axis], 0.03f);
    }
  }
}

// The test above walks the table and would miss a prefab without a row; comparing both lists
// catches that, and a row without a prefab.
TEST_F(RenderPropsTest, EveryPrefabInTheFolderIsInTheTable) {
  std::vector<std::string> listed, found;
  for (const PropCase& c : kProps) listed.push_back(c.name);
  for (const auto& entry : std::filesystem::directory_iterator(Resources::Root() + "/Prefabs/Props")) {
    std::string file = entry.path().filename().string();
    // Keeps names whose first dot is five characters from the end: "Bed.json" gives "Bed", while
    // "Bed.mesh.json" is skipped. The size check comes first so the unsigned subtraction cannot
    // wrap.
    if (entry.is_regular_file() && file.size() > 5 && file.find('.') == file.size() - 5) found.push_back(file.substr(0, file.size() - 5));
  }
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::sort(listed.begin(), listed.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, listed) << "a new prop gets its row above";
}

}  // namespace
}  // namespace eng
