/*
 * Follows the application object from boot to pause. Handlers registered on the phases write their
 * name and frame number to a shared log, so the tests can check the order of phases, the order of
 * handlers within a phase, and what a waiting handler holds up. Other tests check that there is a
 * single application object which outlives scene loads, and that SetPause and the focus and pause
 * notifications act in the right order. RegisterFoundation has to come before Boot, since the
 * phases are run by the start-up steps it adds.
 */
#include "sdk/foundation/ReefApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"
#include "sdk/foundation/MnThread.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

using Null = std::nullptr_t;

// Logs the start, waits if asked, then logs the end, each with the current frame. With no wait it
// never suspends, so both entries carry the same frame; a wait of 1 begun in frame 0 gives "x@0"
// and "x:done@1". The name is taken by value because the coroutine still needs it after waiting,
// and `log` must outlive the task.
ExtTask<> Note(std::vector<std::string>* log, std::string name, int waitFrames) {
  log->push_back(name + "@" + std::to_string(eng::Time::FrameCount()));
  if (waitFrames > 0) co_await ExtTask<>::WaitFrames(waitFrames);
  log->push_back(name + ":done@" + std::to_string(eng::Time::FrameCount()));
}

class ReefAppTest : public FoundationTest {
 protected:
  // Handlers of a phase run from the lowest order to the highest, whatever the order of
  // registration. The delegate keeps `this`, so the phase must not call it after the fixture is
  // gone.
  void On(ReefApp::Phase& phase, const std::string& name, int order, int waitFrames = 0) {
    phase.Register(true, TaskDelegate<Null>([this, name, waitFrames](Null) { return Note(&log, name, waitFrames); }),
                   ViewCore::ConstClient, order, false);
  }
  bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
  // Gives log.size() for a missing entry, which is greater than any real index. A "less than"
  // check therefore passes when its right-hand entry is absent, so confirm that entry with Has()
  // first.
  size_t IndexOf(const std::string& entry) const {
    return static_cast<size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
  }
  std::vector<std::string> log;
};

TEST_F(ReefAppTest, PhasesRunInOrderDuringBootAndTheFirstFrame) {
  RegisterFoundation();
  // Registered in exactly the reverse of the expected order, so the log cannot come out right by
  // following registration.
  On(ReefApp::InitOnStart, "OnStart", 0);
  On(ReefApp::InitBeforeStart, "BeforeStart", 0);
  On(ReefApp::InitAfterSceneLoad, "AfterSceneLoad", 0);
  On(ReefApp::InitBeforeSceneLoad, "BeforeSceneLoad", 0);
  On(ReefApp::InitBeforeSplashScreen, "Splash", 0);
  On(ReefApp::InitAfterAssembliesLoaded, "Assemblies", 0);
  bool appExistedAfterSceneLoad = false;
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<Null>([&appExistedAfterSceneLoad](Null) {
                                         appExistedAfterSceneLoad = ReefApp::ins() != nullptr;
                                         return ExtTask<>::WaitInstant();
                                       }),
                                       ViewCore::ConstClient, 0, false);
  world.Boot(-1);
  EXPECT_EQ(log, (std::vector<std::string>{"Assemblies@0", "Assemblies:done@0", "Splash@0", "Splash:done@0", "BeforeSceneLoad@0",
                                           "BeforeSceneLoad:done@0", "AfterSceneLoad@0", "AfterSceneLoad:done@0"}));
  EXPECT_TRUE(appExistedAfterSceneLoad);
  Step(1);
  // Four phases during boot leave eight entries, and the two of the first frame bring them to
  // twelve. Indexes 8 and 10 are the starts; 9 and 11 are the matching ends.
  EXPECT_EQ(log.size(), 12u);
  EXPECT_EQ(log[8], "BeforeStart@1");
  EXPECT_EQ(log[10], "OnStart@1");

  Step(5);
  world.Boot(-1);  // a second boot of the same process does not run the phases again
  EXPECT_EQ(log.size(), 12u);
}

