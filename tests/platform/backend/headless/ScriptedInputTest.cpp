/*
 * Feeds scripted finger steps into the input system and checks the touches that game code would
 * see, frame by frame. Steps queued for one finger run in order, while different fingers advance
 * side by side. Frame moves the clock, lets the script feed its events and then begins the input
 * frame that turns them into touches. The touch queries are static and read whichever Input is
 * current, so the fixture makes its own input current and unsets it afterwards.
 */
#include "platform/backend/headless/ScriptedInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace eng {
namespace {

using glm::vec2;

// Interpolated positions are float maths; the end points are exact and checked with EXPECT_EQ.
void ExpectNear(vec2 actual, vec2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

// Runs the script and the input stage the way the frame loop does, on a fixed frame time.
class ScriptedInputTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::SetCurrent(&input); }
  void TearDown() override { Input::SetCurrent(nullptr); }

  // Feed has to come before BeginFrame, so that a step fed now shows in this same frame; the other
  // way round each touch would appear a frame late.
  void Frame() {
    time += frameSeconds;
    script.Feed(input, time, frameSeconds);
    input.BeginFrame(frameSeconds);
  }
  // Gives null when the finger has no touch this frame, as in the frame after its lift was
  // reported. The result points into the input's touch list, so look the finger up again after
  // each Frame.
  static const Touch* Find(int fingerId) {
    for (const Touch& touch : Input::Touches()) {
      if (touch.fingerId == fingerId) return &touch;
    }
    return nullptr;
  }
  // Steps frames until the script is idle, recording finger `fingerId`'s touch each frame (at most `limit` frames).
  std::vector<Touch> RunUntilIdle(int fingerId, int limit = 1000) {
    std::vector<Touch> seen;
    // The limit keeps a script that doesn't go idle from hanging the run. Frames without a touch
    // for this finger add nothing, so the result can be shorter than the number of frames run.
    for (int i = 0; i < limit && !script.IsIdle(); ++i) {
      Frame();
      if (const Touch* touch = Find(fingerId)) seen.push_back(*touch);
    }
    return seen;
  }

  float frameSeconds = 1.0f / 64;  // exact in binary: a 0.25 s drag is exactly 16 frames
  double time = 0;
  Input input;
  ScriptedInput script;
};

TEST_F(ScriptedInputTest, PressDragReleaseFeedsOnePositionPerFrame) {
  const vec2 from{100, 100}, to{200, 300};
  script.Press(0, from);
  script.Drag(0, to, 0.25f);
  script.Release(0);
  EXPECT_FALSE(script.IsIdle());

  Frame();
  ASSERT_NE(Find(0), nullptr);
  EXPECT_EQ(Find(0)->phase, TouchPhase::Began);
  EXPECT_EQ(Find(0)->position, from);

  // The way is (100, 200) in 16 frames, or (6.25, 12.5) a frame; frame 4, for example, is at (125,
  // 150).
  for (int frame = 1; frame <= 16; ++frame) {
    Frame();
    ASSERT_NE(Find(0), nullptr);
    EXPECT_EQ(Find(0)->phase, TouchPhase::Moved) << "frame " << frame;
    ExpectNear(Find(0)->position, from + (to - from) * (static_cast<float>(frame) / 16), "frame " + std::to_string(frame));
    ExpectNear(Find(0)->deltaPosition, (to - from) / 16.0f, "constant speed");
  }
  EXPECT_FALSE(script.IsIdle()) << "the release is still queued";

  // The release takes a frame of its own after the drag's last one, and ends where the drag did.
  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(Find(0)->position, to);
  EXPECT_TRUE(script.IsIdle());
  // An ended touch is reported for one frame, after which the list is empty.
  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(ScriptedInputTest, DragLandsExactlyOnTheTargetWithAnyFrameTime) {
  struct Case {
    float frameSeconds;
    float dragSeconds;
    int expectedMoveFrames;
  };
  // The count is drag time over frame time, rounded up and at least 1: 0.25 / 0.1 is 2.5 and gives
  // 3, while a drag of no length still takes one frame. Float error must not add a frame either,
  // so 0.3 s at 1/60 s stays at 18.
  const Case cases[] = {{1.0f / 60, 0.3f, 18}, {1.0f / 50, 0.5f, 25}, {1.0f / 30, 0.1f, 3}, {0.1f, 0.25f, 3},
                        {1.0f / 60, 0.0f, 1}};
  const vec2 from{0, 0}, to{123.4f, 567.8f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frameSeconds << " s, drag " << c.dragSeconds << " s");
    input.Reset();
    frameSeconds = c.frameSeconds;
    script.Press(0, from);
    // The press gets its frame before the drag is queued, so `moves` holds the drag's frames
    // alone.
    Frame();
    script.Drag(0, to, c.dragSeconds);
    std::vector<Touch> moves = RunUntilIdle(0);
    ASSERT_EQ(static_cast<int>(moves.size()), c.expectedMoveFrames);
    EXPECT_EQ(moves.back().position, to) << "exactly, not nearly";
    // Each frame must get further on both axes, so a drag that stalls, or overshoots and comes
    // back, fails even if it ends on the target.
    vec2 previous = from;
    for (const Touch& move : moves) {
      EXPECT_EQ(move.phase, TouchPhase::Moved);
      EXPECT_GT(move.position.x, previous.x);
      EXPECT_GT(move.position.y, previous.y);
      previous = move.position;
    }
    // The first frame covers frame time over drag time: 0.1 / 0.25 is 0.4, and 0.4 of 123.4 is
    // 49.36. The tiny divisor avoids dividing by zero for the instant drag, and the cap then makes
    // its share 1.
    EXPECT_NEAR(moves.front().position.x, to.x * std::min(1.0f, c.frameSeconds / std::max(c.dragSeconds, 1e-9f)),
                1e-3f);
    script.Release(0);
    RunUntilIdle(0);
  }
}

