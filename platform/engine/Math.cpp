#include "platform/engine/Math.h"

#include <cmath>

namespace eng {

quat EulerToQuat(vec3 degrees) {
  vec3 r = glm::radians(degrees);
  quat qx = glm::angleAxis(r.x, vec3(1, 0, 0));
  quat qy = glm::angleAxis(r.y, vec3(0, 1, 0));
  quat qz = glm::angleAxis(r.z, vec3(0, 0, 1));
  return qy * qx * qz;
}

vec3 QuatToEuler(quat q) {
  q = glm::normalize(q);
  // Matrix of R = Ry * Rx * Rz; m[col][row] in glm.
  mat4 m = glm::mat4_cast(q);
  float sinX = -m[2][1];
  sinX = glm::clamp(sinX, -1.0f, 1.0f);
  float x = std::asin(sinX);
  float y, z;
  if (std::fabs(sinX) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold all of the remaining rotation into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  vec3 deg = glm::degrees(vec3(x, y, z));
  auto wrap = [](float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
  };
  return vec3(wrap(deg.x), wrap(deg.y), wrap(deg.z));
}

quat LookRotation(vec3 forward, vec3 up) {
  float len = glm::length(forward);
  if (!(len > 1e-9f)) return quat(1, 0, 0, 0);
  vec3 f = forward / len;
  vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // forward parallel to up: pick any perpendicular right axis.
    r = glm::cross(std::fabs(f.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  vec3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);
  return glm::normalize(glm::quat_cast(basis));
}

Color Lerp(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace eng
