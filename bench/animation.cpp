// The animation and IK passes of 10 humanoid characters (two layers, blending transitions, hand and foot
// goals and a look-at) against the 60 fps frame they must fit in many times over, and the heap
// allocations of a steady frame (none expected).
#include <string>

#include "bench/ratio.h"
#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "support/AllocationCounter.h"

namespace {

using eng::vec3;
// Every frame advances by this fixed step, so the animated time per iteration does not depend on
// how fast the machine runs.
constexpr float kFrame = 1.0f / 60;

// Bone paths of the skeleton, parents first; names are the humanoid roles so the Animator finds them.
const char* const kBones[] = {
    "Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/Spine/Chest/Neck", "Hips/Spine/Chest/Neck/Head",
    "Hips/Spine/Chest/LeftShoulder", "Hips/Spine/Chest/LeftShoulder/LeftUpperArm",
    "Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftLowerArm", "Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftLowerArm/LeftHand",
    "Hips/Spine/Chest/RightShoulder", "Hips/Spine/Chest/RightShoulder/RightUpperArm",
    "Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm", "Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm/RightHand",
    "Hips/LeftUpperLeg", "Hips/LeftUpperLeg/LeftLowerLeg", "Hips/LeftUpperLeg/LeftLowerLeg/LeftFoot",
    "Hips/RightUpperLeg", "Hips/RightUpperLeg/RightLowerLeg", "Hips/RightUpperLeg/RightLowerLeg/RightFoot"};

// Gives all the bones in kBones the same curve, so each clip drives the whole skeleton. A key is a
// time followed by three rotation values.
eng::Json Clip(float length, float swing) {
  eng::Json curves = eng::Json::array();
  for (const char* path : kBones) {
    // The swing peaks halfway and returns to the starting pose, so the loop joins without a jump:
    // Clip(1, 30) has keys at 0, 0.5 and 1, with 30 in the middle one.
    eng::Json keys = eng::Json::array({eng::Json::array({0, 0, 0, 0}), eng::Json::array({length / 2, swing, 0, 0}),
                                        eng::Json::array({length, 0, 0, 0})});
    curves.push_back({{"path", path}, {"rotation", keys}});
  }
  return {{"length", length}, {"loop", true}, {"curves", curves}};
}

// Builds the controller in memory. The base layer moves between Idle and Walking on the Walk flag,
// with a blend in both directions, while the Arms layer keeps playing Wave at half weight, so
// there are always two layers to combine.
std::shared_ptr<eng::AnimatorController> Controller() {
  eng::Json json = {
      {"parameters", eng::Json::array({{{"name", "Walk"}, {"type", "Bool"}}})},
      {"clips", {{"Idle", Clip(2, 5)}, {"Walk", Clip(1, 30)}, {"Wave", Clip(0.8f, 60)}}},
      {"layers", eng::Json::array({
                     {{"name", "Base Layer"},
                      {"states", eng::Json::array({{{"name", "Idle"}, {"clip", "Idle"}}, {{"name", "Walking"}, {"clip", "Walk"}}})},
                      {"transitions", eng::Json::array({{{"from", "Idle"}, {"to", "Walking"}, {"duration", 0.3},
                                                         {"conditions", eng::Json::array({{{"parameter", "Walk"}, {"mode", "If"}}})}},
                                                        {{"from", "Walking"}, {"to", "Idle"}, {"duration", 0.3},
                                                         {"conditions", eng::Json::array({{{"parameter", "Walk"}, {"mode", "IfNot"}}})}}})}},
                     {{"name", "Arms"}, {"weight", 0.5}, {"states", eng::Json::array({{{"name", "Wave"}, {"clip", "Wave"}}})}},
                 })}};
  return eng::AnimatorController::FromJson(json, "bench");
}

// Sets both hands, both feet and the gaze every IK pass, and flips walking now and then.
class Rig : public eng::Component {
 public:
  void OnIK(int) override {
    auto* animator = object().GetComponent<eng::Animator>();
    float t = float(eng::Time::GameTime());
    vec3 base = transform().position();
    // Goals 0 and 1 are the low pair at height 0.1, goals 2 and 3 the high pair at 1.2; even ones
    // go to x -0.2, odd ones to 0.2. The sine moves z between 0.25 and 0.35, so the targets keep
    // changing.
    for (int g = 0; g < 4; ++g) {
      auto goal = static_cast<eng::IKGoal>(g);
      animator->SetIKPosition(goal, base + vec3(g % 2 ? 0.2f : -0.2f, g < 2 ? 0.1f : 1.2f, 0.3f + 0.05f * std::sin(t)));
      animator->SetIKPositionWeight(goal, 1);
      animator->SetIKRotationWeight(goal, 0.5f);
    }
    animator->SetLookAtPosition(base + vec3(std::sin(t), 1.7f, 2));
    animator->SetLookAtWeight(1, 0.3f);
    // Counts calls, not seconds: at one call per frame the flag flips every 90 frames, or 1.5 s.
    if (++frames_ % 90 == 0) animator->SetBool("Walk", !animator->GetBool("Walk"));
  }

