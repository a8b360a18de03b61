/*
 * Checks the physics module through a headless world: queries, body movement, forces, joints,
 * contact and trigger messages, pointer events, settings and determinism. The fixture resets the
 * global physics settings around each test, names two layers and makes one frame equal one physics
 * step, so expected speeds and positions can be worked out by hand. Helpers build static boxes,
 * balls and a ground slab whose top is at y 0.5. Query tests share a row of targets and ask
 * without stepping, while body tests set up objects, step and then read transforms, velocities or
 * what a recorder component collected.
 */
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using test::HeadlessWorld;

// Counts what the physics module sends to an object.
struct Recorder : Component {
  // Messages are appended and not cleared between steps, so a size of 1 after many frames proves
  // that a lasting touch was reported once.
  std::vector<Contact> contacts;
  std::vector<TriggerHit> triggers;
  int downs = 0, ups = 0;
  void OnContact(const Contact& c) override { contacts.push_back(c); }
  void OnTrigger(const TriggerHit& t) override { triggers.push_back(t); }
  void OnPointerDown() override { ++downs; }
  void OnPointerUp() override { ++ups; }
};

class PhysicsTest : public HeadlessWorld {
 protected:
  // The reset comes first because it would otherwise wipe the two names. Tests rely on Special
  // being 8 and Ball being 9, both as raw indices and as names read from content.
  void SetUp() override {
    Physics::ResetSettings();
    Physics::SetLayerName(8, "Special");
    Physics::SetLayerName(9, "Ball");
    // One physics step per frame keeps step counts obvious.
    world.time().fixedDeltaTime = kFrame;
  }
  // Layer names, ignored pairs and gravity outlive the world, so a test that changes them must not
  // pass them on to the next.
  void TearDown() override { Physics::ResetSettings(); }

  // Gets no Rigidbody, so the box is static unless the test adds one.
  Object* Box(const char* name, vec3 position, vec3 size, int layer = 0, bool trigger = false) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->layer.index = layer;
    box->isTrigger = trigger;
    return o;
  }
  // With body set to false the ball is a static target for queries; otherwise it falls as soon as
  // steps run.
  Object* Ball(const char* name, vec3 position, float radius = 0.5f, bool body = true) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    o->AddComponent<SphereCollider>()->radius = radius;
    if (body) o->AddComponent<Rigidbody>();
    return o;
  }
  Object* Ground() { return Box("Ground", vec3(0, 0, 0), vec3(20, 1, 20)); }

  // Normalizes, so distances along the ray are in world units. It cannot take a zero direction,
  // which is why the table test below builds its rays directly.
  static Ray Along(vec3 origin, vec3 direction) { return Ray{origin, glm::normalize(direction)}; }
};

// ---- rays, sweeps and overlaps ----------------------------------------------------------------

// A row of targets along +z at height 1: Near box (z 4.5..5.5), Zone trigger (7..8),
// Far sphere (9.5..10.5), Special box on layer 8 (11.5..12.5), above a ground slab (top at -0.5).
class QueryScene : public PhysicsTest {
 protected:
  void SetUp() override {
    // The base set-up must run first: it names layer 8, which the masks asking for Special need.
    PhysicsTest::SetUp();
    Ground()->transform().SetPosition(vec3(0, -1, 0));
    Box("Near", vec3(0, 1, 5), vec3(1));
    Box("Zone", vec3(0, 1, 7.5f), vec3(1), 0, true);
    Ball("Far", vec3(0, 1, 10), 0.5f, false);
    Box("Special", vec3(0, 1, 12), vec3(1), 8);
  }
};

TEST_F(QueryScene, RaycastReportsTheNearestHitWithinDistanceMaskAndTriggerRules) {
  // Clears bit 0, the layer that boxes and balls get when a test names none.
  const LayerMask notDefault{~1u};
  struct Case {
    const char* what;
    vec3 origin, direction;
    float maxDistance;
    LayerMask mask;
    QueryTriggers triggers;
    const char* expected;  // null: miss
    float distance;
    vec3 normal;
  };
  // Distances follow from the faces in the row. From z 5, inside Near, the ray skips Near and
  // meets Zone at 7 after 2, or with triggers ignored Far's surface at 9.5 after 4.5. From z 20
  // looking back it meets Special's rear face at 12.5 after 7.5, with the normal pointing towards
  // the caller.
  const Case cases[] = {
      {"nearest along +z", {0, 1, 0}, {0, 0, 1}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, "Near", 4.5f, {0, 0, -1}},
      {"stops short", {0, 1, 0}, {0, 0, 1}, 4.4f, LayerMask::All(), QueryTriggers::Collide, nullptr, 0, {}},
      {"just reaches", {0, 1, 0}, {0, 0, 1}, 4.6f, LayerMask::All(), QueryTriggers::Collide, "Near", 4.5f, {0, 0, -1}},
      {"starts inside Near", {0, 1, 5}, {0, 0, 1}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, "Zone", 2.0f, {0, 0, -1}},
      {"starts inside, ignores triggers", {0, 1, 5}, {0, 0, 1}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Ignore, "Far", 4.5f, {0, 0, -1}},
      {"mask without Default", {0, 1, 0}, {0, 0, 1}, Physics::kInfinity, notDefault, QueryTriggers::Collide, "Special", 11.5f, {0, 0, -1}},
      {"named mask", {0, 1, 0}, {0, 0, 1}, 100, LayerMask::Named({"Special"}), QueryTriggers::Collide, "Special", 11.5f, {0, 0, -1}},
      {"empty mask", {0, 1, 0}, {0, 0, 1}, 100, LayerMask::None(), QueryTriggers::Collide, nullptr, 0, {}},
      {"down onto the ground", {3, 3, 0}, {0, -1, 0}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, "Ground", 3.5f, {0, 1, 0}},
      {"up into nothing", {0, 3, 0}, {0, 1, 0}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, nullptr, 0, {}},
      {"far origin, no limit", {0, 1, -1000}, {0, 0, 1}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, "Near", 1004.5f, {0, 0, -1}},
      {"from behind", {0, 1, 20}, {0, 0, -1}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, "Special", 7.5f, {0, 0, 1}},
      {"zero direction", {0, 1, 0}, {0, 0, 0}, Physics::kInfinity, LayerMask::All(), QueryTriggers::Collide, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    Ray ray{c.origin, c.direction};
    bool found = Physics::Raycast(ray, hit, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(found, c.expected != nullptr);
    if (!found) continue;
    EXPECT_EQ(hit.object->name(), c.expected);
    EXPECT_EQ(hit.collider->object().name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
    // The hit point must agree with origin plus direction times distance. The zero-direction case
    // is a miss and has left the loop before this normalize.
    EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.distance)), 0.0f, 2e-3f);
    EXPECT_NEAR(glm::dot(hit.normal, c.normal), 1.0f, 1e-3f);
    // Boxes and spheres have no triangles, which is reported as -1 and not as 0, a valid index in
    // a mesh.
    EXPECT_EQ(hit.triangleIndex, -1);
  }
}

