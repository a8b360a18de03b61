/*
 * Resolves keys for typed reads and writes of the preference store. A read asks for the per-device
 * key with the type's sentinel as the default, so a single lookup yields both presence and value;
 * on a miss, string, number and 64-bit reads try the plain key and migrate what they find. Writes
 * touch only the per-device key, so an unread plain value stays behind, hidden by the newer one.
 * Every key goes through one cached prefix, filled on first use.
 */
#include "sdk/foundation/DevicePrefs.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "platform/device.h"
#include "platform/prefs.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {
namespace {

// An unset optional means the identifier has not been read yet, so even an empty identifier would
// be cached and not asked for again.
std::optional<std::string>& KeyPrefix() {
  static std::optional<std::string> prefix;
  return prefix;
}

// Strict decimal: optional '-', digits only, within int64.
bool ParseInt64(const std::string& text, int64_t& out) {
  // 20 characters fit the longest int64, a minus sign and 19 digits. A positive number of 20
  // digits also passes here, but std::stoll throws out_of_range for it and the catch below turns
  // that into false.
  if (text.empty() || text.size() > 20) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  // std::stoll alone would accept leading blanks and a plus sign, so " 7" and "+7" have to be
  // turned down here.
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used, 10);
    if (used != text.size()) return false;
    out = static_cast<int64_t>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool IsFloatSentinel(float value) {
  // The store may round-trip the sentinel through text; compare relatively.
  return std::fabs(value - DevicePrefs::unexistingFloat) <= std::fabs(DevicePrefs::unexistingFloat) * 1e-6f;
}

}  // namespace

std::string DevicePrefs::PerDeviceKey(const std::string& key) {
  std::optional<std::string>& prefix = KeyPrefix();
  if (!prefix) prefix = eng::Device::UniqueIdentifier();
  return *prefix + key;
}

std::string DevicePrefs::GetString(const std::string& key, const std::string& defaultValue) {
  const std::string perDevice = PerDeviceKey(key);
  std::string value = eng::Prefs::GetString(perDevice, unexistingString);
  if (value != unexistingString) return value;
  std::string legacy = eng::Prefs::GetString(key, unexistingString);
  if (legacy == unexistingString) return defaultValue;
  // The copy is written before the plain key is deleted, so the value is never absent from both.
  // The next read stops at the per-device key.
  eng::Prefs::SetString(perDevice, legacy);
  eng::Prefs::DeleteKey(key);
  return legacy;
}

int32_t DevicePrefs::GetInt(const std::string& key, int32_t defaultValue) {
  const std::string perDevice = PerDeviceKey(key);
  int32_t value = eng::Prefs::GetInt(perDevice, unexistingInt);
  if (value != unexistingInt) return value;
  int32_t legacy = eng::Prefs::GetInt(key, unexistingInt);
  if (legacy == unexistingInt) return defaultValue;
  eng::Prefs::SetInt(perDevice, legacy);
  eng::Prefs::DeleteKey(key);
  return legacy;
}

float DevicePrefs::GetFloat(const std::string& key, float defaultValue) {
  const std::string perDevice = PerDeviceKey(key);
  float value = eng::Prefs::GetFloat(perDevice, unexistingFloat);
  if (!IsFloatSentinel(value)) return value;
  float legacy = eng::Prefs::GetFloat(key, unexistingFloat);
  if (IsFloatSentinel(legacy)) return defaultValue;
  eng::Prefs::SetFloat(perDevice, legacy);
  eng::Prefs::DeleteKey(key);
  return legacy;
}

bool DevicePrefs::GetBool(const std::string& key, bool defaultValue) {
  // Only 1 reads as true: a stored 2 gives false even when the default is true.
  return eng::Prefs::GetInt(PerDeviceKey(key), defaultValue ? 1 : 0) == 1;
}

int64_t DevicePrefs::GetInt64(const std::string& key, int64_t defaultValue) {
  const std::string perDevice = PerDeviceKey(key);
  // At each key the text form is tried before the int32 form, and the per-device key is finished
  // before the plain one is looked at.
  for (const std::string* where : {&perDevice, &key}) {
    std::string text = eng::Prefs::GetString(*where, unexistingString);
    if (text != unexistingString) {
      int64_t value = 0;
      if (!ParseInt64(text, value)) {
        LogWarning("DevicePrefs: \"%s\" does not hold a whole number; using the default", key.c_str());
        // Bad text ends the search: it stays in the store, and a plain key behind it is not
        // consulted.
        return defaultValue;
      }
      if (where == &key) {
        SetInt64(key, value);
        eng::Prefs::DeleteKey(key);
      }
      return value;
    }
    int32_t narrow = eng::Prefs::GetInt(*where, unexistingInt);
    if (narrow != unexistingInt) {
      // SetInt64 targets the per-device key whichever key held the number, so a plain entry still
      // has to be deleted separately.
      SetInt64(key, narrow);  // from now on as text
      if (where == &key) eng::Prefs::DeleteKey(key);
      return narrow;
    }
  }
  return defaultValue;
}

void DevicePrefs::SetInt64(const std::string& key, int64_t value) {
  eng::Prefs::SetString(PerDeviceKey(key), std::to_string(value));
}

void DevicePrefs::SetString(const std::string& key, const std::string& value) { eng::Prefs::SetString(PerDeviceKey(key), value); }
void DevicePrefs::SetInt(const std::string& key, int32_t value) { eng::Prefs::SetInt(PerDeviceKey(key), value); }
void DevicePrefs::SetFloat(const std::string& key, float value) { eng::Prefs::SetFloat(PerDeviceKey(key), value); }
void DevicePrefs::SetBool(const std::string& key, bool value) { eng::Prefs::SetInt(PerDeviceKey(key), value ? 1 : 0); }

bool DevicePrefs::HasKey(const std::string& key) {
  return eng::Prefs::HasKey(PerDeviceKey(key)) || eng::Prefs::HasKey(key);
}

void DevicePrefs::ReloadKeyPrefix() { KeyPrefix().reset(); }

}  // namespace Tidepool
