#include "game/story/characters/PacifierSelect.h"

#include "game/core/GameLoop.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

void PacifierSelect::OnEnable() {
  const int chosen = static_cast<int>(GameLoop::Gender);
  eng::Transform& self = transform();
  if (chosen < 0 || chosen >= self.ChildCount()) {
    ENG_LOG_WARN("PacifierSelect on \"%s\": no child for gender %d (it has %d); the pacifier shows as it is",
                 object().name().c_str(), chosen, self.ChildCount());
    return;
  }
  // The others are switched off too, so a pacifier left with every colour on still shows one.
  for (int i = 0; i < self.ChildCount(); ++i) self.Child(i)->object().SetActive(i == chosen);
}
