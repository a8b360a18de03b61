/*
 * Checks how raw pointer input becomes begin, hold and end events for each finger. The fixture
 * subscribes to the three event names and writes each call to one ordered list as name and finger
 * id, so a test can compare the whole sequence at once. The controller's own record of touching
 * fingers is checked beside it, since a cancelled touch makes the two differ.
 */
#include "game/toolkit/TouchController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class TouchControllerTest : public CoreFixture {
 protected:
  TouchControllerTest() {
    controller = world.CreateObject("Input")->AddComponent<TouchController>();
    for (Events::EventName n : {Events::EventName::TouchBegin, Events::EventName::TouchHold, Events::EventName::TouchEnd})
      Events::AddEvent(n, Events::Action::Make(this, static_cast<int>(n), [this, n](int32_t finger) {
                         std::string name = Events::NameOf(n);
                         // Holds repeat every frame; keep one entry per run of them.
                         std::string entry = name + ":" + std::to_string(finger);
                         // Only neighbouring repeats are merged, so a hold that resumes after
                         // another event gets a second entry.
                         if (n == Events::EventName::TouchHold && !seen.empty() && seen.back() == entry) return;
                         seen.push_back(entry);
                       }));
  }
  // Sends a bare event, which lets a test cancel a touch.
  void Push(eng::PointerEvent::Kind kind, int finger, eng::vec2 p = {100, 100}) {
    world.input().Push(eng::PointerEvent{kind, finger, p});
  }
  TouchController* controller = nullptr;
  std::vector<std::string> seen;
};

using Seen = std::vector<std::string>;

TEST_F(TouchControllerTest, PressHoldAndLiftBecomeBeginHoldEnd) {
  pointer.Hold(0, {300, 300}, 0.2f);
  Step(20);
  EXPECT_EQ(seen, (Seen{"TouchBegin:0", "TouchHold:0", "TouchEnd:0"}));
  EXPECT_FALSE(controller->IsTouching(0));
}

TEST_F(TouchControllerTest, TwoFingersAreReportedEachWithItsId) {
  pointer.Press(0, {100, 100});
  pointer.Press(1, {800, 800});
  Step();
  EXPECT_TRUE(controller->IsTouching(0));
  EXPECT_TRUE(controller->IsTouching(1));
  pointer.Release(1);
  Step(2);
  pointer.Release(0);
  Step(2);
  // Finger 1 is lifted in the frame after its press, so it has no hold. Its end splits the holds
  // of finger 0 into two entries.
  EXPECT_EQ(seen, (Seen{"TouchBegin:0", "TouchBegin:1", "TouchHold:0", "TouchEnd:1", "TouchHold:0", "TouchEnd:0"}));
}

TEST_F(TouchControllerTest, APressWhileTouchZeroIsOverInterfaceRaisesNothingUntilPressedAgain) {
  // Treats everything above y = 2000 as interface, so the press at 2500 is blocked and the point
  // at 1000 is free.
  eng::Input::SetBlockingUiQuery([](int, eng::vec2 p) { return p.y > 2000; });
  pointer.Press(0, {600, 2500});
  Step();
  pointer.MoveTo(0, {600, 1000});  // dragged off the button: still nothing
  Step(2);
  pointer.Release(0);
  Step(2);
  EXPECT_TRUE(seen.empty());
  pointer.Tap(0, {600, 1000});
  Step(3);
  EXPECT_EQ(seen, (Seen{"TouchBegin:0", "TouchEnd:0"}));
}

TEST_F(TouchControllerTest, ACancelledTouchRaisesNothingAndStaysMarkedUntilItsNextLift) {
  Push(eng::PointerEvent::Kind::Down, 2);
  Step();
  seen.clear();
  Push(eng::PointerEvent::Kind::Cancel, 2);
  Step();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(controller->IsTouching(2));
  // The cancel left finger 2 marked as touching, so this press looks like a continued touch. The
  // lift after it raises the end and clears the mark.
  Push(eng::PointerEvent::Kind::Down, 2);  // the next press of that id raises no begin
  Step();
  Push(eng::PointerEvent::Kind::Up, 2);
  Step();
  EXPECT_EQ(seen, (Seen{"TouchEnd:2"}));
  EXPECT_FALSE(controller->IsTouching(2));
}

TEST_F(TouchControllerTest, NoTouchesRaiseNothing) {
  Step(5);
  EXPECT_TRUE(seen.empty());
  // Polling without touches must not add entries for idle fingers either.
  EXPECT_TRUE(controller->isTouching.empty());
}

}  // namespace
}  // namespace cradle::test
