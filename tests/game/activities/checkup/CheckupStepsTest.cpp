/*
 * Checks the check-up steps apart from the shipped level: first their pure rules with tables of
 * numbers, then the running steps on a bare floor. CheckupStepTest puts a camera above a target at
 * the origin, and its Make helpers wire a heart or temperature step to that target and one shared
 * virtual camera. XAtPixels turns a pixel distance into a world offset, because the zones are
 * measured on screen. The pause flags of the heart and temperature steps are static and outlive
 * the step objects, so both the settings events and the per-level reset are tested against them.
 */
#include <gtest/gtest.h>

#include "game/activities/SLevelBabyCheckUp.h"
#include "game/activities/checkup/CheckTemperature.h"
#include "game/activities/checkup/HeartBeat.h"
#include "game/activities/checkup/Vaccine.h"
#include "game/core/GameLoop.h"
#include "game/core/SettingsController.h"
#include "platform/ui.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

// The expected speed is 1 - d * k / 100, floored at 0. A distance of 20 at k 2 gives 1 - 0.4 =
// 0.6, while 31.5 at k 3.18 makes a product of about 100.2, just past the point where the pulse
// stops.
TEST(CheckupRules, PulseSpeedFallsWithTheDistanceAndNeverBelowZero) {
  struct Case {
    float d, k, speed;
  };
  // On a 844-pixel phone (k about 3.2) the zone reaches 318 pixels, far past where 1 - d k / 100 is 0.
  for (Case c : {Case{0, 1, 1}, Case{50, 1, 0.5f}, Case{99, 1, 0.01f}, Case{20, 2, 0.6f}, Case{31.5f, 3.18f, 0},
                 Case{300, 3.18f, 0}})
    EXPECT_NEAR(S::HeartBeat::PulseSpeed(c.d, c.k), c.speed, 0.01f) << c.d << " px at k " << c.k;
}

TEST(CheckupRules, EachStepFillsItsThirdOfTheBarAndNoMore) {
  struct Case {
    float r, from, bar;
  };
  // The bar is from + r / 3, held between 0 and 1: 0.5 from 0.3 gives 0.4667, 1.5 from 0.6 would
  // give 1.1 and stops at 1, and -1 from 0.3 would fall just below 0.
  for (Case c : {Case{0, 0.3f, 0.3f}, Case{0.5f, 0.3f, 0.4667f}, Case{0.99f, 0.6f, 0.93f}, Case{1.5f, 0.6f, 1.0f},
                 Case{-1, 0.3f, 0}})
    EXPECT_NEAR(S::SLevelBabyCheckUp::StepBar(c.r, c.from), c.bar, 1e-3f) << c.r << " from " << c.from;
}

TEST(CheckupRules, TheReadoutWindowCoversFramesBetweenItsBoundsAndRedrawsAtSixty) {
  S::ReadoutWindow window{.rnd1 = 40, .rnd2 = 10};
  struct Case {
    int64_t frame;
    bool inside;
  };
  // Both bounds are exclusive, so 10 and 40 are outside while 11 and 39 are inside. The case 90 +
  // 20 counts as frame 20 of the next round of 90 frames.
  for (Case c : {Case{10, false}, Case{11, true}, Case{39, true}, Case{40, false}, Case{90 + 20, true},
                 Case{59, false}})
    EXPECT_EQ(window.InsideAndAdvance(c.frame), c.inside) << c.frame;
  // The bounds are drawn at random, so many draws are sampled. The two ranges do not overlap,
  // which keeps rnd2 below rnd1, and the upper bound ends at 54, which keeps the redraw frame 60
  // outside any window.
  for (int draw = 0; draw < 200; ++draw) {
    window.InsideAndAdvance(60);
    ASSERT_GE(window.rnd1, 15);
    ASSERT_LE(window.rnd1, 54);
    ASSERT_GE(window.rnd2, 0);
    ASSERT_LE(window.rnd2, 14);
    EXPECT_FALSE(window.InsideAndAdvance(60));  // frame 60 is never inside a window
  }
}

