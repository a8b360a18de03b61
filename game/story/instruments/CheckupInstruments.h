// Registration of the check-up instruments (blood pressure meter, tape, hospital bed, the doctor's
// catch) and of the levels that play them.
#pragma once

/// Registers the component types and their scene calls, and clears their statics before every reload.
void RegisterCheckupInstruments();
