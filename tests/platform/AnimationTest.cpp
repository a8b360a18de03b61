/*
 * Drives the animation runtime one fixed frame at a time in a headless world and checks state
 * names, transitions, blended poses, clip events and log output. A typical test builds a small
 * bone tree with an Animator, sets parameters, steps the world, then reads state info and bone
 * transforms back. Parameter changes show up in the state machine on the next step, so the order
 * of set, step and check matters. The controllers and most clips come from fixture files, so the
 * expected numbers depend on the lengths, names and conditions stored there. The resource root,
 * the log sink and the behaviour's counters are shared by the whole process and are put back or
 * reset around their use.
 */
#include "platform/animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using test::HeadlessWorld;

// Clip events land here.
struct EventReceiver : Component {
  // Integer payloads in the order the events fired, so tests can check both how many arrived and
  // which ones.
  std::vector<int> steps;
  void Step(const AnimationEvent& e) { steps.push_back(e.intParameter); }
};

// The crawl behaviour's rule: while blending into the move state the object speeds up with the blend,
// while blending out it slows down, otherwise it moves at full speed.
struct TestCrawlState : StateMachineBehaviour {
  // Static because the animator creates the behaviour instances itself and the tests hold no
  // pointer to them. SetUp must zero both, or counts leak from one test into the next.
  static inline int enters = 0, exits = 0;
  float speed = 1;
  // IsName yields a bool, so this adds 1 for the move state and 0 for another one. OnStateExit
  // counts without looking at the name.
  void OnStateEnter(Animator&, const AnimatorStateInfo& s, int) override { enters += s.IsName("BabyCrawlingMove"); }
  void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { ++exits; }
  void OnStateMove(Animator& animator, const AnimatorStateInfo&, int) override {
    AnimatorTransitionInfo t = animator.GetTransitionInfo(0);
    // Blending in uses t itself: 0.4 through the blend gives 40 % speed. Every other case uses 1 -
    // t, which covers blending out (0.4 through gives 60 %) and also plain playback, where no
    // transition is running and a normalizedTime of 0 gives full speed. The comparison needs the
    // layer-qualified names exactly as the controller spells them.
    float factor = t.IsName("Base.BabyCrawlingIdle -> Base.BabyCrawlingMove") ? t.normalizedTime : 1 - t.normalizedTime;
    animator.transform().Translate(vec3(1, 0, 0) * factor * Time::DeltaTime() * speed, Space::World);
  }
  // Lets the controller's data set the speed; the Crawl fixture relies on this to move at 2 units
  // per second instead of the default 1.
  void Reflect(Fields& f) override { f("speed", speed); }
};

