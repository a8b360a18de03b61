/*
 * Puts a one-frame wait into app start-up and brings up the social SDK. If that SDK is not ready
 * when Initialize runs, OnInitComplete reports the activation later, so both routes end in
 * ActivateApp once it is initialised.
 */
#include "sdk/analytics/PartnerBridges.h"

#include "platform/engine/Time.h"
#include "platform/social.h"
#include "sdk/foundation/ActionSorted.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

void MnFirebase::Register() {
  ReefApp::InitAfterSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&MnFirebase::InitHandler),
                                       ViewCore::ConstClient, -20, false);
}

ExtTask<> MnFirebase::InitHandler(std::nullptr_t) { co_await ExtTask<>::WaitFrames(1); }

}  // namespace Tidepool

bool MarlinFacebookSdk::_isInitialized = false;

void MarlinFacebookSdk::Initialize() {
  if (eng::Social::IsInitialized()) {
    eng::Social::ActivateApp();
    return;
  }
  eng::Social::Init(&MarlinFacebookSdk::OnInitComplete, &MarlinFacebookSdk::OnHideGame);
  Tidepool::LogAlways("FB INIT");
}

void MarlinFacebookSdk::OnInitComplete() {
  if (eng::Social::IsInitialized()) {
    eng::Social::ActivateApp();
  } else {
    Tidepool::LogAlways("Failed to Initialize the Facebook SDK");
  }
}

// The argument is true when the game is visible again. Coming back sets the scale to 1, whatever
// it was before.
void MarlinFacebookSdk::OnHideGame(bool isGameShown) { eng::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }
