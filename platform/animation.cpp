// Clips, controllers, the Animator's state machine and pose blending, the clip player, the registries
// and the per-world animation pass.
#include "platform/animation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

// Accessors return this by reference when there is no state, transition or layer to name, so it
// must outlive their calls; a local empty string would dangle.
const std::string kEmpty;

// ---- reading JSON with one message per problem ------------------------------------------------

struct Reader {
  // Held by reference, so a Reader must not outlive the string it was made with. Both FromJson
  // functions keep one on the stack and hand it down.
  const std::string& file;
  void Warn(const std::string& at, const std::string& what) const {
    ENG_LOG_WARN("%s: %s: %s", file.c_str(), at.empty() ? "/" : at.c_str(), what.c_str());
  }
  // Unknown keys are only reported: a misspelt key leaves its setting at the fallback while the
  // rest of the object still loads.
  void CheckKeys(const Json& object, std::initializer_list<const char*> known, const std::string& at) const {
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool ok = false;
      for (const char* k : known) ok = ok || it.key() == k;
      if (!ok) Warn(at + "/" + it.key(), "unknown key");
    }
  }
  // A missing key gives the fallback silently, a value of the wrong type gives it with a warning.
  // The typed readers below keep the same rule (Array answers null instead), so loading goes on
  // after a bad value.
  float Number(const Json& object, const char* key, float fallback, const std::string& at) const {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
      Warn(at + "/" + key, "expected a number");
      return fallback;
    }
    return it->get<float>();
  }
  bool Bool(const Json& object, const char* key, bool fallback, const std::string& at) const {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) {
      Warn(at + "/" + key, "expected true or false");
      return fallback;
    }
    return it->get<bool>();
  }
  std::string String(const Json& object, const char* key, const std::string& fallback, const std::string& at) const {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_string()) {
      Warn(at + "/" + key, "expected a string");
      return fallback;
    }
    return it->get<std::string>();
  }
  const Json* Array(const Json& object, const char* key, const std::string& at) const {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    if (!it->is_array()) {
      Warn(at + "/" + key, "expected an array");
      return nullptr;
    }
    // Points into the parsed document, so it is valid only while that document lives unchanged.
    return &*it;
  }
  template <class E>
  E Enum(const Json& object, const char* key, E fallback, const std::string& at) const {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    // The type of the argument picks the name table; a name the table lacks is reported together
    // with the accepted ones.
    const EnumTable& table = EnumNames(E{});
    int64_t value = 0;
    if (!it->is_string() || !table.ValueOf(it->get<std::string>(), value)) {
      Warn(at + "/" + key, "expected one of " + table.List());
      return fallback;
    }
    return static_cast<E>(value);
  }
};

// Keys [t, x, y, z] (or [t, x, y, z, w] for rotations) in ascending time.
template <class V>
void ReadKeys(const Reader& r, const Json& keys, const std::string& at, std::vector<float>& times, std::vector<V>& values) {
  // `times` and `values` grow together, so index i means the same key in both. The Sample
  // functions depend on this: they find a position in the times and read the value at that index.
  // A bad key is therefore left out of both.
  constexpr bool kRotation = std::is_same_v<V, quat>;
  for (size_t i = 0; i < keys.size(); ++i) {
    const Json& key = keys[i];
    std::string here = at + "/" + std::to_string(i);
    // Four numbers are the time and x, y, z; a fifth is accepted for rotations only. In a rotation
    // curve [0.5, 0, 90, 0] is a turn of 90 degrees about y at half a second.
    bool valid = key.is_array() && (key.size() == 4 || (kRotation && key.size() == 5));
    for (size_t k = 0; valid && k < key.size(); ++k) valid = key[k].is_number() && std::isfinite(key[k].get<double>());
    V value{};
    if (valid) {
      if constexpr (kRotation) {
        // The file stores x, y, z, w while the quaternion constructor takes w first, hence key[4]
        // in front.
        quat q = key.size() == 5 ? quat(key[4].get<float>(), key[1].get<float>(), key[2].get<float>(), key[3].get<float>())
                                 : EulerToQuat(vec3(key[1].get<float>(), key[2].get<float>(), key[3].get<float>()));
        // A quaternion of almost no length has no direction to normalise, so the key is refused
        // instead of dividing by nearly 0. The others are scaled to length 1, which Slerp relies
        // on.
        float length = glm::length(q);
        valid = length > 1e-6f;
        value = valid ? q / length : q;
      } else {
        value = vec3(key[1].get<float>(), key[2].get<float>(), key[3].get<float>());
      }
    }
    if (!valid) {
      r.Warn(here, kRotation ? "expected [time, x, y, z] (Euler degrees) or [time, x, y, z, w]" : "expected [time, x, y, z]");
      continue;
    }
    float t = key[0].get<float>();
    // The binary search in FindKey needs ascending times. Equal times pass and make a jump: with
    // keys at 0, 1, 1 and 2 the value switches from the second key to the third at time 1.
    if (!times.empty() && t < times.back()) {
      r.Warn(here, "key times must not decrease; key skipped");
      continue;
    }
    times.push_back(t);
    values.push_back(value);
  }
}

// Index of the key interval holding `time`: keys[i] <= time < keys[i + 1]; sets the blend factor.
size_t FindKey(const std::vector<float>& times, float time, float& factor) {
  // Needs at least one key; the callers test for an empty list first. Before the first and after
  // the last key the factor is 0, so the end value holds. For times 0, 2, 4 and time 3, `upper` is
  // 2, `lower` is 1 and the factor is (3 - 2) / 2 = 0.5.
  factor = 0;
  if (time <= times.front()) return 0;
  if (time >= times.back()) return times.size() - 1;
  size_t upper = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
  size_t lower = upper - 1;
  float span = times[upper] - times[lower];
  factor = span > 0 ? (time - times[lower]) / span : 0;
  return lower;
}

quat Slerp(quat a, quat b, float t) {
  // q and -q are the same rotation, so b may be negated; doing it when the dot product is below 0
  // makes the blend take the shorter way round.
  if (glm::dot(a, b) < 0) b = -b;
  return glm::slerp(a, b, t);
}

// Clip-local time of a normalised time.
float ClipTime(const AnimatorState& state, float normalizedTime) {
  // A looping state keeps the fraction: 2.25 on a 4 second state gives 0.25 * 4 = 1 second, and
  // -0.25 wraps to 0.75. A state that does not loop holds its end, so 2.25 gives 4 seconds there.
  float cycle = state.loops() ? normalizedTime - std::floor(normalizedTime) : std::clamp(normalizedTime, 0.0f, 1.0f);
  return cycle * state.length();
}

// Events whose normalised position lies in (from, to] (or [from, to] when `inclusive`); looping clips
// repeat every cycle. Calls `fire(event)` in time order within a cycle.
template <class Fn>
void ForEachPassedEvent(const AnimationClip& clip, bool loops, float from, float to, bool inclusive, Fn&& fire) {
  if (clip.events.empty() || clip.length <= 0) return;
  // Ordering the two ends lets a clock that ran backwards pass events too. A clock that stood
  // still passes none, unless the state was just entered.
  float lo = std::min(from, to), hi = std::max(from, to);
  if (lo == hi && !inclusive) return;
  if (!loops) {
    for (const AnimationEvent& e : clip.events) {
      float at = e.time / clip.length;
      // The range is open at its lower end because an event exactly there already fired at the end
      // of the step before. Only the first step after entering includes it, or an event at time 0
      // would be missed on entry.
      if ((inclusive ? at >= lo : at > lo) && at <= hi) fire(e);
    }
    return;
  }
  // A frame never passes more than a few cycles; the cap keeps a huge step from flooding.
  int firstCycle = int(std::floor(lo));
  // Each cycle shifts the events by 1. With length 2 and an event at 0.5 s, the step from 0.9 to
  // 1.3 tests 0.25 in cycle 0, which is too early, and 1.25 in cycle 1, which fires.
  for (int cycle = firstCycle; cycle <= int(std::floor(hi)) && cycle < firstCycle + 4; ++cycle)
    for (const AnimationEvent& e : clip.events) {
      float at = float(cycle) + e.time / clip.length;
      if ((inclusive ? at >= lo : at > lo) && at <= hi) fire(e);
    }
}

// Depth first, with a child tested before its own descendants and before its later siblings; the
// first match wins. The root itself is not tested.
Transform* FindDescendant(Transform& root, std::string_view name) {
  for (int i = 0; i < root.ChildCount(); ++i) {
    Transform* child = root.Child(i);
    if (child->object().name() == name) return child;
    if (Transform* found = FindDescendant(*child, name)) return found;
  }
  return nullptr;
}

// One registered behaviour type. StateBehaviours::Make finds it by name and calls `make` for a new
// instance.
struct BehaviourType {
  std::string name;
  std::unique_ptr<StateMachineBehaviour> (*make)();
};
// A function-local static is built at first use, so registrations made while other statics are
// being initialised find the list ready. EventMethods works the same way.
std::vector<BehaviourType>& BehaviourTypes() {
  static std::vector<BehaviourType> types;
  return types;
}

// `call` answers whether the component took the event. Names may repeat, so component types can
// each have a method of the same name.
struct EventMethod {
  std::string name;
  std::function<bool(Component&, const AnimationEvent&)> call;
};
std::vector<EventMethod>& EventMethods() {
  static std::vector<EventMethod> methods;
  return methods;
}

