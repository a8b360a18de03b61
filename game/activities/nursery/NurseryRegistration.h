#pragma once

/// Registers the nursery activities (feeding, rocking to sleep) and their per-level resets.
void RegisterNurseryComponents();
