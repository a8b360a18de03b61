/*
 * Checks the event bus and the component base class built on it by writing each handler call down
 * as text and comparing the exact sequence. The handlers share one list for the whole program,
 * because a component made by the world has no link to the test. The test's constructor empties
 * that list and Take() empties it again, so a comparison sees just the calls since the previous
 * Take(). Listeners reach the bus either through AddEvent of their base, which also keeps a record
 * for clean-up, or straight through Events::AddEvent.
 */
#include "game/core/Events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/MKBase.h"
#include "support/AllocationCounter.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

std::vector<std::string> g_calls;

// A bus listener that notes every call with its name and the value.
class Listener : public MKBase {
 public:
  std::string tag = "L";
  // The tag is read when the call arrives, so a tag set after AddComponent still shows up even if
  // OnEnable has registered the handler by then.
  void Heard(int32_t v) { g_calls.push_back(tag + ":" + std::to_string(v)); }
  void Other(int32_t v) { g_calls.push_back(tag + "-other:" + std::to_string(v)); }
  // The text given to Bind is the name PrintAllRegisteredEvents logs. Removal goes by owner and
  // method, which is why Forget can pass a binding made anew.
  void Listen(Events::EventName name) { AddEvent(name, Bind(&Listener::Heard, "Heard")); }
  void ListenOther(Events::EventName name) { AddEvent(name, Bind(&Listener::Other, "Other")); }
  void Forget(Events::EventName name) { RemoveEvent(name, Bind(&Listener::Heard, "Heard")); }
  void Print() const { PrintAllRegisteredEvents(); }
};

// Registers TouchBegin every time it is enabled.
class EnableListener : public Listener {
 public:
  void OnEnable() override { Listen(Events::EventName::TouchBegin); }
};

class EventsTest : public CoreFixture {
 protected:
  EventsTest() { g_calls.clear(); }
  Listener* Make(const std::string& tag) {
    auto* l = world.CreateObject(tag)->AddComponent<Listener>();
    l->tag = tag;
    return l;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(g_calls);
    return out;
  }
};

using Calls = std::vector<std::string>;

// A handler added twice holds two separate places in the order, so adding A, B, A gives A:7, B:7,
// A:7. Calling the event object and raising it by name must reach the same handlers.
TEST_F(EventsTest, RaiseCallsHandlersInOrderWithTheValueAndTwiceWhenAddedTwice) {
  Listener* a = Make("A");
  Listener* b = Make("B");
  a->Listen(Events::EventName::CoinEarned);
  b->Listen(Events::EventName::CoinEarned);
  a->Listen(Events::EventName::CoinEarned);
  Events::CoinEarned(7);
  EXPECT_EQ(Take(), (Calls{"A:7", "B:7", "A:7"}));
  Events::Raise(Events::EventName::CoinEarned, 8);
  EXPECT_EQ(Take(), (Calls{"A:8", "B:8", "A:8"}));
  Events::CoinSpent(1);  // other events stay silent
  EXPECT_TRUE(Take().empty());
}

// Levels bind their handlers again at every round (a breath, a slap): binding and calling a bound
// method must not touch the heap, and a copy calls the same method of the same owner.
TEST_F(EventsTest, BindingAMethodAllocatesNothingAndCopiesCallTheSameOwner) {
  Listener* a = Make("A");
  Listener* b = Make("B");
  Events::Action heard = Events::Action::Bind(a, &Listener::Heard);
  const long before = eng::test::AllocationCount();
  Events::Action copies[3];
  // Round 0 binds Heard on a, round 1 Heard on b and round 2 Other on a. So copies[1] differs from
  // heard by owner alone and copies[2] by method alone.
  for (int i = 0; i < 3; ++i) copies[i] = Events::Action::Bind(i == 1 ? b : a, i == 2 ? &Listener::Other : &Listener::Heard);
  Events::Action copied = heard;
  // Read before a handler runs: Heard and Other build strings and grow g_calls, which can allocate
  // and would blur the cost of binding.
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  EXPECT_TRUE(copied == heard);
  EXPECT_FALSE(copies[1] == heard);
  EXPECT_FALSE(copies[2] == heard);
  copied(1);
  for (Events::Action& c : copies) c(2);
  EXPECT_EQ(Take(), (Calls{"A:1", "A:2", "B:2", "A-other:2"}));
}

