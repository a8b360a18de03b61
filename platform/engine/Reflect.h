// Reflection of component fields to and from JSON. A component lists its fields once:
//   void Reflect(Fields& f) override { f("sortOrder", sortOrder); f("isCutscene", isCutscene); }
// and the content loader, the cloner (Instantiate), the asset checker and the inspector all use it.
// Add support for a new field type with ReadField / WriteField overloads in namespace eng.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

namespace eng {

using Json = nlohmann::ordered_json;

/// State shared by one load or copy: where errors go and what relative paths start from.
class FieldContext {
 public:
  std::string file;             ///< named in every message
  Object* root = nullptr;       ///< object references are paths relative to this object
  std::vector<std::string> errors;

  /// Records "file: pointer: message".
  void Error(const std::string& pointer, const std::string& message);
  /// Queues a step that runs once the whole hierarchy exists (reference fix-ups).
  void Defer(std::function<void()> step) { deferred_.push_back(std::move(step)); }
  /// Runs and clears the queued steps.
  void RunDeferred();

 private:
  std::vector<std::function<void()>> deferred_;
};

/// Visitor over a component's fields: reads them from a JSON object or writes them into one.
class Fields {
 public:
  enum class Mode { Read, Write };
  Fields(Mode mode, Json& node, FieldContext& context, std::string pointer)
      : mode_(mode), node_(node), context_(context), pointer_(std::move(pointer)) {}

  /// Reads or writes one field; on read a missing key leaves the value as it is.
  template <class T>
  void operator()(const char* name, T& value);

  bool reading() const { return mode_ == Mode::Read; }
  bool writing() const { return mode_ == Mode::Write; }
  FieldContext& context() { return context_; }
  /// Field names visited so far (the loader reports keys that no field claimed).
  const std::vector<std::string_view>& visited() const { return visited_; }

 private:
  Mode mode_;
  Json& node_;
  FieldContext& context_;
  std::string pointer_;
  std::vector<std::string_view> visited_;
};

// ---- enums by name ----------------------------------------------------------------------------

/// Name/value table of an enum, made by ENG_ENUM_NAMES.
struct EnumTable {
  std::vector<std::pair<std::string, int64_t>> entries;
  /// The name of a value, or null.
  const char* NameOf(int64_t value) const;
  /// Looks a name up; false when unknown.
  bool ValueOf(std::string_view name, int64_t& value) const;
  /// "A, B, C" for messages.
  std::string List() const;
};
/// Builds a table from "A, B, C" (the stringified enumerator list) and the values in the same order.
EnumTable MakeEnumTable(const char* names, std::initializer_list<int64_t> values);

// Declares the names of an enum for reflection; put it after the enum (inside the class for nested
// enums, as ENG_ENUM_NAMES_IN_CLASS). List the enumerators' names only; their values come from the
// enum itself. Example: ENG_ENUM_NAMES(EGenderState, Girl, Boy, Strange)
#define ENG_ENUM_TABLE_BODY(E, ...)                                                         \
  {                                                                                         \
    using enum E;                                                                           \
    static const ::eng::EnumTable table = [] {                                              \
      std::initializer_list<E> values{__VA_ARGS__};                                         \
      std::vector<int64_t> raw;                                                             \
      for (E v : values) raw.push_back(static_cast<int64_t>(v));                            \
      ::eng::EnumTable t = ::eng::MakeEnumTable(#__VA_ARGS__, {});                          \
      for (size_t i = 0; i < t.entries.size() && i < raw.size(); ++i) t.entries[i].second = raw[i]; \
      return t;                                                                             \
    }();                                                                                    \
    return table;                                                                           \
  }
#define ENG_ENUM_NAMES(E, ...) \
  [[maybe_unused]] inline const ::eng::EnumTable& EnumNames(E) ENG_ENUM_TABLE_BODY(E, __VA_ARGS__)
#define ENG_ENUM_NAMES_IN_CLASS(E, ...) \
  friend const ::eng::EnumTable& EnumNames(E) ENG_ENUM_TABLE_BODY(E, __VA_ARGS__)

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  { EnumNames(e) } -> std::same_as<const EnumTable&>;
};

/// A struct with its own Reflect(Fields&) is stored as a nested JSON object.
template <class T>
concept ReflectedStruct = !std::is_base_of_v<Entity, T> && requires(T t, Fields& f) { t.Reflect(f); };

// ---- readers and writers ----------------------------------------------------------------------

void ReadField(FieldContext& c, const Json& j, bool& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, int32_t& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, int64_t& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, float& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, double& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, std::string& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, vec2& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, vec3& v, const std::string& at);
void ReadField(FieldContext& c, const Json& j, vec4& v, const std::string& at);
/// Quaternions are written [x, y, z, w]; three numbers are read as Euler angles in degrees.
void ReadField(FieldContext& c, const Json& j, quat& v, const std::string& at);
/// Colours are [r, g, b] or [r, g, b, a] (0..1) or "#RRGGBB" / "#RRGGBBAA".
void ReadField(FieldContext& c, const Json& j, Color& v, const std::string& at);

Json WriteField(FieldContext& c, const bool& v);
Json WriteField(FieldContext& c, const int32_t& v);
Json WriteField(FieldContext& c, const int64_t& v);
Json WriteField(FieldContext& c, const float& v);
Json WriteField(FieldContext& c, const double& v);
Json WriteField(FieldContext& c, const std::string& v);
Json WriteField(FieldContext& c, const vec2& v);
Json WriteField(FieldContext& c, const vec3& v);
Json WriteField(FieldContext& c, const vec4& v);
Json WriteField(FieldContext& c, const quat& v);
Json WriteField(FieldContext& c, const Color& v);

template <NamedEnum E>
void ReadField(FieldContext& c, const Json& j, E& v, const std::string& at) {
  const EnumTable& table = EnumNames(E{});
  int64_t raw = 0;
  if (!j.is_string()) {
    c.Error(at, "expected one of " + table.List());
  } else if (!table.ValueOf(j.get_ref<const std::string&>(), raw)) {
    c.Error(at, "unknown name \"" + j.get<std::string>() + "\", expected one of " + table.List());
  } else {
    v = static_cast<E>(raw);
  }
}
template <NamedEnum E>
Json WriteField(FieldContext&, const E& v) {
  const char* name = EnumNames(E{}).NameOf(static_cast<int64_t>(v));
  return name ? Json(name) : Json(static_cast<int64_t>(v));
}

template <ReflectedStruct T>
void ReadField(FieldContext& c, const Json& j, T& v, const std::string& at) {
  if (!j.is_object()) {
    c.Error(at, "expected an object");
    return;
  }
  Fields f(Fields::Mode::Read, const_cast<Json&>(j), c, at);
  v.Reflect(f);
  // Keys that no field claimed are typos: report them like the loader does for components.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool claimed = false;
    for (std::string_view name : f.visited()) claimed = claimed || name == it.key();
    if (!claimed) c.Error(at + "/" + it.key(), "unknown field \"" + it.key() + "\"");
  }
}
template <ReflectedStruct T>
Json WriteField(FieldContext& c, const T& v) {
  Json j = Json::object();
  Fields f(Fields::Mode::Write, j, c, "");
  const_cast<T&>(v).Reflect(f);
  return j;
}