// An empty result means the file could not be opened or is not valid JSON, with a warning either
// way; the registered loaders turn it into a null asset.
std::optional<Json> ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ENG_LOG_WARN("%s: cannot be read", path.c_str());
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  std::optional<Json> json = Resources::ParseJson(text.str(), error);
  if (!json) ENG_LOG_WARN("%s: %s", path.c_str(), error.c_str());
  return json;
}

}  // namespace

// ---- clips ------------------------------------------------------------------------------------

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& json, const std::string& file) {
  // The result is never null. Wrong parts are reported and skipped, so a damaged file gives a clip
  // with whatever could be read.
  auto clip = std::make_shared<AnimationClip>();
  Reader r{file};
  if (!json.is_object()) {
    r.Warn("", "expected a clip object");
    return clip;
  }
  r.CheckKeys(json, {"name", "length", "loop", "curves", "events"}, "");
  clip->name = r.String(json, "name", "", "");
  clip->loop = r.Bool(json, "loop", false, "");
  // The latest key time over all curves and channels; it becomes the length when the file gives
  // none.
  float lastKey = 0;
  if (const Json* curves = r.Array(json, "curves", "")) {
    for (size_t i = 0; i < curves->size(); ++i) {
      const Json& c = (*curves)[i];
      std::string at = "/curves/" + std::to_string(i);
      if (!c.is_object()) {
        r.Warn(at, "expected a curve object");
        continue;
      }
      r.CheckKeys(c, {"path", "position", "rotation", "scale"}, at);
      BoneCurve curve;
      curve.path = r.String(c, "path", "", at);
      if (const Json* keys = r.Array(c, "position", at)) ReadKeys(r, *keys, at + "/position", curve.positionTimes, curve.positions);
      if (const Json* keys = r.Array(c, "rotation", at)) ReadKeys(r, *keys, at + "/rotation", curve.rotationTimes, curve.rotations);
      if (const Json* keys = r.Array(c, "scale", at)) ReadKeys(r, *keys, at + "/scale", curve.scaleTimes, curve.scales);
      for (const auto* times : {&curve.positionTimes, &curve.rotationTimes, &curve.scaleTimes})
        if (!times->empty()) lastKey = std::max(lastKey, times->back());
      clip->curves.push_back(std::move(curve));
    }
  }
  if (const Json* events = r.Array(json, "events", "")) {
    for (size_t i = 0; i < events->size(); ++i) {
      const Json& e = (*events)[i];
      std::string at = "/events/" + std::to_string(i);
      if (!e.is_object() || !e.contains("function")) {
        r.Warn(at, "expected {\"time\", \"function\", ...}");
        continue;
      }
      r.CheckKeys(e, {"time", "function", "float", "int", "string"}, at);
      AnimationEvent event;
      // A negative time becomes 0, so the event fires when the clip starts from its beginning.
      event.time = std::max(0.0f, r.Number(e, "time", 0, at));
      event.functionName = r.String(e, "function", "", at);
      event.floatParameter = r.Number(e, "float", 0, at);
      event.intParameter = int(r.Number(e, "int", 0, at));
      event.stringParameter = r.String(e, "string", "", at);
      clip->events.push_back(std::move(event));
    }
    // ForEachPassedEvent fires in list order, so the list has to be sorted by time. The stable
    // sort keeps events of equal time in file order.
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  }
  float length = r.Number(json, "length", lastKey, "");
  // The length must end up above 0 because the clocks divide by it. Keys up to 1.5 and no length
  // give 1.5; a clip with neither keys nor length gets 1, without a warning.
  if (!(length > 0)) {
    if (json.contains("length")) r.Warn("/length", "must be above 0; 1 used");
    length = lastKey > 0 ? lastKey : 1;
  }
  clip->length = length;
  return clip;
}

// False means the curve has no keys for this channel: `out` is untouched and callers then leave
// the channel alone. Rotation and scale follow the same scheme.
bool AnimationClip::SamplePosition(const BoneCurve& curve, float time, vec3& out) {
  if (curve.positionTimes.empty()) return false;
  float f = 0;
  size_t i = FindKey(curve.positionTimes, time, f);
  // A factor of 0 must not touch positions[i + 1], because on the last key there is no next
  // element.
  out = f > 0 ? glm::mix(curve.positions[i], curve.positions[i + 1], f) : curve.positions[i];
  return true;
}

bool AnimationClip::SampleRotation(const BoneCurve& curve, float time, quat& out) {
  if (curve.rotationTimes.empty()) return false;
  float f = 0;
  size_t i = FindKey(curve.rotationTimes, time, f);
  out = f > 0 ? Slerp(curve.rotations[i], curve.rotations[i + 1], f) : curve.rotations[i];
  return true;
}

bool AnimationClip::SampleScale(const BoneCurve& curve, float time, vec3& out) {
  if (curve.scaleTimes.empty()) return false;
  float f = 0;
  size_t i = FindKey(curve.scaleTimes, time, f);
  out = f > 0 ? glm::mix(curve.scales[i], curve.scales[i + 1], f) : curve.scales[i];
  return true;
}