 private:
  int frames_ = 0;
};

// Find looks up a parent that must already exist, which is why kBones lists parents first. The
// Animator has to sit on the same object as Rig, which uses it without a null check.
void BuildCharacters(eng::World& world, const std::shared_ptr<eng::AnimatorController>& controller) {
  for (int c = 0; c < 10; ++c) {
    eng::Object* root = world.CreateObject("Character");
    root->transform().SetPosition(vec3(float(c) * 2, 0, 0));
    for (const char* path : kBones) {
      std::string p(path);
      size_t slash = p.rfind('/');
      // "Hips/Spine/Chest" becomes an object "Chest" under "Hips/Spine"; "Hips" has no slash and
      // hangs from the character's root.
      eng::Transform* parent = slash == std::string::npos ? &root->transform() : root->transform().Find(p.substr(0, slash));
      eng::Object* bone = world.CreateObject(p.substr(slash == std::string::npos ? 0 : slash + 1), parent);
      // Leg bones step down and the others up: from hips at height 1, a foot ends at 1 - 3 * 0.4 =
      // -0.2 and the head at 1 + 4 * 0.2 = 1.8.
      bool leg = p.find("Leg") != std::string::npos || p.find("Foot") != std::string::npos;
      bone->transform().SetLocalPosition(p == "Hips" ? vec3(0, 1, 0) : leg ? vec3(0, -0.4f, 0) : vec3(0, 0.2f, 0));
    }
    root->AddComponent<eng::Animator>()->SetController(controller);
    root->AddComponent<Rig>();
  }
}

void BM_Animation10CharactersWithIK(benchmark::State& state) {
  eng::World world;
  BuildCharacters(world, Controller());
  // Keeps the start-up work of the first frames out of the timing.
  for (int i = 0; i < 10; ++i) world.Frame(kFrame);
  for (auto _ : state) world.Frame(kFrame);
}
BENCHMARK(BM_Animation10CharactersWithIK);

void BM_AnimationSteadyFrameAllocations(benchmark::State& state) {
  eng::World world;
  BuildCharacters(world, Controller());
  // At one OnIK call per frame, Walk flips at frames 90 and 180, so a switch in each direction
  // comes before the count starts.
  for (int i = 0; i < 200; ++i) world.Frame(kFrame);  // both transitions have run
  long frames = 0;
  long before = eng::test::AllocationCount();
  for (auto _ : state) {
    world.Frame(kFrame);
    ++frames;
  }
  long allocations = eng::test::AllocationCount() - before;
  state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0;
}
// A fixed 600 frames is 10 s of animation, enough to include several walk flips whatever the
// machine's speed.
BENCHMARK(BM_AnimationSteadyFrameAllocations)->Iterations(600);

CRADLE_BENCH_RATIO_TO_SECONDS("BM_Animation10CharactersWithIK", 1.0 / 60, "60 fps frame");

}  // namespace

CRADLE_BENCH_MAIN();
