// The footprint game of the newborn: the player drags the baby so that its soles dip into the paint tray
// and then touch the paper; the paper takes one print per dip until it carries enough, then the baby is
// sent back and the level script sees MBabyDragSelection::IsItCompleted.
#pragma once
#include <memory>
#include <vector>

#include "game/story/newborn/StaticEvent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/physics.h"

namespace eng {
class AudioClip;
class Camera;
class Renderer;
}  // namespace eng

/// The paper: counts prints, shows them by fading in its print colour, and announces the progress.
class MFeetPaper : public eng::Component {
 public:
  /// Raised once, at the print that completes the paper.
  static StaticEvent<> OnPaperPainted;
  /// Raised at every print with the paper's progress, 0..1.
  static StaticEvent<float> OnPaperPaintAmount;

  eng::Ref<eng::Object> paperMaterial;    ///< E: the prints: every renderer on it and below fades in "_Color"
  eng::Color paperFeetColor{0.2f, 0.45f, 0.9f, 1};  ///< E: the prints' colour (alpha is the progress)
  int32_t numberOfPaintsForPass = 3;      ///< E: prints needed; 0 or less: the first print completes it
  int32_t currentAmountOfPaints = 0;      ///< prints so far

  /// Adds one print: the colour's alpha and the announced amount are prints / needed, at most 1.
  void PaintFeetOnIt();
  /// Prints / needed, clamped to 0..1 (1 once complete when nothing is needed).
  float PaintedRatio() const;

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  void ShowPrints(float alpha);
  bool announcedPainted_ = false;
  std::vector<eng::Renderer*> prints_;  // scratch list of the prints' renderers
};

/// Marks the paint tray.
class MPaintComponent : public eng::Component {};

/// On the baby's soles (under the baby's body, with trigger colliders): dips and prints.
class MBabyFeet : public eng::Component {
 public:
  eng::Ref<eng::Object> leftFoot;             ///< E: paint shown on the left sole
  eng::Ref<eng::Object> rightFoot;            ///< E: paint shown on the right sole
  std::shared_ptr<eng::AudioClip> paintClip;  ///< E: the dip into the tray
  std::shared_ptr<eng::AudioClip> paperClip;  ///< E: a print on the paper
  bool hasPaintOntFeet = false;               ///< the soles carry paint

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnTrigger(const eng::TriggerHit& hit) override;

 private:
  void ShowSoles(bool shown);
};

/// On the baby: follows the finger inside the drag limits and snaps or returns when the paper is full.
class MBabyDrag : public eng::Component {
 public:
  eng::vec3 startPos{0, 0, 0};           ///< E: where the baby is put at wake-up and returns to
  eng::vec3 paintSnapPosition{0, 0, 0};  ///< E: where it jumps at the last print
  float minXPosValue = -1;               ///< E: world x limits of the drag
  float maxXPosValue = 1;                ///< E
  float minYPosValue = 0;                ///< E: lowest world y of the drag
  eng::Ref<eng::Object> transFlag;       ///< E: the object moved (this one when unset)
  bool isSnapingToPosition = false;      ///< a snap runs; drags wait for it

  /// Moves clamp(smoothness, 0, 1) of the way to `position`, its x kept in the limits and its y raised
  /// to the lowest allowed (nothing while a snap runs).
  void DragToPosition(eng::vec3 position, float smoothness);
  /// Stops a snap and every movement of the baby, and moves it back to startPos over 1 s.
  void SetBackToStartPosition();
  /// The last print: jumps to paintSnapPosition over 0.25 s; drags wait 0.5 s.
  void OnPaperPainted();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDestroy() override;

 private:
  eng::Transform& Moved() const;
  eng::Routine Snap();
  eng::RoutineHandle snapRoutine_;
  int listenerId_ = 0;
};

/// Grabs the baby under a touch that begins and carries it with the held touch.
class MBabyDragSelection : public eng::Component {
 public:
  enum class ESelectionState : int32_t { None = 0, Idle = 1, Dragging = 2 };
  ENG_ENUM_NAMES_IN_CLASS(ESelectionState, None, Idle, Dragging)

  /// The paper is full and the baby was sent back (cleared before every level).
  static bool IsItCompleted;
  /// True while the settings panel is open: touches are ignored.
  static bool pause;

  eng::LayerMask maskBaby;              ///< E: layers of the baby's colliders
  float itemDragDistance = 5;           ///< E: distance from the camera at which the baby is held
  float dragSmoothness = 0.5f;          ///< E: share of the way to the finger moved each frame, 0..1
  eng::Ref<MBabyDrag> currentBabyDrag;  ///< the grabbed baby
  eng::Ref<eng::Camera> mainCamera;     ///< taken when it wakes
  ESelectionState selectionState = ESelectionState::Idle;

  /// In Idle: grabs the baby hit by a ray from the pointer.
  void SelectBaby();
  /// In Dragging: moves the grabbed baby towards the pointer at itemDragDistance.
  void DragBaby();
  /// Stops dragging, sends the baby back and sets IsItCompleted.
  void ReleaseBabyForWin();
  /// The paper is full.
  void OnPaperPainted();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  int paperListener_ = 0;
  int settingsOpenedListener_ = 0;
  int settingsClosedListener_ = 0;
};

/// The level's reactions to the paper: the progress bar follows the prints; confetti at the end.
class MBabyDragLevelHandler : public eng::Component {
 public:
  eng::Ref<eng::Object> confetti1;  ///< E: particle effect played when the paper is full
  eng::Ref<eng::Object> confetti2;  ///< E: a second one

  /// Sets the progress bar's target ratio.
  void OnPaperPaintAmount(float amount);
  /// Plays both confetti bursts and the success haptic.
  void OnPaperPainted();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDestroy() override;

 private:
  int paintedListener_ = 0;
  int amountListener_ = 0;
};