// ---- controllers ------------------------------------------------------------------------------

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& json, const std::string& file) {
  // The order of the sections matters. Parameters come first because states and conditions refer
  // to them, clips before the states that use them, each layer's states before its transitions,
  // and the bone list last because it gathers the clips of all states. The result is never null;
  // broken entries are reported and skipped.
  auto controller = std::make_shared<AnimatorController>();
  Reader r{file};
  if (!json.is_object()) {
    r.Warn("", "expected a controller object");
    return controller;
  }
  r.CheckKeys(json, {"parameters", "clips", "layers"}, "");
  if (const Json* params = r.Array(json, "parameters", "")) {
    for (size_t i = 0; i < params->size(); ++i) {
      const Json& p = (*params)[i];
      std::string at = "/parameters/" + std::to_string(i);
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) {
        r.Warn(at, "expected {\"name\", \"type\", \"default\"}");
        continue;
      }
      r.CheckKeys(p, {"name", "type", "default"}, at);
      AnimatorParameter param;
      param.name = p["name"].get<std::string>();
      param.type = r.Enum(p, "type", AnimatorParameterType::Float, at);
      // The first declaration stays. Conditions store a position in this list, so nothing may be
      // reordered or removed from it later.
      if (controller->FindParameter(param.name) >= 0) {
        r.Warn(at, "parameter \"" + param.name + "\" is declared twice");
        continue;
      }
      // Only a default of the parameter's own type is read; a "default" written for a trigger has
      // no effect.
      if (param.type == AnimatorParameterType::Bool) param.defaultBool = r.Bool(p, "default", false, at);
      else if (param.type == AnimatorParameterType::Int) param.defaultInt = int(r.Number(p, "default", 0, at));
      else if (param.type == AnimatorParameterType::Float) param.defaultFloat = r.Number(p, "default", 0, at);
      controller->parameters.push_back(std::move(param));
    }
  }
  // Used only while the controller is being read. States take a shared pointer to their clip, so a
  // clip that no state names is freed when this function returns.
  std::vector<std::pair<std::string, std::shared_ptr<const AnimationClip>>> clips;
  if (auto it = json.find("clips"); it != json.end()) {
    if (!it->is_object()) r.Warn("/clips", "expected an object of clips by name");
    else
      for (auto c = it->begin(); c != it->end(); ++c) {
        // The key becomes part of the reported file name, so a warning from inside the clip reads
        // "file: /clips/run: /curves/0: expected a curve object".
        auto clip = AnimationClip::FromJson(*c, file + ": /clips/" + c.key());
        if (clip->name.empty()) clip->name = c.key();
        clips.emplace_back(c.key(), std::move(clip));
      }
  }
  const Json* layers = r.Array(json, "layers", "");
  if (!layers || layers->empty()) r.Warn("/layers", "a controller needs at least one layer");
  // A missing or empty list has only been warned about; the controller is then returned without
  // layers, and the Animator has nothing to play.
  for (size_t li = 0; layers && li < layers->size(); ++li) {
    const Json& l = (*layers)[li];
    std::string at = "/layers/" + std::to_string(li);
    if (!l.is_object()) {
      r.Warn(at, "expected a layer object");
      continue;
    }
    r.CheckKeys(l, {"name", "weight", "defaultState", "states", "transitions"}, at);
    AnimatorLayer layer;
    layer.name = r.String(l, "name", li == 0 ? "Base Layer" : "Layer " + std::to_string(li), at);
    layer.defaultWeight = std::clamp(r.Number(l, "weight", 1, at), 0.0f, 1.0f);
    if (const Json* states = r.Array(l, "states", at)) {
      for (size_t si = 0; si < states->size(); ++si) {
        const Json& s = (*states)[si];
        std::string sat = at + "/states/" + std::to_string(si);
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
          r.Warn(sat, "expected a state object with a name");
          continue;
        }
        r.CheckKeys(s, {"name", "clip", "speed", "speedParameter", "timeParameter", "behaviours"}, sat);
        AnimatorState state;
        state.name = s["name"].get<std::string>();
        // States are looked up by name and the first match wins, so a second state of the same
        // name could not be reached that way. It is dropped.
        bool duplicate = false;
        for (const AnimatorState& other : layer.states) duplicate = duplicate || other.name == state.name;
        if (duplicate) {
          r.Warn(sat, "state \"" + state.name + "\" appears twice in the layer");
          continue;
        }
        state.fullPath = layer.name + "." + state.name;
        state.speed = r.Number(s, "speed", 1, sat);
        state.speedParameter = r.String(s, "speedParameter", "", sat);
        state.timeParameter = r.String(s, "timeParameter", "", sat);
        for (const std::string* p : {&state.speedParameter, &state.timeParameter}) {
          // -2 stands for an empty name, which is allowed, and -1 for a name that is not declared.
          // Only undeclared names and parameters of another type are reported and cleared, and
          // with a cleared name Advance uses its normal speed or clock.
          int index = p->empty() ? -2 : controller->FindParameter(*p);
          if (index == -1 || (index >= 0 && controller->parameters[size_t(index)].type != AnimatorParameterType::Float)) {
            r.Warn(sat, "\"" + *p + "\" is not a float parameter; ignored");
            const_cast<std::string*>(p)->clear();
          }
        }
        std::string clipName = r.String(s, "clip", "", sat);
        // The controller's own clips are searched first, the assets only when none of them has the
        // name. If neither has it, the state stays usable in transitions but adds no pose and no
        // events.
        if (!clipName.empty()) {
          for (auto& [name, clip] : clips)
            if (name == clipName) state.clip = clip;
          if (!state.clip) state.clip = Resources::Load<AnimationClip>(clipName);
          if (!state.clip) r.Warn(sat + "/clip", "no clip \"" + clipName + "\" in /clips or the assets; the state is empty");
        }
        if (const Json* behaviours = r.Array(s, "behaviours", sat)) {
          for (size_t bi = 0; bi < behaviours->size(); ++bi) {
            const Json& b = (*behaviours)[bi];
            if (!b.is_object() || !b.contains("type") || !b["type"].is_string()) {
              r.Warn(sat + "/behaviours/" + std::to_string(bi), "expected {\"type\", fields...}");
              continue;
            }
            // Everything in the object except "type" is kept as field values. The type is not
            // checked here; SetController looks it up and reads the values into each instance it
            // makes.
            BehaviourSpec spec{b["type"].get<std::string>(), b};
            spec.fields.erase("type");
            state.behaviours.push_back(std::move(spec));
          }
        }
        layer.states.push_back(std::move(state));
      }
    }
    // Without the key the first state that was kept is the default, so states dropped above do not
    // count.
    std::string defaultName = r.String(l, "defaultState", layer.states.empty() ? "" : layer.states[0].name, at);
    for (size_t si = 0; si < layer.states.size(); ++si)
      if (layer.states[si].name == defaultName) layer.defaultState = int(si);
    if (!layer.states.empty() && layer.states[size_t(layer.defaultState)].name != defaultName)
      r.Warn(at + "/defaultState", "no state \"" + defaultName + "\"; the first state is the default");
    auto stateIndex = [&layer](const std::string& name) {
      for (size_t si = 0; si < layer.states.size(); ++si)
        if (layer.states[si].name == name) return int(si);
      return -1;
    };
    if (const Json* transitions = r.Array(l, "transitions", at)) {
      for (size_t ti = 0; ti < transitions->size(); ++ti) {
        const Json& t = (*transitions)[ti];
        std::string tat = at + "/transitions/" + std::to_string(ti);
        if (!t.is_object()) {
          r.Warn(tat, "expected a transition object");
          continue;
        }
        r.CheckKeys(t, {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "fixedDuration", "offset",
                        "canTransitionToSelf"}, tat);
        AnimatorTransition transition;
        std::string from = r.String(t, "from", "", tat), to = r.String(t, "to", "", tat);
        // Both "Any" and a failed lookup give -1, so the test below has to compare the text again
        // to tell them apart.
        transition.from = from == "Any" ? -1 : stateIndex(from);
        transition.to = stateIndex(to);
        if ((from != "Any" && transition.from < 0) || transition.to < 0) {
          r.Warn(tat, "\"from\" and \"to\" must name states of the layer (\"from\" may be \"Any\"); skipped");
          continue;
        }
        transition.hasExitTime = r.Bool(t, "hasExitTime", false, tat);
        // Exit time and offset count in passes through the state, so an exit time of 1 is the end
        // of the first pass. The duration is in seconds when fixedDuration is set, otherwise a
        // fraction of the source state's length.
        transition.exitTime = std::max(0.0f, r.Number(t, "exitTime", 1, tat));
        transition.duration = std::max(0.0f, r.Number(t, "duration", 0.25f, tat));
        transition.fixedDuration = r.Bool(t, "fixedDuration", true, tat);
        transition.offset = r.Number(t, "offset", 0, tat);
        transition.canTransitionToSelf = r.Bool(t, "canTransitionToSelf", true, tat);
        // One bad condition drops the whole transition. Keeping it without that condition would
        // let it fire when it should not.
        bool valid = true;
        if (const Json* conditions = r.Array(t, "conditions", tat)) {
          for (size_t ci = 0; ci < conditions->size() && valid; ++ci) {
            const Json& c = (*conditions)[ci];
            std::string cat = tat + "/conditions/" + std::to_string(ci);
            AnimatorCondition condition;
            condition.parameter = c.is_object() ? controller->FindParameter(r.String(c, "parameter", "", cat)) : -1;
            if (condition.parameter < 0) {
              r.Warn(cat, "expected {\"parameter\" (a declared parameter), \"mode\", \"threshold\"}; transition skipped");
              valid = false;
              break;
            }
            r.CheckKeys(c, {"parameter", "mode", "threshold"}, cat);
            condition.mode = r.Enum(c, "mode", AnimatorConditionMode::If, cat);
            condition.threshold = r.Number(c, "threshold", 0, cat);
            AnimatorParameterType type = controller->parameters[size_t(condition.parameter)].type;
            bool boolean = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
            // If and IfNot go with bools and triggers, the comparisons with numbers, and equality
            // is refused for floats. A condition on a number must therefore name its mode, because
            // the fallback If does not fit it.
            bool boolMode = condition.mode == AnimatorConditionMode::If || condition.mode == AnimatorConditionMode::IfNot;
            if (boolean != boolMode || (type == AnimatorParameterType::Float && (condition.mode == AnimatorConditionMode::Equals ||
                                                                                  condition.mode == AnimatorConditionMode::NotEqual))) {
              r.Warn(cat + "/mode", "does not fit the parameter's type; transition skipped");
              valid = false;
              break;
            }
            transition.conditions.push_back(condition);
          }
        }
        if (!valid) continue;
        // With neither condition nor exit time it would be taken as soon as its source state is
        // current.
        if (transition.conditions.empty() && !transition.hasExitTime) {
          r.Warn(tat, "a transition needs conditions or an exit time; skipped");
          continue;
        }
        std::string target = layer.name + "." + layer.states[size_t(transition.to)].name;
        transition.name = (transition.from < 0 ? std::string("AnyState") : layer.name + "." + layer.states[size_t(transition.from)].name) +
                          " -> " + target;
        layer.transitions.push_back(std::move(transition));
      }
      // Advance takes the first transition that fits, so this gives those from any state
      // precedence over those of a single state. File order is kept within each group.
      std::stable_partition(layer.transitions.begin(), layer.transitions.end(),
                            [](const AnimatorTransition& t) { return t.from < 0; });
    }
    controller->layers.push_back(std::move(layer));
  }
  // Every bone path any clip animates, and which channels.
  for (AnimatorLayer& layer : controller->layers)
    for (AnimatorState& state : layer.states) {
      // Each distinct path gets one slot, at the same index in bonePaths and boneChannels, and
      // curveBones maps curve i of the state to its slot. If the first state animates "hip" and
      // "arm" and the second only "arm", the second state's curveBones holds just 1.
      if (!state.clip) continue;
      for (const BoneCurve& curve : state.clip->curves) {
        auto it = std::find(controller->bonePaths.begin(), controller->bonePaths.end(), curve.path);
        size_t bone = size_t(it - controller->bonePaths.begin());
        if (it == controller->bonePaths.end()) {
          controller->bonePaths.push_back(curve.path);
          controller->boneChannels.push_back({});
        }
        Channels& channels = controller->boneChannels[bone];
        // A channel counts as animated once one clip has keys for it. The Animator writes and
        // restores only such channels, so other code can move the rest of the bone.
        channels.position = channels.position || !curve.positionTimes.empty();
        channels.rotation = channels.rotation || !curve.rotationTimes.empty();
        channels.scale = channels.scale || !curve.scaleTimes.empty();
        state.curveBones.push_back(int(bone));
      }
    }
  return controller;
}

// The position returned is also the index into the Animator's runtime parameters; -1 when the name
// is not declared.
int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return int(i);
  return -1;
}

int AnimatorController::FindLayer(std::string_view name) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return int(i);
  return -1;
}

int AnimatorController::FindState(int layer, std::string_view name) const {
  // Takes the short name or "layer.state", and answers -1 for a layer out of range as well as for
  // an unknown name.
  if (layer < 0 || size_t(layer) >= layers.size()) return -1;
  const auto& states = layers[size_t(layer)].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name || states[i].fullPath == name) return int(i);
  return -1;
}

// With no state these give an empty string and IsName gives false, so the empty info returned for
// a bad layer can still be asked for its name.
const std::string& AnimatorStateInfo::name() const { return state ? state->name : kEmpty; }
const std::string& AnimatorStateInfo::fullPathName() const { return state ? state->fullPath : kEmpty; }
bool AnimatorStateInfo::IsName(std::string_view n) const { return state && (n == state->name || n == state->fullPath); }
const std::string& AnimatorTransitionInfo::name() const { return transition ? transition->name : kEmpty; }

