/*
 * Loads JSON content files and compares the object trees and error strings that come back with
 * what the files should give. A test passes Content a path relative to the resource root, gets a
 * result holding a root object and a list of errors, then finds objects by path and reads their
 * components. The same file can become a template, which stays out of the scene, or live objects
 * in the world. The resource root and the log sink are shared by the whole process, so the fixture
 * class sets both before a test and undoes them afterwards. The closing tests run CheckAssets,
 * which goes through a whole folder and returns its problems as strings.
 */
#include "platform/engine/Content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/Actions.h"
#include "platform/engine/AssetCheck.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/render.h"
#include "support/ContentFixtureTypes.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using ::testing::HasSubstr;

const std::string kFixtures = std::string(CRADLE_FIXTURES_DIR) + "/content";

using test::Everything;
using test::Mood;
using test::Spinner;
using test::TextAsset;
using test::Typed;

// Compares axis by axis, so a failure names the axis that is off. The tolerance is absolute, which
// suits the small values used here.
void ExpectNear(vec3 actual, vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A quaternion and its negation are the same rotation, so the dot product of two equal unit
// rotations is 1 or -1 and the sign is dropped. The dot is the cosine of half the angle between
// them, so a tolerance of 1e-5 still accepts a difference of about half a degree.
void ExpectSameRotation(quat actual, quat expected) {
  EXPECT_NEAR(std::fabs(glm::dot(actual, expected)), 1.0f, 1e-5f);
}

// Gives a test a world, the fixture folder as resource root and a record of logged warnings. Tests
// that need generated files call TempRoot and move the root there themselves.
class ContentTest : public test::HeadlessWorld {
 protected:
  // The component types are registered before any file is read, because files refer to them by
  // name. The old root is read before it is replaced; the other way round, TearDown would put the
  // fixture folder back.
  void SetUp() override {
    test::RegisterContentFixtureTypes();
    savedRoot_ = Resources::Root();
    Resources::SetRoot(kFixtures);
    // The sink captures this fixture, so it must not outlive it; TearDown removes it. Lines below
    // Warning are dropped, so a test that searches the list also proves the message was at least a
    // warning.
    SetLogSink([this](LogLevel level, const std::string& line) {
      if (level >= LogLevel::Warning) logged.push_back(line);
    });
  }
  // The sink goes first because it points into this object. The root is moved away from the
  // temporary folder before that folder is deleted, and the deletion is skipped when no folder was
  // made.
  void TearDown() override {
    SetLogSink({});
    Resources::SetRoot(savedRoot_);
    if (!tempRoot_.empty()) std::filesystem::remove_all(tempRoot_);
  }

  // A fresh folder for generated content, removed after the test.
  std::string TempRoot() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. On
    // failure it returns null and the result is an empty string, which callers must check. Just
    // one path is remembered for removal, so call this once per test.
    char pattern[] = "/tmp/content-test-XXXXXX";
    tempRoot_ = mkdtemp(pattern) ? pattern : "";
    return tempRoot_;
  }

  // Lines in the order they were logged, without their level.
  std::vector<std::string> logged;

 private:
  // The root found at SetUp, put back by TearDown so that later tests in the same process are not
  // affected.
  std::string savedRoot_;
  // Stays empty unless TempRoot made a folder.
  std::string tempRoot_;
};

