// The loopback callback listener: which prefixes it serves (and that it never leaves loopback), how it
// answers, and that only the first request with a query is captured.
#include "platform/http_listener.h"

#include <gtest/gtest.h>

// The library's feature switches come with its pkg-config flags, as Debian built it.
#include <httplib.h>

#include <string>

namespace eng {
namespace {

TEST(ParseListenerPrefixTest, ServesLoopbackHttpPrefixesOnly) {
  // whyPart is a fragment expected in the reason for a refusal. The accepted rows show the
  // normalising: a missing final slash is added, a missing port becomes 80, port 0 is allowed, and
  // the hosts localhost, + and * come out as 127.0.0.1.
  const struct {
    const char* url;
    bool ok;
    int port;
    const char* path;
    const char* whyPart;
  } cases[] = {
      {"http://127.0.0.1:8123/callback/", true, 8123, "/callback/", ""},
      {"http://localhost:8123/callback", true, 8123, "/callback/", ""},
      {"http://LOCALHOST:0/", true, 0, "/", ""},
      {"http://+:9000/auth/done/", true, 9000, "/auth/done/", ""},
      {"http://*:9000", true, 9000, "/", ""},
      {"http://127.0.0.1/", true, 80, "/", ""},
      {"https://127.0.0.1:8123/", false, 0, "", "only http://"},
      {"ftp://127.0.0.1/", false, 0, "", "only http://"},
      {"http://0.0.0.0:8123/", false, 0, "", "not this machine's loopback"},
      {"http://192.168.1.5:8123/", false, 0, "", "not this machine's loopback"},
      {"http://example.com/", false, 0, "", "not this machine's loopback"},
      {"http://127.0.0.1:65536/", false, 0, "", "port"},
      {"http://127.0.0.1:80a/", false, 0, "", "port"},
      {"http://127.0.0.1:/", false, 0, "", "port"},
      {"http://127.0.0.1:8123/cb/?x=1", false, 0, "", "no query"},
      {"http://127.0.0.1:8123/a b/", false, 0, "", "spaces"},
      {"", false, 0, "", "only http://"},
  };
  for (const auto& c : cases) {
    ListenerPrefix prefix;
    std::string why;
    EXPECT_EQ(ParseListenerPrefix(c.url, prefix, why), c.ok) << c.url << ": " << why;
    if (c.ok) {
      EXPECT_EQ(prefix.host, "127.0.0.1") << c.url;
      EXPECT_EQ(prefix.port, c.port) << c.url;
      EXPECT_EQ(prefix.path, c.path) << c.url;
    } else {
      EXPECT_NE(why.find(c.whyPart), std::string::npos) << c.url << ": " << why;
    }
  }
}

class HttpListenerTest : public ::testing::Test {
 protected:
  void StartListener(const std::string& path = "/cb/") {
    std::string error;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The client can be
    // made only after Start, when Port() gives the real number. A failed ASSERT leaves just this
    // helper, not the calling test.
    ASSERT_TRUE(listener.Start("http://127.0.0.1:0" + path, error)) << error;
    client = std::make_unique<httplib::Client>("127.0.0.1", listener.Port());
    // One second to connect and two to read keep a listener that does not answer from blocking the
    // test.
    client->set_connection_timeout(1, 0);
    client->set_read_timeout(2, 0);
    client->set_url_encode(false);  // the targets below are sent exactly as a browser wrote them
  }
  HttpCallbackListener listener;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpListenerTest, TheFirstRequestWithAQueryIsAnsweredAndCapturedOnce) {
  StartListener();
  EXPECT_TRUE(listener.Listening());
  EXPECT_FALSE(listener.TakeQuery().has_value());

  // 204 answers a path under the prefix without a query, with or without the final slash; 404
  // answers paths elsewhere, even with a query. /cbx shows that the prefix must match up to a
  // slash, not merely as leading text.
  const struct {
    const char* target;
    int status;
  } ignored[] = {{"/cb/", 204}, {"/cb", 204}, {"/favicon.ico?x=1", 404}, {"/other/?code=1", 404}, {"/cbx?code=1", 404}};
  for (const auto& i : ignored) {
    auto res = client->Get(i.target);
    ASSERT_TRUE(res) << i.target;
    EXPECT_EQ(res->status, i.status) << i.target;
    EXPECT_FALSE(listener.TakeQuery().has_value()) << i.target;
  }

  // A path below the prefix counts too. Pairs are split before they are decoded, so %26 ends up as
  // & inside the value of code instead of starting a new pair. Both %20 and + become spaces, and
  // flag without = gets an empty value.
  auto answered = client->Get("/cb/done?code=a%20b%26c&state=x+y&code=second&flag");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, kCallbackAnswer);
  EXPECT_EQ(answered->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  std::optional<QueryParams> query = listener.TakeQuery();
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(*query, (QueryParams{{"code", "a b&c"}, {"state", "x y"}, {"flag", ""}}))
      << "decoded; a repeated name keeps its first value";
  EXPECT_FALSE(listener.TakeQuery().has_value()) << "taken once";

  auto later = client->Get("/cb/?code=again");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 204);
  EXPECT_FALSE(listener.TakeQuery().has_value()) << "only the first one counts";
}

TEST_F(HttpListenerTest, StopFreesThePortAndAPortInUseIsReported) {
  StartListener();
  HttpCallbackListener second;
  std::string error;
  // The running listener holds this port, so the second one must fail to bind and stay stopped.
  EXPECT_FALSE(second.Start("http://127.0.0.1:" + std::to_string(listener.Port()) + "/", error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(listener.Port())), std::string::npos) << error;
  EXPECT_FALSE(second.Listening());

  listener.Stop();
  EXPECT_FALSE(listener.Listening());
  // httplib returns a result that converts to false when no response arrived.
  EXPECT_FALSE(client->Get("/cb/?code=1")) << "nothing answers after Stop";
  listener.Stop();  // twice is harmless
}

}  // namespace
}  // namespace eng
