/*
 * Tests action lists, which hold calls by registered name, each with a target object and at most
 * one argument, and run them together with plain handlers. Lists are loaded from JSON, built in
 * code, written back and invoked. Receiver's methods log to a shared journal, so the order of
 * calls and handlers can be compared as one sequence. A list read directly goes through ReadField
 * and then RunDeferred before the tests invoke it.
 */
#include "platform/engine/Actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Records every call it gets, in order, into one shared journal.
std::vector<std::string>& Journal() {
  // Built on first use and kept for the rest of the process, which is why SetUp has to empty it
  // before each test.
  static std::vector<std::string> journal;
  return journal;
}

// Offers a method for each argument kind tested here: none, int, float, bool and string, plus one
// that returns a value. The setters store what they get, so a test can check the argument as well
// as the order; SetScale and SetFlag log no value, which leaves their fields as the place to look.
class Receiver : public Component {
 public:
  int count = 0;
  float scale = 0;
  bool flag = false;
  std::string label;
  void Ping() { Journal().push_back(object().name() + ".Ping"); }
  void SetCount(int c) {
    count = c;
    Journal().push_back(object().name() + ".SetCount " + std::to_string(c));
  }
  void SetScale(float s) {
    scale = s;
    Journal().push_back(object().name() + ".SetScale");
  }
  void SetFlag(bool f) {
    flag = f;
    Journal().push_back(object().name() + ".SetFlag");
  }
  void SetLabel(const std::string& l) {
    label = l;
    Journal().push_back(object().name() + ".SetLabel " + l);
  }
  int Answer() { return 42; }  // a result is ignored
};

class Button : public Component {
 public:
  ActionList onClick;
  // Exposes the list under the key "onClick", which is how a template's JSON fills it.
  void Reflect(Fields& f) override { f("onClick", onClick); }
};

class ActionsTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    ComponentTypes::Register<Receiver>("ActionReceiver");
    ComponentTypes::Register<Button>("ActionButton");
    // SetUp runs before each test, so these names are registered again and again; the first
    // registration wins, so the repeats change nothing.
    Actions::Register("ActionReceiver.Ping", &Receiver::Ping);
    Actions::Register("ActionReceiver.SetCount", &Receiver::SetCount);
    Actions::Register("ActionReceiver.SetScale", &Receiver::SetScale);
    Actions::Register("ActionReceiver.SetFlag", &Receiver::SetFlag);
    Actions::Register("ActionReceiver.SetLabel", &Receiver::SetLabel);
    Actions::Register("ActionReceiver.Answer", &Receiver::Answer);
    Journal().clear();
  }
  // Some tests install a sink that refers to their own local variables, so it must not stay in
  // place for the next test.
  void TearDown() override {
    SetLogSink({});
    SetLogLevel(LogLevel::Info);
  }

  // Loads `text` as a template and makes a live copy of it.
  Object* Spawn(const std::string& text) {
    ContentResult result = Content::LoadTemplateText(world, text, "Panel.json");
    EXPECT_THAT(result.errors, ::testing::IsEmpty());
    // Gives null when loading yields no root, so callers check before use. Tests invoke the copy
    // and not the template, so the calls have to reach the copy's own children.
    return result.root() ? world.Instantiate(*result.root()) : nullptr;
  }
};

// Six entries go to Lamp, one to Door and the last to the panel root, which carries no
// ActionReceiver. Tests rely on this order, both in the journal and in the numbering of log lines.
const char* kPanel = R"({
  "components": [{"type": "ActionButton", "onClick": [
    {"target": "Lamp", "call": "ActionReceiver.Ping"},
    {"target": "Lamp", "call": "ActionReceiver.SetCount", "arg": -3},
    {"target": "Lamp", "call": "ActionReceiver.SetScale", "arg": 2},
    {"target": "Lamp", "call": "ActionReceiver.SetFlag", "arg": true},
    {"target": "Lamp", "call": "ActionReceiver.SetLabel", "arg": "on"},
    {"target": "Lamp", "call": "ActionReceiver.Answer"},
    {"target": "Door", "call": "Object.SetActive", "arg": false},
    {"target": "", "call": "ActionReceiver.Ping"}
  ]}],
  "children": [{"name": "Lamp", "components": [{"type": "ActionReceiver"}]}, {"name": "Door"}]
})";

