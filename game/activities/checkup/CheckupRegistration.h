#pragma once

/// Registers the check-up level's components and clears the steps' class-wide pause at every level start.
void RegisterCheckupComponents();