TEST_F(EventsTest, RemoveEventDropsEveryRegistrationOfThatOwnerAndMethodOnly) {
  Listener* a = Make("A");
  Listener* b = Make("B");
  a->Listen(Events::EventName::LevelKill);
  a->Listen(Events::EventName::LevelKill);
  a->ListenOther(Events::EventName::LevelKill);
  b->Listen(Events::EventName::LevelKill);
  // One removal takes both A:Heard entries, since they are equal by owner and method. Other on the
  // same owner and Heard on another owner stay, in their old order.
  Events::RemoveEvent(Events::EventName::LevelKill, Events::Action::Bind(a, &Listener::Heard));
  Events::LevelKill(3);
  EXPECT_EQ(Take(), (Calls{"A-other:3", "B:3"}));
  // Not registered: nothing changes.
  Events::RemoveEvent(Events::EventName::LevelKill, Events::Action::Bind(a, &Listener::Heard));
  Events::LevelKill(4);
  EXPECT_EQ(Take(), (Calls{"A-other:4", "B:4"}));
}

TEST_F(EventsTest, ChangesDuringARaiseTakeEffectFromTheNextRaise) {
  Listener* late = Make("Late");
  Listener* added = Make("Added");
  auto lateAction = Events::Action::Bind(late, &Listener::Heard);
  // First handler: removes the one added after it and adds a new one.
  Events::AddEvent(Events::EventName::LevelKill, Events::Action::Make(this, 1, [&](int32_t v) {
                     g_calls.push_back("first:" + std::to_string(v));
                     // Only value 1 changes the handlers, so the raise with 2 shows the outcome of
                     // that single change: Late is gone and Added is called once.
                     if (v == 1) {
                       Events::RemoveEvent(Events::EventName::LevelKill, lateAction);
                       added->Listen(Events::EventName::LevelKill);
                     }
                   }));
  Events::AddEvent(Events::EventName::LevelKill, lateAction);
  Events::LevelKill(1);
  EXPECT_EQ(Take(), (Calls{"first:1", "Late:1"}));
  Events::LevelKill(2);
  EXPECT_EQ(Take(), (Calls{"first:2", "Added:2"}));
}

// The removal counts for the nested raise but not for the one already running. Value 1 calls the
// outer handler, which removes V and raises 2; that raise reaches the outer handler alone, and
// then the first raise goes on to V with 1.
TEST_F(EventsTest, NestedRaiseOfTheSameEventSeesRemovalsMadeBeforeIt) {
  Listener* victim = Make("V");
  auto victimAction = Events::Action::Bind(victim, &Listener::Heard);
  Events::AddEvent(Events::EventName::RoundReset, Events::Action::Make(this, 1, [&](int32_t v) {
                     g_calls.push_back("outer:" + std::to_string(v));
                     if (v == 1) {
                       Events::RemoveEvent(Events::EventName::RoundReset, victimAction);
                       Events::RoundReset(2);  // a new raise: the removal counts there
                     }
                   }));
  Events::AddEvent(Events::EventName::RoundReset, victimAction);
  Events::RoundReset(1);
  EXPECT_EQ(Take(), (Calls{"outer:1", "outer:2", "V:1"}));
}

TEST_F(EventsTest, HandlersOfDestroyedOwnersAreSkipped) {
  Listener* a = Make("A");
  Listener* b = Make("B");
  // Registered straight on the bus, so only the destroyed-owner rule protects the raise.
  Events::AddEvent(Events::EventName::CoinEarned, Events::Action::Bind(a, &Listener::Heard));
  Events::AddEvent(Events::EventName::CoinEarned, Events::Action::Bind(b, &Listener::Heard));
  world.Destroy(&a->object());
  // The object is destroyed by the time this frame is over, so the raise below meets an entry
  // whose owner is gone. The count of 1 afterwards shows that such an entry no longer counts as a
  // handler.
  Step();
  Events::CoinEarned(5);
  EXPECT_EQ(Take(), (Calls{"B:5"}));
  EXPECT_EQ(Events::CoinEarned.HandlerCount(), 1);
}

