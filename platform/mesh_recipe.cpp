// Mesh recipes (".mesh.json"): a mesh assembled from built-in shapes, for characters and props.
//   {"base": "Prefabs/Meshes/Mom",            another recipe to start from (parts, bones, shapes)
//    "palette": {"skin": "#f3c9a9"},          colour names for parts; merged over the base's
//    "bones": ["Hips", "Spine"],              bone order; parts name their bone, vertices follow it
//    "parts": [{"name": "torso", "shape": "Sphere", "segments": [8, 12], "radius": 0.1, "bone": "Spine",
//               "position": [0, 0.1, 0], "rotation": [0, 0, 0], "scale": [0.3, 0.25, 0.2],
//               "color": "skin", "mirror": true}],
//    "blendShapes": [{"name": "Belly", "ops": [
//        {"op": "inflate", "parts": ["belly"], "center": [0, 0, 0.1], "radius": 0.25, "amount": 0.08},
//        {"op": "move", "parts": ["hem"], "center": [0, -0.2, 0], "radius": 0.3, "offset": [0, 0.1, 0]},
//        {"op": "retarget", "parts": ["lidL"], "position": [0, 0.02, 0], "scale": [0.1, 0.1, 0.1]}]}]}
// A part's position, rotation (Euler degrees) and scale are in its bone's space (mesh space without bones);
// so are the points of blend-shape ops. "mirror" adds a copy across x = 0 with "Left" and "Right" swapped
// in its name and bone (a name with neither gets ".mirror"). Ops: inflate pushes along the normals, move shifts, both fading to 0 at `radius`
// from `center` (everywhere without a radius); retarget moves the part to where those transform values
// would put it. Shapes run 0..100 like every blend shape.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/mesh.h"
#include "platform/render.h"

