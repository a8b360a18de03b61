// Feeds arbitrary values to the A/B state kept in the preferences ("abr_<test>" the drawn number,
// "abcustom_<test>" a forced group), of any kind: the group read back must be one the test has.
#include <cstring>

#include "FuzzSupport.h"
#include "platform/prefs.h"
#include "sdk/analytics/ABTest.h"
#include "sdk/foundation/DevicePrefs.h"

namespace {

// One stored value of the kind the first byte picks, from the bytes after it.
void Store(const std::string& key, const uint8_t*& data, size_t& size) {
  if (size == 0) return;
  const uint8_t kind = *data++;
  --size;
  const size_t take = std::min<size_t>(size, 8);
  uint8_t bytes[8] = {};
  std::memcpy(bytes, data, take);
  data += take;
  size -= take;
  int32_t i = 0;
  float f = 0;
  std::memcpy(&i, bytes, sizeof i);
  std::memcpy(&f, bytes + 4, sizeof f);
  switch (kind % 4) {
    case 0: Tidepool::DevicePrefs::SetInt(key, i); break;
    case 1: Tidepool::DevicePrefs::SetFloat(key, f); break;
    case 2: Tidepool::DevicePrefs::SetString(key, std::string(reinterpret_cast<const char*>(bytes), take)); break;
    default: break;  // absent
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 2) return 0;
  eng::Prefs::Close();  // memory only: every input starts from an empty store
  eng::Prefs::DeleteAll();
  const int32_t groupCount = 1 + data[0] % 8;
  const float percent = static_cast<float>(data[1]) / 255.0f;
  data += 2;
  size -= 2;
  Store("abr_Fuzz", data, size);
  Store("abcustom_Fuzz", data, size);
  Tidepool::ABTest test(percent, "Fuzz", groupCount);
  const float r = test.RandomNumber();
  if (!(r >= 0 && r <= 1)) __builtin_trap();
  const int32_t group = test.GroupID();
  if (group < 0 || group > groupCount) __builtin_trap();
  return 0;
}
