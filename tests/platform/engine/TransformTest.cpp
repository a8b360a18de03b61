/*
 * Tests the rotation helpers and the transform hierarchy. The math tests fix the conventions:
 * left-handed axes, Y up, +Z forward, angles in degrees applied in the order Z, X, Y. The
 * transform tests then build small parent and child trees and check that world and local poses
 * follow from each other after moves, rotations, scaling and changes of parent.
 */
#include <gtest/gtest.h>

#include "platform/engine/World.h"

namespace eng {
namespace {

// Compares each component with a tolerance, since rotations leave small rounding errors.
void ExpectNear(vec3 a, vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerAnglesApplyZThenXThenY) {
  // 90 degrees about Y turns forward (+Z) to +X in a left-handed, Y-up frame.
  ExpectNear(EulerToQuat(vec3(0, 90, 0)) * vec3(0, 0, 1), vec3(1, 0, 0));
  // 90 about X tips forward down to -Y.
  ExpectNear(EulerToQuat(vec3(90, 0, 0)) * vec3(0, 0, 1), vec3(0, -1, 0));
  // Z is applied first: Z 90 then Y 90 sends +X to +Y then leaves it at +Y.
  ExpectNear(EulerToQuat(vec3(0, 90, 90)) * vec3(1, 0, 0), vec3(0, 1, 0));
  struct Case {
    vec3 euler;
  };
  for (Case c : {Case{{10, 20, 30}}, Case{{80, 350, 5}}, Case{{0, 0, 0}}, Case{{45, 180, 270}}}) {
    // The angles themselves are not compared, because different triples can describe the same
    // rotation. Both are turned into quaternions instead.
    vec3 back = QuatToEuler(EulerToQuat(c.euler));
    quat a = EulerToQuat(c.euler), b = EulerToQuat(back);
    // q and -q are the same rotation, so the absolute dot product is 1 when they match.
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
  }
}

TEST(MathTest, LookRotationPointsForwardAndSurvivesDegenerateInput) {
  // The input has length 3, but only its direction matters.
  quat q = LookRotation(vec3(3, 0, 0));
  ExpectNear(q * vec3(0, 0, 1), vec3(1, 0, 0));
  ExpectNear(q * vec3(0, 1, 0), vec3(0, 1, 0));
  quat up = LookRotation(vec3(0, 5, 0));  // parallel to up
  ExpectNear(up * vec3(0, 0, 1), vec3(0, 1, 0));
  quat none = LookRotation(vec3(0, 0, 0));
  // A zero direction gives the identity exactly, so no tolerance is used; the first quaternion
  // argument is w.
  EXPECT_EQ(none, quat(1, 0, 0, 0));
}

TEST(TransformTest, WorldPoseComposesThroughParents) {
  World world;
  Object* a = world.CreateObject("A");
  Object* b = world.CreateObject("B", &a->transform());
  a->transform().SetLocalPosition(vec3(1, 0, 0));
  a->transform().SetLocalEulerAngles(vec3(0, 90, 0));
  a->transform().SetLocalScale(vec3(2, 2, 2));
  b->transform().SetLocalPosition(vec3(0, 0, 1));
  // Scale, then rotate, then move: (0, 0, 1) becomes (0, 0, 2), the turn makes it (2, 0, 0), and
  // adding (1, 0, 0) gives (3, 0, 0).
  ExpectNear(b->transform().position(), vec3(3, 0, 0));
  ExpectNear(b->transform().forward(), vec3(1, 0, 0));
  ExpectNear(b->transform().lossyScale(), vec3(2, 2, 2));
  ExpectNear(a->transform().InverseTransformPoint(vec3(3, 0, 0)), vec3(0, 0, 1));
  // A direction is only rotated and keeps length 1, while the vector below is also scaled to
  // length 2.
  ExpectNear(a->transform().TransformDirection(vec3(0, 0, 1)), vec3(1, 0, 0));
  ExpectNear(a->transform().TransformVector(vec3(0, 0, 1)), vec3(2, 0, 0));
  // Moving the parent moves the cached child pose.
  a->transform().SetPosition(vec3(0, 5, 0));
  ExpectNear(b->transform().position(), vec3(2, 5, 0));
  // Sets a world position, so the local one is worked back: (0, -5, 0) relative to the parent,
  // unchanged by a turn about Y, halved by the scale to -2.5.
  b->transform().SetPosition(vec3(0, 0, 0));
  ExpectNear(b->transform().localPosition(), vec3(0, -2.5f, 0));
}

TEST(TransformTest, ReparentingKeepsTheWorldPoseWhenAsked) {
  World world;
  Object* p = world.CreateObject("P");
  p->transform().SetPosition(vec3(10, 0, 0));
  p->transform().SetEulerAngles(vec3(0, 0, 45));
  Object* c = world.CreateObject("C");
  c->transform().SetPosition(vec3(1, 2, 3));
  // With true, the local pose is recomputed against the moved and rolled parent so that the world
  // pose stays.
  c->transform().SetParent(&p->transform(), true);
  ExpectNear(c->transform().position(), vec3(1, 2, 3));
  EXPECT_EQ(world.Roots().size(), 1u);
  // With false, the local numbers are kept as they are; without a parent they are the world
  // position too.
  c->transform().SetParent(nullptr, false);
  ExpectNear(c->transform().position(), c->transform().localPosition());
  EXPECT_EQ(world.Roots().size(), 2u);
  // A parent cannot become its own child's child.
  c->transform().SetParent(&p->transform());
  // This would close a loop, so the call is ignored and P stays a root.
  p->transform().SetParent(&c->transform());
  EXPECT_EQ(p->transform().parent(), nullptr);
}

TEST(TransformTest, ChildrenKeepTheirOrderAndPathsResolve) {
  World world;
  Object* root = world.CreateObject("Root");
  Object* a = world.CreateObject("A", &root->transform());
  Object* b = world.CreateObject("B", &root->transform());
  Object* c = world.CreateObject("C", &root->transform());
  EXPECT_EQ(root->transform().Child(1), &b->transform());
  // The order becomes C, A, B, which moves A from index 0 to 1.
  c->transform().SetSiblingIndex(0);
  EXPECT_EQ(root->transform().Child(0), &c->transform());
  EXPECT_EQ(a->transform().SiblingIndex(), 1);
  EXPECT_EQ(root->transform().Child(7), nullptr);
  EXPECT_EQ(root->transform().Child(-1), nullptr);
  world.CreateObject("Deep", &b->transform());
  EXPECT_NE(root->Find("B/Deep"), nullptr);
  // One missing part fails the whole path, even though B/Deep exists; the empty path below means
  // the object itself.
  EXPECT_EQ(root->Find("B/Deep/Missing"), nullptr);
  EXPECT_EQ(root->Find(""), root);
}

TEST(TransformTest, LookAtAndRotateInBothSpaces) {
  World world;
  Object* o = world.CreateObject("O");
  o->transform().SetPosition(vec3(0, 0, 0));
  o->transform().LookAt(vec3(0, 0, -4));
  ExpectNear(o->transform().forward(), vec3(0, 0, -1));
  // Clears the rotation left by LookAt, so the turns start from identity.
  o->transform().SetRotation(quat(1, 0, 0, 0));
  o->transform().Rotate(vec3(0, 90, 0), Space::World);
  o->transform().Rotate(vec3(90, 0, 0), Space::Self);  // pitch about its own right axis (-Z now)
  // The first turn points forward to +X; pitching 90 degrees about the object's own right axis
  // then tips it down to -Y.
  ExpectNear(o->transform().forward(), vec3(0, -1, 0));
  o->transform().Translate(vec3(0, 0, 2), Space::Self);
  // Two units along its own forward axis, which now points down.
  ExpectNear(o->transform().position(), vec3(0, -2, 0));
}

}  // namespace
}  // namespace eng
