// Event parameters: an insertion-ordered map from key to a value of one of the kinds an event can carry
// (numbers, strings, bools, enumeration names, JSON nodes), and the conversion of a value to JSON.
// Values of other kinds (narrow or unsigned integers, null) are kept so that the conversion can report them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json.h"

namespace Tidepool {

/// An enumeration value: its name goes on the wire.
struct EnumValue {
  std::string name;
  bool operator==(const EnumValue& other) const { return name == other.name; }
};

/// A value of a kind the event format cannot carry; `typeName` is reported ("int16", "uint32").
struct UnsupportedValue {
  std::string typeName;
  bool operator==(const UnsupportedValue& other) const { return typeName == other.typeName; }
};

/// One parameter value.
class ParamValue {
 public:
  using Storage = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, EnumValue,
                               eng::OrderedJson, UnsupportedValue>;

  /// Null.
  ParamValue() = default;
  ParamValue(std::nullptr_t) {}
  ParamValue(bool value) : storage_(value) {}
  /// Any integer: int32 and int64 are carried; narrower or unsigned widths are kept as unsupported.
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  ParamValue(T value) {
    if constexpr (std::is_signed_v<T> && sizeof(T) == 4 && !std::is_same_v<T, char>) {
      storage_ = static_cast<int32_t>(value);
    } else if constexpr (std::is_signed_v<T> && sizeof(T) == 8) {
      storage_ = static_cast<int64_t>(value);
    } else if constexpr (std::is_same_v<T, char>) {
      storage_ = UnsupportedValue{"char"};
    } else {
      storage_ = UnsupportedValue{std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8)};
    }
  }
  ParamValue(float value) : storage_(value) {}
  ParamValue(double value) : storage_(value) {}
  ParamValue(std::string value) : storage_(std::move(value)) {}
  ParamValue(const char* value) : storage_(value ? std::string(value) : std::string()) {}
  ParamValue(EnumValue value) : storage_(std::move(value)) {}
  ParamValue(UnsupportedValue value) : storage_(std::move(value)) {}

  /// A JSON node, inserted unchanged.
  static ParamValue Json(eng::OrderedJson node) {
    ParamValue v;
    v.storage_ = std::move(node);
    return v;
  }
  /// An enumeration value by name.
  static ParamValue Enum(std::string name) { return ParamValue(EnumValue{std::move(name)}); }

  const Storage& storage() const { return storage_; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(storage_); }
  /// The value if it holds a T, else null.
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&storage_);
  }
  /// Name of the value's kind for messages ("int32", "string", "null" ...).
  std::string TypeName() const;

  bool operator==(const ParamValue& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

/// Parameters of one event, in insertion order; setting an existing key replaces its value in place.
class Params {
 public:
  using Entry = std::pair<std::string, ParamValue>;

  Params() = default;
  Params(std::initializer_list<Entry> entries);

  /// Sets `key` (in place when present, else appended).
  void Set(const std::string& key, ParamValue value);
  /// The value under `key`, or null when absent.
  const ParamValue* Find(const std::string& key) const;
  /// True when `key` is present.
  bool Contains(const std::string& key) const { return Find(key) != nullptr; }
  /// Removes `key`; false when it was absent.
  bool Erase(const std::string& key);
  /// Sets every entry of `other` (replacing values of equal keys), in `other`'s order.
  void MergeOverride(const Params& other);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(size_t n) { entries_.reserve(n); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  // For ExtDict's generic merges.
  std::vector<Entry>::const_iterator find(const std::string& key) const;
  void emplace(const std::string& key, const ParamValue& value) { Set(key, value); }
  void insert_or_assign(const std::string& key, const ParamValue& value) { Set(key, value); }

  bool operator==(const Params& other) const { return entries_ == other.entries_; }

 private:
  std::vector<Entry> entries_;
};

/// The event-format JSON of `value`: numbers as numbers (integral ones without ".0"), strings (invalid
/// UTF-8 replaced when written), enumeration names, bools, JSON nodes unchanged. Null and unsupported
/// kinds give nullopt; with `reportKey` set, the error "Analytics property : <key> has invalid type of: <type>".
std::optional<eng::OrderedJson> ToEventJson(const ParamValue& value, const std::string* reportKey);
/// True when the event format carries `value`'s kind; with `reportKey` set, a value it does not carry is
/// reported as ToEventJson reports it.
bool IsEventValue(const ParamValue& value, const std::string* reportKey);
/// Appends the text of ToEventJson's node for a value IsEventValue accepts, without building the node.
void AppendEventJson(std::string& out, const ParamValue& value);

}  // namespace Tidepool
