/*
 * Animates transform properties, paths and custom values over time, using one pool of records per
 * world that a stage hook advances. Starting a tween fills a pool slot and returns a handle made
 * of slot and serial; the handle's setters find the record again through that pair and edit it in
 * place. An update spends the delay, captures start and end values on the first active step, turns
 * elapsed time into a cycle and an eased fraction, writes the value, then runs callbacks. Ending a
 * tween only clears its alive flag; slots are recycled at the close of an update, so callbacks may
 * start or end tweens.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/engine/Log.h"
#include "platform/engine/World.h"

namespace eng {

// ---- targets ------------------------------------------------------------------------------------

TweenTarget::TweenTarget(const Entity* entity) : key_(entity), entity_(const_cast<Entity*>(entity)) {}

// The key is the owning entity, just as in the Entity constructor, so both ways of naming a target
// give the same key. A null transform returns early and leaves the members at their defaults.
TweenTarget::TweenTarget(const Transform* transform) {
  if (!transform) return;
  const Entity* entity = &transform->object();
  key_ = entity;
  entity_ = Ref<Entity>(const_cast<Entity*>(entity));
}

// ---- the per-world tween system -----------------------------------------------------------------

namespace {

// What a tween reads and writes.
enum class Channel : uint8_t {
  // Values of all channels travel as a vec4: vectors in xyz, a single axis in x, a rotation in all
  // four components, and a path as its fraction in x. Read, Write and Startup must agree on this
  // layout.
  Position, LocalPosition, PositionAxis, LocalPositionAxis,
  Euler, LocalEuler, Rotation, LocalRotation,
  Scale, ScaleAxis, Path, Custom,
};

// Accumulated float frame times drift by a few ulps; an end this close counts as reached.
constexpr double kTimeEpsilon = 1e-6;

// The vec4 keeps w last while this constructor call passes it first, so the order here is
// deliberate.
quat ToQuat(const vec4& v) { return quat(v.w, v.x, v.y, v.z); }

// The signed change in (-180, 180] that reaches `delta` modulo 360.
float ShortestAngle(float delta) {
  // fmod keeps the sign of its input, so the result lies in (-360, 360) and a single correction is
  // enough. Going from 350 to 10 degrees gives -340, which becomes 20; exactly -180 becomes 180.
  delta = std::fmod(delta, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  if (delta <= -180.0f) delta += 360.0f;
  return delta;
}

// The smaller angle between two rotations, in degrees.
float AngleDegrees(quat from, quat to) {
  quat d = to * glm::inverse(from);
  // A quaternion and its negation are the same rotation, so the absolute value of w keeps the
  // result within 0..180. For a quarter turn both arguments are about 0.707, atan2 gives 45
  // degrees, and doubling gives 90.
  return glm::degrees(2.0f * std::atan2(glm::length(vec3(d.x, d.y, d.z)), std::fabs(d.w)));
}

// Only supplies the initial quatValue in Create; custom tweens set that flag themselves
// afterwards, so interpolation code tests the flag and not the channel.
bool IsQuatChannel(Channel c) { return c == Channel::Rotation || c == Channel::LocalRotation; }

// The given points are kept apart from the final ones because the origin is known only once the
// tween starts; Startup then builds points and lengths from them.
struct PathData {
  std::vector<vec3> given;    // the points as handed in (offsets when relative)
  std::vector<vec3> points;   // start position, then the given points in world space
  std::vector<float> lengths; // arc length at each table sample; lengths[0] = 0
  PathOptions options;
  float lookAhead = 0;
};

// One pool slot. Create sets serial and alive, Startup sets started and the start and end values,
// and Sweep resets the whole record. Between the end of a tween and the next Sweep the serial is
// still set but alive is false, so both must be checked.
struct TweenRecord {
  uint32_t serial = 0;  // 0: slot free
  bool alive = false;
  bool started = false;
  bool delayDone = false;
  bool paused = false;
  bool unscaled = false;
  bool relative = false;
  bool speedBased = false;
  bool quatValue = false;  // interpolate start..end as rotations
  Channel channel = Channel::Custom;
  RotateMode rotateMode = RotateMode::Fast;
  int axis = 0;  // axis channels: 0 x, 1 y, 2 z
  TweenTarget target;
  vec4 to{0};     // as given: end value, or offset when relative
  vec4 start{0};  // captured at start
  vec4 end{0};
  Ease ease = Ease::OutQuad;
  float overshoot = kDefaultEaseOvershoot;
  float period = 0;
  float duration = 0;  // one cycle, seconds (speed until started when speed-based)
  float delay = 0;
  float timeScale = 1;
  int loops = 1;  // -1 endless
  LoopType loopType = LoopType::Restart;
  // Raised only after onUpdate has run, so during that callback it still holds the count from the
  // previous update.
  int completedLoops = 0;
  // Advances in time already multiplied by timeScale, as elapsed does, so a tween at half speed
  // also waits twice as long.
  double delayElapsed = 0;
  double elapsed = 0;  // tween time played in all cycles
  std::function<void()> onComplete, onStepComplete, onUpdate;
  std::function<vec4()> getter;
  std::function<void(const vec4&)> setter;
  PathData path;
};

// The four points that shape segment `segment`; the open ends mirror their neighbour, so the curve
// leaves and arrives without a kink.
struct SegmentPoints {
  vec3 before, a, b, after;
};
// Needs segment + 1 to be a valid point index. Mirroring at an open end makes the tangent point
// straight at the neighbour: with a = 0 and b = 10, before is -10, and half of b - before is 10,
// the same as b - a.
SegmentPoints PointsOf(const PathData& path, size_t segment) {
  const std::vector<vec3>& p = path.points;
  const vec3& a = p[segment];
  const vec3& b = p[segment + 1];
  return {segment > 0 ? p[segment - 1] : 2.0f * a - b, a, b, segment + 2 < p.size() ? p[segment + 2] : 2.0f * b - a};
}

// Point `u` (0..1) along segment `segment` of the path; the ends are exact.
vec3 SegmentPoint(const PathData& path, size_t segment, float u) {
  const SegmentPoints s = PointsOf(path, segment);
  if (u <= 0) return s.a;
  if (u >= 1) return s.b;
  // Types other than Linear use a uniform Catmull-Rom cubic. Its tangent at a point is half the
  // difference of the two neighbouring points, and the segments on both sides share it, so
  // direction and speed carry on through each joint.
  if (path.options.type == PathType::Linear) return s.a + (s.b - s.a) * u;
  const float u2 = u * u, u3 = u2 * u;
  return 0.5f * ((2.0f * s.a) + (s.b - s.before) * u + (2.0f * s.before - 5.0f * s.a + 4.0f * s.b - s.after) * u2 +
                 (3.0f * s.a - s.before - 3.0f * s.b + s.after) * u3);
}

// Speed of the point along segment `segment` per unit of u.
float SegmentSpeed(const PathData& path, size_t segment, float u) {
  const SegmentPoints s = PointsOf(path, segment);
  if (path.options.type == PathType::Linear) return glm::length(s.b - s.a);
  // The derivative of the cubic in SegmentPoint. The two formulas must change together, or the
  // length table and the Newton steps would measure a different curve from the one being drawn.
  const vec3 d = 0.5f * ((s.b - s.before) + 2.0f * (2.0f * s.before - 5.0f * s.a + 4.0f * s.b - s.after) * u +
                         3.0f * (3.0f * s.a - s.before - 3.0f * s.b + s.after) * u * u);
  return glm::length(d);
}

// Arc length of segment `segment` between u0 and u1 (Simpson's rule; the table keeps the pieces short).
float ArcLength(const PathData& path, size_t segment, float u0, float u1) {
  const float middle = 0.5f * (u0 + u1);
  // On a straight segment the speed is constant, so the weights 1, 4 and 1 over 6 reduce to speed
  // times (u1 - u0) and the result is exact.
  return (u1 - u0) / 6.0f *
         (SegmentSpeed(path, segment, u0) + 4.0f * SegmentSpeed(path, segment, middle) + SegmentSpeed(path, segment, u1));
}

// Expects at least two points, which holds because Path refuses an empty list and Startup puts the
// start position in front.
void BuildLengthTable(PathData& path) {
  const size_t segments = path.points.size() - 1;
  const int resolution = path.options.resolution;
  const float step = 1.0f / static_cast<float>(resolution);
  // One entry per table piece plus the leading zero: two segments at resolution 10 give 21
  // entries, with sample 10 falling exactly on the joint. PathPoint relies on this layout to get
  // from a sample back to its segment.
  path.lengths.assign(segments * static_cast<size_t>(resolution) + 1, 0.0f);
  size_t index = 0;
  for (size_t s = 0; s < segments; ++s) {
    for (int j = 0; j < resolution; ++j, ++index) {
      const float u0 = static_cast<float>(j) * step;
      path.lengths[index + 1] = path.lengths[index] + ArcLength(path, s, u0, u0 + step);
    }
  }
}

// Point at `fraction` (0..1) of the path: of its length with constant speed, else of its segments.
vec3 PathPoint(const PathData& path, float fraction) {
  const size_t segments = path.points.size() - 1;
  if (segments == 0) return path.points[0];
  // An ease may leave 0..1, and the clamp holds such a path at its ends instead of indexing past
  // the points.
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  if (fraction >= 1) return path.points.back();
  const float total = path.lengths.back();
  // Here each segment takes an equal share of the time, whatever its length: with three segments,
  // fraction 0.5 gives parameter 1.5, halfway through segment 1. A path whose points all coincide
  // also comes this way, as there is no length to divide up.
  if (!path.options.constantSpeed || total <= 0) {
    const float parameter = fraction * static_cast<float>(segments);
    const size_t segment = std::min(static_cast<size_t>(parameter), segments - 1);
    return SegmentPoint(path, segment, parameter - static_cast<float>(segment));
  }
  // Find the table piece holding this distance, then solve for u inside it with Newton steps on the
  // arc length, so the speed stays even where the curve's own parameter speeds up or slows down.
  const float distance = fraction * total;
  // upper_bound finds the first entry beyond the distance, so the one before it starts the wanted
  // piece. With one segment, resolution 3 and lengths 0, 1, 3, 6, fraction 0.25 is distance 1.5
  // and lands on sample 1. Pieces of zero length are skipped, because the last of several equal
  // entries is taken.
  auto it = std::upper_bound(path.lengths.begin(), path.lengths.end(), distance);
  size_t sample = static_cast<size_t>(std::max<std::ptrdiff_t>(it - path.lengths.begin() - 1, 0));
  // Sample + 1 is read below, so the last entry cannot start a piece, even if rounding brings the
  // distance up to the total.
  sample = std::min(sample, path.lengths.size() - 2);
  const size_t resolution = static_cast<size_t>(path.options.resolution);
  const size_t segment = sample / resolution;
  const float step = 1.0f / static_cast<float>(resolution);
  const float u0 = static_cast<float>(sample % resolution) * step;
  const float span = path.lengths[sample + 1] - path.lengths[sample];
  const float wanted = distance - path.lengths[sample];
  // The first guess assumes even speed inside the piece. In the example above, wanted is 0.5 of a
  // span of 2, so u starts a quarter of the way from 1/3 to 2/3, at about 0.417.
  float u = u0 + (span > 0 ? std::clamp(wanted / span, 0.0f, 1.0f) : 0.0f) * step;
  for (int i = 0; i < 3; ++i) {
    const float speed = SegmentSpeed(path, segment, u);
    // Stops where the curve almost stands still, since dividing by that speed would throw u far
    // off. The negated comparison also stops on NaN.
    if (!(speed > 1e-6f)) break;
    // Clamping to the piece keeps a wild step from leaving the range that wanted was measured in.
    u = std::clamp(u - (ArcLength(path, segment, u0, u) - wanted) / speed, u0, u0 + step);
  }
  return SegmentPoint(path, segment, u);
}

}  // namespace

// Owns the tween records of one world. The static methods find the system through the current
// world, so a handle is always resolved against whichever world is current at the time of the
// call.
class TweenSystem {
 public:
  explicit TweenSystem(World& world) : world_(world) {
    hook_ = world_.AddStageHook(Stage::Tweens, [this] { Update(); });
  }
  // The hook's lambda captures this, so it must not outlive the system.
  ~TweenSystem() { world_.RemoveStageHook(hook_); }
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  /// The current world's system; made on first use when `create`.
  static TweenSystem* Current(bool create) {
    // Lookups pass false so that merely asking about a tween does not build a system; only Create
    // passes true.
    World* world = World::CurrentOrNull();
    if (!world) return nullptr;
    return create ? &world->Module<TweenSystem>() : world->FindModule<TweenSystem>();
  }

  /// The live record a handle names, or null.
  static TweenRecord* Find(const TweenHandle& handle) {
    if (handle.serial_ == 0) return nullptr;
    TweenSystem* system = Current(false);
    // A handle may come from a world with a larger pool, so the slot is checked before it is used
    // as an index.
    if (!system || handle.slot_ >= system->pool_.size()) return nullptr;
    TweenRecord& r = system->pool_[handle.slot_];
    // The serial rejects a handle whose slot now belongs to a newer tween, and alive rejects one
    // that has ended but is not swept yet.
    return r.serial == handle.serial_ && r.alive ? &r : nullptr;
  }

  // Returns an empty handle when there is no world, so callers that fill in more fields go through
  // Find first. The start value is not read here, which leaves time for chained setters to change
  // the record before Startup uses it.
  static TweenHandle Create(const char* what, TweenTarget target, Channel channel, vec4 to, float duration) {
    TweenSystem* system = Current(true);
    if (!system) {
      ENG_LOG_ERROR("Tween::%s: no world exists; the tween was not started", what);
      return {};
    }
    if (!std::isfinite(duration) || duration < 0) {
      ENG_LOG_WARN("Tween::%s: duration %g is not a finite non-negative number; using 0", what, duration);
      duration = 0;
    }
    uint32_t slot;
    // A recycled slot was already reset by Sweep and a fresh one is default-built, so only the
    // fields that differ from the defaults are set below.
    if (!system->free_.empty()) {
      slot = system->free_.back();
      system->free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(system->pool_.size());
      system->pool_.emplace_back();
    }
    TweenRecord& r = system->pool_[slot];
    r.serial = NextSerial();
    r.alive = true;
    r.channel = channel;
    r.quatValue = IsQuatChannel(channel);
    r.target = target;
    r.to = to;
    r.duration = duration;
    // Queued instead of joining running_ directly, because Create may be called from a callback
    // while Update is walking that list.
    system->added_.push_back(slot);
    return TweenHandle(slot, r.serial);
  }

  // Jumps to the final value and runs the due callbacks at once, even for a paused tween. An
  // endless tween has no end to jump to, so the call does nothing.
  static void Complete(const TweenHandle& handle) {
    TweenRecord* r = Find(handle);
    if (!r || r->loops < 0) return;
    TweenSystem& system = *Current(false);
    // The target may have been destroyed since the last update; writing would then reach a dead
    // transform, so the tween ends silently, as it does in Update.
    if (!r->target.IsNull() && !r->target.IsAlive()) {
      r->alive = false;
      return;
    }
    // Skips whatever remains of the delay, but Startup must still run, as the start and end values
    // do not exist before it.
    if (!r->started) {
      r->delayDone = true;
      system.Startup(*r);
    }
    system.Settle(handle.slot_, true);
  }

  static void Kill(const TweenHandle& handle, bool complete) {
    if (complete) Complete(handle);
    // The second lookup covers endless tweens, which Complete ignores, and finds nothing if
    // completing has already ended the tween.
    if (TweenRecord* r = Find(handle)) r->alive = false;
  }

  int KillAll(const TweenTarget& target, bool complete) {
    int count = 0;
    const size_t size = pool_.size();  // tweens started by completion callbacks are left alone
    for (size_t slot = 0; slot < size; ++slot) {
      TweenRecord& r = pool_[slot];
      if (!r.alive || !(r.target == target)) continue;
      TweenHandle handle(static_cast<uint32_t>(slot), r.serial);
      Kill(handle, complete);
      ++count;
    }
    return count;
  }

  // Checks the target as well as the flag, because a tween on a destroyed target keeps alive set
  // until an update notices.
  bool IsTweening(const TweenTarget& target) const {
    if (target.IsNull()) return false;
    for (const TweenRecord& r : pool_)
      if (r.alive && r.target == target && r.target.IsAlive()) return true;
    return false;
  }

  // Only clears flags and runs no callbacks. The slots stay in the running list until the next
  // Sweep, so this may be called from inside a callback.
  void KillEverything() {
    for (TweenRecord& r : pool_) r.alive = false;
  }

  // Counts paused and delayed tweens too, and those with a destroyed target until the next update
  // ends them.
  int ActiveCount() const {
    int count = 0;
    for (const TweenRecord& r : pool_) count += r.alive ? 1 : 0;
    return count;
  }

 private:
  // One counter serves all worlds, so a handle kept from an earlier world does not match a new
  // tween that happens to use the same slot. Zero is skipped on wrap-around because it marks a
  // free slot and an empty handle.
  static uint32_t NextSerial() {
    static uint32_t next = 0;
    if (++next == 0) ++next;
    return next;
  }

  bool IsLive(uint32_t slot, uint32_t serial) const { return pool_[slot].serial == serial && pool_[slot].alive; }

  // Runs a stored callback; it may replace itself, kill or complete its tween, or start new tweens.
  void Invoke(uint32_t slot, uint32_t serial, std::function<void()> TweenRecord::*member) {
    // Moved out so that the function being run is not destroyed if the callback assigns a new one.
    // The member is empty meanwhile, so an onUpdate that completes its own tween does not call
    // itself again through the nested Settle.
    std::function<void()> callback = std::move(pool_[slot].*member);
    if (!callback) return;
    callback();
    TweenRecord& r = pool_[slot];
    // Put back only if the slot still holds the same tween and the callback did not install a
    // replacement.
    if (r.serial == serial && !(r.*member)) r.*member = std::move(callback);
  }

  void Update() {
    const TimeState& time = world_.time();
    // Appending in order of creation keeps the update order stable, so of two tweens writing the
    // same property the later one wins.
    running_.insert(running_.end(), added_.begin(), added_.end());
    added_.clear();
    const size_t count = running_.size();  // tweens started from here on wait for the next frame
    for (size_t i = 0; i < count; ++i) {
      const uint32_t slot = running_[i];
      TweenRecord& r = pool_[slot];
      if (!r.alive) continue;
      if (!r.target.IsNull() && !r.target.IsAlive()) {
        r.alive = false;  // the target was destroyed: no more writes, no callbacks
        continue;
      }
      if (r.paused) continue;
      double step = static_cast<double>(r.unscaled ? time.unscaledDeltaTime : time.deltaTime) * r.timeScale;
      if (!r.delayDone) {
        r.delayElapsed += step;
        if (r.delayElapsed + kTimeEpsilon < r.delay) continue;
        // Time beyond the delay is carried into the tween, so the start does not depend on frame
        // boundaries. With a delay of 0.5 and frames of 0.2, the third frame reaches 0.6 and the
        // tween begins with 0.1 already played.
        step = std::max(0.0, r.delayElapsed - r.delay);
        r.delayDone = true;
      }
      // Must come before elapsed is used, since for a speed-based tween the duration is not known
      // until then.
      if (!r.started) Startup(r);
      r.elapsed += step;
      Settle(slot, false);
    }
    // Slots are freed only here, after all callbacks, so no slot changes owner while Settle or
    // Invoke is still working with it.
    Sweep();
  }

  // Frees the slots of ended tweens; keeps the order of the rest.
  void Sweep() {
    size_t kept = 0;
    for (size_t i = 0; i < running_.size(); ++i) {
      const uint32_t slot = running_[i];
      if (pool_[slot].alive) {
        running_[kept++] = slot;
        continue;
      }
      // Release the callbacks' captures now, but keep the path vectors' capacity for the slot's next path.
      TweenRecord& r = pool_[slot];
      PathData path = std::move(r.path);
      path.given.clear();
      path.points.clear();
      path.lengths.clear();
      path.options = {};
      path.lookAhead = 0;
      // Resetting also returns the serial to 0, so old handles stop matching before the slot is
      // reused.
      r = TweenRecord{};
      r.path = std::move(path);
      free_.push_back(slot);
    }
    running_.resize(kept);
  }

  // Needs a living target. Update and Complete check that before they call Startup or Settle, and
  // custom tweens, which may have no target, return from Read and Write before reaching this.
  Transform& TransformOf(const TweenRecord& r) { return static_cast<Object*>(r.target.entity())->transform(); }

  vec4 Read(TweenRecord& r) {
    if (r.channel == Channel::Custom) return r.getter();
    Transform& t = TransformOf(r);
    switch (r.channel) {
      case Channel::Position: return vec4(t.position(), 0);
      case Channel::LocalPosition: return vec4(t.localPosition(), 0);
      case Channel::PositionAxis: return vec4(t.position()[r.axis], 0, 0, 0);
      case Channel::LocalPositionAxis: return vec4(t.localPosition()[r.axis], 0, 0, 0);
      case Channel::Euler: return vec4(t.eulerAngles(), 0);
      case Channel::LocalEuler: return vec4(t.localEulerAngles(), 0);
      case Channel::Rotation: return detail::Pack(t.rotation());
      case Channel::LocalRotation: return detail::Pack(t.localRotation());
      case Channel::Scale: return vec4(t.localScale(), 0);
      case Channel::ScaleAxis: return vec4(t.localScale()[r.axis], 0, 0, 0);
      case Channel::Path: return vec4(t.position(), 0);
      case Channel::Custom: break;
    }
    return vec4(0);
  }

  void Write(TweenRecord& r, const vec4& v) {
    if (r.channel == Channel::Custom) {
      r.setter(v);
      return;
    }
    Transform& t = TransformOf(r);
    switch (r.channel) {
      case Channel::Position: t.SetPosition(vec3(v)); break;
      case Channel::LocalPosition: t.SetLocalPosition(vec3(v)); break;
      // The other two components are read afresh on each write, so tweens on different axes of one
      // transform can run side by side without undoing each other.
      case Channel::PositionAxis: {
        vec3 p = t.position();
        p[r.axis] = v.x;
        t.SetPosition(p);
        break;
      }
      case Channel::LocalPositionAxis: {
        vec3 p = t.localPosition();
        p[r.axis] = v.x;
        t.SetLocalPosition(p);
        break;
      }
      // The angles themselves are interpolated and converted only here, which is what lets a turn
      // go past 180 degrees; a rotation tween works between two orientations instead.
      case Channel::Euler: t.SetRotation(EulerToQuat(vec3(v))); break;
      case Channel::LocalEuler: t.SetLocalRotation(EulerToQuat(vec3(v))); break;
      case Channel::Rotation: t.SetRotation(ToQuat(v)); break;
      case Channel::LocalRotation: t.SetLocalRotation(ToQuat(v)); break;
      case Channel::Scale: t.SetLocalScale(vec3(v)); break;
      case Channel::ScaleAxis: {
        vec3 s = t.localScale();
        s[r.axis] = v.x;
        t.SetLocalScale(s);
        break;
      }
      case Channel::Path:
      case Channel::Custom: break;  // paths are written by WritePath
    }
  }

  // Reads the start value, works out the end value and, for speed-based tweens, the duration.
  void Startup(TweenRecord& r) {
    r.started = true;
    if (r.channel == Channel::Path) {
      PathData& path = r.path;
      const vec3 origin = TransformOf(r).position();
      path.points.clear();
      path.points.push_back(origin);
      // Relative points are all offsets from the start position, not from the point before them.
      for (const vec3& p : path.given) path.points.push_back(r.relative ? origin + p : p);
      BuildLengthTable(path);
      r.start = vec4(0);
      r.end = vec4(1, 0, 0, 0);
    } else {
      r.start = Read(r);
      if (r.quatValue) {
        quat from = ToQuat(r.start), to = ToQuat(r.to);
        // The offset multiplies from the left, so it turns about the outer axes and not about the
        // object's already rotated ones.
        r.end = detail::Pack(r.relative ? to * from : to);
      } else if (r.channel == Channel::Euler || r.channel == Channel::LocalEuler) {
        vec3 change = r.relative ? vec3(r.to) : vec3(r.to) - vec3(r.start);
        // Fast mode takes the short way round: from 350 to 10 the change is 20 and the end is 370,
        // not 10. Other modes and relative turns keep the full change, so a relative 720 makes two
        // whole turns.
        if (!r.relative && r.rotateMode == RotateMode::Fast)
          change = vec3(ShortestAngle(change.x), ShortestAngle(change.y), ShortestAngle(change.z));
        r.end = r.start + vec4(change, 0);
      } else {
        r.end = r.relative ? r.start + r.to : r.to;
      }
    }
    if (r.speedBased) {
      float distance;
      if (r.channel == Channel::Path) distance = r.path.lengths.back();
      else if (r.quatValue) distance = AngleDegrees(ToQuat(r.start), ToQuat(r.end));
      else distance = glm::length(r.end - r.start);
      // Until this point duration holds the speed. A distance of 10 at speed 4 becomes 2.5
      // seconds; zero speed or a distance that is not finite gives 0, which Settle treats as an
      // immediate end for a finite tween.
      const float speed = r.duration;
      if (speed <= 0) ENG_LOG_WARN("Tween: a speed-based tween has speed 0; it completes at once");
      r.duration = speed > 0 && std::isfinite(distance) ? distance / speed : 0.0f;
    }
  }

  // Value at eased fraction `eased` of cycle `cycle` (cycles only shift the range when incremental).
  vec4 ValueAt(const TweenRecord& r, float eased, int cycle) const {
    const bool shift = r.loopType == LoopType::Incremental && cycle > 0;
    if (r.quatValue) {
      quat a = ToQuat(r.start), b = ToQuat(r.end);
      if (shift) {
        // The rotation from start to end is repeated by scaling its angle about a fixed axis. With
        // a step of 90 degrees, cycle 2 runs from 180 to 270 degrees past the original start.
        quat step = b * glm::inverse(a);
        a = glm::angleAxis(glm::angle(step) * static_cast<float>(cycle), glm::axis(step)) * a;
        b = step * a;
      }
      if (eased == 0) return detail::Pack(a);
      if (eased == 1) return detail::Pack(b);
      return detail::Pack(glm::slerp(a, b, eased));
    }
    vec4 a = r.start, b = r.end;
    if (shift) {
      vec4 change = r.end - r.start;
      // Each cycle begins where the previous one ended: from 2 to 5, cycle 2 runs from 8 to 11.
      a = r.start + change * static_cast<float>(cycle);
      b = a + change;
    }
    // The ends are returned as stored, since a + (b - a) can miss b by a rounding error.
    if (eased == 0) return a;
    if (eased == 1) return b;
    return a + (b - a) * eased;
  }

  void WritePath(TweenRecord& r, float fraction, int cycle, bool backwards) {
    const PathData& path = r.path;
    vec3 offset(0);
    if (r.loopType == LoopType::Incremental && cycle > 0)
      offset = (path.points.back() - path.points.front()) * static_cast<float>(cycle);
    Transform& t = TransformOf(r);
    t.SetPosition(PathPoint(path, fraction) + offset);
    if (path.lookAhead <= 0) return;
    // Look along the direction of travel; near the end the window slides back so it keeps a direction.
    const float ahead = path.lookAhead;
    float from = fraction, to;
    if (!backwards) {
      to = fraction + ahead;
      // With fraction 0.95 and look-ahead 0.1 the window becomes 0.9 to 1, so the two samples do
      // not merge at the end. The backwards branch mirrors this at 0.
      if (to > 1) to = 1, from = std::max(0.0f, 1.0f - ahead);
    } else {
      to = fraction - ahead;
      if (to < 0) to = 0, from = std::min(1.0f, ahead);
    }
    vec3 direction = PathPoint(path, to) - PathPoint(path, from);
    // Where the samples coincide there is no direction to normalize, so the last rotation stays.
    if (glm::length(direction) > 1e-6f) t.SetRotation(LookRotation(glm::normalize(direction)));
  }

  void Apply(TweenRecord& r, int cycle, double position) {
    // A zero duration counts as fully played, which also avoids dividing by it.
    float fraction = r.duration > 0 ? static_cast<float>(std::clamp(position / r.duration, 0.0, 1.0)) : 1.0f;
    const bool backwards = r.loopType == LoopType::Yoyo && cycle % 2 == 1;
    // Mirrored before easing, so the way back retraces the way out exactly. With a duration of 1,
    // elapsed 1.25 is cycle 1 at 0.25 and is evaluated at 0.75.
    if (backwards) fraction = 1.0f - fraction;
    const float eased = Evaluate(r.ease, fraction, r.overshoot, r.period);
    const vec4 value = ValueAt(r, eased, cycle);
    if (r.channel == Channel::Path) WritePath(r, value.x, cycle, backwards);
    else Write(r, value);
  }

  // Applies the value for the current elapsed time (or the very end), then runs the callbacks due.
  void Settle(uint32_t slot, bool toEnd) {
    TweenRecord& r = pool_[slot];
    const uint32_t serial = r.serial;
    const bool finite = r.loops > 0;
    bool finished;
    int completed = r.completedLoops;  // cycles finished once this update is applied
    if (toEnd) {
      finished = true;
    } else if (r.duration <= 0) {
      // An endless tween never finishes here, and counting one cycle per update keeps its step
      // callback going without dividing by zero.
      finished = finite;
      completed = r.completedLoops + 1;  // an endless zero-length tween loops once per update
    } else {
      const double total = static_cast<double>(r.duration) * r.loops;
      finished = finite && r.elapsed + kTimeEpsilon >= total;
      // The epsilon matches the one in the end test. With duration 0.5, three loops and elapsed
      // 1.2, the total is 1.5, two cycles are complete and 0.2 seconds of the third have been
      // played.
      completed = static_cast<int>(std::floor((r.elapsed + kTimeEpsilon) / r.duration));
    }
    if (finished) {
      completed = r.loops;
      r.elapsed = static_cast<double>(r.duration) * r.loops;
      // Applies the full last cycle instead of the overshot time, so the final value is exact. A
      // Yoyo tween with two loops ends on cycle 1 and therefore back at its start.
      Apply(r, r.loops - 1, r.duration);
    } else if (r.duration <= 0) {
      Apply(r, completed - 1, 0);
    } else {
      // The epsilon can count a cycle as complete slightly early, which makes the remainder a tiny
      // negative number; max turns it into 0.
      Apply(r, completed, std::max(0.0, r.elapsed - static_cast<double>(completed) * r.duration));
    }

    Invoke(slot, serial, &TweenRecord::onUpdate);
    // The callback may have killed or completed the tween, and the later callbacks must not run in
    // that case.
    if (!IsLive(slot, serial)) return;
    if (completed > r.completedLoops) {
      // One call per update, however many cycles a long frame crossed.
      r.completedLoops = completed;
      Invoke(slot, serial, &TweenRecord::onStepComplete);
      if (!IsLive(slot, serial)) return;
    }
    if (finished) {
      r.alive = false;  // ended before OnComplete runs, so the callback sees an inactive handle
      std::function<void()> callback = std::move(r.onComplete);
      if (callback) callback();
    }
  }

  World& world_;
  int hook_ = 0;
  std::deque<TweenRecord> pool_;  // a deque keeps records in place while callbacks add tweens
  std::vector<uint32_t> free_;
  std::vector<uint32_t> running_;  // update order: order of creation
  std::vector<uint32_t> added_;    // started since the last update began
};

// ---- handles ------------------------------------------------------------------------------------

namespace {

// Applies `change` to the live tween a handle names (nothing for a null or ended one); returns the
// handle so that setters chain.
template <class Change>
TweenHandle Modify(const TweenHandle& handle, Change&& change) {
  // A stale or empty handle is ignored silently, so callers may keep handles without tracking when
  // their tweens end.
  if (TweenRecord* r = TweenSystem::Find(handle)) change(*r);
  return handle;
}

// As Modify, for options that only mean something before the tween starts.
template <class Change>
TweenHandle ModifyBeforeStart(const TweenHandle& handle, const char* what, Change&& change) {
  // Startup has already turned these options into end values and a duration, so a later change
  // would have no proper effect.
  return Modify(handle, [&](TweenRecord& r) {
    if (r.started) ENG_LOG_WARN("TweenHandle::%s: the tween has already started; ignored", what);
    else change(r);
  });
}

// A finite, non-negative number of seconds or a speed; anything else becomes 0 with one warning.
float NonNegativeOrZero(float value, const char* what, const char* unit) {
  if (std::isfinite(value) && value >= 0) return value;
  ENG_LOG_WARN("TweenHandle::%s: %g%s is not a finite non-negative number; using 0", what, value, unit);
  return 0;
}

}  // namespace

bool TweenHandle::IsActive() const { return TweenSystem::Find(*this) != nullptr; }

bool TweenHandle::IsPlaying() const {
  const TweenRecord* r = TweenSystem::Find(*this);
  // A tween still waiting out its delay counts as playing; only Pause or its end changes that.
  return r && !r->paused;
}

TweenHandle TweenHandle::SetDelay(float seconds) const {
  return Modify(*this, [&](TweenRecord& r) {
    // Refused as soon as some delay time has passed, not only once the tween has started.
    if (r.started || r.delayElapsed > 0) {
      ENG_LOG_WARN("TweenHandle::SetDelay: the tween has already started; the delay is ignored");
    } else {
      r.delay = NonNegativeOrZero(seconds, "SetDelay", " seconds");
    }
  });
}

TweenHandle TweenHandle::SetEase(Ease ease) const { return SetEase(ease, DefaultOvershoot(ease), 0); }

TweenHandle TweenHandle::SetEase(Ease ease, float overshootOrAmplitude, float period) const {
  return Modify(*this, [&](TweenRecord& r) {
    r.ease = ease;
    r.overshoot = std::isfinite(overshootOrAmplitude) ? overshootOrAmplitude : DefaultOvershoot(ease);
    r.period = std::isfinite(period) ? period : 0.0f;
  });
}

TweenHandle TweenHandle::SetLoops(int count, LoopType type) const {
  return Modify(*this, [&](TweenRecord& r) {
    if (count < -1) {
      ENG_LOG_WARN("TweenHandle::SetLoops: %d loops is below -1 (endless); playing once", count);
      count = 1;
    }
    // Zero means one play, without a warning, because Settle needs either a positive count or -1.
    r.loops = count == 0 ? 1 : count;
    r.loopType = type;
  });
}

TweenHandle TweenHandle::SetUnscaled(bool unscaled) const {
  return Modify(*this, [&](TweenRecord& r) { r.unscaled = unscaled; });
}

TweenHandle TweenHandle::SetRelative(bool relative) const {
  return ModifyBeforeStart(*this, "SetRelative", [&](TweenRecord& r) { r.relative = relative; });
}

TweenHandle TweenHandle::SetSpeedBased(bool speedBased) const {
  return ModifyBeforeStart(*this, "SetSpeedBased", [&](TweenRecord& r) { r.speedBased = speedBased; });
}

TweenHandle TweenHandle::SetTimeScale(float scale) const {
  // At 0 time stands still, yet unlike a paused tween one that is past its delay still writes its
  // value and runs onUpdate each update.
  return Modify(*this, [&](TweenRecord& r) { r.timeScale = NonNegativeOrZero(scale, "SetTimeScale", ""); });
}

TweenHandle TweenHandle::SetLookAhead(float fraction) const {
  return Modify(*this, [&](TweenRecord& r) {
    if (r.channel != Channel::Path) ENG_LOG_WARN("TweenHandle::SetLookAhead: not a path tween; ignored");
    else r.path.lookAhead = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  });
}

TweenHandle TweenHandle::OnComplete(std::function<void()> callback) const {
  return Modify(*this, [&](TweenRecord& r) { r.onComplete = std::move(callback); });
}

TweenHandle TweenHandle::OnStepComplete(std::function<void()> callback) const {
  return Modify(*this, [&](TweenRecord& r) { r.onStepComplete = std::move(callback); });
}

TweenHandle TweenHandle::OnUpdate(std::function<void()> callback) const {
  return Modify(*this, [&](TweenRecord& r) { r.onUpdate = std::move(callback); });
}

void TweenHandle::Kill(bool complete) const { TweenSystem::Kill(*this, complete); }

void TweenHandle::Complete() const { TweenSystem::Complete(*this); }

void TweenHandle::Pause() const {
  Modify(*this, [](TweenRecord& r) { r.paused = true; });
}

void TweenHandle::Play() const {
  Modify(*this, [](TweenRecord& r) { r.paused = false; });
}

float TweenHandle::Elapsed(bool includeLoops) const {
  const TweenRecord* r = TweenSystem::Find(*this);
  if (!r || !r->started) return 0;
  if (includeLoops) return static_cast<float>(r->elapsed);
  double within = r->elapsed - static_cast<double>(r->completedLoops) * r->duration;
  // During onUpdate a cycle that was just crossed is not counted yet, so elapsed 1.2 with duration
  // 1 would give 1.2; the clamp reports a full cycle instead.
  return static_cast<float>(std::clamp(within, 0.0, static_cast<double>(r->duration)));
}

float TweenHandle::ElapsedPercentage(bool includeLoops) const {
  const TweenRecord* r = TweenSystem::Find(*this);
  if (!r || !r->started) return 0;
  if (r->duration <= 0) return 1;
  // An endless tween has no total, so its percentage covers the current cycle even when loops are
  // asked for.
  float full = includeLoops && r->loops > 0 ? r->duration * static_cast<float>(r->loops) : r->duration;
  return std::clamp(Elapsed(includeLoops && r->loops > 0) / full, 0.0f, 1.0f);
}

float TweenHandle::Duration(bool includeLoops) const {
  const TweenRecord* r = TweenSystem::Find(*this);
  // Before the start, the duration of a speed-based tween still holds a speed, which must not be
  // reported as seconds.
  if (!r || (r->speedBased && !r->started)) return 0;
  if (!includeLoops) return r->duration;
  if (r->loops < 0) return std::numeric_limits<float>::infinity();
  return r->duration * static_cast<float>(r->loops);
}

int TweenHandle::CompletedLoops() const {
  const TweenRecord* r = TweenSystem::Find(*this);
  return r ? r->completedLoops : 0;
}

float TweenHandle::TimeScale() const {
  const TweenRecord* r = TweenSystem::Find(*this);
  return r ? r->timeScale : 0.0f;
}

// ---- starting tweens ----------------------------------------------------------------------------

namespace detail {
TweenHandle StartCustomTween(TweenTarget target, TweenValue kind, std::function<vec4()> getter,
                             std::function<void(const vec4&)> setter, vec4 to, float duration) {
  // Startup and Write call both functions without checking them, so empty ones are turned away
  // here.
  if (!getter || !setter) {
    ENG_LOG_ERROR("Tween::To: the getter or the setter is empty; the tween was not started");
    return {};
  }
  TweenHandle handle = TweenSystem::Create("To", target, Channel::Custom, to, duration);
  if (TweenRecord* r = TweenSystem::Find(handle)) {
    r->quatValue = kind == TweenValue::Quat;
    r->getter = std::move(getter);
    r->setter = std::move(setter);
  }
  return handle;
}
}  // namespace detail

namespace Tween {
namespace {

TweenHandle StartAxis(const char* what, Transform& t, Channel channel, int axis, float to, float duration) {
  TweenHandle handle = TweenSystem::Create(what, TweenTarget(t), channel, vec4(to, 0, 0, 0), duration);
  // Create may have returned an empty handle, hence the lookup. The axis can be set afterwards
  // because nothing reads it before Startup.
  if (TweenRecord* r = TweenSystem::Find(handle)) r->axis = axis;
  return handle;
}

TweenHandle StartEuler(const char* what, Transform& t, Channel channel, vec3 degrees, float duration,
                       RotateMode mode) {
  TweenHandle handle = TweenSystem::Create(what, TweenTarget(t), channel, vec4(degrees, 0), duration);
  if (TweenRecord* r = TweenSystem::Find(handle)) r->rotateMode = mode;
  return handle;
}

}  // namespace

TweenHandle Move(Transform& t, vec3 to, float duration) {
  return TweenSystem::Create("Move", TweenTarget(t), Channel::Position, vec4(to, 0), duration);
}
TweenHandle LocalMove(Transform& t, vec3 to, float duration) {
  return TweenSystem::Create("LocalMove", TweenTarget(t), Channel::LocalPosition, vec4(to, 0), duration);
}
TweenHandle MoveX(Transform& t, float to, float duration) {
  return StartAxis("MoveX", t, Channel::PositionAxis, 0, to, duration);
}
TweenHandle MoveY(Transform& t, float to, float duration) {
  return StartAxis("MoveY", t, Channel::PositionAxis, 1, to, duration);
}
TweenHandle MoveZ(Transform& t, float to, float duration) {
  return StartAxis("MoveZ", t, Channel::PositionAxis, 2, to, duration);
}
TweenHandle LocalMoveX(Transform& t, float to, float duration) {
  return StartAxis("LocalMoveX", t, Channel::LocalPositionAxis, 0, to, duration);
}
TweenHandle LocalMoveY(Transform& t, float to, float duration) {
  return StartAxis("LocalMoveY", t, Channel::LocalPositionAxis, 1, to, duration);
}
TweenHandle LocalMoveZ(Transform& t, float to, float duration) {
  return StartAxis("LocalMoveZ", t, Channel::LocalPositionAxis, 2, to, duration);
}
TweenHandle Rotate(Transform& t, vec3 eulerDegrees, float duration, RotateMode mode) {
  return StartEuler("Rotate", t, Channel::Euler, eulerDegrees, duration, mode);
}
TweenHandle Rotate(Transform& t, quat to, float duration) {
  return TweenSystem::Create("Rotate", TweenTarget(t), Channel::Rotation, detail::Pack(to), duration);
}
TweenHandle LocalRotate(Transform& t, vec3 eulerDegrees, float duration, RotateMode mode) {
  return StartEuler("LocalRotate", t, Channel::LocalEuler, eulerDegrees, duration, mode);
}
TweenHandle LocalRotate(Transform& t, quat to, float duration) {
  return TweenSystem::Create("LocalRotate", TweenTarget(t), Channel::LocalRotation, detail::Pack(to), duration);
}
TweenHandle Scale(Transform& t, vec3 to, float duration) {
  return TweenSystem::Create("Scale", TweenTarget(t), Channel::Scale, vec4(to, 0), duration);
}
TweenHandle Scale(Transform& t, float uniform, float duration) { return Scale(t, vec3(uniform), duration); }
TweenHandle ScaleX(Transform& t, float to, float duration) {
  return StartAxis("ScaleX", t, Channel::ScaleAxis, 0, to, duration);
}
TweenHandle ScaleY(Transform& t, float to, float duration) {
  return StartAxis("ScaleY", t, Channel::ScaleAxis, 1, to, duration);
}
TweenHandle ScaleZ(Transform& t, float to, float duration) {
  return StartAxis("ScaleZ", t, Channel::ScaleAxis, 2, to, duration);
}

TweenHandle PunchScale(Transform& t, vec3 punch, float duration, int vibrato, float elasticity) {
  // The resting scale is taken at the call, not when the tween starts, so a scale change during a
  // delay is overwritten. Linear ease hands PunchWave the plain progress from 0 to 1.
  const vec3 rest = t.localScale();
  Transform* transform = &t;  // the tween dies with the transform's object, before the setter could run
  return To<float>(
             TweenTarget(t), [] { return 0.0f; },
             [transform, rest, punch, vibrato, elasticity](float progress) {
               transform->SetLocalScale(rest + punch * PunchWave(progress, vibrato, elasticity));
             },
             1.0f, duration)
      .SetEase(Ease::Linear);
}

TweenHandle Path(Transform& t, const std::vector<vec3>& points, float duration, PathOptions options) {
  if (points.empty()) {
    ENG_LOG_ERROR("Tween::Path on \"%s\": no points; the tween was not started", t.object().name().c_str());
    return {};
  }
  // The length table is sized by the resolution and PathPoint divides by it, so it must be at
  // least 1.
  if (options.resolution < 1 || options.resolution > 100) {
    ENG_LOG_WARN("Tween::Path on \"%s\": resolution %d is outside 1..100; using 10", t.object().name().c_str(),
                 options.resolution);
    options.resolution = 10;
  }
  TweenHandle handle = TweenSystem::Create("Path", TweenTarget(t), Channel::Path, vec4(0), duration);
  if (TweenRecord* r = TweenSystem::Find(handle)) {
    r->path.given.assign(points.begin(), points.end());
    r->path.options = options;
  }
  return handle;
}

int KillAll(TweenTarget target, bool complete) {
  TweenSystem* system = TweenSystem::Current(false);
  // A null target names no tweens, so tweens created without a target are not ended through it.
  return system && !target.IsNull() ? system->KillAll(target, complete) : 0;
}

void KillEverything() {
  if (TweenSystem* system = TweenSystem::Current(false)) system->KillEverything();
}

bool IsTweening(TweenTarget target) {
  TweenSystem* system = TweenSystem::Current(false);
  return system && system->IsTweening(target);
}

int ActiveCount() {
  TweenSystem* system = TweenSystem::Current(false);
  return system ? system->ActiveCount() : 0;
}

}  // namespace Tween

WaitAwaiter Wait::For(TweenHandle tween) {
  // The handle is copied into the condition. An empty or ended handle satisfies it at once, while
  // an endless tween keeps it waiting until the tween is killed or its target is destroyed.
  return Until([tween] { return tween.IsActive() == false; });
}

}  // namespace eng
