/*
 * Drives the answer panel prefab through showing, answering and hiding, and reads back its alpha,
 * button scales and answer flags. Most answers arrive as taps at a button's screen centre, so they
 * pass through the UI's input path; the timeline and bad-index cases call ButtonCheck directly.
 * Enabling the root clears the answer and takes the right index from GameLoop's gender, so a case
 * that wants another index writes it after that.
 */
#include "game/story/choices/QuestionButtons.h"

#include <gtest/gtest.h>

#include <string>

#include "game/core/FlowRegistration.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "game/toolkit/UIAnimationItem.h"
#include "platform/audio.h"
#include "platform/engine/Object.h"
#include "platform/ui.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

// The shipped answer panel, live in a headless world, answered by real taps.
class QuestionButtonsTest : public CoreFixture {
 protected:
  void SetUp() override {
    // The component types have to be registered before the prefab is instantiated, since its
    // content refers to them.
    eng::RegisterAudioComponents();
    RegisterFlowComponents();
    RegisterToolkitComponents();
    RegisterStoryComponents();
    // The static may still point to a panel from an earlier test; cleared, it can only be set by
    // the one loaded here.
    QuestionButtons::Instance.Reset();
    eng::ContentResult made = eng::Content::InstantiateFile(world, "Prefabs/UI/QuestionButtons");
    ASSERT_TRUE(made.errors.empty()) << made.errors.front();
    root = made.root();
    question = root->GetComponent<QuestionButtons>();
    ASSERT_NE(question, nullptr);
    Step();
  }
  eng::Object* Button(int i) { return &question->buttonsParent->transform().Child(i)->object(); }
  float Alpha() { return root->GetComponent<eng::CanvasGroup>()->alpha; }
  float ScaleOf(int i) { return Button(i)->transform().localScale().x; }
  // The three frames after the tap give the press and release time to be handled before the caller
  // checks. A failed assertion leaves only this helper, not the test that called it.
  void Tap(eng::Object* widget) {
    eng::vec2 center;
    ASSERT_TRUE(eng::Ui::ScreenCenterOf(*widget, center)) << widget->name();
    pointer.Tap(0, center);
    Step(3);
  }

  eng::Object* root = nullptr;
  QuestionButtons* question = nullptr;
};

TEST_F(QuestionButtonsTest, ShowFadesThePanelInAndHideTakesItAway) {
  EXPECT_EQ(QuestionButtons::Instance.Get(), question);
  eng::Object* panel = &root->transform().Child(0)->object();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(question->buttonsParent->transform().ChildCount(), 3);

  // Something else on screen that the question replaces: closed, but its object stays on.
  eng::Object* other = world.CreateObject("Hint", &root->transform());
  other->AddComponent<eng::RectTransform>();
  auto* item = other->AddComponent<UIAnimationItem>();
  item->isShown = true;
  question->hideOnEnableItem = item;

  question->Show();
  EXPECT_TRUE(panel->activeSelf());
  // Sampled in mid-fade: at 0.1 s the alpha is strictly between its ends, and by 0.35 s it is
  // full.
  StepSeconds(0.1f);
  EXPECT_GT(Alpha(), 0.1f);
  EXPECT_LT(Alpha(), 0.9f);
  StepSeconds(0.25f);
  EXPECT_FLOAT_EQ(Alpha(), 1);
  EXPECT_FALSE(item->isShown);
  EXPECT_TRUE(other->activeSelf());

  question->Hide();
  // The panel goes off at once, while the group's alpha still takes its time to reach 0.
  EXPECT_FALSE(panel->activeSelf());
  StepSeconds(0.35f);
  EXPECT_FLOAT_EQ(Alpha(), 0);
}