TEST_F(QueryScene, RaycastAllListsEveryHitNearestFirstExceptWhatItStartsIn) {
  std::vector<RaycastHit> hits;
  // Captures the list by reference, so it names whatever the latest query left there. Since the
  // same vector is used throughout, leftovers of an earlier query would show up in the string.
  auto names = [&] {
    std::string s;
    for (const RaycastHit& h : hits) s += h.object->name() + " ";
    return s;
  };
  EXPECT_EQ(Physics::RaycastAll(Along({0, 1, -1}, {0, 0, 1}), hits), 4);
  EXPECT_EQ(names(), "Near Zone Far Special ");
  ASSERT_EQ(hits.size(), 4u);
  // The ray starts at z -1, one further back than in the table, so Near's face at 4.5 is 5.5 away
  // and Special's at 11.5 is 12.5 away.
  EXPECT_NEAR(hits[0].distance, 5.5f, 2e-3f);
  EXPECT_NEAR(hits[3].distance, 12.5f, 2e-3f);

  // A limit of 10 from z -1 ends at z 9, past Zone but short of Far at 9.5.
  Physics::RaycastAll(Along({0, 1, -1}, {0, 0, 1}), hits, 10.0f);
  EXPECT_EQ(names(), "Near Zone ");
  Physics::RaycastAll(Along({0, 1, -1}, {0, 0, 1}), hits, Physics::kInfinity, LayerMask{1u}, QueryTriggers::Ignore);
  EXPECT_EQ(names(), "Near Far ");
  Physics::RaycastAll(Along({0, 1, 5}, {0, 0, 1}), hits);
  EXPECT_EQ(names(), "Zone Far Special ");
}

TEST_F(QueryScene, SphereCastHitsByTheSphereSurfaceCapsTheCountAndSkipsOverlapsAtTheStart) {
  RaycastHit hits[8];
  int n = Physics::SphereCastAll(Along({0, 1, 0}, {0, 0, 1}), 0.4f, hits, 8);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(hits[0].object->name(), "Near");
  // The distance is how far the sphere's centre travels, 4.5 - 0.4, while the point lies on the
  // target's face at 4.5. For the round Far both radii count: 10 - 0.5 - 0.4 = 9.1.
  EXPECT_NEAR(hits[0].distance, 4.1f, 5e-3f);
  EXPECT_NEAR(hits[0].point.z, 4.5f, 5e-3f);
  EXPECT_NEAR(glm::dot(hits[0].normal, vec3(0, 0, -1)), 1.0f, 1e-2f);
  EXPECT_EQ(hits[1].object->name(), "Zone");
  EXPECT_EQ(hits[2].object->name(), "Far");
  EXPECT_NEAR(hits[2].distance, 9.1f, 5e-3f);
  EXPECT_EQ(hits[3].object->name(), "Special");

  // Capped: only the nearest two, still in order.
  EXPECT_EQ(Physics::SphereCastAll(Along({0, 1, 0}, {0, 0, 1}), 0.4f, hits, 2), 2);
  EXPECT_EQ(hits[0].object->name(), "Near");
  EXPECT_EQ(hits[1].object->name(), "Zone");

  // A sphere that starts overlapping Near does not report it.
  n = Physics::SphereCastAll(Along({0, 1, 4.8f}, {0, 0, 1}), 0.4f, hits, 8, 5.0f, LayerMask::All(), QueryTriggers::Ignore);
  // The centre may travel from 4.8 to 9.8. Far is touched at 9.1 and counts; Special would be
  // touched at 11.1 and does not, and Zone is left out as a trigger.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(hits[0].object->name(), "Far");

  // Sideways offset: a 0.3 gap is bridged by radius 0.4, a 0.5 gap is not.
  RaycastHit hit;
  // Near's side is at x 0.5. The limit of 6 keeps the targets behind it out of reach, so the
  // second cast cannot succeed by touching one of those.
  EXPECT_TRUE(Physics::SphereCast(Along({0.8f, 1, 0}, {0, 0, 1}), 0.4f, hit, 6.0f));
  EXPECT_EQ(hit.object->name(), "Near");
  EXPECT_FALSE(Physics::SphereCast(Along({1.0f, 1, 0}, {0, 0, 1}), 0.4f, hit, 6.0f));
}

TEST_F(QueryScene, OverlapsFindTouchingCollidersByShapeMaskAndTriggerRule) {
  std::vector<Collider*> found;
  auto names = [&] {
    std::string s;
    for (Collider* c : found) s += c->object().name() + " ";
    return s;
  };
  EXPECT_EQ(Physics::OverlapSphere(vec3(0, 1, 5), 0.1f, found), 1);
  EXPECT_EQ(names(), "Near ");
  // From z 6 Near's face is 0.5 away and Zone's is 1, so radius 0.6 reaches just the first.
  Physics::OverlapSphere(vec3(0, 1, 6), 0.6f, found);
  EXPECT_EQ(names(), "Near ");
  // Midway between the two, 0.75 from each. The size is compared and not the names, because no
  // order is promised for overlaps.
  Physics::OverlapSphere(vec3(0, 1, 6.25f), 0.9f, found);
  EXPECT_EQ(found.size(), 2u);
  Physics::OverlapSphere(vec3(0, 1, 6.25f), 0.9f, found, LayerMask::All(), QueryTriggers::Ignore);
  EXPECT_EQ(names(), "Near ");
  Physics::OverlapSphere(vec3(0, 3, 5), 0.5f, found);
  EXPECT_EQ(names(), "");

  // A box 0.15 beside Near misses it square-on and reaches it turned 45 degrees (half diagonal 0.707).
  Physics::OverlapBox(vec3(1.15f, 1, 5), vec3(0.5f), quat(1, 0, 0, 0), found);
  EXPECT_EQ(names(), "");
  // Turned, the corner reaches x 1.15 - 0.707 = 0.443, inside Near's side at 0.5; unturned, the
  // face stops at 0.65.
  Physics::OverlapBox(vec3(1.15f, 1, 5), vec3(0.5f), EulerToQuat(vec3(0, 45, 0)), found);
  EXPECT_EQ(names(), "Near ");
  Physics::OverlapBox(vec3(0, 1, 12), vec3(0.2f), quat(1, 0, 0, 0), found, LayerMask{~(1u << 8)});
  EXPECT_EQ(names(), "");
}

