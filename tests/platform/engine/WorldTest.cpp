/*
 * Drives a World frame by frame and compares the callbacks its components receive, in order, with
 * expected lists. Recorder components and stage hooks append to the shared g_log, and Take()
 * empties it, so an expectation that calls Take() sees what happened since the last one. Objects
 * and components are set up first, then Step() or a direct call such as SetActive() produces the
 * entries. The fixture sets a huge physics step, so physics callbacks show up only in tests that
 * lower it. The last test needs no fixture and runs a World of its own.
 */
#include "platform/engine/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Routine.h"
#include "support/AllocationCounter.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// Global because AddComponent builds a Recorder without arguments, so there is no way to hand it a
// log. It outlives each test, which is why SetUp clears it.
std::vector<std::string> g_log;

// Records every callback with its object's name.
class Recorder : public Component {
 public:
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void Start() override { Note("start"); }
  void Update() override { Note("update"); }
  void LateUpdate() override { Note("late"); }
  void PhysicsStep() override { Note("step"); }
  void OnIK(int) override { Note("ik"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }
  void OnPause(bool p) override { Note(p ? "pause" : "resume"); }
  void OnQuit() override { Note("quit"); }
  // Entries read "A:create": the object's name, a colon, then the callback.
  void Note(const char* what) { g_log.push_back(object().name() + ":" + what); }
};

// Overrides nothing per frame: must never be put on the per-frame lists.
class Quiet : public Component {};

class WorldTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    g_log.clear();
    world.time().fixedDeltaTime = 100.0f;  // no physics steps unless a test asks for them
  }
  // The swap leaves g_log without its buffer as well as empty. A test that counts allocations must
  // therefore use g_log.clear(), which keeps the capacity.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
  }
};

using Log = std::vector<std::string>;

TEST_F(WorldTest, OneFrameRunsEveryStageInTheDocumentedOrder) {
  world.time().fixedDeltaTime = kFrame;  // exactly one physics step per frame
  Object* o = world.CreateObject("A");
  o->AddComponent<Recorder>();
  // Runs parallel to ids below: entry i is the text logged by the hook on stage ids[i], so both
  // lists must change together.
  const char* stages[] = {"simulate", "contacts", "queue", "tweens", "animation", "ik-solve", "render", "end-hook"};
  Stage ids[] = {Stage::PhysicsSimulate, Stage::PhysicsContacts, Stage::MainThreadQueue, Stage::Tweens,
                 Stage::Animation, Stage::IKSolve, Stage::Render, Stage::EndOfFrame};
  // The name is captured by value, because a reference to i would dangle once the loop ends and
  // the hooks run later.
  for (int i = 0; i < 8; ++i) world.AddStageHook(ids[i], [name = stages[i]] { g_log.push_back(name); });
  // A routine that passes through three kinds of wait, to show where in the frame each one
  // resumes.
  struct Waiter : Component {
    Routine Run() {
      co_await Wait::PhysicsStep();
      g_log.push_back("step-wait");
      co_await Wait::NextFrame();
      g_log.push_back("routine");
      co_await Wait::EndOfFrame();
      g_log.push_back("end-wait");
    }
  };
  Waiter* w = o->AddComponent<Waiter>();
  // Create and enable run inside AddComponent, before any frame; start waits for the first Step.
  EXPECT_EQ(Take(), (Log{"A:create", "A:enable"}));
  w->StartRoutine(w->Run());
  Step();
  // The physics wait resumes after the contacts stage of this same frame. The routine then waits
  // for the next frame, so "routine" is absent here.
  EXPECT_EQ(Take(), (Log{"A:start", "A:step", "simulate", "contacts", "step-wait", "A:update", "queue", "tweens",
                         "animation", "A:late", "A:ik", "ik-solve", "render", "end-hook"}));
  Step();
  // The next-frame wait resumes after Update and before the queue stage. The end-of-frame wait
  // that follows is met in the same frame, between render and the end hook. Start does not come
  // again.
  EXPECT_EQ(Take(), (Log{"A:step", "simulate", "contacts", "A:update", "routine", "queue", "tweens", "animation",
                         "A:late", "A:ik", "ik-solve", "render", "end-wait", "end-hook"}));
}

TEST_F(WorldTest, OnlyComponentsThatOverrideACallbackAreListed) {
  EXPECT_EQ(CallbacksOf<Quiet>(), 0u);
  // Recorder overrides Start, OnEnable and others too, but the mask holds just the callbacks that
  // recur every frame or physics step.
  EXPECT_EQ(CallbacksOf<Recorder>(), kCallUpdate | kCallLateUpdate | kCallPhysicsStep | kCallIK);
}

