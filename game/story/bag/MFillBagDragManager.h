// The hospital-bag game: the player drags items from the bed into the bag's empty places; an item fits a
// free place of its own kind. When the last place is filled the level is decided: won only if every
// packed item belongs in the bag. The manager owns touches and rules; the bag and the level camera show
// the result; the level script polls IsItCompleted and IsItCorrect.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/story/bag/MBagItem.h"
#include "game/story/newborn/StaticEvent.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

namespace eng {
class Animator;
class AudioClip;
class Camera;
class ParticleSystem;
}  // namespace eng

class MFillBagDragManager : public eng::Component {
 public:
  /// What the manager takes from the finger.
  enum class ESelectionState : int32_t { None = 0, Idle = 1, Dragging = 2 };
  ENG_ENUM_NAMES_IN_CLASS(ESelectionState, None, Idle, Dragging)

  /// How near (screen pixels, depth included) a place must be to the dragged item to take it.
  static constexpr float kPlaceReachPixels = 400;

  /// Raised once the last place is filled: true when every packed item belongs in the bag.
  static StaticEvent<bool> OnLevelIsDone;
  /// The level is decided (cleared before every level).
  static bool IsItCompleted;
  /// Every packed item belongs in the bag (cleared before every level).
  static bool IsItCorrect;
  /// True while the settings panel is open: touches are ignored.
  static bool pause;

  eng::LayerMask maskBagPlace = eng::LayerMask::All();  ///< E: kept for the content; places are found on screen
  int32_t totanNumberOfEmptyPlace = 0;         ///< E: how many places must be filled
  float itemDragDistance = 1;                  ///< E: world units in front of the camera a dragged item is held
  float dragSmoothness = 0.5f;                 ///< E: share (0..1) of the way to the finger per frame
  eng::vec3 placementOffset{0, 0.5f, 0};       ///< E: added to the finger's world point
  std::vector<eng::Ref<MBagItemPlace>> itemPlaces;  ///< E: in the order ties are settled
  eng::Ref<eng::ParticleSystem> confetti1;     ///< E: played on a win
  eng::Ref<eng::ParticleSystem> confetti2;     ///< E: played on a win
  std::shared_ptr<eng::AudioClip> audioClip;   ///< E: the drop sound

  std::vector<eng::Ref<MBagItem>> itemsInBag;  ///< items dropped into places, in drop order
  eng::Ref<MBagItem> currentBagItem;           ///< the dragged item
  eng::Ref<MBagItemPlace> currentBagItemPlaceHover;  ///< the highlighted place
  eng::Ref<eng::Camera> mainCamera;
  ESelectionState selectionState = ESelectionState::None;
  int32_t numberOfRemainingItems = 0;          ///< places still empty

  /// Picks the item under the touch, if any, and starts dragging it.
  void SelectItem();
  /// Moves the dragged item towards the finger and highlights the place it is over.
  void DragItem();
  /// Drops the dragged item into the place under it when that fits, else sends it home.
  void ReleaseItem();
  /// Highlights the place nearest the dragged item (true colour when it would take it).
  void CheckItemPlaceHover();
  /// The place of `places` whose screen point is nearest `screenPoint` (x, y and depth) and nearer than
  /// `maxDistThreshold`; the first of equally near ones; null when none is near enough.
  MBagItemPlace* GetClosestItemPlaceViaScreenCoord(const std::vector<eng::Ref<MBagItemPlace>>& places,
                                                   eng::vec3 screenPoint, float maxDistThreshold);
  /// Sends the dragged item home and hides the highlight.
  void SetItemBackToPosition();
  /// Decides the level: raises OnLevelIsDone, sets the result flags, plays the win effects.
  void CheckIfAllItemsAreCorrect();
  /// An item arrived in its place: one place fewer to fill.
  void OnSetIntoBag();
  /// A packed item was taken out: one place more to fill.
  void OnItemReclimbFromBag();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Camera* Camera();
  eng::vec3 ItemScreenPoint(const MBagItem& item);
  void ShowProgress();
  void ReportContentProblems();
  int intoBagId_ = 0;
  int outOfBagId_ = 0;
  int settingsOpenedId_ = 0;
  int settingsClosedId_ = 0;
};

/// The bag's model: plays "Win" or "Lose" when the level is decided.
class MBag : public eng::Component {
 public:
  eng::Ref<eng::Animator> anim;  ///< E: the bag's animation controller (triggers "Win", "Lose")

  /// Sets the trigger "Win" or "Lose".
  void OnLevelIsDone(bool areAllItemsCorrect);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDestroy() override;

 private:
  int listenerId_ = 0;
};

/// The level camera: starts at its start pose and, on a win, moves to its win pose over 0.5 s.
class MFillBagCamera : public eng::Component {
 public:
  /// Seconds of the move to the win pose.
  static constexpr float kWinMoveSeconds = 0.5f;

  eng::vec3 startLocalPosition{0, 0, 0};  ///< E
  eng::vec3 startLocalRotation{0, 0, 0};  ///< E: Euler degrees
  eng::vec3 winLocalPosition{0, 0, 0};    ///< E
  eng::vec3 winLocalRotation{0, 0, 0};    ///< E: Euler degrees

  /// Moves to the win pose on a win; stays on a loss.
  void OnLevelIsDone(bool areAllItemsCorrect);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void OnDestroy() override;

 private:
  int listenerId_ = 0;
};