// Checks the loader's output before anything is copied: the hierarchy, transforms, plain values,
// nested structs, lists, references, assets and actions. The pointer assertions are fatal because
// the lines after them dereference the result.
TEST_F(ContentTest, TemplateHoldsEveryReflectedKindWithItsChildren) {
  ContentResult result = Content::LoadTemplateFile(world, "Prefabs/Everything");
  EXPECT_THAT(result.errors, ::testing::IsEmpty());
  Object* rig = result.root();
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(rig->isTemplate());
  EXPECT_EQ(rig->name(), "Rig");
  EXPECT_TRUE(world.Roots().empty()) << "templates are never in the scene";
  Object* arm = rig->Find("Arm");
  Object* hand = rig->Find("Arm/Hand");
  ASSERT_TRUE(arm && hand);
  EXPECT_TRUE(hand->isTemplate());
  EXPECT_FALSE(hand->activeSelf());
  ExpectNear(arm->transform().localPosition(), vec3(0, 1, 0));
  // The w part comes first, so this is a quarter turn around y: cosine and sine of 45 degrees are
  // both 0.7071.
  ExpectSameRotation(arm->transform().localRotation(), quat(0.70710678f, 0, 0.70710678f, 0));
  ExpectNear(arm->transform().localScale(), vec3(2, 2, 2));
  ExpectNear(hand->transform().localScale(), vec3(1, 2, 3));

  auto* e = rig->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->count, 7);
  EXPECT_FLOAT_EQ(e->speed, 2.5f);
  EXPECT_TRUE(e->flag);
  EXPECT_EQ(e->label, "hello");
  ExpectNear(e->offset, vec3(1, 2, 3));
  ExpectSameRotation(e->turn, EulerToQuat(vec3(0, 90, 0)));
  EXPECT_NEAR(e->tint.r, 1.0f, 1e-6f);
  EXPECT_NEAR(e->tint.g, 0.0f, 1e-6f);
  // Alpha is a byte scaled to the range 0 to 1: 128 / 255 is about 0.50196. The tight tolerance
  // tells that apart from a plain 0.5.
  EXPECT_NEAR(e->tint.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(e->mood, Mood::Angry);
  EXPECT_EQ(e->numbers, (std::vector<int32_t>{3, 1, 2}));
  // A struct inside the component is filled in by the same rules, including the object reference
  // it holds.
  EXPECT_FLOAT_EQ(e->tuning.gain, 0.5f);
  EXPECT_EQ(e->tuning.steps, 4);
  EXPECT_EQ(e->tuning.anchor.Get(), arm);
  // References name objects declared later in the file (forward references).
  EXPECT_EQ(e->target.Get(), hand);
  // A reference to a component type resolves to that component on the named object, here the very
  // instance that GetComponent returns.
  EXPECT_EQ(e->spinner.Get(), hand->GetComponent<Spinner>());
  ASSERT_EQ(e->path.size(), 3u);
  EXPECT_EQ(e->path[0].Get(), rig);
  EXPECT_EQ(e->path[1].Get(), arm);
  EXPECT_EQ(e->path[2].Get(), hand);
  ASSERT_TRUE(e->note);
  EXPECT_EQ(e->note->text, "hello from a text asset");
  EXPECT_EQ(e->note.path(), "Texts/Hello");
  ASSERT_EQ(e->onDone.entries().size(), 1u);
  EXPECT_EQ(e->onDone.entries()[0].target.Get(), hand);
  // The action is bound to its registered name at load time. Nothing is called yet, which is why
  // the speed below is still 4.
  EXPECT_EQ(e->onDone.entries()[0].binding->name, "ContentSpinner.SetSpeed");

  auto* handSpinner = hand->GetComponent<Spinner>();
  EXPECT_FALSE(handSpinner->Enabled());
  EXPECT_FLOAT_EQ(handSpinner->speed, 4.0f);
  EXPECT_EQ(handSpinner->created, 0) << "templates are never called back";
}

// Follows the step from template to live copy. Plain values must be equal, references inside the
// tree must lead to the copy's own objects, and assets must stay the same pointer.
TEST_F(ContentTest, InstantiatedTemplateKeepsValuesAndPointsAtItsOwnCopies) {
  Object* rig = Resources::LoadTemplate("Prefabs/Everything", world);
  ASSERT_NE(rig, nullptr);
  Object* copy = world.Instantiate(*rig);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->isTemplate());
  auto* e = copy->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->count, 7);
  EXPECT_EQ(e->label, "hello");
  EXPECT_EQ(e->mood, Mood::Angry);
  EXPECT_EQ(e->numbers, (std::vector<int32_t>{3, 1, 2}));
  EXPECT_FLOAT_EQ(e->tuning.gain, 0.5f);
  Object* hand = copy->Find("Arm/Hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(e->target.Get(), hand);
  EXPECT_EQ(e->spinner.Get(), hand->GetComponent<Spinner>());
  EXPECT_EQ(e->tuning.anchor.Get(), copy->Find("Arm"));
  ASSERT_EQ(e->path.size(), 3u);
  EXPECT_EQ(e->path[0].Get(), copy);
  EXPECT_EQ(e->note.get(), rig->GetComponent<Everything>()->note.get()) << "assets are shared, not copied";
  ASSERT_EQ(e->onDone.entries().size(), 1u);
  EXPECT_EQ(e->onDone.entries()[0].target.Get(), hand);

  // Runs the action stored in the file. The copy's hand goes from 4 to 9 while the template's hand
  // stays at 4, so the action's target was remapped along with the other references.
  e->onDone.Invoke();
  EXPECT_FLOAT_EQ(hand->GetComponent<Spinner>()->speed, 9.0f);
  EXPECT_FLOAT_EQ(rig->Find("Arm/Hand")->GetComponent<Spinner>()->speed, 4.0f) << "the template is untouched";
}

