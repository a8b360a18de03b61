/*
 * Checks the scripts that play levels unattended, from JSON text to real touches.
 * PlaythroughScript turns the text into steps or an error that names the place; PlaythroughRunner
 * carries the steps out on a live level, moving the pointer and running frames, and reports
 * success, the failed step and a message. Most runner tests load fixture content, wait for the
 * level to go live and then run a short script on it. The prompt tests put the rating prompt in
 * the way, and the last test plays the whole shipped level list.
 */
#include "game/core/Playthrough.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/activities/ActivityRegistration.h"
#include "game/core/FlowRegistration.h"
#include "game/core/RatingRequester.h"
#include "game/rewards/RewardsRegistration.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

// Each message carries the file name and a slash-separated path to the offending value, with array
// positions counted from 0. The check looks for a part of the message, so the table pins the place
// and the start of the reason and leaves the rest of the wording free.
TEST(PlaythroughScriptParse, BadScriptsNameTheFileAndThePlace) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"([1])", "f.json: /: expected"},
      {R"({"steps": []})", "f.json: /template: expected"},
      {R"({"template": "A"})", "f.json: /steps: expected an array"},
      {R"({"template": "A", "steps": [{"jump": 1}]})", "f.json: /steps/0/jump: unknown step kind"},
      {R"({"template": "A", "steps": [{"wait": 1}, {}]})", "f.json: /steps/1: no step kind"},
      {R"({"template": "A", "steps": [{"until": "Sunrise"}]})", "f.json: /steps/0/until: expected a condition"},
      {R"({"template": "A", "steps": [{"tap": {"object": 3}}]})", "f.json: /steps/0/tap/object: expected a string"},
      {R"({"template": "A", "steps": [{"tap": {"point": [1]}}]})", "f.json: /steps/0/tap/point: expected [x, y]"},
      {R"({"template": "A", "steps": [{"tap": {"pick": true}}]})", "f.json: /steps/0/tap/pick: expected a string"},
      {R"({"template": "A", "steps": [{"tap": {"ui": "B"}, "timeout": 3}]})", "/steps/0/timeout: only an until"},
      {R"({"template": "A", "steps": [{"wait": -1}]})", "/steps/0/wait: expected seconds"},
      {R"({"template": "A", "steps": [{"wait": 1, "tap": {"ui": "B"}}]})", "/steps/0: more than one step kind"},
      {R"({"template": "A", "steps": [{"drag": {"to": {"ui": "B"}, "speed": 2}}]})", "/steps/0/drag/speed: unknown"},
      {R"({"template": "A", "steps": [{"release": {}, "finger": 12}]})", "/steps/0/finger: expected a finger"},
      {R"({"template": "A", "steps": [], "replay": {"wait": 1}})", "f.json: /replay: expected an array of steps"},
      {R"({"template": "A", "steps": [], "replay": [{"wait": 1}, {"tap": 2}]})", "f.json: /replay/1/tap: expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Fresh for each case, so an error left over from one cannot satisfy the next.
    PlaythroughScript script;
    std::string error;
    EXPECT_FALSE(PlaythroughScript::Parse(eng::Json::parse(c.json), "f.json", script, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST(PlaythroughScriptParse, AGoodScriptKeepsEveryStepInOrder) {
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Parse(eng::Json::parse(R"({"template": "PregnancyTest", "steps": [
      {"wait": 1.2}, {"press": {"object": "Stick"}, "finger": 1},
      {"drag": {"to": {"point": [621, 400]}, "seconds": 0.8}, "finger": 1},
      {"until": "IsLevelPlayable == false", "timeout": 30}, {"release": {}, "finger": 1},
      {"hold": {"ui": "Button"}, "seconds": 0.5}, {"tap": {"ui": "NextButton"}, "optional": true}]})"),
                                       "p.json", script, error))
      << error;
  EXPECT_EQ(script.templateName, "PregnancyTest");
  ASSERT_EQ(script.steps.size(), 7u);
  std::vector<std::string> described;
  for (const auto& s : script.steps) described.push_back(s.Describe());
  // Describe() gives the text that later appears in failure messages. It leaves out the finger,
  // the timeout and the optional mark, which is why those three are checked as fields below.
  EXPECT_EQ(described, (std::vector<std::string>{"wait 1.2 s", "press object Stick", "drag to point (621, 400) over 0.8 s",
                                                  "until IsLevelPlayable == false", "release",
                                                  "hold ui Button for 0.5 s", "tap ui NextButton"}));
  EXPECT_EQ(script.steps[1].finger, 1);
  EXPECT_EQ(script.steps[3].timeout, 30.0f);
  EXPECT_TRUE(script.steps[6].optional);
  EXPECT_TRUE(script.replay.empty()) << "no replay: later plays use the steps again";

  // Parses into the script that still holds seven steps. The result must replace them rather than
  // add to them, or steps[0] would still be the wait.
  ASSERT_TRUE(PlaythroughScript::Parse(eng::Json::parse(R"({"template": "A", "steps": [{"until": "FailShown"}],
      "replay": [{"until": "SuccessShown"}, {"tap": {"ui": "NoThanksButton"}}]})"),
                                       "r.json", script, error))
      << error;
  ASSERT_EQ(script.replay.size(), 2u);
  EXPECT_EQ(script.steps[0].Describe(), "until FailShown");
  EXPECT_EQ(script.replay[1].Describe(), "tap ui NoThanksButton");
}

