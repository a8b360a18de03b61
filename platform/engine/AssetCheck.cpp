#include "platform/engine/AssetCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

enum class FileKind { Scene, Template, BuildList, Data };

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

FileKind KindOf(const std::string& file, const Json& doc) {
  // Must come before the Scenes/ test, which would match this path too and treat the list as a
  // scene.
  if (file == "Scenes/BuildList.json") return FileKind::BuildList;
  if (StartsWith(file, "Scenes/")) return FileKind::Scene;
  if (StartsWith(file, "Levels/") || StartsWith(file, "Prefabs/")) return FileKind::Template;
  if (!doc.is_object()) return FileKind::Data;
  // Content decides only outside the known folders, and "objects" wins: a file with both "objects"
  // and "children" is a scene.
  if (doc.contains("objects")) return FileKind::Scene;
  if (doc.contains("components") || doc.contains("children") || doc.contains("prefab")) return FileKind::Template;
  return FileKind::Data;
}

void CheckBuildList(const Json& doc, const std::function<void(const std::string&)>& report) {
  const std::string file = "Scenes/BuildList.json";
  auto scenes = doc.is_object() ? doc.find("scenes") : doc.end();
  if (!doc.is_object() || scenes == doc.end() || !scenes->is_array()) {
    report(file + ": /: expected {\"scenes\": [\"Scenes/Name\", ...]}");
    return;
  }
  for (size_t i = 0; i < scenes->size(); ++i) {
    const Json& entry = (*scenes)[i];
    std::string at = file + ": /scenes/" + std::to_string(i) + ": ";
    if (!entry.is_string()) {
      report(at + "expected a scene path, got " + entry.type_name());
      continue;
    }
    std::string error;
    // Only looks for the file. What a listed scene contains is checked when the folder walk
    // reaches it.
    if (Resources::FindFile(entry.get_ref<const std::string&>(), ".json", error).empty()) report(at + error);
  }
}

// No content number needs more than a million units (metres, seconds, pixels, degrees): a larger
// one is a typo that the loader would take as it is (a scale of 1e38 draws nothing and breaks physics).
constexpr double kLargestSensibleNumber = 1e6;

// Integer literals are left alone outside transforms: bit masks and seeds are large on purpose.
void CheckNumberRanges(const Json& j, const std::string& file, const std::string& pointer, bool inTransform,
                       const std::function<void(const std::string&)>& report) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      CheckNumberRanges(*it, file, pointer + "/" + it.key(), inTransform || it.key() == "transform", report);
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i)
      CheckNumberRanges(j[i], file, pointer + "/" + std::to_string(i), inTransform, report);
  } else if (j.is_number() && (inTransform || j.is_number_float()) &&
             !(std::fabs(j.get<double>()) <= kLargestSensibleNumber)) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", kLargestSensibleNumber);
    report(file + ": " + pointer + ": number " + j.dump() + " is far outside any sensible range (at most " + limit +
           " either way)");
  }
}

}  // namespace

std::vector<std::string> CheckAssets(const std::string& root) {
  std::vector<std::string> problems;
  // A prefab's problems show again in every file that uses it; each line is listed once.
  auto report = [&problems](const std::string& line) {
    if (std::find(problems.begin(), problems.end(), line) == problems.end()) problems.push_back(line);
  };
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return {root + ": not a folder"};

  std::vector<std::string> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() <= 5 || name.substr(name.size() - 5) != ".json" || !it->is_regular_file(ec)) continue;
    if (name.substr(0, name.size() - 5).find('.') != std::string::npos) continue;
    files.push_back(it->path().lexically_relative(root).generic_string());
  }
  if (ec) report(root + ": cannot list the folder: " + ec.message());
  std::sort(files.begin(), files.end());

  const std::string savedRoot = Resources::Root();
  Resources::SetRoot(root);
  // Resource loaders (mesh recipes, materials, pictures) keep going with a safe default and only log what
  // was wrong: while checking, their warnings are problems too.
  std::function<void(LogLevel, const std::string&)> previousSink;
  previousSink = SetLogSink([&](LogLevel level, const std::string& line) {
    if (level >= LogLevel::Warning) {
      report(line);
    } else if (previousSink) {
      previousSink(level, line);
    } else {
      std::fprintf(stderr, "[%s] %s\n", level == LogLevel::Info ? "info" : "debug", line.c_str());
    }
  });
  for (const std::string& file : files) {
    std::string path = file.substr(0, file.size() - 5);
    std::string text, error;
    std::optional<Json> doc;
    if (Resources::ReadText(path, ".json", text, error)) doc = Resources::ParseJson(text, error);
    if (!doc) {
      report(file + ": " + error);
      continue;
    }
    FileKind kind = KindOf(file, *doc);
    if (kind == FileKind::BuildList) CheckBuildList(*doc, report);
    if (kind != FileKind::Scene && kind != FileKind::Template) continue;
    CheckNumberRanges(*doc, file, "", false, report);
    // A world per file: nothing another file loaded (and cached) can hide a problem of this one.
    // Scenes are built as templates so that no game code runs.
    World world;
    ContentResult result =
        kind == FileKind::Scene ? Content::LoadSceneFile(world, path, false) : Content::LoadTemplateFile(world, path);
    for (const std::string& e : result.errors) report(e);
  }
  SetLogSink(std::move(previousSink));
  Resources::SetRoot(savedRoot);
  return problems;
}

}  // namespace eng
