#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_times.h"

namespace eng {
namespace {

TEST(FrameTimesTest, PercentileIsTheNearestRankOfSortedValues) {
  struct Case {
    std::vector<float> sorted;
    float fraction;
    float expected;
  };
  const Case cases[] = {
      {{}, 0.5f, 0},                       // nothing measured
      {{7}, 0.5f, 7},
      {{7}, 0.95f, 7},
      {{1, 2, 3, 4}, 0.5f, 2},             // even count: the lower middle
      {{1, 2, 3, 4, 5}, 0.5f, 3},
      {{1, 2, 3, 4, 5}, 0.0f, 1},          // rank 0 still names the first value
      {{1, 2, 3, 4, 5}, 1.0f, 5},
      {{1, 2, 3, 4, 5}, 1.5f, 5},          // out-of-range fractions are clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sorted.size() << " values at " << c.fraction);
    EXPECT_EQ(Percentile(c.sorted.data(), c.sorted.size(), c.fraction), c.expected);
  }
  std::vector<float> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(static_cast<float>(i));
  EXPECT_EQ(Percentile(hundred.data(), hundred.size(), 0.95f), 95.0f);
}

TEST(FrameTimesTest, TheSummaryDescribesTheLastFramesOnly) {
  FrameTimes times;
  EXPECT_EQ(times.Summarize().frames, 0u);
  EXPECT_EQ(times.Summarize().fps, 0.0f) << "no frames, no rate";

  // A long slow stretch, then a full ring of quick frames with one spike in every ten.
  for (size_t i = 0; i < FrameTimes::kFrames; ++i) times.Add(40, 40);
  for (size_t i = 0; i < FrameTimes::kFrames; ++i) times.Add(i % 10 == 0 ? 30.0f : 10.0f, 16.0f);
  FrameTimes::Summary s = times.Summarize();
  EXPECT_EQ(s.frames, FrameTimes::kFrames);
  EXPECT_EQ(s.medianMs, 10.0f) << "the slow stretch has left the ring";
  EXPECT_EQ(s.p95Ms, 30.0f) << "10% of spikes reach the 95th percentile";
  EXPECT_EQ(s.maxMs, 30.0f);
  EXPECT_NEAR(s.fps, 62.5f, 0.01f) << "from the intervals, not the work";

  // Summarising leaves the ring as it was (the sort works on a copy).
  times.Add(20, 16);
  EXPECT_EQ(times.Summarize().maxMs, 30.0f);
  times.Clear();
  EXPECT_EQ(times.Summarize().frames, 0u);
}

TEST(FrameTimesTest, ThisProcessHasMemoryAndAPeakAtLeastAsHigh) {
  ProcessMemory m = ReadProcessMemory();
  EXPECT_GT(m.residentMb, 1.0f);
  EXPECT_GE(m.peakMb, m.residentMb);
  // The split covers what is resident (the kernel rounds each part to whole pages).
  EXPECT_GT(m.privateMb, 0.5f);
  EXPECT_GT(m.mappedFilesMb, 0.5f);
  EXPECT_NEAR(m.privateMb + m.mappedFilesMb, m.residentMb, 1.0f);
}

}  // namespace
}  // namespace eng
