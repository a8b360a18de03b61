/*
 * Checks haptic playback through what it leaves behind: a count per preset, a debug log line and a
 * glow colour for the screen edge. The counts are static and outlive a single test, so the fixture
 * zeroes them on both sides of each one, then puts the log sink and level back afterwards.
 */
#include "platform/haptics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "support/AllocationCounter.h"

namespace eng {
namespace {

class HapticsTest : public ::testing::Test {
 protected:
  void SetUp() override { Haptics::ResetCounts(); }
  void TearDown() override {
    Haptics::ResetCounts();
    SetLogSink({});
    SetLogLevel(LogLevel::Info);
  }
};

TEST_F(HapticsTest, TheFirstPlayOfTheProcessAllocatesNothing) {
  // Each test runs in a process of its own: this is the process's first haptic, as in a level's frame.
  const long before = test::AllocationCount();
  Haptics::Play(HapticPreset::Soft);
  EXPECT_EQ(test::AllocationCount() - before, 0);
  EXPECT_EQ(Haptics::Count(HapticPreset::Soft), 1);
}

TEST_F(HapticsTest, EachPresetIsCountedOnItsOwn) {
  const HapticPreset all[] = {HapticPreset::Success, HapticPreset::Light, HapticPreset::Heavy, HapticPreset::Rigid,
                              HapticPreset::Soft};
  // Preset i is played i + 1 times, so the five counts all differ and a play booked under the
  // wrong preset would show. The total is 1 + 2 + 3 + 4 + 5 = 15.
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k <= i; ++k) Haptics::Play(all[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Haptics::Count(all[i]), i + 1) << EnumNames(all[i]).NameOf(i);
  EXPECT_EQ(Haptics::TotalCount(), 15);
  Haptics::ResetCounts();
  EXPECT_EQ(Haptics::TotalCount(), 0);
  Haptics::Play(static_cast<HapticPreset>(42));  // refused with a log line
  EXPECT_EQ(Haptics::TotalCount(), 0);
}

TEST_F(HapticsTest, PlaysAreLoggedAtDebugLevel) {
  std::vector<std::string> lines;
  SetLogLevel(LogLevel::Debug);
  SetLogSink([&](LogLevel level, const std::string& line) {
    if (level == LogLevel::Debug) lines.push_back(line);
  });
  Haptics::Play(HapticPreset::Heavy);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Heavy"), std::string::npos);
}

TEST_F(HapticsTest, TheEdgeGlowFadesAndStrongerPresetsGlowBrighter) {
  Haptics::Play(HapticPreset::Light);  // no world: the clock reads 0
  // Each glow is read before the next play, because EdgeGlow takes only a time and no preset to
  // tell the plays apart.
  float light = Haptics::EdgeGlow(0).a;
  Haptics::Play(HapticPreset::Heavy);
  float heavy = Haptics::EdgeGlow(0).a;
  EXPECT_GT(light, 0.0f);
  EXPECT_GT(heavy, light);
  EXPECT_LT(Haptics::EdgeGlow(0.1).a, heavy);
  EXPECT_EQ(Haptics::EdgeGlow(1.0).a, 0.0f) << "gone well within a second";
  Haptics::Play(HapticPreset::Success);
  EXPECT_GT(Haptics::EdgeGlow(0).g, Haptics::EdgeGlow(0).r) << "success glows green";
}

}  // namespace
}  // namespace eng
