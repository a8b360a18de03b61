/*
 * Converts component fields between C++ values and JSON and collects problems as messages in a
 * FieldContext. The ReadField overloads here check kind and range first and assign only on
 * success, so a rejected value leaves the field as it was. Vectors go through ReadFloats, then
 * ReadFloat, then ReadNumber. Object references need the finished hierarchy, so they are queued on
 * the context and resolved when the caller runs RunDeferred. CopyFields joins both directions by
 * writing one component to JSON and reading it into another.
 */
#include "platform/engine/Reflect.h"

#include <cstdio>
#include <cstdlib>

namespace eng {

void FieldContext::Error(const std::string& pointer, const std::string& message) {
  errors.push_back(file + ": " + (pointer.empty() ? "/" : pointer) + ": " + message);
}

void FieldContext::RunDeferred() {
  // Steps may queue more steps (a nested reference inside a fixed-up struct).
  for (size_t i = 0; i < deferred_.size(); ++i) {
    // Moved out before the call: a step that queues another can make the vector reallocate, which
    // would move the very function that is running. The loop uses an index and rereads size() for
    // the same reason.
    auto step = std::move(deferred_[i]);
    step();
  }
  deferred_.clear();
}

// ---- enums --------------------------------------------------------------------------------------

const char* EnumTable::NameOf(int64_t value) const {
  // With two names for one value the first listed wins. The pointer belongs to the entry's string,
  // so it lasts only as long as the table is unchanged.
  for (const auto& e : entries)
    if (e.second == value) return e.first.c_str();
  return nullptr;
}

bool EnumTable::ValueOf(std::string_view name, int64_t& value) const {
  for (const auto& e : entries)
    if (e.first == name) {
      value = e.second;
      return true;
    }
  return false;
}

std::string EnumTable::List() const {
  std::string s;
  for (const auto& e : entries) {
    if (!s.empty()) s += ", ";
    s += e.first;
  }
  return s;
}

// Splits the stringified enumerator list at commas. The macro passes no values, so entries first
// get their position (0, 1, 2) and the macro then overwrites them with the real enum values.
EnumTable MakeEnumTable(const char* names, std::initializer_list<int64_t> values) {
  EnumTable t;
  std::string_view rest(names);
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  auto value = values.begin();
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    size_t eq = item.find('=');
    // Drops an initialiser: "B = 4" is stored as "B", and the 4 is not parsed.
    if (eq != std::string_view::npos) item = trim(item.substr(0, eq));
    if (!item.empty()) {
      int64_t v = value != values.end() ? *value++ : static_cast<int64_t>(t.entries.size());
      t.entries.emplace_back(std::string(item), v);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return t;
}

// ---- scalars ------------------------------------------------------------------------------------

namespace {
const char* TypeName(const Json& j) { return j.type_name(); }

bool ReadNumber(FieldContext& c, const Json& j, double& out, const std::string& at) {
  if (!j.is_number()) {
    c.Error(at, std::string("expected a number, got ") + TypeName(j));
    return false;
  }
  out = j.get<double>();
  if (!std::isfinite(out)) {
    c.Error(at, "expected a finite number");
    return false;
  }
  return true;
}

// A number that also fits a float (a larger one would turn into infinity).
bool ReadFloat(FieldContext& c, const Json& j, float& out, const std::string& at) {
  double d;
  if (!ReadNumber(c, j, d, at)) return false;
  if (std::fabs(d) > std::numeric_limits<float>::max()) {
    c.Error(at, "number " + j.dump() + " is out of the float range");
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

// Reads N floats from an array of exactly N, or from an object keyed by the single letters in
// `keys`. `out` may be partly filled on failure, so callers copy it only when this returns true.
template <int N>
bool ReadFloats(FieldContext& c, const Json& j, float (&out)[N], const std::string& at, const char* keys) {
  if (j.is_array()) {
    if (j.size() != N) {
      c.Error(at, "expected " + std::to_string(N) + " numbers, got " + std::to_string(j.size()));
      return false;
    }
    for (int i = 0; i < N; ++i)
      if (!ReadFloat(c, j[static_cast<size_t>(i)], out[i], at + "/" + std::to_string(i))) return false;
    return true;
  }
  if (j.is_object()) {
    for (int i = 0; i < N; ++i) {
      std::string key(1, keys[i]);
      auto it = j.find(key);
      // A missing letter counts as zero: {"y": 2} read as a vec3 gives (0, 2, 0).
      out[i] = 0;
      if (it != j.end() && !ReadFloat(c, *it, out[i], at + "/" + key)) return false;
    }
    return true;
  }
  c.Error(at, "expected an array of " + std::to_string(N) + " numbers");
  return false;
}
}  // namespace

void ReadField(FieldContext& c, const Json& j, bool& v, const std::string& at) {
  if (j.is_boolean()) {
    v = j.get<bool>();
  } else {
    c.Error(at, std::string("expected true or false, got ") + TypeName(j));
  }
}

void ReadField(FieldContext& c, const Json& j, int64_t& v, const std::string& at) {
  double d;
  if (!ReadNumber(c, j, d, at)) return;
  if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    c.Error(at, "number " + j.dump() + " is out of range");  // would wrap to a negative value
  } else if (j.is_number_integer()) {
    // Taken from the JSON integer and not from `d`, because a double cannot hold every integer
    // above 2^53.
    v = j.get<int64_t>();
  } else if (d == std::floor(d) && std::fabs(d) < 9.0e15) {
    // Whole numbers written as floats are accepted, so 3.0 gives 3 and 3.5 is refused. The 9.0e15
    // bound lies just under 2^53, where a double still holds each whole number exactly.
    v = static_cast<int64_t>(d);
  } else {
    c.Error(at, "expected a whole number, got " + j.dump());
  }
}

void ReadField(FieldContext& c, const Json& j, int32_t& v, const std::string& at) {
  int64_t wide = v;
  // The int64 reader returns nothing, so a grown error list is how its failure is noticed.
  // 3000000000 passes that reader and is then refused by the int32 check.
  size_t before = c.errors.size();
  ReadField(c, j, wide, at);
  if (c.errors.size() != before) return;
  if (wide < INT32_MIN || wide > INT32_MAX) {
    c.Error(at, "number " + std::to_string(wide) + " is out of the int32 range");
    return;
  }
  v = static_cast<int32_t>(wide);
}

void ReadField(FieldContext& c, const Json& j, float& v, const std::string& at) {
  float f;
  if (ReadFloat(c, j, f, at)) v = f;
}

void ReadField(FieldContext& c, const Json& j, double& v, const std::string& at) {
  double d;
  if (ReadNumber(c, j, d, at)) v = d;
}

void ReadField(FieldContext& c, const Json& j, std::string& v, const std::string& at) {
  if (j.is_string()) {
    v = j.get<std::string>();
  } else {
    c.Error(at, std::string("expected a string, got ") + TypeName(j));
  }
}

void ReadField(FieldContext& c, const Json& j, vec2& v, const std::string& at) {
  float f[2];
  if (ReadFloats<2>(c, j, f, at, "xy")) v = vec2(f[0], f[1]);
}

void ReadField(FieldContext& c, const Json& j, vec3& v, const std::string& at) {
  float f[3];
  if (ReadFloats<3>(c, j, f, at, "xyz")) v = vec3(f[0], f[1], f[2]);
}

void ReadField(FieldContext& c, const Json& j, vec4& v, const std::string& at) {
  float f[4];
  if (ReadFloats<4>(c, j, f, at, "xyzw")) v = vec4(f[0], f[1], f[2], f[3]);
}

void ReadField(FieldContext& c, const Json& j, quat& v, const std::string& at) {
  if (j.is_array() && j.size() == 3) {
    float f[3];
    if (ReadFloats<3>(c, j, f, at, "xyz")) v = EulerToQuat(vec3(f[0], f[1], f[2]));
    return;
  }
  float f[4];
  if (!ReadFloats<4>(c, j, f, at, "xyzw")) return;
  // glm's quat constructor takes w first, while the JSON order puts it last.
  quat q(f[3], f[0], f[1], f[2]);
  float len = glm::length(q);
  // The negated test refuses NaN as well as lengths near zero, which cannot be normalised. An
  // object such as {"x": 0} ends here too, since absent letters read as zero.
  if (!(len > 1e-6f)) {
    c.Error(at, "a rotation of length zero");
    return;
  }
  v = q / len;
}

void ReadField(FieldContext& c, const Json& j, Color& v, const std::string& at) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#';
    // isxdigit is undefined for negative char values, which non-ASCII text can produce, hence the
    // cast.
    for (size_t i = 1; hex && i < s.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
    if (!hex) {
      c.Error(at, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
      return;
    }
    // Turns the two digits at `i` into 0..1. "#FF8000" gives 255/255 = 1, 128/255 = about 0.5 and
    // 0, with alpha 1 because there is no fourth pair.
    auto byte = [&](size_t i) { return static_cast<float>(std::strtol(s.substr(i, 2).c_str(), nullptr, 16)) / 255.0f; };
    v = Color{byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    return;
  }
  if (j.is_array() && j.size() == 3) {
    float f[3];
    if (ReadFloats<3>(c, j, f, at, "rgb")) v = Color{f[0], f[1], f[2], 1.0f};
    return;
  }
  float f[4];
  if (ReadFloats<4>(c, j, f, at, "rgba")) v = Color{f[0], f[1], f[2], f[3]};
}

Json WriteField(FieldContext&, const bool& v) { return v; }
Json WriteField(FieldContext&, const int32_t& v) { return v; }
Json WriteField(FieldContext&, const int64_t& v) { return v; }
Json WriteField(FieldContext&, const float& v) { return v; }
Json WriteField(FieldContext&, const double& v) { return v; }
Json WriteField(FieldContext&, const std::string& v) { return v; }
Json WriteField(FieldContext&, const vec2& v) { return Json::array({v.x, v.y}); }
Json WriteField(FieldContext&, const vec3& v) { return Json::array({v.x, v.y, v.z}); }
Json WriteField(FieldContext&, const vec4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
// Four numbers keep this apart from the three-number form, which the reader takes as Euler angles.
Json WriteField(FieldContext&, const quat& v) { return Json::array({v.x, v.y, v.z, v.w}); }
Json WriteField(FieldContext&, const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }

// ---- references ---------------------------------------------------------------------------------

Object* ResolveObjectReference(FieldContext& c, const Json& j, const std::string& at) {
  if (j.is_string()) {
    if (!c.root) {
      c.Error(at, "an object path needs a root to start from");
      return nullptr;
    }
    const std::string& path = j.get_ref<const std::string&>();
    Object* o = path.empty() ? c.root : c.root->Find(path);
    if (!o) c.Error(at, "no object at path \"" + path + "\" below \"" + c.root->name() + "\"");
    return o;
  }
  if (j.is_object() && j.contains("$handle")) {
    const Json& h = j["$handle"];
    if (h.is_array() && h.size() == 2 && h[0].is_number_unsigned() && h[1].is_number_unsigned()) {
      Entity* e = detail::ResolveHandle(h[0].get<uint32_t>(), h[1].get<uint32_t>());
      // A handle that yields no Object returns null without adding an error, unlike a path that
      // finds nothing.
      return dynamic_cast<Object*>(e);
    }
  }
  c.Error(at, "expected an object path (string) or null");
  return nullptr;
}

Json WriteObjectReference(FieldContext& c, const Object* target) {
  // Targets at or below the root become relative paths, which lets CopyFields find the matching
  // object under another root. Others are written as a handle to the same object. `target` must
  // not be null.
  if (c.root && target->transform().IsChildOf(c.root->transform())) return target->PathFrom(*c.root);
  return Json{{"$handle", Json::array({target->HandleIndex(), target->HandleGeneration()})}};
}

void CopyFields(Component& from, Object& fromRoot, Component& to, Object& toRoot, FieldContext& context) {
  // A separate context for writing makes references relative to `fromRoot` and leaves the queued
  // steps of `context` alone.
  FieldContext writeContext;
  writeContext.file = context.file;
  writeContext.root = &fromRoot;
  Json values = Json::object();
  Fields writer(Fields::Mode::Write, values, writeContext, "");
  from.Reflect(writer);
  Object* savedRoot = context.root;
  // The reference reader captures this root when it queues its step, so putting the old one back
  // below does not disturb the fix-up. The caller still has to run RunDeferred, and `to` must stay
  // alive until then because the step holds a reference to its field.
  context.root = &toRoot;
  Fields reader(Fields::Mode::Read, values, context, "/" + from.object().PathFrom(fromRoot));
  to.Reflect(reader);
  context.root = savedRoot;
}

}  // namespace eng
