// What the two nose games share beyond the check-up instruments' aiming helpers: the point under the
// finger on a plane through a scene point (the prop is carried across that plane, not over colliders).
#pragma once
#include "platform/engine/Math.h"

namespace eng {
class Camera;
}

namespace S {

/// Where the ray from `camera` through `screenPoint` (pixels) crosses the plane through `planePoint`
/// with normal `planeNormal`. False without a camera, for a ray along the plane or a crossing behind
/// the camera.
bool NoseAimOnPlane(const eng::Camera* camera, eng::vec2 screenPoint, eng::vec3 planePoint, eng::vec3 planeNormal,
                    eng::vec3& hit);

}  // namespace S
