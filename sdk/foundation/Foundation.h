// The SDK foundation's one entry point: the program calls RegisterFoundation at start, before the
// world boots. It hooks ReefApp's phases onto the engine's start-up moments and registers the
// foundation modules (decimal culture, main-thread queue, frame-rate keeper).
#pragma once

namespace Tidepool {

/// Registers ReefApp, Helper, MnThread and SetFrameRate (idempotent).
void RegisterFoundation();
/// Registers the foundation's components with the content loader (ToggleButton, OpenHyperlinks, ResolveNotch,
/// CameraDepthMode, RatePopup) and the popup's button calls.
void RegisterFoundationComponents();
/// Back to the state of a new process (tests): actions, queue, settings cache, helpers' state.
void ResetFoundation();

}  // namespace Tidepool
