/*
 * Solves the ray and plane equation for the point under a finger, and leaves `hit` untouched when
 * it returns false.
 */
#include "game/activities/nose/NoseAim.h"

#include <cmath>

#include "platform/camera.h"

namespace S {

bool NoseAimOnPlane(const eng::Camera* camera, eng::vec2 screenPoint, eng::vec3 planePoint, eng::vec3 planeNormal,
                    eng::vec3& hit) {
  if (!camera) return false;
  const eng::Ray ray = camera->ScreenPointToRay(screenPoint);
  const float facing = glm::dot(ray.direction, planeNormal);
  if (std::abs(facing) < 1e-6f) return false;
  const float distance = glm::dot(planePoint - ray.origin, planeNormal) / facing;
  // Written as a negated test so that a NaN distance is refused too.
  if (!(distance > 0)) return false;
  hit = ray.GetPoint(distance);
  return true;
}

}  // namespace S
