/*
 * Drives the level bar, the tip texts and the level strip through a loaded screen and reads the
 * result from fill amounts, scales and active flags. The fixture loads the canvas first and then
 * picks up both controllers from their static instances, so each test starts with a bar that is
 * still hidden. A test calls a method, advances the simulated clock with Step or StepSeconds, and
 * checks a moment before and after a tween should end. The last tests build bare objects by hand
 * to cover missing children.
 */
#include "game/core/ProgressBar.h"

#include <gtest/gtest.h>

#include "fixtures/ui/FlowWorld.h"
#include "game/core/LevelProgressBar.h"
#include "game/core/SimpleTextController.h"
#include "platform/engine/Time.h"
#include "platform/haptics.h"

namespace {

using eng::Object;

class ProgressBarTest : public flowtest::FlowWorld {
 protected:
  void SetUp() override {
    FlowWorld::SetUp();
    // The load has to come before the two Instance.Get() calls below: both controllers belong to
    // this canvas and are already published when Load returns, without a Step.
    root = Load("Prefabs/UI/LevelFlowCanvas");
    ASSERT_NE(root, nullptr);
    bar = ProgressBar::Instance.Get();
    ASSERT_NE(bar, nullptr);
    texts = SimpleTextController::Instance.Get();
    ASSERT_NE(texts, nullptr);
  }
  float Fill() const { return bar->fillImage1->fillAmount; }
  // Only x is read, which is enough for tweens that scale an object evenly between 0 (hidden) and
  // 1 (shown).
  float Scale(Object* o) const { return o->transform().localScale().x; }

