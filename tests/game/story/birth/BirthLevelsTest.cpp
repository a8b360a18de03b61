#include "game/story/birth/BirthLevels.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/story/characters/Mom.h"
#include "game/story/instruments/BedController.h"
#include "game/story/instruments/Doctor.h"
#include "game/toolkit/BarController.h"
#include "platform/engine/Time.h"
#include "platform/ui.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class BirthLevelsTest : public StoryLevelFixture {
 protected:
  using StoryLevelFixture::Script;
  PlaythroughScript Script(const char* name, const char* json) {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Parse(eng::Json::parse(json), name, script, error)) << error;
    return script;
  }
  bool ResultShown() {
    UIManager* ui = UIManager::Instance.Get();
    return ui && ui->success.Get() && ui->success->object().activeInHierarchy();
  }
};

// The bed level played by its playthrough's holds on the real buttons: the level notices the right
// position at its next once-a-second look (never before the bed is right, at most a second after),
// hides the panel so it no longer takes touches, and pays a win.
TEST_F(BirthLevelsTest, TheBedLevelWinsAtItsNextLookAfterTheBedIsSetAndHidesItsButtons) {
  LevelBase* level = Boot("Level18");
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(level->isCutscene);
  eng::Ref<LevelBase> alive(level);
  eng::CanvasGroup* panel = level->transform().FindChild("CCanvas")->object().GetComponent<eng::CanvasGroup>();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->blocksRaycasts) << "the buttons wait for the level to begin";
  const int coinsBefore = GameLoop::CurrentCoin();
  const int number = level->level;

  double rightAt = -1, endedAt = -1;
  struct {
    float alpha = 1;
    bool interactable = true, blocksRaycasts = true;
  } panelAtKill;  // the panel's state in the last frame of the level
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (!alive.Get() || alive->isKilled) return;
    if (rightAt < 0 && BedController::IsItCorrect) rightAt = eng::Time::GameTime();
    if (endedAt < 0 && alive->isCompleted) endedAt = eng::Time::GameTime();
    panelAtKill.alpha = panel->alpha;
    panelAtKill.interactable = panel->interactable;
    panelAtKill.blocksRaycasts = panel->blocksRaycasts;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level18"), level);
  EXPECT_TRUE(played.ok) << played.message;
  ASSERT_GE(rightAt, 0) << "the holds set the bed";
  ASSERT_GE(endedAt, 0);
  EXPECT_GE(endedAt, rightAt);
  EXPECT_LE(endedAt - rightAt, Level18::kCheckSeconds + 0.02) << "up to one look late";
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore + number * 150 + 300);
  EXPECT_FALSE(panelAtKill.interactable);
  EXPECT_FALSE(panelAtKill.blocksRaycasts);
  EXPECT_NEAR(panelAtKill.alpha, 0, 1e-3f);
}

// A finger let go off the button still stops the motor, and a held button moves the bed only while held.
TEST_F(BirthLevelsTest, TheBedMovesOnlyWhileItsButtonIsHeldWhereverTheFingerLifts) {
  LevelBase* level = Boot("Level18");
  ASSERT_NE(level, nullptr);
  BedController* bed = level->object().GetComponent<BedController>();
  ASSERT_NE(bed, nullptr);
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("hold.json", R"({"template": "Level18", "steps": [
      {"until": "IsLevelPlayable", "timeout": 5}, {"wait": 1.5},
      {"press": {"ui": "FeetUp"}}, {"wait": 0.25}, {"moveTo": {"point": [621, 2500]}}, {"release": {}}]})"),
                                                level);
  ASSERT_TRUE(played.ok) << played.message;
  eng::SkinnedMeshRenderer* mattress = bed->skinnedMesh.Get();
  ASSERT_NE(mattress, nullptr);
  const float afterRelease = mattress->GetBlendShapeWeight(1);
  EXPECT_NEAR(afterRelease, BedController::kTiltSpeed * 0.25f, 3);
  Step(30);
  EXPECT_FLOAT_EQ(mattress->GetBlendShapeWeight(1), afterRelease);
}