TEST_F(QuestionButtonsTest, ATappedButtonIsTheAnswerAndOnlyTheRightIndexIsCorrect) {
  struct Case {
    int correct, pressed;
    bool isCorrect;
  } cases[] = {{0, 0, true}, {1, 1, true}, {2, 2, true}, {0, 1, false}, {1, 2, false}, {2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("right " + std::to_string(c.correct) + ", pressed " + std::to_string(c.pressed));
    // An answer locks the buttons that were not pressed, so without this the next round's tap
    // could land on a dead button.
    for (int i = 0; i < 3; ++i) Button(i)->GetComponent<eng::Button>()->interactable = true;
    root->SetActive(false);
    root->SetActive(true);  // enabled again: unanswered
    EXPECT_FALSE(question->isAnswered);
    // Must come after the root is enabled again, because enabling writes correctAnswer from the
    // gender and would overwrite it.
    question->correctAnswer = c.correct;
    question->Show();
    StepSeconds(0.3f);

    Tap(Button(c.pressed));
    EXPECT_TRUE(question->isAnswered);
    EXPECT_EQ(question->isAnswerCorrect, c.isCorrect);
    // A second try on another button is refused: the first answer stands.
    const int other = (c.pressed + 1) % 3;
    Tap(Button(other));
    EXPECT_EQ(question->isAnswerCorrect, c.isCorrect);
    question->Hide();
    // Longer than the pressed button's 1 s animation, so the next round starts with the scales at
    // rest.
    StepSeconds(1.3f);
  }
}

// The scan decides the sex in an earlier level, before these buttons exist; an ultrasound switched on
// after them still has the last word.
TEST_F(QuestionButtonsTest, TheRightAnswerIsTheSexDecidedBeforeOrTheUltrasoundsAfter) {
  GameLoop::Gender = EGenderState::Strange;
  // The gender is read on enabling, so the root is switched off and on to pick up Strange, which
  // is index 2.
  root->SetActive(false);
  root->SetActive(true);
  EXPECT_EQ(question->correctAnswer, 2);
  question->correctAnswer = 0;  // what an ultrasound enabled now writes
  question->Show();
  StepSeconds(0.3f);
  Tap(Button(0));
  EXPECT_TRUE(question->isAnswerCorrect);
}

TEST_F(QuestionButtonsTest, ThePressedButtonPopsAndSettlesWhileTheOthersShrinkAndLock) {
  question->correctAnswer = 1;
  question->Show();
  StepSeconds(0.3f);
  // Called directly, because Tap would step three frames and shift the moments sampled below.
  question->ButtonCheck(1);
  // Timeline: up to 1.2 in 0.25 s, held 0.5 s, back to 1 in 0.25 s; the others go to 0.85 in 0.25 s.
  StepSeconds(0.25f);
  EXPECT_NEAR(ScaleOf(1), 1.2f, 0.01f);
  EXPECT_NEAR(ScaleOf(0), 0.85f, 0.01f);
  EXPECT_NEAR(ScaleOf(2), 0.85f, 0.01f);
  // Now 0.70 s in, just before the hold ends at 0.75 s; the next sample, at 1.05 s, falls just
  // after the return ends at 1 s.
  StepSeconds(0.45f);
  EXPECT_NEAR(ScaleOf(1), 1.2f, 0.01f) << "still held";
  StepSeconds(0.35f);
  EXPECT_NEAR(ScaleOf(1), 1.0f, 0.01f);
  EXPECT_TRUE(Button(1)->GetComponent<eng::Button>()->interactable);
  EXPECT_FALSE(Button(0)->GetComponent<eng::Button>()->interactable);
  EXPECT_FALSE(Button(2)->GetComponent<eng::Button>()->interactable);
}

TEST_F(QuestionButtonsTest, AnAnswerIndexWithoutAButtonIsLoggedAndIgnored) {
  question->Show();
  // The nearest indexes outside the three buttons, one on each side of 0 to 2.
  for (int bad : {-1, 3}) {
    question->ButtonCheck(bad);
    EXPECT_FALSE(question->isAnswered) << bad;
  }
  bool named = false;
  for (const std::string& line : logLines) named = named || line.find("answer 3 pressed") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace cradle::test
