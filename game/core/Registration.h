// Registration of the game core's component types (sequencer, levels, touch toolkit) and their
// configurable actions with the content loader. Called once at program start; calling again is harmless.
#pragma once

/// Registers every component type and action of game/core and the touch toolkit.
void RegisterCoreComponents();
