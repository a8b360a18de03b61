/*
 * Makes the story components and a few of their methods available by name, and hooks their static
 * state into the per-level reset. One function calls the registration of each feature group, then
 * adds the types that have no group of their own, then the named actions. Everything happens on
 * the first call; later calls return at once.
 */
#include "game/story/StoryRegistration.h"

#include "game/core/GameLoop.h"
#include "game/story/ClinicRegistration.h"
#include "game/story/ConfettiControl.h"
#include "game/story/ExamRegistration.h"
#include "game/story/GelRegistration.h"
#include "game/story/bag/BagRegistration.h"
#include "game/story/burping/LevelBurping.h"
#include "game/story/gates/GateRegistration.h"
#include "game/story/birth/BirthRegistration.h"
#include "game/story/LevelPaint.h"
#include "game/story/LevelPregnancyTest.h"
#include "game/story/LiquidParticle.h"
#include "game/story/characters/BabyRegistration.h"
#include "game/story/instruments/CheckupInstruments.h"
#include "game/story/newborn/NewbornRegistration.h"
#include "game/story/toys/ToyRegistration.h"
#include "game/story/levels/LevelDriving.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/paint.h"

void RegisterStoryComponents() {
  // Besides saving work, the flag keeps a repeated call from adding the reset step at the end a
  // second time.
  static bool done = false;
  if (done) return;
  done = true;
  eng::RegisterPaintComponents();
  RegisterClinicComponents();
  RegisterGelComponents();
  RegisterExamComponents();
  RegisterBabyComponents();
  RegisterCheckupInstruments();
  RegisterNewbornComponents();
  RegisterBagComponents();
  RegisterBurpingComponents();
  RegisterGateComponents();
  RegisterDrivingComponents();
  RegisterBirthComponents();
  RegisterToyComponents();

  eng::ComponentTypes::Register<ConfettiControl>("ConfettiControl");
  eng::ComponentTypes::Register<LiquidParticle>("LiquidParticle");
  eng::ComponentTypes::Register<PaintControl>("PaintControl");
  eng::ComponentTypes::Register<LevelPaint>("LevelPaint");
  eng::ComponentTypes::Register<LevelPregnancyTest>("LevelPregnancyTest");
  eng::ComponentTypes::Register<PeeParticleControl>("PeeParticleControl");
  eng::ComponentTypes::Register<PregTestScalePingPong>("PregTestScalePingPong");

  // The text is the key under which the action is found, and it need not match the method:
  // "LevelPaint.SetColor" runs SetColorByPath. Renaming a method leaves its key valid, while
  // changing a key breaks whatever refers to it.
  eng::Actions::Register("ConfettiControl.Play", &ConfettiControl::Play);
  eng::Actions::Register("PaintControl.EnableHitScreen", &PaintControl::EnableHitScreen);
  eng::Actions::Register("LevelPaint.SetColor", &LevelPaint::SetColorByPath);
  eng::Actions::Register("LevelPaint.ClearPainting", &LevelPaint::ClearPainting);
  eng::Actions::Register("LevelPaint.Done", &LevelPaint::Done);

  // Statics survive a scene change. A PeeTime left at 5 s or more from the last run would
  // otherwise satisfy the pregnancy test's wetting loop immediately.
  GameLoop::AddPerLevelResetStep([] {
    ConfettiControl::Instance.Reset();
    LiquidParticle::Instance.Reset();
    PaintControl::Instance.Reset();
    PeeParticleControl::PeeTime = 0;
  });
}