// Collects log lines for as long as it is in scope. Declare it just before the action under test,
// since lines logged earlier are not seen.
struct LogCapture {
  LogCapture() {
    // The sink keeps a pointer to this object, so a LogCapture must stay where it was built; a
    // copy or move would leave the sink writing to the old one.
    SetLogSink([this](LogLevel, const std::string& line) { lines.push_back(line); });
  }
  // Removes the sink before the lines vector dies, otherwise the next log call would write into a
  // destroyed object.
  ~LogCapture() { SetLogSink({}); }
  // Matches a part of a single line; text spread over two log lines is not found.
  bool Contains(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// Fixture that points resource loading at the animation fixtures and builds the standard
// character. The world and the stepping helpers come from HeadlessWorld.
class AnimationTest : public HeadlessWorld {
 protected:
  void SetUp() override {
    // The registries outlive a single test, so a function-local static runs the registration once
    // per process, however many tests use the fixture. The names given here are the ones the
    // controller and clip files refer to.
    static bool registered = [] {
      RegisterAnimationComponents();
      StateBehaviours::Register<TestCrawlState>("TestCrawlState");
      AnimationEvents::Register<EventReceiver>("Step", &EventReceiver::Step);
      return true;
    }();
    (void)registered;
    // The root is global, so it is kept here and restored in TearDown; otherwise tests running
    // later in the same process would look for their assets in the animation folder.
    savedRoot_ = Resources::Root();
    Resources::SetRoot(std::string(CRADLE_FIXTURES_DIR) + "/animation");
    TestCrawlState::enters = TestCrawlState::exits = 0;
  }
  void TearDown() override { Resources::SetRoot(savedRoot_); }

  // A character: Baby / Hips / Head, with an Animator playing `controller`.
  Animator* Character(const char* controller) {
    // The bones exist before the controller is set, so its clips can find them by path. A bone
    // added afterwards is picked up only after Rebind, which several tests call for that reason.
    baby = world.CreateObject("Baby");
    Object* hips = world.CreateObject("Hips", &baby->transform());
    world.CreateObject("Head", &hips->transform());
    receiver = baby->AddComponent<EventReceiver>();
    auto* animator = baby->AddComponent<Animator>();
    animator->SetController(Resources::Load<AnimatorController>(controller));
    return animator;
  }
  // Rotation of the hips about y in degrees.
  float HipsYaw() const { return baby->transform().Find("Hips")->localEulerAngles().y; }

  Object* baby = nullptr;
  EventReceiver* receiver = nullptr;
  std::string savedRoot_;
};

// Follows one bool through a complete cycle: idle, blend to move, move, blend back. State names
// match both bare and with the layer's own name in front; this layer is called "Base", so the
// "Base Layer." prefix must fail.
TEST_F(AnimationTest, TransitionsCarryTheLayersNamesAndBlendTheirClips) {
  Animator* animator = Character("Crawl");
  ASSERT_NE(animator->runtimeController(), nullptr);
  Step();
  AnimatorStateInfo state = animator->GetCurrentStateInfo(0);
  EXPECT_TRUE(state.IsName("BabyCrawlingIdle"));
  EXPECT_TRUE(state.IsName("Base.BabyCrawlingIdle"));
  EXPECT_FALSE(state.IsName("Base Layer.BabyCrawlingIdle"));
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_EQ(animator->GetTransitionInfo(0).name(), "");

  // The step that starts the transition leaves its progress at 0, which is why the six frames
  // after it give exactly 0.1 / 0.25 = 0.4. During the blend the current state is still the
  // source, and the target is reported as the next state.
  animator->SetBool("Move", true);
  Step();
  ASSERT_TRUE(animator->IsInTransition(0));
  AnimatorTransitionInfo t = animator->GetTransitionInfo(0);
  EXPECT_EQ(t.name(), "Base.BabyCrawlingIdle -> Base.BabyCrawlingMove");
  EXPECT_TRUE(animator->GetNextStateInfo(0).IsName("BabyCrawlingMove"));
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("BabyCrawlingIdle"));
  // 0.25 s blend: after 6 more frames (0.1 s) it is 40 % through, and the hips turned 40 % of 90 degrees.
  Step(6);
  EXPECT_NEAR(animator->GetTransitionInfo(0).normalizedTime, 0.4f, 1e-4f);
  EXPECT_NEAR(HipsYaw(), 36.0f, 0.5f);
  // The blend lasts 15 frames. These 10 bring the total to 16, so it has ended and the move state
  // has become current.
  Step(10);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("BabyCrawlingMove"));
  EXPECT_NEAR(HipsYaw(), 90.0f, 1e-3f);
  EXPECT_NEAR(baby->transform().Find("Hips/Head")->localPosition().y, 1.0f, 1e-5f);

  animator->SetBool("Move", false);
  Step();
  EXPECT_EQ(animator->GetTransitionInfo(0).name(), "Base.BabyCrawlingMove -> Base.BabyCrawlingIdle");
  StepSeconds(0.6f);
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("BabyCrawlingIdle"));
  EXPECT_NEAR(HipsYaw(), 0.0f, 1e-3f);
  // A channel no state of the layer animates now is back at its bind pose.
  EXPECT_NEAR(baby->transform().Find("Hips/Head")->localPosition().y, 0.0f, 1e-5f);
}

