/*
 * Switches a hidden effect object on before starting its particle systems, so that one call both
 * shows and plays it.
 */
#include "game/story/newborn/ParticleEffect.h"

#include <vector>

#include "platform/engine/Object.h"
#include "platform/particles.h"

void PlayParticleEffect(eng::Object* effect) {
  if (!effect) return;
  if (!effect->activeSelf()) effect->SetActive(true);
  std::vector<eng::ParticleSystem*> systems;
  effect->GetComponentsInChildren<eng::ParticleSystem>(systems, true);
  for (eng::ParticleSystem* system : systems) system->Play();
}
