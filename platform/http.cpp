/*
 * Performs form POSTs through libcurl, either blocking in the caller (HttpPostFormNow) or on one
 * worker thread per HttpClient. Both ways fill a Transfer, set it up in Configure and turn the
 * curl result into an HttpResponse in Outcome. In the client, PostForm queues the transfer under
 * the mutex, Shared::Run drives it through the multi handle, and Deliver passes the completion to
 * the poster or to the list that DrainCompletions empties. Shutdown depends on its order: set
 * stopping, wake the worker, join it, then free the multi handle.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <atomic>
#include <cassert>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/thread.h"

namespace eng {
namespace {

// Timeouts of 0 mean "no limit" to libcurl: a bad option must never turn into a request that can hang.
constexpr double kDefaultConnectSeconds = 5;
constexpr double kDefaultTotalSeconds = 20;
constexpr double kLongestTimeoutSeconds = 600;
// How long the worker sleeps when nothing wakes it; it is woken at once for new requests and shutdown.
constexpr int kIdlePollMs = 1000;

// HttpPostFormNow may be entered from several threads at once, and the global set-up must be
// finished before a handle is made.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives whole milliseconds from 1 to 600000. Zero, negative, NaN and infinite values take the
// fallback, and 900 is cut to 600 s. 0.0004 s would truncate to 0, which means no limit, so it
// becomes 1.
long TimeoutMs(double seconds, double fallback) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = fallback;
  if (seconds > kLongestTimeoutSeconds) seconds = kLongestTimeoutSeconds;
  long ms = static_cast<long>(seconds * 1000.0);
  return ms < 1 ? 1 : ms;
}

// One request in progress: the easy handle reads its body and error buffer from here.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // libcurl reads the body through a raw pointer without copying it, so it must stay unchanged,
  // and the Transfer must not move, until the request has ended.
  std::string body;
  std::string answer;
  size_t maxAnswerBytes = 0;
  bool answerTooLong = false;
  char errorText[CURL_ERROR_SIZE] = {};
  HttpClient::Completion done;

  // The easy handle goes first because it still refers to the header list and the error buffer.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // Checked before appending, so the kept answer never exceeds the limit: with 1000 bytes allowed
  // and 900 held, a chunk of 200 is refused whole.
  if (transfer->answer.size() + bytes > transfer->maxAnswerBytes) {
    transfer->answerTooLong = true;
    return 0;  // makes libcurl stop with a write error
  }
  transfer->answer.append(data, bytes);
  return bytes;
}

// Sets up `transfer->easy` for a form POST; false when libcurl refused an option (the reason in `why`).
bool Configure(Transfer& transfer, const std::string& url, const HttpOptions& options, std::string& why) {
  transfer.easy = curl_easy_init();
  if (!transfer.easy) {
    why = "libcurl could not make a handle";
    return false;
  }
  CURL* easy = transfer.easy;
  transfer.maxAnswerBytes = options.maxResponseBytes;
  // No "Expect: 100-continue": it costs a round trip (or a second) on big uploads.
  transfer.headers = curl_slist_append(nullptr, "Expect:");
  CURLcode rc = CURLE_OK;
  auto set = [&rc](CURLcode result) {
    if (rc == CURLE_OK) rc = result;
  };
  set(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));  // threads: timeouts without SIGALRM
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs(options.connectTimeoutSeconds, kDefaultConnectSeconds)));
  set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TimeoutMs(options.totalTimeoutSeconds, kDefaultTotalSeconds)));
  // Local addresses never go through a proxy from the environment.
  set(curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"));
  set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size())));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers));
  set(curl_easy_setopt(easy, CURLOPT_USERAGENT, "Cradle"));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CollectAnswer));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText));
  if (rc != CURLE_OK) {
    why = std::string("libcurl refused an option: ") + curl_easy_strerror(rc);
    return false;
  }
  return true;
}

// Success needs both a finished transfer and a 2xx status. Redirects are not followed, so a 302
// ends as ProtocolError, with its body kept.
HttpResponse Outcome(Transfer& transfer, CURLcode code) {
  HttpResponse response;
  if (code == CURLE_OK) {
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.answer);
    if (response.status >= 200 && response.status < 300) {
      response.result = HttpResult::Success;
    } else {
      response.result = HttpResult::ProtocolError;
      response.error = "HTTP status " + std::to_string(response.status);
    }
    return response;
  }
  // The status can be 200 even here, when the headers came but the body broke off or grew too
  // long, so callers must judge by `result`. The body stays empty.
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
  response.result = HttpResult::ConnectionError;
  if (transfer.answerTooLong) {
    response.error = "answer longer than " + std::to_string(transfer.maxAnswerBytes) + " bytes";
  } else {
    response.error = curl_easy_strerror(code);
    if (transfer.errorText[0] != '\0') response.error += std::string(": ") + transfer.errorText;
  }
  return response;
}

HttpResponse Refused(std::string why) {
  HttpResponse response;
  response.result = HttpResult::ConnectionError;
  response.error = std::move(why);
  return response;
}

}  // namespace

HttpResponse HttpPostFormNow(const std::string& url, const HttpForm& form, const HttpOptions& options) {
  InitCurlOnce();
  Transfer transfer;
  transfer.body = EncodeForm(form);
  std::string why;
  if (!Configure(transfer, url, options, why)) return Refused(why);
  return Outcome(transfer, curl_easy_perform(transfer.easy));
}

// ---- HttpClient ----

struct HttpClient::Shared {
  std::string name;
  Poster poster;
  CURLM* multi = nullptr;
  Mutex mutex;
  std::vector<std::unique_ptr<Transfer>> queued;  // waiting for the worker to start them
  std::vector<std::function<void()>> completions;  // waiting for DrainCompletions (no poster)
  bool stopping = false;
  // Goes up in PostForm and down just before a completion's callback, so the callback no longer
  // counts its own request.
  std::atomic<size_t> inFlight{0};
  Thread worker;
  bool workerStarted = false;  // main thread only

  // The worker: starts queued transfers, drives all of them, hands finished ones over.
  void Run() {
    // Owns the started transfers, keyed by easy handle because that is how libcurl names a
    // finished one.
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> starting;
      {
        LockGuard lock(mutex);
        if (stopping) break;
        starting.swap(queued);
      }
      for (auto& transfer : starting) {
        CURL* easy = transfer->easy;
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
          Deliver(std::move(transfer), Refused("libcurl could not start the request"));
          continue;
        }
        running.emplace(easy, std::move(transfer));
      }
      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = running.find(message->easy_handle);
        if (it == running.end()) continue;
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, transfer->easy);
        HttpResponse response = Outcome(*transfer, message->data.result);
        Deliver(std::move(transfer), std::move(response));
      }
      // Sleeps until a socket is ready, the time is up or curl_multi_wakeup is called. A wakeup
      // sent before the poll begins still ends it at once, so a request queued after the swap
      // above is not left waiting.
      curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
    }
    // The handles must leave the multi handle before the map destroys them; their completions are
    // dropped uncalled.
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
  }

  // Called by the worker, and by PostForm for refused requests. The transfer is freed here, before
  // the callback is handed on.
  void Deliver(std::unique_ptr<Transfer> transfer, HttpResponse response) {
    Completion done = std::move(transfer->done);
    transfer.reset();
    if (poster) {
      // A posted function can outlive the client, so it holds only a weak reference. The lock it
      // takes while running keeps Shared alive even if the callback destroys the client.
      std::weak_ptr<Shared> self = weakSelf;
      poster([self, done = std::move(done), response = std::move(response)]() {
        std::shared_ptr<Shared> alive = self.lock();
        if (!alive) return;  // the client is gone: its owner no longer expects the answer
        alive->inFlight.fetch_sub(1);
        if (done) done(response);
      });
      return;
    }
    LockGuard lock(mutex);
    if (stopping) return;
    completions.push_back([this, done = std::move(done), response = std::move(response)]() {
      inFlight.fetch_sub(1);
      if (done) done(response);
    });
  }

  std::weak_ptr<Shared> weakSelf;
};

HttpClient::HttpClient(std::string name, Poster poster) : shared_(std::make_shared<Shared>()) {
  InitCurlOnce();
  shared_->name = std::move(name);
  shared_->poster = std::move(poster);
  shared_->weakSelf = shared_;
  shared_->multi = curl_multi_init();
  if (!shared_->multi) ENG_LOG_ERROR("[http] %s: libcurl could not make a multi handle", shared_->name.c_str());
}

HttpClient::~HttpClient() {
  {
    LockGuard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->completions.clear();
    shared_->queued.clear();
  }
  // Without this the join could wait out an idle poll of up to a second.
  if (shared_->multi) curl_multi_wakeup(shared_->multi);
  shared_->worker.Join();
  if (shared_->multi) curl_multi_cleanup(shared_->multi);
  shared_->multi = nullptr;
}

void HttpClient::PostForm(const std::string& url, const HttpForm& form, const HttpOptions& options,
                          Completion done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->body = EncodeForm(form);
  transfer->done = std::move(done);
  // Counted before anything can be delivered, since a decrement from 0 would wrap the unsigned
  // counter.
  shared_->inFlight.fetch_add(1);
  std::string why;
  if (!shared_->multi || !Configure(*transfer, url, options, why)) {
    // Still completes later on the main thread, like every other outcome.
    if (!shared_->multi) why = "libcurl could not make a multi handle";
    shared_->Deliver(std::move(transfer), Refused(why));
    return;
  }
  {
    LockGuard lock(shared_->mutex);
    shared_->queued.push_back(std::move(transfer));
  }
  if (!shared_->workerStarted) {
    shared_->workerStarted = true;
    // A raw pointer is enough: the destructor joins the worker before letting go of Shared.
    Shared* shared = shared_.get();
    shared_->worker = Thread(shared_->name, [shared] { shared->Run(); });
  }
  curl_multi_wakeup(shared_->multi);
}

size_t HttpClient::DrainCompletions() {
  // A completion may drop this client: keep the shared part alive and stop once it is shutting down.
  std::shared_ptr<Shared> shared = shared_;
  std::vector<std::function<void()>> ready;
  {
    LockGuard lock(shared->mutex);
    // Completions that arrive while these run wait for the next call.
    ready.swap(shared->completions);
  }
  size_t ran = 0;
  for (auto& completion : ready) {
    {
      // The lock is released again before the completion runs, because that may call PostForm,
      // which takes the same mutex.
      LockGuard lock(shared->mutex);
      if (shared->stopping) break;
    }
    completion();
    ++ran;
  }
  return ran;
}

size_t HttpClient::InFlight() const { return shared_->inFlight.load(); }

}  // namespace eng
