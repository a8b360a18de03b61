// The parts of HTTP that every backend shares: result names and form encoding.
#include "platform/http.h"

namespace eng {
namespace {

// Explicit ranges keep the answer independent of the C locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

const char* HttpResultName(HttpResult result) {
  switch (result) {
    case HttpResult::Success: return "Success";
    case HttpResult::ConnectionError: return "ConnectionError";
    case HttpResult::ProtocolError: return "ProtocolError";
  }
  // Reached only by a value outside the enum.
  return "ConnectionError";
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char ch : text) {
    // Unsigned, so that bytes above 0x7F give a table index from 0 to 15 below: 0xC3 becomes
    // "%C3", where a negative char would index before the table.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

std::string EncodeForm(const HttpForm& form) {
  std::string out;
  for (const auto& [name, value] : form) {
    // Empty only before the first field, since each field adds at least its '='; even a field with
    // empty name and value is followed by '&'.
    if (!out.empty()) out.push_back('&');
    out += PercentEncode(name);
    out.push_back('=');
    out += PercentEncode(value);
  }
  return out;
}

}  // namespace eng
