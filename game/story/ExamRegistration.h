// Registration of the clinic's examination levels and their props: the answer buttons of the
// gender question, the stethoscope and pulse level, the headphones level.
#pragma once

/// Registers the components, content calls and playthrough targets; clears their statics per level.
void RegisterExamComponents();
