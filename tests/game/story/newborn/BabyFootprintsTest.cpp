/*
 * Plays the footprint game with a simulated finger and checks the chain from drag to finished
 * paper. Lowering the baby onto the tray sets hasPaintOntFeet; lowering painted soles onto the
 * paper clears it, raises the paper's count and darkens the prints. The paper reports through
 * static events, and completion ends the dragging. The gesture tests share Grab() and MoveTo(),
 * which step the world until the finger has acted, while the counting test calls the paper
 * directly.
 */
#include "game/story/newborn/BabyFootprints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/ProgressBar.h"
#include "game/core/SettingsController.h"
#include "platform/haptics.h"
#include "tests/game/story/newborn/NewbornFixture.h"

namespace cradle::test {
namespace {

// The scene: the baby held up in the middle, the paint tray down left, the paper down right; a kinematic
// body carries the baby's colliders so the soles' trigger meets the tray and the paper in the Bullet world.
class BabyFootprintsTest : public NewbornFixture {
 protected:
  void SetUp() override {
    eng::ContentResult flow = eng::Content::InstantiateFile(world, "Prefabs/UI/LevelFlowCanvas");
    ASSERT_TRUE(flow.errors.empty());
    scene = Build("Footprints");
    ASSERT_NE(scene, nullptr);
    baby = At<MBabyDrag>(scene, "Baby");
    feet = At<MBabyFeet>(scene, "Baby/Feet");
    paper = At<MFeetPaper>(scene, "Paper");
    selection = At<MBabyDragSelection>(scene, "Selection");
    // A failed ASSERT in SetUp keeps gtest from running the test body, so the tests use these
    // pointers unchecked.
    ASSERT_TRUE(baby && feet && paper && selection);
    Step(2);
  }

  eng::vec2 ScreenOf(eng::vec3 point) { return eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(point)); }
  eng::vec3 BabyAt() const { return baby->transform().position(); }
  eng::vec3 Above(const char* name, float height = 0) {
    return scene->transform().Find(name)->position() + eng::vec3(0, height, 0);
  }
  /// Grabs the baby where it is drawn.
  void Grab() {
    // The press lands 0.15 above the baby's origin, but that offset is not kept while dragging:
    // the origin goes to the finger, as the inside case of the limits test shows.
    pointer.Press(0, ScreenOf(BabyAt() + eng::vec3(0, 0.15f, 0)));
    Step(2);
  }
  /// Moves the held finger to where the baby's origin should go (world point on the drag plane).
  void MoveTo(eng::vec3 point, float seconds = 0.3f) {
    pointer.Drag(0, ScreenOf(point), seconds);
    // The drag plays only while the world steps; once the finger has arrived, three more frames
    // let the baby and its trigger contacts catch up.
    StepUntil([this] { return pointer.IsIdle(); }, seconds + 1);
    Step(3);
  }
  /// One dip into the tray and one step onto the paper, lifting in between.
  void DipAndPrint() {
    // The baby must already be held. Crossing from tray to paper 0.4 above both keeps the soles
    // clear until they come down, and the final lift leaves them clear for the next round.
    MoveTo(Above("Tray", 0.4f));
    MoveTo(Above("Tray"));
    MoveTo(Above("Tray", 0.4f));
    MoveTo(Above("Paper", 0.4f));
    MoveTo(Above("Paper"));
    MoveTo(Above("Paper", 0.4f));
  }
  float PrintAlpha() { return At<eng::Renderer>(scene, "Paper/Prints")->material().color().a; }
  bool SolesShown() { return scene->transform().Find("Baby/Feet/LeftSole")->object().activeSelf(); }

