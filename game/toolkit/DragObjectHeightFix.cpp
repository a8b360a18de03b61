/*
 * Adjusts only the height of its object, easing it in each physics step towards the surface found
 * by a sphere cast, and leaves the horizontal position to whatever else moves it. When the cast
 * hits nothing, the height stays as it is.
 */
#include "game/toolkit/DragObjectHeightFix.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Time.h"

void DragObjectHeightFix::Reflect(eng::Fields& f) {
  f("direction", direction);
  f("distance", distance);
  f("origin", origin);
  f("defaultPosition", defaultPosition);
  f("layerMask", layerMask);
}

void DragObjectHeightFix::PhysicsStep() {
  eng::Object* from = origin.Get();
  eng::Transform& start = from ? from->transform() : transform();
  float length = glm::length(direction);
  // Written as a negation so that a NaN length is caught too; dividing by either would spoil the
  // ray.
  if (!(length > 0)) {
    if (!warnedDirection_)
      ENG_LOG_WARN("DragObjectHeightFix '%s': direction is zero; height left alone", object().name().c_str());
    warnedDirection_ = true;
    return;
  }
  eng::Ray ray{start.position(), direction / length};
  eng::RaycastHit hit;
  if (!eng::Physics::SphereCast(ray, kProbeRadius, hit)) return;
  // With distance 0.2 and a floor of 0, a surface at 1 gives 1.2, while one at -0.5 would give
  // -0.3 and is raised to 0.
  float wanted = std::max(defaultPosition.y, hit.point.y + distance);
  eng::vec3 position = transform().position();
  float factor = std::clamp(kHeightRate * eng::Time::FixedDeltaTime(), 0.0f, 1.0f);
  position.y += (wanted - position.y) * factor;
  transform().SetPosition(position);
}
