#include "game/story/levels/GelLevels.h"

#include <algorithm>
#include <cmath>

#include "game/core/GameLoop.h"
#include "game/core/UIManager.h"
#include "game/story/LiquidParticle.h"
#include "game/story/levels/StorySteps.h"
#include "game/toolkit/Aligner.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/paint.h"
#include "platform/render.h"

namespace {

// Switches on the gel a template brings for a start without gel; true when there is gel now.
bool EnsureGel(const eng::Ref<eng::Object>& fallbackGel, const char* level) {
  if (LiquidParticle::Instance) return true;
  eng::Object* gel = fallbackGel.Get();
  if (!gel) return false;
  ENG_LOG_INFO("%s: no gel left in the scene; using the level's own", level);
  gel->SetActive(true);
  return static_cast<bool>(LiquidParticle::Instance);
}

}  // namespace

// ---- Level2: squeeze the bottle ---------------------------------------------------------------

void Level2::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("gelBottle", gelBottle);
}

void Level2::OnEnable() { InitLevel(); }

void Level2::Start() { StartRoutine(Run()); }

eng::Routine Level2::Run() {
  StorySteps::OpenTshirt();
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();
  co_await eng::Wait::Seconds(0.35f);
  StorySteps::HandHint(true);
  co_await eng::Wait::Seconds(1);
  StorySteps::HandHint(false);

  if (!LiquidParticle::Instance) {
    // Nothing to do without gel: a silent win with no result screen and no coins, at once.
    LevelEnd(true, false, false, true);
    KillLevel(true);
    co_return;
  }
  for (;;) {
    LiquidParticle* gel = LiquidParticle::Instance.Get();
    const float t = gel ? gel->totalRunTime : kPourSeconds;
    if (t >= kPourSeconds) break;
    StorySteps::BarTo(t / kPourSeconds);
    if (eng::SkinnedMeshRenderer* bottle = gelBottle.Get()) bottle->SetBlendShapeWeight(0, t / kPourSeconds * 100);
    co_await eng::Wait::NextFrame();
  }

  StorySteps::HideText();
  Aligner* aligner = Aligner::Instance.Get();
  if (aligner) aligner->isActive = false;
  StorySteps::BarAtOnce(1);
  co_await eng::Wait::Seconds(0.1f);
  if ((aligner = Aligner::Instance.Get())) {
    aligner->SetDisabled();
    eng::Transform* model = aligner->transform().ChildCount() > 0 ? aligner->transform().Child(0) : nullptr;
    if (eng::SkinnedMeshRenderer* skin = model ? model->object().GetComponent<eng::SkinnedMeshRenderer>() : nullptr)
      skin->SetEnabled(false);
  }
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 1, false);

  // The level stays for its gel; the next level brings its own room, so once it is up only the gel
  // (and the object holding it) is left of this one.
  co_await eng::Wait::NextFrame();
  for (int i = transform().ChildCount() - 1; i >= 0; --i) {
    eng::Object& child = transform().Child(i)->object();
    if (!child.GetComponentInChildren<LiquidParticle>(true)) child.SetActive(false);
  }
}

// ---- Level3: spread the gel -------------------------------------------------------------------

void Level3::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("fallbackGel", fallbackGel);
}

void Level3::OnEnable() {
  InitLevel();
  AddEvent(Events::EventName::TouchEnd, Bind(&Level3::StopSound, "StopSound"));
}

void Level3::Start() { StartRoutine(Run()); }

void Level3::StopSound(int32_t) { GameLoop::StopSound(); }

