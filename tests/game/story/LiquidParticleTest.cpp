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
