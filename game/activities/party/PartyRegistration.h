#pragma once
/// Registers the first-birthday levels' components and their per-level resets.
void RegisterPartyComponents();
