// Tweens: values animated over time (moves, turns, scales, fades, paths) by the world's tween stage,
// after routines and before animation. Start one, then chain its options on the returned handle:
//   Tween::Move(transform(), {0, 2, 0}, 0.5f).SetEase(Ease::OutCubic).SetLoops(2, LoopType::Yoyo).OnComplete(fn);
// Start values are read when the tween starts (after its delay); the default ease is OutQuad. A tween
// started before the tween stage gets that frame's time; one started during it (from a callback) begins
// next frame. Handles read inactive once a tween ended or was killed; a tween whose target object or
// component is destroyed dies quietly.
#pragma once
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "platform/easing.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace eng {

/// How a looping tween starts each new cycle.
enum class LoopType {
  Restart,      ///< from the start value again
  Yoyo,         ///< back and forth: every second cycle runs from the end value to the start value
  Incremental,  ///< each cycle continues from where the previous one ended
};
ENG_ENUM_NAMES(LoopType, Restart, Yoyo, Incremental)

/// How an Euler-angle rotation target is reached.
enum class RotateMode {
  Fast,           ///< each angle takes the shorter way round (never more than 180 degrees)
  FastBeyond360,  ///< each angle changes by exactly target - start, so full turns are kept
};
ENG_ENUM_NAMES(RotateMode, Fast, FastBeyond360)

/// The curve a path tween follows through its points.
enum class PathType { Linear, CatmullRom };
ENG_ENUM_NAMES(PathType, Linear, CatmullRom)

/// Shape and pacing of a path tween.
struct PathOptions {
  PathType type = PathType::CatmullRom;
  int resolution = 10;        ///< samples per segment in the arc-length table (1..100)
  bool constantSpeed = true;  ///< true: even speed along the curve; false: equal time per segment
};

/// What a tween belongs to, for KillAll and IsTweening. Objects, transforms (their object) and components
/// also bound the tween's life: it dies quietly with them. Any other pointer is just a key.
class TweenTarget {
 public:
  TweenTarget() = default;
  TweenTarget(std::nullptr_t) {}
  /// A plain key with no lifetime (a struct, a static): the caller keeps it alive while tweening.
  TweenTarget(const void* key) : key_(key) {}
  /// An object or component; the tween dies with it.
  TweenTarget(const Entity* entity);
  TweenTarget(const Entity& entity) : TweenTarget(&entity) {}
  /// A transform stands for its object.
  TweenTarget(const Transform* transform);
  TweenTarget(const Transform& transform) : TweenTarget(&transform) {}
  template <class T>
  TweenTarget(const Ref<T>& ref) : TweenTarget(static_cast<const Entity*>(ref.Get())) {}

  /// True when this names nothing.
  bool IsNull() const { return key_ == nullptr; }
  /// False once the object or component it names was destroyed (plain keys are always alive).
  bool IsAlive() const { return key_ && (entity_.IsUnset() || entity_.Get()); }
  /// The object or component named, or null (plain keys, destroyed targets).
  Entity* entity() const { return entity_.Get(); }
  bool operator==(const TweenTarget& other) const { return key_ == other.key_ && entity_ == other.entity_; }

 private:
  const void* key_ = nullptr;
  Ref<Entity> entity_;
};

/// A started tween. Copies name the same tween; every call is safe on a null or ended handle (it does
/// nothing and reads as zero). Setters return the handle so that they chain; those marked "before start"
/// only take effect while the tween waits for its first update or its delay.
class TweenHandle {
 public:
  TweenHandle() = default;

  /// True until the tween completes or is killed (also while it waits in its delay or is paused).
  bool IsActive() const;
  /// Active and not paused.
  bool IsPlaying() const;
  explicit operator bool() const { return IsActive(); }
  bool operator==(const TweenHandle&) const = default;