// A trigger reads as a true bool until a transition uses it. One that nothing can take stays set
// until ResetTrigger, which is what the second half checks.
TEST_F(AnimationTest, ATriggerIsUsedUpByTheTransitionThatTakesIt) {
  Animator* animator = Character("Crawl");
  Step();
  animator->SetTrigger("Fall");
  EXPECT_TRUE(animator->GetBool("Fall"));
  Step();
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Fall")) << "a zero-length transition switches at once";
  EXPECT_FALSE(animator->GetBool("Fall")) << "consumed";
  // Any-state transitions do not restart their own state.
  animator->SetTrigger("Fall");
  StepSeconds(0.5f);
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Fall"));
  // Thirty frames give 0.5 only if the state kept running from its entry. A restart, even on the
  // first of those frames, would leave the clock a frame (about 0.017) short, far outside the
  // tolerance.
  EXPECT_NEAR(animator->GetCurrentStateInfo(0).normalizedTime, 0.5f, 1e-3f);
  EXPECT_TRUE(animator->GetBool("Fall")) << "no transition could take it, so it waits";
  animator->ResetTrigger("Fall");
  EXPECT_FALSE(animator->GetBool("Fall"));
}

// With an exit time the conditions alone are not enough: the transition waits until the cycle
// reaches the given fraction, and the trigger must survive the wait.
TEST_F(AnimationTest, ExitTimesWaitForTheNormalisedTimeAndKeepTheirTriggerUntilThen) {
  Animator* animator = Character("Walker");
  animator->SetBool("Walk", true);
  StepSeconds(1.0f);
  ASSERT_TRUE(animator->GetCurrentStateInfo(0).IsName("Walking"));
  float now = animator->GetCurrentStateInfo(0).normalizedTime;
  // Above 0.75 the transition would wait for the next cycle, so the test insists on starting
  // clearly below it. The floor strips whole cycles, because normalizedTime keeps counting past 1.
  ASSERT_LT(now - std::floor(now), 0.7f) << "the test needs the clock before 0.75 of the cycle";
  animator->SetTrigger("Sit");
  int frames = 0;
  // The trigger is checked before each step, so the frame that consumes it is not held to the
  // check. The cap of 240 frames is 4 s, two full walk cycles, so a transition that does not
  // happen ends in a failure and not in an endless loop.
  while (!animator->GetCurrentStateInfo(0).IsName("Sitting") && frames < 240) {
    EXPECT_TRUE(animator->GetBool("Sit"));
    Step();
    ++frames;
  }
  ASSERT_TRUE(animator->GetCurrentStateInfo(0).IsName("Sitting"));
  EXPECT_FALSE(animator->GetBool("Sit"));
  // It switched in the frame in which the walk passed 0.75 of its 2 s cycle.
  float passed = now + float(frames) * kFrame / 2.0f;
  // Each frame moves the phase by kFrame / 2 = 1/120. From 0.4, for instance, 42 frames would
  // reach 0.75. The tolerance is one frame's advance, as the switch can only happen on a frame
  // boundary.
  EXPECT_NEAR(passed - std::floor(passed), 0.75f, kFrame / 2.0f + 1e-4f);
  // Exit times above 1 happen once, after that many cycles: 1.5 x 2 s.
  EXPECT_TRUE(StepUntil([&] { return animator->IsInTransition(0); }, 4.0f));
  // 1.5 cycles of 2 s is 3 s, inside the 4 s limit given above. The value is not wrapped at 1, so
  // an exit time of 1.5 can be told apart from 0.5.
  EXPECT_NEAR(animator->GetCurrentStateInfo(0).normalizedTime, 1.5f, kFrame / 2.0f + 1e-4f);
  EXPECT_EQ(animator->GetTransitionInfo(0).name(), "Base Layer.Sitting -> Base Layer.Idle");
}