eng::Routine Level3::Run() {
  if (!EnsureGel(fallbackGel, "Level3")) {
    // Nothing to do without gel: a silent win with no result screen and no coins, at once.
    LevelEnd(true, false, false, true);
    KillLevel(true);
    co_return;
  }
  StorySteps::OpenTshirt();
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();

  for (;;) {
    LiquidParticle* gel = LiquidParticle::Instance.Get();
    PaintControl* probe = PaintControl::Instance.Get();
    const float painted = probe ? probe->totalRunTime : 0;
    // Gel gone from the scene mid-level counts as spread.
    const int32_t left = gel ? gel->particleLeft : 0;
    const bool spreading = gel && !gel->m_Particles.empty();
    if (painted >= kMinPaintSeconds && spreading && left <= LiquidParticle::kVisibleAlpha) break;
    if (painted >= kMinPaintSeconds && !gel) break;
    StorySteps::BarTo(gel ? gel->SpreadRatio() : 1);
    co_await eng::Wait::NextFrame();
  }
  StorySteps::HideText();
  StorySteps::BarTo(1);
  co_await eng::Wait::Seconds(0.35f);
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 1, true);
}

// ---- Level4: wipe the belly -------------------------------------------------------------------

bool Level4::IsClean(float blueRatio, float redRatio) { return blueRatio <= kBlueClean && redRatio <= kRedClean; }

float Level4::WipeRatio(float blueCount, float startCount) {
  if (!(startCount > 0)) return 1;
  const float ratio = 1 - blueCount / startCount;
  return std::isnan(ratio) ? 0.0f : std::clamp(ratio, 0.0f, 1.0f);
}

void Level4::Reflect(eng::Fields& f) {
  LevelBase::Reflect(f);
  f("fallbackGel", fallbackGel);
}

void Level4::Start() { StartRoutine(Run()); }

eng::Routine Level4::Run() {
  InitLevel();
  if (GameLoop* loop = GameLoop::Find()) bellyChannelCounter = loop->bellyChannelCounter;
  if (UIManager* ui = UIManager::Instance.Get()) ui->HideBabyRoomButton();
  if (!EnsureGel(fallbackGel, "Level4")) {
    // Nothing to do without gel: a silent win with no result screen and no coins, at once.
    LevelEnd(true, false, false, true);
    KillLevel(true);
    co_return;
  }
  // The fallback smears paint the belly layer, which may name itself the counter only now.
  if (GameLoop* loop = GameLoop::Find()) bellyChannelCounter = loop->bellyChannelCounter;
  StorySteps::OpenTshirt();
  co_await eng::Wait::Seconds(0.35f);
  LevelBegin();
  co_await eng::Wait::Seconds(0.35f);
  StorySteps::HandHint(true);
  co_await eng::Wait::Seconds(1);
  StorySteps::HandHint(false);

  auto counter = [this]() -> eng::ChannelCounter* {
    eng::Object* holder = bellyChannelCounter.Get();
    return holder ? holder->GetComponent<eng::ChannelCounter>() : nullptr;
  };
  if (!counter()) ENG_LOG_WARN("Level4: the sequencer names no belly paint counter; the belly counts as clean");
  const float startCount = counter() ? static_cast<float>(counter()->BlueCount()) : 0;
  for (eng::ChannelCounter* belly = counter(); belly && !IsClean(belly->BlueRatio(), belly->RedRatio()); belly = counter()) {
    StorySteps::BarTo(WipeRatio(static_cast<float>(belly->BlueCount()), startCount));
    co_await eng::Wait::NextFrame();
  }

  if (Aligner* aligner = Aligner::Instance.Get()) aligner->isActive = false;
  if (eng::Object* holder = bellyChannelCounter.Get())
    if (eng::Renderer* layer = holder->GetComponent<eng::Renderer>()) layer->SetEnabled(false);
  StorySteps::BarAtOnce(1);
  co_await eng::Wait::Seconds(0.1f);
  if (Aligner* aligner = Aligner::Instance.Get()) aligner->SetDisabled();
  StorySteps::HideText();
  co_await eng::Wait::NextFrame();
  LevelEnd(true, true, true, false);
  co_await StorySteps::CloseOut(*this, 1, true);
}
