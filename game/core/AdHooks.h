// Connects the game's advertisement moments to the SDK's ad manager: the rewarded entry point, the
// paced interstitial, the banner around levels, the medium rectangle of the result screen, the
// mediation debugger, and the display notifications that move the pacing clocks.
#pragma once

/// Installs the game's ad hooks on MnAdvert's formats and the network's notifications (once, at start).
void ConnectAdvertsToGame();
