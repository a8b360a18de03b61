/*
 * Checks how interface elements open, close, fade, slide, scale and pulse, and which clock each
 * part follows. A UIAnimationItem passes one open or close call on to the animations it finds on
 * its element and the children; these play in real time, while the wait before a closed element is
 * hidden runs in game time. The tests change the global time scale and advance with StepSeconds,
 * which counts real seconds, so the two clocks drift apart. Most durations sit just before or just
 * after the 0.25 s animation or the 0.3 s wait.
 */
#include <gtest/gtest.h>

#include "fixtures/ui/FlowWorld.h"
#include "game/toolkit/HighLight.h"
#include "game/toolkit/TutorialHandArrow.h"
#include "game/toolkit/UIAnimationItem.h"
#include "game/toolkit/UIAnimations.h"
#include "platform/engine/Time.h"
#include "platform/render.h"

namespace {

using eng::Object;

// Counts the open and close calls it gets.
class CountingAnim : public eng::Component, public IUIAnimation {
 public:
  void OpenAnim(float d) override {
    ++opens;
    lastDuration = d;
  }
  void CloseAnim(float) override { ++closes; }
  int opens = 0, closes = 0;
  float lastDuration = 0;
};

class UIAnimationTest : public flowtest::FlowWorld {
 protected:
  // An element with a fade and a slide on itself and a counting animation on a hidden child.
  void SetUp() override {
    FlowWorld::SetUp();
    Object* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    element = world.CreateObject("Element", &canvas->transform());
    rect = element->AddComponent<eng::RectTransform>();
    group = element->AddComponent<eng::CanvasGroup>();
    element->AddComponent<eng::Image>();
    fade = element->AddComponent<UIFadeAnim>();
    slide = element->AddComponent<UIPositionAnim>();
    slide->openedPosition = {0, 0};
    slide->closedPosition = {0, -600};
    Object* child = world.CreateObject("Child", &element->transform());
    counter = child->AddComponent<CountingAnim>();
    // Hidden before the item is added, so the item has to search inactive children as well to find
    // this animation.
    child->SetActive(false);
    item = element->AddComponent<UIAnimationItem>();
  }