TEST_F(WorldTest, ActivationFollowsTheHierarchy) {
  Object* parent = world.CreateObject("P");
  Object* child = world.CreateObject("C", &parent->transform());
  parent->SetActive(false);
  // Added under an inactive parent, so even OnCreate is held back until the hierarchy becomes
  // active.
  child->AddComponent<Recorder>();
  EXPECT_TRUE(Take().empty()) << "no callbacks while the parent is inactive";
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());

  parent->SetActive(true);
  EXPECT_EQ(Take(), (Log{"C:create", "C:enable"}));
  Step();
  EXPECT_EQ(Take(), (Log{"C:start", "C:update", "C:late", "C:ik"}));

  // Only this first call changes whether C is active in the hierarchy. The next two leave it
  // hidden, first by both switches and then by the parent alone, so a single disable is logged.
  child->SetActive(false);
  parent->SetActive(false);
  child->SetActive(true);  // still hidden by the parent
  EXPECT_EQ(Take(), (Log{"C:disable"}));
  parent->SetActive(true);
  EXPECT_EQ(Take(), (Log{"C:enable"})) << "create and start run once only";
  Step();
  EXPECT_EQ(Take(), (Log{"C:update", "C:late", "C:ik"}));
}

// A component that switches another tree on when it is enabled: the activation of its own tree goes on
// round the nested one, and switching back and forth later allocates nothing.
TEST_F(WorldTest, ActivationThatSwitchesAnotherTreeMidWayReachesBothWholly) {
  struct Switcher : Recorder {
    Object* other = nullptr;
    // Runs in the middle of the activation walk over A's children and starts a second walk over
    // B's.
    void OnEnable() override {
      Recorder::OnEnable();
      if (other) other->SetActive(true);
    }
  };
  Object* a = world.CreateObject("A");
  Object* b = world.CreateObject("B");
  for (const char* name : {"A1", "A2", "A3"}) world.CreateObject(name, &a->transform());
  // Added while B is active, so create and enable run now and are dropped by Take() below. Later
  // B1 and B2 log enable alone.
  for (const char* name : {"B1", "B2"}) world.CreateObject(name, &b->transform())->AddComponent<Recorder>();
  a->SetActive(false);
  b->SetActive(false);
  // Added after A was switched off, so create for A1 to A3 is still pending when A comes on.
  a->transform().Child(0)->object().AddComponent<Recorder>();
  a->transform().Child(1)->object().AddComponent<Switcher>()->other = b;
  a->transform().Child(2)->object().AddComponent<Recorder>();
  Take();

  a->SetActive(true);
  // B1 and B2 appear between A2 and A3: the nested walk completes inside A2's OnEnable, and then
  // the outer walk goes on to A3.
  EXPECT_EQ(Take(), (Log{"A1:create", "A1:enable", "A2:create", "A2:enable", "B1:enable", "B2:enable", "A3:create",
                         "A3:enable"}));

  // Room for the log itself, so that growing it is not counted below. Entries as short as
  // "A1:disable" fit the in-place buffer of common std::string implementations.
  g_log.reserve(64);
  for (int i = 0; i < 3; ++i) {  // the first round may size the walk
    a->SetActive(false);
    b->SetActive(false);
    a->SetActive(true);
    g_log.clear();
  }
  const long before = test::AllocationCount();
  a->SetActive(false);
  b->SetActive(false);
  // Switching A on also brings B back through A2's Switcher, so all five components are enabled by
  // this one call.
  a->SetActive(true);
  EXPECT_EQ(test::AllocationCount() - before, 0);
  EXPECT_EQ(g_log.size(), 10u) << "five disabled, five enabled";
}

TEST_F(WorldTest, DisabledComponentIsCreatedButNotCalled) {
  Object* o = world.CreateObject("A");
  o->SetActive(false);
  Recorder* r = o->AddComponent<Recorder>();
  // Switched off while the object is inactive, before any callback has run. Creation then depends
  // on the object alone, while enable, start and the frame callbacks also need the component's own
  // switch.
  r->SetEnabled(false);
  o->SetActive(true);
  EXPECT_EQ(Take(), (Log{"A:create"}));
  Step();
  EXPECT_TRUE(Take().empty());
  r->SetEnabled(true);
  Step();
  // Start was not used up by the frame spent disabled; it comes in the first frame after enabling,
  // ahead of Update.
  EXPECT_EQ(Take(), (Log{"A:enable", "A:start", "A:update", "A:late", "A:ik"}));
}

