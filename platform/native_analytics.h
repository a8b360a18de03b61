// The device's native analytics layer, class "mobi.tidepool.framework.Analytics". On this platform it
// is a spool: every event call appends one JSON line to a file in the data folder (append-only, rotated
// once it grows past its limit) for a native uploader to pick up. The advertising id comes from a setting.
// Thread safe.
#pragma once
#include <cstddef>
#include <string>

namespace eng {

class NativeAnalytics {
 public:
  /// The native class the calls stand for.
  static constexpr const char* kClassName = "mobi.tidepool.framework.Analytics";
  /// File name of the spool inside the folder.
  static constexpr const char* kSpoolFileName = "native_analytics.jsonl";
  /// Default size (bytes) after which the spool is rotated to "<name>.1" (one old file is kept).
  static constexpr size_t kDefaultMaxSpoolBytes = 8u << 20;

  /// Spools into `folder` (default: Application::DataPath() at the first call); an empty folder
  /// accepts the calls and writes nothing.
  static void Configure(const std::string& folder, size_t maxSpoolBytes = kDefaultMaxSpoolBytes);
  /// Native "AddEvent": one event's compact JSON text.
  static void AddEvent(const std::string& eventJson);
  /// Native "addSnowflakeEvent": one event's compact JSON text.
  static void addSnowflakeEvent(const std::string& eventJson);
  /// Native "getAdvertisingID": the advertising id setting ("" when none is set).
  static std::string getAdvertisingID();
  /// The setting getAdvertisingID answers with.
  static void SetAdvertisingID(const std::string& id);

  /// Path of the spool file ("" while it writes nothing).
  static std::string SpoolPath();
  /// Lines written since start (both methods).
  static size_t LinesWritten();
  /// Closes the file and forgets the configuration and the advertising id (tests).
  static void Reset();
};

}  // namespace eng