// ---- registries -------------------------------------------------------------------------------

void StateBehaviours::Add(std::string typeName, std::unique_ptr<StateMachineBehaviour> (*make)()) {
  for (const BehaviourType& t : BehaviourTypes())
    if (t.name == typeName) {
      ENG_LOG_WARN("StateBehaviours: \"%s\" is registered twice; the first stays", typeName.c_str());
      return;
    }
  BehaviourTypes().push_back({std::move(typeName), make});
}

std::unique_ptr<StateMachineBehaviour> StateBehaviours::Make(std::string_view typeName) {
  // Null for an unknown name; SetController then warns and goes on without that behaviour.
  for (const BehaviourType& t : BehaviourTypes())
    if (t.name == typeName) return t.make();
  return nullptr;
}

void AnimationEvents::Add(std::string functionName, std::function<bool(Component&, const AnimationEvent&)> call) {
  EventMethods().push_back({std::move(functionName), std::move(call)});
}

bool AnimationEvents::Send(Object& target, const AnimationEvent& event) {
  // Each enabled component is offered the event by each method of that name, so several can
  // receive it. The result is true when at least one did, and the callers warn when none did.
  bool received = false;
  for (int i = 0; i < target.ComponentCount(); ++i) {
    Component* component = target.ComponentAt(i);
    if (!component->IsActiveAndEnabled()) continue;
    for (const EventMethod& method : EventMethods())
      if (method.name == event.functionName && method.call(*component, event)) received = true;
  }
  return received;
}

// ---- the Animator -----------------------------------------------------------------------------

namespace {

// Separate bits, so they can be combined in PoseBuffer::set: 3 means position and rotation.
enum ChannelBits : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };

// One pose over the controller's bones, with which channels are set.
struct PoseBuffer {
  // The arrays run parallel and are indexed like bonePaths. In a sampled pose a value counts only
  // when its bit in `set` is present.
  std::vector<vec3> positions, scales;
  std::vector<quat> rotations;
  std::vector<uint8_t> set;
  void Resize(size_t n) {
    // Neutral values. A bone that Bind cannot find keeps them in the bind pose, but they reach no
    // transform because its slot in `bones` is null.
    positions.assign(n, vec3(0));
    scales.assign(n, vec3(1));
    rotations.assign(n, quat(1, 0, 0, 0));
    set.assign(n, 0);
  }
};

void SampleState(const AnimatorState& state, float normalizedTime, PoseBuffer& out) {
  // Only the bits are cleared; values of an earlier sample stay in the arrays but no longer count.
  // A state without a clip thus gives an empty pose, and Combine leaves what is below it as it is.
  std::fill(out.set.begin(), out.set.end(), uint8_t(0));
  if (!state.clip) return;
  float t = ClipTime(state, normalizedTime);
  const auto& curves = state.clip->curves;
  for (size_t i = 0; i < curves.size() && i < state.curveBones.size(); ++i) {
    size_t bone = size_t(state.curveBones[i]);
    if (AnimationClip::SamplePosition(curves[i], t, out.positions[bone])) out.set[bone] |= kPosition;
    if (AnimationClip::SampleRotation(curves[i], t, out.rotations[bone])) out.set[bone] |= kRotation;
    if (AnimationClip::SampleScale(curves[i], t, out.scales[bone])) out.set[bone] |= kScale;
  }
}

// result = lerp(result, blend of a and b, weight) on the channels a or b set; a channel only one side sets
// blends against what is below (the bind pose on the base layer). Weights of exactly 0 or 1 skip the
// interpolation (the base layer always has weight 1).
void Combine(PoseBuffer& result, const PoseBuffer& a, const PoseBuffer* b, float blend, float weight) {
  if (weight <= 0) return;
  // At the ends of a blend only one side is read. From 1 on, b stands in for a, and a bone that
  // only a sets keeps what is below it, just as a full mix towards b would give.
  if (b && blend <= 0) b = nullptr;
  bool onlyB = b && blend >= 1;
  const PoseBuffer& first = onlyB ? *b : a;
  if (onlyB) b = nullptr;
  for (size_t i = 0; i < result.set.size(); ++i) {
    uint8_t bits = uint8_t(first.set[i] | (b ? b->set[i] : 0));
    if (!bits) continue;
    if (bits & kPosition) {
      // Say x is 0 below, a sets it to 10, b does not set it, and blend is 0.25. The layer value
      // starts at 10 and mixes towards 0, giving 7.5. With weight 0.5 the result is halfway
      // between 0 and 7.5, so 3.75.
      vec3 layer = first.set[i] & kPosition ? first.positions[i] : result.positions[i];
      if (b) layer = glm::mix(layer, b->set[i] & kPosition ? b->positions[i] : result.positions[i], blend);
      result.positions[i] = weight >= 1 ? layer : glm::mix(result.positions[i], layer, weight);
    }
    if (bits & kRotation) {
      quat layer = first.set[i] & kRotation ? first.rotations[i] : result.rotations[i];
      if (b) layer = Slerp(layer, b->set[i] & kRotation ? b->rotations[i] : result.rotations[i], blend);
      result.rotations[i] = weight >= 1 ? layer : Slerp(result.rotations[i], layer, weight);
    }
    if (bits & kScale) {
      vec3 layer = first.set[i] & kScale ? first.scales[i] : result.scales[i];
      if (b) layer = glm::mix(layer, b->set[i] & kScale ? b->scales[i] : result.scales[i], blend);
      result.scales[i] = weight >= 1 ? layer : glm::mix(result.scales[i], layer, weight);
    }
  }
}

}  // namespace

// Everything that belongs to one run of a controller. SetController replaces it as a whole, so
// parameters, clocks, bones and queued calls of the old controller go with it; only the generation
// is carried on.
struct Animator::Runtime {
  // One slot for each kind of value; the declared type decides which one the setters and
  // conditions use. Triggers share `b` with bools.
  struct Param {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  // Playback of one layer. `time` and `nextTime` are normalised and keep counting past 1, so 2.25
  // is a quarter into the third pass, while `elapsed` and `duration` are seconds. `next` is -1 and
  // `transition` null unless a blend is running; the three places that end or start one must
  // change both together.
  struct Layer {
    int current = -1;
    float time = 0;
    bool fresh = true;  // just entered: events at the very start fire
    int next = -1;
    float nextTime = 0;
    bool nextFresh = true;
    const AnimatorTransition* transition = nullptr;
    float elapsed = 0, duration = 0;
    float weight = 1;
    // `transition` may point at this member, so the layers must not be copied or the vector
    // resized once SetController has sized it.
    AnimatorTransition crossFade;  // the transition CrossFade runs
  };
  // State changes are noted here and reported to the behaviours only after Advance has written the
  // pose.
  struct Call {
    enum Kind { Enter, Exit } kind;
    int layer, state;
    float time;
  };
  struct PendingEvent {
    std::shared_ptr<const AnimationClip> clip;  // keeps `event` alive
    const AnimationEvent* event;
  };
  std::vector<Param> params;
  std::vector<Layer> layers;
  // False until the first Advance, so the bind pose is taken from the transforms at that moment
  // and not when the controller is set.
  bool bound = false;
  std::vector<Transform*> bones;
  PoseBuffer bindPose, result, a, b;
  std::array<Transform*, size_t(HumanBone::Count)> human{};
  bool humanBound = false;
  std::vector<std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>>> behaviours;  // [layer][state]
  std::vector<Call> calls;
  std::vector<PendingEvent> events;
  std::vector<std::string> warned;
  uint32_t generation = 0;  // grows with every controller change (callbacks may change it)
};

Animator::Animator() : runtime_(std::make_unique<Runtime>()) {}
Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  // Must come before the runtime is replaced, as the old one knows the bones and their bind pose.
  // Otherwise the next Bind would record a half-played pose as the bind pose.
  RestoreBindPose();
  // The count has to go on rising across the swap. A new Runtime starts at 0, and a swap made
  // inside a callback is noticed only because the number has changed.
  uint32_t generation = runtime_->generation + 1;
  runtime_ = std::make_unique<Runtime>();
  runtime_->generation = generation;
  controller_ = std::move(c);
  if (!controller_) return;
  Runtime& r = *runtime_;
  // Filled in declaration order, so that a parameter's index is the same here and in the
  // controller.
  for (const AnimatorParameter& p : controller_->parameters)
    r.params.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
  r.layers.resize(controller_->layers.size());
  r.behaviours.resize(controller_->layers.size());
  for (size_t li = 0; li < controller_->layers.size(); ++li) {
    const AnimatorLayer& layer = controller_->layers[li];
    r.layers[li].weight = li == 0 ? 1 : layer.defaultWeight;
    r.behaviours[li].resize(layer.states.size());
    for (size_t si = 0; si < layer.states.size(); ++si)
      for (const BehaviourSpec& spec : layer.states[si].behaviours) {
        std::unique_ptr<StateMachineBehaviour> behaviour = StateBehaviours::Make(spec.type);
        if (!behaviour) {
          ENG_LOG_WARN("Animator on \"%s\": state \"%s\" names an unknown behaviour \"%s\"; skipped",
                       object().name().c_str(), layer.states[si].fullPath.c_str(), spec.type.c_str());
          continue;
        }
        FieldContext context;
        context.file = "behaviour " + spec.type + " of " + layer.states[si].fullPath;
        // The controller is shared and const, so each instance is read from its own copy of the
        // fields.
        Json fields = spec.fields;
        Fields reader(Fields::Mode::Read, fields, context, "");
        behaviour->Reflect(reader);
        context.RunDeferred();
        for (const std::string& e : context.errors) ENG_LOG_WARN("%s", e.c_str());
        r.behaviours[li][si].push_back(std::move(behaviour));
      }
  }
  r.calls.reserve(8);
  r.events.reserve(8);
}

