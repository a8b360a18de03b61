// Meshes: triangle data on the CPU (positions, normals, vertex colours, uvs, bone influences, blend shapes),
// shared between renderers through shared_ptr. Backends upload a mesh when its version changes.
// Built-in low-poly primitives are made once and shared; recipe files (".mesh.json") build meshes from parts.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace eng {

/// Axis-aligned box; `valid` is false until something is added.
struct Bounds {
  vec3 min{0, 0, 0};
  vec3 max{0, 0, 0};
  bool valid = false;
  /// Grows the box to hold `p`.
  void Encapsulate(vec3 p);
  /// Grows the box to hold `other`.
  void Encapsulate(const Bounds& other);
  vec3 center() const { return (min + max) * 0.5f; }
  vec3 extents() const { return (max - min) * 0.5f; }
  /// The box around this one after `m` (8 corners transformed).
  Bounds Transformed(const mat4& m) const;
};

/// Up to four bones moving one vertex; weights sum to 1 (unused slots have weight 0).
struct BoneInfluence {
  std::array<uint16_t, 4> bones{0, 0, 0, 0};
  vec4 weights{1, 0, 0, 0};
};

/// A target shape: per-vertex offsets applied at weight 100.
struct BlendShape {
  std::string name;
  std::vector<vec3> deltaPositions;  ///< one per vertex
  std::vector<vec3> deltaNormals;    ///< one per vertex, or empty (normals unchanged)
};

/// Packs a colour (0..1 channels) into RGBA8 with red in the low byte.
uint32_t PackColor(Color c);
/// Unpacks an RGBA8 colour.
Color UnpackColor(uint32_t rgba);

/// Where a backend keeps its GPU copy; handed back to that backend when the mesh or texture dies.
struct GpuSlot {
  mutable uint32_t device = 0;   ///< which device made it (devices number themselves); 0: none
  mutable uint32_t index = 0;    ///< slot in that device
  mutable uint32_t uploaded = 0; ///< version the GPU copy was made from
};

class Mesh {
 public:
  Mesh();
  ~Mesh();
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh& other);

  std::string name;                       ///< for logs and draw-list records
  std::string source;                     ///< how content names it (JSON text: "\"Sphere\"", a recipe path); "" if made in code
  std::vector<vec3> positions;
  std::vector<vec3> normals;              ///< one per vertex, or empty (RecalculateNormals fills it)
  std::vector<uint32_t> colors;           ///< RGBA8 per vertex, or empty (white)
  std::vector<vec2> uvs;                  ///< per vertex, or empty (zero)
  std::vector<uint32_t> indices;          ///< three per triangle
  std::vector<BoneInfluence> influences;  ///< per vertex for skinned meshes, else empty
  std::vector<std::string> boneNames;     ///< bone order that influences index; binds bones by name
  std::vector<mat4> bindPoses;            ///< mesh space to bone space per bone; empty: identity
  std::vector<BlendShape> blendShapes;

  /// Process-unique id (never reused).
  uint64_t Id() const { return id_; }
  /// Grows with every MarkChanged; backends re-upload when it differs from what they have.
  uint32_t Version() const { return version_; }
  /// Call after editing the arrays: recomputes the bounds and bumps the version.
  void MarkChanged();
  /// Local bounds of the positions (as of the last MarkChanged).
  const Bounds& bounds() const { return bounds_; }
  /// Replaces the bounds alone, for a shape whose vertices are not worked out yet (skinning nobody reads).
  void SetPendingBounds(const Bounds& b) { bounds_ = b; }
  int VertexCount() const { return static_cast<int>(positions.size()); }
  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
  /// Index of the blend shape with this name, or -1.
  int BlendShapeIndex(std::string_view shapeName) const;
  /// Smooth normals from the triangles (area weighted).
  void RecalculateNormals();
  /// True when every array has the vertex count (or is empty where allowed) and indices are in range.
  bool Validate(std::string& why) const;
  /// Appends `part` transformed by `m` (normals by its inverse transpose), coloured `color` when given
  /// (0: keep the part's colours), all of its vertices moved by `bone` (when >= 0).
  void Append(const Mesh& part, const mat4& m, uint32_t color = 0, int bone = -1);

  /// The backend's copy (renderer internal).
  const GpuSlot& gpu() const { return gpu_; }

 private:
  uint64_t id_;
  uint32_t version_ = 1;
  Bounds bounds_;
  GpuSlot gpu_;
};

/// Built-in shapes, made once per parameter set and shared. Unit sizes: a box of 1, a sphere of
/// diameter 1, a capsule and a cylinder 2 high and 1 wide along Y, a cone 1 high (base at y -0.5),
/// a plane 1 x 1 facing +Y, a quad 1 x 1 facing -Z (towards a camera in front of it).
namespace Meshes {
std::shared_ptr<Mesh> Box();
std::shared_ptr<Mesh> Sphere(int rings = 10, int segments = 14);
std::shared_ptr<Mesh> Capsule(int rings = 8, int segments = 14);
std::shared_ptr<Mesh> Cylinder(int segments = 14);
std::shared_ptr<Mesh> Cone(int segments = 14);
std::shared_ptr<Mesh> Plane(int subdivisions = 1);
std::shared_ptr<Mesh> Quad();
/// A unit box with rounded edges of `radius` (0 to 0.5) and `segments` steps per rounded edge.
std::shared_ptr<Mesh> RoundedBox(float radius = 0.15f, int segments = 3);
/// A mesh from arrays; null with `why` set when they do not fit together.
std::shared_ptr<Mesh> FromData(std::string name, std::vector<vec3> positions, std::vector<uint32_t> indices,
                               std::vector<vec3> normals, std::vector<uint32_t> colors, std::vector<vec2> uvs,
                               std::string& why);
/// A built-in shape by name ("Box", "Sphere", "Capsule", "Cylinder", "Cone", "Plane", "Quad", "RoundedBox")
/// with optional `segments` (rings, segments) and `radius` (rounded box); null when the name is unknown.
std::shared_ptr<Mesh> Primitive(std::string_view shape, int rings = 0, int segments = 0, float radius = -1);
/// Builds a mesh from recipe JSON text (see mesh_recipe.cpp); null with `error` set ("file: /pointer: ...").
std::shared_ptr<Mesh> FromRecipe(std::string_view jsonText, const std::string& fileName, std::string& error);
/// The mesh with this id if it is still alive (clones of renderers share meshes through it).
std::shared_ptr<Mesh> FindLive(uint64_t id);
/// Makes `mesh` findable by FindLive (renderers do this for meshes they hold).
void Track(const std::shared_ptr<Mesh>& mesh);
}  // namespace Meshes

/// Triangle soup of a baked shape, in the renderer's local space (what a mesh collider needs).
struct BakedMesh {
  std::vector<vec3> positions;
  std::vector<vec3> normals;
  std::vector<uint32_t> indices;
};

}  // namespace eng
