#include "game/story/gates/CutsceneGate.h"

#include "game/core/UIManager.h"
#include "platform/engine/Object.h"

eng::Routine CutsceneGate::HoldWhileVipOpen(LevelBase& gate) {
  gate.InitLevel();
  co_await eng::Wait::Seconds(kSettleSeconds);
  if (UIManager* ui = UIManager::Instance.Get()) ui->HideCrossPromo();
  if (LevelBase::adPlacements.hideBanner) LevelBase::adPlacements.hideBanner();
  // CanPassVIP keeps both advertisements hidden on every frame the screen stays up.
  while (!gate.CanPassVIP()) co_await eng::Wait::EndOfFrame();
  gate.KillLevel(true);
}

void LevelPregnancyCutscene::Start() { StartRoutine(CutsceneGate::HoldWhileVipOpen(*this)); }
