// A particle effect of the newborn games: an object whose particle systems (on it and below) start together.
#pragma once

namespace eng {
class Object;
}

/// Shows `effect` if it is hidden and plays every particle system on it and below; nothing for null.
void PlayParticleEffect(eng::Object* effect);