TEST_F(AnimationTest, SpeedParametersTimeParametersAndIntConditions) {
  Animator* animator = Character("Walker");
  animator->SetBool("Walk", true);
  StepSeconds(1.0f);
  ASSERT_TRUE(animator->GetCurrentStateInfo(0).IsName("Walking"));
  float before = animator->GetCurrentStateInfo(0).normalizedTime;
  animator->SetFloat("WalkingSpeed", 2);
  Step(30);  // 0.5 s at double speed over a 2 s clip
  EXPECT_NEAR(animator->GetCurrentStateInfo(0).normalizedTime - before, 0.5f, 1e-3f);
  // The animator's speed multiplies the state's own: 0.5 s x 2 x 0.5 over a 2 s clip advances
  // 0.25. It goes back to 1 afterwards because the waving check at the end counts on normal speed.
  animator->speed = 0.5f;
  before = animator->GetCurrentStateInfo(0).normalizedTime;
  Step(30);
  EXPECT_NEAR(animator->GetCurrentStateInfo(0).normalizedTime - before, 0.25f, 1e-3f);
  animator->speed = 1;

  // A state driven by a float parameter sits where the parameter says.
  animator->Play("Patting");
  animator->SetFloat("BurpTime", 0.25f);
  Step();
  EXPECT_NEAR(animator->GetCurrentStateInfo(0).normalizedTime, 0.25f, 1e-6f);
  Object* hand = world.CreateObject("Hand", &baby->transform());
  animator->Rebind();  // binds the new bone
  // Rebind also resets the state and the parameters, so both the state and BurpTime have to be set
  // again before the new bone can be posed.
  animator->Play("Patting");
  animator->SetFloat("BurpTime", 0.5f);
  Step();
  EXPECT_NEAR(hand->transform().localPosition().y, 1.0f, 1e-5f);

  // Int conditions; the clip of this state comes from a separate file in the assets.
  animator->Play("Idle");
  // The values 2 and 3 lie on either side of the condition: with 2 the state must hold, with 3 it
  // must leave on the next step.
  animator->SetInteger("Mood", 2);
  Step();
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Idle"));
  animator->SetInteger("Mood", 3);
  Step();
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Waving"));
  StepSeconds(0.5f);
  EXPECT_NEAR(hand->transform().localPosition().x, 0.5f, 0.02f);
}

// A second layer overrides the pose below it in proportion to its weight. The nod reaches 60
// degrees about x, so weights 0, 0.5 and 1 must give 0, 30 and 60.
TEST_F(AnimationTest, LayerWeightsBlendOverTheLayersBelow) {
  Animator* animator = Character("Walker");
  Transform* head = baby->transform().Find("Hips/Head");
  // The Walker controller animates "Head" directly below the root; make one there.
  Object* topHead = world.CreateObject("Head", &baby->transform());
  // Binds the head that was just added. It must come before the weights are set, as Rebind resets
  // the animator's state.
  animator->Rebind();
  Step();
  EXPECT_NEAR(topHead->transform().localEulerAngles().x, 0.0f, 1e-3f) << "face layer starts at weight 0";
  EXPECT_EQ(animator->GetLayerIndex("Face"), 1);
  animator->SetLayerWeight(1, 0.5f);
  Step();
  EXPECT_NEAR(topHead->transform().localEulerAngles().x, 30.0f, 0.1f);
  animator->SetLayerWeight(1, 1);
  Step();
  EXPECT_NEAR(topHead->transform().localEulerAngles().x, 60.0f, 0.1f);
  EXPECT_TRUE(animator->GetCurrentStateInfo(1).IsName("Face.Nodding"));
  // Two bones are called "Head", but clips address bones by their path from the root. The one
  // under the hips matches no path and must keep the identity rotation.
  EXPECT_EQ(head->localRotation(), quat(1, 0, 0, 0)) << "a bone no clip names is left alone";
}

TEST_F(AnimationTest, ClipEventsCallTheirMethodEachTimePlaybackPassesThem) {
  Animator* animator = Character("Crawl");
  animator->SetBool("Move", true);  // else it blends back to idle at once
  animator->Play("BabyCrawlingMove");
  // The loop passes 0.25 s and 0.75 s within this second, so the method is called twice. At double
  // speed the next second covers four loops and adds four calls, making six.
  StepSeconds(1.0f);  // a 0.5 s loop with an event at 0.25 s
  ASSERT_EQ(receiver->steps.size(), 2u);
  EXPECT_EQ(receiver->steps[0], 7);
  animator->SetFloat("Speed", 2);
  StepSeconds(1.0f);
  EXPECT_EQ(receiver->steps.size(), 6u) << "twice as fast, twice as many";
  // A disabled component does not count as a receiver. The event still fires during the next half
  // second, but it is logged and not delivered, so the count stays at six.
  receiver->SetEnabled(false);
  LogCapture log;
  StepSeconds(0.5f);
  EXPECT_EQ(receiver->steps.size(), 6u);
  EXPECT_TRUE(log.Contains("has no receiver"));
}

