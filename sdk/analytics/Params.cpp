/*
 * Stores event parameters as a flat vector of key and value pairs and turns single values into
 * event JSON. Every insertion goes through Set, which keeps keys unique and in order of first
 * insertion; lookups scan the vector from the front. IsEventValue decides which kinds can be sent,
 * and both ToEventJson and AppendEventJson depend on its answer.
 */
#include "sdk/analytics/Params.h"

#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

// The visitor covers each alternative of Storage; an unsupported value answers with the name
// recorded when it was built, such as "uint16".
std::string ParamValue::TypeName() const {
  struct Namer {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool) const { return "bool"; }
    std::string operator()(int32_t) const { return "int32"; }
    std::string operator()(int64_t) const { return "int64"; }
    std::string operator()(float) const { return "float"; }
    std::string operator()(double) const { return "double"; }
    std::string operator()(const std::string&) const { return "string"; }
    std::string operator()(const EnumValue&) const { return "enum"; }
    std::string operator()(const eng::OrderedJson&) const { return "json"; }
    std::string operator()(const UnsupportedValue& v) const { return v.typeName; }
  };
  return std::visit(Namer{}, storage_);
}

Params::Params(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  // Going through Set lets a repeated key keep its first place and take its last value: {a:1, b:2,
  // a:3} becomes {a:3, b:2}.
  for (const Entry& e : entries) Set(e.first, e.second);
}

std::vector<Params::Entry>::const_iterator Params::find(const std::string& key) const {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->first == key) return it;
  return entries_.end();
}

void Params::Set(const std::string& key, ParamValue value) {
  for (Entry& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

// The pointer leads into the vector, so a Set that appends or an Erase can leave it dangling.
const ParamValue* Params::Find(const std::string& key) const {
  auto it = find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

bool Params::Erase(const std::string& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      // Returns at once because erase invalidates the iterator; with unique keys there is no
      // second match to look for.
      return true;
    }
  }
  return false;
}

void Params::MergeOverride(const Params& other) {
  for (const Entry& e : other) Set(e.first, e.second);
}

// A null reportKey makes the refusal silent, which suits callers that simply skip such values.
bool IsEventValue(const ParamValue& value, const std::string* reportKey) {
  const ParamValue::Storage& v = value.storage();
  if (!std::holds_alternative<std::monostate>(v) && !std::holds_alternative<UnsupportedValue>(v)) return true;
  if (reportKey) {
    LogError("Analytics property : %s has invalid type of: %s", reportKey->c_str(), value.TypeName().c_str());
  }
  return false;
}

// Null and unsupported values append nothing, so a caller that has already written the key must
// have asked IsEventValue first. The kinds handled here and in ToEventJson have to change
// together, or the two would give different text for one value.
void AppendEventJson(std::string& out, const ParamValue& value) {
  const ParamValue::Storage& v = value.storage();
  if (auto* b = std::get_if<bool>(&v)) out += *b ? "true" : "false";
  else if (auto* i = std::get_if<int32_t>(&v)) eng::JsonAppend(out, eng::JsonNumber(*i));
  else if (auto* l = std::get_if<int64_t>(&v)) eng::JsonAppend(out, eng::JsonNumber(*l));
  else if (auto* f = std::get_if<float>(&v)) eng::JsonAppend(out, eng::JsonNumber(*f));
  else if (auto* d = std::get_if<double>(&v)) eng::JsonAppend(out, eng::JsonNumber(*d));
  else if (auto* s = std::get_if<std::string>(&v)) eng::JsonAppendString(out, *s);
  else if (auto* e = std::get_if<EnumValue>(&v)) eng::JsonAppendString(out, e->name);
  else if (auto* j = std::get_if<eng::OrderedJson>(&v)) eng::JsonAppend(out, *j);
}

std::optional<eng::OrderedJson> ToEventJson(const ParamValue& value, const std::string* reportKey) {
  if (!IsEventValue(value, reportKey)) return std::nullopt;
  const ParamValue::Storage& v = value.storage();
  if (auto* b = std::get_if<bool>(&v)) return eng::OrderedJson(*b);
  if (auto* i = std::get_if<int32_t>(&v)) return eng::JsonNumber(*i);
  if (auto* l = std::get_if<int64_t>(&v)) return eng::JsonNumber(*l);
  if (auto* f = std::get_if<float>(&v)) return eng::JsonNumber(*f);
  if (auto* d = std::get_if<double>(&v)) return eng::JsonNumber(*d);
  if (auto* s = std::get_if<std::string>(&v)) return eng::OrderedJson(*s);
  if (auto* e = std::get_if<EnumValue>(&v)) return eng::OrderedJson(e->name);
  if (auto* j = std::get_if<eng::OrderedJson>(&v)) return *j;
  // IsEventValue has already turned away the kinds without a branch above.
  return std::nullopt;
}

}  // namespace Tidepool
