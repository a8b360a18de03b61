// Registration of the rewards module: its component types and scene actions, and the fake-unlock and
// VIP gates it installs on the level lifecycle.
#pragma once

/// Registers the rewards components and actions and installs the level gates; a second call only
/// installs the gates again.
void RegisterRewardsComponents();
/// Points the level lifecycle's fake-unlock and VIP gates at this module's screens.
void InstallRewardScreens();
