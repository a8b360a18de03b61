/*
 * Holds the GLSL text of the renderer as string constants, with no version line and no precision
 * statement, so the text put in front of them must supply both where the context needs them. The
 * lit and interface fragment shaders also expect their feature macros to be defined there as 0 or
 * 1. Outputs of a vertex shader must match the inputs of its fragment shader by name and type;
 * v_ndc from the full-screen triangle feeds both the sky and the overlay. Uniform names and
 * attribute locations are a contract with the code that sets them.
 */
#include "platform/backend/sdl_gl/GlShaders.h"

namespace eng::gl {

// The model matrix arrives as four columns in locations 4 to 7 and the normal matrix as three in 8
// to 10, so the vertex array setup must use the same numbers. The normal is left unnormalised here
// because interpolation would change its length anyway; the fragment shader normalises it.
const char* const kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 a_model0;
layout(location = 5) in vec4 a_model1;
layout(location = 6) in vec4 a_model2;
layout(location = 7) in vec4 a_model3;
layout(location = 8) in vec3 a_normal0;
layout(location = 9) in vec3 a_normal1;
layout(location = 10) in vec3 a_normal2;
uniform mat4 u_viewProjection;
out vec3 v_normal;
out vec3 v_world;
out vec4 v_color;
out vec2 v_uv;
void main() {
  mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
  vec4 world = model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(a_normal0, a_normal1, a_normal2) * a_normal;
  v_color = a_color;
  v_uv = a_uv;
  gl_Position = u_viewProjection * world;
}
)";

const char* const kLitFragment = R"(
// Built per material kind (LIT, TEXTURED, RIM defined as 0 or 1): a software rasteriser pays for every
// instruction of every pixel, so a plain material skips the texture fetch and the rim. The flush is one
// mix, kept in every kind: a material that starts to blush mid-level then needs no new shader.
uniform vec4 u_color;
uniform vec4 u_emission;
uniform float u_opacity;
uniform float u_reddy;
uniform vec4 u_reddyColor;
uniform float u_rim;
uniform sampler2D u_texture;
uniform vec3 u_sunDirection;
uniform vec3 u_sunColor;
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform vec3 u_cameraPosition;
in vec3 v_normal;
in vec3 v_world;
in vec4 v_color;
in vec2 v_uv;
out vec4 o_color;
// Bright light rolls off softly above 0.8 instead of clipping, so pale colours keep their tint.
vec3 Rolloff(vec3 c) {
  vec3 over = max(c - 0.8, 0.0);
  return min(c, vec3(0.8)) + over / (1.0 + over / 0.2);
}
void main() {
  vec4 base = u_color * v_color;
#if TEXTURED
  base *= texture(u_texture, v_uv);
#endif
  base.rgb = mix(base.rgb, u_reddyColor.rgb, clamp(u_reddy, 0.0, 1.0) * 0.85);
#if LIT
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  // Half-Lambert keeps the dark side soft; the hemisphere ambient lifts faces looking up.
  float wrap = dot(n, u_sunDirection) * 0.5 + 0.5;
  vec3 ambient = mix(u_ambientGround, u_ambientSky, n.y * 0.5 + 0.5);
  vec3 lit = base.rgb * (ambient + u_sunColor * (wrap * wrap));
#if RIM
  vec3 toEye = normalize(u_cameraPosition - v_world);
  float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0) * u_rim;
  lit += rim * (u_ambientSky + u_sunColor) * 0.5;
#endif
  vec3 rgb = Rolloff(lit) + u_emission.rgb;
#else
  vec3 rgb = base.rgb + u_emission.rgb;
#endif
  o_color = vec4(min(rgb, vec3(1.0)), base.a * u_opacity);
}
)";

// Vertex ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the screen
// without a vertex buffer. Depth comes out as exactly 1, so over a depth buffer cleared to 1 the
// test must accept equal values.
const char* const kFullScreenVertex = R"(
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: the sky passes the depth test only where nothing is drawn
}
)";

// Unprojects the pixel to the far plane and uses the height of the view direction to blend, so the
// matrix and camera position must belong to the same camera. At h = 0.5 an exponent of 2 goes a
// quarter of the way to the top colour; the floor of 0.01 avoids pow(0, 0), which is undefined.
const char* const kSkyFragment = R"(
uniform mat4 u_inverseViewProjection;
uniform vec3 u_cameraPosition;
uniform vec4 u_top;
uniform vec4 u_horizon;
uniform vec4 u_bottom;
uniform float u_exponent;
in vec2 v_ndc;
out vec4 o_color;
void main() {
  vec4 far = u_inverseViewProjection * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - u_cameraPosition);
  float h = dir.y;
  vec3 c = h >= 0.0 ? mix(u_horizon.rgb, u_top.rgb, pow(h, max(u_exponent, 0.01)))
                    : mix(u_horizon.rgb, u_bottom.rgb, pow(-h, 0.6));
  o_color = vec4(c, 1.0);
}
)";

