#include "game/story/instruments/BedController.h"

#include <gtest/gtest.h>

#include "platform/engine/Actions.h"
#include "platform/ui.h"
#include "tests/game/story/instruments/InstrumentWorld.h"

namespace instrumenttest {
namespace {

const eng::Color kDefault{0.9f, 0.9f, 0.95f, 1};

// The shipped hospital room inside a level, and the bed's three big buttons with their small halves.
class BedControllerTest : public InstrumentWorld {
 protected:
  void SetUp() override {
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::Object* level = world.CreateObject("Level18");
    eng::ContentResult room = eng::Content::InstantiateFile(world, "Prefabs/HospitalRoom", &level->transform());
    EXPECT_TRUE(room.errors.empty()) << room.errors.front();
    eng::Object* panel = world.CreateObject("BedPanel");
    panel->SetActive(false);  // content sets the fields before the bed starts
    bed = panel->AddComponent<BedController>();
    for (int i = 0; i < 3; ++i) {
      eng::Object* big = world.CreateObject("Big" + std::to_string(i), &panel->transform());
      auto* image = big->AddComponent<eng::Image>();
      image->color = kDefault;
      for (const char* half : {"Up", "Down"}) world.CreateObject(half, &big->transform())->AddComponent<eng::Image>();
      bed->refImages.push_back(image);
    }
    upper = world.FindPath("Level18/HospitalRoom/Environment/ElectricHospitalBed/BedUpperPiece");
    ASSERT_NE(upper, nullptr);
    lowest = upper->transform().position().y;
    panel->SetActive(true);
    Step();
  }
  /// Runs a scene call on the bed's object the way its buttons do.
  void Call(const char* name, eng::ActionArg arg = {}) {
    const eng::ActionBinding* binding = eng::Actions::Find(name);
    ASSERT_NE(binding, nullptr) << name;
    EXPECT_TRUE(binding->call(bed->object(), arg));
  }
  eng::Color Big(int i) const { return bed->refImages[static_cast<size_t>(i)].Get()->color; }
  eng::Color Small(int i, int half) const {
    return bed->refImages[static_cast<size_t>(i)].Get()->transform().Child(half)->object().GetComponent<eng::Image>()->color;
  }

  BedController* bed = nullptr;
  eng::Object* upper = nullptr;
  float lowest = 0;
};

TEST_F(BedControllerTest, TheBedStartsAtMidHeightAboveTheRightBand) {
  EXPECT_EQ(bed->root.Get(), upper);
  ASSERT_NE(bed->skinnedMesh.Get(), nullptr);
  EXPECT_GE(bed->skinnedMesh.Get()->BlendShapeCount(), 2);  // back and foot tilt
  EXPECT_FLOAT_EQ(bed->defaultRootY, lowest);
  EXPECT_NEAR(upper->transform().position().y - lowest, 0.5f * bed->offset, 1e-5f);
  EXPECT_EQ(bed->bigButtonDefault, kDefault);
  EXPECT_FALSE(BedController::IsItCorrect);
}

TEST_F(BedControllerTest, EachControlHasItsBandAndTheBedIsSetOnlyWithAllThree) {
  struct Case {
    int index;
    float value;  // tilt weight, or height above the lowest position
    bool right;
  };
  const Case cases[] = {{0, 20, false},    {0, 20.5f, true},  {0, 39.5f, true},  {0, 40, false},
                        {1, 80, false},    {1, 80.5f, true},  {1, 100, true},    {2, 0.02f, false},
                        {2, 0.035f, true}, {2, 0.085f, true}, {2, 0.095f, false}, {2, 0.15f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " at " << c.value);
    bed->CheckIfCorrect(c.index, c.index == 2 ? lowest + c.value : c.value);
    EXPECT_EQ(bed->correct[static_cast<size_t>(c.index)], c.right);
    EXPECT_EQ(Big(c.index), c.right ? bed->bigButtonGreen : kDefault);
    for (int half = 0; half < 2; ++half)
      EXPECT_EQ(Small(c.index, half), c.right ? bed->smallBtnGreen : (eng::Color{1, 1, 1, 1}));
  }
  EXPECT_FALSE(BedController::IsItCorrect);  // the height ended wrong
  bed->CheckIfCorrect(0, 30);
  bed->CheckIfCorrect(1, 90);
  bed->CheckIfCorrect(2, lowest + 0.06f);
  EXPECT_TRUE(BedController::IsItCorrect);
  bed->CheckIfCorrect(1, 50);
  EXPECT_FALSE(BedController::IsItCorrect);
}

TEST_F(BedControllerTest, HoldingTheButtonsMovesTheBedIntoItsBandsAndStopsOnRelease) {
  // Lowering for 0.2 s: 1.25 x 0.3 units a second takes the height from 0.15 to 0.075.
  Call("BedController.Control3Down", false);
  StepSeconds(0.2f);
  Call("BedController.ControlUp");
  EXPECT_NEAR(upper->transform().position().y - lowest, 0.075f, 0.01f);
  EXPECT_TRUE(bed->correct[2]);
  Step(30);
  EXPECT_NEAR(upper->transform().position().y - lowest, 0.075f, 0.01f);  // stopped
  // The back up for 0.375 s: 80 a second to 30.
  Call("BedController.Control1Down", true);
  StepSeconds(0.375f);
  Call("BedController.ControlUp");
  EXPECT_NEAR(bed->skinnedMesh.Get()->GetBlendShapeWeight(0), 30, 1.5f);
  EXPECT_TRUE(bed->correct[0]);
  // The feet all the way up: held past full it stays at 100.
  Call("BedController.Control2Down", true);
  StepSeconds(1.5f);
  Call("BedController.ControlUp");
  EXPECT_FLOAT_EQ(bed->skinnedMesh.Get()->GetBlendShapeWeight(1), 100);
  EXPECT_TRUE(BedController::IsItCorrect);
  // Lowered for long the piece rests on its lowest point, out of the band again.
  Call("BedController.Control3Down", false);
  StepSeconds(1);
  Call("BedController.ControlUp");
  EXPECT_FLOAT_EQ(upper->transform().position().y, lowest);
  EXPECT_FALSE(BedController::IsItCorrect);
}

}  // namespace
}  // namespace instrumenttest
