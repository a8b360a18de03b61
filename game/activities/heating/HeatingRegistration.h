#pragma once

/// Registers the bottle-warming level's component types and clears its class-wide state at each level load.
void RegisterHeatingComponents();
