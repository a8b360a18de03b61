// The thermometer step: the thermometer glides to the point of the scene under the held finger; held
// with its tip near the target it fills completeRatio (about 3.3 s), beeps and shows a wandering
// temperature. A hint image marks the target on screen until the step is done.
#pragma once
#include <memory>

#include "game/activities/checkup/CheckupAim.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace eng {
class AudioClip;
class Camera;
class Object;
class Text;
class VirtualCamera;
}  // namespace eng

namespace S {

/// The thermometer prop: its tip (compared with the target) and the readout on it.
class Thermometer : public eng::Component {
 public:
  eng::Ref<eng::Object> head;             ///< E
  eng::Ref<eng::Text> temperatureText;    ///< E
  void Reflect(eng::Fields& f) override;
};

class CheckTemperature : public eng::Component {
 public:
  /// Near when the on-screen distance times k is below kNearPixels.
  static constexpr float kNearPixels = 200;
  /// completeRatio gained per second held near.
  static constexpr float kFillRate = 0.3f;

  /// True while the settings panel is open: every temperature step stands still.
  static bool pause;

  eng::Ref<eng::VirtualCamera> virtualCamera;  ///< E
  eng::Ref<Thermometer> thermometer;           ///< E
  eng::Ref<eng::Object> thermometerTarget;     ///< E: the point under the baby's arm
  eng::Ref<eng::Object> hinter;                ///< E: a screen-space image (RectTransform under a canvas)
  std::shared_ptr<eng::AudioClip> bipBip;      ///< E
  eng::vec3 inputOffset{0, 0, 0};              ///< E: pixels at the 2688 reference height
  float completeRatio = 0;                     ///< only grows; 1 or more is done
  ReadoutWindow readout;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void PlaceHinter();
  eng::Ref<eng::Camera> camera_;
  SettingsPauseLink settings_{pause};
};

}  // namespace S
