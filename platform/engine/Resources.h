// Resources: files under the assets folder, named by paths relative to it with '/' and without extension
// ("Prefabs/Mom", "Tidepool/TidepoolSettings"). Templates, plain JSON and every other asset kind (through
// loaders registered by extension) load once and stay cached; no path ever leads outside the assets folder.
// Main thread only.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Reflect.h"

namespace eng {

class Object;
class World;

class Resources {
 public:
  /// Largest file read by any loader (8 MiB); bigger files are refused.
  static constexpr size_t kMaxFileBytes = 8u << 20;
  /// Deepest nesting of JSON arrays and objects accepted.
  static constexpr int kMaxJsonDepth = 64;

  /// The assets folder (default: <source folder>/assets).
  static const std::string& Root();
  /// Replaces the assets folder and forgets every cached resource.
  static void SetRoot(std::string folder);
  /// Forgets cached resources; templates already loaded stay alive in their world.
  static void ClearCache();

  /// True when `path` is a relative resource path that cannot climb out ("..", "/x", "\", NUL, "a//b" refused).
  static bool IsSafePath(std::string_view path, std::string& why);
  /// The file of `path` (with `extension` appended unless it already ends so) inside the root, after
  /// following symlinks; "" with `error` set when it is unsafe, outside the root or missing.
  static std::string FindFile(std::string_view path, std::string_view extension, std::string& error);
  /// Reads a resource file whole (at most kMaxFileBytes); false with `error` set.
  static bool ReadText(std::string_view path, std::string_view extension, std::string& text, std::string& error);
  /// Parses JSON text within kMaxJsonDepth; nullopt with `error` set ("invalid JSON: ... line 3, column 7 ...").
  static std::optional<Json> ParseJson(std::string_view text, std::string& error);
  /// "<path>.json" parsed, or nullopt with a logged error.
  static std::optional<Json> LoadJson(std::string_view path);

  /// The template of "<path>.json" in `world`, loaded once and then cached (kept across scene loads);
  /// null on failure, with the reason in `error` when given, else logged.
  static Object* LoadTemplate(std::string_view path, World& world, std::string* error = nullptr);
  /// The same in the current world.
  static Object* LoadTemplate(std::string_view path);
  /// Every template directly in `folder` (subfolders are not searched; files named "x.y.json" belong to
  /// other loaders), ordered by file name byte-wise: "01_A" < "10_B" < "9_C" < "B" < "a". A file that
  /// fails to load is left out and logged, or, when `failures` is given, its reason is appended there.
  static std::vector<Object*> LoadAll(std::string_view folder, World& world,
                                      std::vector<std::string>* failures = nullptr);
  /// The same in the current world.
  static std::vector<Object*> LoadAll(std::string_view folder);

  /// Loader of one asset kind: reads the file at `filePath` (on disk); null when it cannot.
  template <class T>
  using Loader = std::function<std::shared_ptr<T>(const std::string& filePath)>;
  /// Registers how assets of type T load: the first of `extensions` (".wav", ".mat.json") that names
  /// an existing file is read by `load`. A later registration for T replaces the earlier one.
  template <class T>
  static void RegisterLoader(std::vector<std::string> extensions, Loader<T> load) {
    AddLoader(std::type_index(typeid(T)), std::move(extensions),
              [load = std::move(load)](const std::string& file) -> std::shared_ptr<void> { return load(file); });
  }
  /// The asset of type T at `path`, loaded once and then cached; null with a logged error.
  template <class T>
  static std::shared_ptr<T> Load(std::string_view path) {
    std::string error;
    std::shared_ptr<void> asset = LoadAny(std::type_index(typeid(T)), path, error);
    if (!asset) Log(LogLevel::Warning, "Resources::Load: %s", error.c_str());
    return std::static_pointer_cast<T>(asset);
  }
  /// Type-erased Load: null with `error` set.
  static std::shared_ptr<void> LoadAny(std::type_index type, std::string_view path, std::string& error);

 private:
  static void AddLoader(std::type_index type, std::vector<std::string> extensions,
                        std::function<std::shared_ptr<void>(const std::string&)> load);
};

/// A reflected field naming an asset by resource path; in JSON the path string (or null).
template <class T>
class Asset {
 public:
  Asset() = default;
  /// Loads `path` through the registered loader of T (empty on failure, with a logged error).
  explicit Asset(std::string path) : path_(std::move(path)), value_(Resources::Load<T>(path_)) {}
  /// The resource path ("" when unset).
  const std::string& path() const { return path_; }
  /// The loaded asset, or null.
  T* get() const { return value_.get(); }
  /// The loaded asset as a shared handle, or null.
  const std::shared_ptr<T>& shared() const { return value_; }
  /// Member access to the loaded asset (which must exist).
  T* operator->() const { return value_.get(); }
  /// True when an asset is loaded.
  explicit operator bool() const { return value_ != nullptr; }

 private:
  template <class U>
  friend void ReadField(FieldContext& c, const Json& j, Asset<U>& v, const std::string& at);
  std::string path_;
  std::shared_ptr<T> value_;
};

/// Reads a resource path (null clears the field); a missing or refused asset is an error.
template <class T>
void ReadField(FieldContext& c, const Json& j, Asset<T>& v, const std::string& at) {
  if (j.is_null()) {
    v = Asset<T>();
    return;
  }
  if (!j.is_string()) {
    c.Error(at, std::string("expected a resource path, got ") + j.type_name());
    return;
  }
  std::string error;
  std::shared_ptr<void> asset = Resources::LoadAny(std::type_index(typeid(T)), j.get_ref<const std::string&>(), error);
  if (!asset) {
    c.Error(at, error);
    return;
  }
  v.path_ = j.get<std::string>();
  v.value_ = std::static_pointer_cast<T>(std::move(asset));
}

/// Writes the resource path (null when unset).
template <class T>
Json WriteField(FieldContext&, const Asset<T>& v) {
  return v.path().empty() ? Json(nullptr) : Json(v.path());
}

}  // namespace eng
