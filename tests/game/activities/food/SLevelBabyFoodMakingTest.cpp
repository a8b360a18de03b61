/*
 * Plays the kitchen level from pouring to shaking and checks what the player would see (tips,
 * progress bar, cameras, confetti) next to the managers' own state. The fixture loads the level
 * and keeps pointers into it; most tests then call Begin to get past the opening waits, and the
 * helpers press, drag and step the world in the order a finger would. Some tests shorten the way
 * by calling a manager's handler directly or by setting the level's skip flags. Pause flags, panel
 * events and the confetti count are static, so they outlive a level and counts are compared with a
 * value taken earlier.
 */
#include "game/activities/food/SLevelBabyFoodMaking.h"

#include <gtest/gtest.h>

#include <string>

#include "game/activities/food/BabyFoodMakingController.h"
#include "game/activities/food/PouringProps.h"
#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "game/story/ConfettiControl.h"
#include "game/toolkit/FillMesh.h"
#include "game/toolkit/TouchController.h"
#include "game/story/StoryRegistration.h"
#include "platform/particles.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"
#include "tests/support/AllocationCounter.h"

namespace cradle::test {
namespace {

using S::BabyFoodMakingController;
using S::BabyFoodMakingManager;
using S::ShakeMilkBottleManager;
using S::SLevelBabyFoodMaking;

// The shipped kitchen level under the shipped level-flow screens, played through the scripted finger.
class SLevelBabyFoodMakingTest : public ActivityFixture {
 protected:
  // The story components are registered before Load, because the level file contains confetti.
  // Load's fatal assertions leave only Load itself, but a fatal failure during SetUp makes gtest
  // skip the test body, so tests can use the pointers set there without checking them.
  void SetUp() override {
    RegisterStoryComponents();  // the confetti
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->AddComponent<eng::Camera>();
    cam->AddComponent<eng::CameraBrain>();
    world.CreateObject("Touches")->AddComponent<TouchController>();  // the game scene's touch events
    LoadFlowScreens();
    Load();
  }

  // The pointers taken here are plain views into objects the world owns. After the level object is
  // destroyed they dangle; a test that outlives the level has to use eng::Ref or static state.
  void Load() {
    eng::ContentResult result = eng::Content::InstantiateFile(world, "Levels/420_SLevelBabyFoodMaking");
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    levelObject = result.root();
    level = levelObject->GetComponent<SLevelBabyFoodMaking>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    manager = level->babyFoodMakingManager.Get();
    ASSERT_NE(manager, nullptr);
    controller = manager->babyFoodMakingController.Get();
    ASSERT_NE(controller, nullptr);
    shake = level->shakeMilkBottleManager.Get();
    ASSERT_NE(shake, nullptr);
    bottle = level->bottle.Get();
    ASSERT_NE(bottle, nullptr);
  }
  // Steps past both opening waits, with 0.1 s to spare, so the first tip is up. Skip flags and
  // removed parts have to be in place before this call, since the level is running its steps by
  // the time it returns.
  void Begin() {
    Step(3);
    StepSeconds(SLevelBabyFoodMaking::kStartWait + SLevelBabyFoodMaking::kFirstTipWait + 0.1f);
  }

  // A wrong path is reported with its name but still returns null, because ASSERT_ macros cannot
  // be used in a function that returns a value. Callers that dereference the result rely on the
  // path being right.
  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }
  eng::vec2 BottleOnScreen() { return At("Kitchen/BabyBottle/Bottle"); }
  float Fill() const { return bottle->currentMilk(); }
  std::string MidTopText() const { return TipText(SimpleTextController::TextPosition::MidTop); }

