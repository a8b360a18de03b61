#include "platform/json.h"

#include <cmath>
#include <locale>
#include <memory>
#include <sstream>

namespace eng {
namespace {

// The first double above the int64_t range; the strict comparison against it keeps the integer
// cast in JsonNumber defined.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Shortest decimal text of `value` that reads back as the same float, independent of the C locale.
std::string ShortestFloatText(float value) {
  std::string text;
  // Nine significant digits are enough to tell any two floats apart, so the loop needs no more;
  // 0.1f already stops at one digit.
  for (int precision = 1; precision <= 9; ++precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(precision);
    out << value;
    text = out.str();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float back = 0;
    in >> back;
    if (back == value) break;
  }
  return text;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
size_t ValidSequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2. Stray
  // continuation bytes and F5 upwards reach the return of 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// Deepest nesting of arrays and objects outside strings; stops early once `limit` is passed.
int NestingDepth(std::string_view text, int limit, size_t& where) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the character after a backslash, so an escaped quote does not end the string and
      // expose its brackets to the count.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) {
        where = i;
        return deepest;
      }
    } else if (c == ']' || c == '}') {
      // Bracket kinds are not matched and the depth may go below zero; the parser rejects such
      // text.
      --depth;
    }
  }
  return deepest;
}

// Writes into whichever string the caller names; one serializer per thread is kept with it, since
// making one (as dump() does) allocates.
class AppendAdapter final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  std::string* out = nullptr;
  void write_character(char c) override { out->push_back(c); }
  void write_characters(const char* s, std::size_t length) override { out->append(s, length); }
};

struct ReusedSerializer {
  std::shared_ptr<AppendAdapter> adapter = std::make_shared<AppendAdapter>();
  nlohmann::detail::serializer<OrderedJson> serializer{adapter, ' ', OrderedJson::error_handler_t::replace};
};

}  // namespace

void JsonAppend(std::string& out, const OrderedJson& value) {
  thread_local ReusedSerializer reused;
  const size_t size = out.size();
  reused.adapter->out = &out;
  try {
    reused.serializer.dump(value, false, false, 0);
  } catch (const std::exception&) {
    out.resize(size);
    out += "null";  // as JsonDump: only reachable on allocation failure
  }
}

void JsonAppendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t start = out.size();
  out.push_back('"');
  size_t plain = 0;  // start of the bytes not yet written, which need no escape
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t length = ValidSequenceLength(text, i);
      if (length == 0) {
        // Invalid UTF-8 is rare: the library's own replacement rules write it.
        out.resize(start);
        JsonAppend(out, OrderedJson(std::string(text)));
        return;
      }
      i += length;
      continue;
    }
    out.append(text.data() + plain, i - plain);
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
    plain = ++i;
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

OrderedJson JsonNumber(double value) {
  if (!std::isfinite(value)) return OrderedJson(static_cast<int64_t>(0));
  // 3.0 is stored as the integer 3, while 2.5 and 1e19 stay doubles.
  if (value == std::trunc(value) && std::fabs(value) < kTwoTo63) return OrderedJson(static_cast<int64_t>(value));
  return OrderedJson(value);
}

OrderedJson JsonNumber(float value) {
  if (!std::isfinite(value)) return OrderedJson(static_cast<int64_t>(0));
  // Widening 0.1f directly would give 0.10000000149011612; going through the text gives 0.1.
  std::istringstream in(ShortestFloatText(value));
  in.imbue(std::locale::classic());
  double asDouble = 0;
  in >> asDouble;
  return JsonNumber(in.fail() ? 0.0 : asDouble);
}

OrderedJson JsonNumber(int64_t value) { return JsonNumber(static_cast<double>(value)); }

OrderedJson JsonNumber(int32_t value) { return OrderedJson(static_cast<int64_t>(value)); }

std::string JsonSanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = ValidSequenceLength(text, i);
    // Replaces one byte and retries at the next, so a sequence cut short after two of its three
    // bytes yields two U+FFFD characters.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string JsonDump(const OrderedJson& value, int indent) {
  try {
    // With the replace handler, invalid UTF-8 in a string is substituted instead of throwing.
    return value.dump(indent, ' ', false, OrderedJson::error_handler_t::replace);
  } catch (const std::exception&) {
    return "null";  // only reachable on allocation failure; a caller gets valid JSON anyway
  }
}

// Sets `error` only on failure. Byte offsets refer to the repaired text, which can be longer than
// the input. With maxDepth 2, "[[[" is refused at byte 2.
std::optional<OrderedJson> JsonParse(std::string_view text, std::string& error, int maxDepth) {
  std::string clean = JsonSanitizeUtf8(text);
  size_t where = 0;
  if (NestingDepth(clean, maxDepth, where) > maxDepth) {
    error = "nesting deeper than " + std::to_string(maxDepth) + " at byte " + std::to_string(where);
    return std::nullopt;
  }
  try {
    return OrderedJson::parse(clean);
  } catch (const OrderedJson::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace eng
