// Animation: key-framed clips of bone positions, rotations and scales; the Animator plays a controller
// (parameters, states, transitions, layers, clip events, state behaviours) and the ClipPlayer plays
// single clips. Both evaluate at Stage::Animation; IK goals set on the Animator are solved at
// Stage::IKSolve (ik.h). Clips ("*.anim.json") and controllers ("*.controller.json") are content.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Resources.h"
#include "platform/ik.h"

namespace eng {

class Animator;
class ClipPlayer;
class PuppetMaster;

// ---- clips ------------------------------------------------------------------------------------

/// Keys of one bone; times in seconds, ascending. A channel without keys is not animated.
struct BoneCurve {
  std::string path;  ///< bone path below the animated object ("Hips/Spine"; "" is the object itself)
  std::vector<float> positionTimes;
  std::vector<vec3> positions;   ///< local positions
  std::vector<float> rotationTimes;
  std::vector<quat> rotations;   ///< local rotations
  std::vector<float> scaleTimes;
  std::vector<vec3> scales;      ///< local scales
};

/// A call made when playback passes `time` (seconds into the clip).
struct AnimationEvent {
  float time = 0;
  std::string functionName;
  float floatParameter = 0;
  int intParameter = 0;
  std::string stringParameter;
};

/// A key-framed clip. JSON: {"name", "length" (s), "loop", "curves": [{"path", "position": [[t, x, y, z] ...],
/// "rotation": [[t, x, y, z] (Euler degrees) or [t, x, y, z, w] ...], "scale": [...]}],
/// "events": [{"time", "function", "float", "int", "string"}]}.
class AnimationClip {
 public:
  std::string name;
  float length = 1;  ///< seconds (> 0)
  bool loop = false;
  std::vector<BoneCurve> curves;
  std::vector<AnimationEvent> events;  ///< sorted by time

  /// Builds a clip; each problem is logged once with `file` and its JSON pointer, and skipped.
  static std::shared_ptr<AnimationClip> FromJson(const Json& json, const std::string& file);
  /// Samples one curve at `time` seconds (clamped to the keys); false for channels without keys.
  static bool SamplePosition(const BoneCurve& curve, float time, vec3& out);
  static bool SampleRotation(const BoneCurve& curve, float time, quat& out);
  static bool SampleScale(const BoneCurve& curve, float time, vec3& out);
};

// ---- controllers ------------------------------------------------------------------------------

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
ENG_ENUM_NAMES(AnimatorParameterType, Float, Int, Bool, Trigger)

/// How a transition condition compares its parameter.
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
ENG_ENUM_NAMES(AnimatorConditionMode, If, IfNot, Greater, Less, Equals, NotEqual)

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  int parameter = -1;  ///< index into the controller's parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  int from = -1;              ///< state index; -1 for "Any" (from every state)
  int to = -1;                ///< state index
  std::string name;           ///< "Base Layer.Idle -> Base Layer.Walking" ("AnyState -> ..." from Any)
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;         ///< normalised time of the source state (below 1: every loop at that fraction)
  float duration = 0.25f;     ///< blend length: seconds when `fixedDuration`, else source-state lengths
  bool fixedDuration = true;
  float offset = 0;           ///< normalised time the destination starts at
  bool canTransitionToSelf = true;  ///< Any-state transitions only
};

/// A state behaviour as content describes it; each Animator makes its own instances.
struct BehaviourSpec {
  std::string type;
  Json fields;
};

struct AnimatorState {
  std::string name;
  std::string fullPath;                    ///< "Layer.State"
  std::shared_ptr<const AnimationClip> clip;  ///< null: an empty state one second long
  float speed = 1;
  std::string speedParameter;              ///< float parameter multiplying `speed` ("" for none)
  std::string timeParameter;               ///< float parameter giving the normalised time ("" to play)
  std::vector<BehaviourSpec> behaviours;
  std::vector<int> curveBones;             ///< per clip curve: index into the controller's bone paths
  /// The clip's length in seconds (1 for an empty state).
  float length() const { return clip ? clip->length : 1.0f; }
  bool loops() const { return clip && clip->loop; }
};

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;  ///< Any-state ones first, then in file order
};