// The index order makes both triangles face up, so rays from above hit and rays from below do not.
// The diagonal runs along x = z: points with z above x lie in triangle 0, the others in triangle
// 1.
TEST_F(PhysicsTest, MeshRaysReportTriangleBarycentricAndUvAndMissBackFaces) {
  Object* sheet = world.CreateObject("Sheet");
  auto* mesh = sheet->AddComponent<MeshCollider>();
  // A 2 x 2 quad facing up in x, z from the origin; uv = (x, z) / 2.
  mesh->SetMesh({{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}}, {0, 1, 2, 0, 2, 3}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  struct Case {
    vec3 origin;
    int triangle;
    vec2 uv;
  };
  // The uv is half the position, so a hit at x 0.5, z 1.5 must give (0.25, 0.75), blended from the
  // corners by the barycentric weights.
  const Case cases[] = {{{0.5f, 1, 1.5f}, 0, {0.25f, 0.75f}}, {{1.5f, 1, 0.5f}, 1, {0.75f, 0.25f}}, {{1.0f, 1, 0.2f}, 1, {0.5f, 0.1f}}};
  for (const Case& c : cases) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Along(c.origin, {0, -1, 0}), hit));
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_NEAR(hit.distance, 1.0f, 1e-4f);
    EXPECT_EQ(hit.triangleIndex, c.triangle);
    EXPECT_NEAR(hit.textureCoord.x, c.uv.x, 1e-4f);
    EXPECT_NEAR(hit.textureCoord.y, c.uv.y, 1e-4f);
    EXPECT_NEAR(hit.barycentric.x + hit.barycentric.y + hit.barycentric.z, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
  }
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Along({0.5f, -1, 1.5f}, {0, 1, 0}), hit)) << "back faces are not hit";
  EXPECT_FALSE(Physics::Raycast(Along({2.5f, 1, 1.0f}, {0, -1, 0}), hit)) << "beside the quad";

  // Scaled by 2 and lifted: same triangle and uv at the scaled spot.
  sheet->transform().SetLocalScale(vec3(2));
  sheet->transform().SetPosition(vec3(0, 0.5f, 0));
  // World (1, 3) in x and z is local (0.5, 1.5) at scale 2, the first case of the table again.
  ASSERT_TRUE(Physics::Raycast(Along({1, 2, 3}, {0, -1, 0}), hit));
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
  EXPECT_EQ(hit.triangleIndex, 0);
  EXPECT_NEAR(hit.textureCoord.x, 0.25f, 1e-4f);
  EXPECT_NEAR(hit.textureCoord.y, 0.75f, 1e-4f);

  // A re-baked mesh (same triangles, moved vertices) answers at its new height.
  mesh->SetMesh({{0, 1, 0}, {0, 1, 2}, {2, 1, 2}, {2, 1, 0}}, {0, 1, 2, 0, 2, 3});
  // The new local height 1 is doubled by the scale and raised by 0.5, giving 2.5. SetMesh was
  // called without uvs here, so the earlier ones have to survive.
  ASSERT_TRUE(Physics::Raycast(Along({1, 5, 3}, {0, -1, 0}), hit));
  EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.textureCoord.x, 0.25f, 1e-4f) << "uvs stay when only vertices change";
}