// Covers three levels of files: House holds an instance of Family, whose Mother is an instance of
// Mom. Overrides are applied from the inside out.
TEST_F(ContentTest, PrefabInstancesApplyOverridesAndNest) {
  ContentResult result = Content::LoadTemplateFile(world, "Prefabs/House");
  EXPECT_THAT(result.errors, ::testing::IsEmpty());
  Object* house = result.root();
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->name(), "House") << "a root without a name takes the file's";
  Object* family = house->Find("Family");
  Object* mother = house->Find("Family/Mother");
  Object* dad = house->Find("Family/Dad");
  ASSERT_TRUE(family && mother && dad);
  EXPECT_TRUE(mother->isTemplate());
  ExpectNear(mother->transform().localPosition(), vec3(1, 0, 0));
  ExpectNear(mother->Find("Hand")->transform().localPosition(), vec3(0, 2, 0));
  // The speed is set at each level: 2 in Mom itself, 5 through Family and 8 through House, and the
  // outermost value is the one that remains.
  EXPECT_FLOAT_EQ(mother->Find("Hand")->GetComponent<Spinner>()->speed, 8.0f) << "the outer override wins";
  EXPECT_FALSE(mother->Find("Bag")->activeSelf());
  EXPECT_NE(mother->Find("Baby"), nullptr) << "extra children of an instance";
  EXPECT_NE(mother->Find("Hand/Ring"), nullptr);
  // Overridden references are paths of the file that overrides (Family), remapped into the House copy.
  EXPECT_EQ(mother->GetComponent<Spinner>()->target.Get(), dad);
  EXPECT_EQ(family->GetComponent<Spinner>()->target.Get(), mother->Find("Hand/Ring"));

  // Read after House has been built in the same world, so an override written into the shared Mom
  // template instead of its copy would show up here.
  Object* mom = Resources::LoadTemplate("Prefabs/Mom", world);
  ASSERT_NE(mom, nullptr);
  EXPECT_FLOAT_EQ(mom->Find("Hand")->GetComponent<Spinner>()->speed, 2.0f) << "overrides never touch the prefab";
  EXPECT_TRUE(mom->Find("Bag")->activeSelf());
  EXPECT_EQ(mom->GetComponent<Spinner>()->target.Get(), mom->Find("Hand"));
}

// Here the root of the file is itself a prefab instance with overrides. The result must be a root
// of its own, with no parent left from the loading and with inherited references leading to its
// own children.
TEST_F(ContentTest, AFileMayBeAVariantOfAnotherPrefab) {
  ContentResult variant = Content::LoadTemplateFile(world, "Prefabs/MomVariant");
  EXPECT_THAT(variant.errors, ::testing::IsEmpty());
  Object* aunt = variant.root();
  ASSERT_NE(aunt, nullptr);
  EXPECT_TRUE(aunt->isTemplate());
  EXPECT_EQ(aunt->transform().parent(), nullptr);
  EXPECT_EQ(aunt->name(), "Aunt");
  ExpectNear(aunt->transform().localScale(), vec3(0.5f));
  EXPECT_FLOAT_EQ(aunt->Find("Hand")->GetComponent<Spinner>()->speed, 7.0f);
  EXPECT_EQ(aunt->GetComponent<Spinner>()->target.Get(), aunt->Find("Hand"));

  // The same file built as live objects. The template above does not count among the scene roots,
  // so exactly one root is expected.
  ContentResult live = Content::InstantiateFile(world, "Prefabs/MomVariant");
  ASSERT_NE(live.root(), nullptr);
  EXPECT_FALSE(live.root()->isTemplate());
  ASSERT_EQ(world.Roots().size(), 1u);
  EXPECT_EQ(world.Roots()[0], live.root());
  EXPECT_EQ(live.root()->GetComponent<Spinner>()->created, 1);
  // The component noted during its create callback whether its target was set. That holds only if
  // references are resolved before callbacks run.
  EXPECT_TRUE(live.root()->GetComponent<Spinner>()->targetReadyAtCreate);
}

