#pragma once

/// Registers the two nose games' levels, managers and props, and their per-level resets.
void RegisterNoseComponents();