void Animator::Bind() {
  Runtime& r = *runtime_;
  // Runs once for each runtime, from its first Advance. Clearing humanBound makes GetBoneTransform
  // look its bones up again.
  r.bound = true;
  r.humanBound = false;
  if (!controller_) return;
  size_t n = controller_->bonePaths.size();
  r.bones.assign(n, nullptr);
  r.bindPose.Resize(n);
  r.result.Resize(n);
  r.a.Resize(n);
  r.b.Resize(n);
  Transform& root = transform();
  for (size_t i = 0; i < n; ++i) {
    const std::string& path = controller_->bonePaths[i];
    // An empty path means the Animator's own transform. A bone that is not found stays null in its
    // slot, so the indices keep matching bonePaths.
    Transform* bone = path.empty() ? &root : root.Find(path);
    if (!bone) {
      ENG_LOG_WARN("Animator on \"%s\": no bone \"%s\"; its curves are skipped", object().name().c_str(), path.c_str());
      continue;
    }
    r.bones[i] = bone;
    r.bindPose.positions[i] = bone->localPosition();
    r.bindPose.rotations[i] = bone->localRotation();
    r.bindPose.scales[i] = bone->localScale();
  }
}

void Animator::RestoreBindPose() {
  Runtime& r = *runtime_;
  // Before Bind there is no recorded pose to go back to. Afterwards only the animated channels are
  // written, so changes that other code made to the rest of a bone survive.
  if (!r.bound || !controller_) return;
  for (size_t i = 0; i < r.bones.size(); ++i) {
    Transform* bone = r.bones[i];
    if (!bone) continue;
    const AnimatorController::Channels& c = controller_->boneChannels[i];
    if (c.position) bone->SetLocalPosition(r.bindPose.positions[i]);
    if (c.rotation) bone->SetLocalRotation(r.bindPose.rotations[i]);
    if (c.scale) bone->SetLocalScale(r.bindPose.scales[i]);
  }
}

void Animator::Rebind() {
  // Copied because SetController overwrites controller_. Starting over also means default
  // parameters, default layer weights and no current state until the next Advance.
  std::shared_ptr<const AnimatorController> c = controller_;
  // The first bind pose stays the default pose: restore it, then start over from it.
  RestoreBindPose();
  SetController(std::move(c));
  // Comes last, so that the axes are taken from the restored pose and not from an animated one.
  IK::CaptureLookAxes(*this);
}

namespace {
// Effective speed of a state: its own, its speed parameter's and the animator's.
float StateSpeed(const AnimatorState& state, float parameter, float animatorSpeed) { return state.speed * parameter * animatorSpeed; }
}  // namespace

void Animator::Advance(float dt) {
  // The steps build on each other: clocks and transitions first, then the pose from the new
  // clocks, then the behaviours, which so find this frame's pose in place. Events passed on the
  // way are only queued; SendEvents delivers them later.
  if (!controller_) return;
  Runtime& r = *runtime_;
  if (!r.bound) Bind();
  const AnimatorController& c = *controller_;
  auto floatParam = [&](const std::string& name, float fallback) {
    int i = name.empty() ? -1 : c.FindParameter(name);
    return i >= 0 ? r.params[size_t(i)].f : fallback;
  };
  auto speedOf = [&](const AnimatorState& s) { return StateSpeed(s, floatParam(s.speedParameter, 1), speed); };
  // Moves one state's clock and queues the events it passed; returns the time before.
  auto advanceState = [&](const AnimatorState& s, float& time, bool& fresh) {
    // A time parameter replaces the clock: its value is the normalised time, and dt and speed have
    // no part in it. Otherwise seconds are turned into passes: 0.1 s at speed 1.5 on a 2 second
    // state adds 0.1 * 1.5 / 2 = 0.075.
    float before = time;
    if (!s.timeParameter.empty()) time = floatParam(s.timeParameter, time);
    else time += dt * speedOf(s) / s.length();
    if (s.clip)
      ForEachPassedEvent(*s.clip, s.loops(), before, time, fresh,
                         [&](const AnimationEvent& e) { r.events.push_back({s.clip, &e}); });
    fresh = false;
    return before;
  };
  auto conditionsHold = [&](const AnimatorTransition& t) {
    // All conditions must hold. An empty list holds too, which leaves the decision to the exit
    // time that FromJson demands in that case.
    for (const AnimatorCondition& cond : t.conditions) {
      const AnimatorParameter& p = c.parameters[size_t(cond.parameter)];
      const Runtime::Param& v = r.params[size_t(cond.parameter)];
      // Used by Greater and Less only; FromJson has already refused those modes for bools and
      // triggers.
      float value = p.type == AnimatorParameterType::Float ? v.f : float(v.i);
      bool holds = false;
      switch (cond.mode) {
        case AnimatorConditionMode::If: holds = v.b; break;
        case AnimatorConditionMode::IfNot: holds = !v.b; break;
        case AnimatorConditionMode::Greater: holds = value > cond.threshold; break;
        case AnimatorConditionMode::Less: holds = value < cond.threshold; break;
        // Compared as integers, so the threshold loses its fraction: 2.7 counts as 2.
        case AnimatorConditionMode::Equals: holds = v.i == int(cond.threshold); break;
        case AnimatorConditionMode::NotEqual: holds = v.i != int(cond.threshold); break;
      }
      if (!holds) return false;
    }
    return true;
  };
  // Exit times below 1 repeat every cycle at that fraction; from 1 on they are reached once.
  auto exitReached = [](float exitTime, float before, float now) {
    // True when the step (before, now] crosses the exit point. For exit time 0.75 and a step from
    // 1.7 to 1.8, `cycle` is floor(1.05) = 1 and the point 1.75 lies inside. At `now` 0.5, `cycle`
    // is -1, so it is not reached yet. A clock that stands still or runs backwards reaches none.
    if (exitTime >= 1) return before < exitTime && exitTime <= now;
    float cycle = std::floor(now - exitTime);
    return cycle >= 0 && cycle + exitTime > before && cycle + exitTime <= now;
  };

  for (size_t li = 0; li < c.layers.size(); ++li) {
    const AnimatorLayer& layer = c.layers[li];
    Runtime::Layer& L = r.layers[li];
    if (layer.states.empty()) continue;
    // The default state is entered on the first Advance, unless Play has already chosen a state
    // for the layer.
    if (L.current < 0) {
      L.current = layer.defaultState;
      L.time = 0;
      L.fresh = true;
      r.calls.push_back({Runtime::Call::Enter, int(li), L.current, 0});
    }
    const AnimatorState& current = layer.states[size_t(L.current)];
    // The time before the step is kept because the exit-time test below needs both ends of it.
    float before = advanceState(current, L.time, L.fresh);
    // While a blend runs both clocks go on and no other transition of this layer is tested, so it
    // spends no triggers meanwhile. Play and CrossFade can still cut in.
    if (L.transition) {
      advanceState(layer.states[size_t(L.next)], L.nextTime, L.nextFresh);
      L.elapsed += dt;
      if (L.elapsed >= L.duration) {
        // The old state is left at the end of the blend although the new one was entered at its
        // start; in between both count as active and both get updates.
        r.calls.push_back({Runtime::Call::Exit, int(li), L.current, L.time});
        L.current = L.next;
        // The new state keeps the clock it built up during the blend, so it goes on without a
        // jump.
        L.time = L.nextTime;
        L.fresh = L.nextFresh;
        L.next = -1;
        L.transition = nullptr;
      }
      continue;
    }
    // Tried in list order, and the first that passes all four tests is taken; the break at the end
    // allows one transition per layer and step.
    for (const AnimatorTransition& t : layer.transitions) {
      if (t.from >= 0 && t.from != L.current) continue;
      if (t.from < 0 && !t.canTransitionToSelf && t.to == L.current) continue;
      if (!conditionsHold(t)) continue;
      if (t.hasExitTime && !exitReached(t.exitTime, before, L.time)) continue;
      // Triggers are used up only by a transition that is taken. Layers run in order, so a trigger
      // spent by layer 0 is already gone for layer 1 in the same step.
      for (const AnimatorCondition& cond : t.conditions)
        if (c.parameters[size_t(cond.parameter)].type == AnimatorParameterType::Trigger) r.params[size_t(cond.parameter)].b = false;
      // A relative duration is scaled by the state's real playing time: 0.25 of a 2 second state
      // at speed 0.5 is 0.25 * 2 / 0.5 = 1 second. The lower bound keeps a state at speed 0 from
      // dividing by zero.
      float seconds = t.fixedDuration ? t.duration : t.duration * current.length() / std::max(std::fabs(speedOf(current)), 1e-6f);
      if (seconds <= 0) {
        // With no duration the switch is immediate, exit before enter, and the pose below already
        // shows the new state.
        r.calls.push_back({Runtime::Call::Exit, int(li), L.current, L.time});
        L.current = t.to;
        L.time = t.offset;
        L.fresh = true;
        r.calls.push_back({Runtime::Call::Enter, int(li), L.current, L.time});
      } else {
        // Points into the controller's own list, which controller_ keeps alive; SetController
        // drops both together.
        L.transition = &t;
        L.next = t.to;
        L.nextTime = t.offset;
        L.nextFresh = true;
        L.elapsed = 0;
        // Above 0 in this branch; the blend factor is divided by it here and in GetTransitionInfo.
        L.duration = seconds;
        r.calls.push_back({Runtime::Call::Enter, int(li), L.next, L.nextTime});
      }
      break;
    }
  }

  // The pose: bind pose, then each layer over what is below it.
  if (!c.bonePaths.empty()) {
    // Each step starts again from the bind pose and not from the last result, so that layers with
    // partial weight do not pile up from frame to frame.
    r.result.positions = r.bindPose.positions;
    r.result.rotations = r.bindPose.rotations;
    r.result.scales = r.bindPose.scales;
    for (size_t li = 0; li < c.layers.size(); ++li) {
      const AnimatorLayer& layer = c.layers[li];
      const Runtime::Layer& L = r.layers[li];
      // A layer at weight 0 is left out of the pose only. Its clocks, transitions and events have
      // already run above, and its behaviours are still called below.
      if (L.current < 0 || (li > 0 && L.weight <= 0)) continue;
      SampleState(layer.states[size_t(L.current)], L.time, r.a);
      const PoseBuffer* next = nullptr;
      float blend = 0;
      if (L.transition) {
        SampleState(layer.states[size_t(L.next)], L.nextTime, r.b);
        next = &r.b;
        blend = std::clamp(L.elapsed / L.duration, 0.0f, 1.0f);
      }
      // Layer 0 is blended at full weight whatever SetLayerWeight stored for it.
      Combine(r.result, r.a, next, blend, li == 0 ? 1.0f : std::clamp(L.weight, 0.0f, 1.0f));
    }
    for (size_t i = 0; i < r.bones.size(); ++i) {
      Transform* bone = r.bones[i];
      if (!bone) continue;
      const AnimatorController::Channels& ch = c.boneChannels[i];
      if (ch.position) bone->SetLocalPosition(r.result.positions[i]);
      if (ch.rotation) bone->SetLocalRotation(r.result.rotations[i]);
      if (ch.scale) bone->SetLocalScale(r.result.scales[i]);
    }
  }

  // Behaviours last: they may change parameters or jump to states (or even swap the controller).
  uint32_t generation = r.generation;
  // `c` and the infos made below refer into this controller, so it is held here in case a
  // behaviour sets another one.
  std::shared_ptr<const AnimatorController> keep = controller_;
  auto info = [&](int li, int state, float time) {
    return AnimatorStateInfo{&c.layers[size_t(li)].states[size_t(state)], time};
  };
  for (size_t i = 0; i < r.calls.size() && runtime_->generation == generation; ++i) {
    // Copied, because a behaviour that calls Play or CrossFade appends to this list and may move
    // its storage. The size is read again on each turn, so notices added that way are handled in
    // this same loop.
    Runtime::Call call = r.calls[i];
    for (auto& behaviour : r.behaviours[size_t(call.layer)][size_t(call.state)]) {
      if (runtime_->generation != generation) break;
      if (call.kind == Runtime::Call::Enter) behaviour->OnStateEnter(*this, info(call.layer, call.state, call.time), call.layer);
      else behaviour->OnStateExit(*this, info(call.layer, call.state, call.time), call.layer);
    }
  }
  if (runtime_->generation != generation) return;
  // Notices added from here on, by the updates below or by callers between frames, wait for the
  // next Advance.
  r.calls.clear();
  for (size_t li = 0; li < r.layers.size() && runtime_->generation == generation; ++li) {
    // Turn 0 serves the current state and turn 1 the one being blended in, if there is one. The
    // layer is read again on each turn because a callback may have jumped to another state.
    for (int which = 0; which < 2; ++which) {
      const Runtime::Layer& L = r.layers[li];
      int state = which == 0 ? L.current : L.next;
      float time = which == 0 ? L.time : L.nextTime;
      if (state < 0) continue;
      for (auto& behaviour : r.behaviours[li][size_t(state)]) {
        if (runtime_->generation != generation) break;
        behaviour->OnStateUpdate(*this, info(int(li), state, time), int(li));
        if (runtime_->generation != generation) break;
        behaviour->OnStateMove(*this, info(int(li), state, time), int(li));
      }
    }
  }
}