TEST_F(PhysicsTest, BadMeshDataIsClearedWithAMessageInsteadOfCrashing) {
  Object* sheet = world.CreateObject("Sheet");
  auto* mesh = sheet->AddComponent<MeshCollider>();
  // Index 2 has no vertex, since there are just two of them. The whole mesh is dropped, and later
  // queries and steps have to cope with a collider that holds no triangles.
  mesh->SetMesh({{0, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  EXPECT_TRUE(mesh->indices().empty());
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Along({0, 1, 0}, {0, -1, 0}), hit));
  Step();
}

// Turned by 90 degrees about y, the box of size 2 x 1 x 1 at (1, 2, 3) spans x 0.5 to 1.5 and z 2
// to 4; the expected closest points and bounds are these faces.
TEST_F(PhysicsTest, ClosestPointAndBoundsFollowTheTransformedShape) {
  Object* box = Box("Box", vec3(1, 2, 3), vec3(2, 1, 1));
  box->transform().SetRotation(EulerToQuat(vec3(0, 90, 0)));  // long axis now along z
  auto* collider = box->GetComponent<BoxCollider>();
  EXPECT_EQ(collider->ClosestPoint(vec3(1, 2, 3.5f)), vec3(1, 2, 3.5f)) << "inside: the point itself";
  vec3 p = collider->ClosestPoint(vec3(1, 2, 10));
  EXPECT_NEAR(p.z, 4.0f, 1e-5f);
  p = collider->ClosestPoint(vec3(5, 2, 3));
  EXPECT_NEAR(p.x, 1.5f, 1e-5f);
  Bounds b = collider->bounds();
  ASSERT_TRUE(b.valid);
  EXPECT_NEAR(b.min.z, 2.0f, 1e-5f);
  EXPECT_NEAR(b.max.x, 1.5f, 1e-5f);

  Object* capsule = world.CreateObject("Capsule");
  auto* c = capsule->AddComponent<CapsuleCollider>();
  c->radius = 0.5f;
  // The height includes both caps: 3 in all means 1.5 to each tip, of which 0.5 is cap, so the
  // straight part runs from x -1 to 1.
  c->height = 3;
  c->direction = CapsuleCollider::Axis::X;
  p = c->ClosestPoint(vec3(0.8f, 4, 0));  // beside the straight part
  EXPECT_NEAR(p.x, 0.8f, 1e-5f);
  EXPECT_NEAR(p.y, 0.5f, 1e-5f);
  p = c->ClosestPoint(vec3(3, 0, 0));  // off the end: on the cap
  EXPECT_NEAR(p.x, 1.5f, 1e-5f);
  EXPECT_NEAR(c->bounds().max.x, 1.5f, 1e-5f);

  // Callers must look at the valid flag before using bounds, because a disabled collider has none.
  collider->SetEnabled(false);
  EXPECT_FALSE(collider->bounds().valid);
}

TEST_F(QueryScene, DisabledAndDestroyedCollidersAreNotHit) {
  RaycastHit hit;
  Object* near = world.FindActive("Near");
  // Queries on the row ignore triggers where Far is expected, since Zone would otherwise be the
  // next hit behind Near.
  near->GetComponent<BoxCollider>()->SetEnabled(false);
  ASSERT_TRUE(Physics::Raycast(Along({0, 1, 0}, {0, 0, 1}), hit, 100, LayerMask::All(), QueryTriggers::Ignore));
  EXPECT_EQ(hit.object->name(), "Far");
  near->GetComponent<BoxCollider>()->SetEnabled(true);
  ASSERT_TRUE(Physics::Raycast(Along({0, 1, 0}, {0, 0, 1}), hit));
  EXPECT_EQ(hit.object->name(), "Near");
  near->SetActive(false);
  ASSERT_TRUE(Physics::Raycast(Along({0, 1, 0}, {0, 0, 1}), hit, 100, LayerMask::All(), QueryTriggers::Ignore));
  EXPECT_EQ(hit.object->name(), "Far");
  world.Destroy(world.FindActive("Far"));
  // The destroyed object is looked for after a frame has run; the test does not promise that it
  // vanishes at once.
  Step();
  ASSERT_TRUE(Physics::Raycast(Along({0, 1, 0}, {0, 0, 1}), hit, 100, LayerMask::All(), QueryTriggers::Ignore));
  EXPECT_EQ(hit.object->name(), "Special");
}

// There is no Step between moving and asking, so a query must pick up changed transforms itself.
// Near's front face goes to 2 - 0.5 = 1.5, and at double size to 2 - 1 = 1.
TEST_F(QueryScene, QueriesSeeTransformMovesAtOnce) {
  world.FindActive("Near")->transform().SetPosition(vec3(0, 1, 2));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Along({0, 1, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 1.5f, 2e-3f);
  world.FindActive("Near")->transform().SetLocalScale(vec3(2));
  ASSERT_TRUE(Physics::Raycast(Along({0, 1, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 1.0f, 2e-3f);
}

// ---- bodies -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ABodyFallsWithGravityExactlyPerStepAndComesToRestOnTheGround) {
  Ground();
  Object* ball = Ball("Ball", vec3(0, 5, 0));
  auto* body = ball->GetComponent<Rigidbody>();
  // Ten steps drop the ball by about 0.15, well clear of the ground, so the speed checked below
  // comes from gravity alone.
  Step(10);
  // Semi-implicit Euler: after n steps v = g n dt.
  EXPECT_NEAR(body->velocity().y, -9.81f * 10 * kFrame, 1e-4f);
  EXPECT_LT(ball->transform().position().y, 5.0f);
  StepSeconds(3);
  // At rest the centre is one radius above the slab's top: 0.5 + 0.5.
  EXPECT_NEAR(ball->transform().position().y, 1.0f, 0.02f);
  EXPECT_NEAR(body->velocity().y, 0.0f, 0.05f);
}

TEST_F(PhysicsTest, GravitySwitchDragAndKinematicBodiesBehave) {
  Object* floating = Ball("Floating", vec3(0, 5, 0));
  floating->GetComponent<Rigidbody>()->useGravity = false;
  Object* kinematic = Ball("Kinematic", vec3(3, 5, 0));
  kinematic->GetComponent<Rigidbody>()->isKinematic = true;
  Object* dragged = Ball("Dragged", vec3(6, 5, 0));
  auto* drag = dragged->GetComponent<Rigidbody>();
  drag->useGravity = false;
  drag->drag = 1;
  drag->SetVelocity(vec3(1, 0, 0));
  Step(30);
  EXPECT_EQ(floating->transform().position(), vec3(0, 5, 0));
  EXPECT_EQ(kinematic->transform().position(), vec3(3, 5, 0));
  // velocity *= 1 - drag * dt each step
  EXPECT_NEAR(drag->velocity().x, std::pow(1 - kFrame, 30.0f), 1e-4f);

  // Both switches are plain fields changed after the bodies have been simulated, so the module has
  // to notice the change on its own at a later step.
  floating->GetComponent<Rigidbody>()->useGravity = true;
  Step(5);
  EXPECT_LT(floating->transform().position().y, 5.0f);
  kinematic->GetComponent<Rigidbody>()->isKinematic = false;
  Step(5);
  EXPECT_LT(kinematic->transform().position().y, 5.0f);
}

TEST_F(PhysicsTest, EachForceModeChangesVelocityByItsOwnRule) {
  struct Case {
    ForceMode mode;
    float expectedSpeed;  // after one step, mass 2, argument 10 along x
  };
  // Force and Acceleration are spread over time and multiplied by the step, Impulse and
  // VelocityChange act in full; Force and Impulse are divided by the mass. With mass 2 and a 1/60
  // s step the speeds are about 0.083, 0.167, 5 and 10.
  const Case cases[] = {
      {ForceMode::Force, 10.0f / 2 * kFrame},
      {ForceMode::Acceleration, 10.0f * kFrame},
      {ForceMode::Impulse, 10.0f / 2},
      {ForceMode::VelocityChange, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumNames(ForceMode{}).NameOf(int64_t(c.mode))));
    Object* ball = Ball("Ball", vec3(0, 5, 0));
    auto* body = ball->GetComponent<Rigidbody>();
    body->mass = 2;
    body->useGravity = false;
    Step();
    body->AddForce(vec3(10, 0, 0), c.mode);
    Step();
    EXPECT_NEAR(body->velocity().x, c.expectedSpeed, 1e-4f);
    // The step moves the body with its new speed, so one step after the push it has already
    // travelled speed times step length.
    EXPECT_NEAR(ball->transform().position().x, c.expectedSpeed * kFrame, 1e-5f);
    Step();  // a Force is used up by one step
    EXPECT_NEAR(body->velocity().x, c.expectedSpeed, 1e-4f);
    // Each ball starts at the same place. The old one has to be gone before the next is made, or
    // the two would overlap and push each other.
    world.Destroy(ball);
    Step();
  }
}

TEST_F(PhysicsTest, TorqueModesRelativeForcesAndFrozenAxes) {
  // A sphere of radius 0.5 and mass 2: inertia 2/5 m r^2 = 0.2.
  struct Case {
    ForceMode mode;
    float expectedSpin;
  };
  // The same four rules for spin, with inertia in place of mass: a torque of 1 gives 5 as an
  // impulse, 5/60 as a force for one step, and 1 or 1/60 where inertia is ignored.
  const Case cases[] = {{ForceMode::Force, 1 / 0.2f * kFrame}, {ForceMode::Acceleration, kFrame},
                        {ForceMode::Impulse, 1 / 0.2f}, {ForceMode::VelocityChange, 1}};
  for (const Case& c : cases) {
    Object* ball = Ball("Ball", vec3(0, 5, 0));
    auto* body = ball->GetComponent<Rigidbody>();
    body->mass = 2;
    body->useGravity = false;
    // Drag would eat part of the spin in the same step and spoil the expected values.
    body->angularDrag = 0;
    Step();
    body->AddTorque(vec3(0, 1, 0), c.mode);
    Step();
    EXPECT_NEAR(body->angularVelocity().y, c.expectedSpin, 1e-3f) << int(c.mode);
    world.Destroy(ball);
    Step();
  }
  Object* ball = Ball("Turned", vec3(0, 5, 0));
  ball->transform().SetRotation(EulerToQuat(vec3(0, 90, 0)));
  auto* body = ball->GetComponent<Rigidbody>();
  body->useGravity = false;
  body->AddRelativeForce(vec3(0, 0, 1), ForceMode::VelocityChange);  // its forward is world +x
  // Read without a step in between: a velocity change takes effect at the call itself.
  EXPECT_NEAR(body->velocity().x, 1.0f, 1e-5f);
  body->constraints = kFreezeRotation;
  // The push acts about half a unit above the centre, so it would turn the ball if rotation were
  // free, as the same call does below.
  body->AddForceAtPosition(vec3(0, 0, 1), vec3(0, 5.5f, 0), ForceMode::Impulse);
  Step();
  EXPECT_EQ(body->angularVelocity(), vec3(0)) << "frozen rotation";
  body->constraints = kFreezeNone;
  body->AddForceAtPosition(vec3(0, 0, 1), vec3(0, 5.5f, 0), ForceMode::Impulse);
  EXPECT_GT(glm::length(body->angularVelocity()), 0.1f);
}

TEST_F(PhysicsTest, ExplosionForceFallsOffWithDistanceToTheNearestColliderPoint) {
  Object* ball = Ball("Ball", vec3(1.5f, 0, 0));  // surface 1 from the origin
  auto* body = ball->GetComponent<Rigidbody>();
  body->useGravity = false;
  body->AddExplosionForce(10, vec3(0), 2, 0, ForceMode::VelocityChange);
  // The ball's nearest point is 1 away in a radius of 2, which leaves 1 - 1/2 of the strength, 5
  // out of 10. Measured to the centre at 1.5 it would be 2.5.
  EXPECT_NEAR(body->velocity().x, 5.0f, 1e-4f);  // half way out of the radius: half the force
  EXPECT_NEAR(body->velocity().y, 0.0f, 1e-5f);
  body->SetVelocity(vec3(0));
  body->AddExplosionForce(10, vec3(0), 0.5f, 0, ForceMode::VelocityChange);
  EXPECT_EQ(body->velocity(), vec3(0)) << "outside the radius";
  // The ball is level with the blast, so a plain one gives no vertical speed; whatever appears
  // here comes from the modifier.
  body->AddExplosionForce(10, vec3(0), 2, 1.5f, ForceMode::VelocityChange);
  EXPECT_GT(body->velocity().y, 1.0f) << "the upwards modifier lifts";
}

TEST_F(PhysicsTest, KinematicMovePositionHappensInTheStepAndPushesDynamicBodies) {
  Ground();
  // Its underside is at 0.51, just over the slab's top at 0.5, so the pusher does not touch the
  // ground.
  Object* pusher = Box("Pusher", vec3(-2, 1.01f, 0), vec3(1));
  auto* kinematic = pusher->AddComponent<Rigidbody>();
  kinematic->isKinematic = true;
  Object* ball = Ball("Ball", vec3(0, 1.0f, 0));
  Step(30);
  kinematic->MovePosition(vec3(-1.8f, 1.01f, 0));
  EXPECT_EQ(pusher->transform().position(), vec3(-2, 1.01f, 0)) << "not before the step";
  Step();
  EXPECT_NEAR(pusher->transform().position().x, -1.8f, 1e-5f);
  for (int i = 0; i < 60; ++i) {
    // Builds on the transform, which works because the Step before has already written the last
    // target back. The pusher ends near x 1.2 with its front face at 1.7, so the ball in its way
    // must be well past 1.
    kinematic->MovePosition(pusher->transform().position() + vec3(0.05f, 0, 0));
    Step();
  }
  EXPECT_GT(ball->transform().position().x, 1.0f) << "the ball was pushed along";
}

TEST_F(PhysicsTest, TeleportingATransformMovesItsBody) {
  Object* ball = Ball("Ball", vec3(0, 5, 0));
  auto* body = ball->GetComponent<Rigidbody>();
  body->useGravity = false;
  body->SetVelocity(vec3(1, 0, 0));
  Step();
  ball->transform().SetPosition(vec3(10, 0, 0));
  Step();
  // The new position replaces the simulated one but the velocity of 1 is kept, so the next step
  // carries the ball one frame's way beyond 10.
  EXPECT_NEAR(ball->transform().position().x, 10 + kFrame, 1e-4f);
  EXPECT_NEAR(body->position().x, 10 + kFrame, 1e-4f);
}

TEST_F(PhysicsTest, ChildCollidersFormOneBodyAndRaysReportThePartAndItsBody) {
  Ground();
  Object* root = world.CreateObject("Dumbbell");
  root->transform().SetPosition(vec3(0, 3, 0));
  // The body sits on the root, which has no collider of its own. The boxes on its children are
  // added later and still become part of it.
  auto* body = root->AddComponent<Rigidbody>();
  for (float x : {-1.0f, 1.0f}) {
    Object* part = world.CreateObject(x < 0 ? "Left" : "Right", &root->transform());
    part->transform().SetLocalPosition(vec3(x, 0, 0));
    part->AddComponent<BoxCollider>()->size = vec3(0.5f);
  }
  StepSeconds(3);
  // Resting on both ends: level and at half a box height above the ground.
  EXPECT_NEAR(root->transform().position().y, 0.75f, 0.02f);
  EXPECT_NEAR(root->transform().Find("Left")->position().y, root->transform().Find("Right")->position().y, 0.01f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Along({1, 5, 0}, {0, -1, 0}), hit));
  // A hit names the child that owns the collider, while the rigidbody is the one on the root; code
  // looking for the body must not search the hit object alone.
  EXPECT_EQ(hit.object->name(), "Right");
  EXPECT_EQ(hit.rigidbody, body);
  EXPECT_EQ(hit.collider->attachedRigidbody(), body);
}

// ---- joints -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, AFixedJointHoldsUntilItIsDestroyed) {
  Object* held = Box("Held", vec3(0, 5, 0), vec3(1));
  held->AddComponent<Rigidbody>();
  // With no connectedBody set the joint ties the box to the world. Free, it would have fallen
  // about 5 units in these 60 steps.
  auto* joint = held->AddComponent<FixedJoint>();  // to the world
  Step(60);
  EXPECT_NEAR(held->transform().position().y, 5.0f, 0.01f);
  EXPECT_TRUE(joint->IsActive());
  world.Destroy(joint);
  Step(30);
  EXPECT_LT(held->transform().position().y, 4.0f);

  // Two bodies tied together move as one when one is pushed along the line between them.
  Object* a = Box("A", vec3(0, 10, 0), vec3(1));
  Object* b = Box("B", vec3(2, 10, 0), vec3(1));
  auto* bodyA = a->AddComponent<Rigidbody>();
  bodyA->useGravity = false;
  auto* bodyB = b->AddComponent<Rigidbody>();
  bodyB->useGravity = false;
  a->AddComponent<FixedJoint>()->connectedBody = bodyB;
  Step();
  bodyA->AddForce(vec3(5, 0, 0), ForceMode::VelocityChange);
  Step(30);
  // Equal masses share the speed of 5, leaving 2.5 for each. In 30 steps that moves B by about
  // 1.25, from 2 past 3.
  EXPECT_NEAR(bodyB->velocity().x, 2.5f, 0.05f) << "the momentum is shared";
  EXPECT_GT(b->transform().position().x, 3.0f);
  EXPECT_NEAR(glm::length(a->transform().position() - b->transform().position()), 2.0f, 0.02f);
}

TEST_F(PhysicsTest, ABreakableJointHoldsWhatItCanBearAndIsDestroyedByAHarderPull) {
  // A 1 kg box hangs from the world by a joint; gravity pulls about 0.2 N s a step.
  const struct {
    float breakImpulse;
    float kick;  // velocity change downward, m/s
    bool breaks;
  } cases[] = {{1, 0, false}, {1, 20, true}, {100, 20, false}, {0, 20, false}};
  for (const auto& c : cases) {
    // Built from a copy, as a level template's joints are: the threshold (and 0, the default that
    // never breaks) survives the copy.
    Object* source = Box("Source", vec3(0, 5, 0), vec3(1));
    source->AddComponent<Rigidbody>();
    source->AddComponent<FixedJoint>()->breakImpulse = c.breakImpulse;
    source->SetActive(false);  // never in the world beside its copy
    Object* held = world.Instantiate(*source);
    // The copy was taken from an inactive object and has to be switched on before it takes part.
    held->SetActive(true);
    world.Destroy(source);
    Step();
    auto* body = held->GetComponent<Rigidbody>();
    // A Ref turns empty once its component is destroyed, which is how the test learns that the
    // joint broke. A plain pointer would be left dangling.
    Ref<FixedJoint> joint(held->GetComponent<FixedJoint>());
    ASSERT_TRUE(joint);
    EXPECT_EQ(joint->breakImpulse, c.breakImpulse);
    Step(10);
    body->AddForce(vec3(0, -c.kick, 0), ForceMode::VelocityChange);
    Step(30);
    EXPECT_EQ(!joint, c.breaks) << c.breakImpulse << " against " << c.kick;
    if (c.breaks) EXPECT_LT(held->transform().position().y, 4.5f) << "it falls once loose";
    else EXPECT_NEAR(held->transform().position().y, 5.0f, 0.05f);
    world.Destroy(held);
    Step();
  }
}

TEST_F(PhysicsTest, AHingeSwingsAboutItsAxisAtItsAnchor) {
  Object* bob = Box("Bob", vec3(1, 5, 0), vec3(0.2f));
  bob->AddComponent<Rigidbody>();
  auto* hinge = bob->AddComponent<HingeJoint>();
  hinge->anchor = vec3(-1, 0, 0);  // the pivot at (0, 5, 0)
  hinge->axis = vec3(0, 0, 1);
  Step();
  // The angle counts from the pose the joint was made in, so after one step it is still close to
  // zero.
  EXPECT_NEAR(hinge->angle(), 0.0f, 0.5f);
  Step(20);
  vec3 p = bob->transform().position();
  EXPECT_LT(p.y, 4.9f) << "it swings down";
  // The pivot is one unit from the box's centre, so a joint that holds keeps the centre on a
  // circle of radius 1 around it.
  EXPECT_NEAR(glm::length(p - vec3(0, 5, 0)), 1.0f, 0.02f) << "on its circle";
  EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "in its plane";
  EXPECT_GT(std::fabs(hinge->angle()), 10.0f);
}

TEST_F(PhysicsTest, HingeLimitsHoldTheSwingInsideTheirRange) {
  Object* bob = Box("Bob", vec3(1, 5, 0), vec3(0.2f));
  bob->AddComponent<Rigidbody>();
  auto* hinge = bob->AddComponent<HingeJoint>();
  hinge->anchor = vec3(-1, 0, 0);
  hinge->axis = vec3(0, 0, 1);
  hinge->useLimits = true;
  hinge->minAngle = -20;
  hinge->maxAngle = 20;
  // Keeps the widest angle of all 120 steps, since the bob may bounce back from the limit and a
  // single reading at the end could miss both the peak and an overshoot. The absolute value makes
  // the turning direction irrelevant.
  float widest = 0;
  for (int i = 0; i < 120; ++i) {
    Step();
    widest = std::max(widest, std::fabs(hinge->angle()));
  }
  EXPECT_GT(widest, 15.0f) << "it swung to its limit";
  EXPECT_LT(widest, 23.0f) << "and no further";
  // At 20 degrees on an arm of 1 the bob hangs sin 20 = 0.34 below the pivot, near y 4.66.
  EXPECT_GT(bob->transform().position().y, 4.6f);
}

TEST_F(PhysicsTest, ADisabledBodyLeavesItsCollidersStatic) {
  Ground();
  Object* ball = Ball("Ball", vec3(0, 3, 0));
  auto* body = ball->GetComponent<Rigidbody>();
  body->SetEnabled(false);
  Step(30);
  EXPECT_EQ(ball->transform().position(), vec3(0, 3, 0));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Along({0, 10, 0}, {0, -1, 0}), hit));
  EXPECT_EQ(hit.object, ball);
  // The collider still answers queries, but with no body behind it; code that reads hit.rigidbody
  // has to expect null.
  EXPECT_EQ(hit.rigidbody, nullptr);
  body->SetEnabled(true);
  Step(30);
  EXPECT_LT(ball->transform().position().y, 3.0f);
  ASSERT_TRUE(Physics::Raycast(Along({0, 10, 0}, {0, -1, 0}), hit));
  EXPECT_EQ(hit.rigidbody, body);
}

