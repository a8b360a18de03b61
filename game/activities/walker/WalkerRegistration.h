#pragma once

/// Registers the walking levels' components and their per-level resets.
void RegisterWalkerComponents();
