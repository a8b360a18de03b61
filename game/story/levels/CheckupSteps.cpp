/*
 * Looks up a scene object by name and enables its TransformSetter, logging a warning when the
 * object or the component is missing.
 */
#include "game/story/levels/CheckupSteps.h"

#include "game/core/LevelBase.h"
#include "game/toolkit/SceneBehaviours.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"

namespace CheckupSteps {

void EnableTransformSetter(LevelBase& level, std::string_view name) {
  eng::Object* holder = level.world().FindActive(name);
  if (TransformSetter* setter = holder ? holder->GetComponent<TransformSetter>() : nullptr) {
    setter->SetEnabled(true);
    return;
  }
  // A string_view need not end in a null character, so its length is passed along with the
  // pointer.
  ENG_LOG_WARN("%s: no transform setter \"%.*s\" in the scene; skipped", level.object().name().c_str(),
               int(name.size()), name.data());
}

}  // namespace CheckupSteps
