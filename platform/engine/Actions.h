// Configurable actions: a component field listing calls to make when something happens (a button is
// pressed, a level ends), written in content as [{"target": "Path/To/Object", "call": "Type.Method", "arg": 3}].
// Calls are bound by name through a registry of callable operations that modules fill at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"

namespace eng {

/// The argument of one call: none, an int, a float, a bool or a string.
using ActionArg = std::variant<std::monostate, int32_t, float, bool, std::string>;

/// Which argument a registered call takes (the index of its alternative in ActionArg).
enum class ActionArgKind { None, Int, Float, Bool, String };

/// One registered operation.
struct ActionBinding {
  std::string name;        ///< "TypeName.Method" or "Object.SetActive"
  ActionArgKind argKind;   ///< the argument it takes
  /// Runs the operation on `target`; false when the target lacks the component it needs.
  std::function<bool(Object& target, const ActionArg& arg)> call;
};

class Actions {
 public:
  /// Registers `method` of component T (no argument, or one int / float / bool / std::string) as `name`;
  /// a name registered before keeps its first binding.
  template <class T, class R, class... A>
  static void Register(std::string name, R (T::*method)(A...)) {
    static_assert(std::is_base_of_v<Component, T>, "actions call methods of components");
    static_assert(sizeof...(A) <= 1, "an action method takes no argument or one");
    if constexpr (sizeof...(A) == 0) {
      Add(std::move(name), ActionArgKind::None, [method](Object& o, const ActionArg&) {
        T* c = o.GetComponent<T>();
        if (c) (c->*method)();
        return c != nullptr;
      });
    } else {
      using Arg = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
      Add(std::move(name), KindOf<Arg>(), [method](Object& o, const ActionArg& arg) {
        T* c = o.GetComponent<T>();
        const auto* value = std::get_if<Stored<Arg>>(&arg);
        if (c && value) (c->*method)(static_cast<Arg>(*value));
        return c != nullptr;
      });
    }
  }
  /// Registers an object-level call with no argument.
  static void RegisterObjectCall(std::string name, std::function<void(Object&)> call);
  /// Registers an object-level call with one int32_t, float, bool or std::string argument:
  /// RegisterObjectCall<bool>("Object.SetActive", [](Object& o, bool on) { o.SetActive(on); }).
  template <class Arg>
  static void RegisterObjectCall(std::string name, std::function<void(Object&, Arg)> call) {
    Add(std::move(name), KindOf<Arg>(), [call = std::move(call)](Object& o, const ActionArg& arg) {
      if (const auto* value = std::get_if<Stored<Arg>>(&arg)) call(o, *value);
      return true;
    });
  }
  /// The binding registered as `name` (built-ins such as "Object.SetActive" included), or null.
  static const ActionBinding* Find(std::string_view name);
  /// "an int", "a float" ... for messages.
  static const char* Describe(ActionArgKind kind);

 private:
  template <class Arg>
  using Stored = std::conditional_t<std::is_same_v<Arg, int>, int32_t, Arg>;
  template <class Arg>
  static constexpr ActionArgKind KindOf() {
    if constexpr (std::is_same_v<Arg, int32_t> || std::is_same_v<Arg, int>) {
      return ActionArgKind::Int;
    } else if constexpr (std::is_same_v<Arg, float>) {
      return ActionArgKind::Float;
    } else if constexpr (std::is_same_v<Arg, bool>) {
      return ActionArgKind::Bool;
    } else {
      static_assert(std::is_same_v<Arg, std::string>, "an action argument is int, float, bool or std::string");
      return ActionArgKind::String;
    }
  }
  static void Add(std::string name, ActionArgKind kind, std::function<bool(Object&, const ActionArg&)> call);
};

/// A reflected list of calls plus handlers added at run time; Invoke runs them in order.
class ActionList {
 public:
  /// One configured call.
  struct Entry {
    Ref<Object> target;                      ///< the object whose component (or itself) is called
    const ActionBinding* binding = nullptr;  ///< the registered operation
    ActionArg arg;                           ///< of the kind the binding takes
  };

  /// Runs the configured calls in order (a dead target or a missing component is skipped), then the handlers.
  void Invoke() const;
  /// Adds a configured call from code; no `arg` means the kind's default (0, 0.0, false, "");
  /// false (logged) when `call` is unknown or `arg` is of the wrong kind.
  bool Add(Object* target, std::string_view call, ActionArg arg = {});
  /// Adds a run-time handler (not reflected, so not copied by Instantiate); returns an id for RemoveListener.
  int AddListener(std::function<void()> handler);
  /// Removes one handler by id.
  void RemoveListener(int id);
  /// Removes every run-time handler.
  void RemoveAllListeners() { listeners_.clear(); }
  /// The configured calls.
  const std::vector<Entry>& entries() const { return entries_; }
  /// Number of run-time handlers.
  int ListenerCount() const { return static_cast<int>(listeners_.size()); }

 private:
  struct Listener {
    int id;
    std::function<void()> fn;
  };
  friend void ReadField(FieldContext& c, const Json& j, ActionList& v, const std::string& at);
  std::vector<Entry> entries_;
  std::vector<Listener> listeners_;
  int nextId_ = 1;
};

/// Reads [{"target", "call", "arg"}] ("arg" omitted: the kind's default); unknown calls and arguments of
/// the wrong kind are errors (the entry is dropped).
void ReadField(FieldContext& c, const Json& j, ActionList& v, const std::string& at);
/// Writes the configured calls with targets as paths from the context's root (handlers are not written).
Json WriteField(FieldContext& c, const ActionList& v);

}  // namespace eng