  // The finger takes the prop at `rest` and holds it beside the bottle (`side` pixels) until `done`.
  bool PourFrom(const char* rest, float side, const std::function<bool()>& done, float seconds) {
    // The finger is lifted whether or not `done` came true in time, so a timed-out pour does not
    // leave it down for the next action. The result tells the two apart.
    Press(At(rest));
    DragTo(BottleOnScreen() + eng::vec2(side, 0), 0.5f);
    const bool reached = StepUntil(done, seconds);
    Release();
    return reached;
  }
  // The whole pouring step: milk from the kettle, formula from the tin (after the camera has turned).
  void PourAll() {
    ASSERT_TRUE(PourFrom("Kitchen/KettleRest/Kettle", -130, [this] { return Fill() > 0.5f; }, 8));
    // At projects the tin through the camera at the moment of the call, so the view has to settle
    // first; a position taken during the turn would be out of date when the finger lands.
    StepSeconds(1.5f);
    ASSERT_TRUE(PourFrom("Kitchen/TinRest/Tin", 130, [this] { return Fill() > 0.95f; }, 8));
  }
  void CloseBottle() {
    // The head can be dragged only some time after the pour has ended, so a press made straight
    // away would find nothing to take.
    ASSERT_TRUE(StepUntil([this] { return level->dragBottleHead->IsActiveAndEnabled(); }, 3));
    Press(At("Kitchen/BottleHead"));
    DragTo(At("Kitchen/BabyBottle/HeadPlace"), 0.5f);
    StepSeconds(0.5f);
    Release();
    StepSeconds(0.5f);
  }
  // Strokes of the finger up and down over the bottle, `seconds` each way.
  void Shake(int strokes, float seconds) {
    // The centre is read once, because the bottle moves with the finger and a fresh reading would
    // drift along with it. The finger must already be down. From the centre the first stroke
    // covers 120 pixels and later ones 240, from -120 to 120 and back, each in the same `seconds`.
    // The loop ends early once the shake is finished.
    const eng::vec2 at = BottleOnScreen();
    for (int i = 0; i < strokes && !shake->hasFinished(); ++i)
      DragTo(at + eng::vec2(0, i % 2 ? 120.0f : -120.0f), seconds);
  }

  eng::Object* levelObject = nullptr;
  SLevelBabyFoodMaking* level = nullptr;
  BabyFoodMakingManager* manager = nullptr;
  BabyFoodMakingController* controller = nullptr;
  ShakeMilkBottleManager* shake = nullptr;
  S::Bottle* bottle = nullptr;
};

TEST_F(SLevelBabyFoodMakingTest, ThePropsSitApartInTheMiddleOfTheScreenClearOfTheBarAndTheTip) {
  Begin();
  const eng::vec2 kettle = At("Kitchen/KettleRest/Kettle"), tin = At("Kitchen/TinRest/Tin");
  for (eng::vec2 p : {kettle, tin, BottleOnScreen(), At("Kitchen/BottleHead")}) {
    EXPECT_GT(p.x, 80);
    EXPECT_LT(p.x, 1242 - 80);
    // Middle third of a 2688-pixel-high screen: y from 896 to 1792.
    EXPECT_GT(p.y, 2688 / 3.0f);
    EXPECT_LT(p.y, 2688 * 2 / 3.0f);
  }
  // A finger on one prop never picks the other; the empty bottle shows no milk.
  EXPECT_GT(glm::distance(kettle, tin), 2 * BabyFoodMakingController::kSelectPixels);
  // One reach is enough here, since the finger is aimed at the bottle's centre and merely has to
  // miss the kettle. The kettle and the tin need two, so that no point lies within reach of both.
  EXPECT_GT(glm::distance(kettle, BottleOnScreen()), BabyFoodMakingController::kSelectPixels);
  EXPECT_FALSE(Part("Kitchen/BabyBottle/Bottle/Milk")->GetComponent<eng::MeshRenderer>()->Enabled());
  EXPECT_EQ(MidTopText(), "Pour Milk");
}

// The cases sit on either side of each limit: 0.5 still belongs to the kettle and 0.95 still to
// the tin, while 0.51 and 0.951 have moved on. The handler is called directly, with no frame in
// between, so the bottle's real fill plays no part.
TEST_F(SLevelBabyFoodMakingTest, TheFillHandsThePouringFromTheKettleToTheTinAndThenToNobody) {
  struct Case {
    float fill;
    bool milk, formula;
  } cases[] = {
      {0.3f, true, false}, {0.5f, true, false},  {0.51f, false, true},
      {0.95f, false, true}, {0.951f, false, false}, {1.2f, false, false},
  };
  Begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    manager->OnEnable();  // the kettle's turn again
    manager->OnMilkFillChanged(c.fill);
    EXPECT_EQ(controller->allowMilkBottleControl, c.milk);
    EXPECT_EQ(controller->allowBabyFormulaControl, c.formula);
    // The ratio is the fill as reported, not clamped: 1.2 comes back as 1.2.
    EXPECT_FLOAT_EQ(manager->mechanicCompleteRatio(), c.fill);
  }
}

