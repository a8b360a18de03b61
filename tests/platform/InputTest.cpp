/*
 * Exercises the path from raw pointer events to the touches a game reads in a frame. Tests push
 * events into an Input, and nothing shows until BeginFrame turns the queue into touches with
 * phases, deltas and tap counts. Results are read back through static functions that answer for
 * whichever object was made current. Between BeginPhysicsStep and EndPhysicsStep the press and
 * lift edges come from latches instead of from the frame, so several steps in a frame, or none,
 * still see each edge once.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace eng {
namespace {

using glm::vec2;
using Kind = PointerEvent::Kind;

constexpr float kFrame = 1.0f / 64;  // exact in binary, so summed frame times compare exactly
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Captures engine log lines at debug level for the lifetime of the object.
struct LogCapture {
  LogCapture() {
    SetLogLevel(LogLevel::Debug);
    // The lambda holds a pointer to this object, so a capture must stay where it was built, and
    // the destructor takes the sink out before `lines` is destroyed.
    SetLogSink([this](LogLevel, const std::string& line) { lines.push_back(line); });
  }
  ~LogCapture() {
    SetLogSink({});
    SetLogLevel(LogLevel::Info);
  }
  bool Contains(const std::string& part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

class InputTest : public ::testing::Test {
 protected:
  // The static calls read the current object, so installing the fixture's own gives each test
  // fresh touches. TearDown uninstalls it while the member still exists.
  void SetUp() override { Input::SetCurrent(&input); }
  void TearDown() override { Input::SetCurrent(nullptr); }

  void Push(Kind kind, int fingerId, vec2 position = vec2(0)) { input.Push(PointerEvent{kind, fingerId, position}); }
  void Frame(float dt = kFrame) { input.BeginFrame(dt); }
  // A frame with `steps` physics steps; returns what PointerDown / PointerUp read inside each step.
  std::vector<std::pair<bool, bool>> FrameWithSteps(int steps) {
    // The frame begins first, so the steps already see the events pushed before it. With 0 steps
    // this is an ordinary frame and the result is empty, which is how the tests model a frame too
    // short for physics.
    Frame();
    std::vector<std::pair<bool, bool>> seen;
    for (int i = 0; i < steps; ++i) {
      input.BeginPhysicsStep();
      seen.emplace_back(Input::PointerDown(), Input::PointerUp());
      input.EndPhysicsStep();
    }
    return seen;
  }
  // Points straight into the current touch list, so tests look the finger up again after each
  // frame. Null means the finger is not listed, which differs from being listed as Ended or
  // Canceled.
  static const Touch* Find(int fingerId) {
    for (const Touch& touch : Input::Touches()) {
      if (touch.fingerId == fingerId) return &touch;
    }
    return nullptr;
  }

  Input input;
};

TEST_F(InputTest, ATouchThatStartsOnAScreenCoverNeverReachesTheGame) {
  // Something drawn above the game (an ad) over the lower half of the screen.
  Input::SetScreenCover([](vec2 p) { return p.y < 100; });
  // Both presses arrive in one frame: y = 50 is under the cover's limit of 100 and is swallowed, y
  // = 150 is in the open and gets through. The cover is judged per finger, not per frame.
  Push(Kind::Down, 0, {50, 50});
  Push(Kind::Down, 1, {50, 150});
  Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::Touches()[0].fingerId, 1);
  // The covered finger stays the ad's while it moves out from under it, up to its lift.
  Push(Kind::Move, 0, {50, 180});
  Push(Kind::Up, 0);
  Frame();
  EXPECT_EQ(Find(0), nullptr);
  // Its next press in the open reaches the game.
  Push(Kind::Down, 0, {60, 160});
  Frame();
  EXPECT_NE(Find(0), nullptr);
  Input::SetScreenCover(nullptr);
}

TEST_F(InputTest, PressMoveHoldReleaseReportsPhasesAndDeltasFrameByFrame) {
  Push(Kind::Down, 0, {100, 200});
  Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.position, vec2(100, 200));
  // A new touch has no earlier position or move to measure from, so its delta position and delta
  // time both start at zero.
  EXPECT_EQ(t.deltaPosition, vec2(0));
  EXPECT_EQ(t.deltaTime, 0.0f);
  EXPECT_EQ(t.tapCount, 1);

  // Several moves in one frame add up to one Moved report.
  Push(Kind::Move, 0, {110, 190});
  Push(Kind::Move, 0, {130, 180});
  Frame();
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.position, vec2(130, 180));
  // The delta runs from the position of the previous frame, not from the previous event: (100,
  // 200) to (130, 180) is (30, -20), while the last move alone would give (20, -10).
  EXPECT_EQ(t.deltaPosition, vec2(30, -20));
  EXPECT_EQ(t.deltaTime, kFrame);

  // Held still: Stationary every frame, the time since the last move keeps growing.
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1) << "frame " << frame;
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Stationary) << "frame " << frame;
    EXPECT_EQ(t.position, vec2(130, 180));
    EXPECT_EQ(t.deltaPosition, vec2(0));
    EXPECT_EQ(t.deltaTime, frame * kFrame);
  }

  // A longer frame after the pause: the delta time spans the pause.
  Push(Kind::Move, 0, {140, 180});
  Frame(2 * kFrame);
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.deltaPosition, vec2(10, 0));
  // Three still frames of one kFrame each plus this one of two make 5 * kFrame.
  EXPECT_EQ(t.deltaTime, 5 * kFrame);

  // A move back onto the same spot is no move.
  Push(Kind::Move, 0, {140, 180});
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

  Push(Kind::Up, 0, {150, 150});
  Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Ended);
  EXPECT_EQ(t.position, vec2(150, 150));
  // The lift's own position counts as movement: (150, 150) minus (140, 180) is (10, -30), although
  // the phase is Ended and not Moved.
  EXPECT_EQ(t.deltaPosition, vec2(10, -30));

  // An ended touch stays listed for exactly one frame, so readers can act on the lift, and leaves
  // at the next BeginFrame.
  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_TRUE(Input::Touches().empty());
}

// What finger 0 reports in each frame after a burst of events arrives between two frames.
struct Expected {
  TouchPhase phase;
  vec2 position;
  int tapCount;
};
// Nothing more is pushed after the burst, so the entries of `frames` show how the queue drains
// over successive BeginFrame calls.
struct BurstCase {
  const char* name;
  std::vector<PointerEvent> burst;
  std::vector<std::optional<Expected>> frames;  // nullopt: finger 0 is not in the list
};

TEST_F(InputTest, EventsOfOneFrameSpreadOverFramesWithoutLosingATap) {
  const vec2 a{10, 10}, b{12, 11}, c{14, 12}, d{15, 13};
  // A press and its lift never share a frame: the press is reported at its own position and the
  // rest waits. In "down move up" the move to c never shows, because the second frame goes
  // straight to Ended at b. In "double tap" four events take four frames, and the second press
  // carries a tap count of 2. The cancel has a NaN position, so the touch ends at its last good
  // one, a.
  const std::vector<BurstCase> cases = {
      {"down up", {{Kind::Down, 0, a}, {Kind::Up, 0, b}},
       {Expected{TouchPhase::Began, a, 1}, Expected{TouchPhase::Ended, b, 1}, std::nullopt}},
      {"down move up", {{Kind::Down, 0, a}, {Kind::Move, 0, c}, {Kind::Up, 0, b}},
       {Expected{TouchPhase::Began, a, 1}, Expected{TouchPhase::Ended, b, 1}, std::nullopt}},
      {"down move", {{Kind::Down, 0, a}, {Kind::Move, 0, c}},
       {Expected{TouchPhase::Began, a, 1}, Expected{TouchPhase::Moved, c, 1}, Expected{TouchPhase::Stationary, c, 1}}},
      {"double tap", {{Kind::Down, 0, a}, {Kind::Up, 0, b}, {Kind::Down, 0, c}, {Kind::Up, 0, d}},
       {Expected{TouchPhase::Began, a, 1}, Expected{TouchPhase::Ended, b, 1}, Expected{TouchPhase::Began, c, 2},
        Expected{TouchPhase::Ended, d, 2}, std::nullopt}},
      {"down cancel", {{Kind::Down, 0, a}, {Kind::Cancel, 0, vec2(kNaN)}},
       {Expected{TouchPhase::Began, a, 1}, Expected{TouchPhase::Canceled, a, 1}, std::nullopt}},
  };
  for (const BurstCase& burst : cases) {
    SCOPED_TRACE(burst.name);
    // All cases share one Input. Reset also forgets the last lift; otherwise the next case's
    // press, close by and one frame later, would count as a second tap.
    input.Reset();
    for (const PointerEvent& event : burst.burst) input.Push(event);
    for (size_t frame = 0; frame < burst.frames.size(); ++frame) {
      Frame();
      const Touch* touch = Find(0);
      const std::optional<Expected>& expected = burst.frames[frame];
      ASSERT_EQ(touch != nullptr, expected.has_value()) << "frame " << frame;
      if (!expected) continue;
      EXPECT_EQ(touch->phase, expected->phase) << "frame " << frame;
      EXPECT_EQ(touch->position, expected->position) << "frame " << frame;
      EXPECT_EQ(touch->tapCount, expected->tapCount) << "frame " << frame;
    }
  }
}

TEST_F(InputTest, HeldFingerLiftedAndPressedAgainInOneFrameEndsThenBegins) {
  Push(Kind::Down, 0, {10, 10});
  Frame();
  Push(Kind::Up, 0, {11, 10});
  Push(Kind::Down, 0, {12, 10});
  Frame();
  ASSERT_NE(Find(0), nullptr);
  // The lift holds back the press queued behind it until the next BeginFrame. Merging the two
  // would leave the finger looking held throughout, and both edges would be lost.
  EXPECT_EQ(Find(0)->phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::PointerUp());
  Frame();
  ASSERT_NE(Find(0), nullptr);
  EXPECT_EQ(Find(0)->phase, TouchPhase::Began);
  EXPECT_EQ(Find(0)->position, vec2(12, 10));
  EXPECT_EQ(Find(0)->tapCount, 2);
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_EQ(Input::TouchCount(), 1);
}

TEST_F(InputTest, TapCountGrowsOnlyForQuickPressesNearTheLastLift) {
  // 0.05 of the default 1242-pixel width is 62.1 pixels; 0.3 s is 19.2 frames of 1/64 s.
  struct Case {
    const char* name;
    int framesBetween;  // frames from the lift to the next press
    vec2 offset;        // of the next press from the lift
    bool cancelInstead; // the first touch is cancelled, not lifted
    int expected;
  };
  // The cases sit close to both limits. Offset (36, 48) is 60 pixels long, inside 62.1, and 70 is
  // outside. 18 frames are 0.28125 s and 20 frames are 0.3125 s, on either side of 0.3 s. A cancel
  // does not start a run, even with the next press on the same spot one frame later.
  const Case cases[] = {
      {"next frame, same spot", 1, {0, 0}, false, 2},
      {"0.28 s, 60 px", 18, {36, 48}, false, 2},
      {"0.31 s", 20, {0, 0}, false, 1},
      {"70 px away", 1, {70, 0}, false, 1},
      {"after a cancel", 1, {0, 0}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input.Reset();
    Push(Kind::Down, 0, {500, 500});
    Frame();
    Push(c.cancelInstead ? Kind::Cancel : Kind::Up, 0, {500, 500});
    Frame();
    // Starts at 1 because the frame that reports the press is itself one of `framesBetween`: with
    // 1 the loop does not run and the press follows the lift directly.
    for (int i = 1; i < c.framesBetween; ++i) Frame();
    Push(Kind::Down, 0, vec2(500, 500) + c.offset);
    Frame();
    ASSERT_NE(Find(0), nullptr);
    EXPECT_EQ(Find(0)->phase, TouchPhase::Began);
    EXPECT_EQ(Find(0)->tapCount, c.expected);
  }

  // A third quick tap continues the run; the count stays with the touch while it is held.
  input.Reset();
  for (int tap = 1; tap <= 3; ++tap) {
    Push(Kind::Down, 0, {500, 500});
    Frame();
    EXPECT_EQ(Find(0)->tapCount, tap);
    Frame();
    EXPECT_EQ(Find(0)->tapCount, tap);
    Push(Kind::Up, 0, {500, 500});
    Frame();
  }
}

TEST_F(InputTest, PrimaryPointerIsTheLowestFingerInTheList) {
  Push(Kind::Down, 1, {300, 300});
  Frame();
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_TRUE(Input::PointerHeld());
  EXPECT_EQ(Input::PointerPosition(), vec2(300, 300));

  // A lower finger takes over as primary, with its own press edge.
  Push(Kind::Down, 0, {100, 100});
  Frame();
  ASSERT_EQ(Input::TouchCount(), 2);
  // The list is ordered by finger id and not by arrival: finger 0 came down later, yet stands
  // first.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_EQ(Input::PointerPosition(), vec2(100, 100));

  // A higher finger's press, moves and lift are no primary edges.
  Push(Kind::Down, 2, {500, 500});
  Push(Kind::Move, 1, {310, 300});
  Frame();
  EXPECT_FALSE(Input::PointerDown());
  EXPECT_FALSE(Input::PointerUp());
  EXPECT_EQ(Input::PointerPosition(), vec2(100, 100));
  Push(Kind::Up, 2, {500, 500});
  Frame();
  EXPECT_FALSE(Input::PointerUp());
  EXPECT_TRUE(Input::PointerHeld());

  // Lifting the primary is its up edge; the next finger then holds the pointer without a new press.
  Push(Kind::Up, 0, {120, 100});
  Frame();
  // In its lift frame finger 0 is still listed, as Ended, and so is still the primary. That is why
  // the pointer reads as not held here although finger 1 is down, and why the position is that of
  // the lift.
  EXPECT_TRUE(Input::PointerUp());
  EXPECT_FALSE(Input::PointerHeld());
  EXPECT_EQ(Input::PointerPosition(), vec2(120, 100));
  Frame();
  EXPECT_FALSE(Input::PointerDown());
  EXPECT_FALSE(Input::PointerUp());
  EXPECT_TRUE(Input::PointerHeld());
  // Finger 1 moved here while finger 0 was primary. Its position was tracked all along and only
  // now becomes the pointer's.
  EXPECT_EQ(Input::PointerPosition(), vec2(310, 300));

  Push(Kind::Up, 1, {320, 300});
  Frame();
  EXPECT_TRUE(Input::PointerUp());
  Frame();
  EXPECT_FALSE(Input::PointerHeld());
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_EQ(Input::PointerPosition(), vec2(320, 300)) << "the last position stays readable";
}

TEST_F(InputTest, CancelledPrimaryIsAnUpEdgeAndLeavesTheList) {
  Push(Kind::Down, 0, {50, 50});
  Frame();
  Push(Kind::Cancel, 0, {60, 50});
  Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  // A cancel raises the same up edge as a lift, so code that ends a drag on PointerUp also ends it
  // here. Only the phase tells the two apart.
  EXPECT_TRUE(Input::PointerUp());
  EXPECT_FALSE(Input::PointerHeld());
  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, PhysicsStepsSeeEachPointerEdgeExactlyOnce) {
  struct FramePlan {
    std::vector<Kind> events;                 // for finger 0, pushed before the frame
    std::vector<std::pair<bool, bool>> steps; // expected (PointerDown, PointerUp) inside each step
  };
  struct Case {
    const char* name;
    std::vector<FramePlan> frames;
  };
  // An edge stays latched through stepless frames until one step reads it, and later steps no
  // longer see it. Press and lift have latches of their own, so when both happen in stepless
  // frames the next step reads true for both. A tap within one frame is first spread over two
  // frames, so its edges reach different steps.
  const std::vector<Case> cases = {
      {"press in a frame with no step is seen by the next step only",
       {{{Kind::Down}, {}}, {{}, {{true, false}}}, {{}, {{false, false}}}}},
      {"press in a frame with two steps is seen by the first",
       {{{Kind::Down}, {{true, false}, {false, false}}}, {{}, {{false, false}}}}},
      {"release in a frame with no step is seen by the next step only",
       {{{Kind::Down}, {{true, false}}}, {{Kind::Up}, {}}, {{}, {}}, {{}, {{false, true}}}, {{}, {{false, false}}}}},
      {"press and release in stepless frames are both seen by the next step",
       {{{Kind::Down}, {}}, {{Kind::Up}, {}}, {{}, {{true, true}, {false, false}}}}},
      {"tap within one frame reaches two consecutive steps",
       {{{Kind::Down, Kind::Up}, {{true, false}}}, {{}, {{false, true}, {false, false}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops latches and the held finger of the case before; the first case, for one, ends with the
    // finger still down.
    input.Reset();
    for (size_t f = 0; f < c.frames.size(); ++f) {
      for (Kind kind : c.frames[f].events) Push(kind, 0, {100, 100});
      // The number of expected pairs is also the number of steps to run, so an empty `steps` means
      // a frame without physics.
      std::vector<std::pair<bool, bool>> seen = FrameWithSteps(static_cast<int>(c.frames[f].steps.size()));
      EXPECT_EQ(seen, c.frames[f].steps) << "frame " << f;
    }
  }
}

TEST_F(InputTest, OutsidePhysicsStepsEdgesFollowTheFrame) {
  Push(Kind::Down, 0, {100, 100});
  FrameWithSteps(2);
  EXPECT_TRUE(Input::PointerDown()) << "the steps used up the latch, not the frame's edge";
  FrameWithSteps(0);
  EXPECT_FALSE(Input::PointerDown());
  // This step runs without a new frame before it. Held is a state and reads true inside the step
  // as well, while no lift has happened that could have set the up latch.
  input.BeginPhysicsStep();
  EXPECT_TRUE(Input::PointerHeld());
  EXPECT_FALSE(Input::PointerUp());
  input.EndPhysicsStep();
}

// One bad event, the state finger 0 is in before it, and what must be left afterwards.
struct BadEventCase {
  const char* name;
  bool fingerZeroHeld;        // finger 0 is down at (10, 10) before the bad event
  PointerEvent event;
  std::optional<Expected> fingerZero;  // what finger 0 reports in the frame after
  int touchCount;
  const char* logPart;
};

TEST_F(InputTest, BadEventsAreIgnoredWithADebugLine) {
  const vec2 held{10, 10};
  // What can be used of a bad event is used. An unknown finger, a negative id or an unknown kind
  // changes nothing, and a move to NaN leaves the finger where it was. A lift at NaN still ends
  // the touch, at its last good position, since ignoring it would leave the finger down for good.
  // A second press while held acts as a move: the phase is Moved and the tap count stays 1.
  const std::vector<BadEventCase> cases = {
      {"up of an unknown finger", false, {Kind::Up, 7, {1, 1}}, std::nullopt, 0, "finger 7"},
      {"move of an unknown finger", false, {Kind::Move, 7, {1, 1}}, std::nullopt, 0, "finger 7"},
      {"cancel of an unknown finger", false, {Kind::Cancel, 7, {1, 1}}, std::nullopt, 0, "finger 7"},
      {"up of another finger", true, {Kind::Up, 3, {1, 1}}, Expected{TouchPhase::Stationary, held, 1}, 1, "finger 3"},
      {"down at NaN", false, {Kind::Down, 7, {kNaN, 5}}, std::nullopt, 0, "non-finite"},
      {"down at infinity", false, {Kind::Down, 0, {5, kInf}}, std::nullopt, 0, "non-finite"},
      {"negative finger id", false, {Kind::Down, -1, {5, 5}}, std::nullopt, 0, "negative"},
      {"unknown kind", false, {static_cast<Kind>(42), 0, {5, 5}}, std::nullopt, 0, "unknown kind"},
      {"move to NaN", true, {Kind::Move, 0, {kNaN, kNaN}}, Expected{TouchPhase::Stationary, held, 1}, 1, "non-finite"},
      {"second down while held", true, {Kind::Down, 0, {40, 10}}, Expected{TouchPhase::Moved, {40, 10}, 1}, 1,
       "already down"},
      {"up at NaN", true, {Kind::Up, 0, {kNaN, 0}}, Expected{TouchPhase::Ended, held, 1}, 1, "non-finite"},
  };
  for (const BadEventCase& c : cases) {
    SCOPED_TRACE(c.name);
    input.Reset();
    if (c.fingerZeroHeld) {
      Push(Kind::Down, 0, held);
      Frame();
    }
    // Capturing starts after the set-up press, so only the bad event and its frame can supply the
    // expected line.
    LogCapture log;
    input.Push(c.event);
    Frame();
    EXPECT_EQ(Input::TouchCount(), c.touchCount);
    // Holds for the held cases too: their press edge belonged to the frame before, and a second
    // down must not raise another.
    EXPECT_FALSE(Input::PointerDown());
    const Touch* touch = Find(0);
    ASSERT_EQ(touch != nullptr, c.fingerZero.has_value());
    if (touch) {
      EXPECT_EQ(touch->phase, c.fingerZero->phase);
      EXPECT_EQ(touch->position, c.fingerZero->position);
      EXPECT_EQ(touch->tapCount, c.fingerZero->tapCount);
    }
    EXPECT_TRUE(log.Contains(c.logPart)) << "no log line containing '" << c.logPart << "'";
  }
}

TEST_F(InputTest, BadFrameTimesIndexesAndScreenSizesFallBackToSafeValues) {
  LogCapture log;
  Push(Kind::Down, 0, {10, 10});
  Frame();
  // NaN, a negative time and infinity each add nothing. A single NaN or infinity let into the
  // running sum would stay there, and the good frame after these could not read exactly kFrame.
  Frame(kNaN);
  Frame(-1.0f);
  Frame(kInf);
  EXPECT_EQ(Input::GetTouch(0).deltaTime, 0.0f) << "bad frame times count as zero";
  Frame();
  EXPECT_EQ(Input::GetTouch(0).deltaTime, kFrame);

  // GetTouch hands out a reference, so even a bad index needs an object to refer to. An index past
  // the end and a negative one share the same placeholder, as the address comparison below shows.
  const Touch& outOfRange = Input::GetTouch(1);
  EXPECT_EQ(outOfRange.fingerId, -1) << "no real finger";
  EXPECT_EQ(outOfRange.phase, TouchPhase::Canceled) << "neither a press nor a lift to act on";
  EXPECT_EQ(&Input::GetTouch(-1), &outOfRange);
  EXPECT_TRUE(log.Contains("out of range"));

  EXPECT_EQ(Input::ScreenWidth(), 1242);
  EXPECT_EQ(Input::ScreenHeight(), 2688);
  Input::SetScreenSize(0, -5);
  EXPECT_EQ(Input::ScreenWidth(), 1242);
  EXPECT_EQ(Input::ScreenHeight(), 2688);
  Input::SetScreenSize(1080, 1920);
  EXPECT_EQ(Input::ScreenWidth(), 1080);
  EXPECT_EQ(Input::ScreenHeight(), 1920);
  // The size is set through a static call and TearDown does not restore it, so the default goes
  // back by hand; the tap distances above are worked out for a width of 1242.
  Input::SetScreenSize(1242, 2688);
}

TEST_F(InputTest, FloodOfMovesWithoutAFrameKeepsPressAndLift) {
  LogCapture log;
  Push(Kind::Down, 0, {0, 0});
  // No frame runs in between, so nothing drains the queue and some of these moves are dropped.
  // Moves can be spared because a later position replaces an earlier one. A lost press or lift
  // could not be made good, so those must survive, the lift with its own position (7, 7).
  for (int i = 1; i <= 5000; ++i) Push(Kind::Move, 0, {static_cast<float>(i), 0});
  Push(Kind::Up, 0, {7, 7});
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(0).position, vec2(7, 7));
  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_TRUE(log.Contains("dropped"));
}

TEST_F(InputTest, FingersBeyondTheLimitAreIgnoredUntilOthersLift) {
  LogCapture log;
  // The ids run 0, 10, 20 up to 150, which shows that the limit counts fingers that are down and
  // does not bound the id itself.
  for (int id = 0; id < 16; ++id) Push(Kind::Down, id * 10, {1, 1});
  Push(Kind::Down, 999, {1, 1});
  Frame();
  EXPECT_EQ(Input::TouchCount(), 16);
  EXPECT_EQ(Find(999), nullptr);
  EXPECT_TRUE(log.Contains("finger 999"));

  // Finger 30 is reported as Ended in the next frame, and the new press is pushed only after that.
  // It takes the freed place, so the count is 16 again.
  Push(Kind::Up, 30, {1, 1});
  Frame();
  Push(Kind::Down, 999, {2, 2});
  Frame();
  ASSERT_NE(Find(999), nullptr);
  EXPECT_EQ(Find(999)->phase, TouchPhase::Began);
  EXPECT_EQ(Find(30), nullptr);
  EXPECT_EQ(Input::TouchCount(), 16);
}

TEST_F(InputTest, ListenersHearBeganEndedAndCanceledOnly) {
  std::vector<std::pair<int, TouchPhase>> heard;
  int id = Input::AddPointerListener([&](const Touch& t) { heard.emplace_back(t.fingerId, t.phase); });
  EXPECT_NE(id, 0);

  Push(Kind::Down, 0, {1, 1});
  Push(Kind::Down, 1, {2, 2});
  Frame();
  // The first move lands on the spot of the press and the others go elsewhere, so finger 0 passes
  // through both Stationary and Moved frames here. Neither phase may call the listener.
  for (int i = 0; i < 50; ++i) {
    Push(Kind::Move, 0, {1.0f + static_cast<float>(i), 1});
    Frame();
  }
  Push(Kind::Up, 0, {1, 1});
  Push(Kind::Cancel, 1, {2, 2});
  Frame();
  Frame();
  const std::vector<std::pair<int, TouchPhase>> expected = {
      {0, TouchPhase::Began}, {1, TouchPhase::Began}, {0, TouchPhase::Ended}, {1, TouchPhase::Canceled}};
  EXPECT_EQ(heard, expected);

  Input::RemovePointerListener(id);
  Input::RemovePointerListener(12345);  // unknown ids are harmless
  Push(Kind::Down, 0, {1, 1});
  Frame();
  EXPECT_EQ(heard.size(), expected.size());
}

TEST_F(InputTest, ListenersMayRemoveThemselvesAndAddOthersWhileCalled) {
  int oneShotCalls = 0, addedCalls = 0, steadyCalls = 0;
  int oneShot = 0;
  // The id exists only once AddPointerListener has returned, so the lambda captures `oneShot` by
  // reference and reads it later, when a frame calls it.
  oneShot = Input::AddPointerListener([&](const Touch&) {
    ++oneShotCalls;
    Input::RemovePointerListener(oneShot);
    Input::AddPointerListener([&](const Touch&) { ++addedCalls; });
  });
  Input::AddPointerListener([&](const Touch&) { ++steadyCalls; });

  Push(Kind::Down, 0, {1, 1});
  Push(Kind::Down, 1, {1, 1});
  Frame();
  EXPECT_EQ(oneShotCalls, 1);
  // Two presses make two calls. A listener that removes itself in the middle of a round must not
  // make the one after it miss a touch.
  EXPECT_EQ(steadyCalls, 2);
  EXPECT_GE(addedCalls, 1);  // added during the first touch, so it hears the second
  int addedAfterFirstFrame = addedCalls;
  Push(Kind::Up, 0, {1, 1});
  Frame();
  EXPECT_EQ(oneShotCalls, 1);
  // One lift, heard by the one listener that was added. Had the one-shot run a second time, it
  // would have added another and the count would grow by two.
  EXPECT_EQ(addedCalls, addedAfterFirstFrame + 1);
}

TEST_F(InputTest, SteadyFramesKeepTheTouchListStorage) {
  int calls = 0;
  Input::AddPointerListener([&](const Touch&) { ++calls; });
  for (int id = 0; id < 10; ++id) Push(Kind::Down, id, {1, 1});
  Frame();
  // The same address and capacity in each later frame mean that the list is refilled in place,
  // without a new allocation.
  const Touch* storage = Input::Touches().data();
  size_t capacity = Input::Touches().capacity();
  int callsAfterPress = calls;
  for (int frame = 0; frame < 200; ++frame) {
    // Each finger lands on a new spot in each frame, so the touches really are rewritten and not
    // merely left alone.
    for (int id = 0; id < 10; ++id) Push(Kind::Move, id, {static_cast<float>(frame), static_cast<float>(id)});
    Frame();
    ASSERT_EQ(Input::TouchCount(), 10);
    ASSERT_EQ(Input::Touches().data(), storage) << "frame " << frame;
    ASSERT_EQ(Input::Touches().capacity(), capacity);
  }
  EXPECT_EQ(calls, callsAfterPress) << "listeners are for edges only";
}

TEST_F(InputTest, BlockingUiQueryGetsTheFingersPosition) {
  Push(Kind::Down, 0, {100, 100});
  Frame();
  EXPECT_FALSE(Input::IsPointerOverBlockingUi(0)) << "no query set";

  std::vector<std::pair<int, vec2>> asked;
  Input::SetBlockingUiQuery([&](int fingerId, vec2 position) {
    asked.emplace_back(fingerId, position);
    return position.y > 50;
  });
  EXPECT_TRUE(Input::IsPointerOverBlockingUi(0));
  EXPECT_FALSE(Input::IsPointerOverBlockingUi(4)) << "a finger that is not down is over nothing";
  // Still a single recorded call: for finger 4, which is not down, the answer came without asking
  // the query, as there is no position to pass.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, 0);
  EXPECT_EQ(asked[0].second, vec2(100, 100));

  Push(Kind::Move, 0, {100, 20});
  Frame();
  // The query now receives y = 20, which is not above its limit of 50. It is asked again with the
  // position of the new frame, so an earlier answer does not stick.
  EXPECT_FALSE(Input::IsPointerOverBlockingUi(0));
}

TEST_F(InputTest, ResetForgetsFingersAndLatchedEdges) {
  Push(Kind::Down, 0, {100, 100});
  Frame();
  // The move stays queued because no frame follows, and no step has read the press latch yet.
  // Reset thus finds both kinds of leftovers to drop.
  Push(Kind::Move, 0, {120, 100});
  input.Reset();
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_FALSE(Input::PointerHeld());
  // A latch that outlived the reset would make this pair {true, false}.
  EXPECT_EQ(FrameWithSteps(1), (std::vector<std::pair<bool, bool>>{{false, false}}));
  EXPECT_EQ(Input::TouchCount(), 0) << "queued events went with the reset";
  // After the reset finger 0 is unknown, so its late lift is ignored and does not bring up an
  // Ended touch.
  Push(Kind::Up, 0, {1, 1});
  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST(InputCurrentTest, FacadeReadsAnEmptyInputWhenNoneIsCurrent) {
  Input::SetCurrent(nullptr);
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_FALSE(Input::PointerDown());
  {
    // `scoped` is destroyed while it is still current, with no SetCurrent(nullptr) before it. The
    // reads after the block must then answer from an empty input and not from the dead object.
    Input scoped;
    Input::SetCurrent(&scoped);
    scoped.Push({Kind::Down, 0, {5, 5}});
    scoped.BeginFrame(kFrame);
    EXPECT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(&Input::Current(), &scoped);
  }
  // The destroyed input is no longer current.
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_FALSE(Input::PointerHeld());
}

}  // namespace
}  // namespace eng
