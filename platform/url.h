// Opening web and store links in the system's browser. Only http, https and store addresses pass;
// the browser is started without a shell (argv array), so a link can never run a command.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace eng {

/// True when `url` may be opened: http(s)://host..., market://..., itms-apps://..., no spaces or
/// control characters, at most kMaxUrlLength bytes. `why` names the reason otherwise.
bool IsOpenableUrl(std::string_view url, std::string& why);

/// Longest link accepted, in bytes.
inline constexpr size_t kMaxUrlLength = 2048;

/// Opens `url` in the system's browser (store links on the desktop go to the store's web page);
/// false, with one log line, when the link is refused or the browser cannot be started.
bool OpenUrl(const std::string& url);

/// Replaces what opens a checked link (tests record instead of opening); an empty function restores
/// the browser launcher. The opener returns false when it could not open the link.
void SetUrlOpener(std::function<bool(const std::string& url)> opener);

/// The address the desktop launcher opens for `url`: store links become the store's web page.
std::string DesktopAddressFor(const std::string& url);

}  // namespace eng