// Offsets of 190 and 220 pixels bracket the reach, so a change of kSelectPixels beyond either
// value fails here.
TEST_F(SLevelBabyFoodMakingTest, AHeldFingerPicksTheNearestAllowedPropWithinReach) {
  Begin();
  struct Case {
    const char* what;
    const char* near;
    eng::vec2 offset;
    bool formulaAllowed;
    const char* picked;  // nullptr: nothing
  } cases[] = {
      {"the kettle", "Kitchen/KettleRest/Kettle", {0, 0}, false, "Kitchen/KettleRest/Kettle"},
      {"the kettle, at the edge of reach", "Kitchen/KettleRest/Kettle", {0, 190}, false, "Kitchen/KettleRest/Kettle"},
      {"beyond reach", "Kitchen/KettleRest/Kettle", {0, 220}, false, nullptr},
      {"the tin before its turn", "Kitchen/TinRest/Tin", {0, 0}, false, nullptr},
      {"the tin in its turn", "Kitchen/TinRest/Tin", {0, 0}, true, "Kitchen/TinRest/Tin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two flags are set to opposites, so one prop at a time can be picked and the tin's
    // refusal is due to its turn, not to distance.
    controller->allowMilkBottleControl = !c.formulaAllowed;
    controller->allowBabyFormulaControl = c.formulaAllowed;
    Press(At(c.near) + c.offset);
    eng::Component* held = controller->_currentSelected.Get();
    if (c.picked)
      EXPECT_EQ(held ? &held->object() : nullptr, Part(c.picked));
    else
      EXPECT_EQ(held, nullptr);
    Release();
    EXPECT_EQ(controller->_currentSelected.Get(), nullptr);
    // The released prop glides home; the next case reads its position afresh and needs it at rest.
    StepSeconds(BabyFoodMakingController::kHomeSeconds + 0.1f);
  }
}

// The props tip in opposite directions: the kettle starts to pour somewhere between 5 and 15
// degrees, the tin between -15 and -25. Tipping either one the other way pours nothing.
TEST_F(SLevelBabyFoodMakingTest, StreamsRunOnlyWhileTheirPropIsTippedWithinItsAngles) {
  Begin();
  auto* kettle = controller->milkBottle.Get();
  auto* tin = controller->babyFormula.Get();
  struct Case {
    S::PouringProp* prop;
    float tilt;  // degrees about its own x axis
    bool pours;
  } cases[] = {
      {kettle, 0, false},   {kettle, 5, false},  {kettle, 15, true}, {kettle, 60, true},
      {kettle, 89.5f, true}, {kettle, -30, false}, {tin, 0, false},    {tin, -15, false},
      {tin, -25, true},     {tin, -60, true},    {tin, -95, true},  {tin, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tilt);
    c.prop->transform().SetLocalEulerAngles({c.tilt, 0, 0});
    Step(2);
    EXPECT_EQ(c.prop->IsPouring(), c.pours) << c.prop->AngleFromDown();
    // Upright again, the stream must stop, which also gives the next case a prop that is not
    // pouring.
    c.prop->transform().SetLocalEulerAngles({0, 0, 0});
    Step(2);
    EXPECT_FALSE(c.prop->IsPouring());
  }
}

TEST_F(SLevelBabyFoodMakingTest, OnlyStreamParticlesLandingInTheBottleFillIt) {
  Begin();
  eng::Object* stream = Part("Kitchen/KettleRest/Kettle/Stream");
  auto* hits = stream->GetComponent<S::FillMilkBottleOnParticleHit>();
  ASSERT_NE(hits, nullptr);
  stream->SetActive(true);  // a stream learns the milk's object when it first runs
  Step();
  const float before = Fill();
  hits->OnParticleHit(*Part("Kitchen/Room/Counter"));
  // The fill is tweened towards its new value, so it is read after the tween's full length; an
  // earlier reading could miss a wrongly counted hit.
  StepSeconds(FillMesh::kTweenSeconds + 0.05f);
  EXPECT_FLOAT_EQ(Fill(), before);
  hits->OnParticleHit(*Part("Kitchen/BabyBottle/Bottle/Milk"));
  StepSeconds(FillMesh::kTweenSeconds + 0.05f);
  EXPECT_NEAR(Fill(), before + hits->increaseAmount, 1e-5f);

  // A stream set up without the bottle's milk says which one.
  eng::Object* loose = world.CreateObject("LooseStream");
  loose->AddComponent<S::FillMilkBottleOnParticleHit>();
  Step();
  bool named = false;
  for (const std::string& line : logLines) named |= line.find("LooseStream Fillmesh is null") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(SLevelBabyFoodMakingTest, PouringMilkThenFormulaFillsTheBottleTurnsTheCameraOnceAndEndsTheStepAboveNinetyPercent) {
  Begin();
  eng::Object* formulaCamera = Part("VCam-Kitchen2");
  EXPECT_FALSE(formulaCamera->activeSelf());
  // The count is static and may already be above zero from earlier tests, so only the difference
  // is checked.
  const int confettiAtStart = ConfettiControl::PlayCount;

  // The kettle pours while over the bottle; past half it is taken out of the hand and glides home.
  Press(At("Kitchen/KettleRest/Kettle"));
  DragTo(BottleOnScreen() + eng::vec2(-130, 0), 0.5f);
  ASSERT_TRUE(StepUntil([this] { return controller->milkBottle->IsPouring(); }, 2));
  ASSERT_TRUE(StepUntil([this] { return Fill() > 0.5f; }, 8));
  // The finger stays down until after the glide home has been checked. This shows that passing
  // half takes the kettle away, not the lifting of the finger.
  Step(2);
  EXPECT_EQ(controller->_currentSelected.Get(), nullptr);
  StepSeconds(BabyFoodMakingController::kHomeSeconds + 0.1f);
  // The kettle is a child of its rest, so home is a local position of zero.
  EXPECT_NEAR(glm::length(controller->milkBottle->transform().localPosition()), 0, 1e-3f);
  EXPECT_FALSE(controller->milkBottle->IsPouring());
  Release();
  EXPECT_TRUE(formulaCamera->activeSelf());
  EXPECT_EQ(MidTopText(), "Pour Formula");
  EXPECT_EQ(ConfettiControl::PlayCount, confettiAtStart + 1);
  EXPECT_NEAR(ProgressBar::Instance->targetRatio, manager->mechanicCompleteRatio(), 0.05f);

  // The kettle is no longer picked up; the tin pours the rest.
  Press(At("Kitchen/KettleRest/Kettle"));
  EXPECT_EQ(controller->_currentSelected.Get(), nullptr);
  Release();
  // Gives the camera time to reach the formula view before the tin's place on screen is worked
  // out.
  StepSeconds(1);
  ASSERT_TRUE(PourFrom("Kitchen/TinRest/Tin", 130, [this] { return Fill() > 0.95f; }, 8));
  EXPECT_EQ(ConfettiControl::PlayCount, confettiAtStart + 2);  // once at half, once at the end
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 1);
  StepSeconds(SLevelBabyFoodMaking::kStepWait + 0.1f);
  EXPECT_FALSE(formulaCamera->activeSelf());
  EXPECT_FALSE(manager->Enabled());
  EXPECT_FALSE(controller->Enabled());
  // The ratio starts from zero again although the bottle is still full: it measures progress in
  // the step, not the milk.
  EXPECT_FLOAT_EQ(manager->mechanicCompleteRatio(), 0);
  EXPECT_EQ(MidTopText(), "Close Bottle");
}

// Exactly 0.9 is not enough and the bar shows it as it is; 0.91 ends the step and the bar jumps to
// 1.
TEST_F(SLevelBabyFoodMakingTest, ThePourStepEndsOnlyAboveNinetyPercent) {
  Begin();
  manager->OnMilkFillChanged(0.9f);
  Step(3);
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 0.9f);
  // Waits longer than the pause between steps, so a step that had wrongly ended would have enabled
  // the head by now.
  StepSeconds(SLevelBabyFoodMaking::kStepWait + 0.5f);
  EXPECT_FALSE(level->dragBottleHead->Enabled());
  manager->OnMilkFillChanged(0.91f);
  Step(3);
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 1);
  StepSeconds(SLevelBabyFoodMaking::kStepWait + 0.1f);
  EXPECT_TRUE(level->dragBottleHead->Enabled());
}