  eng::Object* scene = nullptr;
  MBabyDrag* baby = nullptr;
  MBabyFeet* feet = nullptr;
  MFeetPaper* paper = nullptr;
  MBabyDragSelection* selection = nullptr;
};

TEST_F(BabyFootprintsTest, ThreeDipsAndPrintsFillThePaperThenTheBabyGoesBackAndTheGameIsDone) {
  EXPECT_EQ(BabyAt(), eng::vec3(0, 1.2f, 0)) << "put at its start when it wakes";
  EXPECT_EQ(PrintAlpha(), 0);
  EXPECT_EQ(selection->selectionState, MBabyDragSelection::ESelectionState::Idle);
  Grab();
  EXPECT_EQ(selection->selectionState, MBabyDragSelection::ESelectionState::Dragging);
  // One press carries all three rounds; the finger is not lifted until the paper is full.
  for (int print = 1; print <= 3; ++print) {
    SCOPED_TRACE(print);
    EXPECT_FALSE(MBabyDragSelection::IsItCompleted);
    DipAndPrint();
    EXPECT_EQ(paper->currentAmountOfPaints, print);
    EXPECT_FALSE(feet->hasPaintOntFeet) << "a print uses the paint up";
    EXPECT_FALSE(SolesShown());
    EXPECT_NEAR(PrintAlpha(), print / 3.0f, 1e-6f);
    EXPECT_NEAR(ProgressBar::Instance.Get()->targetRatio, print / 3.0f, 1e-6f);
  }
  EXPECT_EQ(PrintAlpha(), 1.0f) << "opaque exactly at the last print";
  EXPECT_TRUE(MBabyDragSelection::IsItCompleted);
  EXPECT_EQ(selection->selectionState, MBabyDragSelection::ESelectionState::None);
  EXPECT_TRUE(At<eng::ParticleSystem>(scene, "Confetti1")->isPlaying());
  EXPECT_TRUE(At<eng::ParticleSystem>(scene, "Confetti2")->isPlaying());
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Heavy), 3);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), 3);

  pointer.Release(0);
  // This gives the baby time to go back, so that rest is a settled position and can be compared
  // exactly below.
  StepSeconds(1.5f);
  const eng::vec3 rest = BabyAt();
  Grab();
  MoveTo(Above("Tray"));
  EXPECT_EQ(BabyAt(), rest) << "no more dragging once the paper is full";
  EXPECT_EQ(paper->currentAmountOfPaints, 3);

  // IsItCompleted is static and can outlive the scene, so it has to be cleared between levels.
  GameLoop::ResetPerLevelState();
  EXPECT_FALSE(MBabyDragSelection::IsItCompleted) << "the next level starts again";
}

TEST_F(BabyFootprintsTest, CleanSolesDoNotPrintAndPaintedSolesIgnoreTheTray) {
  Grab();
  MoveTo(Above("Paper", 0.4f));
  MoveTo(Above("Paper"));
  EXPECT_EQ(paper->currentAmountOfPaints, 0) << "clean soles leave no print";
  EXPECT_EQ(PrintAlpha(), 0);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Heavy), 0);

  MoveTo(Above("Tray", 0.4f));
  MoveTo(Above("Tray"));
  ASSERT_TRUE(feet->hasPaintOntFeet);
  EXPECT_TRUE(SolesShown());
  MoveTo(Above("Tray", 0.4f));
  MoveTo(Above("Tray"));
  EXPECT_TRUE(feet->hasPaintOntFeet);
  EXPECT_EQ(eng::Haptics::Count(eng::HapticPreset::Soft), 1) << "a second dip changes nothing";
  EXPECT_EQ(paper->currentAmountOfPaints, 0);
}

TEST_F(BabyFootprintsTest, TheFingerCannotTakeTheBabyPastItsLimits) {
  struct Case {
    eng::vec3 finger;
    eng::vec3 expected;
  } cases[] = {
      {{-3, 1.2f, 0}, {-0.8f, 1.2f, 0}},   // far left: stops at the left limit
      {{3, 1.0f, 0}, {0.8f, 1.0f, 0}},     // far right
      {{0, -2, 0}, {0, 0.62f, 0}},         // far down: held at the lowest height
      {{-3, -3, 0}, {-0.8f, 0.62f, 0}},    // a corner
      {{0.3f, 1.5f, 0}, {0.3f, 1.5f, 0}},  // inside: follows the finger
  };
  // One grab serves every case: the drag goes on even when the finger is far from the baby.
  Grab();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.finger.x << ", " << c.finger.y);
    MoveTo(c.finger);
    EXPECT_NEAR(BabyAt().x, c.expected.x, 1e-3f);
    EXPECT_NEAR(BabyAt().y, c.expected.y, 1e-3f);
    EXPECT_NEAR(BabyAt().z, 0, 1e-3f);
  }
}

