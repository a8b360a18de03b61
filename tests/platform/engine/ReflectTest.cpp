/*
 * Tests how components read their fields from JSON and how objects are copied. The Everything
 * component names its fields to a Fields visitor in Reflect; the tests build a Json value and a
 * FieldContext, run Reflect in read mode, then call RunDeferred, and only after that look at the
 * errors and values. The later tests copy whole object trees through World::Instantiate and check
 * what is copied, what is redirected to the copy and when callbacks run.
 */
#include "platform/engine/Reflect.h"

#include <gtest/gtest.h>

#include "platform/engine/World.h"

namespace eng {
namespace {

// Sleepy has no value of its own, so it follows Happy and becomes 6, which the name table has to
// report.
enum class EMood { Calm, Happy = 5, Sleepy };
ENG_ENUM_NAMES(EMood, Calm, Happy, Sleepy)  // values come from the enum itself

struct Spot {
  vec3 where{0, 0, 0};
  float weight = 1;
  // The strings are the JSON keys, so a spot inside the spots array is written as {"where": ...,
  // "weight": ...}.
  void Reflect(Fields& f) {
    f("where", where);
    f("weight", weight);
  }
};

class Everything : public Component {
 public:
  enum class EKind { First, Second };
  // EKind is nested in the class, so its names are declared here with the in-class form of the
  // macro.
  ENG_ENUM_NAMES_IN_CLASS(EKind, First, Second)
  EKind kind = EKind::First;
  int32_t count = 0;
  int64_t big = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  vec3 offset{0, 0, 0};
  quat turn{1, 0, 0, 0};
  Color tint;
  EMood mood = EMood::Calm;
  std::vector<int32_t> steps;
  std::vector<Spot> spots;
  Ref<Object> partner;
  Ref<Everything> sibling;
  // The keys here must match the JSON in the tests below, and they also form the last part of each
  // error pointer, such as /c/count.
  void Reflect(Fields& f) override {
    f("count", count);
    f("big", big);
    f("speed", speed);
    f("flag", flag);
    f("label", label);
    f("offset", offset);
    f("turn", turn);
    f("tint", tint);
    f("mood", mood);
    f("kind", kind);
    f("steps", steps);
    f("spots", spots);
    f("partner", partner);
    f("sibling", sibling);
  }
};

TEST(ReflectTest, EnumTablesKeepNamesAndExplicitValues) {
  // The argument only picks the table by its type; its value, Calm, plays no part.
  const EnumTable& t = EnumNames(EMood{});
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_STREQ(t.NameOf(5), "Happy");
  EXPECT_STREQ(t.NameOf(6), "Sleepy");
  // Starts at -1 so that the 0 expected for Calm proves ValueOf wrote to it.
  int64_t v = -1;
  EXPECT_TRUE(t.ValueOf("Calm", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(t.ValueOf("Angry", v));
}

TEST(ReflectTest, ReadsEveryKindAndReportsBadValuesWithTheirPointer) {
  World world;
  Object* root = world.CreateObject("Root");
  // Friend sits below Root because reference paths are looked up from the context's root object.
  Object* friendObj = world.CreateObject("Friend", &root->transform());
  Everything* e = root->AddComponent<Everything>();
  friendObj->AddComponent<Everything>();
  // 5000000000 does not fit in 32 bits, so it shows that big is read at full width. The spot gives
  // only x, and the references are given as paths.
  Json j = Json::parse(R"({
    "count": 7, "big": 5000000000, "speed": 2.5, "flag": true, "label": "hi",
    "offset": [1, 2, 3], "turn": [0, 90, 0], "tint": "#FF000080", "mood": "Sleepy", "kind": "Second",
    "steps": [1, 2, 3], "spots": [{"where": {"x": 1}, "weight": 3}],
    "partner": "Friend", "sibling": "Friend"
  })");
  FieldContext c;
  c.file = "test.json";
  c.root = root;
  Fields f(Fields::Mode::Read, j, c, "/components/0");
  e->Reflect(f);
  // Must run before the errors and references are checked, so that work put off during the read is
  // included.
  c.RunDeferred();
  EXPECT_TRUE(c.errors.empty()) << c.errors.front();
  EXPECT_EQ(e->count, 7);
  EXPECT_EQ(e->big, 5000000000);
  EXPECT_FLOAT_EQ(e->speed, 2.5f);
  EXPECT_TRUE(e->flag);
  EXPECT_EQ(e->label, "hi");
  EXPECT_EQ(e->offset, vec3(1, 2, 3));
  // Three numbers are read as Euler angles in degrees: 90 about Y turns +Z to +X, so x comes out
  // as 1.
  EXPECT_NEAR((e->turn * vec3(0, 0, 1)).x, 1.0f, 1e-5f);
  // The last two hex digits are alpha: 80 is 128 of 255, about 0.502.
  EXPECT_NEAR(e->tint.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(e->mood, EMood::Sleepy);
  EXPECT_EQ(e->kind, Everything::EKind::Second);
  EXPECT_EQ(e->steps, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(e->spots.size(), 1u);
  // The JSON held only x, so y and z are 0.
  EXPECT_EQ(e->spots[0].where, vec3(1, 0, 0));
  EXPECT_EQ(e->partner.Get(), friendObj);
  EXPECT_EQ(e->sibling.Get(), friendObj->GetComponent<Everything>());

  struct Bad {
    const char* json;
    const char* message;
  };
  // Each message is built from the file name, the base pointer "/c", the field key and, for
  // arrays, a zero-based index: the "x" in steps is element 1.
  Bad cases[] = {
      {R"({"count": "seven"})", "test.json: /c/count: expected a number, got string"},
      {R"({"count": 1.5})", "test.json: /c/count: expected a whole number, got 1.5"},
      {R"({"count": 3000000000})", "test.json: /c/count: number 3000000000 is out of the int32 range"},
      {R"({"flag": 1})", "test.json: /c/flag: expected true or false, got number"},
      {R"({"offset": [1, 2]})", "test.json: /c/offset: expected 3 numbers, got 2"},
      {R"({"mood": "Angry"})", "test.json: /c/mood: unknown name \"Angry\", expected one of Calm, Happy, Sleepy"},
      {R"({"tint": "#12"})", "test.json: /c/tint: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"#12\""},
      {R"({"steps": [1, "x"]})", "test.json: /c/steps/1: expected a number, got string"},
      {R"({"partner": "Nobody"})", "test.json: /c/partner: no object at path \"Nobody\" below \"Root\""},
      {R"({"turn": [0, 0, 0, 0]})", "test.json: /c/turn: a rotation of length zero"},
  };
  for (const Bad& b : cases) {
    // A new component for each case, so no value or error carries over from the one before.
    Everything fresh;
    Json bad = Json::parse(b.json);
    FieldContext bc;
    bc.file = "test.json";
    bc.root = root;
    Fields bf(Fields::Mode::Read, bad, bc, "/c");
    fresh.Reflect(bf);
    bc.RunDeferred();
    // One bad value must give exactly one error; the assert also guards the index below.
    ASSERT_EQ(bc.errors.size(), 1u) << b.json;
    EXPECT_EQ(bc.errors[0], b.message);
  }
}

TEST(ReflectTest, InstantiateCopiesFieldsAndPointsInternalReferencesAtTheCopies) {
  World world;
  Object* outsider = world.CreateObject("Outsider");
  Object* original = world.CreateObject("Level");
  Object* part = world.CreateObject("Part", &original->transform());
  part->transform().SetLocalPosition(vec3(0, 1, 0));
  part->SetActive(false);
  Everything* e = original->AddComponent<Everything>();
  Everything* partComponent = part->AddComponent<Everything>();
  partComponent->SetEnabled(false);
  e->count = 42;
  e->mood = EMood::Happy;
  e->spots = {Spot{vec3(1, 2, 3), 0.5f}};
  // Two references point inside the copied tree, while the one set on the part points to an object
  // outside it.
  e->partner = part;
  e->sibling = partComponent;
  partComponent->partner = outsider;

  InstantiateOptions options;
  options.setPose = true;
  options.position = vec3(5, 0, 0);
  Object* copy = world.Instantiate(*original, options);
  Everything* ce = copy->GetComponent<Everything>();
  ASSERT_NE(ce, nullptr);
  Object* copiedPart = copy->Find("Part");
  ASSERT_NE(copiedPart, nullptr);
  // Without this check, a reference still aimed at the source part could pass the comparisons
  // below.
  EXPECT_NE(copiedPart, part);
  EXPECT_EQ(ce->count, 42);
  EXPECT_EQ(ce->mood, EMood::Happy);
  ASSERT_EQ(ce->spots.size(), 1u);
  EXPECT_EQ(ce->spots[0].where, vec3(1, 2, 3));
  EXPECT_EQ(ce->partner.Get(), copiedPart);
  EXPECT_EQ(ce->sibling.Get(), copiedPart->GetComponent<Everything>());
  EXPECT_EQ(copiedPart->GetComponent<Everything>()->partner.Get(), outsider) << "outside references stay";
  EXPECT_FALSE(copiedPart->activeSelf());
  EXPECT_FALSE(copiedPart->GetComponent<Everything>()->Enabled());
  EXPECT_EQ(copy->transform().position(), vec3(5, 0, 0));
  // The root pose (5, 0, 0) plus the part's kept local offset (0, 1, 0).
  EXPECT_EQ(copiedPart->transform().position(), vec3(5, 1, 0));
}

TEST(ReflectTest, HiddenInstantiateHoldsCallbacksUntilShown) {
  struct Starter : Component {
    void OnCreate() override { ++created; }
    int created = 0;
  };
  World world;
  Object* t = world.CreateTemplate("T");
  t->AddComponent<Starter>();
  InstantiateOptions options;
  // A hidden copy holds back OnCreate until SetActive(true), so the count goes from 0 to 1 there
  // and not inside Instantiate.
  options.hidden = true;
  Object* copy = world.Instantiate(*t, options);
  Starter* s = copy->GetComponent<Starter>();
  EXPECT_EQ(s->created, 0);
  copy->SetActive(true);
  EXPECT_EQ(s->created, 1);
}

}  // namespace
}  // namespace eng
