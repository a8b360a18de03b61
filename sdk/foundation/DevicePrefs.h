// The SDK's own view of the preference store: every key is prefixed with the device's unique
// identifier. Values written by older builds under the plain key are moved over on first read.
// A stored value equal to its type's sentinel reads as absent. Main thread only.
#pragma once
#include <cstdint>
#include <limits>
#include <string>

namespace Tidepool {

class DevicePrefs {
 public:
  /// String reads return the default when they find this value.
  static constexpr const char* unexistingString = "QUILLFEATHER88";
  /// Int reads return the default when they find this value.
  static constexpr int32_t unexistingInt = std::numeric_limits<int32_t>::min();
  /// Float reads return the default when they find (about) this value.
  static constexpr float unexistingFloat = std::numeric_limits<float>::lowest();

  /// The device identifier followed by `key`, no separator (never log it above debug).
  static std::string PerDeviceKey(const std::string& key);
  /// The per-device value; else the legacy plain value, moved to the per-device key; else `defaultValue`.
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  /// As GetString, for int32.
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  /// As GetString, for float.
  static float GetFloat(const std::string& key, float defaultValue = 0);
  /// True when the per-device int is 1 (no legacy lookup).
  static bool GetBool(const std::string& key, bool defaultValue = false);
  /// Writes the per-device key.
  static void SetString(const std::string& key, const std::string& value);
  static void SetInt(const std::string& key, int32_t value);
  static void SetFloat(const std::string& key, float value);
  /// Writes 1 or 0 under the per-device key.
  static void SetBool(const std::string& key, bool value);
  /// A 64-bit integer (times in seconds or milliseconds since 1970 outgrow int32 in 2038), stored as
  /// decimal text. Reads an int32 written by older builds (per-device or legacy plain key) and rewrites
  /// it as text; text that is not a number reads as absent, with a warning naming the key.
  static int64_t GetInt64(const std::string& key, int64_t defaultValue = 0);
  /// Writes a 64-bit integer under the per-device key.
  static void SetInt64(const std::string& key, int64_t value);
  /// True when the per-device key or the legacy key exists.
  static bool HasKey(const std::string& key);

  /// Reads the device identifier again at next use (tests that override the device).
  static void ReloadKeyPrefix();
};

}  // namespace Tidepool
