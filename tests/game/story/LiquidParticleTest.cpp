#include "game/story/LiquidParticle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LiquidParticleSpreadRatio, NeverNaNAndFullWhenThereWasNoGelToSpread) {
  struct Case {
    const char* what;
    bool buffer;
    int32_t max, left;
    float ratio;
  } cases[] = {
      {"before the first spreading step", false, 0, 0, 0.0f},
      {"ten drops or fewer at the start", true, 10, 0, 1.0f},
      {"no drops at all", true, 0, 0, 1.0f},
      {"half spread", true, 110, 60, 0.5f},
      {"all spread", true, 110, 0, 1.0f},
      {"more left than made (late drops)", true, 20, 40, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiquidParticle gel;
    if (c.buffer) gel.m_Particles.resize(1);
    gel.particleMax = c.max;
    gel.particleLeft = c.left;
    float ratio = gel.SpreadRatio();
    EXPECT_FALSE(std::isnan(ratio));
    EXPECT_FLOAT_EQ(ratio, c.ratio);
  }
}

}  // namespace

#include "game/core/GameLoop.h"
#include "game/story/StoryRegistration.h"
#include "platform/engine/Object.h"
#include "platform/paint.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class GelTest : public CoreFixture {
 protected:
  GelTest() {
    eng::RegisterParticleComponents();
    RegisterStoryComponents();
  }
  /// A gel emitter holding drops at the given distances along x from the paint point (the origin).
  LiquidParticle& Gel(const std::vector<std::pair<float, uint8_t>>& drops) {
    eng::Object& emitter = *world.CreateObject("Gel");
    eng::ParticleSystem& system = *emitter.AddComponent<eng::ParticleSystem>();
    system.playOnAwake = false;
    system.simulationSpace = eng::ParticleSystem::SimulationSpace::World;
    system.maxParticles = 16;
    std::vector<eng::Particle> particles;
    for (auto [distance, alpha] : drops) {
      eng::Particle p;
      p.position = {distance, 0, 0};
      p.startColor.a = alpha;
      p.remainingLifetime = p.startLifetime = 100;
      particles.push_back(p);
    }
    system.SetParticles(particles.data(), static_cast<int>(particles.size()));
    return *emitter.AddComponent<LiquidParticle>();
  }
  static std::vector<int> Alphas(LiquidParticle& gel) {
    std::vector<eng::Particle> out(16);
    int n = gel.pSystem.Get()->GetParticles(out.data(), 16);
    std::vector<int> alphas;
    for (int i = 0; i < n; ++i) alphas.push_back(out[static_cast<size_t>(i)].startColor.a);
    return alphas;
  }
};

TEST_F(GelTest, SpreadingWipesNearDropsFadesTheRingAndCapsTheRest) {
  // Wiped, on the fading ring (a quarter and three quarters of the way), capped, faint, already clear.
  LiquidParticle& gel = Gel({{0.01f, 255}, {0.0225f, 200}, {0.0275f, 200}, {0.5f, 255}, {0.6f, 9}, {0.7f, 0}});
  eng::Object& probe = *world.CreateObject("Probe");
  probe.AddComponent<eng::ScreenPainter>();
  probe.AddComponent<PaintControl>();
  Step();
  gel.currentAlpha = 120;
  const float before = gel.currentAlpha;

  float nearest = gel.CheckAndDecreaseAlphaOfParticle();
  EXPECT_NEAR(nearest, 0.01f, 1e-5f);
  EXPECT_NEAR(gel.currentAlpha, before - 16 * eng::Time::DeltaTime(), 1e-4f);
  const int cap = static_cast<int>(gel.currentAlpha);
  std::vector<int> alphas = Alphas(gel);
  ASSERT_EQ(alphas.size(), 6u);
  EXPECT_EQ(alphas[0], 0);
  EXPECT_EQ(alphas[1], static_cast<int>(0.25f * cap));
  EXPECT_EQ(alphas[2], static_cast<int>(0.75f * cap));
  EXPECT_EQ(alphas[3], cap);
  EXPECT_EQ(alphas[4], 9);   // already below the cap
  EXPECT_EQ(alphas[5], 0);   // invisible drops are left alone
  // Faint drops (alpha 10 or less) no longer count as gel left.
  EXPECT_EQ(gel.particleLeft, 3);
  EXPECT_EQ(gel.particleMax, 6);
  // Six drops made is no more than the faint limit: there was nothing to spread, the bar is full.
  EXPECT_FLOAT_EQ(gel.SpreadRatio(), 1.0f);

  // No visible drop: the largest float, nothing painted.
  LiquidParticle& empty = Gel({{0.3f, 0}});
  EXPECT_EQ(empty.CheckAndDecreaseAlphaOfParticle(), LiquidParticle::kNoDrop);
}

TEST_F(GelTest, TheProbeWithoutGelLogsAndLeavesItsPainterAlone) {
  eng::Object& probe = *world.CreateObject("Probe");
  eng::ScreenPainter& painter = *probe.AddComponent<eng::ScreenPainter>();
  probe.AddComponent<PaintControl>();
  Step();
  EXPECT_EQ(LogCount("LiquidParticle instance is null!"), 1);
  EXPECT_FALSE(painter.checkLiquidDistance);
  EXPECT_FALSE(static_cast<bool>(painter.CheckAndDecreaseAlphaOfParticle));
}

}  // namespace
}  // namespace cradle::test
