#include "game/story/instruments/Measure.h"

#include <gtest/gtest.h>

#include "game/core/SettingsController.h"
#include "tests/game/story/instruments/InstrumentWorld.h"

namespace instrumenttest {
namespace {

// A tape over a top-down view; the finger's ray meets a pad of floor 4 x 4 units around the origin.
class MeasureTest : public InstrumentWorld {
 protected:
  MeasureTest() {
    MakeTopDownCamera();
    MakeBlock("Pad", {0, -0.5f, 0}, {4, 1, 4});
    ribbon = MakeShaped("Tape", 1);
    tape = ribbon->object().AddComponent<Measure>();
    tape->skinnedMesh = ribbon;
    Step();
  }
  /// Puts a finger down over the floor point `from`, pulls it to `to` and keeps holding.
  void Pull(eng::vec3 from, eng::vec3 to) {
    pointer.Press(0, Screen(from));
    pointer.Drag(0, Screen(to), 0.3f);
    StepSeconds(0.6f);
  }
  eng::SkinnedMeshRenderer* ribbon = nullptr;
  Measure* tape = nullptr;
};

TEST_F(MeasureTest, PullingReadsTheFlatDistanceUpToTheLongestTape) {
  struct Case {
    eng::vec3 to;
    float length;
    eng::vec3 dir;
  };
  const Case cases[] = {{{0.5f, 0, 0}, 0.5f, {1, 0, 0}},
                        {{0, 0, 1.2f}, 1.2f, {0, 0, 1}},
                        {{0, 0, -1.2f}, 1.2f, {0, 0, -1}},  // straight back from where the tape points
                        {{1.2f, 0, 1.0f}, 1.562f, glm::normalize(eng::vec3(1.2f, 0, 1))},
                        {{1.9f, 0, 1.9f}, Measure::kMaxLength, glm::normalize(eng::vec3(1, 0, 1))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Pull({0, 0, 0}, c.to);
    EXPECT_TRUE(tape->isActive);
    EXPECT_NEAR(glm::distance(tape->firstPosition, eng::vec3(0, tape->fixedY, 0)), 0, 0.01f);
    EXPECT_NEAR(Measure::lastMeasuredData.length, c.length, 0.01f);
    EXPECT_NEAR(glm::distance(Measure::lastMeasuredData.dir, c.dir), 0, 0.01f);
    // Rolled in 100 at nothing, -5 at the full tape.
    EXPECT_NEAR(ribbon->GetBlendShapeWeight(0), 100 - 105 * c.length / Measure::kMaxLength, 0.7f);
    EXPECT_NEAR(glm::dot(tape->transform().forward(), c.dir), 1, 0.01f);  // the tape points at the finger
    EXPECT_EQ(tape->transform().localScale(), tape->defaultScale);
    pointer.Release(0);
    Step(60);
  }
  EXPECT_FLOAT_EQ(ribbon->GetBlendShapeWeight(0), -5);
}

TEST_F(MeasureTest, TheReadingStaysAfterTheFingerLiftsAndTheTapeShrinksAwayHalfASecondLater) {
  Pull({0, 0, 0}, {0.8f, 0, 0});
  pointer.Release(0);
  Step(2);
  EXPECT_FALSE(tape->isActive);
  StepSeconds(0.4f);
  EXPECT_EQ(tape->transform().localScale(), tape->defaultScale);
  StepSeconds(0.4f);
  EXPECT_LT(tape->transform().localScale().x, tape->defaultScale.x);
  StepSeconds(0.3f);
  EXPECT_EQ(tape->transform().localScale(), eng::vec3(0));
  EXPECT_NEAR(Measure::lastMeasuredData.length, 0.8f, 0.01f);
  // The next measurement grows the tape again from nothing.
  Pull({0.5f, 0, 0.5f}, {0.5f, 0, -0.5f});
  EXPECT_NEAR(glm::distance(tape->firstPosition, eng::vec3(0.5f, tape->fixedY, 0.5f)), 0, 0.01f);
  EXPECT_NEAR(Measure::lastMeasuredData.length, 1, 0.01f);
  EXPECT_EQ(tape->transform().localScale(), tape->defaultScale);
}

TEST_F(MeasureTest, AFingerDownOffThePadKeepsTheOldStartAndTheOffsetMovesThePoint) {
  tape->positionOffset = {0.1f, 5, 0};
  Pull({0, 0, 0}, {1, 0, 0});
  EXPECT_NEAR(glm::distance(tape->firstPosition, eng::vec3(0.1f, tape->fixedY, 0)), 0, 0.01f);
  pointer.Release(0);
  Step(2);
  // Down where the ray meets nothing, then onto the pad: measured from the old start.
  Pull({0, 0, 3.5f}, {0, 0, 1.5f});
  EXPECT_NEAR(glm::distance(tape->firstPosition, eng::vec3(0.1f, tape->fixedY, 0)), 0, 0.01f);
  EXPECT_NEAR(Measure::lastMeasuredData.length, glm::length(eng::vec2(0, 1.5f)), 0.01f);
}

TEST_F(MeasureTest, TheOpenSettingsScreenFreezesTheTape) {
  SettingsController::SettingsOpened.Raise();
  Pull({0, 0, 0}, {1, 0, 0});
  EXPECT_FALSE(tape->isActive);
  EXPECT_EQ(Measure::lastMeasuredData.length, 0);
  pointer.Release(0);
  Step(2);
  SettingsController::SettingsClosed.Raise();
  Pull({0, 0, 0}, {1, 0, 0});
  EXPECT_NEAR(Measure::lastMeasuredData.length, 1, 0.01f);
}

}  // namespace
}  // namespace instrumenttest