TEST_F(ScriptedInputTest, DragPathRunsThroughItsCornersAtConstantSpeed) {
  script.Press(0, {0, 0});
  Frame();
  script.DragPath(0, {{150, 0}, {150, 50}}, 0.5f);  // 200 px in 32 frames, the long leg first
  std::vector<Touch> moves = RunUntilIdle(0);
  ASSERT_EQ(moves.size(), 32u);
  // Index i is the position after i + 1 frames of 6.25 px. Index 7 is 50 px along, and index 27 is
  // 175 px along, which is 25 px past the corner.
  EXPECT_EQ(moves[7].position, vec2(50, 0));
  EXPECT_EQ(moves[15].position, vec2(100, 0)) << "half the time is half the length, not the first corner";
  EXPECT_EQ(moves[23].position, vec2(150, 0)) << "the corner at three quarters";
  EXPECT_EQ(moves[27].position, vec2(150, 25));
  EXPECT_EQ(moves[31].position, vec2(150, 50));
  // The corner falls exactly on the end of the 24th frame, so no step cuts across it and the
  // straight-line lengths stay at 6.25.
  for (size_t i = 0; i < moves.size(); ++i) {
    EXPECT_NEAR(glm::length(moves[i].deltaPosition), 6.25f, 1e-3f) << "frame " << i;
  }
}

TEST_F(ScriptedInputTest, TapIsDownOneFrameAndUpTheNext) {
  script.Tap(0, {40, 50});
  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Began);
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_FALSE(script.IsIdle());
  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(Find(0)->position, vec2(40, 50));
  EXPECT_TRUE(Input::PointerUp());
  EXPECT_TRUE(script.IsIdle());
}

TEST_F(ScriptedInputTest, HoldLiftsAfterItsDurationAndWaitDelaysTheNextStep) {
  script.Hold(0, {10, 10}, 0.5f);  // 32 frames of 1/64 s
  std::vector<Touch> frames = RunUntilIdle(0);
  // One frame for the press, 31 held still and one for the lift, which comes 32 frames, or 0.5 s,
  // after the press.
  ASSERT_EQ(frames.size(), 33u);
  EXPECT_EQ(frames.front().phase, TouchPhase::Began);
  for (size_t i = 1; i < 32; ++i) EXPECT_EQ(frames[i].phase, TouchPhase::Stationary) << "frame " << i;
  EXPECT_EQ(frames.back().phase, TouchPhase::Ended);
  EXPECT_EQ(frames.back().deltaTime, 0.5f) << "held still since the press";

  // A wait before a press: the press lands on the first frame that is 0.25 s in.
  Frame();
  script.Wait(1, 0.25f);
  script.Press(1, {5, 5});
  int framesUntilPress = 0;
  while (Find(1) == nullptr && framesUntilPress < 100) {
    Frame();
    ++framesUntilPress;
  }
  // 0.25 s is 16 frames of 1/64 s. The press lands in the frame that completes the wait, not in
  // the one after it.
  EXPECT_EQ(framesUntilPress, 16);
  EXPECT_EQ(Find(1)->phase, TouchPhase::Began);
}

