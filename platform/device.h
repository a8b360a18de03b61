// Device information the SDK reports (model, OS, memory, processor, battery, identifiers, versions).
// On Linux the values are stable stand-ins read from the machine; tests and backends can replace them.
// Main thread for Override; reads are thread safe.
#pragma once
#include <optional>
#include <string>

namespace eng {

/// Everything the SDK asks about the device.
struct DeviceInfo {
  std::string model;             ///< device model name ("Dell Inc. XPS 13")
  std::string operatingSystem;   ///< description ("Linux 6.1.0 / Debian GNU/Linux 12 (bookworm)")
  std::string osVersion;         ///< kernel or OS release ("6.1.0-13-amd64")
  int graphicsMemoryMB = 0;      ///< graphics memory in MB (0 when unknown)
  int cpuFrequencyMHz = 0;       ///< highest processor frequency in MHz (0 when unknown)
  float batteryLevel = -1;       ///< 0 to 1; -1 when there is no battery or it is unknown
  std::string uniqueIdentifier;  ///< 32 lowercase hex digits, stable per machine and never logged above debug
  std::string packageId;         ///< application package identifier
  std::string appVersion;        ///< application version string
  int androidSdkLevel = -1;      ///< Android API level; -1 elsewhere
  int displayRefreshRate = 0;    ///< refresh rate of the display in Hz; 0 when unknown
};

class Device {
 public:
  /// The device's values (read once, then cached; an override wins).
  static DeviceInfo Info();
  /// Replaces every value (tests); Info returns exactly `info` until ClearOverride.
  static void Override(const DeviceInfo& info);
  /// Goes back to the machine's own values.
  static void ClearOverride();
  /// The display backend reports the refresh rate it found (Hz).
  static void SetDisplayRefreshRate(int hz);
  /// The renderer reports the graphics memory it found (MB).
  static void SetGraphicsMemoryMB(int megabytes);

  /// Convenience readers of Info().
  static std::string UniqueIdentifier() { return Info().uniqueIdentifier; }
  static int DisplayRefreshRate() { return Info().displayRefreshRate; }

  /// The identifier derived from a machine id: SHA-256 of an app salt and the id, first 32 hex digits.
  static std::string IdentifierFromMachineId(const std::string& machineId);
  /// The identifier stored in `dataDir`/device_id, created there (random) when absent; nullopt when it
  /// can be neither read nor written.
  static std::optional<std::string> IdentifierFromDataFolder(const std::string& dataDir);
};

}  // namespace eng