TEST_F(ActionsTest, InvokeRunsEachCallWithItsArgumentInOrderThenTheHandlers) {
  Object* panel = Spawn(kPanel);
  ASSERT_NE(panel, nullptr);
  auto* button = panel->GetComponent<Button>();
  auto* lamp = panel->Find("Lamp")->GetComponent<Receiver>();
  button->onClick.AddListener([] { Journal().push_back("handler"); });

  button->onClick.Invoke();
  // Eight entries and a handler leave six lines: Answer and Door's SetActive write nothing to the
  // journal, and the call on the root is skipped.
  EXPECT_THAT(Journal(), ElementsAre("Lamp.Ping", "Lamp.SetCount -3", "Lamp.SetScale", "Lamp.SetFlag", "Lamp.SetLabel on",
                                     "handler"));
  EXPECT_EQ(lamp->count, -3);
  EXPECT_FLOAT_EQ(lamp->scale, 2.0f) << "an integer is a fine float";
  EXPECT_TRUE(lamp->flag);
  EXPECT_EQ(lamp->label, "on");
  EXPECT_FALSE(panel->Find("Door")->activeSelf());
  EXPECT_TRUE(panel->activeSelf()) << "the panel root has no receiver: that call is skipped";
}

TEST_F(ActionsTest, DeadTargetsAndMissingComponentsAreSkippedWithADebugLine) {
  Object* panel = Spawn(kPanel);
  ASSERT_NE(panel, nullptr);
  world.Destroy(panel->Find("Lamp"));
  // The step makes sure Lamp is really gone, while the list still has its six calls to it.
  Step();
  std::vector<std::string> lines;
  SetLogLevel(LogLevel::Debug);
  SetLogSink([&lines](LogLevel level, const std::string& line) {
    if (level == LogLevel::Debug) lines.push_back(line);
  });
  auto* button = panel->GetComponent<Button>();
  button->onClick.Invoke();
  EXPECT_TRUE(Journal().empty());
  EXPECT_FALSE(panel->Find("Door")->activeSelf()) << "the live targets still get their calls";
  // Six lines for the calls to the destroyed Lamp and one for the root without a receiver. Door's
  // call runs and adds none, so the root's line is the last, at index 6.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_THAT(lines[0], HasSubstr("ActionReceiver.Ping skipped: its target is gone"));
  EXPECT_THAT(lines[6], HasSubstr("ActionReceiver.Ping skipped: \"" + panel->name() + "\" has no such component"));
}

TEST_F(ActionsTest, AnOmittedArgumentPassesTheKindsDefault) {
  Object* panel = Spawn(R"({
    "components": [{"type": "ActionButton", "onClick": [
      {"target": "Lamp", "call": "ActionReceiver.SetCount"},
      {"target": "Lamp", "call": "ActionReceiver.SetScale"},
      {"target": "Lamp", "call": "ActionReceiver.SetFlag"},
      {"target": "Lamp", "call": "ActionReceiver.SetLabel"}
    ]}],
    "children": [{"name": "Lamp", "components": [{"type": "ActionReceiver"}]}]
  })");
  ASSERT_NE(panel, nullptr);
  auto* lamp = panel->Find("Lamp")->GetComponent<Receiver>();
  // All four fields start away from their defaults, so a call that wasn't made can't pass for one
  // that handed over zero, false or empty text.
  lamp->count = 5, lamp->scale = 5, lamp->flag = true, lamp->label = "x";
  panel->GetComponent<Button>()->onClick.Invoke();
  EXPECT_EQ(lamp->count, 0);
  EXPECT_EQ(lamp->scale, 0.0f);
  EXPECT_FALSE(lamp->flag);
  EXPECT_EQ(lamp->label, "");
  EXPECT_EQ(Journal().size(), 4u);
}

