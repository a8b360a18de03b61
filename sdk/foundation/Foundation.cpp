/*
 * Wires the foundation modules into the program in separate steps: start-up hooks, string names
 * for components and button calls, and a reset of their shared static state.
 */
#include "sdk/foundation/Foundation.h"

#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"
#include "sdk/foundation/DevicePrefs.h"
#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/Helper.h"
#include "sdk/foundation/MnThread.h"
#include "sdk/foundation/RatePopup.h"
#include "sdk/foundation/ReefApp.h"
#include "sdk/foundation/SetFrameRate.h"
#include "sdk/foundation/TidepoolSettings.h"
#include "sdk/foundation/Utilities.h"

namespace Tidepool {

void RegisterFoundation() {
  // Records the calling thread as the main one, so RegisterFoundation must run on the thread that
  // will run the world; MnThread::Drain returns 0 on any other.
  MnThread::SetMainThread();
  ReefApp::Register();
  Helper::Register();
  MnThread::Register();
  SetFrameRate::Register();
}

void RegisterFoundationComponents() {
  eng::ComponentTypes::Register<ToggleButton>("ToggleButton");
  eng::ComponentTypes::Register<OpenHyperlinks>("OpenHyperlinks");
  eng::ComponentTypes::Register<ResolveNotch>("ResolveNotch");
  eng::ComponentTypes::Register<CameraDepthMode>("CameraDepthMode");
  eng::ComponentTypes::Register<RatePopup>("RatePopup");
  eng::Actions::Register("RatePopup.StarClicked", &RatePopup::StarClicked);
  eng::Actions::Register("RatePopup.NoThanksClicked", &RatePopup::NoThanksClicked);
}

void ResetFoundation() {
  ExtTask<>::ResetGlobalToken();  // running waits end as cancelled at the next pump pass
  ReefApp::Reset();
  // Drops the queued actions but keeps the recorded main thread, so Drain still works from the
  // same thread afterwards.
  MnThread::Reset();
  TidepoolSettings::Unload();
  Helper::Reset();
  SetFrameRate::Reset();
  DevicePrefs::ReloadKeyPrefix();
  RatePopup::instance = nullptr;
}

}  // namespace Tidepool
