/*
 * Checks a listener's URL prefix step by step: length and characters, scheme, path, port, then
 * host. The output prefix is written only after every check has passed, so a refused URL leaves it
 * untouched and puts the reason in `why`. Each accepted host is replaced by the loopback address.
 */
#include "platform/http_listener.h"

#include <cctype>

// The prefix rules are shared by every backend: the desktop server and the browser, which has none.
namespace eng {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kMaxPrefixLength = 2048;

bool IsWildcardOrLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "+" || host == "*";
}

}  // namespace

bool ParseListenerPrefix(std::string_view url, ListenerPrefix& prefix, std::string& why) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() > kMaxPrefixLength) {
    why = "the prefix is longer than " + std::to_string(kMaxPrefixLength) + " bytes";
    return false;
  }
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) {
      why = "the prefix holds spaces or control characters";
      return false;
    }
  }
  if (url.substr(0, kScheme.size()) != kScheme) {
    why = "only http:// prefixes are served";
    return false;
  }
  std::string_view rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (path.find_first_of("?#") != std::string::npos) {
    why = "a prefix has no query or fragment";
    return false;
  }
  if (path.back() != '/') path += '/';

  const size_t colon = authority.rfind(':');
  std::string host = std::string(authority.substr(0, colon));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Kept when the authority has no colon; an explicit 0 is accepted too and asks for any free
  // port.
  int port = 80;
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
    // range check.
    if (digits.empty() || digits.size() > 5) {
      why = "the port is not a number from 0 to 65535";
      return false;
    }
    port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        why = "the port is not a number from 0 to 65535";
        return false;
      }
      port = port * 10 + (c - '0');
    }
    if (port > 65535) {
      why = "the port is not a number from 0 to 65535";
      return false;
    }
  }
  if (!IsWildcardOrLoopback(host)) {
    why = "host '" + host + "' is not this machine's loopback (127.0.0.1, localhost, + or *)";
    return false;
  }
  prefix.host = kLoopback;
  prefix.port = port;
  prefix.path = path;
  return true;
}

}  // namespace eng