// Base for the runner tests. Its constructor registers the component types before any content is
// loaded, since scenes and prefabs are built from them. The usual order in a test is UseContent,
// LoadSceneNow, WaitForLive, and only then a runner.
class PlaythroughTest : public CoreFixture {
 protected:
  PlaythroughTest() {
    eng::RegisterPhysicsComponents();
    eng::RegisterRenderComponents();
    eng::RegisterAnimationComponents();
    eng::RegisterParticleComponents();
    RegisterToolkitComponents();
    RegisterFlowComponents();
    RegisterActivityComponents();
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a parse
  // error the test is marked as failed but carries on with whatever was parsed.
  PlaythroughScript Script(const char* json) {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Parse(eng::Json::parse(json), "test.json", script, error)) << error;
    return script;
  }
  // Runs frames until a level is live and visible, or gives up and returns null. The result of
  // StepUntil is dropped on purpose, since the second lookup tells the caller the same thing.
  LevelBase* WaitForLive() {
    StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 3);
    return world.FindComponent<LevelBase>();
  }
  // A 200 x 200 button at `position` (reference pixels from the screen's middle) on an interface over the level.
  eng::Button* AddButton(const char* name, eng::vec2 position) {
    // The first button creates the canvas and later ones share it, so all of them lie on the same
    // layer. The sort order of 50 lifts that layer over canvases with a lower one.
    if (!buttonCanvas) {
      buttonCanvas = world.CreateObject("ButtonCanvas");
      buttonCanvas->AddComponent<eng::Canvas>()->sortOrder = 50;
    }
    eng::Object* o = world.CreateObject(name, &buttonCanvas->transform());
    auto* rect = o->AddComponent<eng::RectTransform>();
    rect->anchoredPosition = position;
    rect->sizeDelta = eng::vec2(200, 200);
    o->AddComponent<eng::Image>();
    return o->AddComponent<eng::Button>();
  }
  // Null until the first call of AddButton.
  eng::Object* buttonCanvas = nullptr;
};

// Steps count from 0, so the second one is step 1 in both failedStep and the message. Its timeout
// must be shorter than the time the level takes to end by itself, or LevelKilled would come true
// and the run would succeed.
TEST_F(PlaythroughTest, ATimedOutStepFailsWithItsIndexAndWhatItWaitedFor) {
  UseContent("single");
  ASSERT_TRUE(world.LoadSceneNow(1));
  LevelBase* level = WaitForLive();
  ASSERT_NE(level, nullptr);
  PlaythroughRunner runner(world, pointer);
  auto result = runner.Run(Script(R"({"template": "S0_Timed", "steps": [
      {"until": "IsLevelPlayable", "timeout": 2}, {"until": "LevelKilled", "timeout": 0.5}]})"),
                           level);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedStep, 1);
  EXPECT_EQ(result.message, "step 1 (until LevelKilled): timed out after 0.5 s");
}

