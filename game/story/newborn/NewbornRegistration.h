// Registration of the newborn's naming and footprint games and of the levels that play them.
#pragma once

/// Registers the component types and button calls, and clears their result flags before every level.
void RegisterNewbornComponents();