TEST_F(PhysicsTest, BodyAndMeshFieldsReadFromContent) {
  FieldContext context;
  Object* o = world.CreateTemplate("T");
  auto* body = o->AddComponent<Rigidbody>();
  Json fields = Json::parse(R"({"mass": 3, "isKinematic": true, "constraints": ["FreezeRotationX", "FreezePositionY"]})");
  Fields reader(Fields::Mode::Read, fields, context, "");
  body->Reflect(reader);
  EXPECT_TRUE(context.errors.empty());
  EXPECT_EQ(body->mass, 3.0f);
  // The names in the list are combined into one set of bits.
  EXPECT_EQ(body->constraints, uint32_t(kFreezeRotationX | kFreezePositionY));
  Json bad = Json::parse(R"({"constraints": ["FreezeEverything"]})");
  Fields badReader(Fields::Mode::Read, bad, context, "");
  body->Reflect(badReader);
  ASSERT_EQ(context.errors.size(), 1u);
  EXPECT_NE(context.errors[0].find("unknown constraint \"FreezeEverything\""), std::string::npos);

  Object* sheet = world.CreateObject("Sheet");
  auto* mesh = sheet->AddComponent<MeshCollider>();
  Json meshFields = Json::parse(R"({"vertices": [[0, 0, 0], [0, 0, 1], [1, 0, 1]], "triangles": [0, 1, 2], "uv": [[0, 0], [0, 1], [1, 1]]})");
  Fields meshReader(Fields::Mode::Read, meshFields, context, "");
  mesh->Reflect(meshReader);
  // Still the one error from the bad constraint: the context gathers errors over all reads, so the
  // good mesh must add none and the bad one below brings the count to 2.
  EXPECT_EQ(context.errors.size(), 1u);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Along({0.2f, 1, 0.8f}, {0, -1, 0}), hit));
  // Here uv equals (x, z), so the hit at z 0.8 has v 0.8.
  EXPECT_NEAR(hit.textureCoord.y, 0.8f, 1e-4f);
  // Gives triangles alone, so they are checked against the three vertices read before, and index 9
  // lies outside them. The collider then drops its mesh rather than keeping the old triangles.
  Json badMesh = Json::parse(R"({"triangles": [0, 1, 9]})");
  Fields badMeshReader(Fields::Mode::Read, badMesh, context, "");
  mesh->Reflect(badMeshReader);
  EXPECT_EQ(context.errors.size(), 2u);
  EXPECT_FALSE(Physics::Raycast(Along({0.2f, 1, 0.8f}, {0, -1, 0}), hit)) << "bad triangles leave no mesh";
}

