// Gates in front of a VIP level: a short cutscene template that carries the level's VIP offer
// (isVIP and vipData on the gate itself). The sequencer opens the VIP screen over the gate; the gate
// stays exactly as long as the screen is open, then kills itself without a result: no coins, no
// result screen and no progress. Watching the advertisement leaves the reward waiting for the VIP
// level that follows; refusing skips it (the screen's skip loads the next level).
#pragma once
#include "game/core/LevelBase.h"
#include "platform/engine/Routine.h"

namespace CutsceneGate {

/// Seconds from the gate's init to its first look at the VIP screen.
inline constexpr float kSettleSeconds = 0.35f;

/// The gate's routine after whatever pose its scene sets first: init, settle, hide the medium
/// rectangle and the banner, wait until no VIP screen is open, kill the level (switched off).
eng::Routine HoldWhileVipOpen(LevelBase& gate);

}  // namespace CutsceneGate

/// The gate in front of the VIP gifts: Mom in the living room, surprised by the news.
class LevelPregnancyCutscene : public LevelBase {
 public:
  void Start() override;
};