TEST_F(ReefAppTest, ModulesThatRegisterAtTheEarliestMomentAreInTimeForTheFirstPhase) {
  RegisterFoundation();
  // Added after the foundation's own hook, at the same moment.
  eng::Application::OnStartup(eng::StartupMoment::AfterCodeLoaded, [this] { On(ReefApp::InitAfterAssembliesLoaded, "late", 10); });
  world.Boot(-1);
  // The entry at frame 0 shows that a handler added by a later hook of the same moment is still
  // called during the boot.
  EXPECT_TRUE(Has("late@0"));
}

TEST_F(ReefAppTest, ALevelThatWaitsAFrameHoldsBackLaterOrdersOfItsPhaseButNotLaterPhases) {
  RegisterFoundation();
  // Order -20 waits one frame, so -18, 1 and 5 cannot start before frame 1. "game" is registered
  // before "ads" but has the higher order and must come after it.
  On(ReefApp::InitAfterSceneLoad, "firebase", -20, 1);
  On(ReefApp::InitAfterSceneLoad, "analytics", -18);
  On(ReefApp::InitAfterSceneLoad, "game", 5);
  On(ReefApp::InitAfterSceneLoad, "ads", 1);
  On(ReefApp::InitBeforeStart, "beforeStart", 0);
  int queuedRan = 0;
  MnThread::ExecuteInThread([&queuedRan] { ++queuedRan; });
  world.Boot(-1);
  EXPECT_TRUE(Has("firebase@0"));
  EXPECT_FALSE(Has("analytics@1") || Has("analytics@0"));
  Step(1);
  EXPECT_TRUE(Has("beforeStart@1"));
  EXPECT_TRUE(Has("analytics@1")) << "the next order runs one frame after the scene loaded";
  EXPECT_TRUE(Has("ads@1"));
  EXPECT_TRUE(Has("game@1"));
  EXPECT_LT(IndexOf("analytics:done@1"), IndexOf("ads@1"));
  EXPECT_LT(IndexOf("ads@1"), IndexOf("game@1"));
  EXPECT_LT(IndexOf("beforeStart@1"), IndexOf("analytics@1")) << "InitBeforeStart did not wait for the frame";
  // The dispatch start has order -10 and so waits behind "firebase" until frame 1. Its first drain
  // comes in frame 2, which is this step.
  Step(1);
  EXPECT_EQ(queuedRan, 1) << "the queue is drained from the frame after the dispatch start (order -10)";
}

TEST_F(ReefAppTest, TheAppObjectIsUniqueAndSurvivesSceneLoads) {
  world.SetSceneBuilder([](eng::World& w, int) {
    w.CreateObject("SceneRoot");
    return true;
  });
  RegisterFoundation();
  world.Boot(1);
  ReefApp* app = ReefApp::ins();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->object().name(), ReefApp::kObjectName);
  // A second call has to keep the existing object rather than replace it.
  ReefApp::InitInstance();
  EXPECT_EQ(ReefApp::ins(), app);

  eng::Object* intruder = world.CreateObject("Another");
  intruder->AddComponent<ReefApp>();
  // Lets a frame pass, so that a destruction put off until then is done before the lookup.
  Step(1);
  EXPECT_EQ(world.FindActive("Another"), nullptr) << "a second application object is destroyed";

  world.LoadScene(1);
  Step(2);
  EXPECT_EQ(ReefApp::ins(), app);
  // An unchanged pointer alone does not prove that the object is alive, so it is also looked up in
  // the world.
  EXPECT_NE(world.FindActive(ReefApp::kObjectName), nullptr);
}

