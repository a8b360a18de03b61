// The asset checker behind `cradle --check-assets`: loads every scene, template and prefab under an
// assets folder into throwaway worlds and lists every problem, so broken content is caught before a run.
#pragma once
#include <string>
#include <vector>

namespace eng {

/// Checks the content under `root` and returns one "file: /pointer: message" line per problem (empty: clean).
/// Which .json files are checked:
///   - every file must parse as JSON;
///   - "Scenes/BuildList.json" is the build list: each entry must name an existing scene file;
///   - files under Scenes/ are scenes; files under Levels/ and Prefabs/ are templates;
///   - elsewhere (Tidepool/, Localization/ ...) a file is a scene when its top level has "objects", a template
///     when it has "components", "children" or "prefab", and other data (settings, tables) otherwise;
///   - files named "x.y.json" ("Sky0.mat.json") belong to other loaders and are left alone;
///   - in scenes and templates, a fractional number (or any number of a transform) beyond a million either
///     way is reported: no content value is sensibly that large, and the loader would take it as it is.
/// Component types and actions must be registered first. Switches the resource root while it runs (tools only).
std::vector<std::string> CheckAssets(const std::string& root);

}  // namespace eng
