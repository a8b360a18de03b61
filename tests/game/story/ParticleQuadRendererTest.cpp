/*
 * Checks that a particle system is turned into one mesh with a quad per visible particle. The test
 * places particles by hand, steps a frame, then asks the renderer for its mesh and its world
 * bounds, which must both report nothing while there are no particles.
 */
#include "game/story/ParticleQuadRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/story/StoryRegistration.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class ParticleQuadTest : public CoreFixture {
 protected:
  ParticleQuadTest() {
    eng::RegisterParticleComponents();
    eng::RegisterRenderComponents();
    RegisterStoryComponents();
  }
};

TEST_F(ParticleQuadTest, ParticlesBecomeOneQuadEachExceptInvisibleOnes) {
  eng::Object& cam = *world.CreateObject("Camera");
  cam.AddComponent<eng::Camera>();
  cam.transform().SetPosition({0, 0, -5});
  eng::Object& drops = *world.CreateObject("Drops");
  eng::ParticleSystem& system = *drops.AddComponent<eng::ParticleSystem>();
  system.playOnAwake = false;
  // In world space the positions set below are world positions, so the expected bounds can be read
  // straight from them.
  system.simulationSpace = eng::ParticleSystem::SimulationSpace::World;
  auto& quads = *drops.AddComponent<ParticleQuadRenderer>();
  Step();
  EXPECT_EQ(quads.PrepareDrawMesh(), nullptr);
  EXPECT_FALSE(quads.WorldBounds().valid);

  std::vector<eng::Particle> particles(3);
  for (size_t i = 0; i < particles.size(); ++i) {
    particles[i].position = {static_cast<float>(i), 0, 0};
    particles[i].startSize = 0.5f;
    particles[i].remainingLifetime = particles[i].startLifetime = 100;
  }
  particles[1].startColor.a = 0;  // wiped gel: not drawn
  system.SetParticles(particles.data(), 3);
  Step();
  const eng::Mesh* mesh = quads.PrepareDrawMesh();
  ASSERT_NE(mesh, nullptr);
  // Two of the three particles are visible: 2 * 4 = 8 vertices and 2 * 2 = 4 triangles.
  EXPECT_EQ(mesh->VertexCount(), 8);
  EXPECT_EQ(mesh->TriangleCount(), 4);
  std::string why;
  EXPECT_TRUE(mesh->Validate(why)) << why;
  eng::Bounds bounds = quads.WorldBounds();
  ASSERT_TRUE(bounds.valid);
  // The visible particles sit at x = 0 and x = 2 with half a size of 0.25, so the bounds run from
  // -0.25 to 2.25.
  EXPECT_NEAR(bounds.min.x, -0.25f, 1e-4f);
  EXPECT_NEAR(bounds.max.x, 2.25f, 1e-4f);
}

}  // namespace
}  // namespace cradle::test
