// Component types with every kind of reflected field, under the names the content fixture files use
// ("ContentSpinner", "ContentEverything", "ContentTyped"), shared by the content loader's tests and its
// fuzz target. The "ContentSpinner.*" calls and a ".txt" asset loader come with them.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Actions.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Resources.h"

namespace eng::test {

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
  int created = 0;
  int started = 0;
  bool targetReadyAtCreate = false;
  void OnCreate() override {
    ++created;
    targetReadyAtCreate = target.Get() != nullptr;
  }
  void Start() override { ++started; }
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

// Reflects a field named like the entry's own key: content cannot reach it.
class Typed : public Component {
 public:
  std::string type = "default";
  int32_t size = 0;
  void Reflect(Fields& f) override {
    f("type", type);
    f("size", size);
  }
};

/// Registers the types above, their calls and the ".txt" loader (repeating it is harmless).
inline void RegisterContentFixtureTypes() {
  ComponentTypes::Register<Spinner>("ContentSpinner");
  ComponentTypes::Register<Everything>("ContentEverything");
  ComponentTypes::Register<Typed>("ContentTyped");
  Actions::Register("ContentSpinner.SetSpeed", &Spinner::SetSpeed);
  Actions::Register("ContentSpinner.SetTurns", &Spinner::SetTurns);
  Actions::Register("ContentSpinner.Reset", &Spinner::Reset);
  Resources::RegisterLoader<TextAsset>({".txt"}, [](const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return std::make_shared<TextAsset>(TextAsset{text.str()});
  });
}

}  // namespace eng::test
