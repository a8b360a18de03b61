/*
 * Tests two ways of adjusting an animated pose: inverse kinematics that bends limbs and turns the
 * head to goals, and a puppet that ties a bone to a physics body. In the first half a component
 * hands its goals to the Animator in OnIK during Step, and the tests change its fields between
 * steps and measure the resulting bones. In the second half the bone is moved by hand before each
 * step, and pinWeight decides how closely body and bone follow the animation.
 */
#include "platform/ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/physics.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using test::HeadlessWorld;

// Sets goals in the IK pass, as the game's IK components do.
struct GoalSetter : Component {
  IKGoal goal = IKGoal::LeftHand;
  vec3 position{0};
  quat rotation{1, 0, 0, 0};
  float positionWeight = 1, rotationWeight = 0;
  vec3 hint{0};
  float hintWeight = 0;
  bool look = false;
  vec3 lookAt{0};
  float lookWeight = 1, clamp = 0;
  int calls = 0;
  // Writes the goals anew in each pass, so a field changed by a test takes effect at the next
  // Step. The call count lets a test prove that the pass ran at all.
  void OnIK(int layer) override {
    ++calls;
    EXPECT_EQ(layer, 0);
    auto* animator = object().GetComponent<Animator>();
    animator->SetIKPosition(goal, position);
    animator->SetIKPositionWeight(goal, positionWeight);
    animator->SetIKRotation(goal, rotation);
    animator->SetIKRotationWeight(goal, rotationWeight);
    // Any goal but LeftHand is paired with the left knee, so this setter fits the left hand and
    // left foot only.
    IKHint h = goal == IKGoal::LeftHand ? IKHint::LeftElbow : IKHint::LeftKnee;
    animator->SetIKHintPosition(h, hint);
    animator->SetIKHintPositionWeight(h, hintWeight);
    if (look) {
      animator->SetLookAtPosition(lookAt);
      animator->SetLookAtWeight(lookWeight, 0, 1, 0, clamp);
    }
  }
};

// A body with a left arm along +x from the shoulder at (0, 1.5, 0): upper arm 0.3, forearm 0.3, and a
// left leg along -y from the hip at (0.1, 1, 0): thigh 0.45, shin 0.45; a head at (0, 1.7, 0) looking +z.
class IKTest : public HeadlessWorld {
 protected:
  void SetUp() override {
    body = world.CreateObject("Body");
    // Parents are made before their children, as Bone takes the parent's transform and a position
    // local to it. At rest the hand is at (0.6, 1.5, 0) and the foot at (0.1, 0.1, 0).
    shoulder = Bone("LeftUpperArm", &body->transform(), vec3(0, 1.5f, 0));
    elbow = Bone("LeftLowerArm", shoulder, vec3(0.3f, 0, 0));
    hand = Bone("LeftHand", elbow, vec3(0.3f, 0, 0));
    hip = Bone("LeftUpperLeg", &body->transform(), vec3(0.1f, 1, 0));
    knee = Bone("LeftLowerLeg", hip, vec3(0, -0.45f, 0));
    foot = Bone("LeftFoot", knee, vec3(0, -0.45f, 0));
    head = Bone("Head", &body->transform(), vec3(0, 1.7f, 0));
    animator = body->AddComponent<Animator>();
    setter = body->AddComponent<GoalSetter>();
  }
  Transform* Bone(const char* name, Transform* parent, vec3 local) {
    Object* o = world.CreateObject(name, parent);
    o->transform().SetLocalPosition(local);
    return &o->transform();
  }
  std::vector<quat> ArmRotations() const { return {shoulder->localRotation(), elbow->localRotation(), hand->localRotation()}; }

  Object* body = nullptr;
  Transform *shoulder = nullptr, *elbow = nullptr, *hand = nullptr, *hip = nullptr, *knee = nullptr, *foot = nullptr,
            *head = nullptr;
  Animator* animator = nullptr;
  GoalSetter* setter = nullptr;
};

TEST_F(IKTest, HandsReachReachableGoalsWithinACentimetreKeepingBoneLengths) {
  // These goals lie within the arm's 0.6 reach of the shoulder; the first is about 0.45 away. The
  // last lies 0.2 out on the line of the straight arm, where the pose itself gives no direction to
  // bend in.
  const vec3 goals[] = {{0.4f, 1.5f, 0.2f}, {0.1f, 1.2f, 0.3f}, {0.3f, 1.8f, -0.1f}, {-0.2f, 1.4f, 0.35f}, {0.2f, 1.5f, 0}};
  for (vec3 goal : goals) {
    setter->position = goal;
    Step();
    EXPECT_LT(glm::length(hand->position() - goal), 0.01f) << goal.x << " " << goal.y << " " << goal.z;
    EXPECT_NEAR(glm::length(elbow->position() - shoulder->position()), 0.3f, 1e-4f);
    EXPECT_NEAR(glm::length(hand->position() - elbow->position()), 0.3f, 1e-4f);
    EXPECT_NEAR(glm::length(shoulder->position() - vec3(0, 1.5f, 0)), 0.0f, 1e-6f) << "the root stays";
  }
  EXPECT_GT(setter->calls, 0);
}