TEST_F(WorldTest, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Component {
    void Update() override {
      // The flag limits this to one Recorder; without it each frame would add another and the
      // expected lists would not hold.
      if (!done) object().AddComponent<Recorder>();
      done = true;
    }
    bool done = false;
  };
  Object* o = world.CreateObject("A");
  o->AddComponent<Spawner>();
  Step();
  // The new component gets create and enable at once, but no late or ik call in the frame that
  // added it, although those stages come after Update.
  EXPECT_EQ(Take(), (Log{"A:create", "A:enable"}));
  Step();
  EXPECT_EQ(Take(), (Log{"A:start", "A:update", "A:late", "A:ik"}));
}

TEST_F(WorldTest, DestroyIsDeferredToTheEndOfTheFrameAndEmptiesHandles) {
  Object* parent = world.CreateObject("P");
  Object* child = world.CreateObject("C", &parent->transform());
  child->AddComponent<Recorder>();
  // Handles to the parent, the child and the child's component, to check that destroying the
  // parent alone empties all three.
  Ref<Object> parentRef = parent, childRef = child;
  Ref<Recorder> recorderRef = child->GetComponent<Recorder>();
  Step();
  Take();

  struct Killer : Component {
    void Update() override {
      if (Object* v = victim.Get()) {
        world().Destroy(v);
        // Inside the frame both must hold: the handle still reaches the object, and the object is
        // already marked as destroyed.
        sawAliveAfterDestroy = victim.Get() != nullptr && v->isDestroyed();
      }
    }
    Ref<Object> victim;
    bool sawAliveAfterDestroy = false;
  };
  Object* k = world.CreateObject("K");
  Killer* killer = k->AddComponent<Killer>();
  killer->victim = parent;
  Step();  // the killer's Start runs, then its Update destroys
  EXPECT_TRUE(killer->sawAliveAfterDestroy) << "the object lives until the end of the frame";
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(recorderRef);
  // An emptied handle stays distinguishable from one that was never set.
  EXPECT_FALSE(recorderRef.IsUnset());
  Log log = Take();
  // C may still log frame callbacks before it goes, so just the last two entries are checked. The
  // size is asserted first because the index below would wrap on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "C:disable");
  EXPECT_EQ(log.back(), "C:destroy");
  // K is the one root left.
  EXPECT_EQ(world.Roots().size(), 1u);
}

TEST_F(WorldTest, DelayedDestroyWaitsForGameTime) {
  Object* o = world.CreateObject("A");
  Ref<Object> ref = o;
  world.Destroy(o, 0.5f);
  // 0.45 s is short of the 0.5 s delay; the next 0.1 s brings the total to 0.55 s and passes it.
  StepSeconds(0.45f);
  EXPECT_TRUE(ref);
  StepSeconds(0.1f);
  EXPECT_FALSE(ref);
}

TEST_F(WorldTest, DestroyingAComponentKeepsTheObject) {
  Object* o = world.CreateObject("A");
  Recorder* r = o->AddComponent<Recorder>();
  Step();
  Take();
  world.Destroy(r);
  Step();
  // The component still gets its calls for the frame in which its destruction is pending; disable
  // and destroy follow at the end.
  EXPECT_EQ(Take(), (Log{"A:update", "A:late", "A:ik", "A:disable", "A:destroy"}));
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  Step();
  EXPECT_TRUE(Take().empty());
}

TEST_F(WorldTest, HandleSlotsAreReusedWithANewGeneration) {
  Object* a = world.CreateObject("A");
  Ref<Object> old = a;
  // Takes effect at once, without waiting for a frame, so the slot is free before B is created.
  world.DestroyNow(a);
  Object* b = world.CreateObject("B");
  EXPECT_FALSE(old) << "a stale handle never reaches the object that took its slot";
  EXPECT_EQ(Ref<Object>(b).Get(), b);
}

