#pragma once

/// Registers the garden levels' component types (the gender reveal, the trampoline) and their per-level resets.
void RegisterRevealComponents();
