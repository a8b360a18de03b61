/*
 * Builds and maintains CPU triangle meshes and hands out shared built-in shapes. A shape request
 * is clamped, looked up in a process-wide cache and, on a miss, generated into a local Mesh that
 * Finish colours white, measures and registers. Meshes from caller arrays are checked instead and
 * skip the cache. The cache owns its meshes, while a second table maps ids to weak references;
 * each table has its own mutex. Code that edits the arrays, Append included, must call MarkChanged
 * afterwards, because bounds and version are stored rather than computed on demand.
 */
#include "platform/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/engine/Log.h"
#include "platform/render_device.h"

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;
// Starts at 1 and counts atomically, so meshes made on several threads get different ids.
std::atomic<uint64_t> g_nextMeshId{1};
}  // namespace

// ---- bounds ---------------------------------------------------------------------------------------

void Bounds::Encapsulate(vec3 p) {
  // An empty box has both corners at the origin, so the first point must replace them. Otherwise a
  // box around the single point (5, 5, 5) would reach back to (0, 0, 0).
  if (!valid) {
    min = max = p;
    valid = true;
    return;
  }
  min = glm::min(min, p);
  max = glm::max(max, p);
}

void Bounds::Encapsulate(const Bounds& other) {
  if (!other.valid) return;
  Encapsulate(other.min);
  Encapsulate(other.max);
}

// The result stays axis-aligned but can be looser than its contents: a unit cube turned 45 degrees
// about Y gets a box about 1.41 wide in X and Z. The transformed w is dropped, so `m` has to be
// affine.
Bounds Bounds::Transformed(const mat4& m) const {
  Bounds out;
  if (!valid) return out;
  for (int i = 0; i < 8; ++i) {
    vec3 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    out.Encapsulate(vec3(m * vec4(corner, 1)));
  }
  return out;
}

uint32_t PackColor(Color c) {
  auto channel = [](float v) {
    // NaN and both infinities become 0 first, since a NaN would pass through the clamp and leave
    // lround without a defined result. Rounding is to the nearest step: 0.5 becomes 128, and
    // opaque red packs to 0xff0000ff.
    v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    return static_cast<uint32_t>(std::lround(v * 255.0f));
  };
  return channel(c.r) | (channel(c.g) << 8) | (channel(c.b) << 16) | (channel(c.a) << 24);
}

Color UnpackColor(uint32_t rgba) {
  return Color{(rgba & 0xff) / 255.0f, ((rgba >> 8) & 0xff) / 255.0f, ((rgba >> 16) & 0xff) / 255.0f,
               ((rgba >> 24) & 0xff) / 255.0f};
}

// ---- mesh -----------------------------------------------------------------------------------------

Mesh::Mesh() : id_(g_nextMeshId++) {}

Mesh::~Mesh() {
  if (gpu_.device != 0) detail::ReleaseGpuSlot(detail::GpuKind::Mesh, gpu_.device, gpu_.index);
}

// To the renderer the copy is a new mesh: it has a fresh id, version 1 and an empty GPU slot, so
// destroying it does not release the slot of `other`. Bounds are copied as they stand, without
// being recomputed.
Mesh::Mesh(const Mesh& other)
    : name(other.name),
      positions(other.positions),
      normals(other.normals),
      colors(other.colors),
      uvs(other.uvs),
      indices(other.indices),
      influences(other.influences),
      boneNames(other.boneNames),
      bindPoses(other.bindPoses),
      blendShapes(other.blendShapes),
      id_(g_nextMeshId++),
      bounds_(other.bounds_) {}

// Assignment replaces the arrays but keeps this mesh's id and GPU slot. MarkChanged then raises
// the version, which tells a backend holding the old upload to refresh it.
Mesh& Mesh::operator=(const Mesh& other) {
  if (this == &other) return *this;
  name = other.name;
  positions = other.positions;
  normals = other.normals;
  colors = other.colors;
  uvs = other.uvs;
  indices = other.indices;
  influences = other.influences;
  boneNames = other.boneNames;
  bindPoses = other.bindPoses;
  blendShapes = other.blendShapes;
  MarkChanged();
  return *this;
}