// The breathing played by its playthrough's taps: every breath lifts Mom's chest (blend shape 1) to
// full and lets it back to a fifth with the close-up camera on; the level is killed after the breath
// that brings the total to 15, with no result screen and no coins.
TEST_F(BirthLevelsTest, TheBreathingEndsAfterTheBreathThatReachesFifteenWithNoResult) {
  LevelBase* level = Boot("Level10");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->isCutscene);
  auto* breathing = dynamic_cast<Level10*>(level);
  ASSERT_NE(breathing, nullptr);
  eng::Ref<LevelBase> alive(level);
  const int coinsBefore = GameLoop::CurrentCoin();
  eng::Object* closeUp = &level->transform().FindChild("camAct")->object();
  EXPECT_FALSE(closeUp->activeSelf());

  std::vector<float> totals;  // the total after each breath
  std::vector<float> chestWhenCloseUpEnds;
  float lastTotal = 0, highestChest = 0, totalAtKill = -1;
  bool closeUpWasOn = false, resultShown = false, completed = false;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (!alive.Get() || totalAtKill >= 0) return;
    if (breathing->barFillAmount != lastTotal) totals.push_back(lastTotal = breathing->barFillAmount);
    eng::SkinnedMeshRenderer* face = Mom::Instance ? Mom::Instance->headSkinnedMesh.Get() : nullptr;
    const float chest = face ? face->GetBlendShapeWeight(Mom::kBreathShape) : -1;
    highestChest = std::max(highestChest, chest);
    if (closeUpWasOn && !closeUp->activeSelf()) chestWhenCloseUpEnds.push_back(chest);
    closeUpWasOn = closeUp->activeSelf();
    if (alive->isKilled) totalAtKill = breathing->barFillAmount;
    completed = completed || alive->isCompleted;
    resultShown = resultShown || ResultShown();
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level10"), level);
  EXPECT_TRUE(played.ok) << played.message;
  ASSERT_FALSE(totals.empty());
  ASSERT_GE(totalAtKill, Level10::kBreathTotal);
  float before = 0;
  for (float total : totals) {
    EXPECT_GE(total - before, 2) << "a breath is the bar's result, 2 to 5";
    EXPECT_LE(total - before, 5);
    before = total;
  }
  EXPECT_LT(totals.size() >= 2 ? totals[totals.size() - 2] : 0, Level10::kBreathTotal) << "no breath after 15";
  EXPECT_EQ(totalAtKill, totals.back());
  EXPECT_FLOAT_EQ(highestChest, 100);
  ASSERT_FALSE(chestWhenCloseUpEnds.empty()) << "the close-up camera comes on with a breath";
  for (float chest : chestWhenCloseUpEnds) EXPECT_FLOAT_EQ(chest, 20) << "breathed out to a fifth";
  EXPECT_FALSE(completed);
  EXPECT_FALSE(resultShown);
  EXPECT_FALSE(LevelBase::IsLevelPlayable) << "no play left open for the next level";
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore);
}

TEST(Level10Bar, TheBarIsTheBreathTotalsShareOfFifteenWithinZeroToOne) {
  const struct {
    float total, ratio;
  } cases[] = {{0, 0}, {6, 0.4f}, {14, 14.0f / 15}, {15, 1}, {19, 1}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Level10::BarRatio(c.total), c.ratio) << c.total;
}

// The birth moment: the newborn is thrown from the bed and the doctor catches it on the scene's timed
// cue; 1.95 s after the moment starts the level is won, without ever being begun.
TEST_F(BirthLevelsTest, TheBirthMomentEndsInAWinTheSetTimeAfterItStartsWithTheBabyCaught) {
  LevelBase* level = Boot("Level11");
  ASSERT_NE(level, nullptr);
  eng::Ref<LevelBase> alive(level);
  eng::Object* moment = &level->transform().FindChild("Activate")->object();
  Doctor* doctor = level->object().GetComponentInChildren<Doctor>();
  ASSERT_NE(doctor, nullptr);
  const int coinsBefore = GameLoop::CurrentCoin();
  const int number = level->level;

  double startedAt = -1, endedAt = -1;
  bool begun = false, caught = false;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (!alive.Get() || alive->isKilled) return;
    caught = doctor->HasBaby();
    if (startedAt < 0 && moment->activeSelf()) startedAt = eng::Time::GameTime();
    if (endedAt < 0 && alive->isCompleted) endedAt = eng::Time::GameTime();
    begun = begun || LevelBase::IsLevelPlayable;
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level11"), level);
  EXPECT_TRUE(played.ok) << played.message;
  ASSERT_GE(startedAt, 0);
  ASSERT_GE(endedAt, 0);
  EXPECT_NEAR(endedAt - startedAt, Level11::kMomentSeconds, 0.02);
  EXPECT_TRUE(caught) << "the baby sits in the doctor's hand when the level ends";
  EXPECT_FALSE(begun);
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore + number * 150 + 300);
}

}  // namespace
}  // namespace cradle::test
