// The toy and letter-block games of the baby's first year: their components, levels and playthrough picks.
#pragma once

/// Registers the components once and clears their class-wide state before every level.
void RegisterToyComponents();