TEST_F(BabyFootprintsTest, TheBabyWaitsWhileTheSettingsPanelIsOpen) {
  SettingsController::SettingsOpened.Raise();
  Grab();
  EXPECT_EQ(selection->selectionState, MBabyDragSelection::ESelectionState::Idle);
  // The press made while the panel was open has to end first, so that the next Grab() is a new
  // press.
  pointer.Release(0);
  Step(2);
  SettingsController::SettingsClosed.Raise();
  Grab();
  MoveTo({0.3f, 1.0f, 0});
  EXPECT_NEAR(BabyAt().x, 0.3f, 1e-3f);
}

TEST_F(BabyFootprintsTest, ThePaperCountsToItsNeedAndAnnouncesItOnceHoweverManyPrints) {
  struct Case {
    int32_t needed;
    std::vector<float> ratios;  // announced amount after each print
    int paintedAt;              // print that completes the paper
  } cases[] = {
      {3, {1 / 3.0f, 2 / 3.0f, 1, 1, 1}, 3},
      {1, {1, 1}, 1},
      {0, {1, 1, 1}, 1},   // nothing needed: the first print completes it
      {-2, {1, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needed);
    paper->numberOfPaintsForPass = c.needed;
    // Starting the paper again resets its count and its one-time announcement; otherwise the
    // second case would begin with the five prints of the first.
    paper->Start();
    std::vector<float> amounts;
    int painted = 0, paintedAt = 0;
    int amountId = MFeetPaper::OnPaperPaintAmount.Add([&](float f) { amounts.push_back(f); });
    // Reading the count inside the listener shows that it already includes the completing print
    // when the announcement comes.
    int paintedId = MFeetPaper::OnPaperPainted.Add([&] { ++painted, paintedAt = paper->currentAmountOfPaints; });
    // The prints run past the need: with three needed, prints four and five still announce an
    // amount of 1 but not completion again.
    for (size_t i = 0; i < c.ratios.size(); ++i) {
      paper->PaintFeetOnIt();
      EXPECT_NEAR(PrintAlpha(), c.ratios[i], 1e-6f) << "print " << i + 1;
      EXPECT_LE(PrintAlpha(), 1.0f);
    }
    EXPECT_EQ(amounts.size(), c.ratios.size());
    for (size_t i = 0; i < amounts.size() && i < c.ratios.size(); ++i) EXPECT_NEAR(amounts[i], c.ratios[i], 1e-6f);
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(paintedAt, c.paintedAt);
    // Both listeners write to locals of this pass, so they must be removed before those go out of
    // scope.
    MFeetPaper::OnPaperPaintAmount.Remove(amountId);
    MFeetPaper::OnPaperPainted.Remove(paintedId);
  }
}

TEST_F(BabyFootprintsTest, DestroyedListenersAreGoneFromThePapersEvents) {
  const int painted = MFeetPaper::OnPaperPainted.Count();
  const int amount = MFeetPaper::OnPaperPaintAmount.Count();
  EXPECT_EQ(painted, 3) << "the baby, the selection and the level handler listen";
  EXPECT_EQ(amount, 1);
  world.Destroy(scene);
  // The events are static and outlive the scene, so a listener left behind could be called for a
  // destroyed object; the counts are read one frame after Destroy.
  Step(1);
  EXPECT_EQ(MFeetPaper::OnPaperPainted.Count(), 0);
  EXPECT_EQ(MFeetPaper::OnPaperPaintAmount.Count(), 0);
  EXPECT_EQ(SettingsController::SettingsOpened.Count(), 0);
}

}  // namespace
}  // namespace cradle::test
