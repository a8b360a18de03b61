// A set-up step the check-up levels share besides the story steps.
#pragma once
#include <string_view>

class LevelBase;

namespace CheckupSteps {

/// Enables the transform setter on the scene object named `name` (found anywhere in the scene); a
/// missing one is skipped with a log line naming `level`.
void EnableTransformSetter(LevelBase& level, std::string_view name);

}  // namespace CheckupSteps
