/*
 * Pins the exact text the JSON helpers write and what they accept when parsing. JsonDump is the
 * yardstick: the number, locale and UTF-8 tests fix its output, and the appending writers are then
 * compared with it. The tests share no fixture; the one process-wide setting they change, the C++
 * locale, is put back within its test.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"

namespace {

using eng::JsonDump;
using eng::JsonNumber;
using eng::OrderedJson;

struct NumberCase {
  const char* name;
  OrderedJson value;
  const char* text;
};

TEST(Json, NumbersAreWrittenAsTheServicesReadThem) {
  // 2^53 + 1 = 9007199254740993 has no double of its own and rounds to the even neighbour
  // 9007199254740992. A float keeps its own shortest digits, where 0.1f widened to double would
  // print as 0.10000000149011612. NaN and infinity have no JSON form and become 0.
  std::vector<NumberCase> cases = {
      {"whole double", JsonNumber(5.0), "5"},
      {"negative whole", JsonNumber(-3.0), "-3"},
      {"negative zero", JsonNumber(-0.0), "0"},
      {"fraction", JsonNumber(12.5), "12.5"},
      {"shortest double", JsonNumber(0.1), "0.1"},
      {"float by its own digits", JsonNumber(0.1f), "0.1"},
      {"float fraction", JsonNumber(3.14f), "3.14"},
      {"whole float", JsonNumber(2.0f), "2"},
      {"tiny", JsonNumber(1e-7), "1e-07"},
      {"int32", JsonNumber(int32_t{-2147483647 - 1}), "-2147483648"},
      {"millisecond time", JsonNumber(int64_t{1703300000123}), "1703300000123"},
      {"int64 above 2^53 reads as a double", JsonNumber(int64_t{9007199254740993}), "9007199254740992"},
      {"huge", JsonNumber(1e20), "1e+20"},
      {"not a number", JsonNumber(std::nan("")), "0"},
      {"infinity", JsonNumber(std::numeric_limits<double>::infinity()), "0"},
      {"float infinity", JsonNumber(std::numeric_limits<float>::infinity()), "0"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(JsonDump(c.value), c.text) << c.name;
}

// A C++ culture with a comma as decimal point must not leak into JSON.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Json, TheProcessCultureDoesNotChangeNumbers) {
  // A default-constructed std::locale is a copy of the current global one, so it must be taken
  // before the change.
  std::locale saved;
  // The locale takes ownership of the facet through its reference count, so the `new` needs no
  // delete.
  std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(JsonDump(JsonNumber(0.25f)), "0.25");
  EXPECT_EQ(JsonDump(OrderedJson{{"v", JsonNumber(1.5)}}), "{\"v\":1.5}");
  std::locale::global(saved);
}

TEST(Json, InvalidUtf8IsReplacedNotThrown) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  // One replacement character (U+FFFD) stands for each bad byte, not for each bad sequence: the
  // three bytes of the surrogate give three, the two of the truncated character give two.
  std::vector<Case> cases = {
      {"valid stays", "caf\xC3\xA9 \xF0\x9F\x8E\x88", "caf\xC3\xA9 \xF0\x9F\x8E\x88"},
      {"lone continuation", "a\x80z", "a" + r + "z"},
      {"overlong", "\xC0\x80", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"truncated at end", "ok\xE2\x82", "ok" + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bad lead", "\xFF", r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eng::JsonSanitizeUtf8(c.in), c.out) << c.name;
    std::string dumped;
    // Takes the raw input, not the sanitised one, so JsonDump has to do the repair itself.
    EXPECT_NO_THROW(dumped = JsonDump(OrderedJson(c.in))) << c.name;
    OrderedJson back = OrderedJson::parse(dumped);  // always valid JSON again
    EXPECT_TRUE(back.is_string()) << c.name;
  }
}

// The appending writers put down exactly what JsonDump writes, after what the buffer already holds,
// and a warm buffer takes them without a heap allocation (invalid UTF-8 aside).
TEST(Json, AppendingWritesWhatDumpWritesWithoutAllocating) {
  std::vector<std::string> strings = {"", "plain words", "quote \" and back\\slash", "caf\xC3\xA9 \xF0\x9F\x8E\x88",
                                      "\x7F kept", std::string("nul \0 inside", 12)};
  // Covers the control characters from 1 to 0x1F, which JSON requires to be escaped; 0 is in the
  // last string above, built with an explicit length because a plain literal would end there.
  for (int c = 1; c < 0x20; ++c) strings.push_back(std::string("<") + static_cast<char>(c) + ">");
  const std::vector<std::string> invalid = {"a\x80z", "\xC0\x80", "\xED\xA0\x80", "ok\xE2\x82", "\xF4\x90\x80\x80", "\xFF"};
  const std::vector<OrderedJson> nodes = {
      JsonNumber(12.5), JsonNumber(1e-7), JsonNumber(1e20), JsonNumber(int64_t{-9007199254740993}), OrderedJson(true),
      OrderedJson(nullptr), OrderedJson::array({1, "two", OrderedJson::object()}),
      OrderedJson{{"b", 1}, {"a", OrderedJson{{"deep", "tab\there"}}}}};

  std::string out;
  out.reserve(4096);
  auto check = [&](const std::string& expected, auto&& append, const std::string& what) {
    out = "prefix,";
    append();
    EXPECT_EQ(out, "prefix," + expected) << what;
  };
  for (const std::string& text : strings)
    check(JsonDump(OrderedJson(text)), [&] { eng::JsonAppendString(out, text); }, "string " + JsonDump(OrderedJson(text)));
  for (const std::string& text : invalid)
    check(JsonDump(OrderedJson(text)), [&] { eng::JsonAppendString(out, text); }, "invalid " + JsonDump(OrderedJson(text)));
  for (const OrderedJson& node : nodes) check(JsonDump(node), [&] { eng::JsonAppend(out, node); }, JsonDump(node));

  // By now `out` has its reserved 4096 bytes, and the expected texts, which allocate, have been
  // built. The invalid strings are left out of this count.
  const long before = eng::test::AllocationCount();
  for (const std::string& text : strings) eng::JsonAppendString(out, text);
  for (const OrderedJson& node : nodes) eng::JsonAppend(out, node);
  EXPECT_EQ(eng::test::AllocationCount() - before, 0);
}

TEST(Json, ParsingReportsWhereItFailedAndRefusesDeepNesting) {
  std::string error;
  EXPECT_FALSE(eng::JsonParse("{\n  \"a\": 1,\n  \"b\": }", error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;

  error.clear();
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_FALSE(eng::JsonParse(deep, error, 64));
  EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
  // The limit is inclusive: three nested arrays pass with a limit of 3, and the four brackets in
  // the string add nothing.
  EXPECT_TRUE(eng::JsonParse("[[[\"[[[[\"]]]", error, 3)) << "brackets inside strings do not count";

  auto parsed = eng::JsonParse("{\"name\": \"bad\x80utf\"}", error);
  ASSERT_TRUE(parsed) << error;
  // The parser replaces the bad byte and carries on, so one broken name does not cost the whole
  // document.
  EXPECT_EQ((*parsed)["name"], "bad\xEF\xBF\xBDutf");
}

TEST(Json, ObjectsKeepInsertionOrder) {
  OrderedJson event;
  event["zeta"] = 1;
  event["alpha"] = JsonNumber(2.0);
  event["type"] = "level_start";
  EXPECT_EQ(JsonDump(event), R"({"zeta":1,"alpha":2,"type":"level_start"})");
}

}  // namespace