// Distance is taken to the nearest edge. With u_edge 40, a pixel 20 in gives a = 0.5 and, squared,
// a quarter of the alpha. The early return also keeps smoothstep from getting two equal limits.
const char* const kOverlayFragment = R"(
uniform vec4 u_color;
uniform float u_edge;      // 0: flat colour; > 0: glow this many pixels wide from the edges
uniform vec2 u_size;       // viewport pixels
uniform vec2 u_origin;     // viewport corner in window pixels
in vec2 v_ndc;
out vec4 o_color;
void main() {
  if (u_edge <= 0.0) {
    o_color = u_color;
    return;
  }
  vec2 p = gl_FragCoord.xy - u_origin;
  float d = min(min(p.x, u_size.x - p.x), min(p.y, u_size.y - p.y));
  float a = 1.0 - smoothstep(0.0, u_edge, d);
  o_color = vec4(u_color.rgb, u_color.a * a * a);
}
)";

// Six vertex ids make two triangles of a flat quad in the XZ plane around u_center, without a
// vertex buffer.
const char* const kBlobVertex = R"(
uniform mat4 u_viewProjection;
uniform vec3 u_center;
uniform vec2 u_radius;
out vec2 v_uv;
void main() {
  vec2 c = vec2(float((gl_VertexID == 1 || gl_VertexID == 2 || gl_VertexID == 4) ? 1 : -1),
                float((gl_VertexID == 2 || gl_VertexID == 4 || gl_VertexID == 5) ? 1 : -1));
  v_uv = c;
  gl_Position = u_viewProjection * vec4(u_center + vec3(c.x * u_radius.x, 0.0, c.y * u_radius.y), 1.0);
}
)";

// Full strength up to 0.15 of the radius, half at 0.575 and nothing from 1 outwards, so the quad's
// corners stay invisible.
const char* const kBlobFragment = R"(
uniform float u_strength;
in vec2 v_uv;
out vec4 o_color;
void main() {
  float d = length(v_uv);
  float a = u_strength * (1.0 - smoothstep(0.15, 1.0, d));
  o_color = vec4(0.12, 0.08, 0.16, a);
}
)";

// Positions share the units of u_screenSize with the origin at the bottom left: half the width
// maps to 0 in clip space. What a_params holds after the mode in x depends on that mode.
const char* const kUiVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec2 a_local;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_outline;
layout(location = 5) in vec4 a_params;
uniform vec2 u_screenSize;
out vec2 v_uv;
out vec2 v_local;
out vec4 v_color;
out vec4 v_outline;
out vec4 v_params;
void main() {
  v_uv = a_uv;
  v_local = a_local;
  v_color = a_color;
  v_outline = a_outline;
  v_params = a_params;
  gl_Position = vec4(a_position / u_screenSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kUiFragment = R"(
// Built once per set of modes a batch holds (UI_TEXT, UI_IMAGE, UI_ROUNDED, UI_IMAGE_ROUNDED defined as
// 0 or 1): a software rasteriser runs every branch for every pixel, so code for absent modes costs.
uniform sampler2D u_image;
uniform sampler2D u_font;
in vec2 v_uv;
in vec2 v_local;
in vec4 v_color;
in vec4 v_outline;
in vec4 v_params;
out vec4 o_color;
#if UI_TEXT
vec4 Text() {
  // Signed-distance glyphs: 0.5 is the outline of the letter.
  float d = texture(u_font, v_uv).r;
  float aa = max(fwidth(d) * 0.75, 1.0 / 255.0);
  float fill = smoothstep(0.5 - aa, 0.5 + aa, d);
  if (v_params.y > 0.0) {
    float edge = 0.5 - v_params.y;
    float outline = smoothstep(edge - aa, edge + aa, d);
    vec3 rgb = mix(v_outline.rgb, v_color.rgb, fill);
    float a = mix(v_outline.a * outline, v_color.a, fill);
    return vec4(rgb, a);
  }
  return vec4(v_color.rgb, v_color.a * fill);
}
#endif
float Corners() {
  vec2 halfSize = v_params.yz;
  float r = v_params.w;
  vec2 q = abs(v_local) - halfSize + r;
  float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  return clamp(0.5 - dist, 0.0, 1.0);
}
void main() {
#if UI_TEXT && !(UI_IMAGE || UI_ROUNDED || UI_IMAGE_ROUNDED)
  o_color = Text();
#else
  int mode = int(v_params.x + 0.5);
#if UI_TEXT
  if (mode == 2) {
    o_color = Text();
    return;
  }
#endif
  vec4 c = v_color;
#if (UI_IMAGE || UI_IMAGE_ROUNDED) && !UI_ROUNDED
  c *= texture(u_image, v_uv);
#elif UI_IMAGE || UI_IMAGE_ROUNDED
  if (mode == 0 || mode == 3) c *= texture(u_image, v_uv);
#endif
#if (UI_ROUNDED || UI_IMAGE_ROUNDED) && !UI_IMAGE
  c.a *= Corners();
#elif UI_ROUNDED || UI_IMAGE_ROUNDED
  if (mode == 1 || mode == 3) c.a *= Corners();
#endif
  o_color = c;
#endif
}
)";

}  // namespace eng::gl
