// The collector's own behaviour, through its real loopback server: fault rules from text, the prediction rules,
// de-duplication and its record, refused requests, which faults store what they got, and the control
// routes a person drives while it runs.
#include "tools/cradle-collector/Collector.h"

#include <gtest/gtest.h>

// The library's feature switches come with its pkg-config flags, as Debian built it.
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/json.h"

namespace collector {
namespace {

using eng::OrderedJson;

// Gives up after one second, so that a faulty or stopped server costs a test little time. Faults
// that are meant to finish must wait for less than this.
eng::HttpOptions Short() {
  eng::HttpOptions options;
  options.connectTimeoutSeconds = 1;
  options.totalTimeoutSeconds = 1;
  return options;
}

// Text that does not parse fails the test but returns a null value, so the caller's comparison
// goes on without touching an empty optional.
OrderedJson Parse(const std::string& text) {
  std::string error;
  std::optional<OrderedJson> json = eng::JsonParse(text, error);
  EXPECT_TRUE(json.has_value()) << error << " in '" << text << "'";
  return json ? *json : OrderedJson();
}

TEST(ParseFaultRuleTest, ReadsEveryFieldAndRefusesWhatItCannotUse) {
  FaultRule rule;
  std::string error;
  ASSERT_TRUE(ParseFaultRule("kind=status,status=503,count=3,fraction=0.5,path=/event", rule, error)) << error;
  EXPECT_EQ(rule.kind, FaultKind::Status);
  EXPECT_EQ(rule.status, 503);
  EXPECT_EQ(rule.count, 3);
  EXPECT_DOUBLE_EQ(rule.fraction, 0.5);
  EXPECT_EQ(rule.path, "/event");
  // Parses into the same `rule` on purpose: 503 and 3 from the first text must not survive where
  // the second text is silent.
  ASSERT_TRUE(ParseFaultRule("kind=hang,seconds=2.5,path=/ml_features", rule, error)) << error;
  EXPECT_EQ(rule.kind, FaultKind::Hang);
  EXPECT_DOUBLE_EQ(rule.seconds, 2.5);
  EXPECT_EQ(rule.count, -1) << "fields not given take their defaults, not the previous rule's";
  EXPECT_EQ(rule.status, 500);

  // `errorPart` is looked up as a substring, so the rest of the message may change freely.
  const struct {
    const char* text;
    const char* errorPart;
  } bad[] = {
      {"kind=explode", "unknown fault kind 'explode'"},
      {"status=99", "'status' is unknown or out of range"},
      {"status=600", "'status' is unknown or out of range"},
      {"status=abc", "'status' needs a number, got 'abc'"},
      {"status=", "'status' needs a number"},
      {"fraction=1.5", "'fraction' is unknown or out of range"},
      {"count=-2", "'count' is unknown or out of range"},
      {"seconds=-1", "'seconds' is unknown or out of range"},
      {"path=/control/stop", "unknown fault path '/control/stop'"},
      {"colour=3", "'colour' is unknown"},
      {"kind=status,503", "'503' is not name=value"},
  };
  for (const auto& b : bad) {
    FaultRule kept;
    // 418 is neither the default status, 500, nor a value in the table, so any overwrite of the
    // caller's rule would show.
    kept.status = 418;
    error.clear();
    EXPECT_FALSE(ParseFaultRule(b.text, kept, error)) << b.text;
    EXPECT_NE(error.find(b.errorPart), std::string::npos) << b.text << ": " << error;
    EXPECT_EQ(kept.status, 418) << b.text << ": a refused text leaves the rule as it was";
  }
}

// Gives each test a temporary directory and at most one running collector in `server`. Requests go
// through the real HTTP client to whatever port the collector got, so `StartServer` has to succeed
// before `Post`, `Upload` or `Predict` is used.
class CollectorTest : public ::testing::Test {
 protected:
  CollectorTest() {
    // `mkdtemp` writes the final name into its argument, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/cradle-collector-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~CollectorTest() override {
    // The collector goes first: its destructor joins the threads and closes the record file, which
    // lies in the directory removed next.
    server.reset();
    // With an error code the removal reports failure instead of throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // Starts a collector with `options` (short time limit unless given).
  bool StartServer(CollectorOptions options = {}) {
    // 60 is taken to mean "not given", so a test that asks for exactly 60 gets 30 as well.
    if (options.maxSeconds == 60) options.maxSeconds = 30;
    server = std::make_unique<Collector>(options);
    std::string error;
    const bool started = server->Start(error);
    EXPECT_TRUE(started) << error;
    return started;
  }
  eng::HttpResponse Post(const std::string& path, const eng::HttpForm& form) {
    return eng::HttpPostFormNow(server->BaseUrl() + path, form, Short());
  }
  // Events travel in the field "datas", the other two data paths use "data". The malformed-request
  // test swaps the two on purpose.
  eng::HttpResponse Upload(const std::string& datas) { return Post("/event", {{"datas", datas}}); }
  eng::HttpResponse Predict(const std::string& data) { return Post("/ml_features", {{"data", data}}); }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir;
  std::unique_ptr<Collector> server;
};

TEST_F(CollectorTest, EventsAreDeduplicatedByIdAndEveryCopyIsRecorded) {
  CollectorOptions options;
  options.outPath = dir + "/received.jsonl";
  ASSERT_TRUE(StartServer(options));
  // "a" and "b" are new and the third event has no id, which gives three stored and no duplicates.
  eng::HttpResponse first = Upload(R"([{"event_id":"a","n":1},{"event_id":"b"},{"n":3}])");
  ASSERT_EQ(first.result, eng::HttpResult::Success) << first.error;
  EXPECT_EQ(Parse(first.body), Parse(R"({"ok":true,"stored":3,"duplicates":0})"));
  // "b" and "a" are repeats and only "c" is new. "stored" still says 3, because it counts every
  // event of the batch, duplicates included.
  eng::HttpResponse second = Upload(R"([{"event_id":"b"},{"event_id":"c"},{"event_id":"a","n":99}])");
  EXPECT_EQ(Parse(second.body), Parse(R"({"ok":true,"stored":3,"duplicates":2})"));

  const CollectorStats stats = server->Stats();
  // The six events split into 3 unique, 2 duplicates and 1 without an id.
  EXPECT_EQ(stats.requests, 2u);
  EXPECT_EQ(stats.eventsReceived, 6u);
  EXPECT_EQ(stats.uniqueEvents, 3u);
  EXPECT_EQ(stats.duplicates, 2u);
  EXPECT_EQ(stats.withoutId, 1u);
  EXPECT_EQ(server->UniqueEventIds(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(server->UniqueEvents().size(), 3u);
  EXPECT_EQ(server->UniqueEvents()[0].value("n", 0), 1) << "the first copy is the one kept";

  // The record holds every copy, duplicates marked, in arrival order.
  server.reset();
  std::ifstream file(dir + "/received.jsonl");
  std::vector<OrderedJson> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(Parse(line));
  ASSERT_EQ(lines.size(), 6u);
  // The event without an id is recorded with a null "event_id" and is not marked as a duplicate.
  const struct {
    OrderedJson id;
    bool duplicate;
  } expected[] = {{"a", false}, {"b", false}, {nullptr, false}, {"b", true}, {"c", false}, {"a", true}};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["path"], "/event") << i;
    EXPECT_EQ(lines[i]["event_id"], expected[i].id) << i;
    EXPECT_EQ(lines[i]["duplicate"], expected[i].duplicate) << i;
    EXPECT_TRUE(lines[i]["event"].is_object()) << i;
  }
}

TEST_F(CollectorTest, MalformedRequestsAreAnswered400AndStoreNothing) {
  ASSERT_TRUE(StartServer());
  // Each row fails at a different check: field missing, not JSON, wrong outer type, wrong entry
  // type. The row with `[{"event_id":"x"},3]` starts with a good event, which shows whether the
  // whole array is checked before anything is kept.
  const struct {
    const char* path;
    eng::HttpForm form;
    const char* errorPart;
  } cases[] = {
      {"/event", {{"data", "[]"}}, "missing form field 'datas'"},
      {"/event", {{"datas", "[{\"event_id\":"}}, "'datas' is not JSON"},
      {"/event", {{"datas", "{\"event_id\":\"x\"}"}}, "'datas' is not a JSON array"},
      {"/event", {{"datas", "[{\"event_id\":\"x\"},3]"}}, "other than objects"},
      {"/ml_features", {{"datas", "{}"}}, "missing form field 'data'"},
      {"/ml_revenue", {{"data", "[1]"}}, "'data' is not a JSON object"},
      {"/ml_revenue", {{"data", "nope"}}, "'data' is not JSON"},
  };
  for (const auto& c : cases) {
    const eng::HttpResponse response = Post(c.path, c.form);
    EXPECT_EQ(response.status, 400) << c.path << " " << c.errorPart;
    EXPECT_NE(response.body.find(c.errorPart), std::string::npos) << response.body;
  }
  const CollectorStats stats = server->Stats();
  // Each row was refused exactly once, so the count equals the number of rows.
  EXPECT_EQ(stats.rejected, std::size(cases));
  EXPECT_EQ(stats.eventsReceived, 0u) << "a batch with one bad entry stores none of it";
  EXPECT_TRUE(server->UniqueEventIds().empty());
  EXPECT_TRUE(server->DataRequests("/ml_revenue").empty());
}

TEST_F(CollectorTest, PredictionsComeFromTheFirstMatchingRuleElseTheDefault) {
  ASSERT_TRUE(StartServer());
  std::string error;
  // Order matters here: the narrow "exp1" rule stands before the general one, which would
  // otherwise answer every "exp1" request. The "broken" rule sends cut JSON through "body", which
  // is passed on as it is. The last rule names no experiment, so it applies to any request with
  // that country.
  ASSERT_TRUE(server->SetRules(Parse(R"({
      "rules": [
        {"experiment_id": "exp1", "match": {"level": 3}, "answer": {"err": 0, "prediction": "7"}},
        {"experiment_id": "exp1", "answer": {"err": 0, "prediction": "1"}},
        {"experiment_id": "broken", "body": "{\"err\":", "status": 200},
        {"match": {"country": "NO"}, "status": 503, "body": "busy"}
      ],
      "default": {"err": 1, "prediction": "0"}})"),
                               error))
      << error;
  // Level 4 fails the first rule's match and falls to the second, giving "1". Level 3 without an
  // experiment id misses both "exp1" rules, since a rule that names an id needs the request to
  // carry it, and so ends at the default.
  const struct {
    const char* data;
    long status;
    const char* body;
  } cases[] = {
      {R"({"experiment_id":"exp1","level":3})", 200, R"({"err":0,"prediction":"7"})"},
      {R"({"experiment_id":"exp1","level":4})", 200, R"({"err":0,"prediction":"1"})"},
      {R"({"experiment_id":"broken"})", 200, "{\"err\":"},
      {R"({"experiment_id":"other","country":"NO"})", 503, "busy"},
      {R"({"experiment_id":"other"})", 200, R"({"err":1,"prediction":"0"})"},
      {R"({"level":3})", 200, R"({"err":1,"prediction":"0"})"},
  };
  for (const auto& c : cases) {
    const eng::HttpResponse response = Predict(c.data);
    EXPECT_EQ(response.status, c.status) << c.data;
    EXPECT_EQ(response.body, c.body) << c.data;
  }
  EXPECT_EQ(server->Stats().predictions, std::size(cases));
  // Requests are kept whatever the rule answers, the one that got 503 included.
  EXPECT_EQ(server->DataRequests("/ml_features").size(), std::size(cases));