  Object* root = nullptr;
  ProgressBar* bar = nullptr;
  SimpleTextController* texts = nullptr;
};

TEST_F(ProgressBarTest, SetLevelLabelsReportsAndShowsTheBar) {
  std::vector<int32_t> started;
  FlowSdk::LogLevelStarted = [&](int32_t id) { started.push_back(id); };
  EXPECT_FLOAT_EQ(Scale(&bar->object()), 0.0f) << "hidden until a level sets it";
  bar->SetLevel(12, 1);
  EXPECT_EQ(ProgressBar::CurrentLevel, 12);
  EXPECT_EQ(bar->levelText->text, "LEVEL 12");
  // One id carries both arguments of SetLevel(12, 1): the expected value fits 12 * 1000 + 1 =
  // 12001.
  EXPECT_EQ(started, (std::vector<int32_t>{12001}));
  // With the time scale at 0 a tween on game time would stand still, so reaching scale 1 below
  // proves that real time is used.
  eng::Time::SetTimeScale(0);
  StepSeconds(0.55f);
  EXPECT_FLOAT_EQ(Scale(&bar->levelText->object()), 1.0f) << "the label takes 0.5 s, on real time";
  // The bar finishes later than its label: at 0.55 s it is still growing, at 0.55 + 0.25 = 0.8 s
  // it must be full size.
  EXPECT_LT(Scale(&bar->object()), 1.0f);
  StepSeconds(0.25f);
  EXPECT_FLOAT_EQ(Scale(&bar->object()), 1.0f);
  bar->Hide();
  StepSeconds(0.8f);
  EXPECT_FLOAT_EQ(Scale(&bar->object()), 0.0f);
}

TEST_F(ProgressBarTest, TheClosedTitleIsSwitchedOffAndComesBackWithTheNextLevel) {
  bar->SetLevel(3, 1);
  StepSeconds(0.8f);
  Object& title = bar->levelText->object();
  bar->Hide();
  StepSeconds(0.1f);
  EXPECT_TRUE(title.activeSelf()) << "still closing";
  // Now 0.3 s after Hide(). The title has to be inactive by then, not merely scaled to 0.
  StepSeconds(0.2f);
  EXPECT_FALSE(title.activeSelf()) << "closed before a result panel's 0.25 s fade-in has ended";
  bar->SetLevel(4, 1);
  // Checked without a step in between: SetLevel must reactivate the title at once, and the tween
  // then brings it back to full scale.
  EXPECT_TRUE(title.activeSelf());
  StepSeconds(0.6f);
  EXPECT_FLOAT_EQ(Scale(&title), 1.0f);
  EXPECT_EQ(bar->levelText->text, "LEVEL 4");
}

TEST_F(ProgressBarTest, FillEasesTowardsTheRatioAndRedFillFollows) {
  bar->SetRatioImmediately(0.2f);
  EXPECT_FLOAT_EQ(Fill(), 0.2f);
  bar->SetRatio(0.8f);
  Step();
  float first = Fill();
  // One frame closes 8/60 of the remaining gap, which is a rate of 8 per second at 60 frames per
  // second: 0.2 + 0.6 * 8/60 = 0.28.
  EXPECT_NEAR(first, 0.2f + 0.6f * (8.0f / 60.0f), 1e-4f);
  StepSeconds(1.5f);
  // Each frame leaves 52/60 of the gap, so the fill only approaches 0.8 without landing on it
  // exactly; hence a tolerance here instead of a float equality.
  EXPECT_NEAR(Fill(), 0.8f, 1e-3f);
  EXPECT_FLOAT_EQ(bar->fillImage2->fillAmount, Fill());
  // SetBar(true) swaps which image is visible. The second one has followed the first all along, so
  // the swap causes no jump in the fill.
  bar->SetBar(true);
  EXPECT_FALSE(bar->fillImage1->object().activeSelf());
  EXPECT_TRUE(bar->fillImage2->object().activeSelf());
}

TEST_F(ProgressBarTest, HeartBeatsWhileNearlyFullAndShrinksBack) {
  Object* heartObject = world.CreateObject("Heart", &root->transform());
  heartObject->AddComponent<eng::RectTransform>();
  auto* heart = heartObject->AddComponent<eng::Image>();
  GameLoop::SetHapticEnabled(true);
  // The haptic counter is a running total, so the test compares the difference and not the
  // absolute count.
  int heavyBefore = eng::Haptics::Count(eng::HapticPreset::Heavy);

  bar->SetHeartRatioImmediately(0.5f, nullptr);  // without a heart: nothing
  bar->SetHeartRatioImmediately(0.97f, heart);
  EXPECT_FLOAT_EQ(heart->fillAmount, 0.97f);
  StepSeconds(1.25f);  // two beats: up (haptic), down, up (haptic), down
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Heavy) - heavyBefore, 2);
  bar->SetHeartRatioImmediately(0.99f, heart);  // a running beat is not restarted
  EXPECT_TRUE(bar->tweener.IsActive());

  // Falling back to 0.5 must stop the beat and hand over to the closing tween, otherwise two
  // tweens would drive the same scale. After 0.25 s the heart has to rest at its normal size.
  bar->SetHeartRatioImmediately(0.5f, heart);
  EXPECT_TRUE(bar->isCloseTweenWorking);
  EXPECT_FALSE(bar->tweener.IsActive());
  StepSeconds(0.25f);
  EXPECT_NEAR(heart->transform().localScale().x, 1.0f, 1e-4f);
}

TEST_F(ProgressBarTest, ABarWithoutFillChildrenIsSkippedNotACrash) {
  Object* canvas = world.CreateObject("Bare");
  canvas->AddComponent<eng::Canvas>();
  Object* bare = world.CreateObject("BareBar", &canvas->transform());
  auto* empty = bare->AddComponent<ProgressBar>();
  empty->SetLevel(3, 1);
  empty->SetRatio(0.5f);
  empty->SetRatioImmediately(0.7f);
  empty->SetBar(true);
  StepSeconds(0.2f);
  EXPECT_EQ(ProgressBar::CurrentLevel, 3);
  // SetRatioImmediately moves the target as well as the fill. If it did not, the 0.5 from SetRatio
  // would remain and the bar would ease back to it.
  EXPECT_FLOAT_EQ(empty->targetRatio, 0.7f);
}

// ---- tip texts ----------------------------------------------------------------------------------

TEST_F(ProgressBarTest, TipTextWithoutTimeStaysUntilHidden) {
  // A time of 0 means no automatic hide, which is why the tip is still at full scale after five
  // seconds.
  texts->ShowText(0, "DIG SAND", SimpleTextController::TextPosition::Bottom);
  Object* bottom = texts->Holder(SimpleTextController::TextPosition::Bottom);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->transform().Child(0)->object().GetComponent<eng::Text>()->text, "DIG SAND");
  StepSeconds(5);
  EXPECT_NEAR(Scale(bottom), 1.0f, 1e-4f);
  texts->HideText(SimpleTextController::TextPosition::Bottom);  // does nothing
  StepSeconds(0.5f);
  EXPECT_NEAR(Scale(bottom), 1.0f, 1e-4f);
  // The overload without a position is the one that closes the tip; the call with a position above
  // left it untouched.
  texts->HideText();
  StepSeconds(0.3f);
  EXPECT_NEAR(Scale(bottom), 0.0f, 1e-4f);
}

