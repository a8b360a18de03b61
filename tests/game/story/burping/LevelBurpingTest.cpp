#include "game/story/burping/LevelBurping.h"

#include <gtest/gtest.h>

#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/story/ConfettiControl.h"
#include "platform/haptics.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class BurpingLevelTest : public StoryLevelFixture {
 protected:
  void SetUp() override {
    level = dynamic_cast<LevelBurping*>(Boot("LevelBurping"));
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  }
  /// Pixels of one speed unit: 0.5 % of the screen height.
  static float Unit() { return static_cast<float>(eng::Input::ScreenHeight()) * 0.005f; }
  /// Puts the finger down at the middle of the screen.
  void TouchDown() {
    at = eng::vec2(eng::Input::ScreenWidth(), eng::Input::ScreenHeight()) * 0.5f - eng::vec2(0, Unit() * 60);
    pointer.Press(0, at);
    Step();
  }
  /// Moves the finger `frames` times by `perFrame` speed units along `dir`, one move a frame.
  void Stroke(eng::vec2 dir, float perFrame, int frames) {
    for (int i = 0; i < frames; ++i) {
      at += dir * perFrame * Unit();
      pointer.MoveTo(0, at);
      Step();
    }
  }
  void Lift() {
    pointer.Release(0);
    Step();
  }
  /// One whole pat: a fast stroke up, the finger lifted, the hand played back to its start.
  void Pat() {
    TouchDown();
    const int before = level->currentStep;
    for (int i = 0; i < 120 && level->currentStep == before; ++i) Stroke({0, 1}, 2, 1);
    Lift();
    StepUntil([this] { return !level->IsHandResetting(); }, 2);
  }
  float Bar() const { return ProgressBar::Instance ? ProgressBar::Instance->targetRatio : -1; }
  LevelBurping* level = nullptr;
  eng::vec2 at{0, 0};
};

// Only strokes up the screen move the hand forward; sideways (within 0.75 of up) does nothing, a
// stroke down rewinds it and never below the start.
TEST_F(BurpingLevelTest, OnlyUpwardStrokesAdvanceTheHandAndDownwardOnesRewindItToNoLessThanZero) {
  const struct {
    const char* what;
    eng::vec2 first;   // direction of a first stroke of 12 frames
    eng::vec2 second;  // then 12 more frames this way (from the same touch)
    bool advanced;     // BurpTime above 0 after the first
    bool zeroAtEnd;
  } cases[] = {
      {"sideways", {1, 0}, {-1, 0}, false, true},
      {"diagonal at 45 degrees", glm::normalize(eng::vec2(1, 1)), {1, 0}, false, true},
      {"up then down past the start", {0, 1}, {0, -1}, true, true},
      {"down first", {0, -1}, {0, -1}, false, true},
      {"steeply up", glm::normalize(eng::vec2(0.5f, 1)), {1, 0}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TouchDown();
    Stroke(c.first, 1, 12);
    EXPECT_EQ(level->BurpTime() > 0, c.advanced) << level->BurpTime();
    // The second leg keeps the stroke's beginning: its direction is measured from the touch-down point.
    const float afterFirst = level->BurpTime();
    Stroke(c.second, 3, 12);
    EXPECT_GE(level->BurpTime(), 0.0f);
    EXPECT_EQ(level->BurpTime() == 0, c.zeroAtEnd) << level->BurpTime() << " after " << afterFirst;
    EXPECT_EQ(level->currentStep, 0);
    Lift();
    // Start the next case from rest: a finger put down and pulled straight down rewinds to 0.
    TouchDown();
    Stroke({0, -1}, 3, 30);
    Lift();
    ASSERT_EQ(level->BurpTime(), 0.0f);
  }
}

// The hand advances by the smoothed stroke speed per second, counted in 0.5 % of the screen height
// per frame: a finger moving 0.5 units a frame moves the hand half as fast as one moving 1 unit.
TEST_F(BurpingLevelTest, TheHandAdvancesPerSecondByTheStrokeSpeedInHalfPercentsOfTheScreenPerFrame) {
  const float perFrame[] = {0.25f, 0.5f, 1.0f, 1.5f};
  for (float speed : perFrame) {
    SCOPED_TRACE(speed);
    TouchDown();
    Stroke({0, 1}, speed, 12);  // the smoothing settles within a dozen frames
    const float from = level->BurpTime();
    Stroke({0, 1}, speed, 6);
    const float perSecond = (level->BurpTime() - from) / (6.0f / 60.0f);
    EXPECT_NEAR(perSecond, speed, 0.02f * speed);
    EXPECT_NEAR(level->speed, speed, 0.01f * speed);
    Lift();
    TouchDown();
    Stroke({0, -1}, 4, 40);
    Lift();
  }
}

// A completed pat locks the stroke: the finger held and still moving up does nothing until it is
// lifted and put down again, while the hand plays the rest of its pat back to the start.
TEST_F(BurpingLevelTest, AfterAPatTheFingerMustBeLiftedBeforeTheNextStrokeCounts) {
  const int hapticsBefore = eng::Haptics::Count(eng::HapticPreset::Success);
  eng::Animator* hand = level->burpingHandAnimator.Get();
  ASSERT_NE(hand, nullptr);
  eng::Transform* pivot = hand->transform().FindChild("Pivot");
  ASSERT_NE(pivot, nullptr);
  const eng::quat atRest = pivot->localRotation();
  TouchDown();
  int frames = 0;
  while (level->currentStep == 0 && frames++ < 200) Stroke({0, 1}, 2, 1);
  ASSERT_EQ(level->currentStep, 1);
  EXPECT_TRUE(level->IsHandResetting());
  EXPECT_GT(level->BurpTime(), LevelBurping::kPatLength);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Success), hapticsBefore + 1);
  // The hand's controller is driven by the same value: its pat has lifted the hand off the back.
  EXPECT_FLOAT_EQ(hand->GetFloat(LevelBurping::kBurpTime), level->BurpTime());
  Step();
  EXPECT_LT(std::abs(glm::dot(pivot->localRotation(), atRest)), 0.99f);

  // The reset plays the hand on past 1 and back to 0 within about 0.35 s of frames.
  float highest = 0;
  for (int i = 0; i < 30 && level->IsHandResetting(); ++i) {
    Stroke({0, 1}, 2, 1);
    highest = std::max(highest, level->BurpTime());
  }
  EXPECT_FALSE(level->IsHandResetting());
  EXPECT_GT(highest, 0.9f);
  EXPECT_EQ(level->BurpTime(), 0.0f);

  Stroke({0, 1}, 2, 30);  // still the same touch
  EXPECT_EQ(level->BurpTime(), 0.0f);
  EXPECT_EQ(level->currentStep, 1);

  Lift();
  TouchDown();
  Stroke({0, 1}, 2, 5);
  EXPECT_GT(level->BurpTime(), 0.0f);
  EXPECT_EQ(level->currentStep, 1);
  Lift();
}