// An object and a widget are looked up in different ways and fail with different messages, so a
// script's author can tell which kind of name was wrong. Marking the same widget step optional
// turns the missing target into a skipped step, and the run still counts as ok.
TEST_F(PlaythroughTest, MissingTargetsFailUnlessOptional) {
  UseContent("single");
  ASSERT_TRUE(world.LoadSceneNow(1));
  LevelBase* level = WaitForLive();
  PlaythroughRunner runner(world, pointer);
  auto missing = runner.Run(Script(R"({"template": "S0_Timed", "steps": [{"tap": {"object": "Nope"}}]})"), level);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("step 0 (tap object Nope): no active object \"Nope\""), std::string::npos)
      << missing.message;
  auto widget = runner.Run(Script(R"({"template": "S0_Timed", "steps": [{"tap": {"ui": "NextButton"}}]})"), level);
  EXPECT_NE(widget.message.find("no active widget named \"NextButton\""), std::string::npos) << widget.message;
  auto optional = runner.Run(
      Script(R"({"template": "S0_Timed", "steps": [{"tap": {"ui": "NextButton"}, "optional": true}]})"), level);
  EXPECT_TRUE(optional.ok) << optional.message;
}

// A pick target is chosen by a level module when the step runs: a script can tap whichever button is
// the wrong answer today, whatever the run's seed made right.
TEST_F(PlaythroughTest, APickTargetIsChosenWhenTheStepRuns) {
  UseContent("single");
  ASSERT_TRUE(world.LoadSceneNow(1));
  LevelBase* level = WaitForLive();
  ASSERT_NE(level, nullptr);
  eng::Button* buttons[2] = {AddButton("Left", eng::vec2(-300, 0)), AddButton("Right", eng::vec2(300, 0))};
  Step();
  // The picker captures this by reference, so changing it between two runs changes the target
  // without parsing the script again.
  int chosen = 1;
  PlaythroughRunner::AddTargetPicker("TestChosenButton",
                                     [&](LevelBase*) { return &buttons[chosen]->object(); });
  PlaythroughRunner runner(world, pointer);
  // The script is parsed once, while chosen is 1, and run twice. Had the target been fixed at
  // parsing, the right button would have two clicks and the left none instead of one each.
  const PlaythroughScript tap = Script(R"({"template": "S0_Timed", "steps": [{"tap": {"pick": "TestChosenButton"}}]})");
  EXPECT_TRUE(runner.Run(tap, level).ok);
  chosen = 0;
  EXPECT_TRUE(runner.Run(tap, level).ok);
  // Gives the last touch a few frames to arrive as a click before the counts are read.
  Step(3);
  EXPECT_EQ(buttons[0]->ClickCount(), 1);
  EXPECT_EQ(buttons[1]->ClickCount(), 1);

  auto unknown = runner.Run(Script(R"({"template": "S0_Timed", "steps": [{"tap": {"pick": "NoSuchPick"}}]})"), level);
  EXPECT_NE(unknown.message.find("step 0 (tap pick NoSuchPick): no picker named \"NoSuchPick\""), std::string::npos)
      << unknown.message;
  // A picker that exists but returns null is reported differently from a name that was never
  // registered.
  PlaythroughRunner::AddTargetPicker("TestNothing", [](LevelBase*) { return nullptr; });
  auto nothing = runner.Run(Script(R"({"template": "S0_Timed", "steps": [{"tap": {"pick": "TestNothing"}}]})"), level);
  EXPECT_NE(nothing.message.find("found no active object"), std::string::npos) << nothing.message;
}

