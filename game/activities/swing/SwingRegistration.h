#pragma once

/// Registers the swing and tricycle levels. components (and their per-level reset).
void RegisterSwingComponents();
