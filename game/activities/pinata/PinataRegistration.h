#pragma once

/// Registers the pinata level's component types and its per-level reset.
void RegisterPinataComponents();
