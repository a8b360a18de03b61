// Registers the cutscene gates and the birth-message level.
#pragma once

void RegisterGateComponents();