// Starts from an empty box so that bounds can shrink after an edit. Positions that no triangle
// uses count too, and a mesh without positions ends with invalid bounds.
void Mesh::MarkChanged() {
  bounds_ = Bounds{};
  for (const vec3& p : positions) bounds_.Encapsulate(p);
  ++version_;
}

int Mesh::BlendShapeIndex(std::string_view shapeName) const {
  for (size_t i = 0; i < blendShapes.size(); ++i)
    if (blendShapes[i].name == shapeName) return static_cast<int>(i);
  return -1;
}

// The cross product of two edges is twice the triangle's area long, so summing it unnormalised
// gives large triangles more say. Vertices are matched by index, not position, so duplicates along
// a seam or hard edge keep separate normals.
void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), vec3(0));
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
    vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (vec3& n : normals) {
    float len = glm::length(n);
    // Vertices in no triangle, or whose sums cancel out, have no direction to normalise and get
    // straight up instead.
    n = len > 1e-12f ? n / len : vec3(0, 1, 0);
  }
}

// Stops at the first problem and describes it in `why`; on success `why` is left as it was.
bool Mesh::Validate(std::string& why) const {
  size_t n = positions.size();
  auto fits = [&](size_t count, const char* what) {
    if (count != 0 && count != n) {
      why = std::string(what) + " has " + std::to_string(count) + " entries for " + std::to_string(n) + " vertices";
      return false;
    }
    return true;
  };
  if (!fits(normals.size(), "normals") || !fits(colors.size(), "colors") || !fits(uvs.size(), "uvs") ||
      !fits(influences.size(), "influences"))
    return false;
  if (indices.size() % 3 != 0) {
    why = "index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    return false;
  }
  for (uint32_t i : indices)
    if (i >= n) {
      why = "index " + std::to_string(i) + " is out of range for " + std::to_string(n) + " vertices";
      return false;
    }
  // bindPoses may be empty to mean identity, so the longer of the two lists sets the limit.
  size_t bones = std::max(boneNames.size(), bindPoses.size());
  // Slots with weight 0 are not checked, so unused ones may hold leftover indices. With no bones
  // at all, one positive weight is enough to fail.
  for (const BoneInfluence& b : influences)
    for (int k = 0; k < 4; ++k)
      if (b.weights[k] > 0 && b.bones[static_cast<size_t>(k)] >= bones) {
        why = "bone index " + std::to_string(b.bones[static_cast<size_t>(k)]) + " is out of range for " +
              std::to_string(bones) + " bones";
        return false;
      }
  for (const BlendShape& s : blendShapes)
    if (s.deltaPositions.size() != n || (!s.deltaNormals.empty() && s.deltaNormals.size() != n)) {
      why = "blend shape \"" + s.name + "\" does not have one offset per vertex";
      return false;
    }
  return true;
}

