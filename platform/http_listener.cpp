#include "platform/http_listener.h"

// The library's feature switches come with its pkg-config flags, as Debian built it.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "platform/thread.h"

namespace eng {
namespace {

// True when `path` (no query) lies under the prefix path ("/cb/" takes "/cb", "/cb/" and "/cb/x").
bool IsUnder(const std::string& path, const std::string& prefix) {
  if (path.rfind(prefix, 0) == 0) return true;
  return path.size() + 1 == prefix.size() && prefix.compare(0, path.size(), path) == 0;
}

}  // namespace

struct HttpCallbackListener::Impl {
  httplib::Server server;
  Thread thread;
  ListenerPrefix prefix;
  int port = 0;

  mutable Mutex mutex;
  bool listening = false;
  bool captured = false;              // the first request with a query has come
  std::optional<QueryParams> query;   // until taken

  void Handle(const httplib::Request& req, httplib::Response& res) {
    if (!IsUnder(req.path, prefix.path)) {
      res.status = 404;
      return;
    }
    const size_t mark = req.target.find('?');
    httplib::Params raw;
    if (mark != std::string::npos) {
      // A browser's form writes spaces as '+' (a real plus arrives as %2B).
      std::string query = req.target.substr(mark + 1);
      std::replace(query.begin(), query.end(), '+', ' ');
      httplib::detail::parse_query_text(query, raw);
    }
    LockGuard lock(mutex);
    if (raw.empty() || captured) {
      res.status = 204;
      return;
    }
    QueryParams params;
    for (const auto& [name, value] : raw) params.emplace(name, value);  // emplace keeps the first
    captured = true;
    query = std::move(params);
    res.set_content(kCallbackAnswer, "text/plain; charset=utf-8");
  }
};

HttpCallbackListener::HttpCallbackListener() : impl_(std::make_unique<Impl>()) {}

HttpCallbackListener::~HttpCallbackListener() {
  Stop();
  impl_->thread.Join();
}

bool HttpCallbackListener::Start(std::string_view urlPrefix, std::string& error) {
  Impl& s = *impl_;
  if (s.thread.Joinable()) {
    error = "already listening";
    return false;
  }
  std::string why;
  if (!ParseListenerPrefix(urlPrefix, s.prefix, why)) {
    error = "cannot listen on '" + std::string(urlPrefix) + "': " + why;
    return false;
  }
  // A browser that leaves mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);
  s.server.new_task_queue = [] { return new httplib::ThreadPool(2); };
  s.server.set_read_timeout(5, 0);
  s.server.set_write_timeout(5, 0);
  s.server.set_payload_max_length(64 * 1024);
  // Address reuse only: with the library's default port sharing, a second listener on the same port
  // would quietly take half of the callbacks.
  s.server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.Handle(req, res); });
  s.server.Post(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.Handle(req, res); });
  s.port = s.prefix.port == 0 ? s.server.bind_to_any_port(s.prefix.host)
                              : (s.server.bind_to_port(s.prefix.host, s.prefix.port) ? s.prefix.port : -1);
  if (s.port <= 0) {
    error = "cannot listen on " + s.prefix.host + ":" + std::to_string(s.prefix.port) + " (port in use?)";
    return false;
  }
  {
    LockGuard lock(s.mutex);
    s.listening = true;
  }
  s.thread = Thread("http-listener", [&s] {
    s.server.listen_after_bind();
    LockGuard lock(s.mutex);
    s.listening = false;
  });
  // The library's stop only reaches a server that already runs: wait for it, so that a Stop right
  // after Start cannot be lost (and the join hang).
  for (int waited = 0; waited < 2000 && !s.server.is_running() && Listening(); ++waited) Thread::Sleep(0.001);
  return true;
}

int HttpCallbackListener::Port() const { return impl_->port; }

std::optional<QueryParams> HttpCallbackListener::TakeQuery() {
  LockGuard lock(impl_->mutex);
  std::optional<QueryParams> taken = std::move(impl_->query);
  impl_->query.reset();
  return taken;
}

bool HttpCallbackListener::Listening() const {
  LockGuard lock(impl_->mutex);
  return impl_->listening;
}

void HttpCallbackListener::Stop() {
  impl_->server.stop();
  LockGuard lock(impl_->mutex);
  impl_->listening = false;
}

}  // namespace eng
