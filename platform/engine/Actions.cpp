/*
 * Binds names to callable operations and runs lists of them on objects. The registry hands out
 * pointers to bindings; a list entry keeps such a pointer beside its target and argument, so a
 * name is looked up once, when the entry is added or read, and not on Invoke. Modules must
 * therefore register their names before content that uses them is read. ReadField and
 * ActionList::Add both make the argument's variant alternative match the binding's kind, which the
 * registered callables rely on when they unpack it.
 */
#include "platform/engine/Actions.h"

#include <cmath>
#include <limits>
#include <map>

#include "platform/engine/Log.h"

namespace eng {
namespace {

// Bindings are held by pointer so that the entries of loaded lists stay valid as more are registered.
using Registry = std::map<std::string, std::unique_ptr<ActionBinding>, std::less<>>;

// The map is built on first use, so a registration made during static initialization in another
// source file still finds it ready. Since the built-in is seeded here, a later registration of
// "Object.SetActive" is ignored by Add.
Registry& Bindings() {
  static Registry registry = [] {
    Registry r;
    r.emplace("Object.SetActive",
              std::make_unique<ActionBinding>(ActionBinding{"Object.SetActive", ActionArgKind::Bool,
                                                            [](Object& o, const ActionArg& arg) {
                                                              if (const bool* on = std::get_if<bool>(&arg)) o.SetActive(*on);
                                                              // True even without a bool argument: false is kept
                                                              // for a missing component, and this call needs none.
                                                              return true;
                                                            }}));
    return r;
  }();
  return registry;
}

// The argument `j` as `kind` wants it; false with `error` set when it does not fit.
bool ReadArg(const Json& j, ActionArgKind kind, ActionArg& out, std::string& error) {
  // Kinds are matched strictly, except that a float also takes a JSON integer: 3 is read as 3.0,
  // while 3.0 is refused for an int.
  switch (kind) {
    case ActionArgKind::None:
      error = "takes no argument";
      return false;
    case ActionArgKind::Int:
      if (j.is_number_integer()) {
        int64_t v = j.get<int64_t>();
        // Unsigned values are compared as uint64_t because the int64_t read can wrap:
        // 18446744073709551615 would turn into -1 and pass the signed check.
        bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                           : v >= INT32_MIN && v <= INT32_MAX;
        if (fits) {
          out = static_cast<int32_t>(v);
          return true;
        }
        error = "takes an int, and " + j.dump() + " is out of the int32 range";
        return false;
      }
      // A value of the wrong type leaves the switch for the shared message at the end; range
      // errors have returned already with their own text.
      break;
    case ActionArgKind::Float:
      if (j.is_number()) {
        double v = j.get<double>();
        // The range is tested as a double, before narrowing: 1e39 is finite here but has no finite
        // float value.
        if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) {
          out = static_cast<float>(v);
          return true;
        }
        error = "takes a float, and " + j.dump() + " is out of the float range";
        return false;
      }
      break;
    case ActionArgKind::Bool:
      if (j.is_boolean()) {
        out = j.get<bool>();
        return true;
      }
      break;
    case ActionArgKind::String:
      if (j.is_string()) {
        out = j.get<std::string>();
        return true;
      }
      break;
  }
  // type_name() says just "number" for every numeric value, so a float is named separately; 2.5
  // for an int reads "takes an int, got a float".
  error = std::string("takes ") + Actions::Describe(kind) + ", got " + (j.is_number_float() ? "a float" : j.type_name());
  return false;
}

// What an entry without "arg" passes: 0, 0.0, false or "".
ActionArg DefaultArg(ActionArgKind kind) {
  // Each result has the exact type of its alternative, so its variant index equals the kind, as
  // ActionList::Add checks.
  switch (kind) {
    case ActionArgKind::None: return {};
    case ActionArgKind::Int: return int32_t{0};
    case ActionArgKind::Float: return 0.0f;
    case ActionArgKind::Bool: return false;
    case ActionArgKind::String: return std::string();
  }
  return {};
}

Json WriteArg(const ActionArg& arg) {
  if (const int32_t* i = std::get_if<int32_t>(&arg)) return *i;
  if (const float* f = std::get_if<float>(&arg)) return *f;
  if (const bool* b = std::get_if<bool>(&arg)) return *b;
  if (const std::string* s = std::get_if<std::string>(&arg)) return *s;
  return nullptr;
}

}  // namespace

