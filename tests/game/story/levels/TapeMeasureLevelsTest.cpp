#include "game/story/levels/TapeMeasureLevels.h"

#include <gtest/gtest.h>

#include "game/core/ProgressBar.h"
#include "game/story/characters/Mom.h"
#include "game/story/instruments/Measure.h"
#include "platform/ui.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

// A shipped measuring level, booted and played by pulling the tape with one finger.
class TapeLevelTest : public StoryLevelFixture {
 protected:
  /// Boots `name` and waits until its tape takes readings.
  void Start(const std::string& name) {
    level = Boot(name);
    ASSERT_NE(level, nullptr);
    alive = level;
    ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
    StepSeconds(0.3f);
    tape = world.FindComponent<::Measure>();
    ASSERT_NE(tape, nullptr);
  }
  /// Pulls the tape `cm` along `axis` from `from` (a world point on the tape's plane), holds, and lets go.
  void Pull(eng::vec3 from, eng::vec3 axis, float cm) {
    from.y = tape->fixedY;
    const eng::vec3 to = from + axis * (cm / 100);
    pointer.Press(0, Screen(from));
    pointer.Drag(0, Screen(to), 0.5f);
    pointer.Wait(0, 0.3f);
    pointer.Release(0);
    StepSeconds(1.0f);
  }
  eng::vec2 Screen(eng::vec3 p) { return eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(p)); }
  std::string Reading(const char* path) {
    eng::Transform* label = alive.Get() ? alive.Get()->transform().Find(path) : nullptr;
    return label ? label->object().GetComponent<eng::Text>()->text : "(gone)";
  }
  bool Won() { return alive.Get() && alive.Get()->isCompleted && GameLoop::CurrentCoin() > 0; }

  LevelBase* level = nullptr;
  eng::Ref<LevelBase> alive;
  Measure* tape = nullptr;
};

TEST_F(TapeLevelTest, TheNewbornIsMeasuredHeadToToesAndOnlyABabysLengthWins) {
  Start("Level14");
  eng::Transform* baby = level->transform().FindChild("Baby");
  ASSERT_NE(baby, nullptr);
  const eng::vec3 toes = level->transform().Find("TapeMarks/Toes")->position();
  const eng::vec3 along = baby->up();
  const eng::vec3 across = glm::normalize(glm::cross(along, eng::vec3(0, 1, 0)));
  struct Case {
    float cm;
    bool across;
    const char* shows;
  };
  // Across the baby no reading is taken at all; too short and too long show "ERR" on release.
  for (Case c : {Case{70, true, "0"}, Case{45, false, "ERR"}, Case{92, false, "ERR"}}) {
    SCOPED_TRACE(c.cm);
    Pull(toes, c.across ? across : along, c.cm);
    EXPECT_EQ(Reading("Canvas/Reading/Value"), c.shows);
    EXPECT_FALSE(alive.Get()->isCompleted);
  }
  // Held over 60 cm the bar is full and no fuller.
  const eng::vec3 from = eng::vec3(toes.x, tape->fixedY, toes.z);
  pointer.Press(0, Screen(from));
  pointer.Drag(0, Screen(from + along * 0.755f), 0.5f);
  StepSeconds(0.8f);
  EXPECT_EQ(Reading("Canvas/Reading/Value"), "75");
  EXPECT_FLOAT_EQ(ProgressBar::Instance.Get()->targetRatio, 1.0f);
  EXPECT_FALSE(alive.Get()->isCompleted);  // not while the finger is down
  pointer.Release(0);
  ASSERT_TRUE(StepUntil([this] { return alive.Get()->isCompleted; }, 2));
  EXPECT_FALSE(level->transform().FindChild("Canvas")->object().activeSelf());
}

TEST_F(TapeLevelTest, MomsBellyWinsBetweenTwentyThreeAndFortyFiveCentimetres) {
  Start("Level9");
  const eng::vec3 along = Mom::Instance.Get()->transform().up();  // the length of her body
  const eng::vec3 start = level->transform().Find("TapeMarks/Low")->position();
  struct Case {
    float cm;
    const char* shows;
    bool wins;
  };
  for (Case c : {Case{20, "ERR", false}, Case{48, "ERR", false}}) {
    SCOPED_TRACE(c.cm);
    Pull(start, along, c.cm);
    EXPECT_EQ(Reading("Canvas/Reading/Value"), c.shows);
    EXPECT_FALSE(alive.Get()->isCompleted);
  }
  // 24 cm wins although the bar only fills from 25 to 40.
  Pull(start, along, 24.5f);
  EXPECT_EQ(Reading("Canvas/Reading/Value"), "24");
  EXPECT_TRUE(StepUntil([this] { return alive.Get()->isCompleted; }, 2));
  EXPECT_EQ(GameLoop::CurrentCoin(), level->level * 150 + 300);
}

}  // namespace
}  // namespace cradle::test