TEST_F(SLevelBabyFoodMakingTest, TheHeadPutOnTheBottleClosesItAndTheBarStartsAgainForTheShake) {
  Begin();
  PourAll();
  // Let go away from the bottle, the head goes back to the counter.
  ASSERT_TRUE(StepUntil([this] { return level->dragBottleHead->IsActiveAndEnabled(); }, 3));
  const eng::vec3 home = Part("Kitchen/BottleHead")->transform().position();
  Press(At("Kitchen/BottleHead"));
  DragTo(At("Kitchen/BottleHead") + eng::vec2(-150, -200), 0.3f);
  Release();
  StepSeconds(0.6f);
  EXPECT_NEAR(glm::distance(Part("Kitchen/BottleHead")->transform().position(), home), 0, 0.01f);
  EXPECT_FALSE(bottle->IsClosed());

  CloseBottle();
  StepSeconds(SLevelBabyFoodMaking::kStepWait);
  EXPECT_TRUE(bottle->IsClosed());
  EXPECT_FALSE(level->dragBottleHead->Enabled());
  EXPECT_TRUE(shake->Enabled());
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 0);
  EXPECT_EQ(MidTopText(), "Shake bottle");
}

TEST_F(SLevelBabyFoodMakingTest, OnlyLivelyShakingCountsAndABottleHeldStillSettles) {
  level->skipFoodMaking = true;
  level->skipBottleHead = true;
  Begin();
  ASSERT_TRUE(StepUntil([this] { return shake->IsActiveAndEnabled(); }, 5));
  // Two transforms move in this step: this parent is carried by the finger, and the bottle inside
  // it has its own local offset. Both have to be back in place at the end.
  eng::Object* carried = Part("Kitchen/BabyBottle");
  const eng::vec3 home = carried->transform().position();

  // Held still, nothing counts.
  Press(BottleOnScreen());
  ASSERT_TRUE(shake->_hasGrabbedTarget);
  StepSeconds(1);
  EXPECT_FLOAT_EQ(shake->shakeCompleteRatio, 0);
  // A jiggle left over fades at one unit per second and counts only while it is lively.
  shake->_shakeVelocity = eng::vec3(0, 0.5f, 0);
  StepSeconds(0.25f);
  EXPECT_NEAR(shake->_shakeVelocity.y, 0.25f, 0.03f);
  StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(shake->_shakeVelocity.y, 0);
  // Progress grows by one per second while the jiggle is lively. Fading from 0.5 at one unit per
  // second, it stays above kLivelySpeed for 0.5 - kLivelySpeed seconds, so that is also the
  // progress gained. The tolerance allows for time passing in whole frames.
  EXPECT_NEAR(shake->shakeCompleteRatio, 0.5f - ShakeMilkBottleManager::kLivelySpeed, 0.03f);
  const float counted = shake->shakeCompleteRatio;
  StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(shake->shakeCompleteRatio, counted);

  // Strokes while the settings panel is open do nothing.
  SettingsController::SettingsOpened.Raise();
  ASSERT_TRUE(ShakeMilkBottleManager::pause);
  // The finger has been down on the bottle since before the panel opened, so these strokes would
  // count if the pause were ignored.
  Shake(6, 0.12f);
  EXPECT_FLOAT_EQ(shake->shakeCompleteRatio, counted);
  SettingsController::SettingsClosed.Raise();
  EXPECT_FALSE(ShakeMilkBottleManager::pause);

  // Letting go sends the bottle home; lively strokes for about a second finish the shake.
  Release();
  StepSeconds(ShakeMilkBottleManager::kHomeSeconds + 0.1f);
  EXPECT_NEAR(glm::distance(carried->transform().position(), home), 0, 1e-3f);
  Press(BottleOnScreen());
  // At most 40 strokes of 0.12 s, 4.8 s in all; Shake stops as soon as the manager reports the
  // finish.
  Shake(40, 0.12f);
  EXPECT_TRUE(shake->hasFinished());
  // The finger is still down here: finishing the shake lets go of the bottle by itself.
  EXPECT_FALSE(shake->_hasGrabbedTarget);
  Release();
  StepSeconds(ShakeMilkBottleManager::kHomeSeconds + 0.1f);
  EXPECT_NEAR(glm::distance(carried->transform().position(), home), 0, 1e-3f);
  EXPECT_NEAR(glm::length(bottle->transform().localPosition()), 0, 1e-3f);
}