TEST_F(IKTest, WeightZeroLeavesTheLimbUntouchedAndHalfWeightGoesHalfWay) {
  std::vector<quat> rest = ArmRotations();
  setter->position = vec3(0.1f, 1.2f, 0.3f);
  setter->positionWeight = 0;
  Step(3);
  EXPECT_EQ(ArmRotations(), rest);
  EXPECT_EQ(hand->position(), vec3(0.6f, 1.5f, 0));

  // Half weight aims at the midpoint of the animated hand and the goal, every frame the same.
  setter->positionWeight = 0.5f;
  // The midpoint works out as (0.35, 1.35, 0.15).
  vec3 midpoint = (vec3(0.6f, 1.5f, 0) + setter->position) * 0.5f;
  Step();
  EXPECT_LT(glm::length(hand->position() - midpoint), 0.01f);
  // No clip rewrites the arm here. If a pass started from its own last result, the hand would
  // cover half the remaining distance each frame and creep to the goal, so each pass must start
  // from the unturned pose.
  Step(10);
  EXPECT_LT(glm::length(hand->position() - midpoint), 0.01f) << "passes do not pile up";

  // Back to weight 0: the limb returns to the pose it had before the pass turned it.
  setter->positionWeight = 0;
  Step();
  std::vector<quat> now = ArmRotations();
  // q and -q are the same rotation, so the absolute dot product is 1 for equal rotations.
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_NEAR(std::fabs(glm::dot(now[i], rest[i])), 1.0f, 1e-6f);
}

TEST_F(IKTest, UnreachableGoalsStretchTheLimbTowardsThem) {
  setter->position = vec3(0, 1.5f, 2);
  Step();
  vec3 reach = hand->position() - shoulder->position();
  EXPECT_NEAR(glm::length(reach), 0.6f, 1e-3f);
  EXPECT_GT(glm::dot(glm::normalize(reach), vec3(0, 0, 1)), 0.9999f);
}

TEST_F(IKTest, TheElbowBendsTowardsTheHint) {
  // With two bones of 0.3 and the goal 0.4 away, the elbow stands sqrt(0.09 - 0.04), about 0.22,
  // off the line to the goal, so the 0.05 below is a clear sign of the side.
  setter->position = vec3(0.4f, 1.5f, 0);
  setter->hintWeight = 1;
  for (float side : {1.0f, -1.0f}) {
    setter->hint = vec3(0.2f, 1.5f + side, 0);
    Step();
    EXPECT_LT(glm::length(hand->position() - setter->position), 0.01f);
    EXPECT_GT((elbow->position().y - 1.5f) * side, 0.05f) << "side " << side;
    EXPECT_NEAR(elbow->position().z, 0.0f, 1e-3f);
  }
  setter->hint = vec3(0.2f, 1.5f, -1);
  Step();
  EXPECT_LT(elbow->position().z, -0.05f);
}

TEST_F(IKTest, RotationGoalsTurnTheEndAndFeetWorkTheSame) {
  setter->position = vec3(0.3f, 1.4f, 0.2f);
  setter->rotation = EulerToQuat(vec3(0, 90, 30));
  setter->rotationWeight = 1;
  Step();
  EXPECT_NEAR(std::fabs(glm::dot(hand->rotation(), setter->rotation)), 1.0f, 1e-5f);
  // Half weight: half way from where the position goal leaves the hand's rotation.
  setter->rotationWeight = 0;
  Step();
  quat unturned = hand->rotation();
  setter->rotationWeight = 0.5f;
  Step();
  // Picks the sign nearer to unturned, so the halfway rotation lies on the shorter arc.
  quat goal = glm::dot(unturned, setter->rotation) < 0 ? -setter->rotation : setter->rotation;
  quat halfway = glm::slerp(unturned, goal, 0.5f);
  EXPECT_NEAR(std::fabs(glm::dot(hand->rotation(), halfway)), 1.0f, 1e-4f);

  setter->goal = IKGoal::LeftFoot;
  setter->rotationWeight = 0;
  // The target is about 0.73 from the hip, within the leg's 0.9, so the knee has to bend; with
  // hintWeight 0 no hint tells it which way.
  setter->position = vec3(0.1f, 0.3f, 0.2f);
  Step();
  EXPECT_LT(glm::length(foot->position() - setter->position), 0.01f);
  EXPECT_GT(knee->position().z, 0.05f) << "a straight knee bends forward";
}

