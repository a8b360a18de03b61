#include "game/story/characters/BabyRegistration.h"

#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/story/characters/BabyCrawler.h"
#include "game/story/characters/BabyThrow.h"
#include "game/story/characters/PacifierSelect.h"
#include "game/story/characters/SlapControl.h"
#include "game/story/levels/Level12.h"
#include "game/story/levels/LevelCrawlingToMom.h"
#include "platform/animation.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Time.h"

void RegisterBabyComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  eng::ComponentTypes::Register<BabyThrow>("BabyThrow");
  eng::ComponentTypes::Register<SlapControl>("SlapControl");
  eng::ComponentTypes::Register<SlapHandAnim>("SlapHandAnim");
  eng::ComponentTypes::Register<BabyCrawler>("BabyCrawler");
  eng::ComponentTypes::Register<CrawlingObstacleControl>("CrawlingObstacleControl");
  eng::ComponentTypes::Register<PacifierSelect>("PacifierSelect");
  eng::ComponentTypes::Register<Level12>("Level12");
  eng::ComponentTypes::Register<LevelCrawlingToMom>("LevelCrawlingToMom");
  eng::StateBehaviours::Register<BabyCrawlState>("BabyCrawlState");
  eng::AnimationEvents::Register<SlapHandAnim>("Slap", &SlapHandAnim::Slap);

  // The crawl's playthrough starts its finger work when the crawl does (after the intro camera), not
  // at a playable flag a cutscene before it may have left on.
  PlaythroughRunner::AddCondition("CrawlerOn", [](LevelBase* level) {
    BabyCrawler* crawler = level ? level->object().GetComponentInChildren<BabyCrawler>() : nullptr;
    return crawler && crawler->IsActiveAndEnabled();
  });

  // The slap's playthrough taps whenever a touch would slap and the game runs (not under an
  // advertisement that pauses it); once the level is over its remaining taps pass at once instead of
  // running on into the next level.
  PlaythroughRunner::AddCondition("SlapReady", [](LevelBase* level) {
    if (!level || level->isKilled) return true;
    SlapControl* slap = level->object().GetComponentInChildren<SlapControl>();
    return !slap || (slap->IsReadyToSlap() && eng::Time::TimeScale() > 0);
  });

  GameLoop::AddPerLevelResetStep([] {
    SlapControl::CurrentSlapPoint = 0;
    BabyCrawler::isGameEnd = false;
    BabyCrawler::isSuccess = false;
  });
}