TEST_F(ProgressBarTest, TimedTipHidesItselfAfterItsTime) {
  eng::Time::SetTimeScale(0.25f);  // interface tweens run on real time
  texts->ShowText(2, "TAP THE BELLY", SimpleTextController::TextPosition::MidTop);
  Object* mid = texts->Holder(SimpleTextController::TextPosition::MidTop);
  StepSeconds(2.2f);
  EXPECT_NEAR(Scale(mid), 1.0f, 1e-4f);
  // 2.2 + 0.35 = 2.55 s have passed, just beyond the 2.5 s total. On game time at scale 0.25 only
  // about 0.64 s would have gone by and the tip would still be up.
  StepSeconds(0.35f);
  EXPECT_NEAR(Scale(mid), 0.0f, 1e-4f) << "hidden 0.25 s + 2 s + 0.25 s after the call";

  // A new text on the same holder cancels the pending hide of the old one.
  texts->ShowText(1, "ONE", SimpleTextController::TextPosition::Top);
  StepSeconds(0.5f);
  texts->ShowText(0, "TWO", SimpleTextController::TextPosition::Top);
  // "ONE" would have started closing 0.25 + 1 = 1.25 s after its call. This point is 2.5 s after
  // it, so a hide that was not cancelled would have shrunk "TWO" by now.
  StepSeconds(2.0f);
  EXPECT_NEAR(Scale(texts->Holder(SimpleTextController::TextPosition::Top)), 1.0f, 1e-4f);
}

TEST_F(ProgressBarTest, MissingTextHoldersAreSkipped) {
  Object* canvas = world.CreateObject("Bare");
  canvas->AddComponent<eng::Canvas>();
  Object* o = world.CreateObject("Tips", &canvas->transform());
  auto* bare = o->AddComponent<SimpleTextController>();
  Object* top = world.CreateObject("TopText", &o->transform());  // a holder without its text child
  bare->ShowText(1, "HELLO", SimpleTextController::TextPosition::Top);
  // No object for the bottom holder exists at all, whereas the top one exists but lacks its text.
  // Both cases must pass through ShowText and HideText.
  bare->ShowText(1, "HELLO", SimpleTextController::TextPosition::Bottom);
  bare->HideText();
  StepSeconds(0.5f);
  EXPECT_NEAR(Scale(top), 0.0f, 1e-4f);
}

TEST_F(ProgressBarTest, LevelProgressBarReadsTheTextsItHas) {
  Object* holder = world.CreateObject("Holder");
  // The parent is inactive while the object is built, so the component starts up only at
  // SetActive(true), when its children already exist. Activated earlier, it would find no texts.
  holder->SetActive(false);
  Object* o = world.CreateObject("LevelBar", &holder->transform());
  auto* lp = o->AddComponent<LevelProgressBar>();
  for (const char* name : {"A", "B"}) world.CreateObject(name, &o->transform())->AddComponent<eng::Text>();
  world.CreateObject("NoText", &o->transform());
  world.CreateObject("D", &o->transform())->AddComponent<eng::Text>();  // fourth child: not read
  holder->SetActive(true);
  // Only the first three children are looked at: A and B have a text, NoText has none, so two
  // entries remain.
  EXPECT_EQ(lp->lvText.size(), 2u);
  EXPECT_TRUE(lp->eventList().empty());

  Object* alt = world.CreateObject("Alt", &holder->transform());
  alt->SetActive(false);
  auto* listener = alt->AddComponent<LevelProgressBar>();
  // Has to be set before activation, because the bar decides on start-up whether to subscribe; the
  // ordinary bar above has an empty event list.
  listener->alternativeBar = true;
  alt->SetActive(true);
  EXPECT_EQ(listener->eventList().size(), 3u);
  // No expectation follows these events: the check is that the subscribed handlers run through on
  // a bar without any children.
  Events::PlayerWin(1);
  Events::RoundReset(0);
  Events::PlayerLost(1);
}

}  // namespace