/// A state machine asset shared by every Animator that plays it. JSON: {"parameters": [{"name", "type",
/// "default"}], "clips": {"Name": clip object}, "layers": [{"name", "weight", "defaultState", "states":
/// [{"name", "clip" (a name in "clips" or a resource path), "speed", "speedParameter", "timeParameter",
/// "behaviours": [{"type", fields...}]}], "transitions": [{"from" (a state or "Any"), "to", "conditions":
/// [{"parameter", "mode", "threshold"}], "hasExitTime", "exitTime", "duration", "fixedDuration", "offset"}]}]}.
class AnimatorController {
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  std::vector<std::string> bonePaths;  ///< every bone any clip animates
  struct Channels {
    bool position = false, rotation = false, scale = false;
  };
  std::vector<Channels> boneChannels;  ///< per bone path: which channels some clip animates

  /// Builds a controller; each problem is logged with `file` and its JSON pointer, and skipped.
  static std::shared_ptr<AnimatorController> FromJson(const Json& json, const std::string& file);
  /// Index of a parameter, or -1.
  int FindParameter(std::string_view name) const;
  /// Index of a layer, or -1.
  int FindLayer(std::string_view name) const;
  /// Index of a state in `layer` by "State" or "Layer.State", or -1.
  int FindState(int layer, std::string_view name) const;
};

// ---- runtime state queries --------------------------------------------------------------------

/// A snapshot of a playing state.
struct AnimatorStateInfo {
  const AnimatorState* state = nullptr;
  float normalizedTime = 0;  ///< whole cycles completed plus the fraction of the current one
  /// Seconds per cycle (0 for no state).
  float length() const { return state ? state->length() : 0; }
  /// The state's name ("" for no state).
  const std::string& name() const;
  /// "Layer.State".
  const std::string& fullPathName() const;
  /// True for the state's name or its "Layer.State" path.
  bool IsName(std::string_view name) const;
};

/// A snapshot of a running transition.
struct AnimatorTransitionInfo {
  const AnimatorTransition* transition = nullptr;
  float normalizedTime = 0;  ///< 0 at the start of the blend, 1 at its end
  /// "Layer.From -> Layer.To" ("" for none).
  const std::string& name() const;
  bool IsName(std::string_view name) const { return transition && name == transition->name; }
};

/// Humanoid bones the game looks up by role.
enum class HumanBone {
  Hips, Spine, Chest, UpperChest, Neck, Head, Jaw, LeftEye, RightEye,
  LeftShoulder, LeftUpperArm, LeftLowerArm, LeftHand, RightShoulder, RightUpperArm, RightLowerArm, RightHand,
  LeftUpperLeg, LeftLowerLeg, LeftFoot, LeftToes, RightUpperLeg, RightLowerLeg, RightFoot, RightToes,
  Count
};
ENG_ENUM_NAMES(HumanBone, Hips, Spine, Chest, UpperChest, Neck, Head, Jaw, LeftEye, RightEye, LeftShoulder,
               LeftUpperArm, LeftLowerArm, LeftHand, RightShoulder, RightUpperArm, RightLowerArm, RightHand,
               LeftUpperLeg, LeftLowerLeg, LeftFoot, LeftToes, RightUpperLeg, RightLowerLeg, RightFoot, RightToes, Count)

/// Which bone plays a humanoid role: a path below the animated object.
struct HumanBoneBinding {
  HumanBone bone = HumanBone::Hips;
  std::string path;
  void Reflect(Fields& f) {
    f("bone", bone);
    f("path", path);
  }
};

/// State behaviours: code attached to controller states (enter, every update, every move step, exit).
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& state, int layer) { (void)animator, (void)state, (void)layer; }
  virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& state, int layer) { (void)animator, (void)state, (void)layer; }
  /// After the pose of the update was written (moves the animated object by code).
  virtual void OnStateMove(Animator& animator, const AnimatorStateInfo& state, int layer) { (void)animator, (void)state, (void)layer; }
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layer) { (void)animator, (void)state, (void)layer; }
  /// Content fields of the behaviour.
  virtual void Reflect(Fields& fields) { (void)fields; }
};