// ---- events -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, AContactIsReportedOnceToBothSidesWithPointsImpulseAndTheOtherName) {
  Object* ground = Ground();
  auto* groundSeen = ground->AddComponent<Recorder>();
  Object* ball = Ball("Ball", vec3(0, 2, 0));
  auto* ballSeen = ball->AddComponent<Recorder>();
  StepSeconds(2);
  // The ball lies on the ground for most of the 2 s, yet there is one message per side: the start
  // of a touch is reported, not its duration.
  ASSERT_EQ(ballSeen->contacts.size(), 1u);
  ASSERT_EQ(groundSeen->contacts.size(), 1u);
  // A reference into the recorder's vector. It must not be read after the second drop below, as a
  // new entry may move the storage.
  const Contact& c = ballSeen->contacts[0];
  EXPECT_EQ(c.other->name(), "Ground");
  EXPECT_EQ(c.thisCollider, ball->GetComponent<SphereCollider>());
  // The ground has no Rigidbody, so the ball's side sees null, while the ground's side is given
  // the ball's body.
  EXPECT_EQ(c.rigidbody, nullptr);
  ASSERT_GE(c.pointCount, 1);
  EXPECT_NEAR(c.points[0].point.y, 0.5f, 0.05f);
  EXPECT_NEAR(c.points[0].normal.y, 1.0f, 1e-3f) << "pointing away from the ground";
  EXPECT_GT(c.impulse.y, 0.1f) << "the ground pushed the ball up";
  // The relative velocity is from before the impact: a fall of one unit ends at about 4.4.
  EXPECT_LT(c.relativeVelocity.y, -3.0f) << "the ball was falling onto it";
  const Contact& g = groundSeen->contacts[0];
  EXPECT_EQ(g.other->name(), "Ball");
  EXPECT_EQ(g.rigidbody, ball->GetComponent<Rigidbody>());
  // The ground's report mirrors the ball's, with impulse and normal turned round, so a receiver
  // can read both from its own point of view.
  EXPECT_LT(g.impulse.y, -0.1f);
  EXPECT_NEAR(g.points[0].normal.y, -1.0f, 1e-3f);

  // Lifted off and dropped again: a second contact.
  ball->transform().SetPosition(vec3(0, 2, 0));
  StepSeconds(2);
  // Moving the ball away ended the first touch, which is what allows the next landing to be
  // reported again.
  EXPECT_EQ(ballSeen->contacts.size(), 2u);
  EXPECT_TRUE(ballSeen->triggers.empty());
}