// A finger can only touch the screen: a target outside it is waited for while it slides in (a camera
// flying in from the level before), and one that never comes into view is not tapped.
TEST_F(PlaythroughTest, ATargetOffTheScreenIsTappedOnceItComesIntoView) {
  UseContent("single");
  ASSERT_TRUE(world.LoadSceneNow(1));
  // A handle, not a pointer: the fixture's timed level may end while the runner plays.
  eng::Ref<LevelBase> level(WaitForLive());
  ASSERT_TRUE(level);
  eng::Button* button = AddButton("Sliding", eng::vec2(0, 0));
  auto* rect = button->object().GetComponent<eng::RectTransform>();
  float speed = 0;  // reference pixels a frame
  // Moves the button once at the end of each frame and stops it at the middle of the screen. It
  // reads speed by reference, so the test can start and stop the slide by changing that variable;
  // at 0 the button stays where it was put.
  const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    rect->anchoredPosition.x = std::min(0.0f, rect->anchoredPosition.x + speed);
  });
  PlaythroughRunner runner(world, pointer);
  const PlaythroughScript tap = Script(R"({"template": "S0_Timed", "steps": [{"tap": {"ui": "Sliding"}}]})");

  rect->anchoredPosition = eng::vec2(-2400, 0);  // its centre far left of the screen, in view after 45 frames
  speed = 40;
  // This frame already moves the button from -2400 to -2360. Of the 45 frames it needs to reach
  // -600 and be in view, 44 are left for the runner, which is the lower limit checked below.
  Step();
  auto slid = runner.Run(tap, level.Get());
  EXPECT_TRUE(slid.ok) << slid.message;
  Step(3);
  EXPECT_EQ(button->ClickCount(), 1);
  EXPECT_GE(slid.frames, 44) << "tapped before the widget was in view";

  rect->anchoredPosition = eng::vec2(-2400, 0);
  speed = 0;  // stays out
  Step();
  auto never = runner.Run(tap, level.Get());
  EXPECT_FALSE(never.ok);
  EXPECT_NE(never.message.find("step 0 (tap ui Sliding): ui Sliding is off the screen, at ("), std::string::npos)
      << never.message;
  // The optional step passes although its target exists but stays outside the screen. The click
  // count must remain at 1, because being optional allows a step to be skipped, not to touch a
  // point outside the screen.
  auto optional = runner.Run(Script(R"({"template": "S0_Timed", "steps": [{"tap": {"ui": "Sliding"}, "optional": true}]})"),
                             level.Get());
  EXPECT_TRUE(optional.ok) << optional.message;
  Step(3);
  EXPECT_EQ(button->ClickCount(), 1) << "a widget off the screen was tapped";
  // The hook refers to local variables of this test, while the world belongs to the fixture and
  // outlives them, so it has to be removed before the test returns.
  world.RemoveStageHook(hook);
}

TEST_F(PlaythroughTest, ConditionsCanBeCheckedByNameOutsideAScript) {
  UseContent("single");
  ASSERT_TRUE(world.LoadSceneNow(1));
  LevelBase* level = WaitForLive();
  ASSERT_NE(level, nullptr);
  // An unknown condition name counts as false rather than as an error here.
  EXPECT_FALSE(PlaythroughRunner::CheckCondition("NoSuchCondition", level));
  EXPECT_FALSE(PlaythroughRunner::CheckCondition("LevelKilled", level));
  EXPECT_TRUE(PlaythroughRunner::CheckCondition("LevelKilled", nullptr));  // a level that is gone counts as killed
  // Conditions may be checked with a null level, as the line before shows for LevelKilled, so an
  // added one has to test the pointer before using it.
  PlaythroughRunner::AddCondition("TestLevelNumberIsOne", [](LevelBase* l) { return l && l->level == 1; });
  EXPECT_EQ(PlaythroughRunner::CheckCondition("TestLevelNumberIsOne", level), level->level == 1);
  StepUntil([] { return LevelBase::IsLevelPlayable; }, 3);
  // Compared with the static itself instead of a fixed true, so the check holds whether or not the
  // level became playable in time. The form with "== false" must always give the opposite answer.
  EXPECT_EQ(PlaythroughRunner::CheckCondition("IsLevelPlayable", level), LevelBase::IsLevelPlayable);
  EXPECT_NE(PlaythroughRunner::CheckCondition("IsLevelPlayable == false", level), LevelBase::IsLevelPlayable);
}

TEST_F(PlaythroughTest, AScriptWinsAFixtureLevelThroughRealTouches) {
  UseContent("cutscene");
  ASSERT_TRUE(world.LoadSceneNow(1));
  LevelBase* level = WaitForLive();
  PlaythroughRunner runner(world, pointer);
  auto result = runner.Run(Script(R"({"template": "L0_P0", "steps": [
      {"until": "IsLevelPlayable", "timeout": 2}, {"tap": {"point": [621, 1344]}},
      {"until": "LevelKilled", "timeout": 2}]})"),
                           level);
  EXPECT_TRUE(result.ok) << result.message;
  // The list moves from index 0 to 1 after the win, and the pay is that of level 1: 1 x 150 + 300
  // = 450.
  EXPECT_EQ(GameLoop::CurrentLevel, 1);
  EXPECT_EQ(GameLoop::CurrentCoin(), 450);
}