  /// Seconds to wait before starting (before start).
  TweenHandle SetDelay(float seconds) const;
  /// The curve, with the default overshoot (Back, Elastic) or one flash (Flash family).
  TweenHandle SetEase(Ease ease) const;
  /// The curve with its overshoot / amplitude / flash count and period (see Evaluate in easing.h).
  TweenHandle SetEase(Ease ease, float overshootOrAmplitude, float period = 0) const;
  /// Number of cycles (1 = play once, -1 = endlessly) and how each new cycle begins.
  TweenHandle SetLoops(int count, LoopType type = LoopType::Restart) const;
  /// true: runs on real time, so it plays at normal speed in slow motion and while the time scale is 0.
  TweenHandle SetUnscaled(bool unscaled = true) const;
  /// true: the target value is an offset from the start value (before start).
  TweenHandle SetRelative(bool relative = true) const;
  /// true: the duration given is a speed in units (degrees for rotations) per second (before start).
  TweenHandle SetSpeedBased(bool speedBased = true) const;
  /// This tween's own speed multiplier (1 normal, 0 stands still); negative values count as 0.
  TweenHandle SetTimeScale(float scale) const;
  /// Path tweens: turn the transform to look at the point `fraction` (0..1 of the path) ahead; 0 = off.
  TweenHandle SetLookAhead(float fraction) const;
  /// Called once when the last cycle ends (or on Complete); not on Kill, never for endless loops.
  TweenHandle OnComplete(std::function<void()> callback) const;
  /// Called at the end of every cycle (once per update if one long update crosses several), before OnComplete.
  TweenHandle OnStepComplete(std::function<void()> callback) const;
  /// Called every update after the new value was applied.
  TweenHandle OnUpdate(std::function<void()> callback) const;

  /// Stops the tween where it is, without callbacks; with `complete` it first jumps to the end (Complete).
  void Kill(bool complete = false) const;
  /// Jumps to the end value of the last cycle, runs OnStepComplete and OnComplete, and ends the tween.
  /// An endless tween has no end: it is left running.
  void Complete() const;
  /// Holds the tween where it is (its delay too) until Play.
  void Pause() const;
  void Play() const;

  /// Tween-time seconds played, excluding the delay: in all cycles, or in the current cycle only.
  float Elapsed(bool includeLoops = true) const;
  /// Elapsed as a fraction of Duration (of the current cycle for endless tweens), 0..1.
  float ElapsedPercentage(bool includeLoops = true) const;
  /// Seconds of one cycle, or of all cycles (infinity when endless); speed-based tweens know it once started.
  float Duration(bool includeLoops = true) const;
  /// Cycles finished so far.
  int CompletedLoops() const;
  /// This tween's own speed multiplier.
  float TimeScale() const;

 private:
  friend class TweenSystem;
  TweenHandle(uint32_t slot, uint32_t serial) : slot_(slot), serial_(serial) {}
  uint32_t slot_ = 0;
  uint32_t serial_ = 0;  // process-wide, so a handle never matches a later tween or another world's
};

namespace detail {
/// What a tween writes; the kinds of value it can hold.
enum class TweenValue : uint8_t { Float, Vec2, Vec3, Vec4, Quat };
/// Starts a tween over getter / setter of values packed into a vec4 (the typed Tween::To front end).
TweenHandle StartCustomTween(TweenTarget target, TweenValue kind, std::function<vec4()> getter,
                             std::function<void(const vec4&)> setter, vec4 to, float duration);
inline vec4 Pack(float v) { return vec4(v, 0, 0, 0); }
inline vec4 Pack(vec2 v) { return vec4(v, 0, 0); }
inline vec4 Pack(vec3 v) { return vec4(v, 0); }
inline vec4 Pack(vec4 v) { return v; }
inline vec4 Pack(Color c) { return vec4(c.r, c.g, c.b, c.a); }
inline vec4 Pack(quat q) { return vec4(q.x, q.y, q.z, q.w); }
template <class T>
T Unpack(const vec4& v) {
  if constexpr (std::is_same_v<T, float>) return v.x;
  else if constexpr (std::is_same_v<T, vec2>) return vec2(v);
  else if constexpr (std::is_same_v<T, vec3>) return vec3(v);
  else if constexpr (std::is_same_v<T, Color>) return Color{v.x, v.y, v.z, v.w};
  else if constexpr (std::is_same_v<T, quat>) return quat(v.w, v.x, v.y, v.z);
  else return v;
}
template <class T>
constexpr TweenValue KindOf() {
  if constexpr (std::is_same_v<T, float>) return TweenValue::Float;
  else if constexpr (std::is_same_v<T, vec2>) return TweenValue::Vec2;
  else if constexpr (std::is_same_v<T, vec3>) return TweenValue::Vec3;
  else if constexpr (std::is_same_v<T, quat>) return TweenValue::Quat;
  else return TweenValue::Vec4;
}
}  // namespace detail

/// Value types Tween::To can animate (quaternions go the shortest way round).
template <class T>
concept Tweenable = std::is_same_v<T, float> || std::is_same_v<T, vec2> || std::is_same_v<T, vec3> ||
                    std::is_same_v<T, vec4> || std::is_same_v<T, Color> || std::is_same_v<T, quat>;