TEST_F(PhysicsTest, ATriggerReportsEntryToBothSidesAndLetsTheBodyThrough) {
  Ground();
  Object* zone = Box("Zone", vec3(0, 2, 0), vec3(2, 0.5f, 2), 0, true);
  auto* zoneSeen = zone->AddComponent<Recorder>();
  Object* ball = Ball("Ball", vec3(0, 4, 0));
  auto* ballSeen = ball->AddComponent<Recorder>();
  StepSeconds(2);
  // One entry per side although the ball passes through and leaves: going out of the zone sends no
  // further message.
  ASSERT_EQ(zoneSeen->triggers.size(), 1u);
  ASSERT_EQ(ballSeen->triggers.size(), 1u);
  EXPECT_EQ(zoneSeen->triggers[0].other->name(), "Ball");
  EXPECT_EQ(ballSeen->triggers[0].other->name(), "Zone");
  // The collider in the message is the other side's, here the zone's and not the ball's own.
  EXPECT_TRUE(ballSeen->triggers[0].collider->isTrigger);
  EXPECT_NEAR(ball->transform().position().y, 1.0f, 0.02f) << "fell through onto the ground";
  EXPECT_TRUE(zoneSeen->contacts.empty());
  ASSERT_EQ(ballSeen->contacts.size(), 1u);
  EXPECT_EQ(ballSeen->contacts[0].other->name(), "Ground");
}

// B and K both overlap A, but A and B have no body and K's is kinematic. With no dynamic body in a
// pair, nothing is reported.
TEST_F(PhysicsTest, StaticCollidersAndKinematicPairsMakeNoContacts) {
  Object* a = Box("A", vec3(0, 0, 0), vec3(1));
  auto* seen = a->AddComponent<Recorder>();
  Box("B", vec3(0.5f, 0, 0), vec3(1));
  Object* k = Box("K", vec3(0, 0.5f, 0), vec3(1));
  k->AddComponent<Rigidbody>()->isKinematic = true;
  Step(5);
  EXPECT_TRUE(seen->contacts.empty());
}

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughButQueriesStillSeeThem) {
  Ground();
  Object* ball = Ball("Ball", vec3(0, 2, 0));
  ball->GetComponent<SphereCollider>()->layer.index = 9;
  Physics::IgnoreLayerCollision(0, 9);
  // Set as (0, 9) and read as (9, 0): the order of the two layers does not matter.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 0));
  StepSeconds(1);
  // A free fall of one second is about 4.9, so the ball is near y -2.9, beneath the slab it
  // ignored.
  EXPECT_LT(ball->transform().position().y, -1.0f);
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(Along({0, 5, 0}, {0, -1, 0}), hit));
}