TEST(CheckupRules, ThePlungerSitsBetweenEmptyAndFull) {
  struct Case {
    float ratio, height;
  };
  // The height runs linearly from 2.9 to 7.5, so half full is 2.9 + 4.6 / 2 = 5.2. Ratios outside
  // 0 to 1 are held at the nearer end.
  for (Case c : {Case{-0.5f, 2.9f}, Case{0, 2.9f}, Case{0.5f, 5.2f}, Case{1, 7.5f}, Case{3, 7.5f}})
    EXPECT_NEAR(S::Injector::PlungerHeight(c.ratio), c.height, 1e-4f) << c.ratio;
}

// A camera looking straight down on a floor with a target point at its centre, and the three steps'
// objects made the way the level's template makes them (switched off, filled in, switched on).
class CheckupStepTest : public ActivityFixture {
 protected:
  void SetUp() override {
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->transform().SetPosition({0, 2, 0});
    cam->transform().SetEulerAngles({90, 0, 0});
    cam->AddComponent<eng::Camera>();
    eng::Object* floor = world.CreateObject("Floor");
    floor->AddComponent<eng::BoxCollider>()->size = eng::vec3(6, 0.02f, 6);
    // Lowering the box by half its 0.02 thickness puts the floor's top at y = 0, level with the
    // target.
    floor->transform().SetPosition({0, -0.01f, 0});
    target = world.CreateObject("Target");
    vcam = world.CreateObject("VCam")->AddComponent<eng::VirtualCamera>();
    vcam->priority = 0;
    Step(1);
  }

  /// The world x that lies `pixels` to the right of the target on screen.
  float XAtPixels(float pixels) {
    const eng::Camera* camera = eng::Camera::Main(world);
    // The camera looks straight down, so every point at height 0 has the same depth and one pixel
    // scale fits all distances. The scale changes with the screen size, so call this only after
    // the size is set.
    const float perUnit = glm::length(camera->WorldToScreenPoint({0.1f, 0, 0}) - camera->WorldToScreenPoint({0, 0, 0})) / 0.1f;
    return pixels / perUnit;
  }

  // The references are filled in before the step is switched on, because switching on already uses
  // them: it shows the stethoscope and raises the camera's priority to 45.
  S::HeartBeat* MakeHeartBeat(eng::Object*& stethoscope) {
    stethoscope = world.CreateObject("Stethoscope");
    stethoscope->SetActive(false);
    eng::Object* step = world.CreateObject("HeartBeat");
    step->SetActive(false);
    auto* beat = step->AddComponent<S::HeartBeat>();
    beat->stethoscope = stethoscope;
    beat->stethoscopeTarget = target;
    beat->virtualCamera = vcam;
    beat->pulseText = world.CreateObject("Pulse")->AddComponent<eng::Text>();
    step->SetActive(true);
    return beat;
  }

  S::CheckTemperature* MakeCheckTemperature(eng::Object*& tip) {
    eng::Object* prop = world.CreateObject("Thermometer");
    prop->SetActive(false);
    auto* thermometer = prop->AddComponent<S::Thermometer>();
    tip = world.CreateObject("Head");
    // The tip keeps its zero local offset under the prop, so moving the thermometer to a point
    // puts its tip there too.
    tip->transform().SetParent(&prop->transform(), false);
    thermometer->head = tip;
    thermometer->temperatureText = world.CreateObject("Reading")->AddComponent<eng::Text>();
    eng::Object* step = world.CreateObject("CheckTemperature");
    step->SetActive(false);
    auto* check = step->AddComponent<S::CheckTemperature>();
    check->thermometer = thermometer;
    check->thermometerTarget = target;
    check->virtualCamera = vcam;
    step->SetActive(true);
    return check;
  }

  eng::Object* target = nullptr;
  eng::VirtualCamera* vcam = nullptr;
};

