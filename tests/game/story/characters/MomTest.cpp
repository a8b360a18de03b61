/*
 * Runs the Mom prefab in a headless world and checks her looks, T-shirt weight, level window,
 * blinking and hand goals. The cases load her through one helper and then drive her directly,
 * through StorySteps, through a named action or through the LevelInit event. Much of the state is
 * static: Mom::Instance and Mom::CurrentWeight, and GameLoop's look and playable count. Where a
 * case depends on the look or the random seed, it sets that before loading her, and the level
 * count before the call that reads it.
 */
#include "game/story/characters/Mom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/core/GameRandom.h"
#include "game/story/levels/StorySteps.h"
#include "platform/engine/Actions.h"
#include "platform/engine/Content.h"
#include "platform/engine/Time.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

// The shipped Mom prefab on its own in a world.
class MomTest : public StoryLevelFixture {
 protected:
  // Content errors are recorded as failures but do not stop the test, and the result is null when
  // there is no root or no Mom on it, so check the pointer before use. The frame stepped here lets
  // her wake before the caller looks at her.
  Mom* LoadMom() {
    eng::ContentResult r = eng::Content::InstantiateFile(world, "Prefabs/Mom");
    for (const std::string& e : r.errors) ADD_FAILURE() << e;
    Step();
    return r.root() ? r.root()->GetComponent<Mom>() : nullptr;
  }
  static float Eyelids(Mom& mom) { return mom.headSkinnedMesh.Get()->GetBlendShapeWeight(Mom::kEyelidShape); }
};

TEST_F(MomTest, ThePrefabWakesAsTheCurrentMomWithHerBellyPointsOnTheHips) {
  Mom* mom = LoadMom();
  ASSERT_NE(mom, nullptr);
  EXPECT_EQ(Mom::Instance.Get(), mom);
  ASSERT_NE(mom->HipsBone(), nullptr);
  EXPECT_EQ(mom->HipsBone()->object().name(), "Hips");
  ASSERT_NE(mom->tshirtSkinnedMesh.Get(), nullptr);
  ASSERT_NE(mom->headSkinnedMesh.Get(), nullptr);
  // The points sit on the front of the belly, above the hips and in front of the body.
  const eng::vec3 hips = mom->HipsBone()->position();
  for (const char* name : {"SteteskopTarget", "HeadphoneTarget", "BellyCenter"}) {
    eng::Transform* point = StorySteps::BellyPoint(name);
    ASSERT_NE(point, nullptr) << name;
    EXPECT_GT(point->position().y, hips.y + 0.08f) << name;
    EXPECT_GT(point->position().z, hips.z + 0.15f) << name;
  }
  // An unknown name gives null and one log line. The count of exactly 1 also shows that the three
  // good lookups above logged nothing of the kind.
  EXPECT_EQ(StorySteps::BellyPoint("Navel"), nullptr);
  EXPECT_EQ(LogCount("no such child of BellyRoot"), 1);
}

TEST_F(MomTest, EachLapDressesHerInItsLookAndEveryLookOpensItsTshirt) {
  const char* bodies[] = {"Prefabs/Meshes/MomBody", "Prefabs/Meshes/MomBody1", "Prefabs/Meshes/MomBody2"};
  for (int32_t look = 0; look < 3; ++look) {
    // Set before loading, so that she wakes with this look already chosen.
    GameLoop::SETMAMA = look;
    Mom* mom = LoadMom();
    ASSERT_NE(mom, nullptr);
    Step();
    eng::Transform* body = mom->transform().Find("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->object().GetComponent<eng::SkinnedMeshRenderer>()->sharedMesh(),
              eng::Resources::Load<eng::Mesh>(bodies[look]))
        << "SETMAMA " << look;
    // No frame is stepped between this call and the check, so the weight has to reach 100 within
    // the call itself.
    StorySteps::OpenTshirt();
    EXPECT_FLOAT_EQ(mom->tshirtSkinnedMesh.Get()->GetBlendShapeWeight(0), 100) << "SETMAMA " << look;
    mom->SetBlendWeight(Mom::kBreathShape, 60);
    EXPECT_FLOAT_EQ(mom->headSkinnedMesh.Get()->GetBlendShapeWeight(Mom::kBreathShape), 60) << "SETMAMA " << look;
    EXPECT_GE(mom->headSkinnedMesh.Get()->BlendShapeCount(), 4) << "breath and eyelids on every face";
    // Removed before the next look loads, so the StorySteps call of the next round cannot meet two
    // Moms.
    world.DestroyNow(&mom->object());
  }
}