TEST_F(AnimationTest, StateBehavioursSeeEnterMoveAndExitAndTheirFields) {
  Animator* animator = Character("Crawl");
  Step();
  EXPECT_EQ(baby->transform().position().x, 0.0f) << "the idle state has no behaviour";
  animator->SetBool("Move", true);
  Step();
  // OnStateEnter comes when the blend begins, not when it ends, so one step is enough.
  EXPECT_EQ(TestCrawlState::enters, 1);
  // Speeding up through the 0.25 s blend, then full speed (2 units per second from its field).
  Step(3);
  float early = baby->transform().position().x;
  StepSeconds(0.25f);
  float afterBlend = baby->transform().position().x;
  StepSeconds(0.5f);
  float fullSpeed = baby->transform().position().x - afterBlend;
  EXPECT_GT(early, 0.0f);
  // Full speed would cover 3 frames x 2 units per second = 0.1; the limit is half of that. Three
  // frames into a 15-frame blend the factor is about 0.2 at most, so the real distance is well
  // below it.
  EXPECT_LT(early, 3 * kFrame * 2 * 0.5f);
  // The 0.25 s step before this ended the blend, so half a second at 2 units per second must add 1
  // unit.
  EXPECT_NEAR(fullSpeed, 0.5f * 2, 0.02f);
  animator->SetBool("Move", false);
  StepSeconds(0.75f);
  EXPECT_EQ(TestCrawlState::exits, 1);
  float stopped = baby->transform().position().x;
  Step(10);
  // Exact equality is meant: once the state has been left its OnStateMove is no longer called, so
  // the position must not change at all.
  EXPECT_EQ(baby->transform().position().x, stopped);
}

TEST_F(AnimationTest, PlayJumpsAndRebindResetsPoseStateAndParameters) {
  Animator* animator = Character("Crawl");
  // Play takes effect at once, as the checks right after it run without a step. The last argument
  // is the normalized start time.
  animator->Play("Base.BabyCrawlingMove", -1, 0.5f);
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("BabyCrawlingMove"));
  EXPECT_NEAR(animator->GetCurrentStateInfo(0).normalizedTime, 0.5f, 1e-6f);
  // Without Move the controller would start blending back to idle, and the yaw after the step
  // would not be the full 90 degrees.
  animator->SetBool("Move", true);
  Step();
  EXPECT_NEAR(HipsYaw(), 90.0f, 1e-3f);
  // Rebind needs no step either: the pose, the parameters and the default state are all back when
  // it returns.
  animator->Rebind();
  EXPECT_NEAR(HipsYaw(), 0.0f, 1e-3f) << "bind pose at once";
  EXPECT_FALSE(animator->GetBool("Move"));
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("BabyCrawlingIdle"));
  LogCapture log;
  animator->Play("Nowhere");
  EXPECT_TRUE(log.Contains("no state \"Nowhere\""));
  animator->SetFloat("Move", 1);  // wrong type
  EXPECT_TRUE(log.Contains("no Float parameter \"Move\""));
}

// An explicit path in humanBones names the bone; LeftHand has no entry and is found through the
// object's name instead. A bone with neither gives null, so callers have to check.
TEST_F(AnimationTest, HumanBonesComeFromTheMappingOrFromBoneNames) {
  Animator* animator = Character("Crawl");
  Object* hand = world.CreateObject("LeftHand", &baby->transform().Find("Hips")->object().transform());
  animator->humanBones.push_back({HumanBone::Head, "Hips/Head"});
  animator->humanBones.push_back({HumanBone::Hips, "Hips"});
  // Called after the hand and both mappings exist, so that the lookup sees them.
  animator->Rebind();
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::Head), baby->transform().Find("Hips/Head"));
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::Hips), baby->transform().Find("Hips"));
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::LeftHand), &hand->transform());
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::RightFoot), nullptr);
}