TEST_F(ScriptedInputTest, FingersRunSideBySideEachInItsOwnOrder) {
  script.Press(0, {0, 0});
  script.Drag(0, {160, 0}, 0.125f);  // 8 frames
  script.Release(0);
  script.Tap(1, {500, 500});
  script.MoveTo(2, {9, 9});  // finger 2 is not down: the move is dropped by the input, the script goes on
  script.Press(2, {1, 1});
  script.MoveTo(2, {2, 2});

  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Began);
  EXPECT_EQ(Find(1)->phase, TouchPhase::Began);
  // The dropped move still used up finger 2's first frame, so its press shows a frame later than
  // those of the other fingers.
  EXPECT_EQ(Find(2), nullptr);
  Frame();
  // 160 px in 8 frames is 20 px a frame, and this is the first of them.
  EXPECT_EQ(Find(0)->position, vec2(20, 0));
  EXPECT_EQ(Find(1)->phase, TouchPhase::Ended) << "finger 1 does not wait for finger 0's drag";
  EXPECT_EQ(Find(2)->phase, TouchPhase::Began);
  Frame();
  EXPECT_EQ(Find(0)->position, vec2(40, 0));
  EXPECT_EQ(Find(1), nullptr);
  EXPECT_EQ(Find(2)->phase, TouchPhase::Moved);
  EXPECT_EQ(Find(2)->position, vec2(2, 2));
  EXPECT_FALSE(script.IsIdle());
  // Two drag frames have run; six more make eight and bring the finger to 160.
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(Find(0)->position, vec2(160, 0));
  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Ended);
  // Idle means that no steps are queued, not that all fingers are up.
  EXPECT_TRUE(script.IsIdle());
  EXPECT_EQ(Find(2)->phase, TouchPhase::Stationary) << "finger 2 was never released";
}

TEST_F(ScriptedInputTest, ClearDropsQueuedStepsAndLeavesFingersDown) {
  script.Press(0, {0, 0});
  script.Drag(0, {100, 0}, 1.0f);
  script.Release(0);
  Frame();
  Frame();
  script.Clear();
  EXPECT_TRUE(script.IsIdle());
  // One of the drag's 64 frames has run, so the finger stands at x = 100 / 64 = 1.5625 when the
  // queue is dropped.
  vec2 where = Find(0)->position;
  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Stationary);
  EXPECT_EQ(Find(0)->position, where);

  // A new drag after Clear starts from where the finger is.
  script.Drag(0, {where.x, 64}, 0.25f);
  Frame();
  // 64 px in 16 frames is 4 px for the first one, with x unchanged.
  EXPECT_EQ(Find(0)->position, vec2(where.x, 4));
}

TEST_F(ScriptedInputTest, BadArgumentsAreSkippedOrZeroedWithADebugLine) {
  std::vector<std::string> lines;
  SetLogLevel(LogLevel::Debug);
  SetLogSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
  const float nan = std::numeric_limits<float>::quiet_NaN();

  script.Press(0, {nan, 1});
  script.Tap(0, {1, nan});
  script.Hold(0, {nan, nan}, 1);
  script.DragPath(0, {}, 1);
  EXPECT_TRUE(script.IsIdle()) << "nothing with a bad position was queued";

  script.Press(0, {10, 10});
  script.Drag(0, {20, 10}, nan);     // becomes an instant move
  script.DragPath(0, {{30, 10}, {nan, 0}}, 1);  // skipped as a whole
  script.Wait(0, -3);
  script.Release(0);
  // Three of the five queued calls take a frame: the press, the instant move and the release. The
  // skipped path and the negative wait take none, so the lift comes in the third frame; a path
  // used up to its bad point would have left x at 30.
  Frame();
  Frame();
  EXPECT_EQ(Find(0)->position, vec2(20, 10));
  Frame();
  EXPECT_EQ(Find(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(Find(0)->position, vec2(20, 10));
  EXPECT_TRUE(script.IsIdle());

  script.Tap(1, {1, 1});
  script.Feed(input, time, nan);  // a bad frame time still feeds the next instant step
  input.BeginFrame(frameSeconds);
  EXPECT_EQ(Find(1)->phase, TouchPhase::Began);

  // The sink refers to the local `lines`, so it is detached before the test returns, and the level
  // goes back to Info for the tests that follow.
  SetLogSink({});
  SetLogLevel(LogLevel::Info);
  // Looks for the text anywhere within one collected line, so other lines and the wording around
  // it don't matter.
  auto mentions = [&](const std::string& part) {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(mentions("ScriptedInput::Press"));
  EXPECT_TRUE(mentions("ScriptedInput::Tap"));
  EXPECT_TRUE(mentions("ScriptedInput::Hold"));
  EXPECT_TRUE(mentions("ScriptedInput::DragPath: finger 0 given no points"));
  EXPECT_TRUE(mentions("ScriptedInput::Drag: duration"));
  EXPECT_TRUE(mentions("ScriptedInput::Wait"));
  EXPECT_TRUE(mentions("ScriptedInput::Feed"));
}

}  // namespace
}  // namespace eng
