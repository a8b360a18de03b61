// The ad subsystem's entry points for the program: registering the ad event hub and the ad manager
// on the start-up phases, and putting everything back to a new process's state (tests).
#pragma once

namespace Tidepool {

/// Registers MnEvents and MnAdvert, connects the ad counters and the frame-rate keeper to the ad
/// events, and starts the mediation network with its key once the publisher suite has initialised
/// (call once, after RegisterFoundation and RegisterAnalytics).
void RegisterAds();
/// Subscribes the analytics ad counters to the ad events (RegisterAds' start-up handler does this).
void ConnectAdEventsToAnalytics();
/// Placeholders back, events and callbacks cleared (tests).
void ResetAds();

}  // namespace Tidepool