// Existing normals, colors and uvs must already match the positions, because each gains one entry
// per new vertex. The part's own influences, bones and blend shapes are not read. Bounds and
// version do not change here, so call MarkChanged after the last part.
void Mesh::Append(const Mesh& part, const mat4& m, uint32_t color, int bone) {
  uint32_t base = static_cast<uint32_t>(positions.size());
  // The inverse transpose keeps normals perpendicular under uneven scale: with a scale of (2, 1,
  // 1), the normal (1, 1, 0) has to turn towards (0.5, 1, 0), not (2, 1, 0).
  glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
  // A negative determinant means the transform reflects the part and turns its triangles inside
  // out. The index loop below swaps two corners to restore the outward winding.
  bool mirrored = glm::determinant(glm::mat3(m)) < 0;
  size_t n = part.positions.size();
  for (size_t i = 0; i < n; ++i) {
    positions.push_back(vec3(m * vec4(part.positions[i], 1)));
    vec3 normal = i < part.normals.size() ? normalMatrix * part.normals[i] : vec3(0, 1, 0);
    float len = glm::length(normal);
    normals.push_back(len > 1e-12f ? normal / len : vec3(0, 1, 0));
    // A colour of 0 means not given: the part's own colour is used, or opaque white when it has
    // none.
    colors.push_back(color != 0 ? color : (i < part.colors.size() ? part.colors[i] : 0xffffffffu));
    uvs.push_back(i < part.uvs.size() ? part.uvs[i] : vec2(0));
  }
  // Influences exist for all vertices or for none. When the first bound part arrives, the vertices
  // before it get the default influence (bone 0, weight 1), and later parts without a bone are
  // tied to bone 0 as well.
  if (bone >= 0 || !influences.empty()) {
    influences.resize(base, BoneInfluence{});
    BoneInfluence b;
    b.bones[0] = static_cast<uint16_t>(std::max(bone, 0));
    influences.resize(base + n, b);
  }
  for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
    uint32_t a = part.indices[t] + base, b = part.indices[t + 1] + base, c = part.indices[t + 2] + base;
    indices.push_back(a);
    indices.push_back(mirrored ? c : b);
    indices.push_back(mirrored ? b : c);
  }
  // Shapes of earlier parts do not move the new vertices.
  for (BlendShape& s : blendShapes) {
    s.deltaPositions.resize(positions.size(), vec3(0));
    if (!s.deltaNormals.empty()) s.deltaNormals.resize(positions.size(), vec3(0));
  }
}

// ---- primitives -------------------------------------------------------------------------------------
// Triangles wind so that cross(b - a, c - a) points out of the surface.

namespace {

void AddVertex(Mesh& m, vec3 p, vec3 n, vec2 uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
}

void AddQuadIndices(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // a-b-c-d counter-clockwise seen from outside
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// A grid over a rectangle: corner + u * s + v * t, s x t points, normal n.
void AddGrid(Mesh& m, vec3 corner, vec3 u, vec3 v, vec3 n, int cols, int rows) {
  // Counting from the current size lets several grids share one mesh. cols and rows must be at
  // least 1, since they are divisors below.
  uint32_t base = static_cast<uint32_t>(m.positions.size());
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) {
      float s = static_cast<float>(i) / cols, t = static_cast<float>(j) / rows;
      AddVertex(m, corner + u * s + v * t, n, vec2(s, t));
    }
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      // Rows are cols + 1 vertices apart. With cols = 2, the cell i = 1, j = 1 has a = 4, b = 5, c
      // = 8 and d = 7, counted from base.
      uint32_t a = base + static_cast<uint32_t>(j * (cols + 1) + i);
      uint32_t b = a + 1, d = a + static_cast<uint32_t>(cols + 1), c = d + 1;
      // The plane has u along +X and v along +Z, whose cross product is -Y while its normal is +Y,
      // so its corners go in reverse to face outwards.
      if (glm::dot(glm::cross(u, v), n) >= 0)
        AddQuadIndices(m, a, b, c, d);
      else
        AddQuadIndices(m, a, d, c, b);
    }
}

// The order counts: colors need the final vertex count, and Track registers the shared object
// under its own id, so it comes after make_shared.
std::shared_ptr<Mesh> Finish(Mesh&& m, std::string name, std::string source) {
  m.name = std::move(name);
  m.source = std::move(source);
  m.colors.assign(m.positions.size(), 0xffffffffu);
  m.MarkChanged();
  auto shared = std::make_shared<Mesh>(std::move(m));
  Meshes::Track(shared);
  return shared;
}

// Six separate faces of four vertices make 24, so edges stay sharp. Taking the next two axes in
// cyclic order makes u x v point along the positive axis; AddGrid reverses the corners on the
// negative sides.
Mesh BuildBox() {
  Mesh m;
  const vec3 axes[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};
  for (int a = 0; a < 3; ++a)
    for (int sign = -1; sign <= 1; sign += 2) {
      vec3 n = axes[a] * static_cast<float>(sign);
      vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      AddGrid(m, n * 0.5f - u * 0.5f - v * 0.5f, u, v, n, 1, 1);
    }
  return m;
}

