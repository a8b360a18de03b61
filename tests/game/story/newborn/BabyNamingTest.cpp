/*
 * Plays the naming scene from start to answer and checks what the player sees and what the game
 * remembers. Start picks the gender and random seed, builds the scene and runs its first frames,
 * in which one right and two wrong names go to the three buttons. The tests then look up a button
 * by index, tap it or call its handler, and read the answer from static flags on
 * MBabyNamingManager. Those flags outlive the scene, so runs that answer reset them first.
 */
#include "game/story/newborn/BabyNaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/core/GameRandom.h"
#include "platform/haptics.h"
#include "platform/ui.h"
#include "tests/game/story/newborn/NewbornFixture.h"

namespace cradle::test {
namespace {

class BabyNamingTest : public NewbornFixture {
 protected:
  /// Builds the naming scene for a baby of `gender` and runs its start.
  void Start(EGenderState gender, uint32_t seed = 7) {
    // Gender and seed come before the build because the names are drawn in the frames stepped
    // below. The ASSERT macros need a void function, so the scene and manager reach the tests
    // through the fields.
    GameLoop::Gender = gender;
    GameRandom::Seed(seed);
    scene = Build("Naming");
    ASSERT_NE(scene, nullptr);
    manager = At<MBabyNamingManager>(scene, "Manager");
    ASSERT_NE(manager, nullptr);
    Step(2);
  }
  MButtonNaming* Button(int i) { return At<MButtonNaming>(scene, "Canvas/Buttons/Name" + std::to_string(i)); }
  eng::SkinnedMeshRenderer* Face() { return At<eng::SkinnedMeshRenderer>(scene, "Baby/Face"); }
  static std::set<std::string> Capitals(std::vector<std::string> names) {
    std::set<std::string> out;
    for (std::string& n : names) {
      std::transform(n.begin(), n.end(), n.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
      out.insert(n);
    }
    return out;
  }

  eng::Object* scene = nullptr;
  MBabyNamingManager* manager = nullptr;
};

TEST_F(BabyNamingTest, OneRightNameFromTheBabysListOneFromTheOtherAndOneStrange) {
  struct Case {
    EGenderState gender;
    std::set<std::string> right, firstWrong;
  } cases[] = {
      {EGenderState::Girl, {"EMMA", "MIA"}, {"OLIVER", "LEO"}},
      {EGenderState::Boy, {"OLIVER", "LEO"}, {"EMMA", "MIA"}},
      {EGenderState::Strange, {"EMMA", "MIA"}, {"OLIVER", "LEO"}},  // any gender but a boy gets a girl's name
  };
  const std::set<std::string> strange{"PICKLE", "NOODLE"};
  for (const Case& c : cases) {
    std::set<int> rightPositions;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << "gender " << static_cast<int>(c.gender) << " seed " << seed);
      Start(c.gender, seed);
      EXPECT_TRUE(scene->transform().Find("Canvas/Buttons")->object().activeSelf()) << "the buttons show at start";
      int rightCount = 0;
      bool firstWrongSeen = false;
      for (int i = 0; i < 3; ++i) {
        MButtonNaming* button = Button(i);
        ASSERT_NE(button, nullptr);
        const std::string& shown = button->shownName();
        EXPECT_EQ(button->txtName.Get()->text, shown);
        if (button->isCorrectButton) {
          ++rightCount;
          rightPositions.insert(i);
          EXPECT_TRUE(c.right.count(shown)) << shown;
        } else if (!firstWrongSeen) {
          // Wrong names keep their order wherever the right one lands: with the right name on
          // button 1, button 0 must come from the other gender's list and button 2 from the
          // strange one.
          firstWrongSeen = true;
          EXPECT_TRUE(c.firstWrong.count(shown)) << shown;
        } else {
          EXPECT_TRUE(strange.count(shown)) << shown;
        }
      }
      EXPECT_EQ(rightCount, 1);
      world.Destroy(scene);
      Step(1);
    }
    EXPECT_EQ(rightPositions.size(), 3u) << "the right name lands on every button now and then";
  }
}

TEST_F(BabyNamingTest, APressedNameHidesTheButtonsAndTheBabyLaughsOrCriesButTheAnswerCounts) {
  struct Case {
    bool pressRight;
    std::vector<float> face;
  } cases[] = {{true, {100, 0, 40, 0, 0, 0}}, {false, {0, 0, 30, 80, 60, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressRight ? "right name" : "wrong name");
    // The answer flags and the haptic counter outlive a scene; without these resets the second
    // case would start answered and count two Success pulses.
    GameLoop::ResetPerLevelState();
    eng::Haptics::ResetCounts();
    Start(EGenderState::Boy);
    ASSERT_EQ(Face()->BlendShapeCount(), 6);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Face()->GetBlendShapeWeight(i), 0) << "a calm face at the start";
    // Takes the first button of the wanted kind: for a wrong press that is button 0, or button 1
    // when 0 holds the right name.
    int pressed = 0;
    while (Button(pressed)->isCorrectButton != c.pressRight) ++pressed;
    ASSERT_TRUE(TapUi("Name" + std::to_string(pressed)));
    Step(3);
    EXPECT_TRUE(MBabyNamingManager::IsAnswered);
    EXPECT_EQ(MBabyNamingManager::IsItCorrect, c.pressRight);
    EXPECT_FALSE(scene->transform().Find("Canvas/Buttons")->object().activeSelf());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Face()->GetBlendShapeWeight(i), c.face[static_cast<size_t>(i)]) << i;
    // Confetti and a single Success pulse are expected for a wrong name too; the face and
    // IsItCorrect tell the two outcomes apart.
    EXPECT_TRUE(At<eng::ParticleSystem>(scene, "Confetti")->isPlaying());
    EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Success), 1);
    world.Destroy(scene);
    Step(1);
  }
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(MBabyNamingManager::IsAnswered) << "the next level starts unanswered";
  EXPECT_FALSE(MBabyNamingManager::IsItCorrect);
}

