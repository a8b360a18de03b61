// The browser cannot listen on a socket: a callback listener refuses to start, so a web login flow
// reports the failure to its caller instead of waiting for a request that can never come.
#include "platform/http_listener.h"

namespace eng {

struct HttpCallbackListener::Impl {};

HttpCallbackListener::HttpCallbackListener() : impl_(std::make_unique<Impl>()) {}

HttpCallbackListener::~HttpCallbackListener() = default;

bool HttpCallbackListener::Start(std::string_view urlPrefix, std::string& error) {
  ListenerPrefix prefix;
  if (!ParseListenerPrefix(urlPrefix, prefix, error)) return false;
  error = "a web page cannot listen for callbacks";
  return false;
}

int HttpCallbackListener::Port() const { return 0; }

std::optional<QueryParams> HttpCallbackListener::TakeQuery() { return std::nullopt; }

bool HttpCallbackListener::Listening() const { return false; }

void HttpCallbackListener::Stop() {}

}  // namespace eng
