/*
 * Turns resource paths relative to one assets folder into JSON, object templates and other assets.
 * A path is first checked as text, then resolved through symlinks and compared with the root, and
 * only then is a file opened. Templates are cached per world and path, other assets per type and
 * path, and only successes are stored, so a failed load is tried again on the next call. Loaders
 * for other asset kinds have to be added before LoadAny is asked for their type. The root, both
 * caches and the loader list are process-wide and used without a lock.
 */
#include "platform/engine/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "platform/engine/Content.h"
#include "platform/engine/World.h"

#ifndef CRADLE_SOURCE_DIR
// When the build defines no folder, assets are looked for in "./assets", relative to the working
// directory.
#define CRADLE_SOURCE_DIR "."
#endif

namespace eng {
namespace fs = std::filesystem;

namespace {

std::string& RootFolder() {
  static std::string root = std::string(CRADLE_SOURCE_DIR) + "/assets";
  return root;
}

// Templates are built inside one world, so the same path loaded for two worlds makes two entries.
// `world` is only compared here, never dereferenced.
struct CachedTemplate {
  World* world;
  std::string path;  // resource path without ".json"
  Ref<Object> object;
};
std::vector<CachedTemplate>& TemplateCache() {
  static std::vector<CachedTemplate> cache;
  return cache;
}

struct LoaderEntry {
  std::type_index type;
  std::vector<std::string> extensions;
  std::function<std::shared_ptr<void>(const std::string&)> load;
};
// A function-local static is built on first use, so a loader may be added even from another file's
// static initialiser.
std::vector<LoaderEntry>& Loaders() {
  static std::vector<LoaderEntry> loaders;
  return loaders;
}
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>>& AssetCache() {
  static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
  return cache;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a string shorter than
  // the suffix. An empty suffix matches everything, which LoadAll uses to resolve a folder with no
  // extension added.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The result is a view into the caller's string and is valid only as long as that string.
std::string_view WithoutJsonExtension(std::string_view path) {
  if (EndsWith(path, ".json")) path.remove_suffix(5);
  return path;
}

// The path inside the root that `path` + `extension` names once symlinks are followed, or nullopt
// with `error` set when it is unsafe or leads outside. The file itself may not exist.
std::optional<fs::path> ResolveInside(std::string_view path, std::string_view extension, std::string& error) {
  std::string why;
  if (!Resources::IsSafePath(path, why)) {
    error = "resource path \"" + std::string(path) + "\" is refused: " + why;
    return std::nullopt;
  }
  std::string name(path);
  // "ui/menu" and "ui/menu.json" both name the same file when the extension is ".json".
  if (!EndsWith(name, extension)) name += extension;
  std::error_code ec;
  // Both sides are made canonical before they are compared; a symlink in the root's own path would
  // otherwise make files inside it look as if they were outside.
  fs::path root = fs::weakly_canonical(fs::path(Resources::Root()), ec);
  if (ec) {
    error = "the assets folder \"" + Resources::Root() + "\" cannot be read: " + ec.message();
    return std::nullopt;
  }
  fs::path resolved = fs::weakly_canonical(root / name, ec);
  if (ec) {
    error = "resource \"" + name + "\" cannot be resolved: " + ec.message();
    return std::nullopt;
  }
  fs::path relative = resolved.lexically_relative(root);
  // With the root at /a/assets, a link that leads to /a/other/x gives "../other/x" and is refused.
  // An empty result means that no relative path could be formed.
  if (relative.empty() || *relative.begin() == "..") {
    error = "resource path \"" + name + "\" is refused: it leads outside the assets folder";
    return std::nullopt;
  }
  return resolved;
}

// Counts nesting while nlohmann's parser runs and stops it past the limit, so that the tree that is
// built afterwards (and every recursive walk over it) stays shallow.
class DepthLimiter {
 public:
  std::string error;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return Open(); }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& ex) {
    std::string what = ex.what();
    // nlohmann puts a bracketed exception id in front of its messages; only the text after it is
    // kept.
    size_t bracket = what.find("] ");
    error = "invalid JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
    return false;
  }