// Loading reports every problem with its place in the file, written as a path with zero-based
// indices, and drops only what it cannot use. The caller still gets a controller.
TEST_F(AnimationTest, ABrokenControllerLogsEachProblemAndKeepsWhatIsSound) {
  LogCapture log;
  auto controller = Resources::Load<AnimatorController>("Broken");
  ASSERT_TRUE(controller);
  EXPECT_TRUE(log.Contains("Broken.controller.json: /colours: unknown key"));
  EXPECT_TRUE(log.Contains("/parameters/1: parameter \"Go\" is declared twice"));
  EXPECT_TRUE(log.Contains("/parameters/2/type: expected one of"));
  EXPECT_TRUE(log.Contains("/layers/0/states/2: state \"A\" appears twice"));
  EXPECT_TRUE(log.Contains("/layers/0/states/1/clip: no clip \"Nowhere\""));
  EXPECT_TRUE(log.Contains("/layers/0/transitions/0: \"from\" and \"to\" must name states"));
  EXPECT_TRUE(log.Contains("/layers/0/transitions/1/conditions/0"));
  EXPECT_TRUE(log.Contains("/layers/0/transitions/2/conditions/0/mode: does not fit"));
  EXPECT_TRUE(log.Contains("/layers/0/transitions/3: a transition needs conditions or an exit time"));
  ASSERT_EQ(controller->layers.size(), 1u);
  // What remains after the repeated state and the unusable transitions are left out: two states
  // and a single transition, which keeps its qualified name.
  EXPECT_EQ(controller->layers[0].states.size(), 2u);
  ASSERT_EQ(controller->layers[0].transitions.size(), 1u);
  EXPECT_EQ(controller->layers[0].transitions[0].name, "Base Layer.A -> Base Layer.B");

  // Playing the result shows that the remaining transition works and that "Go" is still usable as
  // a bool despite being declared twice. The object has no bones, and the state machine runs
  // regardless.
  Object* o = world.CreateObject("O");
  auto* animator = o->AddComponent<Animator>();
  animator->SetController(controller);
  animator->SetBool("Go", true);
  Step();
  EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("B"));
}

TEST_F(AnimationTest, TheClipPlayerPlaysOnceOrLoopsAndHoldsTheLastPose) {
  Object* rig = world.CreateObject("Rig");
  Object* hand = world.CreateObject("Hand", &rig->transform());
  auto* events = rig->AddComponent<EventReceiver>();
  auto* player = rig->AddComponent<ClipPlayer>();
  // Turned off before the first step so that playback starts only through Play, which the next
  // check relies on.
  player->playAutomatically = false;
  player->AddClip(Resources::Load<AnimationClip>("Wave"));
  EXPECT_FALSE(player->isPlaying());
  ASSERT_TRUE(player->Play("Wave"));
  EXPECT_TRUE(player->IsPlaying("Wave"));
  StepSeconds(0.5f);
  EXPECT_NEAR(hand->transform().localPosition().x, 0.5f, 0.02f);
  // Brings the total to 1.5 s for a 1 s clip, so playback has ended and the hand must stay at the
  // last key instead of returning to its start.
  StepSeconds(1.0f);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_NEAR(hand->transform().localPosition().x, 1.0f, 1e-5f) << "holds the end";
  EXPECT_EQ(events->steps, (std::vector<int>{1, 2})) << "events at both ends";
  EXPECT_FALSE(player->Play("Nope"));

  // Copies the loaded clip, so that renaming it and making it loop leave the loaded one as it was.
  // A player tells its clips apart by name, hence the new one.
  auto loop = std::make_shared<AnimationClip>(*Resources::Load<AnimationClip>("Wave"));
  loop->name = "Loop";
  loop->loop = true;
  player->AddClip(loop);
  player->Play("Loop");
  // Two whole loops of 1 s and a quarter of the third, so x is 0.25 again.
  StepSeconds(2.25f);
  EXPECT_TRUE(player->IsPlaying("Loop"));
  EXPECT_NEAR(hand->transform().localPosition().x, 0.25f, 0.02f);
}

