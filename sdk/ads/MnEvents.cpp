/*
 * Defines the static ad events and ties four of them, the close and result events, to one-shot
 * callback slots. Register queues ChainHandler for start-up, which has ChainCustomCallbacks add
 * one ordinary handler per event. Raising such an event then reaches CallOnce, which empties the
 * slot and runs what was in it. Until the chaining has run, raising an event leaves the slots
 * untouched.
 */
#include "sdk/ads/MnEvents.h"

#include "sdk/foundation/ReefApp.h"

namespace Tidepool {

AdEvent<bool> MnEvents::OnReady_AppOpen;
AdEvent<bool> MnEvents::OnReady_Interstitial;
AdEvent<bool> MnEvents::OnReady_Rewarded;
AdEvent<> MnEvents::OnStart_AppOpen;
AdEvent<> MnEvents::OnStart_Interstitial;
AdEvent<> MnEvents::OnStart_Rewarded;
AdEvent<> MnEvents::OnClick_AppOpen;
AdEvent<> MnEvents::OnClick_Interstitial;
AdEvent<> MnEvents::OnClick_Rewarded;
AdEvent<> MnEvents::OnClick_Banner;
AdEvent<> MnEvents::OnClick_MRec;
AdEvent<bool> MnEvents::OnClose_AppOpen;
AdEvent<bool> MnEvents::OnClose_Interstitial;
AdEvent<bool> MnEvents::OnClose_Rewarded;
AdEvent<bool> MnEvents::OnResult_Rewarded;
AdEvent<bool> MnEvents::OnVisible_Banner;
AdEvent<bool> MnEvents::OnVisible_MRec;
MnEvents::BoolCallback MnEvents::OnClose_OpenApp_Custom;
MnEvents::BoolCallback MnEvents::OnClose_Interstitial_Custom;
MnEvents::BoolCallback MnEvents::OnClose_Rewarded_Custom;
MnEvents::BoolCallback MnEvents::OnResult_Rewarded_Custom;

namespace {

// Guards against chaining twice. With two handlers on one event, a callback that sets a fresh one
// for the next Show would see it run at once by the second handler, with the old event's value.
bool g_chained = false;

// The callback is taken out before it runs: a callback that starts the next Show sets a fresh one,
// which must survive.
void CallOnce(MnEvents::BoolCallback& slot, bool value) {
  MnEvents::BoolCallback call = std::move(slot);
  // A moved-from std::function is in an unspecified state, so the slot is emptied explicitly.
  slot = nullptr;
  if (call) call(value);
}

ExtTask<> ChainHandler(std::nullptr_t) {
  MnEvents::ChainCustomCallbacks();
  co_return;
}

}  // namespace

void MnEvents::Register() {
  ReefApp::InitAfterAssembliesLoaded.Register(true, TaskDelegate<std::nullptr_t>(&ChainHandler), ViewCore::ConstClient,
                                              10, false);
}

void MnEvents::ChainCustomCallbacks() {
  if (g_chained) return;
  g_chained = true;
  OnClose_AppOpen.Add([](bool value) { CallOnce(OnClose_OpenApp_Custom, value); });
  OnClose_Interstitial.Add([](bool value) { CallOnce(OnClose_Interstitial_Custom, value); });
  OnClose_Rewarded.Add([](bool value) { CallOnce(OnClose_Rewarded_Custom, value); });
  OnResult_Rewarded.Add([](bool value) { CallOnce(OnResult_Rewarded_Custom, value); });
}

// Clearing the events also removes the chain handlers, so g_chained must drop too or they could
// not be added again. Handler ids keep counting up, so an id from before Reset cannot remove a
// later handler.
void MnEvents::Reset() {
  for (AdEvent<bool>* e : {&OnReady_AppOpen, &OnReady_Interstitial, &OnReady_Rewarded, &OnClose_AppOpen,
                           &OnClose_Interstitial, &OnClose_Rewarded, &OnResult_Rewarded, &OnVisible_Banner,
                           &OnVisible_MRec})
    e->Clear();
  for (AdEvent<>* e : {&OnStart_AppOpen, &OnStart_Interstitial, &OnStart_Rewarded, &OnClick_AppOpen,
                       &OnClick_Interstitial, &OnClick_Rewarded, &OnClick_Banner, &OnClick_MRec})
    e->Clear();
  OnClose_OpenApp_Custom = nullptr;
  OnClose_Interstitial_Custom = nullptr;
  OnClose_Rewarded_Custom = nullptr;
  OnResult_Rewarded_Custom = nullptr;
  g_chained = false;
}

}  // namespace Tidepool
