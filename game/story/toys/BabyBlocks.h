// The letter-block game: the balloon shows a word; the player drags letter blocks onto a row of stands;
// when the last stand is filled the word is compared letter by letter, in order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/story/toys/PlayPiece.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

namespace eng {
class AudioClip;
class Camera;
class TextMesh;
}  // namespace eng

namespace M::BabyBlocks {

/// The letters on the blocks.
enum class EBlockID : int32_t { A = 0, B = 1, D = 2, I = 3, K = 4, L = 5, M = 6, O = 7, Y = 8 };
ENG_ENUM_NAMES(EBlockID, A, B, D, I, K, L, M, O, Y)

class MiniGameManager;

/// A place in the row where one block sits.
class BlockStand : public eng::Component {
 public:
  eng::Ref<eng::Object> standPosition;  ///< E: where a block sits (this object when unset)
  int32_t standID = 0;                  ///< E: a name for people; the row's order is the manager's list
  bool isEmpty = true;

  eng::Transform& StandTransform();
  void Reflect(eng::Fields& f) override;
};

class Block : public PlayPiece {
 public:
  using EBlockState = EPieceState;
  /// The collider grows by this while the block is dragged, so it knocks its neighbours early.
  static constexpr float kDragColliderGrowth = 1.25f;

  eng::vec3 colliderScale{0.2f, 0.2f, 0.2f};  ///< E: the box collider's normal size
  EBlockID blockID = EBlockID::A;             ///< E: its letter
  eng::Ref<eng::BoxCollider> boxCollider;     ///< found on the object when unset
  eng::Ref<BlockStand> currentBlockStand;     ///< the stand it sits on (or flies to)

  EBlockID GetBlockID() const { return blockID; }
  /// Sets the box collider to colliderScale times `factor`.
  void SetColliderScale(float factor = 1);

  void Reflect(eng::Fields& f) override;

 protected:
  void OnDraggedContact(const eng::Contact& contact) override;
};

class DragManager : public PieceDragManager {
 public:
  /// True while the settings panel is open: touches are ignored (cleared before every level).
  static bool pause;

  eng::LayerMask blockLayer = eng::LayerMask::All();   ///< E
  eng::LayerMask standLayer = eng::LayerMask::All();   ///< E
  eng::LayerMask groundLayer = eng::LayerMask::All();  ///< E
  eng::Ref<MiniGameManager> miniGameManager;           ///< E
  eng::Ref<Block> currentBlock;

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void PhysicsStep() override;
  void OnDestroy() override;

 protected:
  bool Paused() const override { return pause; }
  void Pick(eng::vec2 at) override;
  void Release(eng::vec2 at) override;

 private:
  int settingsOpenedId_ = 0;
  int settingsClosedId_ = 0;
};

/// A word: the characters the balloon shows and the letter wanted on each stand, in order.
struct Letter {
  std::vector<std::string> letterChar;
  std::vector<EBlockID> blockID;
  void Reflect(eng::Fields& f) {
    f("letterChar", letterChar);
    f("blockID", blockID);
  }
};

class MiniGameManager : public eng::Component {
 public:
  eng::Ref<DragManager> dragManager;          ///< E
  std::vector<eng::Ref<BlockStand>> blockStands;  ///< E: in word order
  eng::Ref<eng::TextMesh> txtBalloon;         ///< E: the word; its parent is the balloon
  std::vector<Letter> wantedNames;            ///< E
  int32_t wantedNameIndex = -1;               ///< -1 before the game or with no words
  std::vector<EBlockID> selectedBlockIDs;     ///< the letter last put on each stand
  bool finishedLevel = false;
  bool finishedLevelSuccessfully = false;
  float defaultBalloonScale = 1;
  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: the knock of two blocks

  /// Picks the word, shows it and lets the blocks be dragged.
  void StartGame();
  /// Full stands / stands (0 with no stands).
  float GetFillRate() const;
  /// A block with `newBlockID` went onto `blockStand`; decides the game when every stand is full.
  void SetBlockStand(BlockStand& blockStand, EBlockID newBlockID);
  /// A block left a stand (nothing to do: the stand's letter is overwritten when it is filled again).
  void ReleaseBlockStand(BlockStand& blockStand) { (void)blockStand; }
  bool CheckIfAreAllStandsFull() const;
  /// Every stand holds the wanted word's letter at its place (false with no word, or a word with fewer
  /// letters than stands).
  bool CheckIfAllLettersAreCorrect() const;
  /// The knock of two blocks, unless a sound is playing.
  void PlaySound();
  /// The wanted word (null before the game or with no words).
  const Letter* WantedName() const;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  eng::Transform* Balloon();
};

}  // namespace M::BabyBlocks