TEST_F(SLevelBabyFoodMakingTest, ALevelWithoutTheFormulaCameraOrConfettiSaysSoAndGoesOn) {
  // Both are removed before Begin, so the level meets the gap when it first needs them. It should
  // log each one and still move on to the bottle head.
  world.Destroy(Part("VCam-Kitchen2"));
  world.Destroy(&levelObject->GetComponentInChildren<ConfettiControl>()->object());
  Begin();
  manager->OnMilkFillChanged(0.6f);
  Step(2);
  EXPECT_EQ(MidTopText(), "Pour Formula");
  manager->OnMilkFillChanged(0.96f);
  StepSeconds(SLevelBabyFoodMaking::kStepWait + 0.1f);
  EXPECT_TRUE(level->dragBottleHead->Enabled());
  bool camera = false, confetti = false;
  for (const std::string& line : logLines) {
    camera |= line.find("no VCam-Kitchen2 child") != std::string::npos;
    confetti |= line.find("no confetti in the scene") != std::string::npos;
  }
  EXPECT_TRUE(camera);
  EXPECT_TRUE(confetti);
}

TEST_F(SLevelBabyFoodMakingTest, EverySkippedStepCountsAsDoneAndTheLevelIsWon) {
  level->skipFoodMaking = true;
  level->skipBottleHead = true;
  level->skipShake = true;
  Begin();
  ASSERT_TRUE(StepUntil([this] { return level->isCompleted; }, 5));
  // The success screen may not exist yet while this is polled, so each pointer is tested before
  // the next is followed.
  EXPECT_TRUE(StepUntil([] { return UIManager::Instance && UIManager::Instance->success &&
                                    UIManager::Instance->success->object().activeInHierarchy(); }, 3));
}