// One row of SetPause calls with the state before and after. The saved fields are what
// oldTimeScale and oldVolume must hold at the end; 0 there means the saved value has been used up
// by a resume.
struct PauseCase {
  const char* name;
  float timeScale, volume;        // before
  std::vector<bool> calls;        // SetPause arguments in order
  float timeScaleAfter, volumeAfter;
  float savedTimeScale, savedVolume;
};

TEST_F(ReefAppTest, SetPauseSavesAndRestoresOnlyWhatWasRunning) {
  float volume = 1;
  // SetPause reads and writes the volume through these two functions, so a local variable can take
  // the place of real sound.
  ReefApp::SetVolumeAccess([&volume] { return volume; }, [&volume](float v) { volume = v; });
  // Pausing saves a value only if it is above zero. In "pause twice" the first call saves 0.5 and
  // 0.8 and sets both to 0; the second finds zeros and keeps the first save. In the muted rows the
  // volume 0 is not saved, so oldVolume keeps its preset 1, and a resume then writes that 1 to the
  // volume.
  std::vector<PauseCase> cases = {
      {"pause", 0.5f, 0.8f, {true}, 0, 0, 0.5f, 0.8f},
      {"pause resume", 0.5f, 0.8f, {true, false}, 0.5f, 0.8f, 0, 0},
      {"pause twice keeps the first save", 0.5f, 0.8f, {true, true}, 0, 0, 0.5f, 0.8f},
      {"resume twice restores once", 0.5f, 0.8f, {true, false, false}, 0.5f, 0.8f, 0, 0},
      {"muted: volume not saved", 0.5f, 0.0f, {true}, 0, 0, 0.5f, 1.0f},
      {"muted: resume restores the time only", 0.5f, 0.0f, {true, false}, 0.5f, 1.0f, 0, 0},
  };
  for (const PauseCase& c : cases) {
    // The saved values are static and would carry over from the row before. The muted rows also
    // rely on this preset of 1.
    ReefApp::oldTimeScale = 1;
    ReefApp::oldVolume = 1;
    eng::Time::SetTimeScale(c.timeScale);
    volume = c.volume;
    for (bool state : c.calls) ReefApp::SetPause(state);
    EXPECT_FLOAT_EQ(eng::Time::TimeScale(), c.timeScaleAfter) << c.name;
    EXPECT_FLOAT_EQ(volume, c.volumeAfter) << c.name;
    EXPECT_FLOAT_EQ(ReefApp::oldTimeScale, c.savedTimeScale) << c.name;
    EXPECT_FLOAT_EQ(ReefApp::oldVolume, c.savedVolume) << c.name;
  }
}

TEST_F(ReefAppTest, PauseAndFocusChangesReachTheirActionsAndLosingFocusEndsTheGameFirst) {
  RegisterFoundation();
  world.Boot(-1);
  Step(1);
  std::vector<std::string> events;
  ReefApp::SetGameEndedHook([&events] { events.push_back("game ended"); });
  // Makes a handler that logs its argument and returns a finished task, so it adds no wait of its
  // own.
  auto record = [&events](const char* what) {
    return TaskDelegate<bool>([&events, what](bool v) {
      events.push_back(std::string(what) + (v ? " true" : " false"));
      return ExtTask<>::WaitInstant();
    });
  };
  ReefApp::OnApplication_Pause.Register(true, record("pause"), ViewCore::ConstClient, 5, false);
  ReefApp::OnApplication_Focus.Register(true, record("focus"), ViewCore::ConstClient, 5, false);
  world.NotifyFocus(false);
  world.NotifyFocus(true);
  world.NotifyPause(true);
  Step(2);  // the frame-rate keeper's pause handler yields once before order 5 runs
  world.NotifyPause(false);
  Step(2);
  // Losing focus calls the hook before the focus handlers run. The later pause does not call it
  // again, so "game ended" appears once.
  EXPECT_EQ(events, (std::vector<std::string>{"game ended", "focus false", "focus true", "pause true", "pause false"}));
}

}  // namespace
}  // namespace Tidepool::test