// Reads an Animator from JSON the way content does, then checks that a copy made from the template
// plays without further setup.
TEST_F(AnimationTest, ContentFieldsLoadTheControllerFromItsResourcePath) {
  FieldContext context;
  Object* o = world.CreateTemplate("Template");
  auto* animator = o->AddComponent<Animator>();
  Json fields = Json::parse(R"({"controller": "Crawl", "speed": 0.5, "humanBones": [{"bone": "Head", "path": "Hips/Head"}]})");
  Fields reader(Fields::Mode::Read, fields, context, "");
  animator->Reflect(reader);
  // Reading can leave work queued on the context; it has to run before the errors and the fields
  // are checked.
  context.RunDeferred();
  EXPECT_TRUE(context.errors.empty());
  ASSERT_TRUE(animator->controller);
  EXPECT_EQ(animator->controller.path(), "Crawl");
  EXPECT_EQ(animator->speed, 0.5f);
  ASSERT_EQ(animator->humanBones.size(), 1u);
  EXPECT_EQ(animator->humanBones[0].bone, HumanBone::Head);
  // A live copy plays it.
  Object* live = world.Instantiate(*o);
  Step();
  EXPECT_TRUE(live->GetComponent<Animator>()->GetCurrentStateInfo(0).IsName("BabyCrawlingIdle"));
}

// Keys are [time, x, y, z], with rotations as Euler angles in degrees. Values between two keys are
// interpolated, and times outside the range take the nearest end key.
TEST_F(AnimationTest, ClipsSampleKeysLinearlyAndClampOutsideThem) {
  Json json = Json::parse(R"({"length": 2, "curves": [{"path": "A", "position": [[0, 0, 0, 0], [1, 2, 0, 0], [2, 2, 4, 0]],
                                                        "rotation": [[0, 0, 0, 0], [2, 0, 90, 0]], "scale": [[1, 2, 2, 2]]}]})");
  auto clip = AnimationClip::FromJson(json, "inline");
  ASSERT_EQ(clip->curves.size(), 1u);
  vec3 p;
  quat q;
  struct Case {
    float t;
    vec3 position;
    float yaw;
  };
  // At 0.5 the position is halfway from (0,0,0) to (2,0,0), and the yaw is a quarter of 90 = 22.5.
  // At 1.5 it is halfway from (2,0,0) to (2,4,0), with a yaw of 67.5. The times -1 and 3 fall
  // before the first key and after the last one.
  for (const Case& c : {Case{-1, {0, 0, 0}, 0}, Case{0.5f, {1, 0, 0}, 22.5f}, Case{1.5f, {2, 2, 0}, 67.5f}, Case{3, {2, 4, 0}, 90}}) {
    ASSERT_TRUE(AnimationClip::SamplePosition(clip->curves[0], c.t, p));
    EXPECT_NEAR(glm::length(p - c.position), 0.0f, 1e-5f) << c.t;
    ASSERT_TRUE(AnimationClip::SampleRotation(clip->curves[0], c.t, q));
    EXPECT_NEAR(QuatToEuler(q).y, c.yaw, 1e-3f) << c.t;
  }
  // A single key holds for all times, here sampled at 0 although the key sits at 1.
  ASSERT_TRUE(AnimationClip::SampleScale(clip->curves[0], 0, p));
  EXPECT_EQ(p, vec3(2));
  LogCapture log;
  // The second key goes back in time and the third has too few numbers. Both are reported and
  // skipped, which leaves the key at 1 s to set the length.
  auto bad = AnimationClip::FromJson(Json::parse(R"({"curves": [{"path": "A", "position": [[1, 0, 0, 0], [0.5, 1, 1, 1], [2, 1]]}]})"), "bad.anim.json");
  EXPECT_TRUE(log.Contains("bad.anim.json: /curves/0/position/1: key times must not decrease"));
  EXPECT_TRUE(log.Contains("bad.anim.json: /curves/0/position/2: expected [time, x, y, z]"));
  EXPECT_EQ(bad->curves[0].positions.size(), 1u);
  EXPECT_EQ(bad->length, 1.0f) << "the last key's time when no length is given";
}

}  // namespace
}  // namespace eng