// A cycle must end in an error and not in endless loading, and the siblings of the refused entry
// must survive.
TEST_F(ContentTest, PrefabCyclesAreErrorsAndTheRestLoads) {
  struct Case {
    const char* file;
    const char* error;
    // Path of an object that has to exist although the file holds a cycle.
    const char* kept;
  };
  // Loading CycleA opens CycleB, whose second child names CycleA again while that is still being
  // read. The error is placed at that entry in CycleB and the message lists the chain of open
  // files. The CycleB instance itself remains, with its Leaf.
  const Case cases[] = {
      {"Prefabs/CycleA",
       "Prefabs/CycleB.json: /children/1/prefab: prefab cycle: Prefabs/CycleA.json -> Prefabs/CycleB.json -> "
       "Prefabs/CycleA.json",
       "CycleB/Leaf"},
      {"Prefabs/Self", "Prefabs/Self.json: /children/1/prefab: prefab cycle: Prefabs/Self.json -> Prefabs/Self.json",
       "Kept"},
  };
  for (const Case& c : cases) {
    World fresh;  // nothing cached from another case
    ContentResult result = Content::LoadTemplateFile(fresh, c.file);
    EXPECT_THAT(result.errors, ::testing::Contains(c.error)) << c.file;
    ASSERT_NE(result.root(), nullptr) << c.file;
    EXPECT_NE(result.root()->Find(c.kept), nullptr) << c.file;
  }
}

// A chain without any cycle, which the cycle check cannot stop, must still end at the depth limit.
TEST_F(ContentTest, PrefabNestingDepthIsBounded) {
  std::string root = TempRoot();
  ASSERT_FALSE(root.empty());
  // Writes D0 to D39, each with one child that is an instance of the next file; D40 ends the
  // chain.
  for (int i = 0; i < 40; ++i)
    std::ofstream(root + "/D" + std::to_string(i) + ".json")
        << "{\"children\": [{\"prefab\": \"D" << i + 1 << "\"}]}";
  std::ofstream(root + "/D40.json") << "{}";
  Resources::SetRoot(root);
  ContentResult result = Content::LoadTemplateFile(world, "D0");
  ASSERT_NE(result.root(), nullptr);
  // The file name is written out while the limit is read from the constant. D0 to D15 are 16 open
  // files, so the name has to change along with kMaxPrefabDepth.
  std::string expected = "D15.json: /children/0/prefab: prefabs nested more than " +
                         std::to_string(Content::kMaxPrefabDepth) + " files deep";
  // Exactly one error: the files further out do not report the failure again.
  EXPECT_THAT(result.errors, ::testing::ElementsAre(expected));
  int depth = 0;
  // Walks down the first children and counts the steps. D15 is the last object built, 15 steps
  // below D0, hence the limit minus one.
  for (Object* o = result.root(); o->transform().ChildCount() > 0; o = &o->transform().Child(0)->object()) ++depth;
  EXPECT_EQ(depth, Content::kMaxPrefabDepth - 1);
}

// The limit counts all objects a file builds, its root and the contents of its prefab instances
// included.
TEST_F(ContentTest, FilesBuildAtMostTheObjectLimit) {
  std::string root = TempRoot();
  ASSERT_FALSE(root.empty());
  // Gives the text of a root with that many empty children; wide(3) gives {"children": [{}, {},
  // {}]}.
  auto wide = [](int children) {
    std::string text = "{\"children\": [";
    for (int i = 0; i < children; ++i) text += i ? ", {}" : "{}";
    return text + "]}";
  };
  const int limit = Content::kMaxObjectsPerFile;
  std::ofstream(root + "/Wide.json") << wide(limit);  // with its root, one object too many
  std::ofstream(root + "/Half.json") << wide(limit / 2);
  // Each Half has limit / 2 children plus its own root. If the limit were 1000, the outer root and
  // the first Half would make 502 objects and the second Half would make 1003, so it is refused as
  // a whole. Late comes after it and is skipped without an error of its own.
  std::ofstream(root + "/TwoHalves.json") << R"({"children": [{"prefab": "Half"}, {"prefab": "Half"}, {"name": "Late"}]})";
  Resources::SetRoot(root);
  const std::string over = ": more than " + std::to_string(limit) + " objects or " +
                           std::to_string(Content::kMaxComponentsPerFile) + " components in one file; the rest is skipped";

  ContentResult all = Content::LoadTemplateFile(world, "Wide");
  ASSERT_NE(all.root(), nullptr);
  // The root takes one place, so limit - 1 children fit. Indexes start at 0, so the first child
  // over the limit has index limit - 1, as the error says.
  EXPECT_EQ(all.root()->transform().ChildCount(), limit - 1);
  EXPECT_THAT(all.errors, ::testing::ElementsAre("Wide.json: /children/" + std::to_string(limit - 1) + over));

  ContentResult halves = Content::LoadTemplateFile(world, "TwoHalves");
  ASSERT_NE(halves.root(), nullptr);
  EXPECT_EQ(halves.root()->transform().ChildCount(), 1) << "prefab instances count with all their objects";
  EXPECT_THAT(halves.errors, ::testing::ElementsAre("TwoHalves.json: /children/1" + over));
}