// ---- registry -----------------------------------------------------------------------------------

void Actions::Add(std::string name, ActionArgKind kind, std::function<bool(Object&, const ActionArg&)> call) {
  Registry& registry = Bindings();
  // The first binding stays because list entries hold raw pointers to it; replacing it would leave
  // them dangling.
  if (registry.count(name)) return;
  // The name is copied into the binding first and only then moved into the key.
  auto binding = std::make_unique<ActionBinding>(ActionBinding{name, kind, std::move(call)});
  registry.emplace(std::move(name), std::move(binding));
}

void Actions::RegisterObjectCall(std::string name, std::function<void(Object&)> call) {
  // Wraps the call to fit the common signature; it reports true because no component is looked up.
  Add(std::move(name), ActionArgKind::None, [call = std::move(call)](Object& o, const ActionArg&) {
    call(o);
    return true;
  });
}

const ActionBinding* Actions::Find(std::string_view name) {
  Registry& registry = Bindings();
  // The transparent comparator std::less<> lets a string_view be searched without building a
  // std::string.
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second.get();
}

const char* Actions::Describe(ActionArgKind kind) {
  switch (kind) {
    case ActionArgKind::None: return "no argument";
    case ActionArgKind::Int: return "an int";
    case ActionArgKind::Float: return "a float";
    case ActionArgKind::Bool: return "true or false";
    case ActionArgKind::String: return "a string";
  }
  return "?";
}

// ---- lists --------------------------------------------------------------------------------------

void ActionList::Invoke() const {
  // By index: a call may change this list (the owner is only destroyed at the end of the frame).
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    Object* target = e.target.Get();
    if (!e.binding) continue;
    if (!target) {
      ENG_LOG_DEBUG("action %s skipped: its target is gone", e.binding->name.c_str());
      continue;
    }
    if (!e.binding->call(*target, e.arg)) {
      ENG_LOG_DEBUG("action %s skipped: \"%s\" has no such component", e.binding->name.c_str(), target->name().c_str());
    }
  }
  if (listeners_.empty()) return;
  // A handler may add or remove handlers; those changes count from the next Invoke.
  std::vector<Listener> listeners = listeners_;
  for (const Listener& l : listeners) l.fn();
}

bool ActionList::Add(Object* target, std::string_view call, ActionArg arg) {
  const ActionBinding* binding = Actions::Find(call);
  if (!binding) {
    ENG_LOG_WARN("ActionList::Add: unknown action \"%s\"", std::string(call).c_str());
    return false;
  }
  // An omitted argument is filled in before the kind check. For a call without an argument the
  // default is monostate again, index 0, which matches None.
  if (std::holds_alternative<std::monostate>(arg)) arg = DefaultArg(binding->argKind);
  // Relies on ActionArgKind and ActionArg listing their alternatives in the same order: a float
  // has index 2, so an Int binding (1) refuses it.
  if (static_cast<size_t>(binding->argKind) != arg.index()) {
    ENG_LOG_WARN("ActionList::Add: %s takes %s", binding->name.c_str(), Actions::Describe(binding->argKind));
    return false;
  }
  entries_.push_back({target, binding, std::move(arg)});
  return true;
}

int ActionList::AddListener(std::function<void()> handler) {
  // Calling an empty std::function would throw in Invoke. Ids start at 1, so 0 can stand for
  // "nothing added".
  if (!handler) return 0;
  int id = nextId_++;
  listeners_.push_back({id, std::move(handler)});
  return id;
}

