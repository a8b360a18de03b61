// Saved data on the web: the data folder lives in the browser's IndexedDB (Emscripten's IDBFS). It is
// loaded once before the game starts; every change to its files (a preference or event store commit) is
// written back at the end of the frame it happened in, and once more when the page is hidden or left.
#pragma once
#include <string>

namespace eng {

class WebStorage {
 public:
  /// Mounts IndexedDB at `folder` and loads what it held; `ready` runs once (true when it is persistent,
  /// false when the browser refused IndexedDB and the folder lives in memory for this visit only).
  static void Mount(const std::string& folder, void (*ready)(bool persistent));
  /// Starts writing the folder's changes since the last write to IndexedDB; nothing when none. Returns at once.
  static void FlushIfChanged();
  /// Writes of the folder finished so far (tests wait for it to grow).
  static int FlushCount();
};

}  // namespace eng