  // Without rules every request gets the neutral answer.
  ASSERT_TRUE(server->SetRules(OrderedJson::object(), error));
  EXPECT_EQ(Parse(Predict(R"({"experiment_id":"exp1","level":3})").body), Parse(R"({"err":0,"prediction":"0"})"));
}

TEST_F(CollectorTest, BadRulesAreRefusedWithWhereAndTheOldRulesStay) {
  ASSERT_TRUE(StartServer());
  std::string error;
  // "5" differs from the built-in neutral "0", so the last check can tell kept rules from rules
  // that were wiped.
  ASSERT_TRUE(server->SetRules(Parse(R"({"default":{"err":0,"prediction":"5"}})"), error));
  const struct {
    const char* rules;
    const char* errorPart;
  } bad[] = {
      {"[]", "rules must be a JSON object"},
      {R"({"rules":{}})", "'rules' must be an array"},
      {R"({"rules":[3]})", "rules[0] must be an object"},
      {R"({"rules":[{},{"experiment_id":1}]})", "rules[1].experiment_id must be a string"},
      {R"({"rules":[{"match":[1]}]})", "rules[0].match must be an object"},
      {R"({"rules":[{"body":{}}]})", "rules[0].body must be a string"},
      {R"({"rules":[{"status":99}]})", "rules[0].status must be an HTTP status code"},
      {R"({"rules":[{"status":"200"}]})", "rules[0].status must be an HTTP status code"},
  };
  // Most of these texts are refused at a field inside a list, and the message carries the index:
  // in the fourth row the first rule is fine and the error names rules[1].
  for (const auto& b : bad) {
    error.clear();
    EXPECT_FALSE(server->SetRules(Parse(b.rules), error)) << b.rules;
    EXPECT_NE(error.find(b.errorPart), std::string::npos) << b.rules << ": " << error;
  }
  // After all the refusals, a request still gets the answer set before them.
  EXPECT_EQ(Parse(Predict(R"({"experiment_id":"x"})").body), Parse(R"({"err":0,"prediction":"5"})"));
}

TEST_F(CollectorTest, ARulesFileIsLoadedAtStartAndABadOneStopsTheStartNamingTheFile) {
  CollectorOptions options;
  options.rulesPath = WriteFile("rules.json", R"({"default":{"err":0,"prediction":"42"}})");
  ASSERT_TRUE(StartServer(options));
  // An empty request matches no rule and so shows the default read from the file.
  EXPECT_EQ(Parse(Predict("{}").body), Parse(R"({"err":0,"prediction":"42"})"));

  const struct {
    const char* what;
    std::string path;
    const char* errorPart;
  } bad[] = {
      {"missing", dir + "/none.json", "cannot read rules file"},
      {"not JSON", WriteFile("broken.json", "{\"rules\":"), "broken.json"},
      {"wrong shape", WriteFile("shape.json", R"({"rules":[{"status":1}]})"), "rules[0].status"},
  };
  // These collectors are separate from the fixture's running one. Each fails on its rules before
  // it binds a port, so the two do not meet.
  for (const auto& b : bad) {
    CollectorOptions badOptions;
    badOptions.rulesPath = b.path;
    Collector other(badOptions);
    std::string error;
    EXPECT_FALSE(other.Start(error)) << b.what;
    EXPECT_NE(error.find(b.errorPart), std::string::npos) << b.what << ": " << error;
  }
}

// Status and Hang answer before the request is stored, the other three afterwards. A client that
// retries after a lost or cut answer therefore sends an event the collector already has, which is
// the case de-duplication exists for.
TEST_F(CollectorTest, OnlyFaultsThatLetTheRequestThroughStoreIt) {
  ASSERT_TRUE(StartServer());
  const struct {
    FaultKind kind;
    bool stored;
  } cases[] = {{FaultKind::Status, false}, {FaultKind::Hang, false}, {FaultKind::Delay, true},
               {FaultKind::Reset, true},   {FaultKind::Truncate, true}};
  int n = 0;
  uint64_t expectedUnique = 0;
  for (const auto& c : cases) {
    FaultRule rule;
    rule.kind = c.kind;
    // One use each, so a rule is spent by the upload that follows and cannot touch the next row.
    rule.count = 1;
    // Bounds the hang and the delay well below the client's one-second limit. The other kinds
    // ignore it.
    rule.seconds = 0.2;
    server->AddFault(rule);
    const std::string id = "e" + std::to_string(n++);
    // The response is not looked at, because some of these faults break it by design; what counts
    // is what the server kept.
    Upload(R"([{"event_id":")" + id + R"("}])");
    if (c.stored) ++expectedUnique;
    EXPECT_EQ(server->Stats().uniqueEvents, expectedUnique) << static_cast<int>(c.kind);
  }
  EXPECT_EQ(server->Stats().faultsApplied, std::size(cases));
  EXPECT_EQ(Upload(R"([{"event_id":"after"}])").result, eng::HttpResult::Success) << "each rule was used up";
}

TEST_F(CollectorTest, FaultRulesKeepToTheirPathCountAndFraction) {
  CollectorOptions options;
  // A fixed seed makes the half-rate part below draw the same numbers in each run, as the requests
  // arrive one after another.
  options.seed = 7;
  ASSERT_TRUE(StartServer(options));
  FaultRule onEvents;
  onEvents.status = 503;
  onEvents.count = 2;
  onEvents.path = "/event";
  server->AddFault(onEvents);
  // This request must not use up the rule either: the two event uploads after it still get both
  // 503s.
  EXPECT_EQ(Post("/ml_revenue", {{"data", "{}"}}).status, 200) << "another path is not hit";
  EXPECT_EQ(Upload("[]").status, 503);
  EXPECT_EQ(Upload("[]").status, 503);
  EXPECT_EQ(Upload("[]").status, 200) << "the count is used up";

  FaultRule half;
  half.status = 502;
  half.fraction = 0.5;
  // With no path and no count, this rule stays until it is cleared.
  server->AddFault(half);
  int hit = 0;
  for (int i = 0; i < 200; ++i) hit += Upload("[]").status == 502;
  // About 100 hits are expected from 200 tries, with a standard deviation near 7, so the bounds of
  // 60 and 140 lie more than five deviations away.
  EXPECT_GT(hit, 60);
  EXPECT_LT(hit, 140);
  server->ClearFaults();
  EXPECT_EQ(Upload("[]").status, 200);
}

TEST_F(CollectorTest, ControlRoutesAddAndClearFaultsReportStatsAndStop) {
  ASSERT_TRUE(StartServer());
  // The control route takes the fields of a rule as separate form fields, with the same names as
  // in the text form.
  EXPECT_EQ(Post("/control/fault", {{"kind", "status"}, {"status", "429"}, {"count", "1"}, {"path", "/event"}}).status,
            200);
  // The fault hits before storing, so this "x" is not kept and the next upload of "x" counts as
  // the first.
  EXPECT_EQ(Upload(R"([{"event_id":"x"}])").status, 429);
  EXPECT_EQ(Upload(R"([{"event_id":"x"}])").status, 200);

  const eng::HttpResponse refused = Post("/control/fault", {{"kind", "status"}, {"status", "700"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("'status' is unknown or out of range"), std::string::npos) << refused.body;

  // Has no count, so it would go on hitting uploads; the clear below is what ends it.
  EXPECT_EQ(Post("/control/fault", {{"status", "500"}}).status, 200);
  EXPECT_EQ(Upload("[]").status, 500);
  EXPECT_EQ(Post("/control/clear", {}).status, 200);
  EXPECT_EQ(Upload(R"([{"event_id":"x"},{"event_id":"y"}])").status, 200);

  // The form helper only posts, while the stats route answers GET, so the HTTP library's own
  // client is used here.
  httplib::Client client("127.0.0.1", server->Port());
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(2, 0);
  auto stats = client.Get("/control/stats");
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->status, 200);
  // Four requests are the four uploads; control calls are not counted. The events kept are "x",
  // then "x" and "y": 3 received, 2 unique, 1 duplicate. The two faults are the 429 and the 500.
  // The refused control call does not raise "rejected", which belongs to the data paths.
  const OrderedJson expected = Parse(R"({"requests":4,"events_received":3,"unique_events":2,"duplicates":1,
      "without_id":0,"rejected":0,"faults_applied":2,"predictions":0,"revenue_reports":0})");
  EXPECT_EQ(Parse(stats->body), expected);
  EXPECT_EQ(Parse(stats->body).begin().key(), "requests") << "the keys keep their order";

  EXPECT_EQ(Post("/control/stop", {}).status, 200);
  // The stop route only asks for the stop, so the test waits for the listener to end before it
  // expects a refused connection.
  EXPECT_TRUE(server->WaitUntilStopped(5));
  EXPECT_EQ(Upload("[]").result, eng::HttpResult::ConnectionError);
}

TEST_F(CollectorTest, ItStopsByItselfAfterItsTimeLimitAndEndsAHangingRequest) {
  CollectorOptions options;
  // Far shorter than the client's patience below, so the server's own limit is what ends the
  // request.
  options.maxSeconds = 0.5;
  server = std::make_unique<Collector>(options);
  std::string error;
  ASSERT_TRUE(server->Start(error)) << error;
  FaultRule hang;
  hang.kind = FaultKind::Hang;
  server->AddFault(hang);
  eng::HttpOptions patient;
  // Ten seconds, so that a result under five cannot come from the client giving up.
  patient.totalTimeoutSeconds = 10;
  const auto start = std::chrono::steady_clock::now();
  const eng::HttpResponse response = eng::HttpPostFormNow(server->BaseUrl() + "/event", {{"datas", "[]"}}, patient);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(response.result, eng::HttpResult::Success);
  EXPECT_LT(seconds, 5.0) << "the hang ends when the server stops";
  EXPECT_TRUE(server->WaitUntilStopped(5));
}

}  // namespace
}  // namespace collector
