// JSON helpers around nlohmann::ordered_json for formats whose text is fixed: numbers written the way
// the analytics services expect (integral values without ".0", "." as decimal point whatever the
// locale), invalid UTF-8 replaced instead of throwing, and parsing that reports errors instead of throwing.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// JSON value that keeps object members in insertion order.
using OrderedJson = nlohmann::ordered_json;

/// A number node: integral values (up to 2^63) become integers ("5", never "5.0"), others the
/// shortest text that reads back as the same double; NaN and infinities (not JSON) become 0.
OrderedJson JsonNumber(double value);
/// A float written by its own shortest text ("0.1", not "0.100000001"), then as JsonNumber.
OrderedJson JsonNumber(float value);
/// An integer read as a double first, as the services do (above 2^53 it loses its low digits).
OrderedJson JsonNumber(int64_t value);
/// An int32 (always exact).
OrderedJson JsonNumber(int32_t value);

/// Compact text (or indented by `indent` spaces when >= 0); invalid UTF-8 becomes U+FFFD. Never throws.
std::string JsonDump(const OrderedJson& value, int indent = -1);
/// Appends the compact text of `value` to `out`, byte for byte as JsonDump writes it; allocates
/// nothing but `out`'s growth (for writers that reuse one buffer).
void JsonAppend(std::string& out, const OrderedJson& value);
/// Appends `text` as a JSON string, byte for byte as JsonDump writes a string node holding it.
void JsonAppendString(std::string& out, std::string_view text);
/// Replaces every invalid UTF-8 sequence of `text` by U+FFFD.
std::string JsonSanitizeUtf8(std::string_view text);

/// Parses `text` (nesting at most `maxDepth`); nullopt with `error` set ("line 3, column 7: ...").
std::optional<OrderedJson> JsonParse(std::string_view text, std::string& error, int maxDepth = 64);

}  // namespace eng
