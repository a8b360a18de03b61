// Every panel the player can open, with the banner and the medium rectangle up the way the game puts
// them, on the phone shapes we support: no ad lies over a button of the open panel, and a finger put on
// each button presses that button (a touch that starts on an ad belongs to the ad).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/App.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/RatingRequester.h"
#include "game/core/SettingsController.h"
#include "game/core/UIManager.h"
#include "game/rewards/FakeUnlock.h"
#include "game/rewards/VIPScreen.h"
#include "platform/ad_mediation.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/foundation/ExtTask.h"
#include "support/HeadlessWorld.h"
#include "support/SimulatedAds.h"

namespace {

using Tidepool::MnAdvert;

class PanelsOverAdsTest : public eng::test::HeadlessWorld {
 protected:
  void SetUp() override {
    app::RegisterAllComponents();
    GameLoop::ResetStaticsForTests();
    LevelBase::IsLevelPlayable = false;
    eng::Prefs::DeleteAll();
    eng::SimMediationConfig config;
    config.initDelay = 0.05;
    config.defaults.loadDelay = 0.1;
    config.defaults.fillRate = 1;
    sim = cradle::test::InstallSimulatedAds(world, config);
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::Content::InstallSceneBuilder(world);
  }
  void TearDown() override {
    cradle::test::RemoveSimulatedAds([this] { Step(1); });
    GameLoop::ResetStaticsForTests();
    eng::Input::SetScreenSize(1242, 2688);
  }

  // The game scene with its first level playable, the ad network started and the banner on screen.
  LevelBase* BootWithBanner() {
    if (!booted) {
      world.Boot(1);
      Tidepool::ExtTask<>::Skip(MnAdvert::Init());
      sim->InitializeSdk("key");
      if (!StepUntil([] { return MnAdvert::initComplete(); }, 5)) return nullptr;
      booted = true;
    } else {
      GameLoop::ResetStaticsForTests();
      LevelBase::IsLevelPlayable = false;
      FakeUnlock::_lastShownAtLevel = -1;
      if (!world.LoadSceneNow(1)) return nullptr;
    }
    if (!StepUntil([] { return LevelBase::IsLevelPlayable; }, 10)) return nullptr;
    if (LevelBase::adPlacements.showBanner) LevelBase::adPlacements.showBanner();
    if (!StepUntil([this] { return sim->ScreenState().bannerVisible; }, 5)) return nullptr;
    return world.FindComponent<LevelBase>();
  }

  eng::AdScreenRects Ads() const {
    return eng::ComputeAdScreenRects(sim->ScreenState(), static_cast<float>(eng::Input::ScreenWidth()),
                                     static_cast<float>(eng::Input::ScreenHeight()));
  }

  // The buttons (and sliders) a finger can use under `rootName`, without full-screen backdrops.
  std::vector<eng::Selectable*> Controls(const std::string& rootName) {
    std::vector<eng::Selectable*> found, usable;
    eng::Object* root = rootName.find('/') == std::string::npos ? world.FindActive(rootName) : world.FindPath(rootName);
    if (!root) return usable;
    root->GetComponentsInChildren<eng::Selectable>(found);
    const float screenArea = static_cast<float>(eng::Input::ScreenWidth()) * eng::Input::ScreenHeight();
    for (eng::Selectable* control : found) {
      auto* rect = control->object().GetComponent<eng::RectTransform>();
      if (!rect || !control->object().activeInHierarchy() || !control->IsInteractable()) continue;
      eng::vec2 size = rect->ScreenRect().size();
      if (size.x * size.y > 0.8f * screenArea) continue;
      usable.push_back(control);
    }
    return usable;
  }

  static bool Overlap(const eng::UiRect& a, const eng::UiRect& b) {
    if (!(b.max.x > b.min.x) || !(b.max.y > b.min.y)) return false;
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  }

  // Puts a finger on the middle of `control` and takes it off beside the screen (so nothing is clicked): true
  // when the control was pressed.
  bool Presses(eng::Selectable& control) {
    eng::vec2 at;
    if (!eng::Ui::ScreenCenterOf(control.object(), at)) return false;
    pointer.Press(0, at);
    Step(1);
    const bool pressed = control.IsPressed();
    pointer.MoveTo(0, {-100, -100});  // off the screen: lifting there clicks nothing
    pointer.Release(0);
    Step(2);
    return pressed;
  }

