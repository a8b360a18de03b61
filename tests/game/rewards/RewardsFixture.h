// Shared fixture of the rewards tests: the game-core fixture plus every component the shipped rewards
// content uses, the rewards statics put back, a rewarded-advertisement stand-in the test answers by
// hand, the analytics events the screens log, and small fixture levels to put behind the screens.
#pragma once
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/activities/ActivityRegistration.h"
#include "game/core/FlowRegistration.h"
#include "game/rewards/FakeUnlock.h"
#include "game/rewards/RewardsRegistration.h"
#include "game/rewards/UnlockableItem.h"
#include "game/rewards/VIPScreen.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/engine/Time.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {

class RewardsFixture : public CoreFixture {
 protected:
  /// One rewarded advertisement the game asked for, answered by the test.
  struct AdRequest {
    std::string src;
    std::function<void(bool)> onClose;
    std::function<void(bool)> onReward;
  };

  RewardsFixture() {
    eng::RegisterPhysicsComponents();
    eng::RegisterAnimationComponents();
    eng::RegisterParticleComponents();
    eng::RegisterRenderComponents();
    RegisterToolkitComponents();
    RegisterFlowComponents();
    RegisterRewardsComponents();  // also puts the gates back after the core fixture's reset
    ResetRewardsState();
    RewardsSdk::LogEvent = [this](const std::string& name) { events.push_back(name); };
    GameLoop::SetRewardedAdProvider([this](const std::string& src, std::function<void(bool)> onClose,
                                           std::function<void(bool)> onReward) {
      ads.push_back({src, std::move(onClose), std::move(onReward)});
    });
  }
  ~RewardsFixture() override {
    ResetRewardsState();
    RewardsSdk::LogEvent = nullptr;
    eng::Time::SetTimeScale(1);
  }

  static void ResetRewardsState() {
    FakeUnlock::s_instance.Reset();
    FakeUnlock::_lastShownAtLevel = -1;
    FakeUnlock::prefsName.clear();
    VIPScreen::s_instance.Reset();
    VIPScreen::SelfDisable = false;
    UnlockableItemController::Instance.Reset();
    UnlockableItem::CurrentTween = {};
  }

  /// Answers the oldest unanswered advertisement: the reward step with `result`, then the close step.
  void AnswerAd(bool result, bool close = true) {
    ASSERT_FALSE(ads.empty()) << "no advertisement was asked for";
    AdRequest ad = ads.front();
    ads.erase(ads.begin());
    if (ad.onReward) ad.onReward(result);
    if (close && ad.onClose) ad.onClose(result);
  }

  /// Loads the shipped game scene (resources from assets/) with every shipped level playable.
  void LoadGameScene() {
    RegisterStoryComponents();
    RegisterActivityComponents();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::Content::InstallSceneBuilder(world);
    ASSERT_TRUE(world.LoadSceneNow(1));
  }

  /// Path of a file in tests/fixtures/rewards.
  static std::string FixturePath(const std::string& file) {
    return std::string(CRADLE_FIXTURES_DIR) + "/rewards/" + file;
  }

  /// Builds the level template tests/fixtures/rewards/<name>.json in template space (a fresh copy each
  /// call, so a test may change its fields); null, with a test failure, when it does not load cleanly.
  LevelBase* FixtureLevel(const std::string& name) {
    std::ifstream in(FixturePath(name + ".json"));
    std::stringstream text;
    text << in.rdbuf();
    eng::ContentResult result = eng::Content::LoadTemplateText(world, text.str(), name + ".json");
    std::string errors;
    for (const std::string& e : result.errors) errors += e + "\n";
    EXPECT_TRUE(result.errors.empty()) << errors;
    LevelBase* level = result.root() ? result.root()->GetComponent<LevelBase>() : nullptr;
    EXPECT_NE(level, nullptr) << name << " has no level component";
    return level;
  }

  /// Makes the just loaded game scene's sequencer play `levels` instead of the shipped list (call
  /// before the first frame; a scene reload brings the shipped list back).
  static void PlayOnly(std::vector<LevelBase*> levels) {
    GameLoop* loop = GameLoop::Find();
    ASSERT_NE(loop, nullptr);
    loop->LevelList = std::move(levels);
    GameLoop::PlayableCount = static_cast<int32_t>(loop->LevelList.size());
  }

  /// Taps the centre of the active widget named `name`; false when there is none.
  bool TapWidget(const std::string& name) {
    eng::Object* widget = world.FindActive(name);
    auto* rect = widget ? widget->GetComponent<eng::RectTransform>() : nullptr;
    if (!rect) return false;
    pointer.Tap(0, rect->ScreenRect().center());
    Step(3);
    return true;
  }

  std::vector<AdRequest> ads;
  std::vector<std::string> events;
};

}  // namespace cradle::test
