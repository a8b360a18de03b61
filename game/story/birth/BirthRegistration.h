// Registration of the hospital levels before and at the birth (the bed, the breathing, the birth
// moment) and of the scene calls they wire in content.
#pragma once

/// Registers the level scripts, the hold button and the timed call, and the breathing's playthrough
/// condition.
void RegisterBirthComponents();