TEST_F(ActionsTest, ArgumentsOfTheWrongKindAreLoadErrors) {
  // The expected text starts with the path to the fault: /0/arg is the first entry's argument,
  // /0/call its action name and /0 the entry as a whole.
  struct Case {
    const char* entry;
    const char* error;
  };
  // The two range rows use values of the right JSON kind that don't fit: an int32 ends at
  // 2147483647, and a float at about 3.4e38.
  const Case cases[] = {
      {R"({"target": "", "call": "ActionReceiver.SetCount", "arg": 3000000000})",
       "/0/arg: ActionReceiver.SetCount takes an int, and 3000000000 is out of the int32 range"},
      {R"({"target": "", "call": "ActionReceiver.SetCount", "arg": "3"})",
       "/0/arg: ActionReceiver.SetCount takes an int, got string"},
      {R"({"target": "", "call": "ActionReceiver.SetScale", "arg": 1e39})",
       "/0/arg: ActionReceiver.SetScale takes a float, and 1e+39 is out of the float range"},
      {R"({"target": "", "call": "ActionReceiver.SetFlag", "arg": 1})",
       "/0/arg: ActionReceiver.SetFlag takes true or false, got number"},
      {R"({"target": "", "call": "ActionReceiver.SetLabel", "arg": null})",
       "/0/arg: ActionReceiver.SetLabel takes a string, got null"},
      {R"({"target": "", "call": "ActionReceiver.Ping", "arg": 0})", "/0/arg: ActionReceiver.Ping takes no argument"},
      {R"({"target": "", "call": 5})", "/0/call: expected \"call\": a registered action"},
      {R"("Lamp")", "/0: expected {\"target\", \"call\", \"arg\"}, got string"},
  };
  World scratch;
  Object* root = scratch.CreateTemplate("Root");
  for (const Case& c : cases) {
    // Errors pile up in a context, so each row gets a new one; the matcher below then demands
    // exactly one error for this row.
    FieldContext context;
    context.file = "Panel.json";
    context.root = root;
    ActionList list;
    // The brackets turn the row's entry into a list of one, hence index 0 in the expected paths.
    ReadField(context, Json::parse(std::string("[") + c.entry + "]"), list, "");
    context.RunDeferred();
    EXPECT_THAT(context.errors, ElementsAre(StartsWith(std::string("Panel.json: ") + c.error))) << c.entry;
    EXPECT_TRUE(list.entries().empty()) << "a bad entry is dropped: " << c.entry;
  }
  FieldContext context;
  context.file = "Panel.json";
  ActionList list;
  // The path passed in here is put in front of the message, so a reader of the error can tell
  // which field held an object in place of an array.
  ReadField(context, Json::object(), list, "/onClick");
  EXPECT_THAT(context.errors, ElementsAre(HasSubstr("Panel.json: /onClick: expected an array")));
}

