// The two things poured into the baby bottle: the milk kettle (its spout along its forward axis, it
// pours tipped forward) and the formula tin (its opening at its top, it pours tipped back). Each turns
// its stream of particles on while its forward axis points within its pour angles of straight down.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

class FillMesh;

namespace S {

class PouringProp : public eng::Component {
 public:
  /// Share of the way to the finger (and of the turn) per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// Seconds a tilt for pouring or back takes.
  static constexpr float kTiltSeconds = 0.5f;

  /// Moves part of the way to `point` and turns part of the way to look along `lookAt`.
  void Move(eng::vec3 point, eng::vec3 lookAt);
  /// Stops its tweens and tips over to pour (the tilt about its own x axis), keeping its other angles.
  void AlignForPour();
  /// Stops its tweens and tips back upright.
  virtual void DoNotAlign();
  /// Ends a tilt under way where it is (the prop is about to be sent home).
  void StopTilt() { tiltSeconds_ = kTiltSeconds; }
  /// True while the stream is on.
  bool IsPouring() const;
  /// Degrees between the forward axis and straight down (0 for a zero-length axis).
  float AngleFromDown() const;

  void Update() override;

 protected:
  /// The stream object and the open angle range (exclusive), in degrees from straight down.
  virtual eng::Object* Stream() const = 0;
  virtual eng::vec2 PourAngles() const = 0;
  /// The tilt about the local x axis that pours.
  virtual float PourTilt() const = 0;

 private:
  void StartTilt(float degrees);

  float tiltFrom_ = 0;
  float tiltTo_ = 0;
  float tiltSeconds_ = kTiltSeconds;  // kTiltSeconds: no tilt under way
};

class MilkBottle : public PouringProp {
 public:
  static constexpr float kPourTilt = 90;

  eng::Ref<eng::Object> milkParticles;       ///< E: the milk stream
  eng::vec2 particleEnableMinMax{0, 90};     ///< E: degrees from straight down

  void Reflect(eng::Fields& f) override;

 protected:
  eng::Object* Stream() const override { return milkParticles.Get(); }
  eng::vec2 PourAngles() const override { return particleEnableMinMax; }
  float PourTilt() const override { return kPourTilt; }
};

class BabyFormula : public PouringProp {
 public:
  static constexpr float kPourTilt = -90;

  eng::Ref<eng::Object> formulaParticles;    ///< E: the powder stream
  eng::vec2 particleEnableMinMax{100, 180};  ///< E: degrees from straight down

  void DoNotAlign() override;
  void Reflect(eng::Fields& f) override;
  void Start() override;

 protected:
  eng::Object* Stream() const override { return formulaParticles.Get(); }
  eng::vec2 PourAngles() const override { return particleEnableMinMax; }
  float PourTilt() const override { return kPourTilt; }

 private:
  void StopStream();
};

/// On a stream: every frame its particles land on the fill mesh's object, the fill rises by increaseAmount.
class FillMilkBottleOnParticleHit : public eng::Component {
 public:
  eng::Ref<FillMesh> fillMesh;  ///< E
  float increaseAmount = 0.01f; ///< E

  void SetFillMesh(FillMesh* mesh);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnParticleHit(eng::Object& other) override;

 private:
  eng::Ref<eng::Object> fillObject_;
};

}  // namespace S
