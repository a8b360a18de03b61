/*
 * Checks how finger movement becomes a tap, a hold or one of four swipes, first by calling
 * Classify directly and then with scripted touches in a stepped world. The fixture puts a
 * TouchController and a MultiTouchHandler on one object and listens for PlayerInputDecided, whose
 * integer it casts back to a TouchType and appends to `decided`. Scripted touches play out as the
 * world steps, so a test steps before it compares `decided`. InputDirection and pause belong to
 * the class, not to one handler.
 */
#include "game/toolkit/MultiTouchHandler.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/core/SettingsController.h"
#include "game/toolkit/TouchController.h"
#include "support/AllocationCounter.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

using TouchType = MultiTouchHandler::TouchType;

// Both axes are measured against the screen width. With a threshold of 0.04 and a width of 1080 a
// swipe starts at 43.2 px, so 40 px (0.037) stays a tap and 44 px (0.041) is a swipe, even when
// the move is vertical.
TEST(MultiTouchClassify, ScreenWidthFractionsHoldTimeAndDirectionOrder) {
  struct Case {
    eng::vec2 delta;
    double seconds;
    TouchType expected;
  } cases[] = {
      {{40, 0}, 0.1, TouchType::Tap},            // 40 / 1080 < 0.04
      {{40, 0}, 0.4, TouchType::TapAndHold},     // held longer than 0.35 s
      {{0, 44}, 0.1, TouchType::SwipeUp},        // 44 / 1080 >= 0.04
      {{0, -200}, 0.1, TouchType::SwipeDown},
      {{200, 0}, 0.9, TouchType::SwipeRight},    // a swipe is a swipe however long it took
      {{-200, 0}, 0.1, TouchType::SwipeLeft},
      {{100, 100}, 0.1, TouchType::SwipeUp},     // diagonal: up first, right not strictly better
      {{-100, -100}, 0.1, TouchType::SwipeDown}, // diagonal: down before left
      {{-100, 100}, 0.1, TouchType::SwipeUp},
      {{100, -100}, 0.1, TouchType::SwipeDown},
      {{180, 100}, 0.1, TouchType::SwipeRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delta (" << c.delta.x << ", " << c.delta.y << ") " << c.seconds << " s");
    EXPECT_EQ(MultiTouchHandler::Classify(c.delta, c.seconds, 1080, 0.04f), c.expected);
  }
}

class MultiTouchHandlerTest : public CoreFixture {
 protected:
  MultiTouchHandlerTest() {
    // The pixel distances in these tests rely on this width; on a narrower screen the same 40 px
    // could count as a swipe.
    eng::Input::SetScreenSize(1080, 1920);
    eng::Object* o = world.CreateObject("Input");
    o->AddComponent<TouchController>();
    handler = o->AddComponent<MultiTouchHandler>();
    // These notifications are static, so subscribers can outlive a test. They are cleared before
    // the Step below, because clearing them afterwards would also remove the handler's own
    // subscriptions.
    SettingsController::SettingsOpened.Clear();
    SettingsController::SettingsClosed.Clear();
    Events::AddEvent(Events::EventName::PlayerInputDecided,
                     Events::Action::Make(this, 1, [this](int32_t t) { decided.push_back(static_cast<TouchType>(t)); }));
    Step();  // Start: the settings notifications are subscribed
  }
  MultiTouchHandler* handler = nullptr;
  std::vector<TouchType> decided;
};

using Decided = std::vector<TouchType>;

// The three gestures share one handler and `decided` is not emptied between them, so the final
// size of 3 also proves that no gesture was reported twice.
TEST_F(MultiTouchHandlerTest, RealTouchesOnA1080WideScreen) {
  pointer.Press(0, {500, 900});
  pointer.MoveTo(0, {540, 900});
  pointer.Release(0);
  Step(5);
  EXPECT_EQ(decided, (Decided{TouchType::Tap}));

  pointer.Press(0, {500, 900});
  pointer.MoveTo(0, {540, 900});
  // 40 px is still below the swipe threshold, but 0.4 s exceeds the 0.35 s limit, which turns the
  // tap into a hold.
  pointer.Wait(0, 0.4f);
  pointer.Release(0);
  StepSeconds(0.6f);
  EXPECT_EQ(decided.back(), TouchType::TapAndHold);

  pointer.Press(0, {500, 900});
  pointer.Drag(0, {500, 1300}, 0.2f);
  pointer.Release(0);
  StepSeconds(0.5f);
  EXPECT_EQ(decided.back(), TouchType::SwipeUp);
  EXPECT_EQ(decided.size(), 3u);
}

TEST_F(MultiTouchHandlerTest, DragDirectionLiesOnTheGroundPlaneUntilTheLift) {
  pointer.Press(0, {500, 900});
  pointer.Drag(0, {800, 900}, 0.2f);
  StepSeconds(0.3f);
  // A 300 px drag gives a length of about 1, so the direction is normalized and does not grow with
  // the distance.
  EXPECT_NEAR(MultiTouchHandler::InputDirection.x, 1.0f, 1e-5f);
  EXPECT_EQ(MultiTouchHandler::InputDirection.y, 0.0f);
  EXPECT_NEAR(MultiTouchHandler::InputDirection.z, 0.0f, 1e-5f);
  pointer.Release(0);
  Step(2);
  EXPECT_EQ(MultiTouchHandler::InputDirection, eng::vec3(0, 0, 0));
  EXPECT_EQ(decided, (Decided{TouchType::SwipeRight}));
}

TEST_F(MultiTouchHandlerTest, LongDragsMeasureFromWhereTheFingerWasAboutASecondAgo) {
  // A quick flick right, then a slow drag up for 1.5 s: measured from the press it would be a right
  // swipe; once the queue covers 0.85 s the start catches up with the flick's far end.
  pointer.Press(0, {100, 500});
  pointer.Drag(0, {1000, 500}, 0.05f);
  pointer.Drag(0, {1000, 900}, 1.5f);
  pointer.Release(0);
  StepSeconds(2.0f);
  // The start has moved from the press at x = 100 to the end of the flick. From there the finger
  // went (0, 400), which is up.
  EXPECT_NEAR(handler->beginPosition.x, 1000.0f, 1.0f);
  EXPECT_EQ(decided, (Decided{TouchType::SwipeUp}));
  // The counter-check: the full move from press to lift, (900, 400), would classify as a right
  // swipe, so the result above depends on the moved start.
  EXPECT_EQ(MultiTouchHandler::Classify(eng::vec2(900, 400), 2, 1080, 0.04f), TouchType::SwipeRight);
}

TEST_F(MultiTouchHandlerTest, AFingerHeldLongerThanTheTrailKeepsAFixedFootprint) {
  // Held still for more frames than the trail keeps, then dragged: no hold frame allocates, and the
  // gesture is still measured from the press.
  pointer.Press(0, {100, 500});
  // Lets the press be handled before counting starts, so that only the hold frames are measured.
  Step(3);
  const long before = eng::test::AllocationCount();
  // Runs 200 frames past the trail's capacity, so the case of a full trail is exercised too.
  Step(static_cast<int>(MultiTouchHandler::kTrailCapacity) + 200);
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  pointer.Drag(0, {900, 500}, 0.2f);
  pointer.Release(0);
  StepSeconds(0.5f);
  EXPECT_EQ(handler->beginPosition, eng::vec2(100, 500));
  EXPECT_EQ(decided, (Decided{TouchType::SwipeRight}));
}

TEST_F(MultiTouchHandlerTest, SettingsPanelPausesPressesButNotTheOldFingersLift) {
  pointer.Press(0, {500, 900});
  // Finger 0 must already be the active one when the panel opens; otherwise its press would be
  // ignored like that of finger 1.
  Step(2);
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(MultiTouchHandler::pause);
  pointer.Press(1, {100, 100});  // ignored: activeFinger stays 0
  Step(2);
  EXPECT_EQ(handler->activeFinger, 0);
  pointer.Drag(0, {500, 1400}, 0.1f);
  pointer.Release(0);
  Step(12);
  EXPECT_EQ(decided, (Decided{TouchType::SwipeUp}));
  SettingsController::SettingsClosed.Raise();
  EXPECT_FALSE(MultiTouchHandler::pause);
}

// The first tap falls inside the delay after LevelBegin. Only one Tap is recorded at the end, so
// the early one is dropped and not delivered late.
TEST_F(MultiTouchHandlerTest, InputComesBackOnlyATenthOfASecondAfterLevelBegin) {
  Events::LevelEnd(1);
  EXPECT_FALSE(handler->inputActive);
  Events::LevelBegin(2);
  pointer.Tap(0, {500, 900});
  Step(3);
  EXPECT_TRUE(decided.empty());
  StepSeconds(0.1f);
  EXPECT_TRUE(handler->inputActive);
  pointer.Tap(0, {500, 900});
  Step(3);
  EXPECT_EQ(decided, (Decided{TouchType::Tap}));
}

// The events are raised by hand while no pointer is down, so the handler has no touch to read and
// must not decide anything.
TEST_F(MultiTouchHandlerTest, EventsWithoutAnyTouchAreSkipped) {
  Events::TouchBegin(0);
  Events::TouchHold(0);
  Events::TouchEnd(0);
  EXPECT_TRUE(decided.empty());
}

}  // namespace
}  // namespace cradle::test