// Latitude/longitude sphere of `rings` bands and `segments` columns with its seam duplicated for uvs.
Mesh BuildSphere(int rings, int segments) {
  Mesh m;
  for (int r = 0; r <= rings; ++r) {
    float phi = kPi * r / rings;  // 0 at the top
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * kPi * s / segments;
      vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      AddVertex(m, n * 0.5f, n, vec2(static_cast<float>(s) / segments, 1.0f - static_cast<float>(r) / rings));
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // At a pole the whole row sits on one point, so one triangle of each cell there has no area
      // and is left out. With 10 rings and 14 segments that leaves 14 * 2 * 9 = 252 triangles.
      uint32_t a = static_cast<uint32_t>(r * (segments + 1) + s), b = a + 1;
      uint32_t d = a + static_cast<uint32_t>(segments + 1), c = d + 1;
      // a-b-d and b-c-d face outwards (theta grows towards +z, rows run downwards).
      if (r != 0) m.indices.insert(m.indices.end(), {a, b, d});
      if (r != rings - 1) m.indices.insert(m.indices.end(), {b, c, d});
    }
  return m;
}

// Surface of revolution around Y through (radius, y) profile points with their normals.
Mesh BuildLathe(const std::vector<vec2>& profile, const std::vector<vec2>& profileNormals, int segments) {
  Mesh m;
  // Needs at least two profile points, because the v coordinate divides by rows - 1, and one
  // normal per point.
  int rows = static_cast<int>(profile.size());
  for (int r = 0; r < rows; ++r)
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * kPi * s / segments;
      float c = std::cos(theta), sn = std::sin(theta);
      vec3 p(profile[r].x * c, profile[r].y, profile[r].x * sn);
      vec3 n(profileNormals[r].x * c, profileNormals[r].y, profileNormals[r].x * sn);
      AddVertex(m, p, glm::normalize(n), vec2(static_cast<float>(s) / segments, static_cast<float>(r) / (rows - 1)));
    }
  // Profiles run from the top down, like the sphere.
  for (int r = 0; r + 1 < rows; ++r)
    for (int s = 0; s < segments; ++s) {
      uint32_t a = static_cast<uint32_t>(r * (segments + 1) + s), b = a + 1;
      uint32_t d = a + static_cast<uint32_t>(segments + 1), c = d + 1;
      // A row on the axis has no width, so triangles with an edge along it are dropped. The
      // threshold also catches a radius from sin(pi), which is not exactly 0 in float.
      if (profile[r].x > 1e-6f) m.indices.insert(m.indices.end(), {a, b, d});
      if (profile[r + 1].x > 1e-6f) m.indices.insert(m.indices.end(), {b, c, d});
    }
  return m;
}

// The rim gets vertices of its own rather than the side's, because the normals differ there and
// the edge must stay sharp.
void AddDisc(Mesh& m, float y, float radius, bool up, int segments) {
  uint32_t center = static_cast<uint32_t>(m.positions.size());
  vec3 n(0, up ? 1.0f : -1.0f, 0);
  AddVertex(m, vec3(0, y, 0), n, vec2(0.5f));
  for (int s = 0; s <= segments; ++s) {
    float theta = 2 * kPi * s / segments;
    AddVertex(m, vec3(radius * std::cos(theta), y, radius * std::sin(theta)), n,
              vec2(0.5f + 0.5f * std::cos(theta), 0.5f + 0.5f * std::sin(theta)));
  }
  for (int s = 0; s < segments; ++s) {
    uint32_t a = center + 1 + static_cast<uint32_t>(s), b = a + 1;
    if (up)
      m.indices.insert(m.indices.end(), {center, b, a});
    else
      m.indices.insert(m.indices.end(), {center, a, b});
  }
}