TEST_F(IKTest, TheHeadLooksAtItsTargetWithinItsClamp) {
  setter->positionWeight = 0;
  setter->look = true;
  setter->lookAt = vec3(1, 1.7f, 1);
  Step();
  vec3 forward = head->rotation() * vec3(0, 0, 1);
  EXPECT_GT(glm::dot(forward, glm::normalize(vec3(1, 0, 1))), 0.9998f);
  // Behind the head with clamp 0.5: at most 90 degrees from where the animation had it.
  setter->clamp = 0.5f;
  setter->lookAt = vec3(0, 1.7f, -5);
  Step();
  forward = head->rotation() * vec3(0, 0, 1);
  // Clamp 0.5 allows 180 * 0.5 = 90 degrees. Rounding can push the dot product just past 1, where
  // acos gives NaN, hence the std::clamp.
  EXPECT_NEAR(glm::degrees(std::acos(std::clamp(glm::dot(forward, vec3(0, 0, 1)), -1.0f, 1.0f))), 90.0f, 0.5f);
  setter->lookWeight = 0;
  Step();
  EXPECT_GT(glm::dot(head->rotation() * vec3(0, 0, 1), vec3(0, 0, 1)), 0.9999f) << "weight 0: untouched";
}

TEST_F(IKTest, IKRunsOnTheAnimatedPoseEveryFrame) {
  // A clip bends the elbow 90 degrees every frame; the goal is still reached.
  Json json = Json::parse(R"({"layers": [{"states": [{"name": "Bent", "clip": "Bend"}]}],
                              "clips": {"Bend": {"length": 1, "loop": true,
                                        "curves": [{"path": "LeftUpperArm/LeftLowerArm", "rotation": [[0, 0, 90, 0]]}]}}})");
  animator->SetController(AnimatorController::FromJson(json, "inline"));
  setter->position = vec3(0.35f, 1.3f, 0.1f);
  // The clip overwrites the elbow every frame, so the goal is met only if the pass runs after it
  // each time.
  for (int i = 0; i < 5; ++i) {
    Step();
    EXPECT_LT(glm::length(hand->position() - setter->position), 0.01f);
  }
}

// ---- the puppet -------------------------------------------------------------------------------

class PuppetTest : public HeadlessWorld {
 protected:
  void SetUp() override {
    world.time().fixedDeltaTime = kFrame;
    bone = world.CreateObject("Bone");
    bone->transform().SetPosition(vec3(0, 2, 0));
    rag = world.CreateObject("Rag");
    rag->transform().SetPosition(vec3(0, 2, 0));
    rag->AddComponent<SphereCollider>()->radius = 0.1f;
    body = rag->AddComponent<Rigidbody>();
    puppet = world.CreateObject("Puppet")->AddComponent<PuppetMaster>();
    puppet->muscles.push_back({bone, body});
  }
  // The animation: the bone slides along x, set each frame before it runs.
  void Animate(int frames) {
    for (int i = 0; i < frames; ++i) {
      animatedX += 0.01f;
      // The position comes from animatedX, not from the bone, since the puppet may have moved the
      // bone in the last step. Setting it before Step gives the puppet a fresh animated pose to
      // blend from.
      bone->transform().SetPosition(vec3(animatedX, 2, 0));
      Step();
    }
  }
  Object *bone = nullptr, *rag = nullptr;
  Rigidbody* body = nullptr;
  PuppetMaster* puppet = nullptr;
  float animatedX = 0;
};

TEST_F(PuppetTest, FullPinMakesTheBodyFollowTheAnimationAndLeavesTheBoneAlone) {
  Animate(30);
  // After 30 frames animatedX is about 0.30, so the body is expected near x 0.29, give or take
  // 0.01.
  EXPECT_LT(glm::length(rag->transform().position() - vec3(animatedX - 0.01f, 2, 0)), 0.01f) << "one step behind at most";
  EXPECT_EQ(bone->transform().position(), vec3(animatedX, 2, 0));
}

TEST_F(PuppetTest, NoPinLeavesTheBodyToPhysicsAndShowsTheBoneWhereTheBodyIs) {
  // With no pin the body falls freely, and the bone, though set to y 2 before each step, is moved
  // to the body.
  puppet->pinWeight = 0;
  Animate(30);
  EXPECT_LT(rag->transform().position().y, 1.0f) << "it fell";
  EXPECT_LT(glm::length(bone->transform().position() - rag->transform().position()), 1e-5f);
}

TEST_F(PuppetTest, HalfPinShowsTheBoneHalfWayBetweenAnimationAndBody) {
  Animate(10);
  puppet->pinWeight = 0.5f;
  Animate(20);
  vec3 animated(animatedX, 2, 0);
  // Half pin weighs animation and body equally. The body's position is read after the step, so the
  // blend has to use the result of physics.
  vec3 expected = (animated + rag->transform().position()) * 0.5f;
  EXPECT_LT(glm::length(bone->transform().position() - expected), 1e-4f);
  EXPECT_LT(rag->transform().position().y, 2.0f - 1e-3f) << "half pinned: it sags";
  EXPECT_GT(rag->transform().position().y, 1.9f) << "but is held up";
}

}  // namespace
}  // namespace eng
