// Content loader: builds objects from the JSON files of scenes, templates and prefabs. A bad file never
// stops the game: every problem becomes one message "file: /json/pointer: what was expected", logged as a
// warning and returned, and whatever could be built is kept (a bad field keeps its default value).
//
// An object:
//   {"name": "Mom", "active": true,
//    "transform": {"position": [0, 1, 0], "rotation": [0, 90, 0], "scale": 1.5},
//    "components": [{"type": "Spinner", "enabled": true, "speed": 2.5, "target": "Hand/Ring"}],
//    "children": [{"name": "Hand"}]}
// rotation is Euler degrees [x, y, z] or a quaternion [x, y, z, w]; scale is a number or [x, y, z].
// Every key is optional; the root's name defaults to the file name, other objects' to "Object".
// Unknown keys, unknown component types and unknown fields are errors (typos must show). "type" and
// "enabled" belong to the entry, so a component must not reflect fields with those names.
//
// A prefab instance (prefabs nest; a cycle or more than kMaxPrefabDepth files deep is an error):
//   {"prefab": "Prefabs/Mom", "name": "Mom2", "active": true, "transform": {...},
//    "overrides": {"Hand": {"active": false, "transform": {"position": [1, 0, 0]},
//                           "components": {"Spinner": {"speed": 4}}},
//                  "": {"components": {...}}},
//    "children": [extra objects]}
// Override keys are paths of the prefab's objects inside the instance ("" is its root); only the keys
// given change. Extra children come after the overrides and are written out whole.
//
// References (Ref<Object>, Ref<SomeComponent>, action targets) are paths from the file's root object
// ("" is the root itself); in a scene file they start at the scene's roots ("Camera/Rig").
// A scene file is {"objects": [objects]}; "Scenes/BuildList.json" is {"scenes": ["Scenes/Bootstrap", ...]}
// and gives each scene its build index.
// Limits: files over 8 MiB or nested deeper than 64 JSON levels are refused (see Resources); objects and
// components past the per-file limits below are skipped with one error.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Object;
class Transform;
class World;

/// What a load built and what went wrong.
struct ContentResult {
  std::vector<Object*> roots;        ///< the template or instance root; for a scene, its roots
  std::vector<std::string> errors;   ///< "file: /pointer: message", this file's and those of prefabs it loaded
  bool read = false;                 ///< the file was read and parsed (it may still have errors)
  /// The first root, or null when the file could not be read at all.
  Object* root() const { return roots.empty() ? nullptr : roots.front(); }
};

class Content {
 public:
  /// Objects one file may build, prefab instances' objects included; the rest is skipped.
  static constexpr int kMaxObjectsPerFile = 10000;
  /// Components one file may add; the rest are skipped.
  static constexpr int kMaxComponentsPerFile = 40000;
  /// Prefab files open at once (a prefab in a prefab in ...).
  static constexpr int kMaxPrefabDepth = 16;

  /// Builds "<path>.json" in template space (not cached: Resources::LoadTemplate is the cached way).
  static ContentResult LoadTemplateFile(World& world, std::string_view path);
  /// Builds template JSON `text` in template space; `fileName` names it in messages.
  static ContentResult LoadTemplateText(World& world, std::string_view text, const std::string& fileName);
  /// Builds "<path>.json" as live objects under `parent` (null: a scene root); callbacks run once all exist.
  static ContentResult InstantiateFile(World& world, std::string_view path, Transform* parent = nullptr);
  /// Builds the scene file "<path>.json" as scene roots; callbacks run once the whole scene exists.
  /// With `live` false the objects are made in template space instead (no callbacks: checks and tools).
  static ContentResult LoadSceneFile(World& world, std::string_view path, bool live = true);

  /// The scene paths of "Scenes/BuildList.json", by build index (empty, with a logged error, when unreadable).
  static std::vector<std::string> BuildList();
  /// Builds scene `buildIndex` of the build list; false when there is no such scene or it cannot be read.
  static bool BuildScene(World& world, int buildIndex);
  /// Makes BuildScene the world's scene builder.
  static void InstallSceneBuilder(World& world);
};

}  // namespace eng
