#pragma once

/// Registers the formula-bottle level's component types and its per-level resets.
void RegisterFoodComponents();
