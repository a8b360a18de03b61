// Form POSTs through libcurl against the loopback collector: percent-encoding of the form, how each kind
// of answer is classified, bounded waits on servers that hang, and completions handed to the caller's thread.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "tools/cradle-collector/Collector.h"

namespace eng {
namespace {

using Clock = std::chrono::steady_clock;

TEST(PercentEncodeTest, OnlyUnreservedBytesStayAsTheyAre) {
  // Each byte outside letters, digits and - . _ ~ becomes % and two uppercase hex digits. A
  // two-byte UTF-8 character gives two escapes, and % itself is escaped, so %41 becomes %2541 and
  // decodes back to %41 rather than to A. The input is a std::string because one case contains a
  // zero byte.
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a=b&c=d", "a%3Db%26c%3Dd"},
      {"1+1", "1%2B1"},
      {"[{\"k\":1}]", "%5B%7B%22k%22%3A1%7D%5D"},
      {"\xC3\xA9", "%C3%A9"},
      {"line\nnext\r", "line%0Anext%0D"},
      {std::string("nul\0x", 5), "nul%00x"},
      {"%41", "%2541"},
      {"\xFF", "%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

TEST(PercentEncodeTest, FormKeepsFieldOrderAndEncodesBothSides) {
  EXPECT_EQ(EncodeForm({{"datas", "[1,2]"}, {"a b", "x&y"}}), "datas=%5B1%2C2%5D&a%20b=x%26y");
  EXPECT_EQ(EncodeForm({}), "");
}

class HttpTest : public ::testing::Test {
 protected:
  // ASSERT macros cannot be used in a constructor, so the outcome is kept in started, and tests
  // that need the server assert it first.
  HttpTest() : server(Options()) {
    std::string error;
    started = server.Start(error);
    EXPECT_TRUE(started) << error;
    url = server.BaseUrl() + "/event";
  }
  static collector::CollectorOptions Options() {
    collector::CollectorOptions options;
    options.maxSeconds = 60;
    return options;
  }
  // With count 1 the fault is used up by a single request; later ones get the normal answer.
  static collector::FaultRule Fault(collector::FaultKind kind, int status = 500) {
    collector::FaultRule rule;
    rule.kind = kind;
    rule.status = status;
    rule.count = 1;
    return rule;
  }
  static HttpOptions Short() {
    HttpOptions options;
    options.connectTimeoutSeconds = 1;
    options.totalTimeoutSeconds = 0.5;
    return options;
  }

  collector::Collector server;
  bool started = false;
  std::string url;
  // The text holds a space, &, = and a non-ASCII letter, characters that would split or garble the
  // form if they were sent unescaped.
  const HttpForm form{{"datas", R"([{"event_id":"e1","text":"a b&c=d é"}])"}};
};

TEST_F(HttpTest, EachKindOfAnswerIsClassified) {
  ASSERT_TRUE(started);
  using collector::FaultKind;
  const struct {
    const char* name;
    bool inject;
    collector::FaultRule fault;
    HttpResult result;
    long status;  // -1: any
  } cases[] = {
      {"2xx", false, {}, HttpResult::Success, 200},
      {"500", true, Fault(FaultKind::Status, 500), HttpResult::ProtocolError, 500},
      {"404", true, Fault(FaultKind::Status, 404), HttpResult::ProtocolError, 404},
      {"429", true, Fault(FaultKind::Status, 429), HttpResult::ProtocolError, 429},
      {"reset", true, Fault(FaultKind::Reset), HttpResult::ConnectionError, -1},
      {"hang", true, Fault(FaultKind::Hang), HttpResult::ConnectionError, 0},
      {"cut answer", true, Fault(FaultKind::Truncate), HttpResult::ConnectionError, -1},
  };
  for (const auto& c : cases) {
    // Clearing first keeps a fault that one case did not use up from hitting the next.
    server.ClearFaults();
    if (c.inject) server.AddFault(c.fault);
    const auto start = Clock::now();
    const HttpResponse response = HttpPostFormNow(url, form, Short());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(response.result, c.result) << c.name << ": " << response.error;
    // A hang leaves status 0 because no status line arrived. For a reset or a cut answer, -1 skips
    // the check.
    if (c.status >= 0) EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.error.empty(), c.result == HttpResult::Success) << c.name;
    // The limit is loose next to the 0.5 second total timeout, which leaves room for a slow
    // machine.
    EXPECT_LT(seconds, 3.0) << c.name << " must end within its timeouts";
  }
}

TEST_F(HttpTest, TheFormArrivesDecodedExactlyAsGiven) {
  ASSERT_TRUE(started);
  ASSERT_EQ(HttpPostFormNow(url, form, Short()).result, HttpResult::Success);
  const auto events = server.UniqueEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value("text", ""), "a b&c=d é");
}

TEST_F(HttpTest, UnreachableServersAndForeignSchemesAreConnectionErrors) {
  // Port 1 has no listener; a port freed by this test could be taken by a test running beside it.
  for (const std::string& target : {std::string("http://127.0.0.1:1/event"),
                                    std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                    std::string("not a url")}) {
    const HttpResponse response = HttpPostFormNow(target, form, Short());
    // Status 0 together with a message tells a request that got no HTTP answer from one that got a
    // bad one.
    EXPECT_EQ(response.result, HttpResult::ConnectionError) << target;
    EXPECT_EQ(response.status, 0) << target;
    EXPECT_FALSE(response.error.empty()) << target;
  }
}

TEST_F(HttpTest, ClientCompletesOnTheDrainingThreadNeverInsidePostForm) {
  ASSERT_TRUE(started);
  HttpClient client("http-test");
  std::vector<HttpResult> results;
  std::thread::id ranOn;
  client.PostForm(url, form, Short(), [&](const HttpResponse& r) {
    results.push_back(r.result);
    ranOn = std::this_thread::get_id();
  });
  server.AddFault(Fault(collector::FaultKind::Status, 503));
  client.PostForm(url, form, Short(), [&](const HttpResponse& r) { results.push_back(r.result); });
  // Even if a request has finished by now, its callback waits for DrainCompletions, and InFlight
  // counts it until then. That makes both checks independent of timing.
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(client.InFlight(), 2u);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // The callbacks run on this thread inside DrainCompletions, so results needs no lock. The
  // deadline turns a lost completion into a failure instead of an endless loop.
  while (results.size() < 2 && Clock::now() < deadline) {
    client.DrainCompletions();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(client.InFlight(), 0u);
  // The two ran at once, so either may have met the fault first.
  EXPECT_EQ(std::count(results.begin(), results.end(), HttpResult::Success), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), HttpResult::ProtocolError), 1);
}

TEST_F(HttpTest, DroppingAClientWithAHungRequestReturnsAtOnceAndNeverCompletes) {
  ASSERT_TRUE(started);
  server.AddFault(Fault(collector::FaultKind::Hang));
  bool completed = false;
  // The optional lets the test destroy the client at a chosen moment and time it.
  std::optional<HttpClient> client;
  client.emplace("http-test");
  HttpOptions patient;
  // With a 30 second timeout, a return in under 2 seconds has to come from the destructor cutting
  // the request short, not from the timeout running out.
  patient.totalTimeoutSeconds = 30;
  client->PostForm(url, form, patient, [&](const HttpResponse&) { completed = true; });
  // Gives the request time to reach the server and hang there; dropped sooner, it might not have
  // started.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = Clock::now();
  client.reset();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace eng
