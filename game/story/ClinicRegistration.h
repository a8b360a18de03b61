// Registers the clinic chapter's characters and level scripts with the content loader.
#pragma once

/// Registers Mom, the T-shirt swipe and the first check-up level (once per process).
void RegisterClinicComponents();