// The shipped rating prompt, opened over the fixture level the way the sequencer opens it on its level.
class PlaythroughPromptTest : public PlaythroughTest {
 protected:
  // Returns the live level with the prompt already open over it. The order matters: the level must
  // be live first, the prompt needs one frame to start, and only then does Request() find it.
  LevelBase* LoadLevelWithOpenPrompt() {
    UseContent("cutscene");
    EXPECT_TRUE(world.LoadSceneNow(1));
    LevelBase* level = WaitForLive();
    // The prompt's prefab lies in the shipped assets, so the resource root points there just for
    // this call. It is set back to the fixture's folder straight away, because the level list goes
    // on loading from it.
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    prompt = eng::Content::InstantiateFile(world, "Prefabs/UI/RatingPrompt").root();
    eng::Resources::SetRoot(std::string(CRADLE_FIXTURES_DIR) + "/levels/cutscene");
    Step();  // the prompt publishes itself at its start
    EXPECT_TRUE(RatingRequester::Request());
    EXPECT_TRUE(PromptShown());
    return level;
  }
  // Open and taking touches; a closing prompt turns its touches off at once and fades out after.
  bool PromptShown() const {
    // Being active is not enough: a prompt that has been dismissed stays active while it fades,
    // but no longer takes touches. Without a prompt the answer is false.
    eng::CanvasGroup* popup = prompt ? prompt->GetComponent<RatingRequester>()->Popup() : nullptr;
    return popup && popup->object().activeInHierarchy() && popup->interactable;
  }
  // Set when a test instantiates the prompt; the hierarchy paths used in the tests start from this
  // root.
  eng::Object* prompt = nullptr;
};

// Before a step that uses the pointer, the runner closes an open prompt by itself and counts it in
// promptsDismissed. If the step is itself a tap on the prompt's dismiss button, the runner leaves
// the closing to the script, so the last two cases expect 0. In all three the later tap must still
// reach the level and win it.
TEST_F(PlaythroughPromptTest, TheRunnerClosesAnOpenPromptBeforeAPointerStepWhateverTheScriptKnows) {
  struct Case {
    const char* what;
    const char* steps;
    int dismissedByRunner;
  } cases[] = {
      {"a script that never heard of the prompt",
       R"([{"until": "IsLevelPlayable", "timeout": 2}, {"tap": {"point": [621, 1000]}},
           {"until": "LevelKilled", "timeout": 2}])",
       1},
      {"a script that closes the prompt itself",
       R"([{"until": "IsLevelPlayable", "timeout": 2}, {"tap": {"ui": "NotNowButton"}},
           {"wait": 0.5}, {"tap": {"point": [621, 1000]}}, {"until": "LevelKilled", "timeout": 2}])",
       0},
      {"the older optional step stays harmless",
       R"([{"until": "IsLevelPlayable", "timeout": 2}, {"wait": 0.3}, {"tap": {"ui": "NotNowButton"}, "optional": true},
           {"tap": {"point": [621, 1000]}}, {"until": "LevelKilled", "timeout": 2}])",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left in the statics; each case expects the level index to go
    // from 0 to 1.
    ResetProcessState();
    LevelBase* level = LoadLevelWithOpenPrompt();
    ASSERT_NE(level, nullptr);
    PlaythroughRunner runner(world, pointer);
    std::string json = std::string(R"({"template": "L0_P0", "steps": )") + c.steps + "}";
    auto result = runner.Run(Script(json.c_str()), level);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.promptsDismissed, c.dismissedByRunner);
    EXPECT_FALSE(PromptShown());
    EXPECT_EQ(GameLoop::CurrentLevel, 1) << "the level's own tap still counted";
  }
}