TEST_F(MomTest, ASwipeStepMovesTheTshirtBySpeedAndFrameTime) {
  Mom* mom = LoadMom();
  ASSERT_NE(mom, nullptr);
  struct Case {
    float start, val, speed, frame, expected;
    const char* what;
  };
  // For a fast stroke the change is sqrt(|val|) x 2.5 in the direction of val's sign, then held
  // within 0 to 100. So 0.25 gives 0.5 x 2.5 = 1.25, and -4 asks for 5 down, which from a start of
  // 1 stops at 0. The kAtOnce rows include a frame time of 0 because that jump must not be scaled
  // by time.
  const Case cases[] = {
      {0, 1, 1000, 1 / 60.0f, 2.5f, "a fast stroke goes the whole step: sqrt(1) x 2.5"},
      {0, 0.25f, 1000, 1 / 60.0f, 1.25f, "a slanted stroke a smaller step"},
      {0, 1, 0, 1 / 60.0f, 0, "a finger held still does not move it"},
      {0, 1, 0.015f, 1 / 60.0f, 0.25f, "a slow finger a tenth of the step"},
      {50, -1, 1000, 1 / 60.0f, 47.5f, "the other way pulls it down"},
      {99, 1, 1000, 1 / 60.0f, 100, "never above 100"},
      {1, -4, 1000, 1 / 60.0f, 0, "never below 0"},
      {0, Mom::kAtOnce, 1, 1 / 60.0f, 100, "open the T-shirt"},
      {0, Mom::kAtOnce, 1, 1 / 1000.0f, 100, "open the T-shirt on a short frame"},
      {0, Mom::kAtOnce, 1, 0, 100, "open the T-shirt while the game is paused"},
      {80, -Mom::kAtOnce, 1, 0, 0, "cover the belly at once"},
      {30, std::numeric_limits<float>::quiet_NaN(), 1, 1 / 60.0f, 30, "a broken value changes nothing"},
  };
  for (const Case& c : cases) {
    // The start goes to the mesh alone. CurrentWeight still holds the previous row's result here,
    // for example 0.25 when the row starting at 50 begins, so a step counted from that static
    // would miss 47.5.
    mom->tshirtSkinnedMesh.Get()->SetBlendShapeWeight(0, c.start);
    world.Frame(c.frame);  // sets the frame time the step reads
    mom->AddBlendshapeWeight(c.val, c.speed);
    EXPECT_NEAR(mom->TshirtWeight(), c.expected, 1e-3f) << c.what;
    EXPECT_NEAR(mom->tshirtSkinnedMesh.Get()->GetBlendShapeWeight(0), c.expected, 1e-3f) << c.what;
    // The NaN row is held only to its mesh weight of 30; CurrentWeight was left at 0 by the row
    // before it.
    if (!std::isnan(c.val)) EXPECT_NEAR(Mom::CurrentWeight, c.expected, 1e-3f) << c.what;
  }
}

TEST_F(MomTest, OpenTshirtEasesUpToFullInHalfASecond) {
  Mom* mom = LoadMom();
  ASSERT_NE(mom, nullptr);
  // Starting at 20 instead of 0 shows that the ease runs from the present weight.
  mom->tshirtSkinnedMesh.Get()->SetBlendShapeWeight(0, 20);
  // What a scene's button or event list calls.
  const eng::ActionBinding* action = eng::Actions::Find("Mom.OpenTshirt");
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(action->call(mom->object(), eng::ActionArg{}));
  StepSeconds(0.25f);
  // Half way in time is sin(45 degrees) of the way: an ease that starts fast and settles.
  EXPECT_NEAR(mom->TshirtWeight(), 20 + 80 * std::sin(glm::radians(45.0f)), 1.5f);
  StepSeconds(0.25f);
  // One spare frame, so that rounding of the two waits to whole frames cannot leave the ease just
  // short of the exact 100 checked next.
  Step();
  EXPECT_FLOAT_EQ(mom->TshirtWeight(), 100);
}

TEST_F(MomTest, TheLevelWindowPicksTheIndexFromThePlayableCount) {
  Mom* mom = LoadMom();
  ASSERT_NE(mom, nullptr);
  // The lower bound belongs to the window and the upper one does not: indexes 2 and 3 are valid, 4
  // is not.
  mom->activateAfter = 2;
  mom->activateBefore = 4;
  struct Case {
    int32_t playable, level;
    bool valid;
  };
  // With a positive count the index is the remainder of level by count: for 5 playable levels, 7
  // gives 2 and 8 gives 3, both inside, while 9 gives 4 and 1 stays 1, both outside.
  const Case cases[] = {{0, 3, true},  {0, 4, false}, {0, 12, false},  // no playable levels: the level itself
                        {-1, 3, false}, {-1, 99, false},               // -1: always index 0
                        {5, 7, true},  {5, 8, true},  {5, 9, false}, {5, 2, true}, {5, 1, false}};
  for (const Case& c : cases) {
    GameLoop::PlayableCount = c.playable;
    EXPECT_EQ(mom->IsValidToActivate(c.level), c.valid) << "playable " << c.playable << ", level " << c.level;
  }
  // The same count of -1 now passes, so the refusals above came from index 0 lying below the
  // window and not from the count itself.
  mom->activateAfter = 0;
  GameLoop::PlayableCount = -1;
  EXPECT_TRUE(mom->IsValidToActivate(123)) << "index 0 lies in a window from 0";
}

