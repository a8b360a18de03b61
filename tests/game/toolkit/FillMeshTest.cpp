#include "game/toolkit/FillMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace toolkittest {
namespace {

class FillMeshTest : public ToolkitWorld {
 protected:
  // A liquid (the built-in cylinder) inside a container object, created at vertical scale `startScale`.
  FillMesh* MakeLiquid(float startScale, float minScale = 0.05f) {
    container = world.CreateObject("Container");
    eng::Object* liquid = world.CreateObject("Liquid", &container->transform());
    liquid->transform().SetLocalScale({1, startScale, 1});
    renderer = liquid->AddComponent<eng::MeshRenderer>();
    renderer->SetMesh(eng::Meshes::Cylinder());
    FillMesh* fill = liquid->AddComponent<FillMesh>();
    fill->minScale = minScale;
    fill->onFillChanged = [this](float v) { reports.push_back(v); };
    Step();
    return fill;
  }
  void Settle() { StepSeconds(FillMesh::kTweenSeconds + 0.05f); }
  bool Shown() const { return renderer->Enabled(); }

  eng::Object* container = nullptr;
  eng::MeshRenderer* renderer = nullptr;
  std::vector<float> reports;
};

TEST_F(FillMeshTest, SetFillKeepsTheLevelBetweenMinScaleAndFullAndHidesAnAlmostEmptyLiquid) {
  struct Case {
    float set, level;
    bool shown;
  } cases[] = {
      {0.5f, 0.5f, true},
      {1.7f, 1.0f, true},  // never over full
      {1.0f, 1.0f, true},
      {0.01f, 0.05f, false},  // below minScale: shows minScale, then hides
      {0.055f, 0.055f, false},  // within 0.01 of minScale
      {0.07f, 0.07f, true},
      {-3.0f, 0.05f, false},
      {std::numeric_limits<float>::quiet_NaN(), 0.05f, false},
  };
  FillMesh* fill = MakeLiquid(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    reports.clear();
    fill->SetFill(c.set);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0], c.level);
    EXPECT_TRUE(Shown());  // shown while it eases there
    Settle();
    EXPECT_NEAR(fill->GetFill(), c.level, 1e-6f);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(FillMeshTest, DecreaseFillLowersEmptiesBelowMinScaleAndLeavesAnEmptyLiquidAlone) {
  struct Case {
    float from, decrease;
    bool reported;
    float level;
    bool shown;
  } cases[] = {
      {0.5f, 0.2f, true, 0.3f, true},
      {0.5f, 0.44f, true, 0.06f, true},
      {0.5f, 0.46f, true, 0.0f, false},  // would end under minScale: empties fully
      {0.5f, 2.0f, true, 0.0f, false},
      {0.0f, 0.1f, false, 0.0f, false},  // already empty: nothing at all
  };
  FillMesh* fill = MakeLiquid(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    SCOPED_TRACE(c.decrease);
    fill->transform().SetLocalScale({1, c.from, 1});
    renderer->SetEnabled(c.from > 0);
    reports.clear();
    fill->DecreaseFill(c.decrease);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NEAR(reports[0], c.level, 1e-6f);
    }
    Settle();
    EXPECT_NEAR(fill->GetFill(), c.level, 1e-6f);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(FillMeshTest, IncreasesHaveNoCapAndEachStartsFromWhereTheLastHadGot) {
  FillMesh* fill = MakeLiquid(0.95f);
  fill->IncreaseFill(0.2f);
  EXPECT_FLOAT_EQ(reports.back(), 1.15f);
  Settle();
  EXPECT_NEAR(fill->GetFill(), 1.15f, 1e-6f);

  // Two quick increases: the second starts part-way up the first, so it ends short of both together.
  fill->SetFill(0.5f);
  Settle();
  fill->IncreaseFill(0.1f);
  StepSeconds(0.04f);
  const float partWay = fill->GetFill();
  EXPECT_GT(partWay, 0.5f);
  EXPECT_LT(partWay, 0.6f);
  fill->IncreaseFill(0.1f);
  EXPECT_FLOAT_EQ(reports.back(), partWay + 0.1f);
  Settle();
  EXPECT_NEAR(fill->GetFill(), partWay + 0.1f, 1e-6f);
  EXPECT_LT(fill->GetFill(), 0.7f);
}

TEST_F(FillMeshTest, TheRatioIsOverTheStartHeightAndOverFullWhenCreatedEmpty) {
  struct Case {
    float startScale, level, ratio;
  } cases[] = {
      {1.0f, 0.4f, 0.4f},
      {0.5f, 0.4f, 0.8f},
      {0.0f, 0.4f, 0.4f},  // no start height to divide by
      {0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startScale);
    FillMesh* fill = MakeLiquid(c.startScale);
    fill->transform().SetLocalScale({1, c.level, 1});
    EXPECT_TRUE(std::isfinite(fill->ratio()));
    EXPECT_NEAR(fill->ratio(), c.ratio, 1e-6f);
  }
}

// The world height of every top vertex of the liquid, less that of the top's centre.
std::vector<float> SurfaceHeights(const eng::MeshRenderer& r) {
  const eng::Mesh& mesh = *r.mesh;
  const eng::mat4& m = r.transform().localToWorld();
  const float top = r.transform().TransformPoint({0, 1, 0}).y;
  std::vector<float> out;
  for (const eng::vec3& p : mesh.positions)
    if (std::abs(p.x) + std::abs(p.z) > 0.1f && p.y > 0) out.push_back((m * eng::vec4(p, 1)).y - top);
  return out;
}

TEST_F(FillMeshTest, TheSurfaceStaysLevelWhileTheContainerTiltsAndNeverLeavesIt) {
  FillMesh* fill = MakeLiquid(1);
  fill->SetFill(0.5f);
  Settle();
  const std::shared_ptr<eng::Mesh> shared = eng::Meshes::Cylinder();
  EXPECT_NE(renderer->mesh, shared);  // its own copy: other cylinders keep their shape
  struct Case {
    float tilt;
    bool level;
  } cases[] = {{0, true}, {20, true}, {-35, true}, {80, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tilt);
    container->transform().SetEulerAngles({0, 30, c.tilt});
    Step();
    const std::vector<float> heights = SurfaceHeights(*renderer);
    ASSERT_FALSE(heights.empty());
    if (c.level) {
      for (float h : heights) EXPECT_NEAR(h, 0, 1e-4f);
    }
    // Within the container: above its bottom, below the brim of a full liquid (local y 1 at full).
    for (const eng::vec3& p : renderer->mesh->positions) {
      EXPECT_GE(p.y, -1.0f - 1e-5f);
      EXPECT_LE(p.y, -1.0f + 2.0f / 0.5f + 1e-5f);
    }
  }
  // Upright again, the top is flat in the mesh as it was.
  for (const eng::vec3& p : renderer->mesh->positions) {
    if (p.y <= 0) continue;
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  }
  for (size_t i = 0; i < shared->positions.size(); ++i)
    EXPECT_NEAR(glm::distance(shared->positions[i], renderer->mesh->positions[i]), 0, 1e-5f);
}

}  // namespace
}  // namespace toolkittest