// The case of 150 pixels tells the two rules apart. At height 2688, k is 1: 150 is beyond 100 but
// within 200, so only the thermometer reads. At height 1344, k is 2: 150 is within 200, but 150 *
// 2 = 300 is not, so only the stethoscope does.
TEST_F(CheckupStepTest, TheStethoscopeAndThermometerZonesScaleOppositeWaysWithTheScreen) {
  struct Case {
    int screenHeight;
    float pixels;
    bool heartNear, temperatureNear;
  };
  // Stethoscope: d < 100 k; thermometer: d k < 200 (k = 2688 / height).
  for (Case c : {Case{2688, 50, true, true}, Case{2688, 150, false, true}, Case{1344, 150, true, false},
                 Case{1344, 50, true, true}, Case{2688, 250, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.pixels << " px on a " << c.screenHeight << " px screen");
    // The width follows the height at the same aspect, 621 for 1344. The size must be set before
    // the props are placed, since XAtPixels depends on it.
    eng::Input::SetScreenSize(c.screenHeight * 1242 / 2688, c.screenHeight);
    Step(1);
    eng::Object* stethoscope = nullptr;
    eng::Object* tip = nullptr;
    S::HeartBeat* beat = MakeHeartBeat(stethoscope);
    S::CheckTemperature* check = MakeCheckTemperature(tip);
    stethoscope->transform().SetPosition({XAtPixels(c.pixels), 0, 0});
    check->thermometer->transform().SetPosition({XAtPixels(c.pixels), 0, 0});
    StepSeconds(1);
    EXPECT_EQ(beat->completeRatio > 0.15f, c.heartNear);
    EXPECT_EQ(beat->pulseText->text == "--", !c.heartNear);
    EXPECT_EQ(check->completeRatio > 0.25f, c.temperatureNear);
    EXPECT_EQ(check->thermometer->temperatureText->text != "", c.temperatureNear);
    // Both steps go before the next case, so that just one pair at a time works with the shared
    // target and camera.
    world.Destroy(&beat->object());
    world.Destroy(&check->object());
    Step(1);
  }
}

TEST_F(CheckupStepTest, TheHeldFingerBringsTheStethoscopeAndLettingGoKeepsTheProgress) {
  eng::Object* stethoscope = nullptr;
  S::HeartBeat* beat = MakeHeartBeat(stethoscope);
  EXPECT_TRUE(stethoscope->activeSelf());
  EXPECT_EQ(vcam->priority, 45);
  stethoscope->transform().SetPosition({XAtPixels(600), 0, 0});

  Press(ScreenOf(target));
  StepSeconds(2.5f);
  EXPECT_LT(glm::length(stethoscope->transform().position()), 0.01f);
  // Turned to face along the floor's normal.
  EXPECT_NEAR(glm::dot(stethoscope->transform().forward(), eng::vec3(0, 1, 0)), 1.0f, 0.05f);
  const float held = beat->completeRatio;
  EXPECT_GT(held, 0.2f);
  Release();
  EXPECT_GE(beat->completeRatio, held);

  // Held far away: the stethoscope leaves, the readout blanks and the progress stays.
  Press(ScreenOf(eng::vec3(XAtPixels(700), 0, 0)));
  StepSeconds(2);
  // Progress may still grow while the stethoscope is leaving the zone, so the reference value is
  // taken only after two seconds. From then on it must not change at all.
  const float away = beat->completeRatio;
  StepSeconds(1);
  EXPECT_FLOAT_EQ(beat->completeRatio, away);
  EXPECT_GE(away, held);
  EXPECT_EQ(beat->pulseText->text, "--");
  Release();

  beat->object().SetActive(false);
  EXPECT_EQ(vcam->priority, 0);
}

TEST_F(CheckupStepTest, TheSettingsPanelPausesBothStepsAndAStepGoneNoLongerListens) {
  eng::Object* stethoscope = nullptr;
  eng::Object* tip = nullptr;
  S::HeartBeat* beat = MakeHeartBeat(stethoscope);
  S::CheckTemperature* check = MakeCheckTemperature(tip);
  // The stethoscope lies on the target; the thermometer waits far off while the finger points at it.
  const eng::vec3 away(XAtPixels(600), 0, 0);
  check->thermometer->transform().SetPosition(away);
  SettingsController::SettingsOpened.Raise();
  Press(ScreenOf(target));
  StepSeconds(1);
  EXPECT_FLOAT_EQ(beat->completeRatio, 0);
  EXPECT_EQ(check->thermometer->transform().position(), away);
  SettingsController::SettingsClosed.Raise();
  // The finger has stayed down since the pause, so the steps must pick up the same touch again
  // without a new press.
  StepSeconds(1);
  EXPECT_GT(beat->completeRatio, 0.15f);
  EXPECT_LT(check->thermometer->transform().position().x, away.x * 0.2f);
  Release();

  // Destroyed steps leave no handler behind: the panel opening later pauses nothing.
  world.Destroy(&beat->object());
  world.Destroy(&check->object());
  Step(1);
  // The earlier close event left both flags false, so a true value here could only come from a
  // handler that is still subscribed.
  SettingsController::SettingsOpened.Raise();
  EXPECT_FALSE(S::HeartBeat::pause);
  EXPECT_FALSE(S::CheckTemperature::pause);
}

TEST_F(CheckupStepTest, ALevelStartedWhileTheSettingsWereOpenIsNotPaused) {
  // Sets the flags as an open panel would, with no close event to follow. Being static, they would
  // carry over into the next level without the reset.
  S::HeartBeat::pause = true;
  S::CheckTemperature::pause = true;
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(S::HeartBeat::pause);
  EXPECT_FALSE(S::CheckTemperature::pause);
}

TEST_F(CheckupStepTest, TheVaccineLandsEmptiesWhileHeldAndCompletesWhenPulledAway) {
  eng::Object* syringe = world.CreateObject("Syringe");
  auto* injector = syringe->AddComponent<S::Injector>();
  eng::Object* liquid = world.CreateObject("Liquid");
  eng::Object* top = world.CreateObject("Top");
  eng::Object* needle = world.CreateObject("Needle");
  for (eng::Object* part : {liquid, top, needle}) part->transform().SetParent(&syringe->transform(), false);
  // The offset separates the needle's end from the syringe's origin, so the alignment check below
  // passes only if the end itself lands on the target.
  needle->transform().SetLocalPosition({0, 0, 0.1f});
  injector->liquid = liquid;
  injector->injectorTop = top;
  injector->needleEnd = needle;
  syringe->transform().SetPosition({0.4f, 0.2f, 0.3f});
  target->transform().SetPosition({-0.2f, 0, 0.1f});

  eng::Object* step = world.CreateObject("Vaccine");
  step->SetActive(false);
  auto* vaccine = step->AddComponent<S::Vaccine>();
  vaccine->injector = injector;
  vaccine->injectTarget = target;
  vaccine->virtualCamera = vcam;
  step->SetActive(true);
  EXPECT_TRUE(syringe->activeSelf());
  EXPECT_EQ(vcam->priority, 45);
  StepSeconds(0.4f);
  ASSERT_TRUE(vaccine->_hasInjectorAligned);
  EXPECT_LT(glm::distance(needle->transform().position(), target->transform().position()), 1e-3f);
  EXPECT_EQ(syringe->transform().parent(), &target->transform());

  // Released midway: the dose left stays; the ratio follows it up to 0.9 and never lies above it.
  Press(ScreenOf(target));
  StepSeconds(1.5f);
  Release();
  const float left = vaccine->_currentInject;
  EXPECT_LT(left, 0.65f);
  StepSeconds(1);
  EXPECT_FLOAT_EQ(vaccine->_currentInject, left);
  // Emptying the syringe earns at most 0.9: with 0.6 of the dose left, the ratio is 0.4 * 0.9 =
  // 0.36.
  EXPECT_NEAR(vaccine->completeRatio(), (1 - left) * 0.9f, 1e-5f);

  Press(ScreenOf(target));
  float highest = 0;
  for (int frame = 0; frame < 60 * 4 && !vaccine->_hasCompleted; ++frame) {
    Step(1);
    highest = std::max(highest, vaccine->completeRatio());
    // The last tenth comes in one jump at completion, so no frame may show a ratio between 0.9 and
    // 1.
    EXPECT_FALSE(vaccine->completeRatio() > 0.9f + 1e-5f && vaccine->completeRatio() < 1);
  }
  Release();
  EXPECT_TRUE(vaccine->_hasCompleted);
  EXPECT_FLOAT_EQ(vaccine->completeRatio(), 1);
  EXPECT_NEAR(top->transform().localPosition().y, 2.9f, 0.05f);  // the plunger is down
  EXPECT_NEAR(liquid->transform().localScale().y, 0, 0.02f);

  // Over-filled and negative fills show a full and an empty syringe.
  injector->Inject(2);
  StepSeconds(0.3f);
  EXPECT_NEAR(top->transform().localPosition().y, 7.5f, 1e-3f);
  EXPECT_NEAR(liquid->transform().localScale().y, 1, 1e-3f);
  injector->Inject(-1);
  StepSeconds(0.3f);
  EXPECT_NEAR(top->transform().localPosition().y, 2.9f, 1e-3f);
}

}  // namespace
}  // namespace cradle::test