// Pins the wording and the position of the messages. Several rows may share a file, which shows
// that loading goes on after an error and reports the later ones too.
TEST_F(ContentTest, BrokenFilesNameTheFileThePointerAndWhatWasExpected) {
  struct Case {
    const char* file;
    const char* message;
  };
  // Positions are JSON Pointers, where a slash inside a key is written ~1: Hand~1Ring is the
  // override key "Hand/Ring". Hand~1 is the key "Hand/", which leads to the same object as "Hand"
  // and so counts as a duplicate. The number rows lie just outside their types: 3000000000 is
  // above the int32 maximum of 2147483647, and 1e+39 is above the largest float, about 3.4e38.
  const Case cases[] = {
      {"Broken/WrongType", "Broken/WrongType.json: /children/1/components/0/speed: expected a number, got string"},
      {"Broken/UnknownType", "Broken/UnknownType.json: /components/0/type: unknown component type \"ContentSpiner\""},
      {"Broken/UnknownField", "Broken/UnknownField.json: /components/0/sped: unknown field \"sped\" of ContentSpinner"},
      {"Broken/UnknownKey",
       "Broken/UnknownKey.json: /chidren: unknown key \"chidren\" (expected name, active, transform, components, children)"},
      {"Broken/BadEnum",
       "Broken/BadEnum.json: /components/0/mood: unknown name \"Sad\", expected one of Calm, Happy, Angry"},
      {"Broken/BadPath", "Broken/BadPath.json: /components/0/target: no object at path \"Nobody\""},
      {"Broken/WrongRefType",
       "Broken/WrongRefType.json: /components/0/spinner: object \"Plain\" has no component of the referenced type"},
      {"Broken/MissingPrefab",
       "Broken/MissingPrefab.json: /children/0/prefab: cannot load template \"Prefabs/Nope\": no file \"Prefabs/Nope.json\""},
      {"Broken/MissingPrefab",
       "Broken/MissingPrefab.json: /children/1/prefab: cannot load template \"../secret\": resource path \"../secret\" "
       "is refused: it holds \"..\""},
      {"Broken/MissingPrefab", "Broken/MissingPrefab.json: /children/2/prefab: expected a prefab path, got number"},
      {"Broken/BadOverride", "Broken/BadOverride.json: /children/0/overrides/Foot: no object \"Foot\" in prefab \"Prefabs/Mom\""},
      {"Broken/BadOverride",
       "Broken/BadOverride.json: /children/0/overrides/Hand~1Ring/components/ContentSpinner: object \"Ring\" has no "
       "ContentSpinner component"},
      {"Broken/BadOverride",
       "Broken/BadOverride.json: /children/0/overrides/Hand/components/ContentSpiner: unknown component type \"ContentSpiner\""},
      {"Broken/BadOverride",
       "Broken/BadOverride.json: /children/0/overrides/Hand/components/ContentSpinner/sped: unknown field \"sped\" of "
       "ContentSpinner"},
      {"Broken/BadOverride",
       "Broken/BadOverride.json: /children/0/overrides/Hand~1: names the same object as an earlier override"},
      {"Broken/Syntax", "Broken/Syntax.json: invalid JSON: parse error at line 1, column 14: syntax error"},
      {"Broken/BigInt", "Broken/BigInt.json: /components/0/turns: number 3000000000 is out of the int32 range"},
      {"Broken/BigInt", "Broken/BigInt.json: /components/1/turns: number 18446744073709551615 is out of range"},
      {"Broken/HugeFloat", "Broken/HugeFloat.json: /components/0/speed: number 1e+39 is out of the float range"},
      {"Broken/BadTransform", "Broken/BadTransform.json: /transform/scale: expected a number or [x, y, z], got string"},
      {"Broken/BadTransform",
       "Broken/BadTransform.json: /transform/positon: unknown key \"positon\" (expected position, rotation, scale)"},
      {"Broken/BadTransform", "Broken/BadTransform.json: /transform/rotation: expected 4 numbers, got 2"},
      {"Broken/BadAction",
       "Broken/BadAction.json: /components/0/onDone/0/arg: ContentSpinner.SetSpeed takes a float, got string"},
      {"Broken/BadAction", "Broken/BadAction.json: /components/0/onDone/1/call: unknown action \"ContentSpinner.Fly\""},
      {"Broken/BadAction",
       "Broken/BadAction.json: /components/0/onDone/2/arg: ContentSpinner.SetTurns takes an int, got a float"},
      {"Broken/BadAction", "Broken/BadAction.json: /components/0/onDone/3/arg: ContentSpinner.Reset takes no argument"},
      {"Broken/BadAction", "Broken/BadAction.json: /components/0/onDone/5: expected \"target\""},
      {"Broken/BadAction", "Broken/BadAction.json: /components/0/onDone/6/delay: unknown key \"delay\""},
      {"Broken/TooDeep", "Broken/TooDeep.json: JSON nested deeper than 64 levels"},
      {"Broken/NotAnObject", "Broken/NotAnObject.json: /: expected an object, got array"},
      {"Broken/NestedTypo", "Broken/NestedTypo.json: /components/0/tuning/gian: unknown field \"gian\""},
      {"Broken/BadAsset", "Broken/BadAsset.json: /components/0/note: no asset \"Texts/Nope\" (.txt)"},
      {"Broken/BadAsset",
       "Broken/BadAsset.json: /components/1/note: resource path \"../secret\" is refused: it holds \"..\""},
      {"Broken/BadComponents", "Broken/BadComponents.json: /components/0/enabled: expected true or false, got string"},
      {"Broken/BadComponents", "Broken/BadComponents.json: /components/1: expected a component {\"type\": ...}, got string"},
      {"Broken/BadComponents", "Broken/BadComponents.json: /components/2: expected \"type\""},
      {"Broken/BadComponents", "Broken/BadComponents.json: /active: expected true or false, got number"},
      {"Broken/Nowhere", "Broken/Nowhere.json: no file \"Broken/Nowhere.json\""},
  };
  for (const Case& c : cases) {
    World fresh;
    ContentResult result = Content::LoadTemplateFile(fresh, c.file);
    bool found = false;
    // rfind with position 0 can match at the start alone, so this asks whether the error begins
    // with the message. That lets a row leave out the tail of a long message.
    for (const std::string& e : result.errors) found = found || e.rfind(c.message, 0) == 0;
    EXPECT_TRUE(found) << "expected: " << c.message << "\ngot:\n" << ::testing::PrintToString(result.errors);
  }
}