void Animator::SendEvents() {
  Runtime& r = *runtime_;
  if (r.events.empty()) return;
  uint32_t generation = r.generation;
  for (size_t i = 0; i < r.events.size(); ++i) {
    Runtime::PendingEvent pending = r.events[i];  // keeps the clip alive through the call
    if (!AnimationEvents::Send(object(), *pending.event))
      ENG_LOG_WARN("Animator on \"%s\": event \"%s\" has no receiver", object().name().c_str(), pending.event->functionName.c_str());
    // A receiver that sets another controller replaces the runtime and this list with it, so the
    // remaining events are dropped and the old runtime must not be touched again.
    if (runtime_->generation != generation) return;
  }
  r.events.clear();
}

void Animator::Evaluate(float seconds) {
  // One whole step for callers that drive the Animator by hand; unlike in the world's pass, the
  // events go out before other animators have moved.
  Advance(seconds);
  SendEvents();
}

namespace {
bool WarnOnce(std::vector<std::string>& warned, std::string_view name) {
  // True the first time a name turns up. The list belongs to the runtime, so after a controller
  // change the same name is reported afresh.
  for (const std::string& w : warned)
    if (w == name) return false;
  warned.emplace_back(name);
  return true;
}
}  // namespace

int Animator::ParameterIndex(std::string_view name, AnimatorParameterType type) const {
  int index = controller_ ? controller_->FindParameter(name) : -1;
  // A parameter of another type counts as missing. Each name is reported once only, since setters
  // may be called in every frame and would flood the log.
  if (index >= 0 && controller_->parameters[size_t(index)].type == type) return index;
  if (WarnOnce(runtime_->warned, name))
    ENG_LOG_WARN("Animator on \"%s\": no %s parameter \"%.*s\"", object().name().c_str(),
                 EnumNames(AnimatorParameterType{}).NameOf(int64_t(type)), int(name.size()), name.data());
  return -1;
}

void Animator::SetFloat(std::string_view name, float value) {
  int i = ParameterIndex(name, AnimatorParameterType::Float);
  // NaN or infinity is stored as 0; through a speed or time parameter it would otherwise get into
  // the state clocks.
  if (i >= 0) runtime_->params[size_t(i)].f = std::isfinite(value) ? value : 0;
}
void Animator::SetInteger(std::string_view name, int value) {
  int i = ParameterIndex(name, AnimatorParameterType::Int);
  if (i >= 0) runtime_->params[size_t(i)].i = value;
}
void Animator::SetBool(std::string_view name, bool value) {
  int i = ParameterIndex(name, AnimatorParameterType::Bool);
  if (i >= 0) runtime_->params[size_t(i)].b = value;
}
void Animator::SetTrigger(std::string_view name) {
  int i = ParameterIndex(name, AnimatorParameterType::Trigger);
  // Stays set until a transition that tests it is taken or ResetTrigger clears it, so it can be
  // set before the state that waits for it is reached.
  if (i >= 0) runtime_->params[size_t(i)].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  int i = ParameterIndex(name, AnimatorParameterType::Trigger);
  if (i >= 0) runtime_->params[size_t(i)].b = false;
}
float Animator::GetFloat(std::string_view name) const {
  // The getters neither warn nor check the type. An unknown name gives 0 or false, and a parameter
  // of another type gives its slot of the requested kind, without conversion.
  int index = controller_ ? controller_->FindParameter(name) : -1;
  return index >= 0 ? runtime_->params[size_t(index)].f : 0;
}
int Animator::GetInteger(std::string_view name) const {
  int index = controller_ ? controller_->FindParameter(name) : -1;
  return index >= 0 ? runtime_->params[size_t(index)].i : 0;
}
bool Animator::GetBool(std::string_view name) const {
  int index = controller_ ? controller_->FindParameter(name) : -1;
  return index >= 0 && runtime_->params[size_t(index)].b;
}


int Animator::FindStateIn(std::string_view stateName, int& layer) const {
  if (!controller_) return -1;
  // `layer` goes in as one layer, or negative for all, and comes out as the layer that holds the
  // state; on failure it is unchanged. The lowest layer with a match wins. A layer past the end
  // makes an empty range, so the result is -1.
  int first = layer < 0 ? 0 : layer, last = layer < 0 ? layerCount() - 1 : std::min(layer, layerCount() - 1);
  for (int li = first; li <= last; ++li) {
    int state = controller_->FindState(li, stateName);
    if (state >= 0) {
      layer = li;
      return state;
    }
  }
  return -1;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  int state = FindStateIn(stateName, layer);
  if (state < 0) {
    ENG_LOG_WARN("Animator on \"%s\": no state \"%.*s\" to play", object().name().c_str(), int(stateName.size()), stateName.data());
    return;
  }
  Runtime& r = *runtime_;
  Runtime::Layer& L = r.layers[size_t(layer)];
  // Both sides of a running blend get an exit, because both were entered. A layer that has not
  // started yet has nothing to leave.
  if (L.current >= 0) r.calls.push_back({Runtime::Call::Exit, layer, L.current, L.time});
  if (L.next >= 0) r.calls.push_back({Runtime::Call::Exit, layer, L.next, L.nextTime});
  L.current = state;
  L.time = normalizedTime;
  // Lets events lying exactly at the start time fire on the next step. Playing the state that is
  // already current restarts it in the same way.
  L.fresh = true;
  L.next = -1;
  L.transition = nullptr;
  r.calls.push_back({Runtime::Call::Enter, layer, state, normalizedTime});
}

