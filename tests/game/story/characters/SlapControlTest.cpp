#include "game/story/characters/SlapControl.h"

#include <gtest/gtest.h>

#include "game/toolkit/BarController.h"
#include "tests/game/story/characters/BabyFixture.h"

namespace cradle::test {
namespace {

class SlapTest : public BabyFixture {
 protected:
  /// The level's power bar as content has it: main, without a claim label (so it hides itself).
  BarController& MainBar() {
    eng::Object* object = world.CreateObject("PowerBar");
    object->SetActive(false);
    auto* bar = object->AddComponent<BarController>();
    bar->isMain = true;
    object->SetActive(true);
    return *bar;
  }
  static int Heavies() { return eng::Haptics::Count(eng::HapticPreset::Heavy); }
};

// Three slaps through touches on the shipped hands: each stops the bar, the hand's clip reaches the
// bottom and flushes it by the points counted before it (the bar's result arrives only after its pulse),
// and a touch while the bar is paused is no slap.
TEST_F(SlapTest, EachSlapCountsTheStoppedBarAndFlushesTheBottomByThePointsBeforeIt) {
  BarController& bar = MainBar();
  eng::Object& hands = Instantiate("Prefabs/SlapHands");
  SlapControl& control = *hands.GetComponent<SlapControl>();
  Step();
  ASSERT_TRUE(control.totoMaterial);
  eng::ParticleSystem* puff = control.particle.Get();
  ASSERT_NE(puff, nullptr);
  EXPECT_TRUE(bar.object().activeSelf()) << "the slap shows the bar that hid itself";
  EXPECT_EQ(control.totoMaterial->GetFloat("_Reddy"), 0.0f);
  EXPECT_EQ(SlapControl::CurrentSlapPoint, 0.0f);

  float counted = 0;
  for (int slap = 0; slap < 3; ++slap) {
    SCOPED_TRACE(slap);
    const int heavies = Heavies();
    pointer.Tap(0, {621, 1344});
    ASSERT_TRUE(StepUntil([&] { return Heavies() > heavies; }, 0.6f)) << "the hand never reached the baby";
    EXPECT_FLOAT_EQ(control.totoMaterial->GetFloat("_Reddy"), 0.1f + 0.05f * counted);
    EXPECT_TRUE(puff->isPlaying());
    EXPECT_EQ(SlapControl::CurrentSlapPoint, counted) << "counted only after the bar's pulse";

    pointer.Tap(0, {621, 1344});  // during the pause: not a slap
    ASSERT_TRUE(StepUntil([&] { return SlapControl::CurrentSlapPoint > counted; }, 1.0f));
    const int32_t result = bar.Result();
    EXPECT_GE(result, 2);
    EXPECT_LE(result, 5);
    EXPECT_EQ(SlapControl::CurrentSlapPoint, counted + static_cast<float>(result));
    counted = SlapControl::CurrentSlapPoint;

    ASSERT_TRUE(StepUntil([&] { return !bar.slowDown && bar.currentBarSpeed > 0; }, 0.3f)) << "the bar runs again";
    StepSeconds(0.4f);
    EXPECT_EQ(Heavies(), heavies + 1) << "the touch during the pause slapped";
    EXPECT_EQ(SlapControl::CurrentSlapPoint, counted);
  }
}

// The slap's points and the crawl's end are per level: the program's reset before every reload clears
// them, and enabling a slap starts a fresh count.
TEST_F(SlapTest, TheResultsOfTheSlapAndTheCrawlAreClearedForTheNextLevel) {
  SlapControl::CurrentSlapPoint = 12;
  BabyCrawler::isGameEnd = true;
  BabyCrawler::isSuccess = true;
  GameLoop::ResetPerLevelState();
  EXPECT_EQ(SlapControl::CurrentSlapPoint, 0.0f);
  EXPECT_FALSE(BabyCrawler::isGameEnd);
  EXPECT_FALSE(BabyCrawler::isSuccess);

  SlapControl::CurrentSlapPoint = 7;
  MainBar();
  Instantiate("Prefabs/SlapHands");
  EXPECT_EQ(SlapControl::CurrentSlapPoint, 0.0f);
}

// Without a power bar the slap still swings (and says why nothing counts).
TEST_F(SlapTest, WithoutAPowerBarTheHandStillSlapsAndTheLogSaysWhy) {
  eng::Object& hands = Instantiate("Prefabs/SlapHands");
  Step();
  EXPECT_EQ(LogCount("no main power bar"), 1);
  const int heavies = Heavies();
  pointer.Tap(0, {621, 1344});
  EXPECT_TRUE(StepUntil([&] { return Heavies() > heavies; }, 0.6f));
  EXPECT_FLOAT_EQ(hands.GetComponent<SlapControl>()->totoMaterial->GetFloat("_Reddy"), 0.1f);
  StepSeconds(1.2f);
  EXPECT_EQ(SlapControl::CurrentSlapPoint, 0.0f);
}

}  // namespace
}  // namespace cradle::test
