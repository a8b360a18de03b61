// HTTP POST of a form for the SDK's uploads and experiment requests. Requests run on the client's
// worker thread through libcurl, always with a connect and a total timeout (nothing hangs for ever);
// each ends as a success (2xx), a protocol error (any other status) or a connection error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

/// How a request ended.
enum class HttpResult { Success, ConnectionError, ProtocolError };

/// "Success", "ConnectionError" or "ProtocolError".
const char* HttpResultName(HttpResult result);

/// The outcome of one request.
struct HttpResponse {
  HttpResult result = HttpResult::ConnectionError;
  long status = 0;     ///< HTTP status code; 0 when no answer arrived
  std::string body;    ///< the answer's body (at most HttpOptions::maxResponseBytes)
  std::string error;   ///< what went wrong, one line ("" on success)
};

/// Limits of one request.
struct HttpOptions {
  double connectTimeoutSeconds = 5;   ///< longest wait for the connection
  double totalTimeoutSeconds = 20;    ///< longest wait for the whole request, answer included
  size_t maxResponseBytes = 1 << 20;  ///< a longer answer ends the request as a connection error
};

/// Form fields in the order they are sent.
using HttpForm = std::vector<std::pair<std::string, std::string>>;

/// Percent-encodes `text` for a form: every byte but A-Z a-z 0-9 - . _ ~ becomes %XX (space too).
std::string PercentEncode(std::string_view text);
/// "name=value&name=value" with both sides percent-encoded.
std::string EncodeForm(const HttpForm& form);

/// Posts `form` to `url` (http or https only) and waits for the outcome. Blocks: worker threads and tools only.
HttpResponse HttpPostFormNow(const std::string& url, const HttpForm& form, const HttpOptions& options = {});

/// Runs requests on one worker thread (several at once) and hands each completion to the main thread.
/// Dropping the client cancels what runs, joins the worker and never calls the pending completions.
class HttpClient {
 public:
  /// Queues a function for the main thread; must be callable from any thread.
  using Poster = std::function<void(std::function<void()>)>;
  /// Called on the main thread with the outcome.
  using Completion = std::function<void(const HttpResponse&)>;

  /// `name` names the worker thread. With a `poster` (the SDK's main-thread queue), completions go
  /// through it; without one they wait in the client until DrainCompletions.
  explicit HttpClient(std::string name, Poster poster = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Starts posting `form` to `url`; `done` runs later on the main thread (never inside this call).
  void PostForm(const std::string& url, const HttpForm& form, const HttpOptions& options, Completion done);
  /// Runs the completions that arrived (main thread; only without a poster). Returns how many ran.
  size_t DrainCompletions();
  /// Requests started and not yet completed (their completion not yet run). Thread safe.
  size_t InFlight() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace eng