// An error costs the smallest part that holds it: a field keeps its default, an unknown component
// is left out, and whatever stands beside it still loads.
TEST_F(ContentTest, BadPartsAreSkippedGoodPartsKeptAndEveryErrorLogged) {
  ContentResult wrong = Content::LoadTemplateFile(world, "Broken/WrongType");
  ASSERT_NE(wrong.root(), nullptr);
  EXPECT_EQ(wrong.errors.size(), 1u);
  Object* b = wrong.root()->Find("B");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(wrong.root()->Find("A"), nullptr);
  auto* spinner = b->GetComponent<Spinner>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_FLOAT_EQ(spinner->speed, 1.0f) << "a bad value keeps the default";
  EXPECT_EQ(spinner->turns, 3) << "the good fields of the same component load";
  ASSERT_NE(b->GetComponent<Everything>(), nullptr);
  EXPECT_EQ(b->GetComponent<Everything>()->label, "kept");

  ContentResult unknown = Content::LoadTemplateFile(world, "Broken/UnknownType");
  ASSERT_NE(unknown.root(), nullptr);
  EXPECT_EQ(unknown.root()->ComponentCount(), 1) << "the unknown type is skipped, the next component is added";
  EXPECT_EQ(unknown.root()->GetComponent<Spinner>()->turns, 2);

  // Errors reach the caller in the result and also the log; both must carry the same text.
  for (const std::string& e : wrong.errors) EXPECT_THAT(logged, ::testing::Contains(e));
  for (const std::string& e : unknown.errors) EXPECT_THAT(logged, ::testing::Contains(e));
}

TEST_F(ContentTest, TheEntrysOwnKeysNeverReachTheFields) {
  // The keys "type" and "enabled" belong to the component entry itself. This component also
  // reflects a field called type: the entry's value picks the component and must not land in that
  // field, while size is an ordinary field and becomes 3. The last argument is the name used in
  // error messages.
  ContentResult result = Content::LoadTemplateText(
      world, R"({"components": [{"type": "ContentTyped", "enabled": false, "size": 3}]})", "Typed.json");
  ASSERT_NE(result.root(), nullptr);
  auto* typed = result.root()->GetComponent<Typed>();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->type, "default") << "the component's type name is not a field value";
  EXPECT_EQ(typed->size, 3);
  EXPECT_FALSE(typed->Enabled());
  EXPECT_THAT(result.errors, ::testing::ElementsAre("Typed.json: /components/0: ContentTyped reflects a field named "
                                                    "\"type\", which content cannot set: rename the field"));
}

