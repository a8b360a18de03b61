// Maths types of the engine: glm vectors and quaternions, colours, and Euler angles in degrees.
// Coordinates are Y up, Z forward, X right (left-handed); Euler angles apply Z, then X, then Y.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace eng {

using glm::mat4;
using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

/// RGBA colour, components 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

/// Rotation from Euler angles in degrees (Z first, then X, then Y, each about the fixed parent axes).
quat EulerToQuat(vec3 degrees);
/// Euler angles in degrees (x in [-90, 90] up to wrap, y and z in [0, 360)) of a rotation.
vec3 QuatToEuler(quat rotation);
/// Rotation whose forward (+Z) looks along `forward` with +Y as close to `up` as possible.
quat LookRotation(vec3 forward, vec3 up = vec3(0, 1, 0));
/// Rotates a vector by a quaternion.
inline vec3 Rotate(quat q, vec3 v) { return q * v; }
/// Linear interpolation of two colours.
Color Lerp(Color a, Color b, float t);

}  // namespace eng
