/*
 * Tests an ultrasound picture in three parts: the pose math that follows the probe, the choice of
 * child picture on waking, and the scale that shows or hides it while a belly is painted. The
 * fixture builds the picture inactive, fills its references and then activates it. Whatever the
 * choice depends on, such as the seed, the saved progress or the question, must therefore be in
 * place before Picture is called.
 */
#include "game/story/instruments/UltrasoundCam.h"

#include <gtest/gtest.h>

#include "game/core/GameRandom.h"
#include "game/story/StoryRegistration.h"
#include "game/story/choices/QuestionButtons.h"
#include "platform/engine/Object.h"
#include "platform/paint.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

void ExpectVecNear(eng::vec3 actual, eng::vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Up to a distance of 0.3 the shift is (-d.z, d.x, d.y) / 2, and 180 * d is taken off the angles.
// Past it, d is cut to length 0.3 for the tilt, and ten times the rest alone gives the shift: for
// d = (0.6, 0, 0) the rest is 0.3, so the picture moves 3 along y and tilts by 180 * 0.3 = 54.
TEST(UltrasoundPose, ShiftsAndTiltsWithTheProbeAndThrowsThePictureAwayBeyondTheBelly) {
  const eng::vec3 home{1, 2, 3}, euler{10, 20, 30};
  struct Case {
    const char* what;
    eng::vec3 d, position, angles;
  } cases[] = {
      {"at the centre", {0, 0, 0}, home, euler},
      {"near: half the offset, axes turned", {0.1f, -0.2f, 0.1f}, home + eng::vec3(-0.05f, 0.05f, -0.1f),
       euler - eng::vec3(18, -36, 18)},
      {"exactly at the edge is still near", {0, 0.3f, 0}, home + eng::vec3(0, 0, 0.15f), euler - eng::vec3(0, 54, 0)},
      {"beyond: ten times the overshoot, tilt held at the edge", {0.6f, 0, 0}, home + eng::vec3(0, 3, 0),
       euler - eng::vec3(54, 0, 0)},
      {"beyond on a slant", {0, 0.3f, 0.4f}, home + eng::vec3(-10 * (0.4f - 0.24f), 0, 10 * (0.3f - 0.18f)),
       euler - eng::vec3(0, 180 * 0.18f, 180 * 0.24f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UltrasoundCam::Pose pose = UltrasoundCam::GoalPose(home, euler, c.d);
    ExpectVecNear(pose.position, c.position);
    ExpectVecNear(pose.euler, c.angles);
  }
}

class UltrasoundTest : public CoreFixture {
 protected:
  UltrasoundTest() { RegisterStoryComponents(); }

  /// The picture with its three children, watching `belly`'s counter.
  UltrasoundCam& Picture(eng::Object* belly) {
    eng::Object& root = *world.CreateObject("Ultrasound");
    root.SetActive(false);  // its fields are set before it wakes up
    for (const char* name : {"Girl", "Boy", "None"}) world.CreateObject(name, &root.transform());
    auto& cam = *root.AddComponent<UltrasoundCam>();
    cam.girlObj = &root.transform().Find("Girl")->object();
    cam.boyObj = &root.transform().Find("Boy")->object();
    cam.noneObj = &root.transform().Find("None")->object();
    cam.bellyChannelCounter = belly;
    root.SetActive(true);
    return cam;
  }
  /// A belly texture with its counter; blue blobs change its coverage.
  eng::Paintable& Belly() {
    eng::Object& belly = *world.CreateObject("Belly");
    auto& paintable = *belly.AddComponent<eng::Paintable>();
    // 64 x 64 gives 4096 pixels, the base for the coverage fractions in the painting test.
    paintable.textureSize = 64;
    paintable.clearColor = {0, 0, 0, 0};
    belly.AddComponent<eng::ChannelCounter>();
    return paintable;
  }
  static bool Shows(eng::Object* picture) { return picture && picture->activeSelf(); }
};

TEST_F(UltrasoundTest, TheDrawnSexPicksOnePictureAndTheAnswerUnlessTheGameContinues) {
  struct Case {
    const char* what;
    int32_t continueFrom;
    bool question;
  } cases[] = {{"a new game with a question", 0, true}, {"a new game without a question", 0, false},
               {"a continued game keeps the sex decided before", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logLines.clear();
    eng::Prefs::SetInt(GameLoop::kKeyContinueFrom, c.continueFrom);
    GameLoop::Gender = EGenderState::Strange;
    QuestionButtons* question = nullptr;
    if (c.question) {
      eng::Object& holder = *world.CreateObject("Question");
      question = holder.AddComponent<QuestionButtons>();
      // Outside the drawn range of 0 to 2, so a match later proves that the picture wrote the
      // answer.
      question->correctAnswer = -1;
    }
    GameRandom::Seed(42);
    const int32_t draw = GameRandom::RangeInclusive(0, 2);
    // Seeding again rewinds the generator, so the picture's own draw on waking repeats the one
    // just taken.
    GameRandom::Seed(42);
    UltrasoundCam& cam = Picture(nullptr);
    // A continued game makes no new choice: the Strange set above stays, and its value is 2.
    const int32_t expected = c.continueFrom > 0 ? 2 : draw;
    EXPECT_EQ(static_cast<int32_t>(GameLoop::Gender), expected);
    EXPECT_EQ(Shows(cam.girlObj.Get()), expected == 0);
    EXPECT_EQ(Shows(cam.boyObj.Get()), expected == 1);
    EXPECT_EQ(Shows(cam.noneObj.Get()), expected == 2);
    if (question) EXPECT_EQ(question->correctAnswer, expected);
    EXPECT_EQ(LogCount("no QuestionButtons"), c.question ? 0 : 1);
    // Picture and question both go before the next round, since the round without a question must
    // not find the one from the round before.
    world.Destroy(&cam.object());
    if (question) world.Destroy(&question->object());
    Step();
  }
}

TEST_F(UltrasoundTest, ShowsOnlyWhileHeldAndPaintingAndVanishesHalfASecondAfterThePaintStops) {
  eng::Paintable& belly = Belly();
  UltrasoundCam& cam = Picture(&belly.object());
  const eng::PaintBrush gel{eng::Color{0.5f, 0.8f, 1, 1}, 0.05f, 1, 1};
  // Moves along after each stamp, so the next frame paints fresh texture and the coverage keeps
  // changing.
  float u = 0.1f;
  auto paintAFrame = [&] {
    belly.Stamp({u, 0.5f}, gel);
    u += 0.02f;
    Step();
  };
  auto scale = [&] { return cam.transform().localScale().x; };

  paintAFrame();  // painting without a finger shows nothing
  EXPECT_EQ(scale(), 0.0f);

  pointer.Press(0, {600, 1300});
  paintAFrame();
  EXPECT_NEAR(scale(), 16.0f / 60.0f, 1e-4f);  // grows 16 a second
  for (int i = 0; i < 5; ++i) paintAFrame();
  // Six painted frames would reach 6 * 16 / 60 = 1.6 without the cap.
  EXPECT_FLOAT_EQ(scale(), 1.0f);  // and stops at full size

  // Still held, no new paint: stays for half a second, then vanishes.
  StepSeconds(0.45f);
  EXPECT_FLOAT_EQ(scale(), 1.0f);
  StepSeconds(0.1f);
  EXPECT_EQ(scale(), 0.0f);

  // Painting again brings it back at once.
  paintAFrame();
  EXPECT_GT(scale(), 0.0f);

  // A change below 0.001 of the coverage is no painting.
  StepSeconds(0.6f);
  ASSERT_EQ(scale(), 0.0f);
  // Even two pixels are only 2 / 4096, about 0.0005 of the coverage, which is under the limit.
  belly.Stamp({0.9f, 0.9f}, eng::PaintBrush{eng::Color{0, 0, 1, 1}, 0.5f / 64, 1, 1});  // one or two pixels of 4096
  Step();
  EXPECT_EQ(scale(), 0.0f);

  pointer.Release(0);
  paintAFrame();
  EXPECT_EQ(scale(), 0.0f);
}

}  // namespace
}  // namespace cradle::test
