// Steps the check-up and birth level scripts share: baring Mom's belly, the points on her belly that
// instruments aim at, the tutorial hand, the progress bar and the close-out after the result screen.
// Missing single instances are skipped with a log line.
#pragma once
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

class LevelBase;
namespace eng {
class Transform;
}

namespace StorySteps {

/// Bares the current Mom's belly at once (T-shirt weight and Mom::CurrentWeight straight to 100).
void OpenTshirt();
/// The child `name` of "BellyRoot" under the current Mom's hips bone ("SteteskopTarget",
/// "HeadphoneTarget", "BellyCenter"), or null (with a log line) when there is no such point.
eng::Transform* BellyPoint(std::string_view name);
/// Fades the tutorial hand in (true) or out (false).
void HandHint(bool on);
/// Puts the tutorial hand over `from` as the main camera shows it and repeats a stroke of `length`
/// canvas units along the screen direction `direction` (a unit vector, y up) until the level is gone.
void HandHintSwipe(const eng::Transform& from, eng::vec2 direction, float length);
/// Sets the progress bar's target ratio, kept within 0..1 (NaN counts as 0).
void BarTo(float ratio);
/// Sets the progress bar at once, kept within 0..1 (NaN counts as 0).
void BarAtOnce(float ratio);
/// Hides the tip text.
void HideText();
/// Waits until `level` is completed (its result screen left), then `seconds` more (none for 0), then
/// kills it; `deactivate` switches the level object off.
eng::Routine CloseOut(LevelBase& level, float seconds, bool deactivate);

}  // namespace StorySteps