  Object* element = nullptr;
  eng::RectTransform* rect = nullptr;
  eng::CanvasGroup* group = nullptr;
  UIFadeAnim* fade = nullptr;
  UIPositionAnim* slide = nullptr;
  CountingAnim* counter = nullptr;
  UIAnimationItem* item = nullptr;
};

TEST_F(UIAnimationTest, OpeningTwiceRunsTheOpenAnimationsOnce) {
  item->OpenUIItem();
  item->OpenUIItem();
  EXPECT_EQ(counter->opens, 1) << "animations on hidden children are found too";
  // The item hands its own duration of 0.25 s to the animations.
  EXPECT_FLOAT_EQ(counter->lastDuration, 0.25f);
  // The fade, the slide and the counter on the hidden child.
  EXPECT_EQ(item->uiAnimations().size(), 3u);
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
  EXPECT_TRUE(group->interactable);
  EXPECT_NEAR(rect->anchoredPosition.y, 0.0f, 1e-3f);
}

TEST_F(UIAnimationTest, ClosingHidesTheElementAfterTheWaitOrLeavesItAtItsClosedState) {
  item->OpenUIItem();
  StepSeconds(0.4f);
  item->CloseUIItem(true);
  EXPECT_FALSE(group->interactable) << "a closing element stops taking input at once";
  // 0.28 s is just short of the 0.3 s wait, and the next 0.05 s passes it.
  StepSeconds(0.28f);
  EXPECT_TRUE(element->activeSelf());
  StepSeconds(0.05f);
  EXPECT_FALSE(element->activeSelf()) << "hidden 0.3 s after the close";
  EXPECT_FALSE(item->isShown);

  item->OpenUIItem();
  StepSeconds(0.4f);
  // Passing false plays the same closing animations but leaves the element active, so its end
  // state can be read.
  item->CloseUIItem(false);
  StepSeconds(0.5f);
  EXPECT_TRUE(element->activeSelf());
  EXPECT_FLOAT_EQ(group->alpha, 0.0f);
  EXPECT_NEAR(rect->anchoredPosition.y, -600.0f, 1e-3f);
  // One close from each half of the test.
  EXPECT_EQ(counter->closes, 2);
}

TEST_F(UIAnimationTest, AHiddenElementIsNotClosedAndStaysMarkedShown) {
  item->OpenUIItem();
  // Hides the element behind the item's back, so the item still counts it as shown.
  element->SetActive(false);
  item->CloseUIItem(true);
  EXPECT_TRUE(item->isShown);
  EXPECT_EQ(counter->closes, 0);
}

TEST_F(UIAnimationTest, AnOpenDuringACloseIsNotUndoneByTheClose) {
  item->OpenUIItem();
  StepSeconds(0.4f);
  item->CloseUIItem(true);
  StepSeconds(0.1f);
  item->OpenUIItem();
  // The hide was due 0.3 s after the close, which is 0.2 s into this wait. If reopening did not
  // cancel it, the element would vanish here.
  StepSeconds(0.6f);
  EXPECT_TRUE(element->activeSelf());
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
}

TEST_F(UIAnimationTest, FadesRunOnRealTimeWhileTheItemWaitsOnGameTime) {
  eng::Time::SetTimeScale(0.2f);
  item->OpenUIItem();
  // 0.27 real seconds are only 0.054 s of game time, so a fade on game time would be about a fifth
  // done.
  StepSeconds(0.27f);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f) << "the fade plays at normal speed in slow motion";
  item->CloseUIItem(true);
  StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(group->alpha, 0.0f);
  EXPECT_TRUE(element->activeSelf()) << "the 0.3 s wait is game time: 1.5 s at scale 0.2";
  // 1.6 real seconds since the close make 0.32 s of game time, just past the wait.
  StepSeconds(1.1f);
  EXPECT_FALSE(element->activeSelf());
}

TEST_F(UIAnimationTest, AnimationsReachTheirEndsWhileTimeStands) {
  eng::Time::SetTimeScale(0);
  item->OpenUIItem();
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
  EXPECT_NEAR(rect->anchoredPosition.y, 0.0f, 1e-3f);
  item->CloseUIItem(true);
  StepSeconds(1.0f);
  EXPECT_FLOAT_EQ(group->alpha, 0.0f);
  EXPECT_NEAR(rect->anchoredPosition.y, -600.0f, 1e-3f);
  EXPECT_TRUE(element->activeSelf()) << "hiding waits for game time to run again";
  // None of the wait has passed at scale 0, so the full 0.3 s still lies ahead.
  eng::Time::SetTimeScale(1);
  StepSeconds(0.35f);
  EXPECT_FALSE(element->activeSelf());
}

TEST_F(UIAnimationTest, TheIdleAnimationPausesWhileOpeningAndSlideCanStartIt) {
  auto* pulse = element->AddComponent<UIIdlePulse>();
  item->animation = pulse;
  // The slide turns the pulse back on when it ends; until then the two would both be animating the
  // element.
  slide->playAnimOnComplete = true;
  item->OpenUIItem();
  EXPECT_FALSE(pulse->Enabled());
  StepSeconds(0.35f);
  EXPECT_TRUE(pulse->Enabled());
  EXPECT_TRUE(eng::Tween::IsTweening(element)) << "the pulse runs";
  // A pulse can be stopped at any point of its swing, so disabling it has to put the scale back
  // and not just stop the tween.
  pulse->SetEnabled(false);
  EXPECT_EQ(element->transform().localScale(), eng::vec3(1)) << "stopping the pulse restores the scale";
}

