/*
 * Ties the toy and block component types to their string names and gives playthrough scripts named
 * pickers that find a piece in the running level. Each picker asks the level's mini-game what is
 * wanted at the moment it is called, then searches the level's pieces for the first idle match. A
 * null result means there is no game, no current wish or no fitting piece.
 */
#include "game/story/toys/ToyRegistration.h"

#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/story/toys/BabyBlocks.h"
#include "game/story/toys/BabyToy.h"
#include "game/story/toys/LevelBabyPlay.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Object.h"
#include "platform/text_mesh.h"

namespace {

using M::EPieceState;

template <class Game>
Game* GameOf(LevelBase* level) {
  // A null level gives a null game, so a picker that has checked its game may use `level` without
  // a second test.
  return level ? level->object().GetComponentInChildren<Game>() : nullptr;
}

// The first lying toy whose kind is (or is not) the one the balloon shows.
eng::Object* PickToy(LevelBase* level, bool wanted) {
  auto* game = GameOf<M::BabyToy::MiniGameManager>(level);
  M::BabyToy::EToyID id{};
  if (!game || !game->WantedToy(id)) return nullptr;
  std::vector<M::BabyToy::Toy*> toys;
  level->object().GetComponentsInChildren(toys);
  for (M::BabyToy::Toy* toy : toys)
    if (toy->state == EPieceState::Idle && (toy->GetToyID() == id) == wanted) return &toy->object();
  return nullptr;
}

// A lying block with (or without) the letter the word wants on stand `stand`.
eng::Object* PickBlock(LevelBase* level, size_t stand, bool wanted) {
  auto* game = GameOf<M::BabyBlocks::MiniGameManager>(level);
  const M::BabyBlocks::Letter* word = game ? game->WantedName() : nullptr;
  // A three-letter word has stands 0 to 2, so stand 3 gives null for both the right and the wrong
  // pick.
  if (!word || stand >= word->blockID.size()) return nullptr;
  std::vector<M::BabyBlocks::Block*> blocks;
  level->object().GetComponentsInChildren(blocks);
  for (M::BabyBlocks::Block* block : blocks)
    if (block->state == EPieceState::Idle && (block->GetBlockID() == word->blockID[stand]) == wanted)
      return &block->object();
  return nullptr;
}

}  // namespace

void RegisterToyComponents() {
  // Later calls return at once, so pickers and the reset step are added a single time.
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<eng::TextMesh>("TextMesh");
  eng::ComponentTypes::Register<M::BabyToy::Toy>("M.BabyToy.Toy");
  eng::ComponentTypes::Register<M::BabyToy::Baby>("M.BabyToy.Baby");
  eng::ComponentTypes::Register<M::BabyToy::DragManager>("M.BabyToy.DragManager");
  eng::ComponentTypes::Register<M::BabyToy::MiniGameManager>("M.BabyToy.MiniGameManager");
  eng::ComponentTypes::Register<M::BabyBlocks::Block>("M.BabyBlocks.Block");
  eng::ComponentTypes::Register<M::BabyBlocks::BlockStand>("M.BabyBlocks.BlockStand");
  eng::ComponentTypes::Register<M::BabyBlocks::DragManager>("M.BabyBlocks.DragManager");
  eng::ComponentTypes::Register<M::BabyBlocks::MiniGameManager>("M.BabyBlocks.MiniGameManager");
  eng::ComponentTypes::Register<LevelBabyToy>("LevelBabyToy");
  eng::ComponentTypes::Register<LevelBabyBlock>("LevelBabyBlock");

  // The balloon's wish is drawn at random: scripts name the toy or the letters through these picks.
  PlaythroughRunner::AddTargetPicker("WantedToy", [](LevelBase* level) { return PickToy(level, true); });
  PlaythroughRunner::AddTargetPicker("WrongToy", [](LevelBase* level) { return PickToy(level, false); });
  for (size_t i = 0; i < 4; ++i) {
    // `i` is captured by value because the picker runs after this loop has ended.
    PlaythroughRunner::AddTargetPicker("BlockForStand" + std::to_string(i),
                                       [i](LevelBase* level) { return PickBlock(level, i, true); });
    PlaythroughRunner::AddTargetPicker("WrongBlockForStand" + std::to_string(i),
                                       [i](LevelBase* level) { return PickBlock(level, i, false); });
  }

  // `pause` is static, so a value left set by one level would otherwise carry over into the next.
  GameLoop::AddPerLevelResetStep([] { M::BabyBlocks::DragManager::pause = false; });
}