Mesh BuildCapsule(int rings, int segments) {
  // Two hemispheres of radius 0.5 joined by a cylinder; 2 high in total.
  int half = std::max(2, rings / 2);
  // The widest ring appears twice, at y = 0.5 and at y = -0.5, and the strip BuildLathe makes
  // between them is the cylinder. With rings = 8, half is 4 and the profile has 10 points from y =
  // 1 down to y = -1.
  std::vector<vec2> profile, normals;
  for (int i = 0; i <= half; ++i) {
    float phi = 0.5f * kPi * i / half;
    profile.emplace_back(0.5f * std::sin(phi), 0.5f + 0.5f * std::cos(phi));
    normals.emplace_back(std::sin(phi), std::cos(phi));
  }
  for (int i = 0; i <= half; ++i) {
    float phi = 0.5f * kPi + 0.5f * kPi * i / half;
    profile.emplace_back(0.5f * std::sin(phi), -0.5f + 0.5f * std::cos(phi));
    normals.emplace_back(std::sin(phi), std::cos(phi));
  }
  return BuildLathe(profile, normals, segments);
}

Mesh BuildCylinder(int segments) {
  Mesh m = BuildLathe({{0.5f, 1}, {0.5f, -1}}, {{1, 0}, {1, 0}}, segments);
  AddDisc(m, 1, 0.5f, true, segments);
  AddDisc(m, -1, 0.5f, false, segments);
  return m;
}

Mesh BuildCone(int segments) {
  // Side normals lean up by the slope (radius 0.5 over height 1).
  vec2 n = glm::normalize(vec2(1.0f, 0.5f));
  Mesh m = BuildLathe({{0.0f, 0.5f}, {0.5f, -0.5f}}, {n, n}, segments);
  AddDisc(m, -0.5f, 0.5f, false, segments);
  return m;
}

Mesh BuildRoundedBox(float radius, int segments) {
  // A cube grid whose coordinates crowd into the rounded bands, pushed out onto the rounded surface.
  radius = std::clamp(radius, 0.0f, 0.5f);
  float h = 0.5f, inner = h - radius;
  std::vector<float> coords;
  // With radius 0.15 and 3 segments this loop runs from -0.5 to -0.35 and the next from 0.35 to
  // 0.5, giving 8 coordinates and 7 cells per side.
  for (int k = 0; k <= segments; ++k) coords.push_back(-inner - radius * std::cos(0.5f * kPi * k / segments));
  for (int k = segments; k >= 0; --k) coords.push_back(inner + radius * std::cos(0.5f * kPi * k / segments));
  // Radius 0 makes each loop repeat one value, and radius 0.5 makes the loops meet at 0. Dropping
  // near-equal neighbours prevents cells without area; it relies on the ascending order of the
  // loops.
  coords.erase(std::unique(coords.begin(), coords.end(), [](float a, float b) { return std::fabs(a - b) < 1e-6f; }),
               coords.end());
  int n = static_cast<int>(coords.size()) - 1;
  Mesh m;
  const vec3 axes[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};
  for (int a = 0; a < 3; ++a)
    for (int sign = -1; sign <= 1; sign += 2) {
      vec3 faceNormal = axes[a] * static_cast<float>(sign);
      vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      uint32_t base = static_cast<uint32_t>(m.positions.size());
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
          vec3 p = faceNormal * h + u * coords[i] + v * coords[j];
          // `core` is the nearest point of the inner box, and the vertex is placed `radius` away
          // from it. On the flat part that is straight along the face normal; near edges and
          // corners the directions fan out. With radius 0 there is no offset, so the face normal
          // stands in.
          vec3 core = glm::clamp(p, vec3(-inner), vec3(inner));
          vec3 d = p - core;
          float len = glm::length(d);
          vec3 normal = len > 1e-6f ? d / len : faceNormal;
          AddVertex(m, core + normal * radius, normal, vec2(static_cast<float>(i) / n, static_cast<float>(j) / n));
        }
      bool ccw = glm::dot(glm::cross(u, v), faceNormal) >= 0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          uint32_t p0 = base + static_cast<uint32_t>(j * (n + 1) + i);
          uint32_t p1 = p0 + 1, p3 = p0 + static_cast<uint32_t>(n + 1), p2 = p3 + 1;
          if (ccw)
            AddQuadIndices(m, p0, p1, p2, p3);
          else
            AddQuadIndices(m, p0, p3, p2, p1);
        }
    }
  return m;
}

