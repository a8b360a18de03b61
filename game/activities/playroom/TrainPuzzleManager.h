// The train puzzle: a shape sorter. Loose pieces of a toy train lie on the floor; each has a ghost slot
// on the train with the same name. The player drags a piece; the slot nearest the finger lights green
// when it is the piece's own and red when not. Releasing over the right slot snaps the piece in,
// anywhere else lets it fall. With every piece in, the train puffs, whistles and drives its route.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/physics.h"

namespace eng {
class AudioClip;
class Camera;
class MeshRenderer;
class ParticleSystem;
}  // namespace eng
class TutorialHandArrow;

namespace S {

class TrainPuzzleManager : public eng::Component {
 public:
  /// Screen pixels within which a piece is grabbed or a slot is lit.
  static constexpr float kReachPixels = 200;
  /// Screen height that inputOffset is given for.
  static constexpr float kReferenceHeight = 2688;
  /// Share of the way to the finger a held piece moves per second of frame time.
  static constexpr float kFollowRate = 4.5f;
  /// Seconds a piece takes to snap into its slot.
  static constexpr float kSnapSeconds = 0.5f;
  /// Share of the bar the placing fills; the drive fills kDriveShare more, the end the rest.
  static constexpr float kPlacingShare = 0.8f;
  static constexpr float kDriveShare = 0.15f;
  /// The train's speed along its route, units per second.
  static constexpr float kTrainSpeed = 4.4f;
  /// Share of the way the train turns toward its heading per physics step.
  static constexpr float kTurnRate = 0.3f;
  /// Seconds the tutorial hand takes from the first piece to its slot.
  static constexpr float kHintSeconds = 0.8f;
  /// Tints of a lit slot: the held piece's own, and any other.
  static constexpr eng::Color kRightSlotTint{0, 125, 0, 0.2f};
  static constexpr eng::Color kWrongSlotTint{125, 0, 0, 0.2f};

  // ---- set on the level (E) ----
  std::vector<eng::Ref<eng::Rigidbody>> piecesToPlace;     ///< E: the loose pieces
  std::vector<eng::Ref<eng::MeshRenderer>> expectedPieces; ///< E: the ghost slots; a piece fits the slot of its name
  std::vector<eng::Ref<eng::Object>> trainWaypoints;       ///< E: the route, driven in order
  eng::Ref<eng::Object> train;                             ///< E: a ClipPlayer on it plays while it drives
  eng::Ref<eng::ParticleSystem> smokeParticles;            ///< E
  eng::Ref<TutorialHandArrow> tutorialHand;                ///< E (optional): the level-flow hand when unset
  std::shared_ptr<eng::AudioClip> blockClick;              ///< E: a piece snapping in
  std::shared_ptr<eng::AudioClip> trainFissile;            ///< E: the whistle
  eng::vec3 inputOffset{0, 0, 0};                          ///< E: reference pixels added to the finger for the ray
  eng::vec3 placementOffset{0, 0, 0};                      ///< E: world units above the surface under the finger

  // ---- run time ----
  float completeRatio = 0;                  ///< 0..0.8 placing, to 0.95 driving, 1 at the end
  eng::Ref<eng::Rigidbody> _currentPiece;   ///< the held piece
  eng::Ref<eng::MeshRenderer> _closestPlace;  ///< the lit slot
  eng::RoutineHandle _trainMoveRoutine;     ///< the drive, while it runs
  eng::vec3 _lastTrainPos{0, 0, 0};
  int _pieceCount = 0;                      ///< pieces at the start
  eng::Ref<eng::Camera> renderCamera;
  /// Both lists are empty: every piece is in.
  bool hasPlacedAllPieces() const { return piecesToPlace.empty() && expectedPieces.empty(); }
  /// True while the train drives its route.
  bool isDriving() const { return _trainMoveRoutine.IsRunning(); }

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void PhysicsStep() override;

 private:
  eng::Routine TutorialRoutine();
  eng::Routine TrainMoveRoutine();
  void TryToGrabClosestPiece();
  void MoveHeldPiece(eng::Rigidbody& piece);
  void TryToSelectClosestPiece();
  void ReleasePiece();
  void PlacePiece(eng::Rigidbody& piece, eng::MeshRenderer& slot);
  void UpdatePlacingRatio();
  eng::vec3 ScreenPoint(eng::vec3 world);
  TutorialHandArrow* Hand();

  std::vector<eng::RaycastHit> hits_;  // kept between frames: the drag ray runs every frame
};

}  // namespace S