namespace Tween {

// ---- transforms (the target is the transform's object) ----
/// Moves to a world position over `duration` seconds.
TweenHandle Move(Transform& transform, vec3 to, float duration);
/// Moves to a position relative to the parent.
TweenHandle LocalMove(Transform& transform, vec3 to, float duration);
/// Moves one world axis only; the other two stay free for other tweens or code.
TweenHandle MoveX(Transform& transform, float to, float duration);
TweenHandle MoveY(Transform& transform, float to, float duration);
TweenHandle MoveZ(Transform& transform, float to, float duration);
/// Moves one local axis only.
TweenHandle LocalMoveX(Transform& transform, float to, float duration);
TweenHandle LocalMoveY(Transform& transform, float to, float duration);
TweenHandle LocalMoveZ(Transform& transform, float to, float duration);
/// Turns to world Euler angles in degrees (Z, then X, then Y), angle by angle.
TweenHandle Rotate(Transform& transform, vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
/// Turns to a world rotation the shortest way round.
TweenHandle Rotate(Transform& transform, quat to, float duration);
/// Turns to local Euler angles in degrees.
TweenHandle LocalRotate(Transform& transform, vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
/// Turns to a local rotation the shortest way round.
TweenHandle LocalRotate(Transform& transform, quat to, float duration);
/// Scales (local scale) to a vector, or uniformly to (s, s, s).
TweenHandle Scale(Transform& transform, vec3 to, float duration);
TweenHandle Scale(Transform& transform, float uniform, float duration);
/// Scales one local axis only.
TweenHandle ScaleX(Transform& transform, float to, float duration);
TweenHandle ScaleY(Transform& transform, float to, float duration);
TweenHandle ScaleZ(Transform& transform, float to, float duration);
/// Shakes the local scale around its value at the call: it swings out to + `punch`, back past the start
/// by `elasticity` (0..1) of each swing, `vibrato` swings over `duration`, fading to rest at the start value.
TweenHandle PunchScale(Transform& transform, vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
/// Moves along a curve that starts at the transform's position (when the tween starts) and passes
/// through `points` (world positions; offsets from the start with SetRelative). Null handle when empty.
TweenHandle Path(Transform& transform, const std::vector<vec3>& points, float duration, PathOptions options = {});

// ---- any value ----
// Other modules' values are one-liners on To. Name the component that owns the value as the target:
// KillAll / IsTweening find the tween by it, and the tween dies with it before the setter could touch
// freed memory (which is why capturing the raw pointer is safe). For example:
//   anchored position  Tween::To(rect, [rect] { return rect->anchoredPosition; },
//                                [rect](vec2 p) { rect->anchoredPosition = p; }, vec2(0, 120), 0.3f);
//   canvas-group alpha Tween::To(group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; },
//                                0.0f, 0.4f).SetUnscaled();
//   image alpha        Tween::To(image, [image] { return image->color.a; },
//                                [image](float a) { image->color.a = a; }, 1.0f, 0.05f);
//   material float     Tween::To(renderer, [m] { return m->GetFloat("_Opacity"); },
//                                [m](float v) { m->SetFloat("_Opacity", v); }, 0.4f, 0.4f);
/// Animates any value through a getter and a setter; T is taken from `to` (write 0.0f, not 0).
template <Tweenable T>
TweenHandle To(TweenTarget target, std::type_identity_t<std::function<T()>> getter,
               std::type_identity_t<std::function<void(T)>> setter, T to, float duration) {
  if (!getter || !setter) return detail::StartCustomTween(target, detail::KindOf<T>(), {}, {}, {}, duration);
  return detail::StartCustomTween(
      target, detail::KindOf<T>(), [g = std::move(getter)] { return detail::Pack(g()); },
      [s = std::move(setter)](const vec4& v) { s(detail::Unpack<T>(v)); }, detail::Pack(to), duration);
}
/// The same without a target (found by its handle only).
template <Tweenable T>
TweenHandle To(std::type_identity_t<std::function<T()>> getter, std::type_identity_t<std::function<void(T)>> setter,
               T to, float duration) {
  return To<T>(TweenTarget{}, std::move(getter), std::move(setter), to, duration);
}

// ---- control ----
/// Kills every tween of `target` (each completed first with `complete`); returns how many.
int KillAll(TweenTarget target, bool complete = false);
/// Kills every tween of the current world, without callbacks.
void KillEverything();
/// True while `target` has an active tween (waiting, paused or running).
bool IsTweening(TweenTarget target);
/// Number of active tweens in the current world.
int ActiveCount();

}  // namespace Tween

namespace Wait {
/// Resumes once the tween has completed or was killed (at once for a null handle, from the next frame).
WaitAwaiter For(TweenHandle tween);
}  // namespace Wait

}  // namespace eng