void Animator::CrossFade(std::string_view stateName, float duration, int layer) {
  int state = FindStateIn(stateName, layer);
  if (state < 0) {
    ENG_LOG_WARN("Animator on \"%s\": no state \"%.*s\" to cross-fade to", object().name().c_str(), int(stateName.size()), stateName.data());
    return;
  }
  Runtime::Layer& L = runtime_->layers[size_t(layer)];
  // A fade needs a state to start from and a finite duration above 0; anything else becomes a
  // plain jump. `layer` has been resolved by now, so Play searches that one layer only.
  if (L.current < 0 || duration <= 0 || !std::isfinite(duration)) {
    Play(stateName, layer);
    return;
  }
  const AnimatorLayer& l = controller_->layers[size_t(layer)];
  // The fade fills in a transition of its own, so Advance, IsInTransition and GetTransitionInfo
  // treat it like one from the controller.
  L.crossFade.from = L.current;
  L.crossFade.to = state;
  L.crossFade.name = l.states[size_t(L.current)].fullPath + " -> " + l.states[size_t(state)].fullPath;
  // An unfinished blend loses its target, which therefore gets its exit. The new fade starts from
  // the current state alone, not from the mixture shown so far.
  if (L.next >= 0) runtime_->calls.push_back({Runtime::Call::Exit, layer, L.next, L.nextTime});
  L.transition = &L.crossFade;
  L.next = state;
  L.nextTime = 0;
  L.nextFresh = true;
  L.elapsed = 0;
  L.duration = duration;
  runtime_->calls.push_back({Runtime::Call::Enter, layer, state, 0});
}

int Animator::layerCount() const { return controller_ ? int(controller_->layers.size()) : 0; }

const std::string& Animator::GetLayerName(int layer) const {
  return controller_ && layer >= 0 && layer < layerCount() ? controller_->layers[size_t(layer)].name : kEmpty;
}

int Animator::GetLayerIndex(std::string_view name) const { return controller_ ? controller_->FindLayer(name) : -1; }

float Animator::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < layerCount() ? runtime_->layers[size_t(layer)].weight : 0;
}

void Animator::SetLayerWeight(int layer, float weight) {
  // NaN is refused before the clamp, because std::clamp would let it through.
  if (layer < 0 || layer >= layerCount() || !std::isfinite(weight)) {
    ENG_LOG_WARN("Animator on \"%s\": SetLayerWeight(%d, %g) ignored", object().name().c_str(), layer, weight);
    return;
  }
  runtime_->layers[size_t(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const AnimatorLayer& l = controller_->layers[size_t(layer)];
  const Runtime::Layer& L = runtime_->layers[size_t(layer)];
  if (l.states.empty()) return {};
  // Before the first Advance no state is current, so the default state at time 0 is reported,
  // which is what Advance will enter.
  int state = L.current >= 0 ? L.current : l.defaultState;
  return AnimatorStateInfo{&l.states[size_t(state)], L.current >= 0 ? L.time : 0};
}

AnimatorStateInfo Animator::GetNextStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const Runtime::Layer& L = runtime_->layers[size_t(layer)];
  // Empty info unless a blend is running; callers can test its `state` for null.
  if (L.next < 0) return {};
  return AnimatorStateInfo{&controller_->layers[size_t(layer)].states[size_t(L.next)], L.nextTime};
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && runtime_->layers[size_t(layer)].transition != nullptr;
}

AnimatorTransitionInfo Animator::GetTransitionInfo(int layer) const {
  if (!IsInTransition(layer)) return {};
  const Runtime::Layer& L = runtime_->layers[size_t(layer)];
  // A running transition has a duration above 0, so the division holds: 0.1 s into 0.25 s gives
  // 0.4.
  return AnimatorTransitionInfo{L.transition, std::clamp(L.elapsed / L.duration, 0.0f, 1.0f)};
}

Transform* Animator::GetBoneTransform(HumanBone bone) {
  if (bone == HumanBone::Count) return nullptr;
  Runtime& r = *runtime_;
  // All bones are looked up at the first request and then kept, including those not found. Later
  // changes to humanBones or the hierarchy show only after Bind or a new controller has reset the
  // table.
  if (!r.humanBound) {
    r.humanBound = true;
    Transform& root = transform();
    for (size_t i = 0; i < size_t(HumanBone::Count); ++i) {
      r.human[i] = nullptr;
      const char* name = EnumNames(HumanBone{}).NameOf(int64_t(i));
      // An explicit binding goes before the search by name, and the last binding for a bone
      // decides. The search runs only when the bindings gave no transform.
      for (const HumanBoneBinding& binding : humanBones)
        if (size_t(binding.bone) == i) r.human[i] = binding.path.empty() ? &root : root.Find(binding.path);
      if (!r.human[i] && name) r.human[i] = FindDescendant(root, name);
    }
  }
  return r.human[size_t(bone)];
}

// IK goals are plain values; ik.cpp solves them.
void Animator::SetIKPosition(IKGoal goal, vec3 p) { ik_.goals[size_t(goal)].position = p; }
void Animator::SetIKRotation(IKGoal goal, quat q) {
  // Stored at length 1; a quaternion of almost no length becomes the identity instead of being
  // divided by nearly 0.
  float length = glm::length(q);
  ik_.goals[size_t(goal)].rotation = length > 1e-6f ? q / length : quat(1, 0, 0, 0);
}
void Animator::SetIKPositionWeight(IKGoal goal, float w) { ik_.goals[size_t(goal)].positionWeight = std::clamp(w, 0.0f, 1.0f); }
void Animator::SetIKRotationWeight(IKGoal goal, float w) { ik_.goals[size_t(goal)].rotationWeight = std::clamp(w, 0.0f, 1.0f); }
// A hint is kept in the slot of the goal with the same number, so IKHint and IKGoal must stay in
// matching order.
void Animator::SetIKHintPosition(IKHint hint, vec3 p) { ik_.goals[size_t(hint)].hint = p; }
void Animator::SetIKHintPositionWeight(IKHint hint, float w) { ik_.goals[size_t(hint)].hintWeight = std::clamp(w, 0.0f, 1.0f); }
void Animator::SetLookAtPosition(vec3 p) { ik_.lookAt.position = p; }
void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) {
  IKLookAt& l = ik_.lookAt;
  l.weight = std::clamp(weight, 0.0f, 1.0f);
  l.bodyWeight = std::clamp(bodyWeight, 0.0f, 1.0f);
  l.headWeight = std::clamp(headWeight, 0.0f, 1.0f);
  l.eyesWeight = std::clamp(eyesWeight, 0.0f, 1.0f);
  l.clampWeight = std::clamp(clampWeight, 0.0f, 1.0f);
}

void Animator::OnEnable() {
  // Only a different controller is applied, so disabling and enabling again keeps states and
  // parameters. With no asset assigned, a controller set from code stays.
  if (controller.get() && controller.get() != controller_.get()) SetController(controller.shared());
  if (!ik_.lookAxesKnown) IK::CaptureLookAxes(*this);
  world().Module<AnimationWorld>().Add(*this);
}

void Animator::OnDisable() { world().Module<AnimationWorld>().Remove(*this); }

void Animator::Reflect(Fields& f) {
  f("controller", controller);
  f("humanBones", humanBones);
  f("speed", speed);
  f("unscaledTime", unscaledTime);
}

// ---- the clip player --------------------------------------------------------------------------

struct ClipPlayer::Runtime {
  // Runs parallel to `bindings`. A clip's list of bones stays empty until the clip is first
  // played.
  std::vector<std::shared_ptr<const AnimationClip>> clips;
  std::vector<std::vector<Transform*>> bindings;  // per clip, per curve
  int playing = -1;  // clip index
  int last = -1;
  bool active = false;
  bool fresh = false;
  // Counts seconds, unlike the Animator's normalised clocks; Advance divides by the length where
  // events need positions.
  float time = 0;  // seconds
  std::vector<std::pair<std::shared_ptr<const AnimationClip>, const AnimationEvent*>> events;
};

ClipPlayer::ClipPlayer() : runtime_(std::make_unique<Runtime>()) {}
ClipPlayer::~ClipPlayer() = default;

void ClipPlayer::AddClip(std::shared_ptr<const AnimationClip> clip) {
  if (!clip) return;
  // Each clip adds one entry to both lists, which keeps their indices equal.
  runtime_->clips.push_back(std::move(clip));
  runtime_->bindings.emplace_back();
}

bool ClipPlayer::Play() {
  if (runtime_->clips.empty()) return false;
  // Goes by name, and the search starts at the front, so it finds this same clip even if a later
  // one shares its name.
  return Play(runtime_->clips.front()->name);
}

