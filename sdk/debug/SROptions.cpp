/*
 * Builds the testers' debug console entries and carries out their presses. Start-up runs
 * CreateHandler, which makes the single container and lists its actions; each press looks the
 * container up again and calls one of its methods, which mostly pass the request on to the ad,
 * analytics or save code. The A/B test entries are kept in a separate id list, because a listener
 * rebuilds them whenever the analytics report new tests. Reset undoes all of this, so Create can
 * run again.
 */
#include "sdk/debug/SROptions.h"

#include <vector>

#include "platform/ad_mediation.h"
#include "platform/debug_console.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/ui.h"
#include "sdk/ads/MnAdvert.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/foundation/Common.h"
#include "sdk/foundation/RatePopup.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

int32_t SROptions::clickDelete = 0;

namespace {

std::unique_ptr<SROptions>& Container() {
  static std::unique_ptr<SROptions> current;
  return current;
}

std::vector<int>& ConsoleIds() {
  static std::vector<int> ids;
  return ids;
}

// The "AB Tests" entries, rebuilt whenever the analytics build their test list (a frame or more after
// the container exists).
std::vector<int>& ABTestIds() {
  static std::vector<int> ids;
  return ids;
}
// Id of the listener added by Create, kept so that Reset can remove it; 0 before Create and after
// Reset.
int& ABTestsListener() {
  static int id = 0;
  return id;
}

void ListABTests() {
  // The old entries go first, otherwise each rebuild would list every test again.
  for (int id : ABTestIds()) eng::DebugConsole::Remove(id);
  ABTestIds().clear();
  // Number fields, so testers can force a group and see the one in force.
  for (const ABTest& test : Analytics::GetABTests()) {
    // The callbacks run long after this loop, so they capture their own copy of the name instead
    // of a reference to the test.
    const std::string name = test.Name;
    ABTestIds().push_back(eng::DebugConsole::AddNumber(
        "AB Tests", name, [name] { return Analytics::GetGroupForABTest(name); },
        [name](int32_t group) { Analytics::OverrideGroupForABTest(name, group); }, 0, test.GroupCount));
  }
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

// Create finishes synchronously; the co_return only turns this into a coroutine, which gives it
// the task type a handler must return.
ExtTask<> CreateHandler(std::nullptr_t) {
  SROptions::Create();
  co_return;
}

}  // namespace

SROptions* SROptions::Current() { return Container().get(); }

void SROptions::Register() {
  ReefApp::InitBeforeStart.Register(true, TaskDelegate<std::nullptr_t>(&CreateHandler), ViewCore::ConstClient, 0,
                                    false);
}

void SROptions::Create() {
  // A second call stops here, so neither the entries nor the listener are added twice.
  if (Container()) return;
  Container() = std::make_unique<SROptions>();
  auto add = [](const char* category, const char* name, void (SROptions::*method)()) {
    // The entry holds only the method pointer and asks for Current() at press time, so it never
    // keeps a pointer to a dropped container.
    ConsoleIds().push_back(eng::DebugConsole::AddAction(category, name, [method] {
      if (SROptions* current = Current()) (current->*method)();
    }));
  };
  add("Tidepool", "DeleteSave_x5", &SROptions::DeleteSave_x5);
  add("Tidepool", "AbPanel", &SROptions::AbPanel);
  add("Tidepool", "ShowConsent", &SROptions::ShowConsent);
  add("Tidepool", "RatePopup", &SROptions::RatePopup);
  add("ADVERT", "Init_MnAdvert", &SROptions::Init_MnAdvert);
  add("ADVERT", "ShowInterstitial", &SROptions::ShowInterstitial);
  add("ADVERT", "ShowRewarded", &SROptions::ShowRewarded);
  add("ADVERT", "ShowAppOpen", &SROptions::ShowAppOpen);
  add("ADVERT", "ShowOfferwall", &SROptions::ShowOfferwall);
  add("ADVERT", "ToggleBanner", &SROptions::ToggleBanner);
  add("ADVERT", "ToggleMREC", &SROptions::ToggleMREC);
  add("MAXSDK", "MediationDebugger_Max", &SROptions::MediationDebugger_Max);
  add("", "ProjectTest", &SROptions::ProjectTest);
  ListABTests();
  // The call above covers tests that already exist; the listener covers those built later.
  ABTestsListener() = Analytics::AddABTestsListener(&ListABTests);
}

void SROptions::Reset() {
  for (int id : ConsoleIds()) eng::DebugConsole::Remove(id);
  ConsoleIds().clear();
  for (int id : ABTestIds()) eng::DebugConsole::Remove(id);
  ABTestIds().clear();
  // Without this, a later rebuild of the test list would add entries again after the reset.
  Analytics::RemoveABTestsListener(ABTestsListener());
  ABTestsListener() = 0;
  Container().reset();
  // The counter is static and outlives the container, so it needs its own reset.
  clickDelete = 0;
}

void SROptions::OnPropertyChanged(const std::string& propertyName) {
  PropertyChanged.Invoke(propertyName);
  InterfacePropertyChangedEventHandler.Invoke(propertyName);
}

// ---- "Tidepool" ----

void SROptions::DeleteSave_x5() {
  // Presses 1 to 4 only count and the fifth deletes and quits; the count then stays at 5, so
  // further presses end here.
  if (clickDelete >= kDeletePresses) return;
  ++clickDelete;
  if (clickDelete == kDeletePresses) Common::DeleteAllSaveAndQuit();
}

void SROptions::AbPanel() { Analytics::ShowABTestPanel(); }

void SROptions::ShowConsent() {}

// The member shares the popup's name, so the class is named in full.
void SROptions::RatePopup() { ::Tidepool::RatePopup::Show(); }

// ---- "ADVERT" ----

void SROptions::Init_MnAdvert() { ExtTask<>::Skip(ExtTask<>::CaptureErrors(MnAdvert::Init("", 0))); }

void SROptions::ShowInterstitial() {
  MnAdvert::interstitial->Show(kSourceName, [](bool result) { LogWarning("Interstitial:OnClose:%s", BoolText(result)); });
}

void SROptions::ShowRewarded() {
  MnAdvert::rewarded->Show(
      kSourceName, [](bool result) { LogWarning("Rewarded:OnClose:%s", BoolText(result)); },
      [](bool result) { LogWarning("Rewarded:OnReward:%s", BoolText(result)); });
}

void SROptions::ShowAppOpen() {
  MnAdvert::appOpen->Show(kSourceName, [](bool result) { LogWarning("AppOpen:OnClose:%s", BoolText(result)); });
}

void SROptions::ShowOfferwall() { MnAdvert::offerwall->Show(); }

void SROptions::ToggleBanner() {
  // Init runs on the first press only: press 1 initialises and shows, press 2 hides, press 3 shows
  // without another Init.
  if (!bannerInit) {
    bannerInit = true;
    MnAdvert::banner->Init(eng::Color{1, 1, 1, 1}, AdViewPosition::BottomCenter);
  }
  stateBanner = !stateBanner;
  if (stateBanner) MnAdvert::banner->Show();
  else MnAdvert::banner->Hide();
  // Raised last, so listeners already read the new state.
  OnPropertyChanged("stateBanner");
}

void SROptions::ToggleMREC() {
  stateMREC = !stateMREC;
  if (stateMREC) {
    eng::World* world = eng::World::CurrentOrNull();
    if (world) {
      eng::Object* holder = world->CreateObject("SROptions.MRecRect");
      MnAdvert::mrec->Show(holder->AddComponent<eng::RectTransform>());
      world->Destroy(holder);
    }
  } else {
    MnAdvert::mrec->Hide();
  }
  OnPropertyChanged("stateMREC");
}

// ---- "MAXSDK" ----

void SROptions::MediationDebugger_Max() { eng::AdMediation().ShowMediationDebugger(); }

void SROptions::ProjectTest() { LogAlways("ProjectTest"); }

}  // namespace Tidepool