TEST_F(SLevelBabyFoodMakingTest, TheSettingsPanelPausesThePouringAndTheShakeAndTheLevelLeavesNoHandlerBehind) {
  // Taken before the level has run a frame of the test, so the one handler added by Begin is the
  // pouring's.
  const int openedBefore = SettingsController::SettingsOpened.Count();
  Begin();
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedBefore + 1);  // the shake listens from its step on
  SettingsController::SettingsOpened.Raise();
  EXPECT_TRUE(BabyFoodMakingController::pause);
  Press(At("Kitchen/KettleRest/Kettle"));
  Step(3);
  EXPECT_EQ(controller->_currentSelected.Get(), nullptr);
  Release();
  SettingsController::SettingsClosed.Raise();
  EXPECT_FALSE(BabyFoodMakingController::pause);
  Press(At("Kitchen/KettleRest/Kettle"));
  EXPECT_NE(controller->_currentSelected.Get(), nullptr);
  Release();

  // The level goes away with the panel open: nothing of it is left to hear the panel, nothing stays paused.
  SettingsController::SettingsOpened.Raise();
  // From here on only static state is read, because the fixture's pointers into the level are no
  // longer valid. A pause flag left set would carry over into the next level.
  world.Destroy(levelObject);
  Step(2);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), openedBefore);
  EXPECT_EQ(SettingsController::SettingsClosed.Count(), openedBefore);
  EXPECT_FALSE(BabyFoodMakingController::pause);
  EXPECT_FALSE(ShakeMilkBottleManager::pause);
}