TEST_F(BabyNamingTest, ShortNameListsStillGiveDistinctButtonsAndHideWhatCannotBeFilled) {
  struct Case {
    const char* what;
    std::vector<std::string> girls, boys, strange;
    std::vector<std::string> expectWrong;  // the wrong names shown, in button order ("" hidden)
    std::string expectRight;
  } cases[] = {
      {"no strange names: the other list lends one", {"Emma"}, {"Leo", "Max"}, {}, {}, "EMMA"},
      {"nothing left for the last button", {"Emma"}, {"Leo"}, {}, {"LEO", ""}, "EMMA"},
      {"a name on both lists is not shown twice", {"Alex"}, {"Alex", "Leo"}, {"Pickle"}, {"LEO", "PICKLE"}, "ALEX"},
      {"every list empty", {}, {}, {}, {"", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameLoop::Gender = EGenderState::Girl;
    // Built directly, since Start would step the frames that draw the names before the lists could
    // be replaced. No seed is set, so the expectations must hold for whatever draw comes up.
    scene = Build("Naming");
    manager = At<MBabyNamingManager>(scene, "Manager");
    manager->girlNames = c.girls;
    manager->boyNames = c.boys;
    manager->strangeNames = c.strange;
    Step(2);
    std::vector<std::string> wrong;
    std::set<std::string> shown;
    for (int i = 0; i < 3; ++i) {
      MButtonNaming* button = Button(i);
      const bool visible = button->object().activeSelf();
      if (button->isCorrectButton) {
        EXPECT_TRUE(visible);
        EXPECT_EQ(button->shownName(), c.expectRight);
        continue;
      }
      // A hidden button still gets an entry, which keeps the button order. With Alex as the right
      // name, the boys' Alex is passed over, so the entries read LEO, then PICKLE.
      wrong.push_back(visible ? button->shownName() : "");
      if (visible) EXPECT_TRUE(shown.insert(button->shownName()).second) << "shown twice: " << button->shownName();
    }
    // Leo and Max may come in either order, so that case checks membership only; the insert above
    // already proves that they differ.
    if (!c.expectWrong.empty()) EXPECT_EQ(wrong, c.expectWrong);
    else for (const std::string& w : wrong) EXPECT_TRUE(w == "LEO" || w == "MAX") << w;
    EXPECT_EQ(shown.count(c.expectRight), 0u) << "a wrong button never shows the right name";
    world.Destroy(scene);
    Step(1);
  }
}

TEST_F(BabyNamingTest, ARandomNameComesFromTheAskedListAndIsEmptyWhenThereIsNone) {
  Start(EGenderState::Girl);
  struct Case {
    int32_t list;
    std::set<std::string> allowed;
  } cases[] = {{0, {"Emma", "Mia"}}, {1, {"Oliver", "Leo"}}, {2, {"Pickle", "Noodle"}}, {3, {""}}, {-1, {""}}};
  // List 0 is girls, 1 boys and 2 strange, and any other index must give an empty name. Names come
  // back as written in the list, not in the buttons' capitals.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    for (int draw = 0; draw < 8; ++draw) EXPECT_TRUE(c.allowed.count(manager->GetRandomName(c.list)));
  }
  manager->strangeNames.clear();
  EXPECT_EQ(manager->GetRandomName(2), "");
}

TEST_F(BabyNamingTest, ADestroyedManagerNoLongerHearsTheButtons) {
  Start(EGenderState::Girl);
  MButtonNaming* first = Button(0);
  ASSERT_NE(first, nullptr);
  const int listenersWithScene = MButtonNaming::OnNameButtonPressed.Count();
  world.Destroy(&manager->object());
  Step(1);
  EXPECT_EQ(MButtonNaming::OnNameButtonPressed.Count(), listenersWithScene - 1);
  // Calls the press handler directly. The button outlives the manager, and once the manager has
  // unsubscribed nothing may set the answer flag.
  first->BtnNaming();
  EXPECT_FALSE(MBabyNamingManager::IsAnswered);
}

}  // namespace
}  // namespace cradle::test