// Walks one world through two scene loads to show what is replaced, what survives and when
// callbacks run.
TEST_F(ContentTest, ScenesLoadByBuildIndexAndReplaceTheOldScene) {
  Content::InstallSceneBuilder(world);
  // The position in this list is the index that LoadScene takes: 0 is Empty, 1 is Room and 2 is an
  // entry without a file.
  EXPECT_EQ(Content::BuildList(), (std::vector<std::string>{"Scenes/Empty", "Scenes/Room", "Scenes/Missing"}));
  Object* keeper = world.CreateObject("Keeper");
  keeper->KeepAcrossSceneLoads();
  Object* stale = world.CreateObject("Stale");
  // The reference tests false once its object is destroyed, whereas the raw pointer could not be
  // checked after the load.
  Ref<Object> staleRef = stale;

  world.LoadScene(1);
  EXPECT_EQ(world.FindPath("Camera"), nullptr) << "a scene load waits for the end of the frame";
  Step();
  EXPECT_EQ(world.SceneIndex(), 1);
  EXPECT_FALSE(staleRef) << "the old scene is destroyed";
  // The kept object comes first, followed by the two roots of the scene, Camera and Stage.
  ASSERT_EQ(world.Roots().size(), 3u);
  EXPECT_EQ(world.Roots()[0], keeper);
  Object* camera = world.FindPath("Camera");
  Object* hand = world.FindPath("Stage/Mom/Hand");
  ASSERT_TRUE(camera && hand);
  EXPECT_FALSE(camera->isTemplate());
  auto* spinner = camera->GetComponent<Spinner>();
  EXPECT_EQ(spinner->target.Get(), hand) << "scene paths start at the scene roots";
  EXPECT_EQ(spinner->created, 1);
  EXPECT_TRUE(spinner->targetReadyAtCreate) << "callbacks wait until the whole scene exists";
  // Fetched before the next load so that its address can be compared afterwards.
  Object* mom = Resources::LoadTemplate("Prefabs/Mom", world);
  ASSERT_NE(mom, nullptr);
  // The start callbacks are checked after one more frame, unlike the create callbacks, which had
  // already run in the frame of the load.
  Step();
  EXPECT_EQ(spinner->started, 1);
  EXPECT_EQ(hand->GetComponent<Spinner>()->started, 1);

  Ref<Object> cameraRef = camera;
  world.LoadScene(0);
  Step();
  EXPECT_EQ(world.SceneIndex(), 0);
  EXPECT_FALSE(cameraRef);
  // The Empty scene brings no roots of its own, so the kept object is all that is left.
  ASSERT_EQ(world.Roots().size(), 1u);
  EXPECT_EQ(world.Roots()[0], keeper);
  EXPECT_EQ(Resources::LoadTemplate("Prefabs/Mom", world), mom) << "templates are kept across scene loads";

  // LoadSceneNow does not wait for the end of the frame and tells by its return value whether the
  // load worked.
  EXPECT_FALSE(world.LoadSceneNow(2)) << "a listed scene whose file is missing";
  EXPECT_FALSE(world.LoadSceneNow(7)) << "an index past the build list";
  EXPECT_FALSE(world.LoadSceneNow(-1));
}

TEST_F(ContentTest, TheGameSceneIsBuildIndexOneOfTheRealBuildList) {
  // Uses the real assets instead of the fixtures; TearDown puts the earlier root back.
  Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
  std::vector<std::string> scenes = Content::BuildList();
  ASSERT_GE(scenes.size(), 2u);
  // Scenes are addressed by position, so inserting one ahead of the game scene would shift its
  // index and fail here.
  EXPECT_EQ(scenes[1], "Scenes/Game");
  Content::InstallSceneBuilder(world);
  EXPECT_TRUE(world.LoadSceneNow(0));
  EXPECT_TRUE(world.LoadSceneNow(1));
  EXPECT_EQ(world.SceneIndex(), 1);
}

// With a parent given, the new root hangs below it and is not a scene root, so the holder stays
// the one root in the world.
TEST_F(ContentTest, InstantiateFileBuildsLiveObjectsUnderAParent) {
  Object* holder = world.CreateObject("Holder");
  ContentResult result = Content::InstantiateFile(world, "Prefabs/Family", &holder->transform());
  EXPECT_THAT(result.errors, ::testing::IsEmpty());
  ASSERT_NE(result.root(), nullptr);
  EXPECT_EQ(&result.root()->transform().parent()->object(), holder);
  EXPECT_EQ(holder->Find("Family/Mother/Hand")->GetComponent<Spinner>()->speed, 5.0f);
  auto* spinner = holder->Find("Family")->GetComponent<Spinner>();
  EXPECT_EQ(spinner->target.Get(), holder->Find("Family/Mother/Hand/Ring"));
  EXPECT_EQ(spinner->created, 1);
  EXPECT_TRUE(spinner->targetReadyAtCreate);
  EXPECT_EQ(holder->Find("Family/Mother")->GetComponent<Spinner>()->created, 1);
  ASSERT_EQ(world.Roots().size(), 1u) << "no loading leftovers in the scene";

  // Live objects cannot be placed under a template. The call is refused with one error and a null
  // root.
  Object* mold = world.CreateTemplate("Mold");
  ContentResult refused = Content::InstantiateFile(world, "Prefabs/Mom", &mold->transform());
  EXPECT_EQ(refused.root(), nullptr);
  EXPECT_EQ(refused.errors.size(), 1u);
}

