// Feeds arbitrary bytes to the content loader as a template file, with the test fixtures as the assets
// folder so that prefab instances, overrides, assets and actions find real files: loading, copying into
// the scene, invoking actions and destroying everything must never crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"

namespace {

using namespace eng;

// Component types with every kind of reflected field, under the names the fixture files use.
enum class Mood { Calm, Happy, Angry };
ENG_ENUM_NAMES(Mood, Calm, Happy, Angry)

struct TextAsset {
  std::string text;
};

struct Tuning {
  float gain = 1;
  int32_t steps = 0;
  Ref<Object> anchor;
  void Reflect(Fields& f) {
    f("gain", gain);
    f("steps", steps);
    f("anchor", anchor);
  }
};

class Spinner : public Component {
 public:
  float speed = 1;
  int32_t turns = 0;
  Ref<Object> target;
  void SetSpeed(float s) { speed = s; }
  void SetTurns(int t) { turns = t; }
  void Reset() { speed = 1, turns = 0; }
  void Reflect(Fields& f) override {
    f("speed", speed);
    f("turns", turns);
    f("target", target);
  }
};

class Everything : public Component {
 public:
  int32_t count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  vec3 offset{0, 0, 0};
  quat turn{1, 0, 0, 0};
  Color tint;
  Mood mood = Mood::Calm;
  std::vector<int32_t> numbers;
  Tuning tuning;
  Ref<Object> target;
  Ref<Spinner> spinner;
  std::vector<Ref<Object>> path;
  Asset<TextAsset> note;
  ActionList onDone;
  void Reflect(Fields& f) override {
    f("count", count);
    f("speed", speed);
    f("flag", flag);
    f("label", label);
    f("offset", offset);
    f("turn", turn);
    f("tint", tint);
    f("mood", mood);
    f("numbers", numbers);
    f("tuning", tuning);
    f("target", target);
    f("spinner", spinner);
    f("path", path);
    f("note", note);
    f("onDone", onDone);
  }
};

bool Setup() {
  SetLogSink([](LogLevel, const std::string&) {});
  ComponentTypes::Register<Spinner>("ContentSpinner");
  ComponentTypes::Register<Everything>("ContentEverything");
  Actions::Register("ContentSpinner.SetSpeed", &Spinner::SetSpeed);
  Actions::Register("ContentSpinner.SetTurns", &Spinner::SetTurns);
  Actions::Register("ContentSpinner.Reset", &Spinner::Reset);
  Resources::RegisterLoader<TextAsset>({".txt"}, [](const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return std::make_shared<TextAsset>(TextAsset{text.str()});
  });
  Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/tests/fixtures/content");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  const uint32_t entitiesBefore = detail::LiveEntityCount();
  {
    World world;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ContentResult result = Content::LoadTemplateText(world, text, "Fuzz.json");
    if (result.root() && !result.root()->isTemplate()) __builtin_trap();
    if (Object* original = result.root()) {
      Object* copy = world.Instantiate(*original);
      std::vector<Everything*> everything;
      copy->GetComponentsInChildren(everything, true);
      for (Everything* e : everything) e->onDone.Invoke();
      world.Frame(1.0f / 60.0f);
      world.Destroy(copy);
      world.Frame(1.0f / 60.0f);
    }
  }
  // The world took everything it made with it.
  if (detail::LiveEntityCount() != entitiesBefore) __builtin_trap();
  return 0;
}
