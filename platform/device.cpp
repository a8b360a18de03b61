/*
 * Gathers facts about the Linux machine from /proc, /sys, /etc and uname, and derives a stable
 * device identifier. Info reads the machine once, caches the result and lays values reported
 * through the setters over a copy of it; an override replaces all of that. The small readers turn
 * a missing or unreadable file into an empty, zero or negative value instead of failing. The
 * shared state is reached through State and guarded by its mutex.
 */
#include "platform/device.h"

#include <sys/utsname.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/thread.h"

#ifndef CRADLE_PACKAGE_ID
#define CRADLE_PACKAGE_ID "mobi.tidepool.cradle"
#endif
#ifndef CRADLE_APP_VERSION
#define CRADLE_APP_VERSION "1.0.0"
#endif

namespace eng {
namespace {

// SHA-256 (FIPS 180-4): the machine id is hashed, never handed out, as machine-id(5) asks.
std::array<uint8_t, 32> Sha256(const std::string& message) {
  static constexpr uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // n must stay within 1..31, as a shift by 32 is undefined for a 32-bit value.
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

  std::string data = message;
  uint64_t bitLength = static_cast<uint64_t>(message.size()) * 8;
  // Padding fills whole 64-byte blocks, with the last 8 bytes for the length in bits. "abc" takes
  // the 0x80 byte and 52 zeros to reach 56, then the length 24, making one block. A 56-byte
  // message has no room left for the length and grows to 128 bytes.
  data.push_back(static_cast<char>(0x80));
  while (data.size() % 64 != 56) data.push_back(0);
  for (int i = 7; i >= 0; --i) data.push_back(static_cast<char>((bitLength >> (i * 8)) & 0xff));

  for (size_t chunk = 0; chunk < data.size(); chunk += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      // Read as unsigned bytes: a plain char of 0x80 or more could be negative and would smear its
      // sign over the upper bits of the word.
      const auto* p = reinterpret_cast<const unsigned char*>(data.data() + chunk + i * 4);
      w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      uint32_t ch = (e & f) ^ (~e & g);
      uint32_t t1 = hh + S1 + ch + k[i] + w[i];
      uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      uint32_t t2 = S0 + maj;
      // The order matters: each variable takes its neighbour's old value before that neighbour is
      // overwritten.
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<uint8_t, 32> digest{};
  // Words are written out highest byte first, whatever the byte order of the machine.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>((h[i] >> (24 - j * 8)) & 0xff);
  return digest;
}

// Gives two lower-case digits per byte, high half first: 0xa5 becomes "a5", and 16 bytes become 32
// characters.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

std::string Trim(std::string s) {
  size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// First line of a small system file, trimmed; "" when it cannot be read.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  return Trim(line);
}

// Accepts just the form RandomHexId writes: 32 characters, lower case. An upper-case id is
// rejected.
bool IsHexId(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string ReadModel() {
  std::string model = ReadLine("/proc/device-tree/model");
  if (!model.empty()) {
    // Device tree strings end in a NUL byte, which getline keeps and Trim does not count as white
    // space.
    if (model.back() == '\0') model.pop_back();
    return model;
  }
  std::string vendor = ReadLine("/sys/devices/virtual/dmi/id/sys_vendor");
  std::string product = ReadLine("/sys/devices/virtual/dmi/id/product_name");
  std::string joined = Trim(vendor + " " + product);
  return joined.empty() ? "Linux PC" : joined;
}

std::string ReadOsRelease() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (in && std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=".
    std::string value = line.substr(12);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

// Prefers the maximum frequency from cpufreq, given in kHz (3600000 becomes 3600). If that is
// missing or not a number, the first "cpu MHz" line of /proc/cpuinfo is rounded instead; 0 means
// unknown.
int ReadCpuMHz() {
  std::string maxKHz = ReadLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (!maxKHz.empty()) {
    try {
      return static_cast<int>(std::stoll(maxKHz) / 1000);
    } catch (const std::exception&) {
    }
  }
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (in && std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    try {
      return static_cast<int>(std::lround(std::stod(line.substr(colon + 1))));
    } catch (const std::exception&) {
      break;
    }
  }
  return 0;
}

// Returns the charge of the first battery with a usable reading as a fraction (85 becomes 0.85),
// or -1 when there is none.
float ReadBattery() {
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", ec)) {
    if (ReadLine(entry.path().string() + "/type") != "Battery") continue;
    std::string capacity = ReadLine(entry.path().string() + "/capacity");
    // stoi throws on an empty or non-numeric text; the search then goes on to the next supply.
    try {
      int percent = std::stoi(capacity);
      if (percent >= 0 && percent <= 100) return percent / 100.0f;
    } catch (const std::exception&) {
    }
  }
  return -1;
}

int ReadVramMB() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", ec)) {
    std::string bytes = ReadLine(entry.path().string() + "/device/mem_info_vram_total");
    if (bytes.empty()) continue;
    try {
      // The file holds bytes: 8589934592 becomes 8192 MB. Entries without this file were skipped
      // above.
      return static_cast<int>(std::stoll(bytes) / (1024 * 1024));
    } catch (const std::exception&) {
    }
  }
  return 0;
}

std::string RandomHexId() {
  std::random_device device;
  uint8_t bytes[16];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(device() & 0xff);
  return Hex(bytes, 16);
}

// Tries the sources from most to least lasting: the system's machine id, an id stored in the data
// folder, then a random one. ReadMachine's result is cached, so even the random one stays the same
// during a run.
std::string ReadIdentifier() {
  std::string machineId = ReadLine("/etc/machine-id");
  if (machineId.empty()) machineId = ReadLine("/var/lib/dbus/machine-id");
  if (!machineId.empty()) return Device::IdentifierFromMachineId(machineId);
  if (auto stored = Device::IdentifierFromDataFolder(Application::DataPath())) return *stored;
  ENG_LOG_WARN("Device: no machine id and no writable data folder; the device identifier lasts this run only");
  return RandomHexId();
}

DeviceInfo ReadMachine() {
  DeviceInfo info;
  info.model = ReadModel();
  struct utsname names {};
  std::string kernel = uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : "Linux";
  info.osVersion = uname(&names) == 0 ? names.release : "";
  std::string distribution = ReadOsRelease();
  info.operatingSystem = distribution.empty() ? kernel : kernel + " / " + distribution;
  info.graphicsMemoryMB = ReadVramMB();
  info.cpuFrequencyMHz = ReadCpuMHz();
  info.batteryLevel = ReadBattery();
  info.uniqueIdentifier = ReadIdentifier();
  info.packageId = CRADLE_PACKAGE_ID;
  info.appVersion = CRADLE_APP_VERSION;
  return info;
}

struct DeviceState {
  Mutex mutex;
  std::optional<DeviceInfo> machine;   // read once
  std::optional<DeviceInfo> override;  // tests
  int reportedRefreshRate = 0;
  int reportedGraphicsMemory = 0;
};
DeviceState& State() {
  static DeviceState* state = new DeviceState();  // reachable for the whole process, never torn down
  return *state;
}

}  // namespace

DeviceInfo Device::Info() {
  DeviceState& s = State();
  LockGuard lock(s.mutex);
  if (s.override) return *s.override;
  // Read while the lock is held, so threads that ask at the same time wait for one reading instead
  // of each doing their own.
  if (!s.machine) s.machine = ReadMachine();
  // A copy, so the reported values never alter the cached machine and can be withdrawn again.
  DeviceInfo info = *s.machine;
  if (s.reportedRefreshRate > 0) info.displayRefreshRate = s.reportedRefreshRate;
  if (s.reportedGraphicsMemory > 0) info.graphicsMemoryMB = s.reportedGraphicsMemory;
  return info;
}

void Device::Override(const DeviceInfo& info) {
  DeviceState& s = State();
  LockGuard lock(s.mutex);
  s.override = info;
}

void Device::ClearOverride() {
  DeviceState& s = State();
  LockGuard lock(s.mutex);
  s.override.reset();
}

void Device::SetDisplayRefreshRate(int hz) {
  DeviceState& s = State();
  LockGuard lock(s.mutex);
  // Zero or a negative rate withdraws the report, and Info goes back to the value in the cached
  // machine.
  s.reportedRefreshRate = hz > 0 ? hz : 0;
}

void Device::SetGraphicsMemoryMB(int megabytes) {
  DeviceState& s = State();
  LockGuard lock(s.mutex);
  s.reportedGraphicsMemory = megabytes > 0 ? megabytes : 0;
}

std::string Device::IdentifierFromMachineId(const std::string& machineId) {
  // The prefix and the trimming are part of the identifier: changing either would give every
  // machine with a machine id a new one. The first 16 of the 32 digest bytes are kept, giving 32
  // hex digits.
  std::array<uint8_t, 32> digest = Sha256("cradle.device-id:" + Trim(machineId));
  return Hex(digest.data(), 16);
}

// Returns the stored identifier, or makes and stores a new one when the file is missing or
// malformed. An id that could not be stored is not returned, so the caller can tell that it would
// not last.
std::optional<std::string> Device::IdentifierFromDataFolder(const std::string& dataDir) {
  if (dataDir.empty()) return std::nullopt;
  namespace fs = std::filesystem;
  fs::path file = fs::path(dataDir) / "device_id";
  std::string stored = ReadLine(file.string());
  if (IsHexId(stored)) return stored;
  if (!stored.empty()) ENG_LOG_WARN("Device: %s does not hold an identifier; making a new one", file.string().c_str());
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  std::string fresh = RandomHexId();
  // Written beside the target and then renamed over it, so a run that stops halfway leaves no
  // partial device_id behind.
  fs::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << fresh << "\n";
    // Checked before the rename, so a failed write, such as on a full disk, never replaces the
    // file. The enclosing block closes the stream before the file is moved.
    if (!out.flush()) return std::nullopt;
  }
  fs::rename(temp, file, ec);
  if (ec) {
    // The leftover temporary file is dropped; ec is reused because the outcome no longer matters.
    fs::remove(temp, ec);
    return std::nullopt;
  }
  return fresh;
}

}  // namespace eng