namespace eng {

namespace {

// The top recipe is depth 0, so it can stand on a chain of at most 8 bases. This limit is also
// what ends a recipe that leads back to itself, since visited paths are not recorded.
constexpr int kMaxBaseDepth = 8;

struct PartPose {
  vec3 position{0, 0, 0};
  vec3 rotation{0, 0, 0};
  vec3 scale{1, 1, 1};
  mat4 Matrix() const {
    // Applies scale first, then rotation, then translation, so scale follows the shape's own axes
    // and the position is not scaled.
    return glm::translate(mat4(1.0f), position) * glm::mat4_cast(EulerToQuat(rotation)) * glm::scale(mat4(1.0f), scale);
  }
};

// Remembers which vertices of the finished mesh came from one part. Append adds vertices in the
// shape's order, so shape vertex v is mesh vertex first + v; the blend-shape ops depend on that.
struct PartRange {
  std::string name;
  std::shared_ptr<Mesh> shape;
  PartPose pose;
  size_t first = 0, count = 0;
};

// "Left" and "Right" swapped; a name with neither gets `orElse` appended (parts) or stays (bones).
std::string SwapSides(const std::string& s, const char* orElse) {
  // Swaps one match, looking for "Left" before "Right", and case counts. "armLeft" becomes
  // "armRight", while "lidL" has neither word and becomes "lidL.mirror" as a part name.
  std::string out = s;
  size_t at = out.find("Left");
  if (at != std::string::npos) return out.replace(at, 4, "Right");
  at = out.find("Right");
  if (at != std::string::npos) return out.replace(at, 5, "Left");
  return out + orElse;
}

void ReadScale(FieldContext& c, const Json& j, vec3& v, const std::string& at) {
  // A single number scales all axes alike: 2 reads as (2, 2, 2).
  if (j.is_number()) {
    float s = 1;
    ReadField(c, j, s, at);
    v = vec3(s);
  } else {
    ReadField(c, j, v, at);
  }
}

// Absent keys leave the pose untouched. The retarget op relies on this: it starts from the part's
// own pose and overrides just what the op names.
void ReadPose(FieldContext& c, const Json& j, PartPose& pose, const std::string& at) {
  if (auto it = j.find("position"); it != j.end()) ReadField(c, *it, pose.position, at + "/position");
  if (auto it = j.find("rotation"); it != j.end()) ReadField(c, *it, pose.rotation, at + "/rotation");
  if (auto it = j.find("scale"); it != j.end()) ReadScale(c, *it, pose.scale, at + "/scale");
}

bool ReadColor(FieldContext& c, const Json& j, const std::map<std::string, Color>& palette, Color& out,
               const std::string& at) {
  // Text without a leading # is looked up in the palette, and an unknown name leaves `out` as it
  // was, which for a part is white. Other forms go to ReadField, whose success is judged by
  // whether it added an error.
  if (j.is_string()) {
    const std::string& name = j.get_ref<const std::string&>();
    if (!name.empty() && name[0] != '#') {
      auto it = palette.find(name);
      if (it == palette.end()) {
        c.Error(at, "colour \"" + name + "\" is not in the palette");
        return false;
      }
      out = it->second;
      return true;
    }
  }
  size_t before = c.errors.size();
  ReadField(c, j, out, at);
  return c.errors.size() == before;
}

// The recipe with its bases folded in: parts, bones and shapes of the nearest file that has them,
// palettes merged from the deepest base up.
bool Resolve(const Json& recipe, FieldContext& c, Json& out, int depth) {
  if (!recipe.is_object()) {
    c.Error("/", "expected a recipe object");
    return false;
  }
  // The base fills this first and the recipe then writes over it, so the nearest file wins.
  Json merged = Json::object();
  if (auto base = recipe.find("base"); base != recipe.end()) {
    if (!base->is_string()) {
      c.Error("/base", "expected a recipe path");
      return false;
    }
    if (depth >= kMaxBaseDepth) {
      c.Error("/base", "bases nest more than " + std::to_string(kMaxBaseDepth) + " deep (a cycle?)");
      return false;
    }
    std::string text, error;
    if (!Resources::ReadText(base->get<std::string>(), ".mesh.json", text, error)) {
      c.Error("/base", error);
      return false;
    }
    std::optional<Json> parsed = Resources::ParseJson(text, error);
    if (!parsed) {
      c.Error("/base", base->get<std::string>() + ": " + error);
      return false;
    }
    if (!Resolve(*parsed, c, merged, depth + 1)) return false;
  }
  for (auto it = recipe.begin(); it != recipe.end(); ++it) {
    // Left out so that the merged recipe has no base key, which FromRecipe would report as
    // unknown.
    if (it.key() == "base") continue;
    if (it.key() == "palette" && it->is_object() && merged.contains("palette")) {
      // Palettes merge colour by colour: a base with skin and hair keeps its hair when this recipe
      // sets just skin. Other keys replace the base's value whole, so a `parts` list here discards
      // the base's parts.
      for (auto p = it->begin(); p != it->end(); ++p) merged["palette"][p.key()] = p.value();
    } else {
      merged[it.key()] = it.value();
    }
  }
  out = std::move(merged);
  return true;
}

float Falloff(vec3 p, vec3 center, float radius) {
  if (radius <= 0) return 1;
  float t = glm::length(p - center) / radius;
  if (t >= 1) return 0;
  // Squaring makes the slope as well as the value reach 0 at the radius, so no crease shows there.
  // Half-way out, t = 0.5 gives 0.75 squared, about 0.56.
  float u = 1 - t * t;
  return u * u;
}

}  // namespace

namespace Meshes {

// Text that cannot be parsed, a base that cannot be resolved or a missing parts list returns null.
// Later problems are gathered in `c` while building goes on, and the mesh is returned together
// with a filled `error`, so callers have to look at both. Each successful call builds a new mesh.
std::shared_ptr<Mesh> FromRecipe(std::string_view jsonText, const std::string& fileName, std::string& error) {
  FieldContext c;
  c.file = fileName;
  std::optional<Json> parsed = Resources::ParseJson(jsonText, error);
  if (!parsed) {
    error = fileName + ": " + error;
    return nullptr;
  }
  Json recipe;
  if (!Resolve(*parsed, c, recipe, 0)) {
    error = c.errors.empty() ? fileName + ": cannot read the recipe" : c.errors.front();
    return nullptr;
  }

  auto mesh = std::make_shared<Mesh>();
  mesh->name = fileName;
  std::map<std::string, Color> palette;
  std::map<std::string, int> boneIndex;
  // Palette and bones are read before the parts, so the order of keys in the file does not matter.
  for (auto it = recipe.begin(); it != recipe.end(); ++it) {
    const std::string& key = it.key();
    if (key == "palette") {
      if (!it->is_object()) {
        c.Error("/palette", "expected an object of colours");
        continue;
      }
      for (auto p = it->begin(); p != it->end(); ++p) {
        Color col;
        size_t before = c.errors.size();
        ReadField(c, p.value(), col, "/palette/" + p.key());
        if (c.errors.size() == before) palette[p.key()] = col;
      }
    } else if (key == "bones") {
      ReadField(c, *it, mesh->boneNames, "/bones");
      for (size_t i = 0; i < mesh->boneNames.size(); ++i) boneIndex[mesh->boneNames[i]] = static_cast<int>(i);
    } else if (key != "parts" && key != "blendShapes" && key != "name") {
      c.Error("/" + key, "unknown key (expected base, palette, bones, parts, blendShapes, name)");
    }
  }
  if (auto n = recipe.find("name"); n != recipe.end()) ReadField(c, *n, mesh->name, "/name");

  std::vector<PartRange> parts;
  const Json* partList = recipe.contains("parts") ? &recipe["parts"] : nullptr;
  if (!partList || !partList->is_array() || partList->empty()) {
    error = fileName + ": /parts: expected a non-empty array of parts";
    return nullptr;
  }
  for (size_t i = 0; i < partList->size(); ++i) {
    const Json& pj = (*partList)[i];
    std::string at = "/parts/" + std::to_string(i);
    if (!pj.is_object()) {
      c.Error(at, "expected a part object");
      continue;
    }
    std::string shapeName = "Sphere", name = "part" + std::to_string(i), bone;
    // These are the values Primitive takes as not given, so each shape falls back to its own
    // defaults.
    int32_t rings = 0, segments = 0;
    float radius = -1;
    bool mirror = false;
    Color color{1, 1, 1, 1};
    PartPose pose;
    for (auto it = pj.begin(); it != pj.end(); ++it) {
      const std::string& key = it.key();
      std::string where = at + "/" + key;
      if (key == "shape") ReadField(c, *it, shapeName, where);
      else if (key == "name") ReadField(c, *it, name, where);
      else if (key == "bone") ReadField(c, *it, bone, where);
      else if (key == "radius") ReadField(c, *it, radius, where);
      else if (key == "mirror") ReadField(c, *it, mirror, where);
      else if (key == "color") ReadColor(c, *it, palette, color, where);
      else if (key == "segments") {
        // [8, 12] means 8 rings and 12 segments. With one number, segments stays 0 and Primitive
        // chooses.
        std::vector<int32_t> s;
        ReadField(c, *it, s, where);
        if (!s.empty()) rings = s[0];
        if (s.size() > 1) segments = s[1];
      } else if (key != "position" && key != "rotation" && key != "scale") {
        c.Error(where, "unknown part key");
      }
    }
    ReadPose(c, pj, pose, at);
    // Comes from the shared cache, so the shape may be read here but must not be edited.
    std::shared_ptr<Mesh> shape = Primitive(shapeName, rings, segments, radius);
    if (!shape) {
      c.Error(at + "/shape", "unknown shape \"" + shapeName + "\"");
      continue;
    }
    for (int side = 0; side < (mirror ? 2 : 1); ++side) {
      PartRange range;
      range.name = side == 0 ? name : SwapSides(name, ".mirror");
      range.shape = shape;
      range.pose = pose;
      std::string boneName = side == 0 ? bone : SwapSides(bone, "");
      if (side == 1) {
        // Reflecting across x = 0 keeps turns about X and reverses those about Y and Z: position
        // (0.2, 1, 0) with rotation (0, 30, 10) becomes (-0.2, 1, 0) with (0, -30, -10). The scale
        // keeps its signs, so mirroring does not itself flip triangles.
        range.pose.position.x = -pose.position.x;
        range.pose.rotation = vec3(pose.rotation.x, -pose.rotation.y, -pose.rotation.z);
      }
      // -1 leaves the part unbound, which is the case when the recipe lists no bones. With bones,
      // a name that is not found is reported and bone 0 stands in, so the vertices still carry a
      // valid index.
      int b = -1;
      if (!mesh->boneNames.empty()) {
        auto found = boneIndex.find(boneName);
        if (found == boneIndex.end()) {
          c.Error(at + "/bone", "bone \"" + boneName + "\" is not in /bones");
          b = 0;
        } else {
          b = found->second;
        }
      }
      range.first = mesh->positions.size();
      // The pose is relative to the bone and bindPoses stays empty, which means identity, so
      // vertices are stored directly in bone space.
      mesh->Append(*shape, range.pose.Matrix(), PackColor(color), b);
      range.count = mesh->positions.size() - range.first;
      parts.push_back(std::move(range));
    }
  }

  if (auto shapes = recipe.find("blendShapes"); shapes != recipe.end()) {
    if (!shapes->is_array()) c.Error("/blendShapes", "expected an array");
    for (size_t s = 0; shapes->is_array() && s < shapes->size(); ++s) {
      const Json& sj = (*shapes)[s];
      std::string at = "/blendShapes/" + std::to_string(s);
      BlendShape shape;
      shape.name = "shape" + std::to_string(s);
      // Sized after all parts are in place, because Validate wants one offset for each vertex of
      // the finished mesh.
      shape.deltaPositions.assign(mesh->positions.size(), vec3(0));
      shape.deltaNormals.assign(mesh->positions.size(), vec3(0));
      if (auto n = sj.find("name"); n != sj.end()) ReadField(c, *n, shape.name, at + "/name");
      const Json* ops = sj.contains("ops") ? &sj["ops"] : nullptr;
      if (!ops || !ops->is_array()) c.Error(at + "/ops", "expected an array of ops");
      for (size_t o = 0; ops && ops->is_array() && o < ops->size(); ++o) {
        const Json& oj = (*ops)[o];
        std::string oat = at + "/ops/" + std::to_string(o);
        std::string op;
        std::vector<std::string> only;
        vec3 center(0), offset(0);
        float radius = 0, amount = 0;
        if (!oj.is_object()) {
          c.Error(oat, "expected an op object");
          continue;
        }
        for (auto it = oj.begin(); it != oj.end(); ++it) {
          const std::string& key = it.key();
          std::string where = oat + "/" + key;
          if (key == "op") ReadField(c, *it, op, where);
          else if (key == "parts") ReadField(c, *it, only, where);
          else if (key == "center") ReadField(c, *it, center, where);
          else if (key == "offset") ReadField(c, *it, offset, where);
          else if (key == "radius") ReadField(c, *it, radius, where);
          else if (key == "amount") ReadField(c, *it, amount, where);
          else if (key != "position" && key != "rotation" && key != "scale") c.Error(where, "unknown op key");
        }
        if (op != "inflate" && op != "move" && op != "retarget") {
          c.Error(oat + "/op", "unknown op \"" + op + "\" (expected inflate, move, retarget)");
          continue;
        }
        for (const std::string& wanted : only)
          if (std::none_of(parts.begin(), parts.end(), [&](const PartRange& p) { return p.name == wanted; }))
            c.Error(oat + "/parts", "no part named \"" + wanted + "\"");
        for (const PartRange& part : parts) {
          // An empty list selects all parts. Names are compared after mirroring, so a mirrored
          // pair has to be listed as both "armLeft" and "armRight".
          if (!only.empty() && std::find(only.begin(), only.end(), part.name) == only.end()) continue;
          if (op == "retarget") {
            PartPose target = part.pose;
            ReadPose(c, oj, target, oat);
            mat4 from = part.pose.Matrix(), to = target.Matrix();
            glm::mat3 toNormal = glm::transpose(glm::inverse(glm::mat3(to)));
            for (size_t v = 0; v < part.count; ++v) {
              size_t vi = part.first + v;
              vec3 unit = part.shape->positions[v];
              // The offset is the gap between the vertex under the target pose and under the built
              // one, so weight 100 lands the part on the target. Moving it from y = 0.1 to y =
              // 0.02 adds -0.08 in y. Ops add up, and each measures from the base mesh, not from
              // the result of the op before.
              shape.deltaPositions[vi] += vec3(to * vec4(unit, 1)) - vec3(from * vec4(unit, 1));
              vec3 n = glm::normalize(toNormal * part.shape->normals[v]);
              shape.deltaNormals[vi] += n - mesh->normals[vi];
            }
            continue;
          }
          for (size_t v = 0; v < part.count; ++v) {
            size_t vi = part.first + v;
            // Measured on the undeformed positions, in the space of the part's own bone.
            float w = Falloff(mesh->positions[vi], center, radius);
            if (w <= 0) continue;
            // Inflate with amount 0.08 and radius 0.25 moves a vertex 0.125 from the centre by
            // 0.08 * 0.5625 = 0.045 along its normal. Inflate and move leave the normal offsets at
            // 0.
            shape.deltaPositions[vi] += op == "inflate" ? mesh->normals[vi] * (amount * w) : offset * w;
          }
        }
      }
      mesh->blendShapes.push_back(std::move(shape));
    }
  }

  std::string why;
  if (!mesh->Validate(why)) c.Error("/", why);
  if (!c.errors.empty()) {
    // The caller gets the first message and a count, such as "(and 2 more)" for three errors; the
    // log gets all of them.
    error = c.errors.front();
    if (c.errors.size() > 1) error += " (and " + std::to_string(c.errors.size() - 1) + " more)";
    for (const std::string& e : c.errors) ENG_LOG_WARN("%s", e.c_str());
  }
  // Append leaves bounds and version alone, so they are brought up to date once here, before the
  // mesh becomes findable.
  mesh->MarkChanged();
  Track(mesh);
  return mesh;
}

}  // namespace Meshes
}  // namespace eng