// Here the prompt is opened only after the finger is down, so the helper that opens it at once is
// not used. The runner must not tap it away in the middle of a drag, and has to catch up at the
// first pointer step after the release.
TEST_F(PlaythroughPromptTest, APromptThatOpensWhileAFingerIsHeldWaitsForTheRelease) {
  UseContent("cutscene");
  ASSERT_TRUE(world.LoadSceneNow(1));
  LevelBase* level = WaitForLive();
  ASSERT_NE(level, nullptr);
  eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
  prompt = eng::Content::InstantiateFile(world, "Prefabs/UI/RatingPrompt").root();
  eng::Resources::SetRoot(std::string(CRADLE_FIXTURES_DIR) + "/levels/cutscene");
  PlaythroughRunner runner(world, pointer);
  // The script ends without a release. The finger stays down on the shared pointer, and the next
  // run continues the same touch. Its frames also give the prompt time to start before Request()
  // is called.
  auto pressed = runner.Run(Script(R"({"template": "L0_P0", "steps": [
      {"until": "IsLevelPlayable", "timeout": 2}, {"press": {"point": [100, 100]}}]})"),
                            level);
  ASSERT_TRUE(pressed.ok) << pressed.message;
  ASSERT_TRUE(RatingRequester::Request());
  auto held = runner.Run(Script(R"({"template": "L0_P0", "steps": [
      {"drag": {"to": {"point": [200, 200]}, "seconds": 0.2}}, {"moveTo": {"point": [250, 250]}}]})"),
                         level);
  EXPECT_TRUE(held.ok) << held.message;
  EXPECT_EQ(held.promptsDismissed, 0) << "a tap would have cut the drag short";
  EXPECT_TRUE(PromptShown());
  // The first release lifts the finger but does not yet dismiss anything that must be counted
  // twice: the moveTo after it is the step before which the prompt can be closed, and the total is
  // exactly one.
  auto released = runner.Run(Script(R"({"template": "L0_P0", "steps": [
      {"release": {}}, {"moveTo": {"point": [300, 300]}}, {"release": {}}]})"),
                             level);
  EXPECT_TRUE(released.ok) << released.message;
  EXPECT_EQ(released.promptsDismissed, 1);
  EXPECT_FALSE(PromptShown());
}

TEST_F(PlaythroughPromptTest, APromptThatDoesNotCloseFailsTheStepItCovers) {
  LevelBase* level = LoadLevelWithOpenPrompt();
  ASSERT_NE(level, nullptr);
  // A widget that looks like a dismiss button but does nothing when tapped.
  eng::Object* stuck = world.CreateObject("StuckButton", &prompt->Find("Popup")->transform());
  auto* rect = stuck->AddComponent<eng::RectTransform>();
  // With both anchors on one point the widget keeps its own size of 200 x 100 instead of
  // stretching with the popup.
  rect->anchorMin = rect->anchorMax = eng::vec2(0.5f, 0.1f);
  rect->sizeDelta = eng::vec2(200, 100);
  // Adds a name to the buttons the runner may tap to close a prompt. The real NotNowButton is
  // switched off next, which leaves only the one that does nothing.
  PlaythroughRunner::AddPromptDismisser("StuckButton");
  prompt->Find("Popup/RateUs/NotNowButton")->SetActive(false);
  PlaythroughRunner runner(world, pointer);
  auto result = runner.Run(Script(R"({"template": "L0_P0", "steps": [
      {"wait": 0.2}, {"tap": {"point": [621, 1000]}}]})"),
                           level);
  EXPECT_FALSE(result.ok);
  // The wait at step 0 passes with the prompt open, because it does not touch the screen. The tap
  // at step 1 is the one the prompt covers, so it takes the failure, and the message names the
  // button that was tried.
  EXPECT_EQ(result.failedStep, 1);
  EXPECT_NE(result.message.find("\"StuckButton\" was tapped but the prompt stayed open"), std::string::npos)
      << result.message;
}