TEST_F(WorldTest, SceneLoadReplacesEverythingButKeptObjects) {
  std::vector<int> built;
  world.SetSceneBuilder([&](World& w, int index) {
    built.push_back(index);
    w.CreateObject("Scene" + std::to_string(index))->AddComponent<Recorder>();
    return true;
  });
  // Builds scene 1 before returning, so Scene1 can be looked up without a Step.
  world.Boot(1);
  Object* kept = world.CreateObject("Kept");
  kept->KeepAcrossSceneLoads();
  // Not marked itself: it survives because its parent is kept.
  Object* keptChild = world.CreateObject("Child", &kept->transform());
  Ref<Object> scene1 = world.FindActive("Scene1");
  ASSERT_TRUE(scene1);
  Step();
  Take();

  world.LoadScene(2);
  EXPECT_TRUE(scene1) << "loading is deferred to the end of the frame";
  Step();
  EXPECT_FALSE(scene1);
  EXPECT_EQ(world.FindActive("Kept"), kept);
  EXPECT_EQ(kept->transform().Find("Child"), &keptChild->transform());
  EXPECT_NE(world.FindActive("Scene2"), nullptr);
  EXPECT_EQ(world.SceneIndex(), 2);
  EXPECT_EQ(built, (std::vector<int>{1, 2}));
  Log log = Take();
  // Searched for rather than compared by position, because Scene1 also logs its callbacks for the
  // frame in which it is unloaded.
  EXPECT_NE(std::find(log.begin(), log.end(), "Scene1:destroy"), log.end());
  // The new scene is built after the old one is gone, and its Start waits for the next frame, so
  // enable comes last.
  EXPECT_EQ(log.back(), "Scene2:enable");
}

TEST_F(WorldTest, StartupMomentsRunInOrderAroundTheFirstSceneAndFrame) {
  Application::ClearStartupSteps();
  std::vector<std::string> seen;
  const char* names[] = {"code", "splash", "before-load", "after-load", "before-start", "first-start"};
  // The names must follow the order of the StartupMoment values 0 to 5, since the cast pairs them
  // by number.
  for (int m = 0; m < 6; ++m)
    Application::OnStartup(static_cast<StartupMoment>(m), [&seen, n = names[m]] { seen.push_back(n); });
  world.SetSceneBuilder([&](World& w, int) {
    seen.push_back("scene");
    w.CreateObject("S")->AddComponent<Recorder>();
    return true;
  });
  world.Boot(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"code", "splash", "before-load", "scene", "after-load"}));
  // Two frames, to show that the last two moments run once and not in every frame.
  Step();
  Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"code", "splash", "before-load", "scene", "after-load", "before-start",
                                            "first-start"}));
  Log log = Take();
  // Entries 0 and 1 are create and enable, logged during Boot.
  EXPECT_EQ(log[2], "S:start");
  // The steps are registered outside the world and hold a reference to the local seen, so they
  // must go before it does.
  Application::ClearStartupSteps();
}

TEST_F(WorldTest, PauseAndQuitReachComponentsAndListeners) {
  world.CreateObject("A")->AddComponent<Recorder>();
  Object* off = world.CreateObject("Off");
  off->AddComponent<Recorder>();
  off->SetActive(false);
  std::vector<bool> pauses;
  int quits = 0;
  int pauseId = Application::AddPauseListener([&](bool p) { pauses.push_back(p); });
  int quitId = Application::AddQuitListener([&] { ++quits; });
  // Drops the set-up entries, including the disable of Off. What follows shows that an inactive
  // object hears neither pause nor quit.
  Take();
  world.NotifyPause(true);
  world.NotifyPause(false);
  world.NotifyQuit();
  EXPECT_EQ(Take(), (Log{"A:pause", "A:resume", "A:quit"}));
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(quits, 1);
  // The listeners refer to local variables and must not outlast this test.
  Application::RemoveListener(pauseId);
  Application::RemoveListener(quitId);
}

TEST_F(WorldTest, TimeScaleZeroStopsGameTimeAndPhysicsButNotRealTime) {
  struct Counter : Component {
    void PhysicsStep() override { ++steps; }
    int steps = 0;
  };
  world.time().fixedDeltaTime = 0.02f;
  Counter* c = world.CreateObject("A")->AddComponent<Counter>();
  Step(60);
  // 60 frames make 1 s, and 1 / 0.02 gives 50 steps.
  EXPECT_EQ(c->steps, 50);  // 1 s at 0.02 s a step
  Time::SetTimeScale(0);
  double game = Time::GameTime();
  Step(60);
  EXPECT_EQ(c->steps, 50);
  EXPECT_EQ(Time::GameTime(), game);
  EXPECT_EQ(Time::DeltaTime(), 0.0f);
  // Both runs of 60 frames count here, the one at scale zero included.
  EXPECT_NEAR(Time::UnscaledTime(), 2.0, 1e-4);
  Time::SetTimeScale(-3);
  EXPECT_EQ(Time::TimeScale(), 0.0f) << "negative scales are refused";
  Time::SetTimeScale(2);
  Step(30);
  // 30 frames are 0.5 s of real time, doubled to 1 s of game time: 50 more steps.
  EXPECT_EQ(c->steps, 100);
}