TEST_F(MomTest, AnAutoActivatingMomTakesOverAtLevelInitInsideHerWindow) {
  Mom* first = LoadMom();
  ASSERT_NE(first, nullptr);
  // A second Mom that waits for her levels, set up before she first wakes.
  eng::Object* holder = world.CreateObject("Holder");
  holder->SetActive(false);
  eng::ContentResult r = eng::Content::InstantiateFile(world, "Prefabs/Mom", &holder->transform());
  Mom* second = r.root()->GetComponent<Mom>();
  second->dontSet = true;
  second->autoActivate = true;
  second->activateAfter = 3;
  second->activateBefore = 5;
  holder->SetActive(true);
  Step();
  EXPECT_EQ(Mom::Instance.Get(), first) << "dontSet keeps her from taking over at wake-up";
  // With 10 playable levels, level 2 stays index 2, just below her window of 3 to 5, and level 13
  // becomes index 3, its first valid one. Taken as it is, 13 would lie outside.
  GameLoop::PlayableCount = 10;
  Events::Raise(Events::EventName::LevelInit, 2);
  EXPECT_EQ(Mom::Instance.Get(), first);
  Events::Raise(Events::EventName::LevelInit, 13);
  EXPECT_EQ(Mom::Instance.Get(), second);
  EXPECT_FALSE(second->dontSet);
}

TEST_F(MomTest, SheBlinksEveryFewSecondsAndTheSameSeedBlinksTheSame) {
  auto blinkFrames = [this](uint32_t seed) {
    // Seeded before she loads, so that random draws made while she wakes also belong to the
    // repeatable sequence.
    GameRandom::Seed(seed);
    Mom* mom = LoadMom();
    std::vector<int> closed;
    float lowest = 100;
    for (int frame = 0; frame < 60 * 12; ++frame) {
      Step();
      const float lids = Eyelids(*mom);
      // Starts at 100, the closed value, so it reaches 0 only if some frame shows fully open eyes.
      lowest = std::min(lowest, lids);
      if (lids >= 100) closed.push_back(frame);
    }
    EXPECT_FLOAT_EQ(lowest, 0) << "the eyes open again after each blink";
    world.DestroyNow(&mom->object());
    return closed;
  };
  const std::vector<int> a = blinkFrames(7), b = blinkFrames(7), c = blinkFrames(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  ASSERT_FALSE(a.empty());
  EXPECT_LE(a.front(), 10) << "the first blink comes at once";
  // Blinks (runs of closed frames) come 0.5 to 3 s apart: 12 s hold 4 to 25 of them.
  int blinks = 0;
  // A closed frame opens a new blink when it is the first or does not directly follow the one
  // before: frames 3, 4, 5, 90 count as 2. The bounds come from 12 / 3 = 4 and 12 / 0.5 + 1 = 25.
  for (size_t i = 0; i < a.size(); ++i) blinks += i == 0 || a[i] != a[i - 1] + 1;
  EXPECT_GE(blinks, 4);
  EXPECT_LE(blinks, 25);
}

TEST_F(MomTest, LimbGoalsPutHerHandWhereTheGoalIs) {
  Mom* mom = LoadMom();
  ASSERT_NE(mom, nullptr);
  eng::Object& goal = *world.CreateObject("HandGoal");
  eng::Transform* shoulder = mom->transform().Find("Armature/Hips/Spine/Chest/RightUpperArm");
  ASSERT_NE(shoulder, nullptr);
  // The offset is 0.35 long. The goal must stay within the arm's reach, or the hand could not come
  // within 0.02 of it.
  goal.transform().SetPosition(shoulder->position() + eng::vec3(0.1f, -0.15f, 0.3f));
  mom->rightHandObj = &goal;
  Step(2);
  eng::Animator* animator = mom->animator.Get();
  ASSERT_NE(animator, nullptr);
  EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(eng::IKGoal::RightHand), 1);
  EXPECT_FLOAT_EQ(animator->GetIKRotationWeight(eng::IKGoal::RightHand), 1);
  EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(eng::IKGoal::LeftHand), 0) << "no goal, no pull";
  eng::Transform* hand = animator->GetBoneTransform(eng::HumanBone::RightHand);
  ASSERT_NE(hand, nullptr);
  EXPECT_LT(glm::distance(hand->position(), goal.transform().position()), 0.02f);
}

TEST_F(MomTest, TheLevelResetForgetsTheCurrentMomAndHerTshirt) {
  Mom* mom = LoadMom();
  ASSERT_NE(mom, nullptr);
  StorySteps::OpenTshirt();
  EXPECT_FLOAT_EQ(Mom::CurrentWeight, 100);
  // She is still alive in the world; only the shared state is dropped, which is why the OpenTshirt
  // call below finds no Mom.
  GameLoop::ResetPerLevelState();
  EXPECT_EQ(Mom::Instance.Get(), nullptr);
  EXPECT_FLOAT_EQ(Mom::CurrentWeight, 0);
  StorySteps::OpenTshirt();  // no Mom: skipped with a line
  EXPECT_EQ(LogCount("there is no Mom in this level"), 1);
}

}  // namespace
}  // namespace cradle::test