// The patting sound plays while the finger strokes up, stops a moment after the stroke turns sideways
// and at once when the finger is lifted.
TEST_F(BurpingLevelTest, ThePattingSoundFollowsTheUpwardStroke) {
  TouchDown();
  Stroke({0, 1}, 0.5f, 6);
  EXPECT_TRUE(GameLoop::IsSoundPlaying());
  // Straight sideways from the touch-down point is no longer up: within 0.2 s the sound keeps going.
  at.y = eng::Input::ScreenHeight() * 0.5f - Unit() * 60;
  Stroke({1, 0}, 0.5f, 6);
  EXPECT_TRUE(GameLoop::IsSoundPlaying());
  Stroke({1, 0}, 0.5f, 12);
  EXPECT_FALSE(GameLoop::IsSoundPlaying());
  Stroke({0, 1}, 0.5f, 40);
  EXPECT_TRUE(GameLoop::IsSoundPlaying());
  Lift();
  EXPECT_FALSE(GameLoop::IsSoundPlaying());
}

// The bar shows a quarter per pat plus the part of the pat under way, and is full exactly at the fourth.
TEST_F(BurpingLevelTest, TheBarCountsQuartersPerPatAndFillsAtTheFourth) {
  Pat();
  TouchDown();
  Stroke({0, 1}, 1, 12);
  EXPECT_NEAR(Bar(), (level->BurpTime() / LevelBurping::kPatLength + 1) / 4, 1e-5f);
  EXPECT_GT(Bar(), 0.25f);
  Lift();
  Pat();
  Pat();
  EXPECT_EQ(level->currentStep, 3);
  EXPECT_LT(Bar(), 1.0f);
  Pat();
  EXPECT_EQ(level->currentStep, 4);
  EXPECT_FLOAT_EQ(Bar(), 1.0f);

  const struct {
    float b;
    int step, required;
    float ratio;
  } cases[] = {{0, 0, 4, 0},       {0.325f, 0, 4, 0.125f}, {0.325f, 1, 4, 0.375f}, {0.66f, 3, 4, 1},
               {0.4f, 4, 4, 1},    {0, 0, 0, 1},           {0.65f, 0, 1, 1}};
  for (const auto& c : cases)
    EXPECT_NEAR(LevelBurping::BarRatio(c.b, c.step, c.required), c.ratio, 1e-5f)
        << c.b << " at step " << c.step << " of " << c.required;
}

// While the settings panel is open strokes are ignored; closing it lets them count again. A level
// that is gone no longer listens, and a new level starts unpaused.
TEST_F(BurpingLevelTest, TheSettingsPanelPausesStrokesAndTheLevelStopsListeningWhenGone) {
  SettingsController::SettingsOpened.Raise();
  TouchDown();
  Stroke({0, 1}, 2, 10);
  EXPECT_EQ(level->BurpTime(), 0.0f);
  Lift();
  SettingsController::SettingsClosed.Raise();
  TouchDown();
  Stroke({0, 1}, 2, 10);
  EXPECT_GT(level->BurpTime(), 0.0f);
  Lift();

  const int listeners = SettingsController::SettingsOpened.Count();
  SettingsController::SettingsOpened.Raise();
  ASSERT_TRUE(LevelBurping::paused);
  level = dynamic_cast<LevelBurping*>(Boot("LevelBurping"));
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(LevelBurping::paused);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), listeners);
}

// Four pats: the close-up camera comes on, the burp plays and the level is won and paid, with confetti.
TEST_F(BurpingLevelTest, TheShippedPlaythroughPatsFourTimesZoomsOnTheFaceAndWins) {
  const int coinsBefore = GameLoop::CurrentCoin();
  const int confettiBefore = ConfettiControl::PlayCount;
  const int32_t number = level->level;
  eng::Ref<LevelBurping> alive(level);
  bool zoomed = false;
  int stepsAtZoom = -1;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    LevelBurping* live = alive.Get();
    eng::Object* cam = live ? live->babyZoomCam.Get() : nullptr;
    if (cam && cam->activeInHierarchy() && !zoomed) zoomed = true, stepsAtZoom = live->currentStep;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("LevelBurping"), level);
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_TRUE(zoomed);
  EXPECT_EQ(stepsAtZoom, 4);
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
  EXPECT_GT(ConfettiControl::PlayCount, confettiBefore);
}

}  // namespace
}  // namespace cradle::test
