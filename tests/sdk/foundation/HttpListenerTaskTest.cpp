// The one-shot callback task through a real loopback request: the parameters reach the callback on
// the main thread and the port closes; bad prefixes and cancellation end it without a callback.
#include "sdk/foundation/HttpListenerTask.h"

#include <gtest/gtest.h>

// The library's feature switches come with its pkg-config flags, as Debian built it.
#include <httplib.h>

#include <optional>
#include <string>

#include "platform/thread.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class HttpListenerTaskTest : public FoundationTest {
 protected:
  // Starts listening on a free port under "/cb/".
  ExtTask<> Listen() {
    // Port 0 lets the system pick a free port, which the last argument reports. The tests read
    // `port` as soon as Listen() returns, so the report has to come before the task first waits.
    return HttpListenerTask::ListenAsync(
        "http://127.0.0.1:0/cb/",
        [this](const HttpListenerTask::Params& params) {
          received = params;
          callbackThread = eng::Thread::CurrentId();
        },
        [this](int bound) { port = bound; });
  }
  httplib::Result Get(const std::string& target) {
    // Each request gets its own client with short timeouts, so a closed port gives an empty result
    // instead of hanging the test.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(2, 0);
    return client.Get(target.c_str());
  }

  int port = 0;
  // Stays empty until the callback runs, which tells "never called" apart from "called without
  // parameters".
  std::optional<HttpListenerTask::Params> received;
  eng::ThreadId callbackThread;
};

TEST_F(HttpListenerTaskTest, TheFirstQueryReachesTheCallbackOnTheMainThreadAndThePortCloses) {
  ExtTask<> task = Listen();
  ASSERT_GT(port, 0);
  Step(3);
  EXPECT_FALSE(task.IsDone());

  auto plain = Get("/cb/");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 204);
  StepSeconds(1.2f);
  EXPECT_FALSE(received.has_value()) << "a request without a query is ignored";

  // Get() blocks the main thread and no frames run meanwhile, so the reply has to be written on
  // another thread. The callback is then seen only once frames are stepped again.
  auto answered = Get("/cb/?token=t%3D1&user=me");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->body, "You can safely close this window now.");
  ASSERT_TRUE(StepUntil([&] { return task.IsDone(); }, 3));
  ASSERT_TRUE(received.has_value());
  // Values arrive URL-decoded: "token=t%3D1" gives "t=1", because %3D is '=' and does not split
  // the pair a second time.
  EXPECT_EQ(*received, (HttpListenerTask::Params{{"token", "t=1"}, {"user", "me"}}));
  EXPECT_EQ(callbackThread, eng::Thread::CurrentId());
  EXPECT_FALSE(task.IsFaulted());
  EXPECT_FALSE(Get("/cb/?token=2")) << "it stopped listening";
  EXPECT_EQ(CountLines("t=1"), 0) << "parameters are not logged";
}

TEST_F(HttpListenerTaskTest, APrefixItCannotServeEndsItAtOnceWithOneErrorAndNoCallback) {
  for (const char* url : {"https://127.0.0.1:0/cb/", "http://10.0.0.1:0/cb/", "not a url"}) {
    lines.clear();
    bool called = false;
    ExtTask<> task = HttpListenerTask::ListenAsync(url, [&](const HttpListenerTask::Params&) { called = true; });
    // No frame has been stepped yet, so the failure is known when ListenAsync returns. The task
    // ends without a fault, which leaves the log line as the sign of what went wrong.
    EXPECT_TRUE(task.IsDone()) << url;
    EXPECT_FALSE(task.IsFaulted()) << url;
    EXPECT_FALSE(called) << url;
    EXPECT_EQ(CountLines("HttpListenerTask: cannot listen on '" + std::string(url) + "'", eng::LogLevel::Error), 1)
        << url;
  }
}

TEST_F(HttpListenerTaskTest, ResettingTheGlobalTokenCancelsItAndFreesThePort) {
  ExtTask<> task = Listen();
  ASSERT_GT(port, 0);
  Step(2);
  ExtTask<>::ResetGlobalToken();
  // Cancelling is not expected to finish inside ResetGlobalToken(); frames are stepped until the
  // task has ended, and only then is the port tried.
  ASSERT_TRUE(StepUntil([&] { return task.IsDone(); }, 3));
  EXPECT_TRUE(task.IsCanceled());
  EXPECT_FALSE(Get("/cb/?code=1")) << "nobody listens any more";
  EXPECT_FALSE(received.has_value());
}

}  // namespace
}  // namespace Tidepool::test
