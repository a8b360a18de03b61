#pragma once

/// Registers the bath level's component types and its per-level reset.
void RegisterWashComponents();
