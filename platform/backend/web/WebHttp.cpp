// HTTP on the web: form POSTs through the browser (Emscripten's fetch), completions on the page's thread.
// The browser decides what the desktop sets by hand: it follows redirects and applies the page's
// cross-origin rules; the total timeout and the answer size limit hold as on the desktop.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/http.h"

namespace eng {
namespace {

constexpr double kDefaultTotalSeconds = 20;
constexpr double kLongestTimeoutSeconds = 600;

unsigned long TimeoutMs(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = kDefaultTotalSeconds;
  if (seconds > kLongestTimeoutSeconds) seconds = kLongestTimeoutSeconds;
  return static_cast<unsigned long>(std::max(1.0, seconds * 1000.0));
}

HttpResponse Refused(std::string why) {
  HttpResponse response;
  response.result = HttpResult::ConnectionError;
  response.error = std::move(why);
  return response;
}

bool IsHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

HttpResponse HttpPostFormNow(const std::string& url, const HttpForm&, const HttpOptions&) {
  // A blocking request would freeze the page: only the asynchronous client exists in the browser.
  ENG_LOG_WARN("[http] %s: blocking requests are not available in the browser", url.c_str());
  return Refused("blocking requests are not available in the browser");
}

struct HttpClient::Shared {
  // One request in flight; owned by the fetch until it ends.
  struct Request {
    std::weak_ptr<Shared> client;
    std::string body;
    size_t maxAnswerBytes = 0;
    Completion done;
    emscripten_fetch_t* fetch = nullptr;
  };

  std::string name;
  Poster poster;
  std::vector<std::function<void()>> completions;  // waiting for DrainCompletions (no poster)
  std::vector<Request*> running;
  bool stopping = false;
  std::atomic<size_t> inFlight{0};
  std::weak_ptr<Shared> weakSelf;

  void Deliver(Completion done, HttpResponse response) {
    if (stopping) return;
    if (poster) {
      std::weak_ptr<Shared> self = weakSelf;
      poster([self, done = std::move(done), response = std::move(response)]() {
        std::shared_ptr<Shared> alive = self.lock();
        if (!alive) return;  // the client is gone: its owner no longer expects the answer
        alive->inFlight.fetch_sub(1);
        if (done) done(response);
      });
      return;
    }
    completions.push_back([this, done = std::move(done), response = std::move(response)]() {
      inFlight.fetch_sub(1);
      if (done) done(response);
    });
  }

  static void Finished(emscripten_fetch_t* fetch) {
    auto* request = static_cast<Request*>(fetch->userData);
    if (!request) return;  // being closed by the client's destructor
    HttpResponse response;
    response.status = fetch->status;
    if (fetch->numBytes > request->maxAnswerBytes) {
      response.result = HttpResult::ConnectionError;
      response.error = "answer longer than " + std::to_string(request->maxAnswerBytes) + " bytes";
    } else if (fetch->status == 0) {
      response.result = HttpResult::ConnectionError;
      response.error = fetch->statusText[0] ? fetch->statusText : "no answer (network error, timeout or refused by the browser)";
    } else {
      response.body.assign(fetch->data ? fetch->data : "", static_cast<size_t>(fetch->numBytes));
      if (fetch->status >= 200 && fetch->status < 300) {
        response.result = HttpResult::Success;
      } else {
        response.result = HttpResult::ProtocolError;
        response.error = "HTTP status " + std::to_string(fetch->status);
      }
    }
    std::shared_ptr<Shared> client = request->client.lock();
    emscripten_fetch_close(fetch);
    if (client) {
      auto& r = client->running;
      r.erase(std::remove(r.begin(), r.end(), request), r.end());
      client->Deliver(std::move(request->done), std::move(response));
    }
    delete request;
  }
};

HttpClient::HttpClient(std::string name, Poster poster) : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
  shared_->poster = std::move(poster);
  shared_->weakSelf = shared_;
}

HttpClient::~HttpClient() {
  shared_->stopping = true;
  shared_->completions.clear();
  // Closing a fetch that still runs aborts it without calling back.
  for (Shared::Request* request : shared_->running) {
    request->fetch->userData = nullptr;
    emscripten_fetch_close(request->fetch);
    delete request;
  }
  shared_->running.clear();
}

void HttpClient::PostForm(const std::string& url, const HttpForm& form, const HttpOptions& options,
                          Completion done) {
  shared_->inFlight.fetch_add(1);
  if (!IsHttpUrl(url)) {
    // Still completes later on the main thread, like every other outcome.
    shared_->Deliver(std::move(done), Refused("only http and https addresses can be posted to: " + url));
    return;
  }
  auto* request = new Shared::Request;
  request->client = shared_;
  request->body = EncodeForm(form);
  request->maxAnswerBytes = options.maxResponseBytes;
  request->done = std::move(done);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "POST");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  static const char* kHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
  attr.requestHeaders = kHeaders;
  attr.requestData = request->body.data();
  attr.requestDataSize = request->body.size();
  // The browser has no separate connect timeout: the total one bounds both.
  attr.timeoutMSecs = TimeoutMs(options.totalTimeoutSeconds);
  attr.userData = request;
  attr.onsuccess = &Shared::Finished;
  attr.onerror = &Shared::Finished;
  shared_->running.push_back(request);
  emscripten_fetch_t* fetch = emscripten_fetch(&attr, url.c_str());
  // A request the browser refuses at once has already finished (and freed `request`) by now.
  auto& r = shared_->running;
  if (std::find(r.begin(), r.end(), request) != r.end()) request->fetch = fetch;
}

size_t HttpClient::DrainCompletions() {
  // A completion may drop this client: keep the shared part alive and stop once it is shutting down.
  std::shared_ptr<Shared> shared = shared_;
  std::vector<std::function<void()>> ready;
  ready.swap(shared->completions);
  size_t ran = 0;
  for (auto& completion : ready) {
    if (shared->stopping) break;
    completion();
    ++ran;
  }
  return ran;
}

size_t HttpClient::InFlight() const { return shared_->inFlight.load(); }

}  // namespace eng
