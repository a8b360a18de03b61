// A one-shot web callback receiver: waits for a browser to come back to the app on a loopback URL
// with query parameters (a sign-in redirect, say), answers it, and hands the parameters to the caller
// on the main thread. Serves the loopback interface only.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "sdk/foundation/ExtTask.h"

namespace Tidepool {

class HttpListenerTask {
 public:
  /// Query parameters by name, percent-decoded.
  using Params = std::map<std::string, std::string>;
  /// Checks for a request every this many milliseconds.
  static constexpr int kPollMs = 1000;

  /// Listens on the prefix `url` ("http://127.0.0.1:8123/callback/"); the first request with query
  /// parameters is answered "You can safely close this window now." (text/plain) and its parameters
  /// go to `callback`; then it stops listening and finishes. Requests without a query are ignored.
  /// A prefix it cannot serve, or a server that ends by itself, finishes it with one error line and no
  /// callback; the global token's cancellation ends it as cancelled. `onListening` gets the bound port
  /// (a prefix with port 0 takes any free one).
  static ExtTask<> ListenAsync(std::string url, std::function<void(const Params&)> callback,
                               std::function<void(int port)> onListening = {});
};

}  // namespace Tidepool
