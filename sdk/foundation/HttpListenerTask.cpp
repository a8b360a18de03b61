#include "sdk/foundation/HttpListenerTask.h"

#include <exception>
#include <memory>
#include <optional>

#include "platform/http_listener.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

ExtTask<> HttpListenerTask::ListenAsync(std::string url, std::function<void(const Params&)> callback,
                                        std::function<void(int port)> onListening) {
  // Lives in this frame: a cancelled or finished task stops the server with it.
  auto listener = std::make_unique<eng::HttpCallbackListener>();
  std::string error;
  if (!listener->Start(url, error)) {
    LogError("HttpListenerTask: %s", error.c_str());
    co_return;
  }
  LogDebug("HttpListenerTask: listening on port %d", listener->Port());
  if (onListening) onListening(listener->Port());
  std::optional<eng::QueryParams> query;
  std::exception_ptr cancelled;
  try {
    co_await ExtTask<>::WaitUntil(
        [&] {
          query = listener->TakeQuery();
          return query.has_value() || !listener->Listening();
        },
        kPollMs);
  } catch (...) {
    cancelled = std::current_exception();
  }
  // The port is free again before anyone hears how it ended.
  listener->Stop();
  if (cancelled) std::rethrow_exception(cancelled);
  if (!query) {
    LogError("HttpListenerTask: the listener on port %d stopped before a request came", listener->Port());
    co_return;
  }
  if (callback) callback(*query);
}

}  // namespace Tidepool
