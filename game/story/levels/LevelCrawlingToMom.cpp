/*
 * Runs the crawl from the intro camera to the result. The routine starts the music, switches the
 * baby's crawler on, works out the goal point and the starting distance once, then turns the
 * remaining distance into a bar ratio every frame. BabyCrawler's static flags end the loop and
 * decide the result; the bar has no say in it.
 */
#include "game/story/levels/LevelCrawlingToMom.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/story/characters/BabyCrawler.h"
#include "game/story/levels/StorySteps.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

void LevelCrawlingToMom::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("baby", baby);
  f("audioClip", audioClip);
}

float LevelCrawlingToMom::BarRatio(float distance, float startDistance) {
  // A baby that starts on the goal has no way to go: the bar is full.
  if (!(startDistance > 0)) return 1;
  // Starting 10 away, a baby at 5 gets 0.5 x 1.1 = 0.55, and one at 0.9 gets 1.001, cut to 1.
  return std::clamp((1 - distance / startDistance) * 1.1f, 0.0f, 1.0f);
}

void LevelCrawlingToMom::Start() { StartRoutine(Run()); }

eng::Routine LevelCrawlingToMom::Run() {
  InitLevel();
  co_await eng::Wait::Seconds(0.5f);
  if (eng::Transform* intro = transform().FindChild("VCam-CrawlIntro"))
    if (auto* move = intro->object().GetComponent<eng::ClipPlayer>()) move->Play();
  if (audioClip) GameLoop::PlaySound(audioClip, 0.5f, 1, true);
  co_await eng::Wait::Seconds(1.5f);

  LevelBegin();
  eng::Object* crawling = baby.Get();
  if (BabyCrawler* crawler = crawling ? crawling->GetComponent<BabyCrawler>() : nullptr) crawler->SetEnabled(true);
  // The goal is the target's corner below and left of its pivot, where its box ends.
  eng::vec3 goal{0, 0, 0};
  if (eng::Transform* target = transform().FindChild(BabyCrawler::kTargetName)) {
    goal = target->position();
    if (auto* box = target->object().GetComponent<eng::BoxCollider>()) {
      // A 2 by 1 box on a target at (5, 3) puts the goal at (4, 2.5); z stays the target's.
      goal.x -= box->size.x * 0.5f;
      goal.y -= box->size.y * 0.5f;
    }
  } else {
    ENG_LOG_WARN("LevelCrawlingToMom \"%s\": no child \"%s\"; the bar measures to the level's origin",
                 object().name().c_str(), BabyCrawler::kTargetName);
  }
  const float startDistance = crawling ? glm::distance(goal, crawling->transform().position()) : 0;

  while (!BabyCrawler::isGameEnd) {
    // The handle is read anew each frame, so a baby that is gone empties the bar instead of
    // leaving a dangling pointer.
    eng::Object* now = baby.Get();
    StorySteps::BarTo(now ? BarRatio(glm::distance(goal, now->transform().position()), startDistance) : 0);
    co_await eng::Wait::NextFrame();
  }

  const bool isSuccess = BabyCrawler::isSuccess;
  co_await eng::Wait::Seconds(isSuccess ? 0.25f : 1.0f);
  GameLoop::StopSound();
  LevelEnd(isSuccess, true, true, false);
  co_await StorySteps::CloseOut(*this, 0, true);
}
