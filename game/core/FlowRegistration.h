// Registers the level-flow screens, settings, rating prompt, labels, debug menu and the interface
// toolkit (power bar, UI animations, hand, highlight) with the content loader and the action registry.
#pragma once

/// Registers the component types and actions of the level-flow modules (and the widget types); idempotent.
void RegisterFlowComponents();
