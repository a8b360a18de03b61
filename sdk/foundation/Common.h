// Deleting every saved thing: the preference store and the platform's data folder (Application::DataPath).
// Nothing outside that folder is touched: links inside it are removed, never followed. Analytics events
// not sent yet are not the player's saves: the temporary cache folder (the endpoints' event logs) and the
// native analytics spool stay when they lie inside the data folder.
#pragma once
#include <string>
#include <vector>

namespace Tidepool {

class Common {
 public:
  /// Logs "DeleteAllSave", deletes every preference, flushes the store and empties the data folder
  /// (the store is reopened afterwards so later writes persist). Refuses an empty, root or home path.
  static void DeleteAllSave();
  /// DeleteAllSave now and once more at quit, then asks the application to quit.
  static void DeleteAllSaveAndQuit();
  /// Removes everything inside `folder` except the entries named in `keepNames` (directly inside it),
  /// without following links (a link is removed itself); when `folder` is itself a link, only the link
  /// goes. Returns false when something could not be removed or the folder is refused (each failure
  /// logged with its path).
  static bool RemoveFolderContents(const std::string& folder, const std::vector<std::string>& keepNames = {});
};

}  // namespace Tidepool
