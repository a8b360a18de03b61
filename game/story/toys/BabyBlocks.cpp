/*
 * Plays a spelling game in which lettered blocks are dragged onto a row of stands to form the word
 * in a balloon. Pick, PhysicsStep and Release carry one drag from grab to drop, and a block
 * released over a free stand is reported to the mini-game. That records the letter at the stand's
 * index and, once the row is full, stops the dragging and judges the word. Both sides share each
 * stand's isEmpty flag, which has to be up to date before the mini-game is told of a change.
 */
#include "game/story/toys/BabyBlocks.h"

#include <algorithm>

#include "game/core/GameLoop.h"
#include "game/core/GameRandom.h"
#include "game/core/SettingsController.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/text_mesh.h"
#include "platform/tween.h"

namespace M::BabyBlocks {

bool DragManager::pause = false;

// ---- stands and blocks ----

void BlockStand::Reflect(eng::Fields& f) {
  f("standPosition", standPosition);
  f("standID", standID);
}

// Blocks fly to standPosition if it is set, otherwise to the stand itself.
eng::Transform& BlockStand::StandTransform() {
  eng::Object* at = standPosition.Get();
  return at ? at->transform() : transform();
}

void Block::Reflect(eng::Fields& f) {
  PlayPiece::Reflect(f);
  f("colliderScale", colliderScale);
  f("blockID", blockID);
}

// Computes the size from colliderScale, not from the present size, so calls do not add up: factor
// 2 given twice still doubles it once, and factor 1 restores it. The collider is looked up on
// first use and then kept.
void Block::SetColliderScale(float factor) {
  if (!boxCollider) boxCollider = object().GetComponent<eng::BoxCollider>();
  if (eng::BoxCollider* box = boxCollider.Get()) box->size = colliderScale * factor;
}

void Block::OnDraggedContact(const eng::Contact& contact) {
  (void)contact;
  if (MiniGameManager* game = object().GetComponentInParent<MiniGameManager>()) game->PlaySound();
}

// ---- the drag manager ----

void DragManager::Reflect(eng::Fields& f) {
  PieceDragManager::Reflect(f);
  f("blockLayer", blockLayer);
  f("standLayer", standLayer);
  f("groundLayer", groundLayer);
  f("miniGameManager", miniGameManager);
}

void DragManager::Start() {
  // These handlers touch only the static flag and hold no `this`, but without removal in OnDestroy
  // they would pile up with every level.
  settingsOpenedId_ = SettingsController::SettingsOpened.Add([] { pause = true; });
  settingsClosedId_ = SettingsController::SettingsClosed.Add([] { pause = false; });
}

void DragManager::OnDestroy() {
  SettingsController::SettingsOpened.Remove(settingsOpenedId_);
  SettingsController::SettingsClosed.Remove(settingsClosedId_);
  // A panel open while the level goes away never reports its closing; the next level must not wait for it.
  pause = false;
}

void DragManager::Pick(eng::vec2 at) {
  eng::RaycastHit hit;
  Block* block = Under<Block>(at, blockLayer, hit);
  if (!block || !block->CanBeDragged()) return;
  // A block taken off a stand frees it first, so that the stand can take another block, or this
  // one again.
  if (BlockStand* stand = block->currentBlockStand.Get()) {
    stand->isEmpty = true;
    if (MiniGameManager* game = miniGameManager.Get()) game->ReleaseBlockStand(*stand);
  }
  block->currentBlockStand = nullptr;
  currentBlock = block;
  block->StartDrag();
  block->SetColliderScale(Block::kDragColliderGrowth);
  dragState = EDragState::Dragging;
  ForceEffect(hit.point);
}

// Moves the block only while one is held, towards the point where the finger's ray meets
// groundLayer.
void DragManager::PhysicsStep() {
  if (dragState != EDragState::Dragging) return;
  Block* block = currentBlock.Get();
  eng::Camera* camera = Camera();
  if (!block || !camera) return;
  eng::RaycastHit hit;
  // Off the floor the block waits where it is.
  if (eng::Physics::Raycast(camera->ScreenPointToRay(finger_), hit, kTouchRayLength, groundLayer))
    block->Drag(hit.point, minYPos, dragSmoothness);
}

void DragManager::Release(eng::vec2 at) {
  Block* block = currentBlock.Get();
  currentBlock = nullptr;
  // Goes before SetBlockStand, which may disable the drag manager; set afterwards, Idle would
  // overwrite the state that leaves behind.
  dragState = EDragState::Idle;
  if (!block) return;
  block->SetColliderScale(1);
  eng::RaycastHit hit;
  BlockStand* stand = Under<BlockStand>(at, standLayer, hit);
  // A miss and an occupied stand end alike: the block drops and belongs to no stand.
  if (!stand || !stand->isEmpty) {
    block->currentBlockStand = nullptr;
    block->Drop();
    return;
  }
  // Marked full before SetBlockStand is called, because its check of the whole row reads this
  // flag; otherwise the last block would not complete the row.
  stand->isEmpty = false;
  block->currentBlockStand = stand;
  eng::Transform& seat = stand->StandTransform();
  block->FlyInto(seat, eng::vec3(0, 0, 0), eng::quat(1, 0, 0, 0));
  // The last stand decides the game and leaves the drag state at None.
  if (MiniGameManager* game = miniGameManager.Get()) game->SetBlockStand(*stand, block->GetBlockID());
}

// ---- the mini-game ----

void MiniGameManager::Reflect(eng::Fields& f) {
  f("dragManager", dragManager);
  f("blockStands", blockStands);
  f("txtBalloon", txtBalloon);
  f("wantedNames", wantedNames);
  f("audioClip", audioClip);
}

// The balloon is the parent of the text, so scaling it takes the text along; null if no text is
// set.
eng::Transform* MiniGameManager::Balloon() {
  eng::TextMesh* text = txtBalloon.Get();
  return text ? text->transform().parent() : nullptr;
}

void MiniGameManager::OnCreate() {
  // The scale returned on closing is kept so that StartGame can open the balloon to it again.
  defaultBalloonScale = CloseBalloon(Balloon());
  for (size_t i = 0; i < wantedNames.size(); ++i)
    if (wantedNames[i].blockID.size() < blockStands.size())
      ENG_LOG_WARN("BabyBlocks.MiniGameManager \"%s\": wantedNames/%zu has %zu letters for %zu stands; it can never "
                   "be spelled",
                   object().name().c_str(), i, wantedNames[i].blockID.size(), blockStands.size());
}

// A is only a filler here; whether a stand holds a block is told by isEmpty, not by this list.
void MiniGameManager::OnEnable() { selectedBlockIDs.assign(blockStands.size(), EBlockID::A); }

void MiniGameManager::OnDisable() {
  if (DragManager* drag = dragManager.Get()) {
    drag->DisableDragManager();
    drag->SetEnabled(false);
  }
}

// Begins a round: allows dragging, frees the stands, then draws and shows a word. Letters recorded
// earlier may stay, since the word is judged only when the row is full again and each stand has
// then had its letter rewritten. finishedLevelSuccessfully is not cleared, so it counts only while
// finishedLevel is true.
void MiniGameManager::StartGame() {
  finishedLevel = false;
  if (DragManager* drag = dragManager.Get()) drag->EnableDragManager();
  for (eng::Ref<BlockStand>& stand : blockStands)
    if (stand) stand->isEmpty = true;
  wantedNameIndex = GameRandom::Index(static_cast<int32_t>(wantedNames.size()));
  // The balloon shows letterChar while the answer is checked against blockID, so both lists of a
  // word have to agree in the data.
  std::string word;
  if (const Letter* wanted = WantedName())
    for (const std::string& c : wanted->letterChar) word += c;
  else
    ENG_LOG_WARN("BabyBlocks.MiniGameManager \"%s\": no words to spell; the balloon stays empty", object().name().c_str());
  if (eng::TextMesh* text = txtBalloon.Get()) text->SetText(word);
  OpenBalloon(Balloon(), defaultBalloonScale);
}

const Letter* MiniGameManager::WantedName() const {
  // Covers the index left when there was no word to draw; callers have to expect null.
  if (wantedNameIndex < 0 || wantedNameIndex >= static_cast<int32_t>(wantedNames.size())) return nullptr;
  return &wantedNames[static_cast<size_t>(wantedNameIndex)];
}

// Three full stands out of four give 0.75. An unset entry counts as not full but still belongs to
// the total, and an empty row returns early to avoid dividing by zero.
float MiniGameManager::GetFillRate() const {
  if (blockStands.empty()) return 0;
  int full = 0;
  for (const eng::Ref<BlockStand>& stand : blockStands)
    if (stand && !stand->isEmpty) ++full;
  return static_cast<float>(full) / static_cast<float>(blockStands.size());
}

// An unset entry keeps the row from ever being full. An empty row would pass, but SetBlockStand
// returns before asking, as it finds no stand there.
bool MiniGameManager::CheckIfAreAllStandsFull() const {
  return std::all_of(blockStands.begin(), blockStands.end(),
                     [](const eng::Ref<BlockStand>& stand) { return stand && !stand->isEmpty; });
}

bool MiniGameManager::CheckIfAllLettersAreCorrect() const {
  const Letter* wanted = WantedName();
  // A word shorter than the row cannot be spelled on it: a wrong answer, never a read past its end.
  if (!wanted || wanted->blockID.size() < blockStands.size() || selectedBlockIDs.size() < blockStands.size())
    return false;
  for (size_t i = 0; i < blockStands.size(); ++i)
    if (selectedBlockIDs[i] != wanted->blockID[i]) return false;
  return true;
}

// The stand's place in blockStands decides which letter it holds: the third stand has index 2 and
// is compared with the wanted word's blockID[2]. The order of the list must therefore follow the
// reading order of the row.
void MiniGameManager::SetBlockStand(BlockStand& blockStand, EBlockID newBlockID) {
  const auto at = std::find_if(blockStands.begin(), blockStands.end(),
                               [&](const eng::Ref<BlockStand>& s) { return s.Get() == &blockStand; });
  if (at == blockStands.end()) {
    ENG_LOG_WARN("BabyBlocks.MiniGameManager \"%s\": stand \"%s\" is not in blockStands; its letter is not counted",
                 object().name().c_str(), blockStand.object().name().c_str());
    return;
  }
  const size_t index = static_cast<size_t>(at - blockStands.begin());
  // Needed when the row has grown since OnEnable sized the list; the write below would otherwise
  // go past its end.
  if (selectedBlockIDs.size() < blockStands.size()) selectedBlockIDs.resize(blockStands.size(), EBlockID::A);
  selectedBlockIDs[index] = newBlockID;
  if (!CheckIfAreAllStandsFull()) return;
  if (DragManager* drag = dragManager.Get()) drag->DisableDragManager();
  // A full row ends the round whether the word is right or wrong. The result is stored before
  // finishedLevel, so whoever sees the round finished also finds its result.
  finishedLevelSuccessfully = CheckIfAllLettersAreCorrect();
  finishedLevel = true;
}

void MiniGameManager::PlaySound() {
  // Dragged contacts can come in quick succession; while a sound is still playing, new ones are
  // dropped rather than layered over it.
  if (!audioClip || GameLoop::IsSoundPlaying()) return;
  // The random pitch between 0.8 and 0.9 keeps repeated knocks from sounding identical.
  GameLoop::PlaySound(audioClip, 0.5f, GameRandom::Range(0.8f, 0.9f), false);
}

}  // namespace M::BabyBlocks
