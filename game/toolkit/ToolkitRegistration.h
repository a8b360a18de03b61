// Registration of the interaction toolkit's drag, time, alignment and scene-behaviour components.
#pragma once

/// Registers the component types with the content loader and clears their single instances before reloads.
void RegisterToolkitComponents();
