/*
 * Tests the small scene components: level-bound removal, pose and mesh setters, hand and gaze IK,
 * shrinking on particle hits, spinning, pulsing and following. The first test loads a prefab that
 * holds many of them and compares their fields with the content; the others build objects by hand
 * and step the world. Several components read their fields when they wake, are enabled or first
 * step, so the tests set fields on an inactive object, toggle it, or call the start-up method
 * again. The game's level counters are static, so a test that depends on one sets it first.
 */
#include "game/toolkit/SceneBehaviours.h"

#include <gtest/gtest.h>

#include "game/core/GameLoop.h"
#include "game/toolkit/IKControl.h"
#include "game/toolkit/AlignPoint.h"
#include "game/toolkit/DragAndDropObject.h"
#include "game/toolkit/DragObjectHeightFix.h"
#include "game/toolkit/MeshColliderBaker.h"
#include "platform/animation.h"
#include "platform/engine/Content.h"
#include "platform/engine/Resources.h"
#include "platform/mesh.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "tests/fixtures/toolkit/ToolkitWorld.h"

namespace toolkittest {
namespace {

class SceneBehavioursTest : public ToolkitWorld {};

// Every toolkit component loads from content by its registered name with its editor fields.
TEST_F(SceneBehavioursTest, ToolkitComponentsLoadFromContentWithTheirFields) {
  // The prefab's root carries an ObjectDisabler with destroyLevelAfter 7; starting at level 0
  // keeps the root alive for the checks after the Step.
  GameLoop::CurrentLevel = 0;
  // The content root is shared by the whole process, so it points at the fixtures only for this
  // test and goes back to the assets folder at the end.
  eng::Resources::SetRoot(std::string(CRADLE_FIXTURES_DIR) + "/toolkit");
  eng::ContentResult result = eng::Content::InstantiateFile(world, "Prefabs/Nursery");
  std::string errors;
  // Joins all load errors into one text, so that a failure shows every one of them and not just
  // that there was one.
  for (const std::string& e : result.errors) errors += e + "\n";
  ASSERT_TRUE(result.errors.empty()) << errors;
  eng::Object* root = result.root();
  ASSERT_NE(root, nullptr);
  Step();
  // The fields compared from here on come from the prefab; a value that was not read would show up
  // as the component's default.
  auto* drag = root->Find("Headphone")->GetComponent<DragDrop>();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->catchDistance, 0.3f);
  EXPECT_EQ(drag->raycastOffset, eng::vec3(0.1f, 0, 0));
  EXPECT_FALSE(drag->returnBack);
  EXPECT_EQ(drag->layerMask.bits, 1u);
  EXPECT_EQ(drag->targetTransform.Get(), root->Find("Belly"));
  EXPECT_EQ(root->GetComponent<ObjectDisabler>()->destroyLevelAfter, 7);
  EXPECT_EQ(root->GetComponent<SkinnedMeshSetter>()->customList, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(root->GetComponent<SkinnedMeshSetter>()->changeParts.at(0).source.Get(),
            root->Find("Mom")->GetComponent<eng::SkinnedMeshRenderer>());
  eng::Object* toy = root->Find("Toy");
  EXPECT_TRUE(toy->activeSelf()) << "shown by the TransformSetter";
  // Both bounds are needed: below 2 proves that the pulse has begun after the setter's scale was
  // applied, and above 1.5 that it has not reached its target within this one step.
  EXPECT_LT(toy->transform().localScale().x, 2.0f) << "set to 2, then pulsing towards 1.5";
  EXPECT_GT(toy->transform().localScale().x, 1.5f);
  EXPECT_EQ(toy->GetComponent<ScalePingPong>()->duration, 0.25f);
  EXPECT_EQ(toy->GetComponent<RotateObject>()->rotationAmount, eng::vec3(0, 30, 0));
  eng::Object* mom = root->Find("Mom");
  EXPECT_EQ(mom->GetComponent<IKControl>()->lookObj.Get(), root->Find("Belly"));
  EXPECT_EQ(mom->GetComponent<IKControl>()->spineRotation, eng::vec3(5, 0, 0));
  EXPECT_EQ(mom->GetComponent<FakeChild>()->fakeParent.Get(), root->Find("Belly"));
  EXPECT_EQ(mom->GetComponent<CameraLerpFollow>()->lerp, 3.0f);
  auto* probe = root->Find("Probe")->GetComponent<Aligner>();
  EXPECT_EQ(probe->rotationOffset, eng::vec3(90, 0, 0));
  EXPECT_TRUE(probe->returnToEnablePosition);
  ASSERT_EQ(probe->connectedScripts.size(), 1u);
  EXPECT_EQ(&probe->connectedScripts[0]->object(), mom);
  EXPECT_EQ(root->Find("Probe")->GetComponent<AlignPointCreator>()->delay, 1.0f);
  EXPECT_EQ(root->Find("Probe")->GetComponent<MeshColliderBaker>()->updateFrequency, 4);
  auto* cube = root->Find("Cube")->GetComponent<DragAndDropObject>();
  EXPECT_EQ(cube->onDragAngles, eng::vec3(0, 45, 0));
  EXPECT_FALSE(cube->returnBack);
  EXPECT_EQ(root->Find("Cube")->GetComponent<DragObjectHeightFix>()->origin.Get(), root->Find("Headphone"));
  EXPECT_EQ(TimeControl::instance.Get(), root->GetComponent<TimeController>());
  EXPECT_EQ(AlignPoint::PointList.size(), 1u);
  eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
}

// destroyLevelAfter 5 with 20 playable levels, scenes started at various levels.
TEST_F(SceneBehavioursTest, ObjectDisablerRemovesTheObjectOncePastItsLevelInTheLap) {
  // With playable levels the count is taken within the lap: 24 leaves 4 in a lap of 20 and behaves
  // like level 4, and the end of level 25 leaves 5 and removes the object. With 0 playable there
  // is no lap to divide by, so 3 is compared with 5 directly.
  struct Case {
    int32_t destroyLevelAfter, playable, currentLevel;
    bool presentAtStart;
    int32_t levelEnded;  // raised after the start (0: none)
    bool presentAfter;
  };
  const Case cases[] = {
      {5, 20, 4, true, 4, true},    // level 5 plays, level 4's end is not the one
      {5, 20, 4, true, 5, false},   // removed when level 5 ends
      {5, 20, 5, false, 0, false},  // a scene started at level 6 removes it at once
      {5, 20, 24, true, 25, false}, // next lap: present again, removed at the end of level 25
      {-1, 20, 0, false, 0, false}, // the default removes it as soon as it starts
      {5, 0, 3, true, 0, true},     // nothing playable: the level itself counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destroyLevelAfter << "/" << c.playable << "/" << c.currentLevel);
    // Both counters are set before the object wakes, since the decision to remove it at once is
    // made from them when it starts.
    GameLoop::PlayableCount = c.playable;
    GameLoop::CurrentLevel = c.currentLevel;
    eng::Object* prop = world.CreateObject("Crib");
    prop->SetActive(false);  // fields are set before it wakes, as content does
    prop->AddComponent<ObjectDisabler>()->destroyLevelAfter = c.destroyLevelAfter;
    prop->SetActive(true);
    // A Ref turns false once its object is destroyed, so presence can be tested without touching a
    // dead pointer.
    eng::Ref<eng::Object> ref(prop);
    Step(2);
    EXPECT_EQ(static_cast<bool>(ref), c.presentAtStart);
    if (c.levelEnded) Events::LevelEnd(c.levelEnded);
    Step();
    EXPECT_EQ(static_cast<bool>(ref), c.presentAfter);
    // An object that survived its row would also hear the LevelEnd events of later rows, so it is
    // removed here.
    if (ref) world.Destroy(ref.Get());
    Step();
  }
}

TEST_F(SceneBehavioursTest, TransformSetterSetsPosesAndShowsAndHidesItsObjects) {
  eng::Object* parent = world.CreateObject("Room");
  // The offset of 10 separates the two modes: position 1 as a local value ends at world x = 11,
  // while as a world value it stays at 1.
  parent->transform().SetPosition({10, 0, 0});
  eng::Object* local = world.CreateObject("Chair", &parent->transform());
  eng::Object* global = world.CreateObject("Lamp", &parent->transform());
  eng::Object* shown = world.CreateObject("Toy");
  shown->transform().SetPosition({3, 3, 3});
  shown->SetActive(false);

  eng::Object* part = world.CreateObject("Part");
  // The poses are applied on enabling, so the part stays inactive until its list is complete.
  part->SetActive(false);
  auto* setter = part->AddComponent<TransformSetter>();
  // The three flags of an entry are, in order: local instead of world values, keep the original
  // pose, and show the object while this one is enabled.
  setter->transforms = {
      {local, {1, 0, 0}, {0, 90, 0}, {2, 2, 2}, true, false, false},
      {global, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, false, false, false},
      {shown, {9, 9, 9}, {45, 0, 0}, {5, 5, 5}, false, true, true},
      {nullptr, {}, {}, {1, 1, 1}, false, false, true},  // an empty entry is skipped
  };
  part->SetActive(true);
  EXPECT_EQ(local->transform().localPosition(), eng::vec3(1, 0, 0));
  EXPECT_NEAR(local->transform().localEulerAngles().y, 90, 1e-3f);
  EXPECT_EQ(local->transform().localScale(), eng::vec3(2, 2, 2));
  EXPECT_NEAR(glm::distance(global->transform().position(), eng::vec3(1, 0, 0)), 0, 1e-5f);
  // keepOriginal + activateOnEnable: only shown.
  EXPECT_TRUE(shown->activeSelf());
  // The entry asks for position 9, a turn and scale 5; the old values prove that keeping the
  // original pose overrides all of them.
  EXPECT_EQ(shown->transform().position(), eng::vec3(3, 3, 3));
  EXPECT_EQ(shown->transform().localScale(), eng::vec3(1, 1, 1));
  // Disabling the part undoes only the showing; poses already set are not taken back.
  part->SetActive(false);
  EXPECT_FALSE(shown->activeSelf());
  EXPECT_TRUE(local->activeSelf()) << "entries without activateOnEnable stay shown";
}

TEST_F(SceneBehavioursTest, SkinnedMeshSetterPicksTheLookOfTheLap) {
  std::vector<std::shared_ptr<eng::Mesh>> meshes;
  std::vector<std::shared_ptr<eng::Material>> materials;
  for (int i = 0; i < 3; ++i) {
    // Each entry gets its own copy, because the checks compare pointers and a shared mesh could
    // not tell one index from another.
    meshes.push_back(std::make_shared<eng::Mesh>(*eng::Meshes::Box()));
    materials.push_back(std::make_shared<eng::Material>());
  }
  struct Case {
    int32_t setMama;
    int expected;  // index into the lists, -1: untouched
  };
  // The number is not used as the index directly: 1 picks entry 2 and 2 picks entry 1. A value
  // with no look, such as 3, must change nothing and log one message.
  for (Case c : {Case{0, 0}, Case{1, 2}, Case{2, 1}, Case{3, -1}}) {
    SCOPED_TRACE(c.setMama);
    GameLoop::SETMAMA = c.setMama;
    // A new object for each case, so that the setter makes its choice afresh with the SETMAMA
    // value set just above.
    eng::Object* mom = world.CreateObject("Mom");
    auto* skinned = mom->AddComponent<eng::SkinnedMeshRenderer>();
    auto* setter = mom->AddComponent<SkinnedMeshSetter>();
    setter->changeParts = {{skinned, meshes, materials}};
    Step();
    if (c.expected < 0) {
      EXPECT_EQ(skinned->sharedMesh(), nullptr);
      EXPECT_EQ(LogCount("SETMAMA 3"), 1);
    } else {
      EXPECT_EQ(skinned->sharedMesh(), meshes[static_cast<size_t>(c.expected)]);
      EXPECT_EQ(skinned->sharedMaterial(), materials[static_cast<size_t>(c.expected)]);
    }
    world.Destroy(mom);
    Step();
  }
}

TEST_F(SceneBehavioursTest, SkinnedMeshSetterSkipsEntriesThatAreNotSet) {
  eng::Object* mom = world.CreateObject("Mom");
  auto* skinned = mom->AddComponent<eng::SkinnedMeshRenderer>();
  auto original = std::make_shared<eng::Mesh>(*eng::Meshes::Box());
  skinned->SetSharedMesh(original);
  auto* setter = mom->AddComponent<SkinnedMeshSetter>();
  // Index 0 exists but holds no mesh, and the material list is empty, so both the null entry and
  // the index past the end have to be passed over.
  setter->changeParts = {{skinned, {nullptr}, {}}};  // entry 0 empty, no materials
  GameLoop::SETMAMA = 0;
  Step();
  EXPECT_EQ(skinned->sharedMesh(), original);
}

// A humanoid with just the bones IK needs to look up.
class IKTest : public SceneBehavioursTest {
 protected:
  // The Animator is added last because it looks its bones up by name at that moment; hands created
  // later would not be found.
  IKTest() {
    body = world.CreateObject("Dad");
    spine = world.CreateObject("Spine", &body->transform());
    world.CreateObject("RightHand", &spine->transform())->transform().SetLocalPosition({0.5f, 1, 0});
    world.CreateObject("LeftHand", &spine->transform())->transform().SetLocalPosition({-0.5f, 1, 0});
    animator = body->AddComponent<eng::Animator>();  // binds its bones by name once they exist
  }
  eng::Object* Target(const char* name, eng::vec3 at) {
    eng::Object* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    o->transform().SetEulerAngles({0, 30, 0});
    return o;
  }
  eng::Object* body = nullptr;
  eng::Object* spine = nullptr;
  eng::Animator* animator = nullptr;
};

TEST_F(IKTest, InactiveIKClearsHandsAndGazeButLeavesTheFeet) {
  auto* ik = body->AddComponent<IKControl>();
  ik->rightFootObj = Target("Pedal", {0, 0, 1});
  // The weights start above zero so that clearing can be seen. The foot has a target object as
  // well, and its 0.4 must still survive.
  animator->SetIKPositionWeight(eng::IKGoal::RightFoot, 0.4f);
  animator->SetIKPositionWeight(eng::IKGoal::RightHand, 0.7f);
  animator->SetLookAtWeight(0.9f);
  Step();
  EXPECT_EQ(animator->GetIKPositionWeight(eng::IKGoal::RightHand), 0.0f);
  EXPECT_EQ(animator->GetIKRotationWeight(eng::IKGoal::RightHand), 0.0f);
  EXPECT_EQ(animator->ikGoals().lookAt.weight, 0.0f);
  EXPECT_EQ(animator->GetIKPositionWeight(eng::IKGoal::RightFoot), 0.4f);
}

TEST_F(IKTest, ActiveIKReachesForTheTargetsThatAreSet) {
  auto* ik = body->AddComponent<IKControl>();
  ik->ikActive = true;
  eng::Object* cup = Target("Cup", {0.3f, 1.2f, 0.4f});
  eng::Object* baby = Target("Baby", {0, 1.5f, 2});
  ik->rightHandObj = cup;
  ik->lookObj = baby;
  ik->allowSpineRot = true;
  ik->spineRotation = {10, 0, 0};
  Step();
  // The solve after OnIK moves the bones on; the spine is read at the pass itself.
  spine->transform().SetLocalEulerAngles({0, 0, 0});
  ik->OnIK(0);
  EXPECT_EQ(animator->GetIKPositionWeight(eng::IKGoal::RightHand), 1.0f);
  EXPECT_EQ(animator->GetIKRotationWeight(eng::IKGoal::RightHand), 1.0f);
  EXPECT_EQ(animator->GetIKPosition(eng::IKGoal::RightHand), cup->transform().position());
  // Only the right hand was given a target, so this checks that a missing one is skipped and does
  // not pull the left hand anywhere.
  EXPECT_EQ(animator->GetIKPositionWeight(eng::IKGoal::LeftHand), 0.0f) << "no target, no goal";
  EXPECT_EQ(animator->ikGoals().lookAt.weight, 1.0f);
  EXPECT_EQ(animator->ikGoals().lookAt.position, baby->transform().position());
  EXPECT_NEAR(spine->transform().localEulerAngles().x, 10, 1e-3f);
}

TEST_F(IKTest, MeshIKLaysEachHandOnTheNearestPointOfItsCollider) {
  eng::Object* belly = Target("Belly", {2, 1, 0});
  auto* box = belly->AddComponent<eng::BoxCollider>();
  auto* ik = body->AddComponent<IKControlMesh>();
  ik->ikActive = true;
  ik->rightHandCollider = box;
  // The hand is at (0.5, 1, 0) before the step. The goal is worked out from there, and the solve
  // then moves the bone, so reading it later would give a different nearest point.
  eng::vec3 hand = spine->transform().Find("RightHand")->position();  // before the solve moves it
  Step();
  EXPECT_EQ(animator->GetIKPositionWeight(eng::IKGoal::RightHand), 1.0f);
  eng::vec3 goal = animator->GetIKPosition(eng::IKGoal::RightHand);
  EXPECT_NEAR(glm::distance(goal, box->ClosestPoint(hand)), 0, 0.02f);
  // The box is centred at x = 2 and the hand comes from smaller x, so a nearest point beyond the
  // centre would lie on the far side.
  EXPECT_LT(goal.x, 2.0f) << "on the side facing the hand";
  EXPECT_EQ(animator->GetIKPositionWeight(eng::IKGoal::LeftHand), 0.0f);
}

TEST_F(SceneBehavioursTest, AParticleHittingTheSameObjectTwiceStartsOneShrink) {
  eng::Object* effect = world.CreateObject("Spray");
  auto* destroyer = effect->AddComponent<ParticleDestroyOnCollision>();
  eng::Object* dust = world.CreateObject("Dust");
  eng::Ref<eng::Object> ref(dust);
  // The shrink takes 0.3 s, or 18 steps, from this hit. The second hit comes after 6 steps; had it
  // restarted the shrink, the object would live until step 24, but it must be gone at step 20.
  destroyer->OnParticleHit(*dust);
  Step(6);
  destroyer->OnParticleHit(*dust);
  EXPECT_EQ(eng::Tween::ActiveCount(), 1);
  Step(6);
  // Twelve steps are 0.2 s, so the object still exists here and is only smaller.
  ASSERT_TRUE(ref);
  EXPECT_LT(dust->transform().localScale().x, 1.0f);
  Step(8);  // 0.3 s after the first hit
  EXPECT_FALSE(ref);
}

TEST_F(SceneBehavioursTest, RotateObjectSpinsAtItsRate) {
  eng::Object* fan = world.CreateObject("Mobile");
  // Degrees per second: one second at 90 should turn it by 90, whatever the number of steps in
  // between.
  fan->AddComponent<RotateObject>()->rotationAmount = {0, 90, 0};
  StepSeconds(1);
  EXPECT_NEAR(fan->transform().localEulerAngles().y, 90, 0.5f);
}

TEST_F(SceneBehavioursTest, ScalePingPongPulsesWhileEnabled) {
  eng::Object* heart = world.CreateObject("Heart");
  auto* pulse = heart->AddComponent<ScalePingPong>();
  pulse->targetScale = {2, 2, 2};
  pulse->duration = 0.5f;
  // The pulse began with the default fields when the component was added; switching the object off
  // and on starts it again with the scale and duration set above.
  heart->SetActive(false);
  heart->SetActive(true);
  // Thirty steps are the 0.5 s of one half: the scale reaches 2, and after another thirty it is
  // back at 1.
  Step(30);
  EXPECT_NEAR(heart->transform().localScale().x, 2, 0.05f);
  Step(30);
  EXPECT_NEAR(heart->transform().localScale().x, 1, 0.05f);
  // Stops halfway through a pulse, at 0.25 s, where the scale is changing; at an end point a tween
  // still running might go unnoticed.
  Step(15);
  pulse->SetEnabled(false);
  float stopped = heart->transform().localScale().x;
  EXPECT_FALSE(eng::Tween::IsTweening(heart->transform()));
  Step(10);
  EXPECT_EQ(heart->transform().localScale().x, stopped);
}

TEST_F(SceneBehavioursTest, FollowersKeepTheirOffsetToAMovingTarget) {
  eng::Object* car = world.CreateObject("Car");
  eng::Object* cam = world.CreateObject("Cam");
  cam->transform().SetPosition({0, 2, -5});
  auto* follow = cam->AddComponent<CameraLerpFollow>();
  follow->target = car;
  follow->lerp = 5;
  // Stores the offset to the car, so it must run while the car is still at the origin and the
  // camera at (0, 2, -5).
  follow->OnCreate();  // the target was set after the component woke
  eng::Object* seat = world.CreateObject("Seat");
  seat->transform().SetPosition({1, 0, 0});
  auto* child = seat->AddComponent<FakeChild>();
  // The seat's offset of one unit in x is taken here too, before the car moves; binding it after
  // the move would record a different one.
  child->SetFakeParent(car, false);

  car->transform().SetPosition({10, 0, 0});
  // The turn of 90 degrees makes the offsets rotate as well: the seat belongs at (10, 0, -1) and
  // the camera at (5, 2, 0), not merely 10 further along x.
  car->transform().SetEulerAngles({0, 90, 0});
  Step();
  EXPECT_NEAR(glm::distance(seat->transform().position(), car->transform().TransformPoint({1, 0, 0})), 0, 1e-4f);
  EXPECT_NEAR(glm::dot(seat->transform().forward(), car->transform().forward()), 1, 1e-4f);
  // The camera starts about 7 units from its goal, so after one step it must still be well short
  // of it, while the seat is already in place.
  EXPECT_GT(glm::distance(cam->transform().position(), car->transform().TransformPoint({0, 2, -5})), 1.0f)
      << "the camera eases, it does not jump";
  StepSeconds(3);
  EXPECT_NEAR(glm::distance(cam->transform().position(), car->transform().TransformPoint({0, 2, -5})), 0, 1e-3f);
  // Besides its position the camera also has to face the car, which is checked as the angle
  // between its forward and the line to the target.
  eng::vec3 look = glm::normalize(car->transform().position() - cam->transform().position());
  EXPECT_NEAR(glm::dot(cam->transform().forward(), look), 1, 1e-3f);

  // The car turns back to zero, but the seat has to keep facing +x, the direction it got from the
  // earlier turn of 90 degrees.
  child->ignoreRot = true;
  car->transform().SetEulerAngles({0, 0, 0});
  Step();
  EXPECT_NEAR(glm::dot(seat->transform().forward(), eng::vec3(1, 0, 0)), 1, 1e-4f) << "rotation ignored";
}

}  // namespace
}  // namespace toolkittest