// Plays the real scene from the first level to the last with the scripts in tests/playthrough. A
// level that is added, moved or paid differently changes the expected list, so the list has to be
// updated together with the content.
TEST_F(PlaythroughTest, TheShippedLevelsPlayThroughInOrder) {
  // The shipped scene carries the rewards screens; the VIP level is unlocked by an advertisement that pays.
  eng::RegisterAnimationComponents();
  eng::RegisterParticleComponents();
  RegisterToolkitComponents();
  // The fixture's constructor does not register the rewards and story components, which the
  // shipped scene needs before it is loaded.
  RegisterRewardsComponents();
  RegisterStoryComponents();
  // Stands in for a rewarded advertisement that is watched to the end. It reports the reward first
  // and the close second, both before it returns, so no frames are spent waiting.
  GameLoop::SetRewardedAdProvider([](const std::string&, std::function<void(bool)> onClose,
                                     std::function<void(bool)> onReward) {
    onReward(true);
    onClose(true);
  });
  eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
  eng::Content::InstallSceneBuilder(world);
  ASSERT_TRUE(world.LoadSceneNow(1));
  std::vector<std::string> errors;
  auto scripts = PlaythroughScript::LoadFolder(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough", errors);
  // The front element is only read when the check fails, which is exactly when the list is not
  // empty.
  EXPECT_TRUE(errors.empty()) << errors.front();
  PlaythroughRunner runner(world, pointer);
  // One entry per level played: its number, template, outcome and the coin balance afterwards come
  // first. Winning level 3 adds 3 x 150 + 300 = 750, from 1450 to 2200, while VipGifts adds its
  // own 1000. A cutscene leaves the balance alone and shares its number with the level that
  // follows.
  std::vector<std::string> lines;
  bool all = runner.PlayLevelList(scripts, [&](const PlayedLevel& p) {
    lines.push_back(p.Line());
    // An empty message means the level went through. Checking it here, level by level, ties a
    // failure to its own line instead of only to the long comparison at the end.
    EXPECT_TRUE(p.message.empty()) << p.Line() << ": " << p.message;
  });
  EXPECT_TRUE(all);
  // The gate in front of the VIP level carries its offer: it pays nothing and counts no progress (the
  // VIP level shows the gate's number), and the VIP level then pays its own reward instead of the level
  // formula.
  EXPECT_EQ(lines, (std::vector<std::string>{
                     "level 1 PregnancyTest won 450 1",
                     "level 2 LevelPregnancyCutscene cutscene 450 1",
                     "level 2 VipGifts won 1450 1",
                     "level 3 Level1 won 2200 1",
                     "level 4 Level2 won 3100 1",
                     "level 5 Level3 won 4150 1",
                     "level 6 Level4 won 5350 1",
                     "level 7 Level5 won 6700 1",
                     "level 8 Level6 won 8200 1",
                     "level 9 Level7 won 9850 1",
                     "level 10 Level8 won 11650 1",
                     "level 11 Level9 won 13600 1",
                     "level 12 SLevelVIPGenderRevealCutScene cutscene 13600 1",
                     "level 12 SLevelVIPGenderReveal won 14600 1",
                     "level 13 DrawPainting won 16850 1",
                     "level 14 Level17 won 19250 1",
                     "level 15 Level18 won 21800 1",
                     "level 16 Level10 cutscene 21800 1",
                     "level 16 Level11 won 24500 1",
                     "level 17 Level12 cutscene 24500 1",
                     "level 17 Level13 won 27350 1",
                     "level 18 Level15 won 30350 1",
                     "level 19 Level16 won 33500 1",
                     "level 20 Level14 won 36800 1",
                     "level 21 LevelBurping won 40250 1",
                     "level 22 SLevelBabyCheckUp won 43850 1",
                     "level 23 SLevelBoilMilk won 47600 1",
                     "level 24 SLevelBabyFeed won 51500 1",
                     "level 25 SLevelBabySleep won 55550 1",
                     "level 26 SLevelBabyNosePiece won 59750 1",
                     "level 27 SLevelWashBaby won 64100 1",
                     "level 28 LevelBabyToy won 68600 1",
                     "level 29 SLevelBabyFoodMaking won 73250 1",
                     "level 30 LevelCrawlingToMom won 78050 1",
                     "level 31 LevelBabyBlock won 83000 1",
                     "level 32 SLevelBabyWalker won 88100 1",
                     "level 33 SLevelBabyPool won 93350 1",
                     "level 34 SLevelBabySwing won 98750 1",
                     "level 35 SLevelNoseClean won 104300 1",
                     "level 36 LevelDrivingCutscene cutscene 104300 1",
                     "level 36 LevelDriving won 105300 1",
                     "level 37 SLevelTricycle won 111150 1",
                     "level 38 SLevelKidSwing won 117150 1",
                     "level 39 SLevelTrainPuzzle won 123300 1",
                     "level 40 SandboxCastle won 129600 1",
                     "level 41 SLevelTrampoline won 136050 1",
                     "level 42 SLevelPinata won 142650 1",
                     "level 43 SLevelBirthDayBalloons won 149400 1",
                     "level 44 SLevelBirthDay won 156300 1"}));
  // The index counts from 0 and has moved past 44 won levels. The five cutscenes in the list do
  // not add to it.
  EXPECT_EQ(GameLoop::CurrentLevel, 44);
}

}  // namespace
}  // namespace cradle::test
