// Deleting every saved thing: the preference store and the platform's data folder (Application::DataPath).
// Nothing outside that folder is touched: links inside it are removed, never followed.
#pragma once
#include <string>

namespace Tidepool {

class Common {
 public:
  /// Logs "DeleteAllSave", deletes every preference, flushes the store and empties the data folder
  /// (the store is reopened afterwards so later writes persist). Refuses an empty, root or home path.
  static void DeleteAllSave();
  /// DeleteAllSave now and once more at quit, then asks the application to quit.
  static void DeleteAllSaveAndQuit();
  /// Removes everything inside `folder` without following links (a link is removed itself); when
  /// `folder` is itself a link, only the link goes. Returns false when something could not be removed
  /// or the folder is refused (each failure logged with its path).
  static bool RemoveFolderContents(const std::string& folder);
};

}  // namespace Tidepool