TEST_F(UIAnimationTest, DelayedAppearanceUsesRealTime) {
  Object* canvas = world.CreateObject("C2");
  canvas->AddComponent<eng::Canvas>();
  Object* badge = world.CreateObject("Badge", &canvas->transform());
  auto* delayed = badge->AddComponent<UIOpenWithDelay>();
  delayed->openWithDelayTime = 0.5f;
  eng::Time::SetTimeScale(0);
  // The 99 is ignored: the badge appears between 0.45 and 0.55 s, as openWithDelayTime says.
  delayed->OpenAnim(99);
  EXPECT_FALSE(badge->activeSelf());
  StepSeconds(0.45f);
  EXPECT_FALSE(badge->activeSelf());
  StepSeconds(0.1f);
  EXPECT_TRUE(badge->activeSelf());

  // This variant takes its delay from the argument, so the appearance would be due after 0.2 s,
  // well inside the wait below.
  delayed->OpenAnimWithParam(0.2f);
  delayed->CloseAnim(0.25f);
  StepSeconds(0.5f);
  EXPECT_FALSE(badge->activeSelf()) << "a close cancels the pending appearance";
}

TEST_F(UIAnimationTest, ScalePopUpOpensAndCloses) {
  auto* pop = element->AddComponent<UIScaleAnim>();
  pop->OpenAnim(0.25f);
  // The scale drops to zero inside the call, so the element is not drawn at full size for a frame.
  EXPECT_EQ(element->transform().localScale(), eng::vec3(0));
  StepSeconds(0.3f);
  EXPECT_NEAR(element->transform().localScale().x, 1.0f, 1e-4f);
  pop->CloseAnim(0.25f);
  StepSeconds(0.3f);
  EXPECT_NEAR(element->transform().localScale().x, 0.0f, 1e-4f);
}

TEST_F(UIAnimationTest, TutorialHandFadesOnRealTime) {
  Object* hand = world.CreateObject("Hand", element->transform().parent());
  auto* handGroup = hand->AddComponent<eng::CanvasGroup>();
  handGroup->alpha = 0;
  auto* arrow = hand->AddComponent<TutorialHandArrow>();
  EXPECT_EQ(TutorialHandArrow::Instance.Get(), arrow);
  // With game time stopped, the fades can finish only on real time.
  eng::Time::SetTimeScale(0);
  arrow->Show();
  StepSeconds(0.27f);
  EXPECT_FLOAT_EQ(handGroup->alpha, 1.0f);
  arrow->Hide();
  StepSeconds(0.27f);
  EXPECT_FLOAT_EQ(handGroup->alpha, 0.0f);
}

TEST_F(UIAnimationTest, DisablingAHighlightMidPulseRestoresScaleAndGlow) {
  Object* prop = world.CreateObject("Prop");
  auto* renderer = prop->AddComponent<eng::MeshRenderer>();
  renderer->SetSharedMaterial(std::make_shared<eng::Material>());
  // Kept to tell the shared material from the prop's own copy, which the highlight changes.
  auto shared = renderer->sharedMaterial();
  // The highlight is added while the prop is hidden, so it comes to life when the prop is shown
  // again.
  prop->SetActive(false);
  prop->AddComponent<HighLight>();
  prop->SetActive(true);
  int opacity = eng::PropertyId("_Opacity");
  StepSeconds(0.2f);
  EXPECT_GT(prop->transform().localScale().x, 1.05f);
  EXPECT_GT(renderer->material().GetFloat(opacity), 0.1f);
  EXPECT_FLOAT_EQ(shared->GetFloat(opacity), 0.0f) << "the glow changes the prop's own material only";
  prop->SetActive(false);
  EXPECT_EQ(prop->transform().localScale(), eng::vec3(1));
  // The glow is reset on the prop's own material, or it would come back half lit the next time it
  // is shown.
  EXPECT_FLOAT_EQ(renderer->material().GetFloat(opacity), 0.0f);
  StepSeconds(0.3f);
  EXPECT_EQ(prop->transform().localScale(), eng::vec3(1)) << "nothing keeps pulsing while hidden";
}

}  // namespace
