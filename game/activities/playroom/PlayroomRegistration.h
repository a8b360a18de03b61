// The playroom activities: the ball pool and the train puzzle.
#pragma once

/// Registers the playroom levels' components and their per-level reset.
void RegisterPlayroomComponents();
