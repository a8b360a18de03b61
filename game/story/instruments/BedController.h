// The electric hospital bed: three on-screen controls, each with an up and a down half, tilt the back
// (blend shape 0), the foot end (blend shape 1) and lift the upper piece. Each control turns its big
// button green while its value is in its band; the bed is set up once all three are.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class Image;
class SkinnedMeshRenderer;
}  // namespace eng

class BedController : public eng::Component {
 public:
  /// Where the bed's upper piece sits in the scene.
  static constexpr const char* kUpperPiecePath = "Environment/ElectricHospitalBed/BedUpperPiece";
  /// Blend points per second of the tilt controls; share of `offset` per second of the lift.
  static constexpr float kTiltSpeed = 80, kLiftSpeed = 1.25f;

  /// True while all three controls are in their bands.
  static bool IsItCorrect;

  eng::Ref<eng::Object> root;                       ///< the bed's upper piece (found at start)
  eng::Ref<eng::SkinnedMeshRenderer> skinnedMesh;   ///< the upper piece's first child's mesh
  float defaultRootY = 0;                           ///< the lowest height of the upper piece
  float offset = 0.3f;                              ///< E: the height range above defaultRootY
  std::array<bool, 3> correct{false, false, false}; ///< per control: in its band
  std::vector<eng::Ref<eng::Image>> refImages;      ///< E: the three big buttons, in control order
  eng::Color bigButtonDefault{1, 1, 1, 1};          ///< the first big button's colour at start
  eng::Color bigButtonGreen{0.45f, 0.85f, 0.5f, 1}; ///< E
  eng::Color smallBtnGreen{0.35f, 0.75f, 0.4f, 1};  ///< E
  std::shared_ptr<eng::AudioClip> audioClip;        ///< E: motor sound
  eng::RoutineHandle activeCo;                      ///< the running control routine

  /// Back tilt (blend shape 0) up or down while held.
  void Control1Down(bool up);
  /// Foot tilt (blend shape 1) up or down while held.
  void Control2Down(bool up);
  /// Height of the upper piece up or down while held.
  void Control3Down(bool up);
  /// A control was let go: stops the motor.
  void ControlUp();
  /// Marks control `index` right or wrong for `val` (tilt weight, or the piece's height) and colours it.
  void CheckIfCorrect(int index, float val);

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Tilt(int shape, float direction);
  eng::Routine Lift(float direction);
  void StartControl(eng::Routine routine);
  void Colour(int index, bool right);
};
