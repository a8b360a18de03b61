// Check-up and newborn measuring: the player pulls the tape along Mom's belly (Level9) or along the
// newborn (Level14). A reading is taken while the tape lies close to the measured axis; lifting the
// finger on a reading in the level's window wins, any other reading shows "ERR" and is forgotten.
#pragma once
#include <string>

#include "game/core/LevelBase.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class Text;
}

/// The routine both measuring levels share; each level gives its axis, bar, window and ending.
class TapeMeasureLevel : public LevelBase {
 public:
  /// A reading counts while |tape direction . axis| is above this (about 37 degrees either way).
  static constexpr float kReadingAlignment = 0.8f;
  /// The hand hint goes once the tape is within about 53 degrees and longer than 10 cm.
  static constexpr float kHintAlignment = 0.6f, kHintLength = 10;

 protected:
  /// The axis the tape must follow (unit, world); zero when it cannot be found.
  virtual eng::vec3 Axis() = 0;
  /// The bar for reading `h` (cm).
  virtual float Bar(float h) const = 0;
  /// True when a released reading `h` (cm) wins.
  virtual bool Wins(float h) const = 0;
  /// The label the reading is written into.
  virtual eng::Text* Label() = 0;
  /// What happens between a winning release and the result call.
  virtual eng::Routine Finish() = 0;
  /// Seconds between the result screen being left and the kill.
  virtual float CloseOutSeconds() const = 0;

  /// Watches the tape every frame until a winning release, then ends the level.
  eng::Routine MeasureUntilWon();

 private:
  void Show(const std::string& text);
};

class Level9 : public TapeMeasureLevel {
 public:
  eng::Ref<eng::Text> bellyHeight;  ///< E: shows the reading
  eng::Ref<eng::Text> bellyWidth;   ///< E: kept for the scene; the level does not write it

  void Reflect(eng::Fields& f) override;
  void Start() override;

 protected:
  eng::vec3 Axis() override;
  float Bar(float h) const override { return h > 25 && h < 40 ? 1.0f : 0.0f; }
  bool Wins(float h) const override { return h > 23 && h < 45; }
  eng::Text* Label() override;
  eng::Routine Finish() override;
  float CloseOutSeconds() const override { return 0; }

 private:
  eng::Routine Run();
};

class Level14 : public TapeMeasureLevel {
 public:
  eng::Ref<eng::Text> babyHeight;   ///< E: shows the reading
  eng::Ref<eng::Object> measureBaby;  ///< E: the newborn; the tape must follow its up axis

  void Reflect(eng::Fields& f) override;
  void Start() override;

 protected:
  eng::vec3 Axis() override;
  float Bar(float h) const override { return h / 60; }
  bool Wins(float h) const override { return h > 57 && h < 88; }
  eng::Text* Label() override;
  eng::Routine Finish() override;
  float CloseOutSeconds() const override { return 0.75f; }

 private:
  eng::Routine Run();
};
