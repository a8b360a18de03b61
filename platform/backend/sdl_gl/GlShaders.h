// Shader sources of the GL renderer, written in the subset shared by GLSL 3.30 core and GLSL ES 3.00;
// the device prepends the version line of the context it runs on.
#pragma once

namespace eng::gl {

/// Meshes: instanced model matrices, vertex colours, half-Lambert sun, hemisphere ambient, rim light.
extern const char* const kLitVertex;
extern const char* const kLitFragment;
/// Full-screen triangle (sky, colourise, edge glow) from gl_VertexID.
extern const char* const kFullScreenVertex;
/// Gradient sky from the view direction.
extern const char* const kSkyFragment;
/// Flat colour with alpha (colourise), or a glow fading in from the edges.
extern const char* const kOverlayFragment;
/// Contact blob: a soft dark disc on a receiver's top.
extern const char* const kBlobVertex;
extern const char* const kBlobFragment;
/// Interface: images, rounded rectangles and signed-distance text.
extern const char* const kUiVertex;
extern const char* const kUiFragment;

}  // namespace eng::gl