 private:
  bool Open() {
    // Objects and arrays share one counter, so [{"a": []}] reaches depth 3. Returning false makes
    // the parser stop at once, without a call to parse_error, so the message set below stays.
    if (++depth_ <= Resources::kMaxJsonDepth) return true;
    error = "JSON nested deeper than " + std::to_string(Resources::kMaxJsonDepth) + " levels";
    return false;
  }
  bool Close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace

// ---- the root and paths ---------------------------------------------------------------------------

const std::string& Resources::Root() { return RootFolder(); }

void Resources::SetRoot(std::string folder) {
  RootFolder() = std::move(folder);
  // Cache keys do not contain the root, so old entries would otherwise answer for files in the new
  // folder.
  ClearCache();
}

void Resources::ClearCache() {
  // Only the cache's own references go; a caller that still holds a shared asset keeps it alive.
  TemplateCache().clear();
  AssetCache().clear();
}

// Looks at the text alone and never touches the disk; links are left to ResolveInside. `why` is
// written only when the path is refused.
bool Resources::IsSafePath(std::string_view path, std::string& why) {
  if (path.empty()) {
    why = "it is empty";
    return false;
  }
  // File system calls take C strings that end at the first NUL, so the name opened could differ
  // from the name checked.
  if (path.find('\0') != std::string_view::npos) {
    why = "it holds a NUL character";
    return false;
  }
  // Windows treats a backslash as a separator, while the loop below splits only at '/' and would
  // see "..\x" as one harmless-looking part.
  if (path.find('\\') != std::string_view::npos) {
    why = "it holds a backslash (write '/')";
    return false;
  }
  if (path.front() == '/') {
    why = "it is absolute";
    return false;
  }
  std::string_view rest = path;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty()) {
      why = "it has an empty part (\"//\" or a trailing '/')";
      return false;
    }
    // Whole parts are compared, so "a/../b" is refused while a name such as "..a" passes.
    if (part == ".." || part == ".") {
      why = "it holds \"" + std::string(part) + "\"";
      return false;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// An empty return means failure, with the reason in `error`; ReadText depends on this.
std::string Resources::FindFile(std::string_view path, std::string_view extension, std::string& error) {
  std::optional<fs::path> resolved = ResolveInside(path, extension, error);
  if (!resolved) return {};
  std::error_code ec;
  if (!fs::is_regular_file(*resolved, ec)) {
    std::string name(path);
    if (!EndsWith(name, extension)) name += extension;
    error = "no file \"" + name + "\" in the assets folder " + Root();
    return {};
  }
  return resolved->string();
}

bool Resources::ReadText(std::string_view path, std::string_view extension, std::string& text, std::string& error) {
  std::string file = FindFile(path, extension, error);
  if (file.empty()) return false;
  std::error_code ec;
  uintmax_t size = fs::file_size(file, ec);
  // The size is checked before any memory is set aside for the text.
  if (ec || size > kMaxFileBytes) {
    error = ec ? "cannot read \"" + file + "\": " + ec.message()
               : "\"" + file + "\" is " + std::to_string(size) + " bytes, more than the limit of " +
                     std::to_string(kMaxFileBytes);
    return false;
  }
  // Binary mode keeps the bytes as they are, so the count read can match the size from the file
  // system; text mode would convert line ends on Windows.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open \"" + file + "\"";
    return false;
  }
  // A file that grows while it is read is refused rather than read in part.
  text.assign(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.peek() != std::char_traits<char>::eof()) {
    error = "\"" + file + "\" changed while it was read";
    return false;
  }
  return true;
}

std::optional<Json> Resources::ParseJson(std::string_view text, std::string& error) {
  // ReadText has its own size check, but this function can also be called with text that did not
  // come from a file.
  if (text.size() > kMaxFileBytes) {
    error = "JSON text of " + std::to_string(text.size()) + " bytes is over the limit of " + std::to_string(kMaxFileBytes);
    return std::nullopt;
  }
  DepthLimiter limiter;
  // The first pass only counts depth and builds nothing; the tree is made by the second pass, once
  // the nesting is known to be within the limit.
  if (!Json::sax_parse(text.begin(), text.end(), &limiter)) {
    error = limiter.error.empty() ? "invalid JSON" : limiter.error;
    return std::nullopt;
  }
  // The last argument turns exceptions off, so a failure comes back as a discarded value, tested
  // below.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) {
    error = "invalid JSON";
    return std::nullopt;
  }
  return parsed;
}

std::optional<Json> Resources::LoadJson(std::string_view path) {
  std::string text, error;
  std::optional<Json> parsed;
  if (ReadText(path, ".json", text, error)) parsed = ParseJson(text, error);
  // The extension is stripped and added again, so the message shows it once whichever way the
  // caller wrote the path.
  if (!parsed) ENG_LOG_WARN("Resources::LoadJson: %s.json: %s", std::string(WithoutJsonExtension(path)).c_str(), error.c_str());
  return parsed;
}

// ---- templates ----------------------------------------------------------------------------------

Object* Resources::LoadTemplate(std::string_view path, World& world, std::string* error) {
  // Normalised before the lookup, so "a/b" and "a/b.json" share one cache entry and return the
  // same template.
  std::string key(WithoutJsonExtension(path));
  auto& cache = TemplateCache();
  // Entries of destroyed templates (or of worlds that are gone) are dropped on the way.
  cache.erase(std::remove_if(cache.begin(), cache.end(), [](const CachedTemplate& t) { return !t.object; }), cache.end());
  for (const CachedTemplate& t : cache)
    if (t.world == &world && t.path == key) return t.object.Get();

  std::string text, why;
  Object* made = nullptr;
  if (ReadText(key, ".json", text, why)) {
    ContentResult result = Content::LoadTemplateText(world, text, key + ".json");
    made = result.root();
    // Only the first error is passed on, and errors that come along with a usable root are not
    // reported from here.
    if (!made) why = result.errors.empty() ? "it could not be built" : result.errors.front();
  }
  if (!made) {
    std::string message = "cannot load template \"" + key + "\": " + why;
    // The reason goes either to the caller or to the log, never to both.
    if (error) {
      *error = message;
    } else {
      ENG_LOG_WARN("Resources::LoadTemplate: %s", message.c_str());
    }
    return nullptr;
  }
  cache.push_back({&world, key, made});
  return made;
}

Object* Resources::LoadTemplate(std::string_view path) {
  World* world = World::CurrentOrNull();
  if (!world) {
    ENG_LOG_ERROR("Resources::LoadTemplate(\"%s\"): no world exists", std::string(path).c_str());
    return nullptr;
  }
  return LoadTemplate(path, *world);
}

std::vector<Object*> Resources::LoadAll(std::string_view folder, World& world, std::vector<std::string>* failures) {
  std::vector<Object*> templates;
  std::string error;
  // A bad or missing folder is only logged; it gives an empty result and adds nothing to
  // `failures`.
  std::optional<fs::path> dir = ResolveInside(folder, "", error);
  std::error_code ec;
  if (dir && !fs::is_directory(*dir, ec)) error = "no folder \"" + std::string(folder) + "\" in the assets folder " + Root();
  if (!dir || !fs::is_directory(*dir, ec)) {
    ENG_LOG_WARN("Resources::LoadAll: %s", error.c_str());
    return templates;
  }
  std::vector<std::string> stems;
  // Looks at this one folder and does not descend into subfolders.
  for (const fs::directory_entry& entry : fs::directory_iterator(*dir, ec)) {
    std::string name = entry.path().filename().string();
    if (!EndsWith(name, ".json") || !entry.is_regular_file(ec)) continue;
    std::string stem = name.substr(0, name.size() - 5);
    // "menu.json" gives the stem "menu"; a file named just ".json" and names with a further dot,
    // such as "menu.old.json", are skipped.
    if (stem.empty() || stem.find('.') != std::string::npos) continue;
    stems.push_back(std::move(stem));
  }
  // Directory order is unspecified, so sorting makes the result repeatable; capitals come first,
  // "Zoo" before "apple".
  std::sort(stems.begin(), stems.end());  // std::string compares bytes: the documented order
  for (const std::string& stem : stems) {
    std::string why;
    // Each file goes through the template cache, so those already loaded for this world are
    // returned as they are. One that fails is left out and the rest still load; without `failures`
    // its reason is logged instead.
    if (Object* t = LoadTemplate(std::string(folder) + "/" + stem, world, failures ? &why : nullptr))
      templates.push_back(t);
    else if (failures)
      failures->push_back(why);
  }
  return templates;
}

std::vector<Object*> Resources::LoadAll(std::string_view folder) {
  World* world = World::CurrentOrNull();
  if (!world) {
    ENG_LOG_ERROR("Resources::LoadAll(\"%s\"): no world exists", std::string(folder).c_str());
    return {};
  }
  return LoadAll(folder, *world);
}

// ---- other asset kinds --------------------------------------------------------------------------

void Resources::AddLoader(std::type_index type, std::vector<std::string> extensions,
                          std::function<std::shared_ptr<void>(const std::string&)> load) {
  // Each type has one entry: adding it again replaces extensions and function, but assets the
  // earlier loader made stay cached until ClearCache.
  for (LoaderEntry& entry : Loaders()) {
    if (entry.type != type) continue;
    entry.extensions = std::move(extensions);
    entry.load = std::move(load);
    return;
  }
  Loaders().push_back({type, std::move(extensions), std::move(load)});
}

std::shared_ptr<void> Resources::LoadAny(std::type_index type, std::string_view path, std::string& error) {
  // The path is used exactly as written, so "a" and "a.png" are cached apart even when both lead
  // to the same file.
  auto key = std::make_pair(type, std::string(path));
  auto& cache = AssetCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  const LoaderEntry* loader = nullptr;
  for (const LoaderEntry& entry : Loaders())
    if (entry.type == type) loader = &entry;
  if (!loader || loader->extensions.empty()) {
    error = "no loader is registered for the kind of asset \"" + std::string(path) + "\"";
    return nullptr;
  }
  std::string file, tried;
  // The order of the extensions decides: with ".png" before ".jpg", "a" finds a.png even if a.jpg
  // exists too.
  for (const std::string& extension : loader->extensions) {
    std::string why;
    std::optional<fs::path> resolved = ResolveInside(path, extension, why);
    // A refused path ends the search here; only a file that does not exist moves on to the next
    // extension.
    if (!resolved) {
      error = why;
      return nullptr;
    }
    std::error_code ec;
    if (fs::is_regular_file(*resolved, ec)) {
      file = resolved->string();
      break;
    }
    tried += (tried.empty() ? "" : ", ") + extension;
  }
  if (file.empty()) {
    error = "no asset \"" + std::string(path) + "\" (" + tried + ") in the assets folder " + Root();
    return nullptr;
  }
  std::error_code ec;
  uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxFileBytes) {
    error = "asset \"" + file + "\" is unreadable or over the limit of " + std::to_string(kMaxFileBytes) + " bytes";
    return nullptr;
  }
  // The loader receives the resolved file system path, not the resource path. Null is its way to
  // report failure, and nothing is cached then.
  std::shared_ptr<void> asset = loader->load(file);
  if (!asset) {
    error = "asset \"" + file + "\" could not be read by its loader";
    return nullptr;
  }
  cache.emplace(std::move(key), asset);
  return asset;
}

}  // namespace eng
