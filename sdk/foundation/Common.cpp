#include "sdk/foundation/Common.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/engine/Application.h"
#include "platform/native_analytics.h"
#include "platform/prefs.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {
namespace {

namespace fs = std::filesystem;

// Removes `entry` and, for a real folder, everything below it; links are removed, never followed.
bool RemoveTree(const fs::path& entry) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(entry, ec);
  if (ec) {
    LogError("DeleteAllSave: cannot inspect %s: %s", entry.string().c_str(), ec.message().c_str());
    return false;
  }
  bool ok = true;
  if (fs::is_directory(status)) {  // symlink_status: true only for a real folder
    for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) ok = RemoveTree(it->path()) && ok;
    if (ec) {
      LogError("DeleteAllSave: cannot list %s: %s", entry.string().c_str(), ec.message().c_str());
      ok = false;
    }
  }
  fs::remove(entry, ec);
  if (ec) {
    LogError("DeleteAllSave: cannot remove %s: %s", entry.string().c_str(), ec.message().c_str());
    return false;
  }
  return ok;
}

// A data folder we would never empty: nothing, the file-system root, or the home folder itself.
bool IsRefusedFolder(const fs::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  if (ec || absolute == absolute.root_path()) return true;
  if (const char* home = std::getenv("HOME"); home && *home) {
    fs::path homePath = fs::path(home).lexically_normal();
    if (absolute == homePath || absolute == homePath / "") return true;
  }
  return false;
}

// Names of the entries of the data folder that hold analytics events not sent yet.
std::vector<std::string> UnsentEventEntries(const fs::path& dataFolder) {
  std::vector<std::string> names = {eng::NativeAnalytics::kSpoolFileName,
                                    std::string(eng::NativeAnalytics::kSpoolFileName) + ".1"};
  const std::string& cacheFolder = eng::Application::TemporaryCachePath();
  if (cacheFolder.empty()) return names;
  // "…/cache/" names the folder "cache" as "…/cache" does.
  auto normal = [](const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::absolute(p, ec).lexically_normal();
    return n.has_filename() ? n : n.parent_path();
  };
  const fs::path cache = normal(cacheFolder);
  if (cache.parent_path() == normal(dataFolder)) names.push_back(cache.filename().string());
  return names;
}

}  // namespace

bool Common::RemoveFolderContents(const std::string& folder, const std::vector<std::string>& keepNames) {
  fs::path path(folder);
  if (IsRefusedFolder(path)) {
    LogError("DeleteAllSave: refusing to empty the folder \"%s\"", folder.c_str());
    return false;
  }
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return true;  // nothing saved yet
  if (!fs::is_directory(status)) {
    // A link (or a file) where the folder should be: remove it alone, never what it points at.
    fs::remove(path, ec);
    if (ec) LogError("DeleteAllSave: cannot remove %s: %s", folder.c_str(), ec.message().c_str());
    return !ec;
  }
  bool ok = true;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (std::find(keepNames.begin(), keepNames.end(), name) != keepNames.end()) continue;
    ok = RemoveTree(it->path()) && ok;
  }
  if (ec) {
    LogError("DeleteAllSave: cannot list %s: %s", folder.c_str(), ec.message().c_str());
    ok = false;
  }
  return ok;
}

void Common::DeleteAllSave() {
  LogWarning("DeleteAllSave");
  eng::Prefs::DeleteAll();
  eng::Prefs::Save();
  // The store's file lives in the data folder: close it before the folder goes, reopen it afterwards.
  std::string storeFile = eng::Prefs::FilePath();
  std::string storeFolder = storeFile.empty() ? "" : fs::path(storeFile).parent_path().string();
  if (!storeFile.empty()) eng::Prefs::Close();
  const std::string& dataFolder = eng::Application::DataPath();
  RemoveFolderContents(dataFolder, UnsentEventEntries(dataFolder));
  std::error_code ec;
  if (!IsRefusedFolder(dataFolder)) fs::create_directories(dataFolder, ec);
  if (!storeFolder.empty()) eng::Prefs::Open(storeFolder);
}

void Common::DeleteAllSaveAndQuit() {
  DeleteAllSave();
  // One more pass at quit, for whatever was written meanwhile; the listener removes itself.
  static int quitListener = 0;
  if (quitListener == 0) {
    quitListener = eng::Application::AddQuitListener([] {
      eng::Application::RemoveListener(quitListener);
      quitListener = 0;
      DeleteAllSave();
    });
  }
  eng::Application::Quit();
}

}  // namespace Tidepool