  eng::SimMediation* sim = nullptr;
  bool booted = false;
};

// What a level's end shows: its result screen, then the medium rectangle.
void EndScreen(bool won) {
  UIManager* screen = UIManager::Instance.Get();
  if (won) screen->ShowSuccess(false, false);
  else screen->ShowFail();
  screen->ShowCrossPromo();
}

struct PanelCase {
  const char* name;
  std::vector<const char*> roots;                      // objects whose controls must be usable
  std::function<void(LevelBase& level)> open;          // opens the panel the way the game does
  float settle;                                        // seconds until every control is shown
};

TEST_F(PanelsOverAdsTest, NoAdCoversAButtonOfAnOpenPanelAndEveryButtonTakesItsFirstTouch) {
  const std::vector<PanelCase> panels = {
      {"success", {"SuccessPanel", "SettingsButton"},
       [](LevelBase&) { EndScreen(true); }, 0.6f},
      {"success after the claim", {"SuccessPanel"},
       [](LevelBase&) {
         EndScreen(true);
         UIManager::Instance.Get()->ShowNext();
       },
       0.6f},
      {"failure", {"FailPanel", "SettingsButton"}, [](LevelBase&) { EndScreen(false); }, 0.6f},
      // The panels below open over a result screen whose medium rectangle is still up.
      {"unlock", {"FakeUnlockScreen"},
       [](LevelBase&) {
         UIManager::Instance.Get()->ShowCrossPromo();
         FakeUnlock::ShowFakeUnlockScreen(FakeUnlockItem::PAINT_COLORS, nullptr, nullptr, true, true, nullptr, true);
       },
       2.6f},
      {"VIP", {"VIPScreen"},
       [](LevelBase&) {
         UIManager::Instance.Get()->ShowCrossPromo();
         VIPScreen::ShowVIPScreen("vip", "ROYAL TOYS", "GET IT", "1000", true, nullptr, nullptr);
       },
       2.6f},
      {"settings", {"SettingsPanel/Panel"},
       [this](LevelBase&) {
         UIManager::Instance.Get()->ShowCrossPromo();
         world.FindComponent<SettingsController>()->ShowPanel();
       },
       0.6f},
      {"rating", {"RatingPrompt"},
       [](LevelBase&) {
         UIManager::Instance.Get()->ShowCrossPromo();
         RatingRequester::Request();
       },
       0.6f},
  };
  const eng::vec2 phones[] = {{1080, 1920}, {1242, 2688}, {1080, 2520}};
  for (eng::vec2 phone : phones) {
    for (const PanelCase& panel : panels) {
      SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(static_cast<int>(phone.x)) + " x " +
                   std::to_string(static_cast<int>(phone.y)));
      eng::Input::SetScreenSize(static_cast<int>(phone.x), static_cast<int>(phone.y));
      eng::Prefs::DeleteAll();
      LevelBase* level = BootWithBanner();
      ASSERT_NE(level, nullptr);
      panel.open(*level);
      StepSeconds(panel.settle);
      const bool mrecUp = sim->ScreenState().mrecVisible;
      int checked = 0;
      for (const char* rootName : panel.roots) {
        for (eng::Selectable* control : Controls(rootName)) {
          SCOPED_TRACE(control->object().name());
          // A first touch hides the medium rectangle; put it back as it was for every button.
          if (mrecUp) UIManager::Instance.Get()->ShowCrossPromo();
          Step(1);
          const eng::UiRect rect = control->object().GetComponent<eng::RectTransform>()->ScreenRect();
          const eng::AdScreenRects ads = Ads();
          EXPECT_FALSE(Overlap(rect, ads.banner)) << "under the banner";
          EXPECT_FALSE(Overlap(rect, ads.mrec)) << "under the medium rectangle";
          EXPECT_TRUE(Presses(*control)) << "the first touch on its middle does not reach it";
          ++checked;
        }
      }
      EXPECT_GE(checked, 1) << "the panel shows its buttons";
    }
  }
}

}  // namespace
