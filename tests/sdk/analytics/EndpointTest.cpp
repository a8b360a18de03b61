/*
 * Checks the analytics path from a logged value to an answered upload: event parameters become
 * JSON text, the text waits in an SQLite-backed store, and batches built from the store are
 * removed, retried or set aside according to the answer. The conversion and store tests call those
 * parts directly, while the upload tests go through a started analytics system and hand it made-up
 * HTTP answers. Delivery settings are tested last, both as parsed JSON and with an address
 * override. The log sink, the settings instance and the address override outlast a single test, so
 * each test or fixture that sets one also puts it back.
 */
#include "sdk/analytics/Endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>

#include "sdk/analytics/AnalyticsFixture.h"
#include "sdk/analytics/EventStore.h"
#include "support/AllocationCounter.h"
#include "support/EventJsonAsObject.h"

namespace Tidepool::test {
namespace {

using ::testing::ElementsAre;

// ---- value conversion ----

TEST(EventJsonTest, ValuesBecomeJsonOrAreLeftOutWithAMessage) {
  std::vector<std::string> errors;
  TidepoolSettings::SetInstance(TidepoolSettings{});
  eng::SetLogSink([&](eng::LogLevel level, const std::string& text) {
    if (level >= eng::LogLevel::Error) errors.push_back(text);
  });
  // Expected texts are what a parse and a fresh dump give, not the raw event text.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it reads back one lower. 0.1f
  // must be written with the digits of a float, since widened to a double first it would come out
  // as 0.10000000149011612.
  const struct {
    const char* key;
    ParamValue value;
    const char* json;  // null: left out
  } cases[] = {
      {"flag", true, "true"},
      {"i32", int32_t{-7}, "-7"},
      {"i64", int64_t{1715338800123}, "1715338800123"},
      {"big", int64_t{9007199254740993}, "9007199254740992"},  // read as a double, as the services do
      {"f", 0.1f, "0.1"},
      {"whole", 5.0, "5"},
      {"d", 2.5, "2.5"},
      {"s", "text \"quoted\"", "\"text \\\"quoted\\\"\""},
      {"e", ParamValue::Enum("Gold"), "\"Gold\""},
      {"j", ParamValue::Json(eng::OrderedJson{{"b", 1}, {"a", 2}}), "{\"b\":1,\"a\":2}"},
      {"n16", int16_t{5}, nullptr},
      {"u32", uint32_t{5}, nullptr},
      {"null", ParamValue(), nullptr},
  };
  Params params;
  // Values go in by table order, and the list of errors checked at the end relies on that order.
  for (const auto& c : cases) params.Set(c.key, c.value);
  const std::string text = EndpointStandard::BuildEventJson("probe", params, Params{}, Params{});
  std::string error;
  auto json = eng::JsonParse(text, error);
  ASSERT_TRUE(json) << error;
  for (const auto& c : cases) {
    if (!c.json) {
      EXPECT_FALSE(json->contains(c.key)) << c.key;
      continue;
    }
    // Stops the test here if the key is missing, so that the next line never indexes an absent
    // member.
    ASSERT_TRUE(json->contains(c.key)) << c.key;
    EXPECT_EQ(eng::JsonDump((*json)[c.key]), c.json) << c.key;
  }
  // ElementsAre also fixes the number of messages: one for each left-out value and none for the
  // values that were written.
  EXPECT_THAT(errors, ElementsAre(::testing::HasSubstr("Analytics property : n16 has invalid type of: int16"),
                                  ::testing::HasSubstr("Analytics property : u32 has invalid type of: uint32"),
                                  ::testing::HasSubstr("Analytics property : null has invalid type of: null")));
  // The sink refers to the local vector, so it has to be gone before the vector is.
  eng::SetLogSink(nullptr);
  TidepoolSettings::Unload();
}

// The arguments come as parameters, A/B members, experiments, but the merge runs A/B members,
// experiments, parameters, then the event name as "type". So ab_a keeps its first place while its
// value turns from 1 to "event", experiment_x turns from true to false, and the name "shop" wins
// over the "type" parameter.
TEST(EventJsonTest, MembersComeInOrderAndLaterKeysReplaceInPlace) {
  const std::string text = EndpointStandard::BuildEventJson(
      "shop", Params{{"ab_a", "event"}, {"experiment_x", false}, {"coins", 3}, {"type", "ignored"}},
      Params{{"ab_a", 1}, {"ab_b", 2}}, Params{{"experiment_x", true}});
  EXPECT_EQ(text, "{\"ab_a\":\"event\",\"ab_b\":2,\"experiment_x\":false,\"coins\":3,\"type\":\"shop\"}");
}

// The text written straight into the buffer is the object's text, byte for byte, whatever the members:
// keys met again in a later source, "type" among them, values left out, escapes, numbers and nodes.
TEST(EventJsonTest, WrittenTextIsTheObjectsTextByteForByte) {
  // Some cases hold values that are left out with an error message; those messages are expected
  // here and swallowed.
  eng::SetLogSink([](eng::LogLevel, const std::string&) {});
  // Keys out of alphabetical order, a nested array and a line break inside a string show that a
  // node keeps its member order and is escaped at depth too.
  const eng::OrderedJson node{{"b", 1}, {"a", eng::OrderedJson::array({"x\ny", 2.5})}};
  const struct {
    const char* name;
    Params parameters, ab, experiments;
  } cases[] = {
      {"no members", {}, {}, {}},
      {"a level event", {{"api", 11}, {"event_id", "6f1c2d9e"}, {"time", int64_t{1715338800123}}, {"replay", false}},
       {{"ab_color", 2}}, {{"experiment_x", true}}},
      {"later sources replace in place", {{"ab_a", "event"}, {"experiment_x", false}, {"coins", 3}},
       {{"ab_a", 1}, {"ab_b", 2}}, {{"experiment_x", true}, {"ab_b", 2.5}}},
      {"type among the A/B members keeps its place", {{"coins", 3}}, {{"type", 1}, {"ab_a", 1}}, {}},
      {"type among the parameters", {{"type", "ignored"}, {"coins", 3}}, {}, {}},
      {"a left-out value replaces nothing", {{"ab_a", ParamValue()}, {"n16", int16_t{5}}}, {{"ab_a", 1}}, {}},
      {"a left-out value takes no place", {{"coins", 3}, {"x", 1}}, {{"x", ParamValue()}, {"ab_a", 1}}, {}},
      {"every kind", {{"f", 0.1f}, {"d", 2.5}, {"whole", 5.0}, {"nan", std::nan("")}, {"big", int64_t{9007199254740993}},
                      {"min", int64_t{INT64_MIN}}, {"e", ParamValue::Enum("Gold")}, {"j", ParamValue::Json(node)}},
       {}, {}},
      {"escapes and unicode", {{"s", "tab\t \"q\" \\ \x01 caf\xC3\xA9"}, {"k\"ey", "v"}, {"bad", "a\x80z"}}, {}, {}},
  };
  for (const auto& c : cases) {
    // EventJsonAsObject is the reference: it gets the same three sources, and the two texts must
    // agree exactly, including the order of members and the form of numbers.
    EXPECT_EQ(EndpointStandard::BuildEventJson("probe", c.parameters, c.ab, c.experiments),
              EventJsonAsObject("probe", c.parameters, c.ab, c.experiments))
        << c.name;
  }
  // The same source given twice holds each key once.
  const Params shared{{"a", 1}, {"b", 2}};
  EXPECT_EQ(EndpointStandard::BuildEventJson("twice", shared, shared, shared), EventJsonAsObject("twice", shared, shared, shared));

  // Appending keeps what the buffer held, and a warm buffer needs no allocation for a usual event.
  const Params level{{"api", 11}, {"event_id", "6f1c2d9e-3b4a-4c5d-8e7f-0a1b2c3d4e5f"}, {"level_id", 5001}, {"replay", false}};
  // Starts with a bracket already in the buffer, so a writer that cleared or overwrote its target
  // would fail the comparison.
  std::string out = "[";
  EndpointStandard::AppendEventJson(out, "level_start", level, Params{}, Params{});
  EXPECT_EQ(out, "[" + EventJsonAsObject("level_start", level, Params{}, Params{}));
  // Counted only after the first append has grown the buffer. Clearing a string keeps its
  // capacity, so the ten rounds that follow can reuse it; the empty Params made in each round fall
  // under the count as well.
  const long before = eng::test::AllocationCount();
  for (int i = 0; i < 10; ++i) {
    out.clear();
    EndpointStandard::AppendEventJson(out, "level_start", level, Params{}, Params{});
  }
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
  eng::SetLogSink(nullptr);
}

// ---- the event store ----

class EventStoreTest : public ::testing::Test {
 protected:
  // Each test gets a folder of its own, so no database is carried from one test to the next.
  // mkdtemp writes the final name over the X characters, which is why the pattern is a writable
  // array and not a pointer to a literal.
  EventStoreTest() {
    char pattern[] = "/tmp/cradle-store-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/qv_sf_el11";
    // Keeps warnings and errors, so a test can demand a certain message or that there was none at
    // all.
    eng::SetLogSink([this](eng::LogLevel level, const std::string& text) {
      if (level >= eng::LogLevel::Warning) warnings.push_back(text);
    });
  }
  ~EventStoreTest() override {
    // The sink holds this fixture's address and must not outlive it.
    eng::SetLogSink(nullptr);
    // The overload with an error code reports a failed removal through it instead of throwing out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // Makes entries numbered from `from` on: Events(3, 2) gives id3 and id4 with the bodies {"n":3}
  // and {"n":4}. A body with a one-digit number is 7 bytes long, which the byte limit test counts
  // on. The sequence numbers used to remove events come from TakeOldest, not from here.
  static std::vector<EventStore::Entry> Events(int from, int count) {
    std::vector<EventStore::Entry> entries;
    for (int i = from; i < from + count; ++i)
      entries.push_back({0, "id" + std::to_string(i), "{\"n\":" + std::to_string(i) + "}"});
    return entries;
  }
  static std::vector<std::string> Ids(const std::vector<EventStore::Entry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.eventId);
    return ids;
  }
  std::string dir, path;
  std::vector<std::string> warnings;
};

TEST_F(EventStoreTest, EventsSurviveReopeningOldestFirst) {
  {
    // The inner scope destroys the first store, so the second one has only the files to read from.
    EventStore store;
    ASSERT_TRUE(store.Open(path, {}));
    ASSERT_TRUE(store.Append(Events(0, 3)));
    ASSERT_TRUE(store.Append(Events(3, 2)));
  }  // closed without a checkpoint: the WAL holds the commits
  EventStore store;
  ASSERT_TRUE(store.Open(path, {}));
  EXPECT_EQ(store.PendingCount(), 5);
  // SIZE_MAX switches the byte limit off in practice and leaves the count as the only bound.
  EXPECT_THAT(Ids(store.TakeOldest(3, SIZE_MAX)), ElementsAre("id0", "id1", "id2"));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(EventStoreTest, TakeOldestRespectsCountAndBytesButAlwaysTakesOne) {
  EventStore store;
  store.Open(path, {});
  store.Append(Events(0, 10));
  EXPECT_EQ(store.TakeOldest(4, SIZE_MAX).size(), 4u);
  // Two texts make 14 bytes and a third would make 21, so the limit of 16 stops after the second.
  EXPECT_EQ(store.TakeOldest(100, 16).size(), 2u) << "each text is 7 bytes";
  // One event is taken even though it is larger than the limit; otherwise an oversized event at
  // the head would block all those behind it.
  EXPECT_EQ(store.TakeOldest(100, 1).size(), 1u);
  EXPECT_EQ(store.PendingCount(), 10) << "taking is not removing";
}

TEST_F(EventStoreTest, OnlyAcknowledgedEventsAreRemoved) {
  EventStore store;
  store.Open(path, {});
  store.Append(Events(0, 4));
  auto batch = store.TakeOldest(2, SIZE_MAX);
  store.Append(Events(4, 1));  // arrives while the batch is on its way
  // Removal names the sequence numbers that were taken, so id4, which came in later, cannot be
  // caught by it.
  ASSERT_TRUE(store.Remove({batch[0].seq, batch[1].seq}));
  EXPECT_THAT(Ids(store.TakeOldest(10, SIZE_MAX)), ElementsAre("id2", "id3", "id4"));
  EXPECT_EQ(store.PendingCount(), 3);
}

TEST_F(EventStoreTest, BeyondTheLimitTheOldestAreDroppedAndCountedUntilReported) {
  EventStore store;
  // The first limit bounds the waiting events at 5. Seven are appended over two calls, so id0 and
  // id1 have to go.
  store.Open(path, {5, 2});
  store.Append(Events(0, 4));
  store.Append(Events(4, 3));
  EXPECT_EQ(store.PendingCount(), 5);
  EXPECT_EQ(store.UnreportedDrops(), 2);
  EXPECT_EQ(store.DroppedTotal(), 2);
  EXPECT_THAT(Ids(store.TakeOldest(10, SIZE_MAX)), ElementsAre("id2", "id3", "id4", "id5", "id6"));
  // No entries, only a count: three more drops are added to the two already there, which makes 5
  // unreported and 5 in total.
  store.Append({}, 3);  // refused before storage
  EXPECT_EQ(store.UnreportedDrops(), 5);
  // The second argument is the number of drops a delivered report has covered. It lowers the
  // unreported count from 5 to 1 and leaves the total alone.
  store.Remove({}, 4);
  EXPECT_EQ(store.UnreportedDrops(), 1);
  EXPECT_EQ(store.DroppedTotal(), 5);
  store.Close();
  EventStore reopened;
  reopened.Open(path, {5, 2});
  EXPECT_EQ(reopened.UnreportedDrops(), 1) << "the counters are stored with the events";
  EXPECT_EQ(reopened.DroppedTotal(), 5);
}

TEST_F(EventStoreTest, SetAsideEventsAreNotSentAgainAndAreBounded) {
  EventStore store;
  // The second limit bounds the events set aside. Three are refused below, so two stay and one is
  // counted as dropped.
  store.Open(path, {100, 2});
  store.Append(Events(0, 5));
  auto all = store.TakeOldest(10, SIZE_MAX);
  store.SetAside({all[0].seq, all[1].seq, all[2].seq});
  EXPECT_EQ(store.PendingCount(), 2);
  EXPECT_EQ(store.SetAsideCount(), 2) << "one refused event dropped beyond the bound";
  EXPECT_EQ(store.DroppedTotal(), 1);
  EXPECT_THAT(Ids(store.TakeOldest(10, SIZE_MAX)), ElementsAre("id3", "id4"));
}

TEST_F(EventStoreTest, RefusedEventsComeBackAtEachOpenInTheirPlaceUntilRefusedTooOften) {
  // The third limit is the number of refusals an event may collect. The test opens the store three
  // times and refuses id1 once in each round.
  const EventStore::Limits limits{100, 10, 3};
  {
    EventStore store;
    store.Open(path, limits);
    store.Append(Events(0, 4));
    auto all = store.TakeOldest(10, SIZE_MAX);
    // Refuses the two in the middle, so the store has to skip over them to reach id3.
    store.SetAside({all[1].seq, all[2].seq});
    EXPECT_THAT(Ids(store.TakeOldest(10, SIZE_MAX)), ElementsAre("id0", "id3"));
    // Leaves only the refused events behind, so whatever the next open offers must be one of them.
    store.Remove({all[0].seq, all[3].seq});
  }
  {
    EventStore store;
    store.Open(path, limits);
    EXPECT_EQ(store.SetAsideCount(), 0) << "the next start gives them another try";
    auto again = store.TakeOldest(10, SIZE_MAX);
    ASSERT_THAT(Ids(again), ElementsAre("id1", "id2"));
    // The second refusal is still below the limit of 3, so both events are due back at the next
    // open.
    store.SetAside({again[0].seq, again[1].seq});
  }
  EventStore store;
  store.Open(path, limits);
  auto last = store.TakeOldest(10, SIZE_MAX);
  ASSERT_THAT(Ids(last), ElementsAre("id1", "id2"));
  // id2 succeeds on its third try while id1 is refused again, which shows that only the refusal,
  // not the number of opens, ends an event's life.
  store.Remove({last[1].seq});
  store.SetAside({last[0].seq});  // the third refusal
  EXPECT_EQ(store.PendingCount() + store.SetAsideCount(), 0);
  EXPECT_EQ(store.UnreportedDrops(), 1) << "dropped after its last try, and reported as a drop";
  EXPECT_THAT(warnings, ::testing::Contains(::testing::HasSubstr("refused 3 times")));
  EXPECT_EQ(store.RetryRefused(), 0);
}

TEST_F(EventStoreTest, EachDamagedFileIsMovedAsideUnderItsOwnNameAndAFreshStoreUsed) {
  // Found within the same second, so only the added number can keep the copies apart.
  const std::string contents[] = {
      std::string("this is not a database at all"),
      std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a'),
      std::string("a third damaged log"),
  };
  // All rounds use the same path, so the copies compete for a name. The second content begins with
  // a genuine SQLite header, taken with an explicit length of 16 because the closing zero byte
  // would otherwise be cut off, so a look at the header alone would not reveal the damage.
  for (const std::string& bytes : contents) {
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the store opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EventStore store;
    EXPECT_TRUE(store.Open(path, {}));
    EXPECT_EQ(store.PendingCount(), 0);
    EXPECT_TRUE(store.Append(Events(0, 1)));
    // Closed before the file is deleted, so the next round can put its own damaged file in the
    // same place.
    store.Close();
    std::filesystem::remove(path);
  }
  // Directory order is not defined, so the copies are compared as a multiset, which also notices a
  // copy that is missing or kept twice.
  std::multiset<std::string> aside;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    const std::string name = file.path().filename().string();
    if (name.find(".corrupt-") == std::string::npos) continue;
    std::ifstream in(file.path(), std::ios::binary);
    aside.insert(std::string(std::istreambuf_iterator<char>(in), {}));
    // The warning has to give the full path of the copy, so that somebody reading the log can find
    // it.
    EXPECT_THAT(warnings, ::testing::Contains(::testing::HasSubstr(file.path().string())));
  }
  EXPECT_EQ(aside, std::multiset<std::string>(std::begin(contents), std::end(contents)))
      << "every damaged log kept, byte for byte";
  // A real database of someone else's is not ours either.
  sqlite3* db = nullptr;
  // A valid database this time, but with a foreign table in it, so it is the schema that has to
  // give it away.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EventStore store;
  EXPECT_TRUE(store.Open(path, {}));
  EXPECT_EQ(store.PendingCount(), 0);
  EXPECT_FALSE(warnings.empty());
}

TEST_F(EventStoreTest, RowsThatAreNotEventTextsAreSetAsideWhenTaken) {
  {
    EventStore store;
    store.Open(path, {});
    store.Append(Events(0, 2));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Written past the store with plain SQL, since these rows are meant to be ones it did not write:
  // the first is text that is not JSON, the second a blob where text is expected.
  sqlite3_exec(db, "INSERT INTO events (event_id, body, aside) VALUES ('x', 'not json', 0)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "INSERT INTO events (event_id, body, aside) VALUES ('y', x'7b00007d', 0)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EventStore store;
  store.Open(path, {});
  // Opening and counting do not look into the bodies, so the bad rows still count as pending.
  // Taking is what finds them and moves them over, after which the four are split two and two.
  EXPECT_EQ(store.PendingCount(), 4);
  EXPECT_THAT(Ids(store.TakeOldest(10, SIZE_MAX)), ElementsAre("id0", "id1"));
  EXPECT_EQ(store.PendingCount(), 2);
  EXPECT_EQ(store.SetAsideCount(), 2);
}

TEST_F(EventStoreTest, AnUnusableFolderFallsBackToMemory) {
  EventStore store;
  // SQLite creates a missing file but not missing folders, so this path cannot be opened. False
  // means "not on disk"; the store goes on working all the same.
  EXPECT_FALSE(store.Open(dir + "/missing/folder/qv_sf_el11", {}));
  EXPECT_FALSE(store.OnDisk());
  EXPECT_TRUE(store.Append(Events(0, 2)));
  EXPECT_EQ(store.TakeOldest(10, SIZE_MAX).size(), 2u);
  EXPECT_THAT(warnings, ::testing::Contains(::testing::HasSubstr("kept in memory only")));
}

TEST_F(EventStoreTest, KeysAndTextsAreBoundNeverSpliced) {
  EventStore store;
  store.Open(path, {});
  // Quotes and SQL in both the key and the text: they must come back unchanged.
  std::vector<EventStore::Entry> tricky = {{0, "'); DROP TABLE events; --", "{\"q\":\"'\\\"; DELETE FROM events\"}"}};
  ASSERT_TRUE(store.Append(tricky));
  // A further append and read show that the events table is still there and usable.
  store.Append(Events(0, 1));
  auto taken = store.TakeOldest(10, SIZE_MAX);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].eventId, tricky[0].eventId);
  EXPECT_EQ(taken[0].body, tricky[0].body);
}

// ---- uploads, without a network: the batch and how answers are applied ----

class UploadTest : public AnalyticsTest {
 protected:
  // These are set before Start, and a test that needs other limits changes them before it calls
  // StartWithEvents. The small numbers bring the limits within reach: ten events do not fit one
  // batch of 8, and the retry delay meets its cap of 20 seconds after a few failures.
  UploadTest() {
    delivery.SnowflakeURL = "http://127.0.0.1:9";  // never contacted: answers are fed by hand
    delivery.MaxBatchEvents = 8;
    delivery.RetryMaxSeconds = 20;
    settings.PushInterval = 2;
  }
  // Starts analytics, empties the store of what the start itself logged, then logs `count` events
  // numbered from 0. Without the emptying, the counts and batch contents checked by the tests
  // would include startup events. Each Flush comes before the store is looked at, so that what was
  // logged has arrived there.
  void StartWithEvents(int count) {
    Start();
    Analytics::Flush();
    // Only our own events from here on.
    auto& store = Snowflake().store();
    std::vector<int64_t> startup;
    for (const auto& e : store.TakeOldest(1000, SIZE_MAX)) startup.push_back(e.seq);
    store.Remove(startup);
    for (int i = 0; i < count; ++i) Analytics::LogEvent("e", Params{{"n", i}});
    Analytics::Flush();
  }
  static eng::HttpResponse Answer(eng::HttpResult result, long status) {
    eng::HttpResponse r;
    r.result = result;
    r.status = status;
    r.error = "test";
    return r;
  }
  // Reads the event numbers back out of a batch in the order they are sent. Members without "n",
  // such as a drop report, are skipped, and text that does not parse gives an empty list.
  static std::vector<int> Numbers(const UploadBatch& batch) {
    std::vector<int> numbers;
    std::string error;
    const eng::OrderedJson datas = eng::JsonParse(batch.datas, error).value_or(eng::OrderedJson::array());
    for (const auto& e : datas)
      if (e.contains("n")) numbers.push_back(e["n"].get<int>());
    return numbers;
  }
};

TEST_F(UploadTest, TheBatchIsAJsonArrayOfTheOldestEvents) {
  StartWithEvents(10);
  auto batch = Snowflake().BuildUploadBatch();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->seqs.size(), 8u);
  EXPECT_THAT(Numbers(*batch), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(batch->datas.front(), '[');
  EXPECT_EQ(batch->datas.back(), ']');
  EXPECT_EQ(Snowflake().API_ENDPOINT(), "http://127.0.0.1:9/event");
}

TEST_F(UploadTest, SuccessRemovesTheBatchAndResetsTheInterval) {
  StartWithEvents(10);
  auto batch = *Snowflake().BuildUploadBatch();
  // A failure first, so that the interval has moved away from 2 and its later reset can be seen.
  Snowflake().OnUploadAnswer(batch, Answer(eng::HttpResult::ConnectionError, 0));
  EXPECT_GT(Snowflake().pushInterval, 2.0f);
  Analytics::LogEvent("e", Params{{"n", 10}});  // logged while the batch was away
  Analytics::Flush();
  Snowflake().OnUploadAnswer(batch, Answer(eng::HttpResult::Success, 200));
  EXPECT_EQ(Snowflake().pushInterval, 2.0f);
  // Ten events less the 8 delivered, plus the one logged in between.
  EXPECT_EQ(Snowflake().store().PendingCount(), 3);
  EXPECT_THAT(Numbers(*Snowflake().BuildUploadBatch()), ElementsAre(8, 9, 10));
}

TEST_F(UploadTest, FailuresBackOffExponentiallyWithJitterUpToTheCap) {
  StartWithEvents(3);
  auto batch = *Snowflake().BuildUploadBatch();
  // Connection errors, server errors, 408, 429 and an unfollowed redirect all count as temporary:
  // the batch stays and the delay grows. The next test shows the other kind, a 400.
  const struct {
    eng::HttpResult result;
    long status;
  } failures[] = {{eng::HttpResult::ConnectionError, 0}, {eng::HttpResult::ProtocolError, 500},
                  {eng::HttpResult::ProtocolError, 503}, {eng::HttpResult::ProtocolError, 408},
                  {eng::HttpResult::ProtocolError, 429}, {eng::HttpResult::ConnectionError, 0},
                  {eng::HttpResult::ProtocolError, 302}};
  for (size_t i = 0; i < std::size(failures); ++i) {
    Snowflake().OnUploadAnswer(batch, Answer(failures[i].result, failures[i].status));
    // The full delay doubles from the interval of 2: 4, 8, 16, then 32 cut to 20 from the fourth
    // failure on. Jitter may take off up to half, so the first delay lies between 2 and 4 seconds
    // and the fourth between 10 and 20. The small margin allows for float rounding.
    const double full = std::min(20.0, 2.0 * std::ldexp(1.0, static_cast<int>(i) + 1));
    EXPECT_GE(Snowflake().pushInterval, full * 0.5 - 1e-4) << "failure " << i + 1;
    EXPECT_LE(Snowflake().pushInterval, full + 1e-4) << "failure " << i + 1;
    EXPECT_EQ(Snowflake().store().PendingCount(), 3) << "nothing is lost while retrying";
  }
  EXPECT_EQ(Snowflake().ConsecutiveFailures(), 7);
}

TEST_F(UploadTest, ARefusedBatchIsHalvedUntilTheRefusedEventIsSetAside) {
  StartWithEvents(8);
  // The service refuses every batch that holds event 5.
  int requests = 0;
  // Ends when no batch can be built, which needs event 5 to leave the waiting events. Sizes halve
  // from 8 to 4, 2 and 1, and a refused batch of one leaves no doubt about which event is to
  // blame.
  while (auto batch = Snowflake().BuildUploadBatch()) {
    // Keeps a batch that is refused over and over from looping forever.
    ASSERT_LT(++requests, 30);
    auto numbers = Numbers(*batch);
    const bool poisoned = std::find(numbers.begin(), numbers.end(), 5) != numbers.end();
    Snowflake().OnUploadAnswer(*batch, poisoned ? Answer(eng::HttpResult::ProtocolError, 400)
                                                : Answer(eng::HttpResult::Success, 200));
    EXPECT_EQ(Snowflake().pushInterval, 2.0f) << "a refusal is not retried sooner or later than usual";
  }
  EXPECT_EQ(Snowflake().store().PendingCount(), 0);
  EXPECT_EQ(Snowflake().store().SetAsideCount(), 1);
  EXPECT_LE(requests, 12);
}

TEST_F(UploadTest, DropsAreReportedInTheNextBatchUntilDelivered) {
  delivery.MaxStoredEvents = 5;
  StartWithEvents(7);
  // Seven events against a limit of 5 lose the two oldest, 0 and 1.
  EXPECT_EQ(Snowflake().store().UnreportedDrops(), 2);
  auto batch = *Snowflake().BuildUploadBatch();
  std::string error;
  auto datas = *eng::JsonParse(batch.datas, error);
  // Five events and, in front of them, the report about the drops.
  ASSERT_EQ(datas.size(), 6u);
  EXPECT_EQ(datas[0]["type"], "analytics_events_dropped");
  EXPECT_EQ(datas[0]["dropped"], 2);
  EXPECT_EQ(datas[0]["dropped_total"], 2);
  EXPECT_THAT(Numbers(batch), ElementsAre(2, 3, 4, 5, 6)) << "the oldest went first";
  Snowflake().OnUploadAnswer(batch, Answer(eng::HttpResult::ConnectionError, 0));
  auto again = *Snowflake().BuildUploadBatch();
  // The id has to stay the same across retries, so that a receiver can tell a repeated report from
  // news of further losses.
  EXPECT_EQ((*eng::JsonParse(again.datas, error))[0]["event_id"], datas[0]["event_id"])
      << "a report sent again is the same report";
  Snowflake().OnUploadAnswer(again, Answer(eng::HttpResult::Success, 200));
  EXPECT_EQ(Snowflake().store().UnreportedDrops(), 0);
  // With no events waiting and no drops to report, there is nothing to send.
  EXPECT_FALSE(Snowflake().BuildUploadBatch());
}

TEST_F(UploadTest, EventsLongerThanTheLimitAreRefusedAndCounted) {
  delivery.MaxEventBytes = 1024;
  StartWithEvents(0);
  // The blob alone is longer than the limit of 1024. The event never reaches the store, yet it
  // counts as a drop and will be reported like one.
  Analytics::LogEvent("huge", Params{{"blob", std::string(2000, 'x')}});
  Analytics::LogEvent("small");
  Analytics::Flush();
  EXPECT_EQ(Snowflake().store().PendingCount(), 1);
  EXPECT_EQ(Snowflake().store().UnreportedDrops(), 1);
  EXPECT_EQ(CountLines("above MaxEventBytes", eng::LogLevel::Error), 1);
}

TEST_F(UploadTest, NoAddressMeansNoUploadButEventsAreStillKept) {
  delivery.SnowflakeURL = "";
  StartWithEvents(3);
  // Longer than the push interval of 2 seconds, so an upload would have been due by now.
  StepSeconds(5);
  EXPECT_FALSE(Snowflake().isRequestRunning);
  EXPECT_EQ(Snowflake().API_ENDPOINT(), "");
  EXPECT_GE(Snowflake().store().PendingCount(), 3);
}

TEST_F(UploadTest, EveryEventIsForwardedToTheNativeLayer) {
  StartWithEvents(0);
  // Startup has written lines already, so only the difference is checked.
  const size_t before = eng::NativeAnalytics::LinesWritten();
  Analytics::LogEvent("native_probe", Params{{"k", "v"}});
  Analytics::Flush();
  EXPECT_EQ(eng::NativeAnalytics::LinesWritten(), before + 1);
  std::ifstream spool(dir + "/data/native_analytics.jsonl");
  std::string line, last;
  while (std::getline(spool, line)) last = line;
  std::string error;
  // The record carries the event as a string that is JSON itself, so it takes two parses to reach
  // the event's members.
  auto record = eng::JsonParse(last, error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ((*record)["method"], "addSnowflakeEvent");
  auto event = eng::JsonParse((*record)["event"].get<std::string>(), error);
  ASSERT_TRUE(event) << error;
  EXPECT_EQ((*event)["type"], "native_probe");
  // The test did not pass this member; it is added to the event on its way.
  EXPECT_EQ((*event)["api"], 11);
}

TEST(DeliverySettingsTest, FieldsAreReadWithBadValuesKeptAtDefaults) {
  TidepoolSettings::SetInstance(TidepoolSettings{});
  std::vector<std::string> messages;
  eng::SetLogSink([&](eng::LogLevel, const std::string& text) { messages.push_back(text); });
  std::string error;
  auto json = eng::JsonParse(R"({"SnowflakeURL":"http://127.0.0.1:8080/","ExperimentURL":"file:///etc/passwd",
      "MaxBatchEvents":50,"MaxStoredEvents":-3,"RetryMaxSeconds":"soon","Unknown":1,"AdvertisingID":"ad"})",
                             error);
  ASSERT_TRUE(json) << error;
  DeliverySettings s = DeliverySettings::FromJson(*json, "Tidepool/TidepoolSettings.json");
  // The closing slash is dropped, so that a path such as /event can be appended without doubling
  // it.
  EXPECT_EQ(s.SnowflakeURL, "http://127.0.0.1:8080");
  EXPECT_EQ(s.ExperimentURL, "");
  EXPECT_EQ(s.MaxBatchEvents, 50);
  EXPECT_EQ(s.MaxStoredEvents, DeliverySettings{}.MaxStoredEvents);
  EXPECT_EQ(s.RetryMaxSeconds, DeliverySettings{}.RetryMaxSeconds);
  EXPECT_EQ(s.AdvertisingID, "ad");
  // One message each for the file address, the negative count, the word given for a number and the
  // unknown key.
  EXPECT_EQ(messages.size(), 4u);
  for (const auto& m : messages) EXPECT_THAT(m, ::testing::HasSubstr("Tidepool/TidepoolSettings.json"));
  eng::SetLogSink(nullptr);
  TidepoolSettings::Unload();
}

TEST(DeliverySettingsTest, AnAddressOverrideReplacesEveryServiceAddressUntilRemoved) {
  // The shipped settings name no service; the override (the program's --analytics-url) names one for all.
  ASSERT_TRUE(DeliverySettings::OverrideAddresses("http://127.0.0.1:8091/"));
  DeliverySettings s = DeliverySettings::Load();
  EXPECT_EQ(s.SnowflakeURL, "http://127.0.0.1:8091");
  EXPECT_EQ(s.BigqueryURL, "http://127.0.0.1:8091");
  EXPECT_EQ(s.ExperimentURL, "http://127.0.0.1:8091");
  // Another scheme, no scheme, a space in the address and a script: each must be turned down and
  // leave the earlier override in force.
  for (const char* refused : {"file:///etc/passwd", "127.0.0.1:8091", "http://127.0.0.1:8091/a b", "javascript:x"}) {
    EXPECT_FALSE(DeliverySettings::OverrideAddresses(refused)) << refused;
    EXPECT_EQ(DeliverySettings::Load().SnowflakeURL, "http://127.0.0.1:8091") << "a refused address changes nothing";
  }
  // The override would otherwise reach the settings loaded by later tests in the same process.
  ASSERT_TRUE(DeliverySettings::OverrideAddresses(""));
  EXPECT_EQ(DeliverySettings::Load().SnowflakeURL, DeliverySettings{}.SnowflakeURL);
}

}  // namespace
}  // namespace Tidepool::test
