/*
 * Checks a link and hands it on to be opened. OpenUrl first runs IsOpenableUrl and logs a refusal;
 * a link that passes goes to the function held by Opener() when one is set, otherwise to
 * LaunchBrowser, which rewrites store links through DesktopAddressFor and starts xdg-open. An
 * installed opener therefore receives the link as the caller wrote it, not the rewritten address.
 */
#include "platform/url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/engine/Log.h"

extern char** environ;

namespace eng {
namespace {

// Built on the first call, so it is ready even if SetUrlOpener runs during static initialisation.
std::function<bool(const std::string&)>& Opener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Starts xdg-open with the link as its only argument; the child is reaped by a small waiter thread.
bool LaunchBrowser(const std::string& url) {
  std::string address = DesktopAddressFor(url);
  char program[] = "xdg-open";
  char* argv[] = {program, address.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself, so rc rather than errno goes to strerror.
  if (rc != 0) {
    ENG_LOG_WARN("OpenUrl: cannot start xdg-open: %s", std::strerror(rc));
    return false;
  }
  // waitpid blocks until the child exits, so it gets its own thread; without it the ended child
  // would stay a zombie. A signal can interrupt the wait, hence the retry on EINTR.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

bool IsOpenableUrl(std::string_view url, std::string& why) {
  if (url.empty()) {
    why = "empty link";
    return false;
  }
  if (url.size() > kMaxUrlLength) {
    why = "link longer than " + std::to_string(kMaxUrlLength) + " bytes";
    return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) {
      why = "link holds a space, a control character or a non-ASCII byte";
      return false;
    }
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) {
    why = "link has no scheme";
    return false;
  }
  std::string scheme = Lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (!StartsWith(rest, "//")) {
    why = "link has no \"//\" after its scheme";
    return false;
  }
  rest.remove_prefix(2);
  if (scheme == "http" || scheme == "https") {
    // The host ends at the first '/', '?' or '#', or at the end of the link, so a port counts as
    // part of it and an '@' is refused only before that point.
    size_t hostEnd = rest.find_first_of("/?#");
    std::string_view host = rest.substr(0, hostEnd);
    if (host.empty() || host.front() == '-' || host.front() == '.' || host.find('@') != std::string_view::npos) {
      why = "link has no plain host name";
      return false;
    }
    return true;
  }
  if (scheme == "market" || scheme == "itms-apps" || scheme == "itms-appss") {
    if (rest.empty()) {
      why = "store link names nothing";
      return false;
    }
    return true;
  }
  why = "scheme \"" + scheme + "\" is not http, https or a store";
  return false;
}

std::string DesktopAddressFor(const std::string& url) {
  std::string lower = Lower(url.substr(0, 13));
  if (StartsWith(lower, "market://")) return "https://play.google.com/store/apps/" + url.substr(9);
  if (StartsWith(lower, "itms-apps://")) return "https://" + url.substr(12);
  if (StartsWith(lower, "itms-appss://")) return "https://" + url.substr(13);
  return url;
}

bool OpenUrl(const std::string& url) {
  std::string why;
  if (!IsOpenableUrl(url, why)) {
    // The link itself may be long or hostile: log the reason and a short, safe prefix only.
    std::string shown = url.substr(0, 64);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    ENG_LOG_WARN("OpenUrl: refused \"%s\": %s", shown.c_str(), why.c_str());
    return false;
  }
  if (Opener()) return Opener()(url);
  return LaunchBrowser(url);
}

void SetUrlOpener(std::function<bool(const std::string& url)> opener) { Opener() = std::move(opener); }

}  // namespace eng