TEST_F(EventsTest, NamesOutsideTheRangeAreIgnored) {
  Listener* a = Make("A");
  Events::AddEvent(static_cast<Events::EventName>(30), Events::Action::Bind(a, &Listener::Heard));
  Events::AddEvent(static_cast<Events::EventName>(-1), Events::Action::Bind(a, &Listener::Heard));
  Events::Raise(static_cast<Events::EventName>(30), 1);
  Events::RemoveEvent(static_cast<Events::EventName>(99), Events::Action::Bind(a, &Listener::Heard));
  EXPECT_EQ(Events::Get(static_cast<Events::EventName>(30)), nullptr);
  EXPECT_TRUE(Take().empty());
  // Every valid name has an event of its own, including the ones nothing in the game raises.
  for (int32_t i = 0; i < Events::kEventCount; ++i) {
    // Get is the place where the range shows: null for 30, and for each valid number an event that
    // reports that same number as its name.
    Events::IntEvent* e = Events::Get(static_cast<Events::EventName>(i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<int32_t>(e->name()), i);
  }
  EXPECT_STREQ(Events::NameOf(Events::EventName::RewardedAdSucceeed), "RewardedAdSucceeed");
}

// The clean-up happens once in a component's life. After it, OnEnable still registers but
// disabling no longer removes: the inactive listener hears 2, and the next enable adds a second
// entry, so 3 arrives twice.
TEST_F(EventsTest, MKBaseDropsRegistrationsOnlyAtItsFirstDisable) {
  eng::Object* o = world.CreateObject("E");
  auto* l = o->AddComponent<EnableListener>();
  l->tag = "E";
  Events::TouchBegin(0);
  EXPECT_EQ(Take(), (Calls{"E:0"}));
  o->SetActive(false);  // first disable: clean-up
  EXPECT_TRUE(l->safeToGo());
  EXPECT_TRUE(l->eventList().empty());
  Events::TouchBegin(1);
  EXPECT_TRUE(Take().empty());
  o->SetActive(true);   // registers again, never removed from now on
  o->SetActive(false);
  Events::TouchBegin(2);
  EXPECT_EQ(Take(), (Calls{"E:2"}));
  o->SetActive(true);
  Events::TouchBegin(3);
  EXPECT_EQ(Take(), (Calls{"E:3", "E:3"}));
}

TEST_F(EventsTest, MKBaseCleanUpStopsRoutinesAndRunsAtDestructionWhenNeverDisabled) {
  Listener* a = Make("A");
  a->Listen(Events::EventName::CoinSpent);
  int ticks = 0;
  a->Invoke([&] { ++ticks; }, 0.5f);
  a->SetEnabled(false);  // disabling the component alone also cleans up
  // One second goes well past the 0.5 s of the Invoke, so zero ticks means the routine was stopped
  // and not merely still waiting.
  StepSeconds(1.0f);
  EXPECT_EQ(ticks, 0);
  Events::CoinSpent(1);
  EXPECT_TRUE(Take().empty());

  Listener* b = Make("B");
  b->Listen(Events::EventName::CoinSpent);
  b->object().SetActive(false);
  b->object().SetActive(true);
  b->Listen(Events::EventName::CoinSpent);  // after the clean-up: stays until destruction
  world.Destroy(&b->object());
  Step();
  Events::CoinSpent(2);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Events::CoinSpent.HandlerCount(), 0);
}

// The component's records and the bus can differ. Of two equal records one is dropped, while the
// bus loses both entries, so the record left over does not mean the handler is still called.
TEST_F(EventsTest, MKBaseRemoveEventDropsOneRecordButEveryBusRegistration) {
  Listener* a = Make("A");
  a->Listen(Events::EventName::LevelEnd);
  a->Listen(Events::EventName::LevelEnd);
  a->Forget(Events::EventName::LevelEnd);
  EXPECT_EQ(a->eventList().size(), 1u);
  Events::LevelEnd(1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(EventsTest, PrintAllRegisteredEventsLogsOneLinePerRecordInOrder) {
  Listener* a = Make("A");
  a->Listen(Events::EventName::CoinEarned);
  a->ListenOther(Events::EventName::CoinSpent);
  // Drops whatever the setup logged, so that the count of two and the positions below refer to
  // Print alone.
  logLines.clear();
  a->Print();
  ASSERT_EQ(logLines.size(), 2u);
  EXPECT_NE(logLines[0].find("Event name: CoinEarned, action: Heard"), std::string::npos);
  EXPECT_NE(logLines[1].find("Event name: CoinSpent, action: Other"), std::string::npos);
}

TEST_F(EventsTest, AfterASceneReloadOnlyLiveComponentsHear) {
  world.SetSceneBuilder([](eng::World& w, int) {
    auto* l = w.CreateObject("Scene")->AddComponent<Listener>();
    // The frame number tells the two scenes apart. The second load is carried out during the
    // second step, so its listener is tagged S2, and S2:9 alone shows that the first scene's
    // listener is no longer called.
    l->tag = "S" + std::to_string(w.time().frameCount);
    l->Listen(Events::EventName::CoinEarned);
    return true;
  });
  world.LoadSceneNow(1);
  Step();
  world.LoadScene(1);
  Step();
  Events::CoinEarned(9);
  EXPECT_EQ(Take(), (Calls{"S2:9"}));
}

}  // namespace
}  // namespace cradle::test
