/*
 * Checks the pacifier prefab and the birth throw on live objects. The pacifier case writes the
 * gender shared through GameLoop before it instantiates the prefab, then reads which children are
 * active. The throw case builds a doctor and a newborn by hand, lets a tenth of a second of
 * simulation pass, and reads the body's velocities and the doctor's animator state.
 */
#include <gtest/gtest.h>

#include "game/story/characters/BabyThrow.h"
#include "game/story/characters/PacifierSelect.h"
#include "platform/json.h"
#include "tests/game/story/characters/BabyFixture.h"

namespace cradle::test {
namespace {

class BabyPropsTest : public BabyFixture {};

// The shipped pacifier shows the child of the baby's gender and only that one.
TEST_F(BabyPropsTest, ThePacifierShowsTheColourOfTheBabysGender) {
  const struct {
    EGenderState gender;
    const char* shown;
  } cases[] = {{EGenderState::Girl, "Girl"}, {EGenderState::Boy, "Boy"}, {EGenderState::Strange, "Strange"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    GameLoop::Gender = c.gender;
    eng::Object& pacifier = Instantiate("Prefabs/GenderPacifier");
    // The total matters as well as the check per child: if no child bore the expected name and all
    // were off, each comparison below would pass, and only the count of 1 would fail.
    int shown = 0;
    for (int i = 0; i < pacifier.transform().ChildCount(); ++i) {
      eng::Object& child = pacifier.transform().Child(i)->object();
      shown += child.activeSelf();
      EXPECT_EQ(child.activeSelf(), child.name() == c.shown) << child.name();
    }
    EXPECT_EQ(shown, 1);
    world.Destroy(&pacifier);
    Step();
  }
}

// The birth throw: the held (kinematic) newborn becomes a falling body launched up and back with a roll,
// and the doctor plays his catch.
TEST_F(BabyPropsTest, TheThrowLaunchesTheNewbornAndTheDoctorCatches) {
  eng::Object* doctor = world.CreateObject("Doctor");
  auto* docAnimator = doctor->AddComponent<eng::Animator>();
  docAnimator->SetController(eng::AnimatorController::FromJson(eng::Json::parse(R"({
    "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}, {"name": "Catch"}]}]})"),
                                                               "Doctor.controller.json"));
  eng::Object* baby = world.CreateObject("Newborn");
  // Inactive until the mass, the collider and docAnimator are set, so that BabyThrow does not
  // start half built.
  baby->SetActive(false);
  auto* body = baby->AddComponent<eng::Rigidbody>();
  body->mass = 2;
  body->isKinematic = true;
  baby->AddComponent<eng::BoxCollider>()->size = {0.2f, 0.2f, 0.3f};
  baby->AddComponent<BabyThrow>()->docAnimator = docAnimator;
  baby->SetActive(true);
  // Keep this wait short: at 9.81 m/s² gravity takes up to 0.98 of the 1 m/s upward start in 0.1
  // s, and a longer wait could turn v.y negative.
  StepSeconds(0.1f);
  EXPECT_FALSE(body->isKinematic);
  const eng::vec3 v = body->velocity();
  EXPECT_NEAR(v.x, 0, 1e-4f);
  EXPECT_NEAR(v.z, -3.0f / 2, 1e-3f) << "3 N s back on 2 kg";
  EXPECT_LT(v.y, 2.0f / 2) << "and 2 N s up, less what gravity took since";
  EXPECT_GT(v.y, 0.0f);
  EXPECT_GT(body->angularVelocity().x, 0.0f);
  EXPECT_NEAR(body->angularVelocity().y, 0, 1e-4f);
  EXPECT_TRUE(docAnimator->GetCurrentStateInfo(0).IsName("Catch"));
}

}  // namespace
}  // namespace cradle::test