// Content spelling of a shape with its segment counts (what WriteField gives back).
std::string ShapeSource(const char* shape, int rings, int segments) {
  return std::string("{\"shape\": \"") + shape + "\", \"segments\": [" + std::to_string(rings) + ", " +
         std::to_string(segments) + "]}";
}

struct PrimitiveCache {
  std::mutex mutex;
  std::map<std::tuple<std::string, int, int, int>, std::shared_ptr<Mesh>> meshes;
};
PrimitiveCache& Cache() {
  static PrimitiveCache* cache = new PrimitiveCache;  // lives for the process: shared meshes outlive worlds
  return *cache;
}

template <class Build>
std::shared_ptr<Mesh> Cached(const char* kind, int a, int b, int c, Build build) {
  PrimitiveCache& cache = Cache();
  // The lock is held during the build, so two threads asking for the same shape get one mesh. The
  // mutex is not recursive, so `build` must not request another cached shape. Track takes the live
  // table's lock inside this one; keep that order.
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto key = std::make_tuple(std::string(kind), a, b, c);
  auto it = cache.meshes.find(key);
  if (it != cache.meshes.end()) return it->second;
  std::shared_ptr<Mesh> mesh = build();
  // The cache keeps a strong reference, so the mesh stays alive and an edit to it would show for
  // all its users.
  cache.meshes.emplace(key, mesh);
  return mesh;
}

struct LiveMeshes {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::weak_ptr<Mesh>> byId;
};
LiveMeshes& Live() {
  static LiveMeshes* live = new LiveMeshes;
  return *live;
}

}  // namespace

namespace Meshes {

std::shared_ptr<Mesh> Box() {
  return Cached("Box", 0, 0, 0, [] { return Finish(BuildBox(), "Box", "\"Box\""); });
}
std::shared_ptr<Mesh> Sphere(int rings, int segments) {
  // Clamping comes before the key, so Sphere(1, 1) and Sphere(3, 3) share one mesh.
  rings = std::clamp(rings, 3, 64);
  segments = std::clamp(segments, 3, 128);
  return Cached("Sphere", rings, segments, 0, [&] { return Finish(BuildSphere(rings, segments), "Sphere", ShapeSource("Sphere", rings, segments)); });
}
std::shared_ptr<Mesh> Capsule(int rings, int segments) {
  rings = std::clamp(rings, 4, 64);
  segments = std::clamp(segments, 3, 128);
  return Cached("Capsule", rings, segments, 0, [&] { return Finish(BuildCapsule(rings, segments), "Capsule", ShapeSource("Capsule", rings, segments)); });
}
std::shared_ptr<Mesh> Cylinder(int segments) {
  segments = std::clamp(segments, 3, 128);
  return Cached("Cylinder", segments, 0, 0, [&] { return Finish(BuildCylinder(segments), "Cylinder", ShapeSource("Cylinder", 0, segments)); });
}
std::shared_ptr<Mesh> Cone(int segments) {
  segments = std::clamp(segments, 3, 128);
  return Cached("Cone", segments, 0, 0, [&] { return Finish(BuildCone(segments), "Cone", ShapeSource("Cone", 0, segments)); });
}
std::shared_ptr<Mesh> Plane(int subdivisions) {
  subdivisions = std::clamp(subdivisions, 1, 64);
  return Cached("Plane", subdivisions, 0, 0, [&] {
    Mesh m;
    AddGrid(m, vec3(-0.5f, 0, -0.5f), vec3(1, 0, 0), vec3(0, 0, 1), vec3(0, 1, 0), subdivisions, subdivisions);
    return Finish(std::move(m), "Plane", ShapeSource("Plane", subdivisions, 0));
  });
}
std::shared_ptr<Mesh> Quad() {
  return Cached("Quad", 0, 0, 0, [] {
    Mesh m;
    AddGrid(m, vec3(-0.5f, -0.5f, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, -1), 1, 1);
    return Finish(std::move(m), "Quad", "\"Quad\"");
  });
}
std::shared_ptr<Mesh> RoundedBox(float radius, int segments) {
  radius = std::clamp(std::isfinite(radius) ? radius : 0.15f, 0.0f, 0.5f);
  segments = std::clamp(segments, 1, 16);
  // The key counts thousandths: 0.15 becomes 150. Radii that round to the same number share the
  // mesh built first.
  int key = static_cast<int>(std::lround(radius * 1000));
  return Cached("RoundedBox", key, segments, 0,
                [&] {
                  return Finish(BuildRoundedBox(radius, segments), "RoundedBox",
                                "{\"shape\": \"RoundedBox\", \"segments\": [0, " + std::to_string(segments) +
                                    "], \"radius\": " + std::to_string(radius) + "}");
                });
}

std::shared_ptr<Mesh> FromData(std::string name, std::vector<vec3> positions, std::vector<uint32_t> indices,
                               std::vector<vec3> normals, std::vector<uint32_t> colors, std::vector<vec2> uvs,
                               std::string& why) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = std::move(name);
  mesh->positions = std::move(positions);
  mesh->indices = std::move(indices);
  mesh->normals = std::move(normals);
  mesh->colors = std::move(colors);
  mesh->uvs = std::move(uvs);
  // Arrays that do not fit are rejected before Track, so FindLive cannot return them. Accepted
  // ones become a new mesh on each call.
  if (!mesh->Validate(why)) return nullptr;
  if (mesh->normals.empty()) mesh->RecalculateNormals();
  mesh->MarkChanged();
  Track(mesh);
  return mesh;
}

