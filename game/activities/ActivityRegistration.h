// Registers the toddler activity levels' component types with the content loader.
#pragma once

/// Registers the activity level scripts, managers and props (once per process).
void RegisterActivityComponents();