bool ClipPlayer::Play(std::string_view name) {
  Runtime& r = *runtime_;
  for (size_t i = 0; i < r.clips.size(); ++i) {
    if (r.clips[i]->name != name) continue;
    // Bones are looked up at the first play and then kept. A missing one stays in the list as
    // null, so that curve i still belongs to entry i.
    if (r.bindings[i].empty() && !r.clips[i]->curves.empty()) {
      for (const BoneCurve& curve : r.clips[i]->curves) {
        Transform* bone = curve.path.empty() ? &transform() : transform().Find(curve.path);
        if (!bone) ENG_LOG_WARN("ClipPlayer on \"%s\": no bone \"%s\" for clip \"%s\"", object().name().c_str(), curve.path.c_str(), r.clips[i]->name.c_str());
        r.bindings[i].push_back(bone);
      }
    }
    r.playing = r.last = int(i);
    // Playing the clip that is already running starts it again from 0, with events at 0 included.
    r.active = true;
    r.fresh = true;
    r.time = 0;
    return true;
  }
  ENG_LOG_WARN("ClipPlayer on \"%s\": no clip \"%.*s\"", object().name().c_str(), int(name.size()), name.data());
  return false;
}

// Clip, time and pose stay where they are, and events already queued are still sent.
void ClipPlayer::Stop() { runtime_->active = false; }
bool ClipPlayer::isPlaying() const { return runtime_->active; }
bool ClipPlayer::IsPlaying(std::string_view name) const {
  // `active` is set only in Play, right after `playing`, so the index is valid whenever the first
  // test passes.
  return runtime_->active && runtime_->clips[size_t(runtime_->playing)]->name == name;
}
float ClipPlayer::time() const { return runtime_->time; }

void ClipPlayer::Advance(float dt) {
  Runtime& r = *runtime_;
  if (!r.active) return;
  const std::shared_ptr<const AnimationClip>& clip = r.clips[size_t(r.playing)];
  float before = r.time;
  r.time += dt * speed;
  // The clock stops at the end and the player switches itself off, but this step is still
  // finished: the last pose is written and events up to the end are queued.
  if (!clip->loop && r.time >= clip->length) {
    r.time = clip->length;
    r.active = false;
  }
  float length = clip->length;
  ForEachPassedEvent(*clip, clip->loop, before / length, r.time / length, r.fresh,
                     [&](const AnimationEvent& e) { r.events.emplace_back(clip, &e); });
  r.fresh = false;
  // Wraps into one pass: length 2 and time 5 give 5 - floor(2.5) * 2 = 1. r.time itself is not
  // wrapped, because the event search needs the cycle count.
  float t = clip->loop ? r.time - std::floor(r.time / length) * length : std::clamp(r.time, 0.0f, length);
  const auto& bones = r.bindings[size_t(r.playing)];
  for (size_t i = 0; i < clip->curves.size() && i < bones.size(); ++i) {
    Transform* bone = bones[i];
    if (!bone) continue;
    vec3 v;
    quat q;
    // Values go straight onto the bone, with no blending and no bind pose. Channels without keys
    // are not touched, so whatever an earlier clip left there stays.
    if (AnimationClip::SamplePosition(clip->curves[i], t, v)) bone->SetLocalPosition(v);
    if (AnimationClip::SampleRotation(clip->curves[i], t, q)) bone->SetLocalRotation(q);
    if (AnimationClip::SampleScale(clip->curves[i], t, v)) bone->SetLocalScale(v);
  }
}

void ClipPlayer::SendEvents() {
  Runtime& r = *runtime_;
  for (size_t i = 0; i < r.events.size(); ++i) {
    // The copy also holds the clip, which owns the event, while receivers run.
    auto pending = r.events[i];
    if (!AnimationEvents::Send(object(), *pending.second))
      ENG_LOG_WARN("ClipPlayer on \"%s\": event \"%s\" has no receiver", object().name().c_str(), pending.second->functionName.c_str());
  }
  r.events.clear();
}

void ClipPlayer::Evaluate(float seconds) {
  Advance(seconds);
  SendEvents();
}

void ClipPlayer::OnEnable() {
  Runtime& r = *runtime_;
  for (const Asset<AnimationClip>& asset : clips) {
    bool known = false;
    // Compared by pointer, so enabling the player again does not add the same clips a second time.
    for (const auto& c : r.clips) known = known || c.get() == asset.get();
    if (asset && !known) AddClip(asset.shared());
  }
  world().Module<AnimationWorld>().Add(*this);
  // A clip that was cut short by disabling goes on from where it was, whereas one that had ended
  // or was stopped gives way to the first clip from its start.
  if (playAutomatically && !r.active) Play();
}

void ClipPlayer::OnDisable() { world().Module<AnimationWorld>().Remove(*this); }

void ClipPlayer::Reflect(Fields& f) {
  f("clips", clips);
  f("playAutomatically", playAutomatically);
  f("speed", speed);
}

// ---- the module -------------------------------------------------------------------------------

AnimationWorld::AnimationWorld(World& world) : world_(world) {
  animators_.reserve(32);
  players_.reserve(16);
  puppets_.reserve(4);
  // The hooks capture `this`, so the module must stay at its address and the destructor has to
  // remove both.
  animationHook_ = world.AddStageHook(Stage::Animation, [this] { RunAnimation(); });
  ikHook_ = world.AddStageHook(Stage::IKSolve, [this] { RunIK(); });
}

AnimationWorld::~AnimationWorld() {
  world_.RemoveStageHook(animationHook_);
  world_.RemoveStageHook(ikHook_);
}

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T& item) {
  // Without the search a component added twice would be advanced twice in a frame.
  if (std::find(list.begin(), list.end(), &item) == list.end()) list.push_back(&item);
}
template <class T>
bool NullOut(std::vector<T*>& list, T& item) {
  // The slot is blanked, not erased, because a callback may disable components while a pass walks
  // the list by index. Erasing would shift the later entries and one would be missed; Compact
  // closes the gaps when the pass is over.
  auto it = std::find(list.begin(), list.end(), &item);
  if (it == list.end()) return false;
  *it = nullptr;
  return true;
}
}  // namespace

void AnimationWorld::Add(Animator& a) { AddOnce(animators_, a); }
// NullOut has to stand first: with the operands swapped, a dirty_ that is already true would skip
// it and leave the pointer in the list.
void AnimationWorld::Remove(Animator& a) { dirty_ = NullOut(animators_, a) || dirty_; }
void AnimationWorld::Add(ClipPlayer& p) { AddOnce(players_, p); }
void AnimationWorld::Remove(ClipPlayer& p) { dirty_ = NullOut(players_, p) || dirty_; }
void AnimationWorld::Add(PuppetMaster& p) { AddOnce(puppets_, p); }
void AnimationWorld::Remove(PuppetMaster& p) { dirty_ = NullOut(puppets_, p) || dirty_; }

void AnimationWorld::Compact() {
  // Called only at the end of a pass, when none of its loops is walking the lists.
  if (!dirty_) return;
  animators_.erase(std::remove(animators_.begin(), animators_.end(), nullptr), animators_.end());
  players_.erase(std::remove(players_.begin(), players_.end(), nullptr), players_.end());
  puppets_.erase(std::remove(puppets_.begin(), puppets_.end(), nullptr), puppets_.end());
  dirty_ = false;
}

void AnimationWorld::RunAnimation() {
  const TimeState& time = world_.time();
  // The index loop reads the size and the slot again on each turn, as behaviours may enable or
  // disable components meanwhile. One added at the end still gets its turn in this pass, and a
  // blanked one is passed over.
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i]) a->Advance(a->unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
  // Clip players follow the scaled clock only; the choice of unscaled time exists for animators
  // alone.
  for (size_t i = 0; i < players_.size(); ++i)
    if (ClipPlayer* p = players_[i]) p->Advance(time.deltaTime);
  // Events after every pose is written, so receivers see this frame's animation everywhere.
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i]) a->SendEvents();
  for (size_t i = 0; i < players_.size(); ++i)
    if (ClipPlayer* p = players_[i]) p->SendEvents();
  Compact();
}

void AnimationWorld::RunIK() {
  // The IK of all animators is solved before the first puppet blends, so puppets work on bones
  // that IK has already moved.
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i]) IK::Solve(*a);
  for (size_t i = 0; i < puppets_.size(); ++i)
    if (PuppetMaster* p = puppets_[i]) p->BlendPose();
  Compact();
}

void RegisterAnimationComponents() {
  ComponentTypes::Register<Animator>("Animator");
  ComponentTypes::Register<ClipPlayer>("ClipPlayer");
  ComponentTypes::Register<PuppetMaster>("PuppetMaster");
  // Null only when the file cannot be read or parsed. Mistakes in the content still give a clip,
  // with the bad parts left out.
  Resources::RegisterLoader<AnimationClip>({".anim.json"}, [](const std::string& file) -> std::shared_ptr<AnimationClip> {
    std::optional<Json> json = ReadJsonFile(file);
    return json ? AnimationClip::FromJson(*json, file) : nullptr;
  });
  // Reading a controller may load clips in turn, because FromJson asks Resources for clip names
  // that the controller does not hold itself.
  Resources::RegisterLoader<AnimatorController>({".controller.json"}, [](const std::string& file) -> std::shared_ptr<AnimatorController> {
    std::optional<Json> json = ReadJsonFile(file);
    return json ? AnimatorController::FromJson(*json, file) : nullptr;
  });
}

}  // namespace eng
