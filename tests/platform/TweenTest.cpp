/*
 * Pins down the behaviour of tweens, from the pure ease curves to tweens that run inside a
 * headless world. The curve tests call Evaluate and PunchWave directly; the others start a tween
 * on a transform, a path or a getter and setter pair, advance the world with Step() and read the
 * result. A frame lasts one sixtieth of a second, so expected values follow from frame counts: 30
 * steps are half a second. Many tests stop one frame before the end and then take a single step,
 * which fixes the exact frame on which a tween ends. Routines that wait for a tween are covered at
 * the end.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectNear(vec3 actual, vec3 expected, float tolerance, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Bit-exact comparison: tweens must land on their targets, not merely close to them.
void ExpectExactly(vec3 actual, vec3 expected, const std::string& what = "") {
  EXPECT_EQ(actual.x, expected.x) << what;
  EXPECT_EQ(actual.y, expected.y) << what;
  EXPECT_EQ(actual.z, expected.z) << what;
}

// Angle in degrees between two rotations (0 when they are the same rotation, whatever the sign);
// atan2 of the relative rotation stays accurate for tiny angles, where acos of a dot product does not.
float AngleBetween(quat a, quat b) {
  // A rotation of angle a has a vector part of length sin(a / 2) and a w of cos(a / 2). For 90
  // degrees both are about 0.707, atan2 gives 45, and doubling restores 90. Taking the absolute
  // value of w makes q and -q, which are the same rotation, give the same angle.
  quat r = glm::inverse(a) * b;
  return glm::degrees(2.0f * std::atan2(glm::length(vec3(r.x, r.y, r.z)), std::fabs(r.w)));
}

// Captures engine log lines for the lifetime of the object.
struct LogCapture {
  // The sink holds a pointer to this object, so a capture has to stay where it was constructed and
  // must not be copied.
  LogCapture() {
    SetLogSink([this](LogLevel, const std::string& line) { lines.push_back(line); });
  }
  // Installs an empty sink instead of restoring the one found at construction, so captures are not
  // meant to be nested.
  ~LogCapture() { SetLogSink({}); }
  bool Contains(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// ---- eases --------------------------------------------------------------------------------------

TEST(TweenEase, EveryEaseStartsAtZeroAndEndsAtOneExactly) {
  const EnumTable& names = EnumNames(Ease{});
  // The loop walks the name table, so a new ease is checked without further code, but this count
  // has to be raised with it.
  ASSERT_EQ(names.entries.size(), 35u);
  for (const auto& [name, value] : names.entries) {
    Ease ease = static_cast<Ease>(value);
    EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f) << name;
    EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f) << name;
    // Out of range and NaN clamp to the ends instead of extrapolating.
    EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f) << name;
    EXPECT_EQ(Evaluate(ease, 7.0f), 1.0f) << name;
    EXPECT_EQ(Evaluate(ease, kNaN), 0.0f) << name;
  }
}

TEST(TweenEase, MidpointsMatchThePennerFormulas) {
  // The in-out eases are sampled away from the middle, where symmetric curves all pass through 0.5
  // and could not be told apart. InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, and at 0.75 it is 1
  // - 2 * 0.25 * 0.25 = 0.875.
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // Closed forms, and values computed independently from Penner's equations (overshoot 1.70158,
  // elastic amplitude 1.70158, period 0.3 or 0.45 for in-out).
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.75f, 0.9375f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.25f, 0.8232233f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 0.1339746f},
      {Ease::OutCirc, 0.5f, 0.8660254f},
      {Ease::InOutCirc, 0.75f, 0.9330127f},
      {Ease::InElastic, 0.5f, -0.0528837f},
      {Ease::OutElastic, 0.5f, 0.9783663f},
      {Ease::OutElastic, 0.1f, 1.8461398f},
      {Ease::InOutElastic, 0.25f, 0.0257967f},
      {Ease::InOutElastic, 0.75f, 1.0018578f},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutBack, 0.3f, 0.9071323f},
      {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::InOutBack, 0.75f, 1.0996818f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.9f, 0.988125f},
      {Ease::InOutBounce, 0.25f, 0.1171875f},
      {Ease::InOutBounce, 0.6f, 0.65125f},
      // The Flash family with its default of one flash is the plain curve.
      {Ease::Flash, 0.3f, 0.3f},
      {Ease::InFlash, 0.5f, 0.25f},
      {Ease::OutFlash, 0.5f, 0.75f},
      {Ease::InOutFlash, 0.3f, 0.18f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 2e-6f) << EnumNames(Ease{}).NameOf(int64_t(c.ease)) << " at " << c.t;
}

TEST(TweenEase, FlashCountsAndWeights) {
  struct Case {
    Ease ease;
    float t, flashes, period, expected;
  };
  // The flashes share the time equally and run up and down in turn. At t 0.5 with 3 flashes, 1.5
  // flashes have passed, so the second is halfway down, at 0.5. InFlash at 0.75 with 2 flashes is
  // also halfway down, and squaring gives 0.25. Flash at 0.3 with 4 flashes would be at 0.8
  // without a period; a period of 0.5 lowers that to 0.6 and a period of 1 to 0.4.
  const Case cases[] = {
      {Ease::Flash, 0.5f, 3, 0, 0.5f},        // halfway back down the second flash
      {Ease::Flash, 1.0f, 2, 0, 0.0f},        // an even count ends on the start value
      {Ease::Flash, 1.0f, 3, 0, 1.0f},        // an odd count ends on the end value
      {Ease::InFlash, 0.75f, 2, 0, 0.25f},
      {Ease::InOutFlash, 0.1f, 2, 0, 0.08f},
      {Ease::Flash, 0.3f, 4, 0.5f, 0.6f},     // positive period: later flashes fade
      {Ease::Flash, 0.3f, 4, 1.0f, 0.4f},
      {Ease::OutFlash, 0.8f, 3.5f, -0.5f, 0.8914286f},  // negative period: flashes build up
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Evaluate(c.ease, c.t, c.flashes, c.period), c.expected, 2e-6f)
        << EnumNames(Ease{}).NameOf(int64_t(c.ease)) << " t " << c.t << " flashes " << c.flashes;
}

// A swing peaks in the middle of its share of the time, at a height of 1 - t. With 10 swings the
// first peaks at 0.05 with 0.95 and the second at 0.15 with 0.85 the other way. Elasticity scales
// the backward swing, so 0.5 turns -0.85 into -0.425. Times at or beyond either end give 0, which
// leaves the target at rest.
TEST(TweenEase, PunchWaveSwingsOutBackAndFadesToRest) {
  const struct {
    float t;
    int vibrato;
    float elasticity, wave;
  } cases[] = {
      {0, 10, 1, 0},          {1, 10, 1, 0},           {2, 10, 1, 0},           {-1, 10, 1, 0},
      {0.05f, 10, 1, 0.95f},  // the first swing peaks out along the punch
      {0.15f, 10, 1, -0.85f},  // the second comes back past rest as far
      {0.15f, 10, 0, 0},       // without elasticity it stops at rest
      {0.15f, 10, 0.5f, -0.425f},
      {0.5f, 1, 1, 0.5f},     // one swing over the whole time
      {0.5f, 0, 1, 0.5f},     // no vibrato is one swing, not a flat line
  };
  for (const auto& c : cases)
    EXPECT_NEAR(PunchWave(c.t, c.vibrato, c.elasticity), c.wave, 1e-4f)
        << "t " << c.t << " vibrato " << c.vibrato << " elasticity " << c.elasticity;
}

TEST(TweenEase, ContentNamesEasesAndLoopTypes) {
  int64_t value = -1;
  ASSERT_TRUE(EnumNames(Ease{}).ValueOf("InOutBounce", value));
  EXPECT_EQ(static_cast<Ease>(value), Ease::InOutBounce);
  ASSERT_TRUE(EnumNames(Ease{}).ValueOf("Flash", value));
  EXPECT_EQ(static_cast<Ease>(value), Ease::Flash);
  EXPECT_STREQ(EnumNames(Ease{}).NameOf(int64_t(Ease::OutCubic)), "OutCubic");
  // The whole name has to match: this one merely begins with a valid name and is refused.
  EXPECT_FALSE(EnumNames(Ease{}).ValueOf("OutCubical", value));
  ASSERT_TRUE(EnumNames(LoopType{}).ValueOf("Yoyo", value));
  EXPECT_EQ(static_cast<LoopType>(value), LoopType::Yoyo);
}

// ---- tweens in a world --------------------------------------------------------------------------

class TweenTest : public test::HeadlessWorld {
 protected:
  Object* Make(const char* name, vec3 position = vec3(0)) {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(position);
    return o;
  }
  Transform& MakeTransform(const char* name, vec3 position = vec3(0)) { return Make(name, position)->transform(); }
};

// A component holding plain values, as a UI or renderer component would.
class Gauge : public Component {
 public:
  float fill = 0;
  Color tint{1, 1, 1, 1};
  quat pose{1, 0, 0, 0};
  vec2 anchor{0, 0};
  // Raised by a test's setter, to count how often a tween has written to the component.
  int writes = 0;
};

TEST_F(TweenTest, MoveLandsExactlyOnTheLastFrameAndCompletesOnce) {
  Transform& t = MakeTransform("Box", vec3(1, 2, 3));
  const vec3 target(4.25f, -1.5f, 0.1f);
  int completions = 0;
  TweenHandle h = Tween::Move(t, target, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
  EXPECT_TRUE(h.IsActive());
  EXPECT_TRUE(Tween::IsTweening(t));
  // Creating a tween writes nothing to its target; the first value arrives with the first update.
  ExpectExactly(t.position(), vec3(1, 2, 3), "nothing moves before the first frame");

  Step(30);
  ExpectNear(t.position(), (vec3(1, 2, 3) + target) * 0.5f, 1e-4f, "halfway");
  EXPECT_NEAR(h.Elapsed(), 0.5f, 1e-5f);
  // This makes 59 frames, one short of the full second, so the tween must still be active and
  // short of its target.
  Step(29);
  EXPECT_TRUE(h.IsActive());
  EXPECT_NE(t.position(), target);
  EXPECT_EQ(completions, 0);
  Step(1);
  ExpectExactly(t.position(), target, "on the 60th frame of a 1 s move");
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h.IsActive());
  EXPECT_FALSE(Tween::IsTweening(t));
  // Half a second beyond the end shows that a finished tween neither writes nor calls back again.
  Step(30);
  EXPECT_EQ(completions, 1);
  ExpectExactly(t.position(), target, "stays put afterwards");
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  Transform& t = MakeTransform("Box");
  Tween::Move(t, vec3(8, 0, 0), 1.0f);
  Step(30);
  // OutQuad at half time is 1 - 0.5 * 0.5 = 0.75, so the box is at 6 of 8, where a linear move
  // would be at 4.
  EXPECT_NEAR(t.position().x, 8 * 0.75f, 1e-3f);
}

TEST_F(TweenTest, DelayHoldsAndStartValuesAreReadWhenTheDelayEnds) {
  Transform& t = MakeTransform("Box", vec3(0, 0, 0));
  TweenHandle h = Tween::Move(t, vec3(0, 10, 0), 0.5f).SetEase(Ease::Linear).SetDelay(0.5f);
  Step(10);
  ExpectExactly(t.position(), vec3(0), "nothing moves during the delay");
  EXPECT_TRUE(h.IsActive());
  // Elapsed time leaves the delay out: it stays at 0 until the tween proper begins.
  EXPECT_EQ(h.Elapsed(), 0.0f);
  t.SetPosition(vec3(2, 4, 0));  // moved by something else while the tween waits
  Step(20);                      // the delay has just run out
  ExpectNear(t.position(), vec3(2, 4, 0), 1e-4f, "starts from where the object is when the delay ends");
  Step(15);
  // 15 of 30 frames from (2, 4, 0) to (0, 10, 0) give (1, 7, 0). Had the start been read at
  // creation, y would be 5 here.
  ExpectNear(t.position(), vec3(1, 7, 0), 1e-3f, "halfway between the late start and the target");
  Step(15);
  ExpectExactly(t.position(), vec3(0, 10, 0));
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, LoopsRunTheirCountAndEndWhereTheirTypeSays) {
  struct Case {
    const char* name;
    int loops;
    LoopType type;
    vec3 end;
  };
  const vec3 start(1, 0, 0), target(3, 0, 0);  // change (2, 0, 0)
  // Yoyo ends at the start after an even number of cycles and at the target after an odd one.
  // Incremental moves on by the whole change in each cycle, so three cycles from x = 1 end at 1 +
  // 3 * 2 = 7.
  const Case cases[] = {
      {"restart twice", 2, LoopType::Restart, target},
      {"yoyo twice comes back", 2, LoopType::Yoyo, start},
      {"yoyo three times ends out", 3, LoopType::Yoyo, target},
      {"incremental three times adds up", 3, LoopType::Incremental, vec3(7, 0, 0)},
  };
  for (const Case& c : cases) {
    Transform& t = MakeTransform(c.name, start);
    int steps = 0, completions = 0;
    TweenHandle h = Tween::Move(t, target, 0.5f)
                        .SetEase(Ease::Linear)
                        .SetLoops(c.loops, c.type)
                        .OnStepComplete([&] { ++steps; })
                        .OnComplete([&] { ++completions; });
    Step(45);  // halfway through the second cycle
    // Restart is halfway out again at 2, and yoyo is halfway back, also at 2. Incremental began
    // its second cycle at 3 and is one unit further on.
    float secondCycleMid = c.type == LoopType::Restart ? 2.0f : c.type == LoopType::Yoyo ? 2.0f : 4.0f;
    EXPECT_NEAR(t.position().x, secondCycleMid, 1e-3f) << c.name;
    EXPECT_EQ(steps, 1) << c.name;
    EXPECT_EQ(h.CompletedLoops(), 1) << c.name;
    // One and a half cycles are done, so the whole run is at 0.75 for two loops and at 0.5 for
    // three. With false, only the current cycle counts.
    EXPECT_NEAR(h.ElapsedPercentage(), 1.5f / static_cast<float>(c.loops), 1e-4f) << c.name;
    EXPECT_NEAR(h.ElapsedPercentage(false), 0.5f, 1e-4f) << c.name;
    // 45 frames have run, so this stops one frame before the end: for two loops it adds 14 and
    // reaches frame 59 of 60.
    Step(c.loops * 30 - 46);
    EXPECT_TRUE(h.IsActive()) << c.name << ": one frame before the end";
    Step(1);
    EXPECT_FALSE(h.IsActive()) << c.name;
    ExpectExactly(t.position(), c.end, c.name);
    EXPECT_EQ(steps, c.loops) << c.name;
    EXPECT_EQ(completions, 1) << c.name;
  }
}

TEST_F(TweenTest, EndlessLoopsKeepGoingUntilKilled) {
  Transform& t = MakeTransform("Heart", vec3(0));
  int steps = 0, completions = 0;
  TweenHandle h = Tween::Scale(t, 1.3f, 0.25f)
                      .SetLoops(-1, LoopType::Yoyo)
                      .OnStepComplete([&] { ++steps; })
                      .OnComplete([&] { ++completions; });
  // The total of an endless tween is infinite; passing false asks for the length of a single
  // cycle.
  EXPECT_EQ(h.Duration(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(h.Duration(false), 0.25f);
  StepSeconds(10.0f);
  EXPECT_TRUE(h.IsActive());
  // Ten seconds hold 40 cycles of a quarter second, each of which calls the step callback once.
  EXPECT_EQ(h.CompletedLoops(), 40);
  EXPECT_EQ(steps, 40);
  ExpectNear(t.localScale(), vec3(1), 1e-4f, "an even number of yoyo halves is back at the start");
  h.Complete();  // an endless tween has no end to jump to
  EXPECT_TRUE(h.IsActive());
  // Asking for completion makes no difference to an endless tween: it is stopped, but its
  // completion callback does not run.
  h.Kill(true);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(completions, 0);
  Step(10);
  EXPECT_EQ(steps, 40);
}

TEST_F(TweenTest, RelativeTargetsAreOffsetsFromTheLateStart) {
  Transform& t = MakeTransform("Kid", vec3(2, 0, 0));
  Tween::Move(t, vec3(1, 2, 0), 0.5f).SetRelative().SetDelay(0.25f);
  Step(5);
  // Only 5 of the delay's 15 frames have passed, so the offset (1, 2, 0) is added to this position
  // and not to the one at creation.
  t.SetPosition(vec3(10, 0, 0));
  Step(60);
  ExpectExactly(t.position(), vec3(11, 2, 0));

  Transform& s = MakeTransform("Fill");
  s.SetLocalScale(vec3(1, 0.5f, 1));
  // 0.5 + 0.25 is exact in binary floating point, so the bitwise comparison below holds. The other
  // two axes must keep their 1.
  Tween::ScaleY(s, 0.25f, 0.1f).SetRelative();
  Step(6);
  ExpectExactly(s.localScale(), vec3(1, 0.75f, 1));
}

TEST_F(TweenTest, SpeedBasedDurationIsDistanceOverSpeed) {
  struct Case {
    const char* name;
    std::function<TweenHandle(Transform&)> start;
    int frames;  // 60 per second
  };
  // With SetSpeedBased() the number given as the duration is a speed in units or degrees per
  // second. 3 units at 2 per second take 1.5 s or 90 frames, and 90 degrees at 180 per second take
  // 30 frames.
  const Case cases[] = {
      {"3 units at 2 per second", [](Transform& t) { return Tween::Move(t, vec3(3, 0, 0), 2.0f); }, 90},
      {"relative 4.4 units at 4.4 per second",
       [](Transform& t) { return Tween::MoveZ(t, 4.4f, 4.4f).SetRelative(); }, 60},
      {"90 degrees at 180 per second", [](Transform& t) { return Tween::Rotate(t, vec3(0, 90, 0), 180.0f); }, 30},
      {"quarter turn quaternion at 90 per second",
       [](Transform& t) { return Tween::Rotate(t, glm::angleAxis(glm::radians(90.0f), vec3(1, 0, 0)), 90.0f); }, 60},
  };
  for (const Case& c : cases) {
    Transform& t = MakeTransform(c.name);
    TweenHandle h = c.start(t).SetSpeedBased().SetEase(Ease::Linear);
    // The distance depends on the start value, which is read only when the tween starts, so the
    // duration can't be known before the first update.
    EXPECT_EQ(h.Duration(), 0.0f) << c.name << ": unknown until it starts";
    Step(1);
    EXPECT_NEAR(h.Duration(), static_cast<float>(c.frames) / 60.0f, 1e-4f) << c.name;
    // Together with the frame above this leaves exactly one frame to go.
    Step(c.frames - 2);
    EXPECT_TRUE(h.IsActive()) << c.name;
    Step(1);
    EXPECT_FALSE(h.IsActive()) << c.name;
  }
}

TEST_F(TweenTest, TimeScaleZeroStopsScaledTweensButNotUnscaledOnes) {
  Transform& scaled = MakeTransform("World");
  Transform& unscaled = MakeTransform("Ui");
  Transform& instant = MakeTransform("Instant");
  int instantDone = 0;
  TweenHandle a = Tween::Move(scaled, vec3(1, 0, 0), 1.0f);
  TweenHandle b = Tween::Move(unscaled, vec3(1, 0, 0), 1.0f).SetUnscaled();
  // Needs no time to pass, so it finishes on its first update although the time scale is 0 by
  // then.
  Tween::Move(instant, vec3(0, 5, 0), 0.0f).OnComplete([&] { ++instantDone; });
  Time::SetTimeScale(0);
  Step(1);
  ExpectExactly(instant.position(), vec3(0, 5, 0), "a zero-length tween completes on its first update");
  EXPECT_EQ(instantDone, 1);
  Step(59);
  ExpectExactly(scaled.position(), vec3(0), "scaled tween stands still");
  EXPECT_TRUE(a.IsActive());
  ExpectExactly(unscaled.position(), vec3(1, 0, 0), "unscaled tween ran in real time");
  EXPECT_FALSE(b.IsActive());

  Time::SetTimeScale(0.5f);
  // At half speed the full second takes 120 frames. The 60 frames at scale 0 added nothing, or the
  // tween would have ended before this point.
  Step(119);
  EXPECT_TRUE(a.IsActive());
  Step(1);
  EXPECT_FALSE(a.IsActive());
  ExpectExactly(scaled.position(), vec3(1, 0, 0));
}

TEST_F(TweenTest, KillStopsWhereItIsAndCompleteJumpsToTheEnd) {
  Transform& a = MakeTransform("A");
  Transform& b = MakeTransform("B");
  Transform& c = MakeTransform("C");
  Transform& d = MakeTransform("D");
  int doneA = 0, doneB = 0, doneC = 0, doneD = 0;
  TweenHandle ha = Tween::Move(a, vec3(1, 0, 0), 1.0f).OnComplete([&] { ++doneA; });
  TweenHandle hb = Tween::Move(b, vec3(1, 0, 0), 1.0f).OnComplete([&] { ++doneB; });
  // Its delay of 5 s is still running after the 30 frames below, so completing it has to start it
  // first.
  TweenHandle hc = Tween::Move(c, vec3(1, 0, 0), 1.0f).SetDelay(5.0f).OnComplete([&] { ++doneC; });
  // After 30 frames it stands at its turning point, with its second cycle still to run. Completing
  // it must therefore lead back to the start and not to the target.
  TweenHandle hd = Tween::Move(d, vec3(1, 0, 0), 0.5f).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++doneD; });
  Step(30);
  const vec3 where = a.position();
  ha.Kill();
  hb.Kill(true);
  // Moved while the tween is still waiting. Completion has to end on the target all the same.
  c.SetPosition(vec3(0, 3, 0));
  hc.Complete();
  hd.Complete();
  EXPECT_FALSE(ha.IsActive());
  EXPECT_FALSE(hb.IsActive());
  EXPECT_FALSE(hc.IsActive());
  EXPECT_FALSE(hd.IsActive());
  ExpectExactly(b.position(), vec3(1, 0, 0), "kill with complete jumps to the end");
  ExpectExactly(c.position(), vec3(1, 0, 0), "completing a delayed tween starts and ends it");
  ExpectExactly(d.position(), vec3(0), "a two-cycle yoyo ends at its start");
  EXPECT_EQ(doneB, 1);
  EXPECT_EQ(doneC, 1);
  EXPECT_EQ(doneD, 1);
  Step(60);
  ExpectExactly(a.position(), where, "a killed tween stays where it was");
  // A plain Kill() never reports completion, unlike Kill(true) and Complete().
  EXPECT_EQ(doneA, 0);
  // Calls on ended handles do nothing.
  hb.Kill(true);
  hb.Complete();
  // Setters on an ended handle can still be chained, but the callback given here is not attached
  // to anything: doneB stays at 1.
  hb.SetEase(Ease::InBack).SetLoops(3).OnComplete([&] { ++doneB; });
  EXPECT_EQ(doneB, 1);
  EXPECT_EQ(hb.Elapsed(), 0.0f);
  // A handle that never had a tween behaves like one whose tween has ended.
  TweenHandle none;
  none.Kill(true);
  EXPECT_FALSE(none.IsActive());
}

TEST_F(TweenTest, PauseHoldsTheTweenAndItsDelay) {
  Transform& t = MakeTransform("Box");
  TweenHandle h = Tween::Move(t, vec3(1, 0, 0), 0.5f).SetEase(Ease::Linear).SetDelay(0.25f);
  h.Pause();
  Step(60);
  EXPECT_TRUE(h.IsActive());
  EXPECT_FALSE(h.IsPlaying());
  ExpectExactly(t.position(), vec3(0));
  h.Play();
  // Delay and move together are 0.75 s or 45 frames, counted from Play(). The 60 paused frames
  // have used up none of the delay, so the tween is still active after 44.
  Step(44);
  EXPECT_TRUE(h.IsActive());
  Step(1);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, KillAllAndIsTweeningGoByTarget) {
  Object* a = Make("A");
  Object* b = Make("B");
  Gauge* gauge = a->AddComponent<Gauge>();
  static int plainKey;  // any address can name a group of tweens
  float plainValue = 0;
  int doneB = 0;
  Tween::Move(a->transform(), vec3(1, 0, 0), 1.0f);
  Tween::Scale(a->transform(), 2.0f, 1.0f).SetDelay(0.5f);
  Tween::Move(b->transform(), vec3(0, 1, 0), 1.0f).OnComplete([&] { ++doneB; });
  // The target of a tween with a getter and setter is only the key it is found under. The
  // component is a key of its own, apart from the object it belongs to.
  Tween::To(gauge, [gauge] { return gauge->fill; }, [gauge](float v) { gauge->fill = v; }, 1.0f, 1.0f);
  Tween::To(&plainKey, [&] { return plainValue; }, [&](float v) { plainValue = v; }, 1.0f, 1.0f);
  Step(10);

  // A transform stands for its object, whichever way the target is written.
  EXPECT_TRUE(Tween::IsTweening(a->transform()));
  EXPECT_TRUE(Tween::IsTweening(*a));
  EXPECT_TRUE(Tween::IsTweening(Ref<Object>(a)));
  EXPECT_TRUE(Tween::IsTweening(gauge));
  EXPECT_TRUE(Tween::IsTweening(&plainKey));
  EXPECT_FALSE(Tween::IsTweening(nullptr));

  EXPECT_EQ(Tween::KillAll(a), 2);  // the object's own tweens, including the delayed one; not its gauge's
  EXPECT_FALSE(Tween::IsTweening(a));
  EXPECT_TRUE(Tween::IsTweening(gauge));
  EXPECT_TRUE(Tween::IsTweening(b));
  EXPECT_EQ(Tween::KillAll(&plainKey), 1);
  EXPECT_FALSE(Tween::IsTweening(&plainKey));
  EXPECT_EQ(Tween::KillAll(b, true), 1);
  ExpectExactly(b->transform().position(), vec3(0, 1, 0));
  EXPECT_EQ(doneB, 1);
  // Tweens that have been killed are no longer found, so a second call reports 0.
  EXPECT_EQ(Tween::KillAll(a), 0);
  EXPECT_EQ(Tween::ActiveCount(), 1);  // the gauge's

  const float plainAtKill = plainValue;
  const vec3 aAtKill = a->transform().position();
  Step(60);
  EXPECT_EQ(plainValue, plainAtKill);
  ExpectExactly(a->transform().position(), aAtKill);
  // The scale tween was killed after 10 frames, inside its delay of 30, so it has never written.
  EXPECT_EQ(a->transform().localScale(), vec3(1));
  // The one tween left alone has now had 70 frames and finished its single second as usual.
  EXPECT_EQ(gauge->fill, 1.0f);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweensQuietly) {
  Object* box = Make("Box");
  Gauge* gauge = box->AddComponent<Gauge>();
  int callbacks = 0;
  TweenHandle move = Tween::Move(box->transform(), vec3(5, 0, 0), 1.0f).OnComplete([&] { ++callbacks; });
  // The setter writes through a raw pointer: it must never run once the gauge is freed.
  TweenHandle fill = Tween::To(
                         gauge, [gauge] { return gauge->fill; },
                         [gauge](float v) {
                           gauge->fill = v;
                           ++gauge->writes;
                         },
                         1.0f, 1.0f)
                         .OnUpdate([&] { ++callbacks; })
                         .OnComplete([&] { ++callbacks; });
  callbacks = 0;
  // One write per frame: the counter below would show a skipped or doubled update.
  Step(10);
  EXPECT_EQ(gauge->writes, 10);
  callbacks = 0;
  // Taken before the object is destroyed, so the target can still be asked about later without
  // touching a raw pointer.
  const Ref<Object> boxRef(box);
  world.Destroy(box);
  Step(1);  // the object lives to the end of this frame, so its tweens still run once
  // In this frame only the fill tween calls back, through OnUpdate. The move has nothing but a
  // completion callback, and its end is far off.
  EXPECT_EQ(callbacks, 1);
  callbacks = 0;
  // Long enough to pass the end of both tweens, so a completion that still fired would show.
  Step(120);
  EXPECT_EQ(callbacks, 0);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(fill.IsActive());
  EXPECT_FALSE(Tween::IsTweening(boxRef));
  EXPECT_EQ(Tween::ActiveCount(), 0);
  // Asking about the dead target or its handles is harmless.
  move.Complete();
  fill.Kill(true);
  EXPECT_EQ(callbacks, 0);
}

TEST_F(TweenTest, CallbacksMayKillCompleteAndStartTweens) {
  Transform& first = MakeTransform("First");
  Transform& victim = MakeTransform("Victim");
  Transform& finisher = MakeTransform("Finisher");
  Transform& next = MakeTransform("Next");
  Transform& self = MakeTransform("Self");
  std::vector<std::string> trace;
  // Declared before the callbacks that use them. Those hold them by reference and so see the
  // values assigned further down.
  TweenHandle victimTween, finisherTween, nextTween;

  // `first` ends after 6 frames; its callback reaches tweens later in the update order.
  Tween::Move(first, vec3(1, 0, 0), 0.1f).OnComplete([&] {
    trace.push_back("first done");
    victimTween.Kill();
    finisherTween.Complete();
    nextTween = Tween::Move(next, vec3(0, 0, 1), 0.1f).SetEase(Ease::Linear).OnComplete([&] {
      trace.push_back("next done");
    });
  });
  victimTween = Tween::Move(victim, vec3(1, 0, 0), 1.0f).OnComplete([&] { trace.push_back("victim done"); });
  finisherTween = Tween::Move(finisher, vec3(1, 0, 0), 1.0f).OnComplete([&] { trace.push_back("finisher done"); });
  // A tween that kills itself from its own update, and one that completes itself at its first cycle's end.
  int selfUpdates = 0;
  TweenHandle selfKill;
  // The callback is handed over before the assignment to selfKill is done. This works because it
  // runs only during a later update.
  selfKill = Tween::Move(self, vec3(0, 9, 0), 1.0f).OnUpdate([&] {
    if (++selfUpdates == 3) selfKill.Kill();
  });
  TweenHandle selfComplete;
  int selfSteps = 0;
  // One cycle is 3 frames, so the step callback completes the tween on frame 3, ahead of the four
  // cycles it would still have.
  selfComplete = Tween::ScaleX(self, 3.0f, 0.05f)
                     .SetLoops(5)
                     .OnStepComplete([&] {
                       ++selfSteps;
                       selfComplete.Complete();
                     })
                     .OnComplete([&] { trace.push_back("self done"); });

  Step(6);
  // The scale on self ends on frame 3. On frame 6 the first tween ends, and its callback completes
  // the finisher on the spot, so that entry follows at once. The victim was killed and leaves
  // none.
  EXPECT_EQ(trace, (std::vector<std::string>{"self done", "first done", "finisher done"}));
  EXPECT_FALSE(victimTween.IsActive());
  const vec3 victimAt = victim.position();
  ExpectExactly(finisher.position(), vec3(1, 0, 0));
  EXPECT_TRUE(nextTween.IsActive());
  ExpectExactly(next.position(), vec3(0), "a tween started during the update waits for the next frame");
  EXPECT_EQ(selfUpdates, 3);
  EXPECT_EQ(selfSteps, 1);  // Complete from inside the step callback does not call it again
  EXPECT_EQ(self.localScale().x, 3.0f);

  // The new tween has its first update one frame after it was started. Its 6 frames then end with
  // the five steps below.
  Step(1);
  EXPECT_GT(next.position().z, 0.0f);
  Step(5);
  EXPECT_EQ(trace.back(), "next done");
  ExpectExactly(victim.position(), victimAt);
  EXPECT_EQ(selfUpdates, 3);
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, CompletionCallbackMayKillAllOfItsOwnTarget) {
  Transform& t = MakeTransform("Bucket");
  int others = 0;
  Tween::Move(t, vec3(1, 0, 0), 0.1f).OnComplete([&] {
    // A tween already counts as ended while its own completion callback runs, so the total is 1
    // and not 2. The scale is started after the kill and therefore survives it.
    EXPECT_EQ(Tween::KillAll(t), 1);  // the rotation; the finished move no longer counts
    Tween::Scale(t, 2.0f, 0.1f).OnComplete([&] { ++others; });
  });
  Tween::Rotate(t, vec3(0, 90, 0), 1.0f).OnComplete([&] { ++others; });
  Step(6);
  EXPECT_TRUE(Tween::IsTweening(t));  // the scale started by the callback
  Step(6);
  // Only the scale has reported completion. The killed rotation would have needed a full second
  // and must stay silent.
  EXPECT_EQ(others, 1);
  EXPECT_EQ(t.localScale(), vec3(2));
}

TEST_F(TweenTest, RotationsTakeTheShortWayAndLandOnTheTarget) {
  Transform& yaw = MakeTransform("Yaw");
  yaw.SetEulerAngles(vec3(0, 350, 0));
  Tween::Rotate(yaw, vec3(0, 10, 0), 1.0f).SetEase(Ease::Linear);
  // From 350 to 10 is a turn of 20 degrees forward. Half of it leads to 360, the same rotation as
  // 0.
  Step(30);
  EXPECT_LT(AngleBetween(yaw.rotation(), quat(1, 0, 0, 0)), 0.01f) << "halfway from 350 to 10 is 0, not 180";
  Step(30);
  EXPECT_LT(AngleBetween(yaw.rotation(), EulerToQuat(vec3(0, 10, 0))), 1e-3f);

  Transform& spin = MakeTransform("Spin");
  // Start and end are the same rotation, so a tween taking the short way would not move at all.
  // Only the middle of the turn shows that the full 360 degrees are run through.
  Tween::Rotate(spin, vec3(0, 360, 0), 1.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  Step(30);
  EXPECT_LT(AngleBetween(spin.rotation(), EulerToQuat(vec3(0, 180, 0))), 0.01f) << "a full turn passes 180";

  // Local Euler tween under a turned parent; the world rotation follows the parent.
  Transform& parent = MakeTransform("Parent");
  parent.SetEulerAngles(vec3(0, 90, 0));
  Transform& child = world.CreateObject("Child", &parent)->transform();
  Tween::LocalRotate(child, vec3(90, 0, 0), 0.5f);
  const quat target = glm::angleAxis(glm::radians(-120.0f), glm::normalize(vec3(1, 1, 0)));
  Transform& q = MakeTransform("Quat");
  // OutBack swings past its target and returns, so this also checks that the overshoot is gone at
  // the end.
  Tween::Rotate(q, target, 0.5f).SetEase(Ease::OutBack);
  Step(30);
  EXPECT_LT(AngleBetween(child.localRotation(), EulerToQuat(vec3(90, 0, 0))), 1e-3f);
  // The world rotation is the parent's rotation times the local one; swapping the two factors
  // gives a different rotation.
  EXPECT_LT(AngleBetween(child.rotation(), EulerToQuat(vec3(0, 90, 0)) * EulerToQuat(vec3(90, 0, 0))), 1e-3f);
  EXPECT_LT(AngleBetween(q.rotation(), target), 1e-3f);
}

TEST_F(TweenTest, AxisTweensLeaveTheOtherAxesFree) {
  Transform& t = MakeTransform("Kid", vec3(1, 1, 1));
  Tween::MoveX(t, 5.0f, 0.5f);
  Tween::MoveY(t, -2.0f, 1.0f);
  Tween::ScaleZ(t, 3.0f, 0.25f);
  Step(20);
  // The x and y tweens are both still running here. Each replaces only its own axis and keeps what
  // it finds in the others, so this 7 has to last to the end.
  t.SetPosition(vec3(t.position().x, t.position().y, 7.0f));  // z belongs to someone else
  Step(40);
  ExpectExactly(t.position(), vec3(5, -2, 7));
  ExpectExactly(t.localScale(), vec3(1, 1, 3));

  Transform& parent = MakeTransform("Parent", vec3(10, 0, 0));
  Transform& plunger = world.CreateObject("Plunger", &parent)->transform();
  Tween::LocalMove(plunger, vec3(0, 7.5f, 0), 0.2f);
  // Overlaps the move above on x. Both write in every frame and the one started later has the last
  // word, so x ends at -1 and not at 0.
  Tween::LocalMoveX(plunger, -1.0f, 0.2f);
  Step(12);
  ExpectExactly(plunger.localPosition(), vec3(-1, 7.5f, 0));
  // The parent stands at x = 10, so the local -1 is 9 in the world.
  ExpectNear(plunger.position(), vec3(9, 7.5f, 0), 1e-5f);
}

TEST_F(TweenTest, GenericTweensDriveAnyValueType) {
  Object* o = Make("Panel");
  Gauge* g = o->AddComponent<Gauge>();
  g->fill = 0.25f;
  const quat turned = glm::angleAxis(glm::radians(100.0f), vec3(0, 0, 1));
  // The relative target adds to the start value: 0.25 + 0.5 = 0.75. All four tweens share the
  // target g but have their own getter and setter, so they don't disturb each other.
  Tween::To(g, [g] { return g->fill; }, [g](float v) { g->fill = v; }, 0.5f, 0.5f).SetRelative();
  Tween::To(g, [g] { return g->tint; }, [g](Color c) { g->tint = c; }, Color{0.2f, 0.4f, 0.6f, 0.0f}, 0.5f);
  Tween::To(g, [g] { return g->pose; }, [g](quat q) { g->pose = q; }, turned, 0.5f).SetEase(Ease::Linear);
  Tween::To(g, [g] { return g->anchor; }, [g](vec2 a) { g->anchor = a; }, vec2(-30, 12.5f), 0.5f);
  Step(15);
  // Linear easing halfway through a turn of 100 degrees gives 50.
  EXPECT_LT(AngleBetween(g->pose, glm::angleAxis(glm::radians(50.0f), vec3(0, 0, 1))), 0.01f);
  Step(15);
  EXPECT_EQ(g->fill, 0.75f);
  EXPECT_EQ(g->tint, (Color{0.2f, 0.4f, 0.6f, 0.0f}));
  EXPECT_LT(AngleBetween(g->pose, turned), 1e-3f);
  EXPECT_EQ(g->anchor, vec2(-30, 12.5f));
  EXPECT_FALSE(Tween::IsTweening(g));
}

TEST_F(TweenTest, BadInputIsLoggedAndHarmless) {
  // Has to exist before the first bad call, since the messages appear as the calls are made.
  LogCapture log;
  Transform& t = MakeTransform("Box");
  TweenHandle negative = Tween::Move(t, vec3(1, 0, 0), -2.0f);
  EXPECT_TRUE(log.Contains("Tween::Move: duration -2"));
  TweenHandle endlessBad = Tween::Scale(t, 2.0f, 1.0f).SetLoops(-5).SetTimeScale(kNaN);
  EXPECT_TRUE(log.Contains("SetLoops: -5"));
  EXPECT_TRUE(log.Contains("SetTimeScale: nan"));
  // A time scale that is not a number becomes 0, so this tween stands still until the scale is set
  // again below.
  EXPECT_EQ(endlessBad.TimeScale(), 0.0f);
  TweenHandle noGetter = Tween::To<float>(nullptr, [](float) {}, 1.0f, 1.0f);
  // No tween is made from unusable arguments. The caller gets an inactive handle that can be used
  // like any other.
  EXPECT_FALSE(noGetter.IsActive());
  EXPECT_TRUE(log.Contains("Tween::To: the getter or the setter is empty"));
  TweenHandle noPoints = Tween::Path(t, {}, 1.0f);
  EXPECT_FALSE(noPoints.IsActive());
  EXPECT_TRUE(log.Contains("Tween::Path on \"Box\": no points"));
  TweenHandle notPath = Tween::Move(t, vec3(0), 1.0f).SetLookAhead(0.1f);
  EXPECT_TRUE(log.Contains("SetLookAhead: not a path tween"));
  // The rejected setting leaves an ordinary move to the origin behind. It is removed so that it
  // can't compete with the first move for the position checked below.
  notPath.Kill();
  Step(1);
  ExpectExactly(t.position(), vec3(1, 0, 0), "a negative duration counts as 0 and completes at once");
  EXPECT_FALSE(negative.IsActive());
  endlessBad.SetTimeScale(1);
  // One second is exactly one cycle at scale 1, which is why the tween must be over.
  Step(60);
  EXPECT_FALSE(endlessBad.IsActive()) << "loops below -1 play once rather than forever";
}

// ---- paths --------------------------------------------------------------------------------------

class TweenPathTest : public TweenTest {
 protected:
  // Runs the path tween to its end, recording the position after every frame.
  std::vector<vec3> Record(Transform& t, TweenHandle h, int maxFrames = 2000) {
    std::vector<vec3> positions;
    // Entry i holds the position after frame i + 1. The frame limit ends the loop if a tween never
    // finishes.
    for (int i = 0; i < maxFrames && h.IsActive(); ++i) {
      Step(1);
      positions.push_back(t.position());
    }
    return positions;
  }
  // Measures to the recorded samples and not to the lines between them, so a useful limit depends
  // on how far apart the frames lie.
  static float ClosestApproach(const std::vector<vec3>& positions, vec3 point) {
    float best = std::numeric_limits<float>::max();
    for (const vec3& p : positions) best = std::min(best, glm::length(p - point));
    return best;
  }
  // The starting position is not part of the list. A path begins where the object stands, here the
  // origin, so three points make three segments.
  const std::vector<vec3> points{{2, 0, 0}, {2, 0, 2}, {0, 1, 4}};
};

TEST_F(TweenPathTest, PassesThroughEveryPointAndEndsOnTheLast) {
  for (PathType type : {PathType::CatmullRom, PathType::Linear}) {
    for (bool constantSpeed : {true, false}) {
      const std::string name = std::string(EnumNames(type).NameOf(int64_t(type))) +
                               (constantSpeed ? " constant speed" : " equal time per segment");
      Transform& t = MakeTransform("Trike");
      TweenHandle h = Tween::Path(t, points, 3.0f, {type, 10, constantSpeed}).SetEase(Ease::Linear);
      std::vector<vec3> positions = Record(t, h);
      // 3 s at 60 frames each, whatever the path type or the way time is shared out.
      ASSERT_EQ(positions.size(), 180u) << name;
      // Frames sample the path about 0.04 apart, so each point is within half of that of a sample.
      for (const vec3& p : points) EXPECT_LT(ClosestApproach(positions, p), 0.025f) << name;
      if (!constantSpeed) {
        // Three segments of a second each: the points are reached on frames 60 and 120.
        ExpectNear(positions[59], points[0], 1e-4f, name);
        ExpectNear(positions[119], points[1], 1e-4f, name);
      }
      ExpectExactly(positions.back(), points.back(), name);
    }
  }
}

TEST_F(TweenPathTest, CatmullRomBendsThroughThePointsWhereLinearCutsCorners) {
  // With equal time per segment, half time is the middle of the middle segment.
  Transform& curve = MakeTransform("Curve");
  Transform& line = MakeTransform("Line");
  Tween::Path(curve, points, 1.0f, {PathType::CatmullRom, 10, false}).SetEase(Ease::Linear);
  Tween::Path(line, points, 1.0f, {PathType::Linear, 10, false}).SetEase(Ease::Linear);
  // The curve's middle is (-p0 + 9 p1 + 9 p2 - p3) / 16. On x this is (18 + 18) / 16 = 2.25, on y
  // it is -1 / 16 = -0.0625, and on z it is (18 - 4) / 16 = 0.875. The straight path is simply
  // halfway, at (2, 0, 1).
  Step(30);
  // Catmull-Rom midpoint of (2,0,0)-(2,0,2) between neighbours (0,0,0) and (0,1,4).
  ExpectNear(curve.position(), vec3(2.25f, -0.0625f, 0.875f), 1e-4f);
  ExpectNear(line.position(), vec3(2, 0, 1), 1e-4f);
}

TEST_F(TweenPathTest, ConstantSpeedEvensOutUnevenSegments) {
  // The segments measure 1, 5 and 1. With equal time for each, the middle one is run through about
  // five times as fast as the others.
  const std::vector<vec3> uneven{{1, 0, 0}, {6, 0, 0}, {6, 0, 1}};
  auto spread = [&](bool constantSpeed) {
    Transform& t = MakeTransform("Train");
    TweenHandle h = Tween::Path(t, uneven, 2.0f, {PathType::CatmullRom, 10, constantSpeed}).SetEase(Ease::Linear);
    std::vector<vec3> positions = Record(t, h);
    float slowest = std::numeric_limits<float>::max(), fastest = 0;
    // Compares neighbouring frames by the distance covered. The result is 1 for perfectly even
    // motion and grows with the difference in speed.
    for (size_t i = 1; i < positions.size(); ++i) {
      float d = glm::length(positions[i] - positions[i - 1]);
      slowest = std::min(slowest, d);
      fastest = std::max(fastest, d);
    }
    return fastest / slowest;
  };
  EXPECT_LT(spread(true), 1.1f);
  EXPECT_GT(spread(false), 3.0f);
}

TEST_F(TweenPathTest, OwnTimeScaleDrivesElapsedAndPercentage) {
  Transform& t = MakeTransform("Trike");
  TweenHandle route = Tween::Path(t, points, 2.0f).SetEase(Ease::Linear).SetTimeScale(0);
  Step(30);
  ExpectExactly(t.position(), vec3(0), "standing still at time scale 0");
  EXPECT_EQ(route.Elapsed(), 0.0f);
  EXPECT_EQ(route.ElapsedPercentage(), 0.0f);
  route.SetTimeScale(1);
  Step(30);
  EXPECT_NEAR(route.Elapsed(), 0.5f, 1e-4f);
  EXPECT_NEAR(route.ElapsedPercentage(), 0.25f, 1e-4f);
  route.SetTimeScale(2);
  EXPECT_EQ(route.TimeScale(), 2.0f);
  // Elapsed time is counted in the tween's own time: 30 frames at scale 2 add a full second to the
  // 0.5 s from before, which makes 1.5 of 2 s.
  Step(30);
  EXPECT_NEAR(route.Elapsed(), 1.5f, 1e-4f);
  EXPECT_NEAR(route.ElapsedPercentage(), 0.75f, 1e-4f);
  // The last half second takes 15 frames at double speed; this stops one short.
  Step(14);
  EXPECT_TRUE(route.IsActive());
  Step(1);
  EXPECT_FALSE(route.IsActive());
  ExpectExactly(t.position(), points.back());
}

TEST_F(TweenPathTest, LookAheadFacesTheWayOfTravelAndRelativePointsFollowTheStart) {
  Transform& t = MakeTransform("Slide", vec3(10, 0, 0));
  // Two cycles of 2 s are 240 frames, which the loop below also uses as its limit. The points are
  // offsets from (10, 0, 0), so the way back ends there.
  TweenHandle h = Tween::Path(t, points, 2.0f).SetRelative().SetLookAhead(0.02f).SetLoops(2, LoopType::Yoyo);
  vec3 previous = t.position();
  int checked = 0;
  for (int i = 0; i < 240 && h.IsActive(); ++i) {
    Step(1);
    vec3 travel = t.position() - previous;
    previous = t.position();
    // Near the turning point and the end the object hardly moves, and such a short step gives no
    // dependable direction.
    if (glm::length(travel) < 1e-3f) continue;
    // A dot product of 0.9 allows about 26 degrees between facing and travel. It has to hold on
    // the way back too, so the object turns round with the yoyo.
    EXPECT_GT(glm::dot(t.forward(), glm::normalize(travel)), 0.9f) << "frame " << i;
    ++checked;
  }
  // Makes sure that the skip above did not leave out so many frames that the loop proved nothing.
  EXPECT_GT(checked, 200);
  EXPECT_FALSE(h.IsActive());
  ExpectNear(t.position(), vec3(10, 0, 0), 1e-5f, "a yoyo path comes back to its start");
}

// ---- routines -----------------------------------------------------------------------------------

// Moves its object with a tween and waits for it, the way level scripts do.
class Walker : public Component {
 public:
  void Start() override { StartRoutine(Walk()); }
  // Runs up to the first wait as soon as it is started and notes the frame of each return, so a
  // test can tell exactly how long a wait lasted.
  Routine Walk() {
    walk = Tween::Move(transform(), vec3(0, 0, 5), 0.5f);
    co_await Wait::For(walk);
    arrivedFrame = Time::FrameCount();
    arrivedAt = transform().position();
    // Waiting for a handle without a tween does not hang: the routine goes on one frame later.
    co_await Wait::For(TweenHandle{});
    nullWaitFrame = Time::FrameCount();
  }
  TweenHandle walk;
  // -1 stands for a point the routine has not reached yet.
  int64_t arrivedFrame = -1, nullWaitFrame = -1;
  vec3 arrivedAt{0};
};

TEST_F(TweenTest, PunchScaleWobblesAroundTheScaleItStartedFromAndLandsBackOnIt) {
  Transform& t = MakeTransform("Ball");
  t.SetLocalScale(vec3(2, 2, 2));
  const vec3 punch(0, 0.1f, 0);
  TweenHandle h = Tween::PunchScale(t, punch, 0.5f, 10, 1);
  float highest = 2, lowest = 2;
  // 29 of the 30 frames, so the punch is still active when the loop ends.
  for (int frame = 0; frame < 29; ++frame) {
    Step(1);
    highest = std::max(highest, t.localScale().y);
    lowest = std::min(lowest, t.localScale().y);
    EXPECT_EQ(t.localScale().x, 2.0f) << "only the punched axis moves";
  }
  // The full swing would reach from 1.9 to 2.1, but the wave fades from the start and frames can
  // fall beside its peaks, so the limits stay short of that.
  EXPECT_GT(highest, 2.07f);
  EXPECT_LT(lowest, 1.94f);
  EXPECT_TRUE(h.IsActive());
  Step(1);
  EXPECT_FALSE(h.IsActive());
  ExpectExactly(t.localScale(), vec3(2, 2, 2), "at rest after 0.5 s");
  // It goes by its transform like the other transform tweens.
  Tween::PunchScale(t, punch, 0.5f);
  EXPECT_TRUE(Tween::IsTweening(t));
  EXPECT_EQ(Tween::KillAll(t), 1);
}

TEST_F(TweenTest, RoutineWaitsForATweenToEnd) {
  Walker* walker = world.CreateObject("Walker")->AddComponent<Walker>();
  // The tween lasts 30 frames, so this stops one frame before its end.
  Step(29);
  EXPECT_TRUE(walker->walk.IsActive());
  Step(1);  // the tween ends in the tween stage of frame 30, after routines ran
  EXPECT_FALSE(walker->walk.IsActive());
  EXPECT_EQ(walker->arrivedFrame, -1);
  Step(1);
  // Routines run before tweens within a frame. The end on frame 30 is therefore noticed on frame
  // 31, and the empty wait adds one more.
  EXPECT_EQ(walker->arrivedFrame, 31);
  ExpectExactly(walker->arrivedAt, vec3(0, 0, 5));
  Step(1);
  EXPECT_EQ(walker->nullWaitFrame, 32);
}

TEST_F(TweenTest, RoutineWaitEndsWhenTheTweenIsKilled) {
  Walker* walker = world.CreateObject("Walker")->AddComponent<Walker>();
  Step(10);
  // Finds the tween through the object, although it was started on the transform. A killed tween
  // must release its waiters too, or the routine would wait for ever.
  Tween::KillAll(walker->object());
  Step(1);
  EXPECT_EQ(walker->arrivedFrame, 11);
  // The walker is stopped on its way, so a routine can't take the end of a wait as proof that the
  // target was reached.
  EXPECT_LT(walker->arrivedAt.z, 5.0f);
}

}  // namespace
}  // namespace eng