/// Registry of state behaviour types by the name controllers use.
class StateBehaviours {
 public:
  template <class T>
  static void Register(std::string typeName) {
    Add(std::move(typeName), +[]() -> std::unique_ptr<StateMachineBehaviour> { return std::make_unique<T>(); });
  }
  /// A new behaviour of a registered type, or null.
  static std::unique_ptr<StateMachineBehaviour> Make(std::string_view typeName);

 private:
  static void Add(std::string typeName, std::unique_ptr<StateMachineBehaviour> (*make)());
};

/// Registry of methods that clip events call by name on the animated object's components.
class AnimationEvents {
 public:
  template <class T>
  static void Register(std::string functionName, void (T::*method)()) {
    Add(std::move(functionName), [method](Component& c, const AnimationEvent&) {
      T* target = detail::CastComponent<T>(&c);
      if (target) (target->*method)();
      return target != nullptr;
    });
  }
  template <class T>
  static void Register(std::string functionName, void (T::*method)(const AnimationEvent&)) {
    Add(std::move(functionName), [method](Component& c, const AnimationEvent& e) {
      T* target = detail::CastComponent<T>(&c);
      if (target) (target->*method)(e);
      return target != nullptr;
    });
  }
  /// Calls the event's method on every enabled component of `target` that has it; false when none did.
  static bool Send(Object& target, const AnimationEvent& event);

 private:
  static void Add(std::string functionName, std::function<bool(Component&, const AnimationEvent&)> call);
};

// ---- the Animator -----------------------------------------------------------------------------

/// Plays a controller on the bones below its object and holds the IK goals solved after it.
class Animator : public Component {
 public:
  Asset<AnimatorController> controller;      ///< in content a resource path ("Animations/Mom")
  std::vector<HumanBoneBinding> humanBones;  ///< roles not listed are found by bone name ("LeftHand")
  float speed = 1;                           ///< multiplies every state's playback
  bool unscaledTime = false;                 ///< plays on real time (menus shown at time scale 0)

  Animator();
  ~Animator() override;

  /// Plays `controller` from its default states (parameters at their defaults).
  void SetController(std::shared_ptr<const AnimatorController> controller);
  /// The controller being played, or null.
  const AnimatorController* runtimeController() const { return controller_.get(); }

  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  /// Sets a trigger; the first transition that uses it consumes it.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool GetBool(std::string_view name) const;

  /// Jumps to a state ("Walk" or "Base Layer.Walk") at `normalizedTime`; layer -1: the first that has it.
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
  /// Starts a blend of `duration` seconds from the current state to `stateName`.
  void CrossFade(std::string_view stateName, float duration, int layer = -1);
  /// Binds the bones again, puts them in their bind pose and restarts every layer and parameter.
  void Rebind();