void ActionList::RemoveListener(int id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    if (it->id == id) {
      // Erasing invalidates the iterator, so the loop must end here; the other handlers keep their
      // order.
      listeners_.erase(it);
      return;
    }
}

void ReadField(FieldContext& c, const Json& j, ActionList& v, const std::string& at) {
  // On this error the list keeps its previous entries.
  if (!j.is_array()) {
    c.Error(at, std::string("expected an array of {\"target\", \"call\", \"arg\"}, got ") + j.type_name());
    return;
  }
  // Entries are checked first and the list sized once, so that the target fix-ups queued below
  // point into storage that no longer moves.
  struct Checked {
    // Points into the JSON being read, which outlives this local list.
    const Json* target;
    const ActionBinding* binding;
    ActionArg arg;
    std::string at;
  };
  std::vector<Checked> checked;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& e = j[i];
    std::string here = at + "/" + std::to_string(i);
    if (!e.is_object()) {
      c.Error(here, std::string("expected {\"target\", \"call\", \"arg\"}, got ") + e.type_name());
      continue;
    }
    // A flag instead of an early exit, so that one pass reports every problem of the entry.
    bool ok = true;
    for (auto it = e.begin(); it != e.end(); ++it)
      if (it.key() != "target" && it.key() != "call" && it.key() != "arg") {
        c.Error(here + "/" + it.key(), "unknown key \"" + it.key() + "\" (expected target, call, arg)");
        ok = false;
      }
    auto target = e.find("target");
    auto call = e.find("call");
    if (target == e.end()) {
      c.Error(here, "expected \"target\": the path of an object");
      ok = false;
    }
    const ActionBinding* binding = nullptr;
    if (call == e.end() || !call->is_string()) {
      c.Error(call == e.end() ? here : here + "/call", "expected \"call\": a registered action such as \"Object.SetActive\"");
      ok = false;
    } else if (!(binding = Actions::Find(call->get_ref<const std::string&>()))) {
      c.Error(here + "/call", "unknown action \"" + call->get<std::string>() + "\"");
      ok = false;
    }
    ActionArg arg;
    auto argument = e.find("arg");
    // The argument can be checked only once the binding is known. For a call that takes none, even
    // "arg": null is an error.
    if (binding && argument != e.end()) {
      std::string why;
      if (!ReadArg(*argument, binding->argKind, arg, why)) {
        c.Error(here + "/arg", binding->name + " " + why);
        ok = false;
      }
    } else if (binding) {
      arg = DefaultArg(binding->argKind);
    }
    // The path keeps the index from the content: if entry 0 is dropped, entry 1 moves to slot 0
    // but its target errors still say "/1/target".
    if (ok) checked.push_back({&*target, binding, std::move(arg), here + "/target"});
  }
  // Replaces the configured calls of an earlier read; run-time handlers stay.
  v.entries_.assign(checked.size(), ActionList::Entry{});
  for (size_t i = 0; i < checked.size(); ++i) {
    ActionList::Entry& entry = v.entries_[i];
    entry.binding = checked[i].binding;
    entry.arg = std::move(checked[i].arg);
    ReadField(c, *checked[i].target, entry.target, checked[i].at);
  }
}

Json WriteField(FieldContext& c, const ActionList& v) {
  Json list = Json::array();
  for (const ActionList::Entry& e : v.entries()) {
    if (!e.binding) continue;
    Json entry = Json::object();
    Object* target = e.target.Get();
    // An entry whose target is gone is written with null instead of being left out, so its call
    // and argument are kept.
    entry["target"] = target ? WriteObjectReference(c, target) : Json(nullptr);
    entry["call"] = e.binding->name;
    // A default is written out too: an int call read without "arg" comes back with "arg": 0.
    if (e.binding->argKind != ActionArgKind::None) entry["arg"] = WriteArg(e.arg);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace eng
