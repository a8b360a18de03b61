#pragma once

/// Registers the swing levels' components (and their per-level reset).
void RegisterSwingComponents();