template <class T>
void ReadField(FieldContext& c, const Json& j, std::vector<T>& v, const std::string& at) {
  if (!j.is_array()) {
    c.Error(at, "expected an array");
    return;
  }
  v.clear();
  v.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) ReadField(c, j[i], v[i], at + "/" + std::to_string(i));
}
template <class T>
Json WriteField(FieldContext& c, const std::vector<T>& v) {
  Json j = Json::array();
  for (const T& item : v) j.push_back(WriteField(c, item));
  return j;
}

// Object and component references: a path relative to the context's root ("" is the root itself),
// or {"$handle": [index, generation]} for targets outside it (only meaningful inside one process).
Object* ResolveObjectReference(FieldContext& c, const Json& j, const std::string& at);
Json WriteObjectReference(FieldContext& c, const Object* target);

template <class T>
  requires std::is_base_of_v<Entity, T>
void ReadField(FieldContext& c, const Json& j, Ref<T>& v, const std::string& at) {
  if (j.is_null()) {
    v.Reset();
    return;
  }
  Json copy = j;
  Object* root = c.root;  // the root in force now, not when the fix-up runs
  c.Defer([&c, &v, copy, at, root] {
    Object* saved = c.root;
    c.root = root;
    Object* o = ResolveObjectReference(c, copy, at);
    c.root = saved;
    if (!o) return;
    if constexpr (std::is_same_v<T, Object>) {
      v = o;
    } else {
      T* found = o->GetComponent<T>();
      if (!found) c.Error(at, "object \"" + o->name() + "\" has no component of the referenced type");
      v = found;
    }
  });
}
template <class T>
  requires std::is_base_of_v<Entity, T>
Json WriteField(FieldContext& c, const Ref<T>& v) {
  T* target = v.Get();
  if (!target) return nullptr;
  if constexpr (std::is_same_v<T, Object>) {
    return WriteObjectReference(c, target);
  } else {
    return WriteObjectReference(c, &target->object());
  }
}

template <class T>
void Fields::operator()(const char* name, T& value) {
  visited_.push_back(name);
  if (mode_ == Mode::Write) {
    node_[name] = WriteField(context_, value);
    return;
  }
  auto it = node_.find(name);
  if (it != node_.end()) ReadField(context_, *it, value, pointer_ + "/" + name);
}

/// Copies every reflected field of `from` into `to` (same type), resolving references inside
/// `fromRoot` to the matching objects under `toRoot`.
void CopyFields(Component& from, Object& fromRoot, Component& to, Object& toRoot, FieldContext& context);

}  // namespace eng