std::shared_ptr<Mesh> Primitive(std::string_view shape, int rings, int segments, float radius) {
  // Zero or negative means not given. Cylinder, Cone and RoundedBox prefer segments and fall back
  // to rings, so a lone 12 passed as rings still gives Cylinder(12).
  auto pick = [](int v, int fallback) { return v > 0 ? v : fallback; };
  if (shape == "Box") return Box();
  if (shape == "Sphere") return Sphere(pick(rings, 10), pick(segments, 14));
  if (shape == "Capsule") return Capsule(pick(rings, 8), pick(segments, 14));
  if (shape == "Cylinder") return Cylinder(pick(segments, pick(rings, 14)));
  if (shape == "Cone") return Cone(pick(segments, pick(rings, 14)));
  if (shape == "Plane") return Plane(pick(rings, 1));
  if (shape == "Quad") return Quad();
  if (shape == "RoundedBox") return RoundedBox(radius >= 0 ? radius : 0.15f, pick(segments, pick(rings, 3)));
  return nullptr;
}

std::shared_ptr<Mesh> FindLive(uint64_t id) {
  LiveMeshes& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  auto it = live.byId.find(id);
  if (it == live.byId.end()) return nullptr;
  // Locking the weak reference gives the caller an owner that keeps the mesh alive, or null once
  // it has died; the dead entry is then removed.
  std::shared_ptr<Mesh> mesh = it->second.lock();
  if (!mesh) live.byId.erase(it);
  return mesh;
}

// Sweeps run when the table holds 128, 192, 256 and so on entries. They also free memory, since a
// mesh made by make_shared keeps its storage until the last weak reference goes.
void Track(const std::shared_ptr<Mesh>& mesh) {
  if (!mesh) return;
  LiveMeshes& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  // Drop dead entries now and then so the table stays the size of the live set.
  if (live.byId.size() > 64 && live.byId.size() % 64 == 0)
    for (auto it = live.byId.begin(); it != live.byId.end();)
      it = it->second.expired() ? live.byId.erase(it) : std::next(it);
  live.byId[mesh->Id()] = mesh;
}

}  // namespace Meshes
}  // namespace eng