TEST_F(PhysicsTest, PointerDownAndUpGoToTheColliderUnderThePrimaryPointer) {
  Object* cameraObject = world.CreateObject("Camera");
  cameraObject->transform().SetPosition(vec3(0, 1, -10));
  cameraObject->AddComponent<Camera>();
  Object* button = Box("Button", vec3(0, 1, 0), vec3(1));
  auto* seen = button->AddComponent<Recorder>();
  // The camera looks along +z at the button's height, so the middle of the screen lies on the
  // button.
  const vec2 center(Input::ScreenWidth() / 2.0f, Input::ScreenHeight() / 2.0f);

  pointer.Tap(0, center);
  Step(3);
  EXPECT_EQ(seen->downs, 1);
  EXPECT_EQ(seen->ups, 1);

  pointer.Tap(0, vec2(10, 10));  // a corner: nothing there
  Step(3);
  EXPECT_EQ(seen->downs, 1);

  // Pressed on it, dragged away, released elsewhere: the up still goes to it.
  pointer.Press(0, center);
  pointer.Drag(0, vec2(10, 10), 0.1f);
  pointer.Release(0);
  // Leaves room for the 0.1 s drag and the release that follows it.
  StepSeconds(0.3f);
  EXPECT_EQ(seen->downs, 2);
  EXPECT_EQ(seen->ups, 2);

  // A second finger going down on it is not the primary pointer.
  pointer.Press(0, vec2(10, 10));
  // The first finger has to be down on its own for a frame, so that it is the primary pointer
  // before the second one lands on the button.
  Step();
  pointer.Press(1, center);
  Step();
  EXPECT_EQ(seen->downs, 2);
  pointer.Release(1);
  pointer.Release(0);
  Step(2);
}

// ---- time and determinism ---------------------------------------------------------------------

// Drops a pile of bodies and returns where they are after `frames` frames.
std::vector<vec3> RunPile(int frames) {
  World pile;
  // Differs from the 1/60 s frame on purpose of the check: some frames run a step and some do not,
  // so the handling of left-over time is part of what must repeat exactly.
  pile.time().fixedDeltaTime = 0.02f;
  Object* ground = pile.CreateObject("Ground");
  ground->AddComponent<BoxCollider>()->size = vec3(20, 1, 20);
  std::vector<Object*> bodies;
  for (int i = 0; i < 20; ++i) {
    Object* o = pile.CreateObject("Piece");
    o->transform().SetPosition(vec3(0.3f * float(i % 3), 1.5f + 1.1f * float(i), 0.2f * float(i % 2)));
    o->transform().SetRotation(EulerToQuat(vec3(float(i) * 7, float(i) * 13, 0)));
    // Boxes and spheres alternate, each placed and turned by its index, so the run has mixed
    // contacts but no random input.
    if (i % 2) o->AddComponent<BoxCollider>();
    else o->AddComponent<SphereCollider>();
    o->AddComponent<Rigidbody>();
    bodies.push_back(o);
  }
  for (int f = 0; f < frames; ++f) pile.Frame(1.0f / 60);
  std::vector<vec3> positions;
  for (Object* o : bodies) positions.push_back(o->transform().position());
  return positions;
}

TEST(PhysicsDeterminism, TwoIdenticalRunsGiveIdenticalPositions) {
  std::vector<vec3> first = RunPile(180);
  std::vector<vec3> second = RunPile(180);
  ASSERT_EQ(first.size(), second.size());
  // Exact equality, without a tolerance: a difference in the last bit of a float fails.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "body " << i;
  // The last piece starts at 1.5 + 1.1 x 19 = 22.4. Without this check two piles that never moved
  // would pass as identical.
  EXPECT_LT(first.back().y, 20.0f) << "the pile fell";
}

TEST_F(PhysicsTest, TimeScaleZeroStopsTheSimulationAndAScaledStepIsSimulatedExactly) {
  Object* ball = Ball("Ball", vec3(0, 5, 0));
  auto* body = ball->GetComponent<Rigidbody>();
  Step();
  vec3 before = ball->transform().position();
  PhysicsWorld& physics = world.Module<PhysicsWorld>();
  // Counts steps directly, because an unchanged position alone could not tell a stopped simulation
  // from steps of zero length.
  int64_t steps = physics.stepCount();
  world.time().timeScale = 0;
  world.time().fixedDeltaTime = 0;  // what a time-scale tool would write at scale 0
  Step(10);
  EXPECT_EQ(physics.stepCount(), steps);
  EXPECT_EQ(ball->transform().position(), before);

  // Back to a small scale with the step still at 0: steps are at least 1 ms, never 0, never NaN.
  world.time().timeScale = 0.3f;
  Step(10);
  // Ten frames at scale 0.3 make 0.05 s of game time. With the lower limit of 1 ms that is some 50
  // steps, where a step of 0 would never use the time up.
  EXPECT_GT(physics.stepCount(), steps);
  EXPECT_TRUE(std::isfinite(ball->transform().position().y));
  EXPECT_LT(ball->transform().position().y, before.y);

  // A step of 0.3 x 0.02 s is simulated as exactly that.
  world.time().fixedDeltaTime = 0.006f;
  // Clears the speed gained so far, so the value below is the gain of one step: 9.81 x 0.006,
  // about 0.059.
  body->SetVelocity(vec3(0));
  int64_t start = physics.stepCount();
  world.Frame(0.02f);  // 0.006 s of game time: one step
  EXPECT_EQ(physics.stepCount(), start + 1);
  EXPECT_NEAR(body->velocity().y, -9.81f * 0.006f, 1e-5f);
}

TEST_F(PhysicsTest, LayersAndMasksReadFromContentByName) {
  FieldContext context;
  Layer layer;
  ReadField(context, Json("Special"), layer, "/layer");
  EXPECT_EQ(layer.index, 8);
  LayerMask mask;
  ReadField(context, Json::parse(R"(["Special", "Ball"])"), mask, "/mask");
  EXPECT_EQ(mask.bits, (1u << 8) | (1u << 9));
  EXPECT_TRUE(context.errors.empty());
  ReadField(context, Json("Nope"), layer, "/layer");
  ASSERT_EQ(context.errors.size(), 1u);
  EXPECT_NE(context.errors[0].find("unknown layer"), std::string::npos);
  EXPECT_EQ(layer.index, 8) << "a bad name keeps the value";
  // Writing is the reverse of reading: the bits turn back into layer names, so saved content does
  // not depend on the numbers.
  EXPECT_EQ(WriteField(context, mask), Json::parse(R"(["Special", "Ball"])"));

  Physics::ApplySettings(Json::parse(R"({"layers": {"10": "DropArea"}, "ignoreCollisions": [["DropArea", "Ball"]],
                                          "gravity": [0, -5, 0]})"),
                         "Settings/Physics.json");
  EXPECT_EQ(Physics::NameToLayer("DropArea"), 10);
  // The settings named layer 10 alone, yet the pair with Ball is understood: names given earlier
  // in the set-up stay valid when settings are applied on top.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(10, 9));
  EXPECT_EQ(Physics::defaultGravity(), vec3(0, -5, 0));
}

}  // namespace
}  // namespace eng
