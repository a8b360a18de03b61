// Registers the hospital-bag game and its level with the content loader.
#pragma once

/// Registers the bag components and Level17, and clears their statics before every level (idempotent).
void RegisterBagComponents();
