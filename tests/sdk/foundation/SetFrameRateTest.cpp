#include "sdk/foundation/SetFrameRate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/engine/Time.h"
#include "sdk/foundation/ReefApp.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class SetFrameRateTest : public FoundationTest {
 protected:
  ~SetFrameRateTest() override { eng::Device::ClearOverride(); }
  void BootWithDisplay(int hz) { BootWithDisplay(hz, world); }
  // The display is faked and the old state reset before the boot, because start-up is when the
  // refresh rate is read. The frame at the end lets the phases that run in the first frame finish
  // too.
  void BootWithDisplay(int hz, eng::World& target) {
    eng::DeviceInfo info;
    info.displayRefreshRate = hz;
    eng::Device::Override(info);
    SetFrameRate::Reset();
    target.SetSceneBuilder([](eng::World& w, int) {
      w.CreateObject("Scene");
      return true;
    });
    RegisterFoundation();
    // An ad hub stand-in: one close event the keeper subscribes to.
    SetFrameRate::AddAdCloseEvent([this](std::function<void(bool)> handler) { closeHandlers.push_back(std::move(handler)); });
    target.Boot(1);
    target.Frame(kFrame);
  }
  std::vector<std::function<void(bool)>> closeHandlers;
};

TEST_F(SetFrameRateTest, TheTargetIsTheDisplaysRefreshRateOr60) {
  struct Case {
    int display, target;
  };
  // A refresh rate of 0 or below is not usable, so the target falls back to 60.
  for (Case c : std::vector<Case>{{120, 120}, {90, 90}, {0, 60}, {-5, 60}}) {
    eng::World fresh;  // each start-up needs a world that has not booted yet
    lines.clear();
    // Start-up steps are process-wide; without clearing them, those of the last round would run
    // again in this world.
    ResetFoundation();
    eng::Application::ClearStartupSteps();
    // 17 matches no expected target, so a rate that was never set cannot pass.
    fresh.time().targetFrameRate = 17;
    BootWithDisplay(c.display, fresh);
    EXPECT_EQ(SetFrameRate::TargetFrameRate(), c.target) << c.display;
    EXPECT_EQ(eng::Time::TargetFrameRate(), c.target) << c.display;
    EXPECT_EQ(CountLines("InitFrameRate:" + std::to_string(c.target), eng::LogLevel::Info), 1) << c.display;
  }
}

TEST_F(SetFrameRateTest, SceneChangesAdClosesAndResumesPutTheTargetBack) {
  BootWithDisplay(120);
  ASSERT_EQ(closeHandlers.size(), 1u);

  eng::Time::SetTargetFrameRate(30);  // what a full-screen ad leaves behind
  world.LoadScene(1);
  Step(1);
  EXPECT_EQ(eng::Time::TargetFrameRate(), 120) << "scene change";

  eng::Time::SetTargetFrameRate(30);
  closeHandlers[0](true);
  EXPECT_EQ(eng::Time::TargetFrameRate(), 120) << "ad closed";

  eng::Time::SetTargetFrameRate(30);
  world.NotifyPause(true);
  Step(1);
  EXPECT_EQ(eng::Time::TargetFrameRate(), 30) << "going to the background changes nothing";
  world.NotifyPause(false);
  // The resume acts inside the notification, with no frame needed in between.
  EXPECT_EQ(eng::Time::TargetFrameRate(), 120) << "resume";
}

TEST_F(SetFrameRateTest, AnAdEventAddedAfterStartUpIsSubscribedAtOnce) {
  BootWithDisplay(90);
  std::function<void(bool)> late;
  SetFrameRate::AddAdCloseEvent([&late](std::function<void(bool)> handler) { late = std::move(handler); });
  // Checked first because calling an empty std::function throws. This also shows that the
  // subscription happened inside AddAdCloseEvent.
  ASSERT_TRUE(late);
  eng::Time::SetTargetFrameRate(24);
  // The other test passes true; the target is put back for either value.
  late(false);
  EXPECT_EQ(eng::Time::TargetFrameRate(), 90);
}

TEST_F(SetFrameRateTest, ThePauseHandlerYieldsBeforeLaterOrdersRun) {
  BootWithDisplay(60);
  int later = 0;
  ReefApp::OnApplication_Pause.Register(true, TaskDelegate<bool>([&later](bool) {
                                          ++later;
                                          return ExtTask<>::WaitInstant();
                                        }),
                                        ViewCore::ConstClient, 1, false);
  world.NotifyPause(false);
  // The keeper's own handler comes earlier and yields once, so order 1 has to wait for the next
  // frame.
  EXPECT_EQ(later, 0);
  Step(1);
  EXPECT_EQ(later, 1);
}

}  // namespace
}  // namespace Tidepool::test
