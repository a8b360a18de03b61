// The toy game: a speech balloon over the baby shows the toy it wants; the player drags one of the toys
// lying around onto the baby, who takes it in both hands and laughs when it is the wanted one, or cries
// and throws it away when it is not. The first toy given decides the game.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/story/toys/PlayPiece.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/physics.h"

class IKControlMesh;
namespace eng {
class Animator;
class AudioClip;
class Camera;
class SkinnedMeshRenderer;
}  // namespace eng

namespace M::BabyToy {

/// The kinds of toy.
enum class EToyID : int32_t { A7 = 0, Ball = 1, Cube = 2, Plane = 3, RubberDuck = 4, Train = 5, Truck = 6, Ufo = 7 };
ENG_ENUM_NAMES(EToyID, A7, Ball, Cube, Plane, RubberDuck, Train, Truck, Ufo)

class MiniGameManager;

class Toy : public PlayPiece {
 public:
  using EToyState = EPieceState;
  EToyID blockID = EToyID::Ball;  ///< E: the toy's kind

  EToyID GetToyID() const { return blockID; }
  /// Thrown out of the baby's hands: forward to local z 0.1 over d / 2, up to (0, 0.2, 0) over d / 2,
  /// then free with a push of 20 up and 200 backwards.
  void Throw(float duration);

  void Reflect(eng::Fields& f) override;
};

class Baby : public eng::Component {
 public:
  /// Seconds the face takes to laugh or cry.
  static constexpr float kFaceSeconds = 0.5f;

  eng::Ref<eng::Object> handParent;              ///< E: where a given toy is held
  eng::Ref<eng::SkinnedMeshRenderer> faceSMR;    ///< E: blend shapes 0 laugh, 3 eyes shut, 4 frown, 5 cry
  bool isEmpty = true;                           ///< the hands are free
  eng::Ref<Toy> toyTransform;                    ///< the toy held
  eng::Ref<eng::Animator> anim;                  ///< E (optional): layers 1 laughing, 2 crying
  eng::Ref<IKControlMesh> ikControl;             ///< E (optional): the hands on the toy

  /// The hands close on `toy`.
  void GiveToy(Toy& toy);
  /// Laughs (true) or cries and throws the toy away (false).
  void PlayEndAnimation(bool finishedSuccessFully);
  /// The transform a given toy is parented to (this object when handParent is unset).
  eng::Transform& GetHandTransform();

  void Reflect(eng::Fields& f) override;

 private:
  eng::Routine CryLater();
  void TweenFace(int shape);
};

class DragManager : public PieceDragManager {
 public:
  eng::LayerMask toyLayer = eng::LayerMask::All();     ///< E
  eng::LayerMask babyLayer = eng::LayerMask::All();    ///< E
  eng::LayerMask groundLayer = eng::LayerMask::All();  ///< E
  eng::Ref<MiniGameManager> miniGameManager;           ///< E
  std::shared_ptr<eng::AudioClip> clickSound;          ///< E
  eng::Ref<Toy> currentToy;

  void Reflect(eng::Fields& f) override;
  void PhysicsStep() override;

 protected:
  void Pick(eng::vec2 at) override;
  void Release(eng::vec2 at) override;
};

/// One toy the baby may want and its picture in the balloon.
struct ToyStruct {
  EToyID toyID = EToyID::Ball;
  eng::Ref<eng::Object> toySprite;  ///< the picture shown in the balloon
  void Reflect(eng::Fields& f) {
    f("toyID", toyID);
    f("toySprite", toySprite);
  }
};

class MiniGameManager : public eng::Component {
 public:
  eng::Ref<DragManager> dragManager;        ///< E
  eng::Ref<Baby> currentBaby;               ///< E
  eng::Ref<eng::Object> srBalloon;          ///< E: the picture holder; its parent is the balloon
  std::vector<ToyStruct> toys;              ///< E: the toys the baby may want
  std::shared_ptr<eng::AudioClip> giggleSound;  ///< E
  std::shared_ptr<eng::AudioClip> sadSound;     ///< E
  int32_t wantedToyIndex = -1;              ///< index into toys; -1 before the game or with no toys
  EToyID selectedToyID = EToyID::A7;
  bool finishedLevel = false;
  bool finishedLevelSuccessfully = false;
  float defaultBalloonScale = 1;

  /// Picks the wanted toy, shows it in the balloon and lets the toys be dragged.
  void StartGame();
  /// 1 once the game is decided, else 0.
  float GetFillRate() const { return finishedLevel ? 1.0f : 0.0f; }
  /// The baby got a toy of kind `newToyID`: decides the game.
  void SetBlockStand(Baby& baby, EToyID newToyID);
  /// True when the toy given is the wanted one (false with no wanted toy).
  bool CheckIfToyIsCorrect() const;
  /// Writes the wanted toy's kind to `id`; false when no toy is wanted.
  bool WantedToy(EToyID& id) const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnDisable() override;

 private:
  eng::Transform* Balloon();
};

}  // namespace M::BabyToy