TEST_F(WorldTest, LongFramesAreCutToTheMaximumDeltaTime) {
  world.Frame(5.0f);
  // Only the scaled delta is cut, to a third of a second; the unscaled one still reports the full
  // 5 s.
  EXPECT_NEAR(Time::DeltaTime(), 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(Time::UnscaledDeltaTime(), 5.0f, 1e-6);
  world.Frame(-1.0f);
  EXPECT_EQ(Time::UnscaledDeltaTime(), 0.0f) << "negative frame times count as zero";
}

TEST_F(WorldTest, FindsObjectsAndComponents) {
  Object* a = world.CreateObject("A");
  Object* b = world.CreateObject("B", &a->transform());
  Object* c = world.CreateObject("C", &b->transform());
  c->AddComponent<Recorder>();
  Object* hidden = world.CreateObject("Hidden");
  hidden->SetActive(false);
  EXPECT_EQ(world.FindPath("A/B/C"), c);
  EXPECT_EQ(world.FindPath("A/X"), nullptr);
  EXPECT_EQ(world.FindActive("C"), c);
  EXPECT_EQ(world.FindActive("Hidden"), nullptr);
  EXPECT_EQ(a->Find("B/C"), c);
  EXPECT_EQ(c->PathFrom(*a), "B/C");
  EXPECT_NE(a->GetComponentInChildren<Recorder>(), nullptr);
  // The search upwards begins at the object itself, so C finds its own component. B finds none,
  // because C lies below it.
  EXPECT_EQ(c->GetComponentInParent<Recorder>(), c->GetComponent<Recorder>());
  EXPECT_EQ(b->GetComponentInParent<Recorder>(), nullptr);
  EXPECT_NE(world.FindComponent<Recorder>(), nullptr);
  // Hides C along with B. The default search then skips the component, and passing true includes
  // inactive objects.
  b->SetActive(false);
  EXPECT_EQ(a->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_NE(a->GetComponentInChildren<Recorder>(true), nullptr);
}

TEST_F(WorldTest, TemplatesAreNeverCalledBackAndSurviveSceneLoads) {
  // The builder creates nothing, so any logged entry could come only from the template.
  world.SetSceneBuilder([](World&, int) { return true; });
  Object* t = world.CreateTemplate("T");
  world.CreateTemplate("Part", &t->transform())->AddComponent<Recorder>();
  EXPECT_TRUE(world.Roots().empty());
  Step();
  world.LoadScene(1);
  Step();
  EXPECT_TRUE(Take().empty());
  ASSERT_TRUE(Ref<Object>(t));
  Object* copy = world.Instantiate(*t);
  // The copy is live at once: the callbacks withheld from the template's child run inside
  // Instantiate.
  EXPECT_EQ(Take(), (Log{"Part:create", "Part:enable"}));
  EXPECT_FALSE(copy->isTemplate());
  EXPECT_EQ(world.Roots().back(), copy);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

TEST(WorldHooksTest, HooksAddedOrRemovedWhileHooksRunTakeEffectNextTime) {
  World world;
  std::vector<std::string> seen;
  int second = 0;
  int first = world.AddStageHook(Stage::Tweens, [&] {
    seen.push_back("first");
    // second is zero only until the first batch is added, so the hundred hooks are added once.
    if (second == 0) {
      // Adding many hooks here must not move the list under the running hook.
      for (int i = 0; i < 100; ++i) second = world.AddStageHook(Stage::Tweens, [&] { seen.push_back("added"); });
    }
  });
  world.Frame(1.0f / 60);
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
  seen.clear();
  world.Frame(1.0f / 60);
  // The first hook plus the hundred added during the previous frame.
  EXPECT_EQ(seen.size(), 101u);
  world.AddStageHook(Stage::Render, [&] { world.RemoveStageHook(first); });
  seen.clear();
  world.Frame(1.0f / 60);  // the removal happens in Render, after the tween stage
  world.Frame(1.0f / 60);
  // The first of the two frames still runs the hook, since Tweens comes before Render; the second
  // no longer does.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "first"), 1);
}

}  // namespace
}  // namespace eng