  int layerCount() const;
  /// A layer's name ("" when out of range).
  const std::string& GetLayerName(int layer) const;
  /// A layer's index, or -1.
  int GetLayerIndex(std::string_view name) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);
  AnimatorStateInfo GetCurrentStateInfo(int layer) const;
  /// The state being blended to (no state outside a transition).
  AnimatorStateInfo GetNextStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  AnimatorTransitionInfo GetTransitionInfo(int layer) const;

  /// The transform playing a humanoid role, or null.
  Transform* GetBoneTransform(HumanBone bone);

  // IK goals (kept until changed; solved every frame at Stage::IKSolve, after OnIK).
  void SetIKPosition(IKGoal goal, vec3 position);
  void SetIKRotation(IKGoal goal, quat rotation);
  /// 0..1: how far the limb's end moves from its animated position to the goal.
  void SetIKPositionWeight(IKGoal goal, float weight);
  /// 0..1: how far the limb's end turns from its animated rotation to the goal's.
  void SetIKRotationWeight(IKGoal goal, float weight);
  vec3 GetIKPosition(IKGoal goal) const { return ik_.goals[size_t(goal)].position; }
  quat GetIKRotation(IKGoal goal) const { return ik_.goals[size_t(goal)].rotation; }
  float GetIKPositionWeight(IKGoal goal) const { return ik_.goals[size_t(goal)].positionWeight; }
  float GetIKRotationWeight(IKGoal goal) const { return ik_.goals[size_t(goal)].rotationWeight; }
  /// Where the elbow or knee should point, and how much (0..1).
  void SetIKHintPosition(IKHint hint, vec3 position);
  void SetIKHintPositionWeight(IKHint hint, float weight);
  void SetLookAtPosition(vec3 position);
  /// Gaze weights 0..1; `clampWeight` 0 lets the head turn freely, 0.5 up to 90 degrees, 1 not at all.
  void SetLookAtWeight(float weight, float bodyWeight = 0, float headWeight = 1, float eyesWeight = 0,
                       float clampWeight = 0.5f);
  /// All goals (the IK pass reads them).
  const IKGoals& ikGoals() const { return ik_; }
  IKGoals& ikGoals() { return ik_; }

  /// Advances the controller by `seconds`, writes the pose and sends the clip events it passed
  /// (the module does the same for every Animator at Stage::Animation).
  void Evaluate(float seconds);

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 private:
  friend class AnimationWorld;
  struct Runtime;
  void Advance(float seconds);
  void SendEvents();
  void Bind();
  void RestoreBindPose();
  int ParameterIndex(std::string_view name, AnimatorParameterType type) const;
  int FindStateIn(std::string_view stateName, int& layer) const;
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<const AnimatorController> controller_;
  IKGoals ik_;
};

// ---- the legacy clip player -------------------------------------------------------------------

/// Plays one clip at a time on the bones below its object (cut scenes, camera moves).
class ClipPlayer : public Component {
 public:
  std::vector<Asset<AnimationClip>> clips;  ///< in content resource paths
  bool playAutomatically = true;            ///< plays the first clip when enabled
  float speed = 1;

  ClipPlayer();
  ~ClipPlayer() override;
  /// Adds a clip (by its name) to those it can play.
  void AddClip(std::shared_ptr<const AnimationClip> clip);
  /// Plays the first clip from its start; false without clips.
  bool Play();
  /// Plays the clip named `name` from its start; false when there is none.
  bool Play(std::string_view name);
  /// Stops where it is (the pose stays).
  void Stop();
  /// True while a clip plays (a clip that does not loop stops at its end, holding the last pose).
  bool isPlaying() const;
  bool IsPlaying(std::string_view name) const;
  /// Seconds into the playing (or last played) clip.
  float time() const;

  /// Advances by `seconds`, writes the pose and sends the clip events it passed.
  void Evaluate(float seconds);

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 private:
  friend class AnimationWorld;
  struct Runtime;
  void Advance(float seconds);
  void SendEvents();
  std::unique_ptr<Runtime> runtime_;
};

// ---- the module -------------------------------------------------------------------------------

/// Per-world animation pass: `world.Module<AnimationWorld>()`, made by the first Animator, ClipPlayer or
/// PuppetMaster. Evaluates at Stage::Animation; at Stage::IKSolve solves IK goals, then blends puppets.
class AnimationWorld {
 public:
  explicit AnimationWorld(World& world);
  ~AnimationWorld();
  AnimationWorld(const AnimationWorld&) = delete;
  AnimationWorld& operator=(const AnimationWorld&) = delete;

  void Add(Animator& animator);
  void Remove(Animator& animator);
  void Add(ClipPlayer& player);
  void Remove(ClipPlayer& player);
  void Add(PuppetMaster& puppet);
  void Remove(PuppetMaster& puppet);

 private:
  void RunAnimation();
  void RunIK();
  void Compact();
  World& world_;
  // Removed entries are null until the pass ends, so callbacks may enable and disable components.
  std::vector<Animator*> animators_;
  std::vector<ClipPlayer*> players_;
  std::vector<PuppetMaster*> puppets_;
  bool dirty_ = false;
  int animationHook_ = 0, ikHook_ = 0;
};

/// Registers Animator, ClipPlayer and PuppetMaster, and the clip and controller loaders.
void RegisterAnimationComponents();

}  // namespace eng