// The steady frames of a pour (a stream landing in the bottle, its level rising, the prop tipping) and
// of a shake allocate nothing.
TEST_F(SLevelBabyFoodMakingTest, PouringAndShakingFramesAllocateNothing) {
  Begin();
  Press(At("Kitchen/KettleRest/Kettle"));
  DragTo(BottleOnScreen() + eng::vec2(-130, 0), 0.5f);
  // Lets the pour get going first, so that one-time allocations at its start stay out of the
  // count, while the fill is still well short of the handover at half.
  ASSERT_TRUE(StepUntil([this] { return Fill() > 0.15f; }, 4));
  long before = eng::test::AllocationCount();
  const float fillBefore = Fill();
  Step(60);
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  // Without this, a pour that had stopped would pass as one that allocates nothing.
  EXPECT_GT(Fill(), fillBefore + 0.05f);
  Release();

  // Setting the milk past the end of the pour, with the head skipped, leads straight to the shake.
  level->bottle->SetMilk(0.96f);
  level->skipBottleHead = true;
  ASSERT_TRUE(StepUntil([this] { return shake->IsActiveAndEnabled(); }, 5));
  Press(BottleOnScreen());
  const eng::vec2 at = BottleOnScreen();
  // The whole path is handed over before counting begins, so the measured frames contain nothing
  // but Step.
  pointer.DragPath(0, {at, at + eng::vec2(0, -120), at + eng::vec2(0, 120), at + eng::vec2(0, -120), at}, 0.8f);
  Step(5);
  before = eng::test::AllocationCount();
  const float shakeBefore = shake->shakeCompleteRatio;
  Step(30);
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  EXPECT_GT(shake->shakeCompleteRatio, shakeBefore);
}

TEST_F(SLevelBabyFoodMakingTest, TheShippedPlaythroughWinsTheLevel) {
  // Begin is not used, since the script plays the level from its opening.
  Step(3);
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/SLevelBabyFoodMaking.json",
                                      script, error))
      << error;
  EXPECT_EQ(script.templateName, "SLevelBabyFoodMaking");
  // The level may be gone by the time the run returns. These references give null once their
  // object is destroyed, so the hook keeps the last values it saw at the end of a frame.
  eng::Ref<ShakeMilkBottleManager> alive(shake);
  eng::Ref<S::Bottle> liveBottle(bottle);
  bool shaken = false, closed = false;
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (ShakeMilkBottleManager* m = alive.Get()) shaken = m->hasFinished();
    if (S::Bottle* b = liveBottle.Get()) closed = b->IsClosed();
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result result = runner.Run(script, level);
  // The hook captures locals by reference, so it must be removed before they go out of scope.
  world.RemoveStageHook(hook);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(shaken);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace cradle::test
