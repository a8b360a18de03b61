/*
 * Gives the content loader the string names of the game core's and touch toolkit's components,
 * plus three methods that can be triggered as actions. A local flag limits the work to the first
 * call; types go in first, then actions, and last the publisher suite is hooked up.
 */
#include "game/core/Registration.h"

#include "game/core/BackKey.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/levels/CutsceneLevel.h"
#include "game/core/levels/TapDotLevel.h"
#include "game/toolkit/MultiTouchHandler.h"
#include "game/toolkit/OnMouseDownParentCarrier.h"
#include "game/toolkit/OnScreenButton.h"
#include "game/toolkit/SimpleScreenClick.h"
#include "game/toolkit/TouchController.h"
#include "game/toolkit/TriggerCheck.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/publisher.h"

void RegisterCoreComponents() {
  static bool done = false;
  if (done) return;
  done = true;

  // The string is the lookup name and does not follow the class: after renaming a class, keep its
  // string, or content that uses the old name no longer finds the type.
  eng::ComponentTypes::Register<GameLoop>("GameLoop");
  eng::ComponentTypes::Register<TouchController>("TouchController");
  eng::ComponentTypes::Register<MultiTouchHandler>("MultiTouchHandler");
  eng::ComponentTypes::Register<SimpleScreenClick>("SimpleScreenClick");
  eng::ComponentTypes::Register<BackKeyHandler>("BackKeyHandler");
  eng::ComponentTypes::Register<TriggerCheck>("TriggerCheck");
  eng::ComponentTypes::Register<OnScreenButton>("OnScreenButton");
  eng::ComponentTypes::Register<OnMouseDownParentCarrier>("OnMouseDownParentCarrier");
  eng::ComponentTypes::Register<TapDotLevel>("TapDotLevel");
  eng::ComponentTypes::Register<CutsceneLevel>("CutsceneLevel");

  eng::Actions::Register("TapDotLevel.CountTap", &TapDotLevel::CountTap);
  eng::Actions::Register("LevelBase.PauseGame", &LevelBase::PauseGame);
  eng::Actions::Register("LevelBase.StartGame", &LevelBase::StartGame);

  // The publisher suite initialises on the first frame, after the game scene's sequencer listens.
  Marlin::Core::Register();
}
