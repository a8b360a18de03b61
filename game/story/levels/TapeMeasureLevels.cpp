#include "game/story/levels/TapeMeasureLevels.h"

#include <cmath>

#include "game/story/characters/Mom.h"
#include "game/story/instruments/Measure.h"
#include "game/story/levels/CheckupSteps.h"
#include "game/story/levels/StorySteps.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/input.h"
#include "platform/ui.h"

// ---- the shared routine ---------------------------------------------------------------------------

void TapeMeasureLevel::Show(const std::string& text) {
  if (eng::Text* label = Label(); label && label->text != text) label->text = text;
}

eng::Routine TapeMeasureLevel::MeasureUntilWon() {
  StorySteps::HandHint(true);
  bool hintShown = true;  // hidden once: hiding starts a fade, not to be restarted every frame
  float h = 0;            // the reading in cm; 0: none
  while (true) {
    const MeasureData reading = Measure::lastMeasuredData;
    const float along = std::abs(glm::dot(reading.dir, Axis()));
    const float cm = reading.length * 100;
    if (along > kReadingAlignment) {
      h = cm;
      Show(std::to_string(static_cast<int>(h)));  // the whole centimetres, cut towards zero
    }
    if (hintShown && along > kHintAlignment && cm > kHintLength) {
      StorySteps::HandHint(false);
      hintShown = false;
    }
    StorySteps::BarTo(Bar(h));
    const bool held = eng::Input::PointerHeld();
    if (Wins(h) && !held) break;
    if (h >= 1 && !held) {
      Show("ERR");
      h = 0;
    }
    co_await eng::Wait::NextFrame();
  }
  co_await Finish();
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, CloseOutSeconds(), true);
}

// ---- Level9: Mom's belly --------------------------------------------------------------------------

void Level9::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("bellyHeight", bellyHeight);
  f("bellyWidth", bellyWidth);
}

void Level9::Start() { StartRoutine(Run()); }

// Mom lies on her back on the couch, facing up: the belly is measured along her body, from her hips
// towards her head, which is her up axis (her forward points at the ceiling, across the flat tape).
eng::vec3 Level9::Axis() {
  Mom* mom = Mom::Instance.Get();
  return mom ? mom->transform().up() : eng::vec3(0);
}

eng::Text* Level9::Label() { return bellyHeight.Get(); }

eng::Routine Level9::Finish() {
  StorySteps::HideText();
  co_await eng::Wait::Seconds(0.5f);
}

eng::Routine Level9::Run() {
  StorySteps::OpenTshirt();
  CheckupSteps::EnableTransformSetter(*this, "TS2");
  InitLevel();
  LevelBegin();
  co_await eng::Wait::Seconds(0.35f);
  co_await MeasureUntilWon();
}

// ---- Level14: the newborn -------------------------------------------------------------------------

void Level14::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("babyHeight", babyHeight);
  f("measureBaby", measureBaby);
}

void Level14::Start() { StartRoutine(Run()); }

eng::vec3 Level14::Axis() {
  eng::Object* baby = measureBaby.Get();
  return baby ? baby->transform().up() : eng::vec3(0);
}

eng::Text* Level14::Label() { return babyHeight.Get(); }

eng::Routine Level14::Finish() {
  StorySteps::BarTo(1);
  co_await eng::Wait::Seconds(0.3f);
  if (eng::Transform* canvas = transform().FindChild("Canvas")) canvas->object().SetActive(false);
}

eng::Routine Level14::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.5f);
  co_await eng::Wait::Seconds(0.5f);
  LevelBegin();
  co_await eng::Wait::Seconds(0.1f);
  Measure::lastMeasuredData = MeasureData{};
  co_await MeasureUntilWon();
}
