/*
 * Checks how a catch cue brings a falling newborn into the doctor's right hand, and what a cue
 * does once the newborn is gone. Each test starts from the prefab doctor with the component added
 * in code and a rigid-body baby assigned to it. The cue only begins the catch; later frames bring
 * the baby close enough to be parented to the hand.
 */
#include "game/story/instruments/Doctor.h"

#include <gtest/gtest.h>

#include "platform/engine/Actions.h"
#include "tests/game/story/instruments/InstrumentWorld.h"

namespace instrumenttest {
namespace {

// The shipped doctor and a falling newborn with a rigid body beside him.
class DoctorTest : public InstrumentWorld {
 protected:
  void SetUp() override {
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::ContentResult made = eng::Content::InstantiateFile(world, "Prefabs/Doctor");
    EXPECT_TRUE(made.errors.empty());
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the doctor and
    // the hand without null checks.
    ASSERT_NE(made.root(), nullptr);
    doctor = made.root()->AddComponent<Doctor>();
    doctor->babyCatchOffset = {0, 0.05f, 0.1f};
    newborn = world.CreateObject("Newborn");
    newborn->transform().SetPosition({0.6f, 1.6f, 0.8f});
    newborn->AddComponent<eng::BoxCollider>()->size = eng::vec3(0.2f);
    body = newborn->AddComponent<eng::Rigidbody>();
    doctor->baby = newborn;
    hand = made.root()->transform().Find("Armature/Hips/Spine/Chest/RightUpperArm/RightLowerArm/RightHand");
    ASSERT_NE(hand, nullptr);
  }
  Doctor* doctor = nullptr;
  eng::Object* newborn = nullptr;
  eng::Rigidbody* body = nullptr;
  eng::Transform* hand = nullptr;
};

TEST_F(DoctorTest, TheCaughtBabyGlidesIntoTheRightHandAndIsCarriedByIt) {
  Step(5);  // falling
  const eng::ActionBinding* cue = eng::Actions::Find("Doctor.CatchBaby");
  ASSERT_NE(cue, nullptr);
  cue->call(doctor->object(), {});
  // Kinematic from the cue itself, before any further step, so gravity no longer pulls on the body
  // during the glide.
  EXPECT_TRUE(body->isKinematic);
  Step(3);
  EXPECT_FALSE(doctor->HasBaby());  // it glides, it does not jump
  ASSERT_TRUE(StepUntil([this] { return doctor->HasBaby(); }, 2));
  EXPECT_EQ(newborn->transform().parent(), hand);
  EXPECT_LT(glm::distance(newborn->transform().position(), hand->position() + doctor->babyCatchOffset),
            Doctor::kCatchDistance);
  // In the hand it goes where the hand goes.
  const eng::vec3 before = newborn->transform().position();
  doctor->transform().SetPosition(doctor->transform().position() + eng::vec3(1, 0, 0));
  Step(10);
  EXPECT_NEAR(newborn->transform().position().x - before.x, 1, 1e-3f);
}

TEST_F(DoctorTest, ACueWithoutABabyIsSkippedWithALogLine) {
  world.Destroy(newborn);
  Step();
  doctor->CatchBaby();
  Step(5);
  EXPECT_FALSE(doctor->HasBaby());
  // Still one line after five more frames: the cue is dropped, not retried each frame.
  EXPECT_EQ(LogCount("no baby to catch"), 1);
}

}  // namespace
}  // namespace instrumenttest
