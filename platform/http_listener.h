// A one-shot loopback receiver for web callbacks: a browser sent back to the app with query
// parameters ("http://127.0.0.1:8123/callback/?code=..."). Nobody authenticates here, so it serves the
// loopback interface only, whatever host the prefix names. The server runs on its own threads and
// answers at once; the owner polls for the captured parameters.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// Query parameters by name (percent-decoded; a repeated name keeps its first value).
using QueryParams = std::map<std::string, std::string>;

/// Where a listener listens.
struct ListenerPrefix {
  std::string host;        ///< always "127.0.0.1"
  int port = 0;            ///< 0: any free port
  std::string path = "/";  ///< requests under this path are served; begins and ends with '/'
};

/// Parses "http://host:port/path/": http only; the host must be 127.0.0.1, localhost or a wildcard
/// ("+", "*"), all served on loopback; false with `why` otherwise.
bool ParseListenerPrefix(std::string_view url, ListenerPrefix& prefix, std::string& why);

/// The text the captured request is answered with (text/plain, UTF-8).
inline constexpr const char* kCallbackAnswer = "You can safely close this window now.";

class HttpCallbackListener {
 public:
  HttpCallbackListener();
  /// Stops and joins the server.
  ~HttpCallbackListener();
  HttpCallbackListener(const HttpCallbackListener&) = delete;
  HttpCallbackListener& operator=(const HttpCallbackListener&) = delete;

  /// Binds and starts serving `urlPrefix`; false with `error` (bad prefix, port taken).
  bool Start(std::string_view urlPrefix, std::string& error);
  /// The bound port (after Start).
  int Port() const;
  /// The parameters of the first request under the prefix that carried a query, once (then empty).
  /// Requests without a query get 204 and are otherwise ignored; other paths get 404.
  std::optional<QueryParams> TakeQuery();
  /// True from Start until Stop or until the server ends by itself.
  bool Listening() const;
  /// Stops serving (idempotent).
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