TEST_F(ActionsTest, ListsBuiltInCodeCheckTheirCallsAndRoundTrip) {
  Object* root = world.CreateObject("Root");
  Object* lamp = world.CreateObject("Lamp", &root->transform());
  lamp->AddComponent<Receiver>();
  std::vector<std::string> warnings;
  SetLogSink([&warnings](LogLevel level, const std::string& line) {
    if (level == LogLevel::Warning) warnings.push_back(line);
  });
  ActionList list;
  // Add checks the name and the argument's kind at once, returning false and logging a warning
  // where loading would collect an error. The later count of 2 shows that these three refused
  // calls left no entry behind.
  EXPECT_FALSE(list.Add(lamp, "ActionReceiver.Fly"));
  EXPECT_FALSE(list.Add(lamp, "ActionReceiver.SetCount", std::string("3")));
  EXPECT_FALSE(list.Add(lamp, "ActionReceiver.Ping", false));
  EXPECT_THAT(warnings, ElementsAre("ActionList::Add: unknown action \"ActionReceiver.Fly\"",
                                    "ActionList::Add: ActionReceiver.SetCount takes an int",
                                    "ActionList::Add: ActionReceiver.Ping takes no argument"));
  EXPECT_TRUE(list.Add(lamp, "ActionReceiver.SetCount", int32_t{4}));
  EXPECT_TRUE(list.Add(lamp, "Object.SetActive", false));
  ASSERT_EQ(list.entries().size(), 2u);

  FieldContext context;
  context.file = "Copy";
  // Targets are written as names below this root and looked up under it again, so writing and
  // reading need the same one.
  context.root = root;
  Json written = WriteField(context, list);
  // Compared as parsed values, so spacing in the text doesn't matter.
  EXPECT_EQ(written, Json::parse(R"([{"target": "Lamp", "call": "ActionReceiver.SetCount", "arg": 4},
                                     {"target": "Lamp", "call": "Object.SetActive", "arg": false}])"));
  ActionList copy;
  ReadField(context, written, copy, "");
  context.RunDeferred();
  EXPECT_TRUE(context.errors.empty());
  // Invoking the copy shows that its targets were found again: the original Lamp gets count 4 and
  // is switched off.
  copy.Invoke();
  EXPECT_EQ(lamp->GetComponent<Receiver>()->count, 4);
  EXPECT_FALSE(lamp->activeSelf());
}

TEST_F(ActionsTest, HandlersCanBeRemovedEvenWhileTheListRuns) {
  ActionList list;
  int first = 0, second = 0;
  int secondId = 0;
  list.AddListener([&] {
    ++first;
    // `secondId` is captured by reference because this handler is added before the id exists. It
    // runs before the second handler, so the removal happens while that one is still due in the
    // same Invoke.
    list.RemoveListener(secondId);
  });
  secondId = list.AddListener([&] { ++second; });
  // An empty handler isn't stored and gets 0 instead of an id, so the count stays at 2.
  EXPECT_EQ(list.AddListener(nullptr), 0);
  EXPECT_EQ(list.ListenerCount(), 2);
  list.Invoke();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1) << "a removal counts from the next Invoke";
  // The first handler removes the same id once more here, which must do no harm to a list that no
  // longer has it.
  list.Invoke();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  list.RemoveAllListeners();
  list.Invoke();
  EXPECT_EQ(first, 2);
}

TEST_F(ActionsTest, ObjectCallsAreRegisteredByNameAndFirstRegistrationWins) {
  // SetUp doesn't register this name, so it has to be available without any help from the test.
  const ActionBinding* setActive = Actions::Find("Object.SetActive");
  ASSERT_NE(setActive, nullptr);
  EXPECT_EQ(setActive->argKind, ActionArgKind::Bool);
  Actions::RegisterObjectCall<std::string>("ActionTest.Rename", [](Object& o, std::string name) { o.SetName(name); });
  // This repeat would set the name to "second"; the name "After" below shows that the earlier
  // function stayed bound.
  Actions::RegisterObjectCall<std::string>("ActionTest.Rename", [](Object& o, std::string) { o.SetName("second"); });
  Actions::RegisterObjectCall("ActionTest.Hide", [](Object& o) { o.SetActive(false); });
  Object* o = world.CreateObject("Before");
  ActionList list;
  EXPECT_TRUE(list.Add(o, "ActionTest.Rename", std::string("After")));
  EXPECT_TRUE(list.Add(o, "ActionTest.Hide"));
  // Both calls have an effect of their own, the new name and the inactive state, so either one
  // failing to run would show.
  list.Invoke();
  EXPECT_EQ(o->name(), "After");
  EXPECT_FALSE(o->activeSelf());
  EXPECT_EQ(Actions::Find("ActionTest.Missing"), nullptr);
}

}  // namespace
}  // namespace eng