// The expected list is in order and is compared index by index, so the order of the problems is
// part of the contract. Entries are prefixes, which leaves the parser's own wording after "invalid
// JSON" open.
TEST_F(ContentTest, CheckAssetsListsEveryProblemOnceAndSkipsData) {
  std::vector<std::string> problems = CheckAssets(kFixtures + "/CheckRoot");
  const char* expected[] = {
      "Prefabs/Broken.json: /components/0/type: unknown component type \"NoSuchType\"",
      "Scenes/BuildList.json: /scenes/1: no file \"Scenes/Gone.json\"",
      "Scenes/BuildList.json: /scenes/2: expected a scene path, got number",
      "Scenes/Main.json: /objects/0/components/0/spede: unknown field \"spede\" of ContentSpinner",
      "Tidepool/Broken.json: invalid JSON",
      "Tidepool/Popup.json: /children/0/colour: unknown key \"colour\"",
  };
  // This has to be fatal: with more problems than expected, the loop below would read past the end
  // of the array.
  ASSERT_EQ(problems.size(), std::size(expected)) << ::testing::PrintToString(problems);
  for (size_t i = 0; i < problems.size(); ++i) EXPECT_THAT(problems[i], ::testing::StartsWith(expected[i]));
  // CheckAssets works on a folder of its own choosing, so it has to move the shared root and
  // restore it.
  EXPECT_EQ(Resources::Root(), kFixtures) << "the checker puts the resource root back";
  EXPECT_THAT(CheckAssets(kFixtures + "/NoSuchFolder"), ::testing::ElementsAre(HasSubstr("not a folder")));
}

TEST_F(ContentTest, CheckAssetsFlagsNumbersFarOutsideAnySensibleRange) {
  // The loader takes these as they are; only large integers outside transforms (masks, seeds) are meant.
  std::vector<std::string> problems = CheckAssets(kFixtures + "/CheckRanges");
  // Exactly these four lines may come back, in whatever order, so a range complaint about the mask
  // on top of its unknown key would fail the test. The scale of 1e+38 still fits in a float, which
  // is why the loader takes it and the checker has to point it out.
  EXPECT_THAT(problems, ::testing::UnorderedElementsAre(
                            ::testing::StartsWith("Levels/Huge.json: /components/0/speed: number 2500000000.0 is far outside"),
                            ::testing::StartsWith("Levels/Huge.json: /children/0/transform/position/1: number 5000000 is far"),
                            ::testing::StartsWith("Levels/Huge.json: /children/0/transform/scale: number 1e+38 is far outside"),
                            HasSubstr("/mask: unknown key")))
      << ::testing::PrintToString(problems);
}

TEST_F(ContentTest, CheckAssetsListsWhatResourceLoadersOnlyWarnAboutAndKeepsTheCallersLog) {
  // A recipe with bad parts still gives a mesh (the good parts); the checker must not pass it silently.
  RegisterRenderComponents();
  std::vector<std::string> seen;
  // Replaces the fixture's sink, so nothing more goes to its list during this test. The lambda
  // refers to the local vector.
  SetLogSink([&seen](LogLevel, const std::string& line) { seen.push_back(line); });
  std::vector<std::string> problems = CheckAssets(kFixtures + "/CheckRecipes");
  EXPECT_THAT(problems, ::testing::UnorderedElementsAre(HasSubstr("/parts/1/shape: unknown shape \"Spheer\""),
                                                        HasSubstr("/parts/2/color: colour \"blue\" is not in the palette")));
  // The checker collects loader warnings as problems, so it needs the log for itself while it
  // runs. This line reaches the vector only if the sink set above is active again.
  ENG_LOG_WARN("after the check");
  EXPECT_THAT(seen, ::testing::Contains("after the check")) << "the caller's log sink is back";
  // The vector is destroyed when the test body ends, before TearDown runs, so the sink that refers
  // to it is removed here.
  SetLogSink({});
}

}  // namespace
}  // namespace eng
