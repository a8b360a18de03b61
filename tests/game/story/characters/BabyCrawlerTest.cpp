#include "game/story/characters/BabyCrawler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/Time.h"
#include "tests/game/story/characters/BabyFixture.h"

namespace cradle::test {
namespace {

constexpr eng::vec2 kFinger{621, 1344};

class CrawlTest : public BabyFixture {
 protected:
  /// The shipped crawling baby at `position`, its crawler switched on as the level does at its begin.
  eng::Object& Baby(eng::vec3 position = {0, 0, 0}) {
    eng::Object& baby = Instantiate("Prefabs/CrawlingBaby", position);
    baby.GetComponent<BabyCrawler>()->SetEnabled(true);
    return baby;
  }
  /// A static box in the baby's way.
  eng::Object& Block(const char* name, eng::vec3 centre, eng::vec3 size = {1, 0.6f, 0.2f}) {
    eng::Object* o = world.CreateObject(name);
    o->transform().SetPosition(centre);
    o->AddComponent<eng::BoxCollider>()->size = size;
    return *o;
  }
  /// A moving obstacle: a kinematic box that goes along x between `from` and `to` (world points).
  eng::Object& Obstacle(const char* name, eng::vec3 from, eng::vec3 to, float duration) {
    eng::Object* o = world.CreateObject(name);
    o->SetActive(false);
    auto* body = o->AddComponent<eng::Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
    o->AddComponent<eng::BoxCollider>()->size = {0.4f, 0.4f, 0.4f};
    auto* control = o->AddComponent<CrawlingObstacleControl>();
    control->beginPosition = from;
    control->endPosition = to;
    control->beginDirection = {1, 0, 0};
    control->duration = duration;
    o->SetActive(true);
    return *o;
  }
  static std::string State(eng::Object& baby) {
    return baby.GetComponent<eng::Animator>()->GetCurrentStateInfo(0).name();
  }
};

// Holding the finger down blends into the crawl, which speeds up with the blend into it, goes at full
// speed, and slows with the blend out of it after the release; the body follows the crawl.
TEST_F(CrawlTest, TheCrawlSpeedsUpAndSlowsDownWithItsNamedBlends) {
  eng::Object& baby = Baby();
  eng::Animator& animator = *baby.GetComponent<eng::Animator>();
  Step();
  const float speed = 0.7f;  // the shipped crawl state's
  pointer.Press(0, kFinger);
  int blendingIn = 0, full = 0, blendingOut = 0;
  bool released = false;
  float z = baby.transform().position().z;
  for (int frame = 0; frame < 150; ++frame) {
    if (frame == 80) {
      pointer.Release(0);
      released = true;
    }
    Step();
    const float moved = baby.transform().position().z - z;
    z = baby.transform().position().z;
    const eng::AnimatorTransitionInfo t = animator.GetTransitionInfo(0);
    const float perFrame = speed * eng::Time::DeltaTime();
    SCOPED_TRACE(frame);
    if (t.IsName(BabyCrawlState::kSpeedUpTransition)) {
      ++blendingIn;
      EXPECT_NEAR(moved, t.normalizedTime * perFrame, 1e-4f);
    } else if (t.transition) {
      ++blendingOut;
      EXPECT_EQ(t.name(), "Base.BabyCrawlingMove -> Base.BabyCrawlingIdle");
      EXPECT_NEAR(moved, (1 - t.normalizedTime) * perFrame, 1e-4f);
    } else if (animator.GetCurrentStateInfo(0).IsName("BabyCrawlingMove")) {
      ++full;
      EXPECT_NEAR(moved, perFrame, 1e-4f);
    } else if (released) {
      EXPECT_EQ(moved, 0.0f) << "resting after the release";
    }
  }
  EXPECT_GT(blendingIn, 5);
  EXPECT_GT(full, 30);
  EXPECT_GT(blendingOut, 5);
  EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("BabyCrawlingIdle"));
  EXPECT_NEAR(baby.GetComponent<eng::Rigidbody>()->position().z, baby.transform().position().z, 1e-3f);
  EXPECT_FALSE(BabyCrawler::isGameEnd);
}

// What the baby bumps into first decides: only an object named exactly "Target" is a win; a sofa, a
// target of another name and a moving obstacle are falls.
TEST_F(CrawlTest, OnlyTheTargetWinsAndEverythingElseIsAFall) {
  struct Case {
    const char* name;
    bool moving;
    bool success;
  };
  const Case cases[] = {{"Target", false, true}, {"Sofa", false, false}, {"Target2", false, false}, {"Toy car", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Object& baby = Baby();
    eng::Object& thing = c.moving ? Obstacle(c.name, {-1.5f, 0.2f, 0.7f}, {1.5f, 0.2f, 0.7f}, 0.8f)
                                  : Block(c.name, {0, 0.3f, 0.7f});
    Step();
    pointer.Press(0, kFinger);
    ASSERT_TRUE(StepUntil([] { return BabyCrawler::isGameEnd; }, 8)) << "never bumped into it";
    EXPECT_EQ(BabyCrawler::isSuccess, c.success);
    pointer.Release(0);
    Step(12);
    EXPECT_EQ(State(baby) == "Fall", !c.success) << State(baby);
    world.Destroy(&baby);
    world.Destroy(&thing);
    Step();
    GameLoop::ResetPerLevelState();
  }
}

// Once the baby has reached Mom, an obstacle that runs into it afterwards changes nothing.
TEST_F(CrawlTest, TheFirstContactsResultIsKept) {
  eng::Object& baby = Baby();
  Block("Target", {0, 0.3f, 0.5f});
  Step();
  pointer.Press(0, kFinger);
  ASSERT_TRUE(StepUntil([] { return BabyCrawler::isGameEnd; }, 5));
  ASSERT_TRUE(BabyCrawler::isSuccess);
  pointer.Release(0);
  const eng::vec3 at = baby.transform().position();
  Obstacle("Toy car", at + eng::vec3(-1.2f, 0.2f, 0), at + eng::vec3(1.2f, 0.2f, 0), 0.5f);
  int contacts = 0;
  struct Counter : eng::Component {
    int* n = nullptr;
    void OnContact(const eng::Contact& c) override { *n += c.other && c.other->name() == "Toy car"; }
  };
  baby.AddComponent<Counter>()->n = &contacts;
  StepSeconds(1.0f);
  EXPECT_GT(contacts, 0) << "the obstacle must really hit the baby";
  EXPECT_TRUE(BabyCrawler::isSuccess);
  EXPECT_TRUE(BabyCrawler::isGameEnd);
  EXPECT_NE(State(baby), "Fall");
}

// An obstacle's ends are given in its parent's space; it goes out facing beginDirection and comes back
// facing the other way, one leg per `duration`, for ever.
TEST_F(CrawlTest, ObstaclesGoBackAndForthBetweenTheirEndsInTheirParentsSpace) {
  eng::Object* room = world.CreateObject("Room");
  room->transform().SetPosition({10, 0, 0});
  room->transform().SetEulerAngles({0, 90, 0});  // the room's +z is the world's +x
  eng::Object* car = world.CreateObject("Car", &room->transform());
  car->SetActive(false);
  auto* body = car->AddComponent<eng::Rigidbody>();
  body->isKinematic = true;
  body->useGravity = false;
  car->AddComponent<eng::BoxCollider>();
  auto* control = car->AddComponent<CrawlingObstacleControl>();
  control->beginPosition = {0, 0, 0};
  control->endPosition = {0, 0, 2};
  control->beginDirection = {1, 0, 0};
  control->duration = 1;
  car->SetActive(true);
  Step();
  EXPECT_NEAR(glm::distance(control->beginPosition, eng::vec3(10, 0, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::distance(control->endPosition, eng::vec3(12, 0, 0)), 0, 1e-4f);

  struct Sample {
    float seconds;
    float x;
    float facingX;
  };
  const Sample samples[] = {{0.5f, 11, 1}, {1.25f, 11.5f, -1}, {1.5f, 11, -1}, {2.25f, 10.5f, 1}, {3.5f, 11, -1}};
  int frames = 0;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.seconds);
    const int until = static_cast<int>(std::lround(s.seconds / kFrame));
    Step(until - frames);
    frames = until;
    // The kinematic body arrives in the physics step after it was sent: a frame's travel behind.
    EXPECT_NEAR(car->transform().position().x, s.x, 0.07f);
    EXPECT_NEAR(car->transform().position().z, 0, 1e-3f);
    EXPECT_NEAR(car->transform().forward().x, s.facingX, 1e-3f);
  }

  // The path arithmetic itself, at the ends and the turn.
  EXPECT_NEAR(control->PositionAt(1.0).x, 12, 1e-4f);
  EXPECT_NEAR(control->PositionAt(2.0).x, 10, 1e-4f);
  EXPECT_FALSE(control->ReturningAt(0.99));
  EXPECT_TRUE(control->ReturningAt(1.01));
}

// A spinning part turns by rotateTo every frame; an obstacle with no time for a leg stays put and says so.
TEST_F(CrawlTest, ASpinningPartTurnsEveryFrameAndAZeroDurationStaysAtTheBegin) {
  eng::Object* top = world.CreateObject("Top");
  top->SetActive(false);
  eng::Object* wheel = world.CreateObject("Wheel", &top->transform());
  auto* control = top->AddComponent<CrawlingObstacleControl>();
  control->beginPosition = {1, 0, 0};
  control->endPosition = {3, 0, 0};
  control->duration = 0;
  control->rotateObj = wheel;
  control->rotateTo = {0, 2, 0};
  top->SetActive(true);
  Step(30);
  EXPECT_NEAR(wheel->transform().localEulerAngles().y, 60, 1e-2f);
  EXPECT_NEAR(top->transform().position().x, 1, 1e-5f);
  EXPECT_EQ(LogCount("duration 0 must be above 0"), 1);
}

}  // namespace
}  // namespace cradle::test
