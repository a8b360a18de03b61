/*
 * Checks where device values come from: a hashed machine id, values reported by a backend, an
 * override that replaces them, and an identifier kept in a file. Overrides and backend reports are
 * static state shared by the whole process, so tests that read the real values call ClearOverride
 * first, and tests that set something undo it at the end.
 */
#include "platform/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace {

namespace fs = std::filesystem;
using eng::Device;
using eng::DeviceInfo;

// Accepts exactly 32 lowercase hex digits; uppercase letters fail, so the check also fixes the
// letter case of identifiers.
bool IsHex32(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TEST(Device, TheIdentifierIsASaltedHashOfTheMachineId) {
  // Expected values: SHA-256 of "cradle.device-id:" + id, first 16 bytes (computed independently).
  struct Case {
    std::string machineId, expected;
  };
  // The first two cases share one hash, so a trailing newline must be dropped before hashing. In
  // the last, 17 prefix bytes plus 100 make 117, more than one 64-byte block holds.
  std::vector<Case> cases = {{"0123456789abcdef0123456789abcdef", "5fa26f4efcd2a43c137a6405a1e7767e"},
                             {"0123456789abcdef0123456789abcdef\n", "5fa26f4efcd2a43c137a6405a1e7767e"},
                             {"", "96e9659bb10b45164c08016bb83b36e1"},
                             {std::string(100, 'x'), "fbc389014cf15c98dfd5b7c55b3e0c5c"}};  // two SHA blocks
  for (const Case& c : cases) EXPECT_EQ(Device::IdentifierFromMachineId(c.machineId), c.expected) << c.machineId;
}

TEST(Device, MachineValuesAreStableAndPlausible) {
  Device::ClearOverride();
  DeviceInfo first = Device::Info();
  DeviceInfo second = Device::Info();
  EXPECT_TRUE(IsHex32(first.uniqueIdentifier));
  EXPECT_EQ(first.uniqueIdentifier, second.uniqueIdentifier);
  EXPECT_FALSE(first.model.empty());
  EXPECT_FALSE(first.operatingSystem.empty());
  EXPECT_FALSE(first.packageId.empty());
  EXPECT_FALSE(first.appVersion.empty());
  EXPECT_EQ(first.androidSdkLevel, -1);
  EXPECT_TRUE(first.batteryLevel == -1 || (first.batteryLevel >= 0 && first.batteryLevel <= 1));
  std::ifstream machineId("/etc/machine-id");
  std::string raw;
  // Reading with >> drops the newline, and the check is skipped where the file cannot be read or
  // holds no text.
  if (machineId >> raw) EXPECT_NE(first.uniqueIdentifier, raw) << "the raw machine id is never handed out";
}

TEST(Device, OverridesReplaceEverythingUntilCleared) {
  DeviceInfo fake;
  fake.model = "Pixel Test";
  fake.uniqueIdentifier = "feedfacefeedfacefeedfacefeedface";
  fake.displayRefreshRate = 120;
  Device::Override(fake);
  EXPECT_EQ(Device::Info().model, "Pixel Test");
  EXPECT_EQ(Device::UniqueIdentifier(), "feedfacefeedfacefeedfacefeedface");
  EXPECT_EQ(Device::DisplayRefreshRate(), 120);
  Device::ClearOverride();
  EXPECT_NE(Device::Info().model, "Pixel Test");
}

TEST(Device, BackendReportsFillTheDisplayAndGraphicsValues) {
  Device::ClearOverride();
  Device::SetDisplayRefreshRate(144);
  Device::SetGraphicsMemoryMB(2048);
  EXPECT_EQ(Device::Info().displayRefreshRate, 144);
  EXPECT_EQ(Device::Info().graphicsMemoryMB, 2048);
  Device::SetDisplayRefreshRate(0);
  Device::SetGraphicsMemoryMB(0);
}

TEST(Device, AGeneratedIdentifierIsStoredInTheDataFolderAndReusedOrReplacedWhenDamaged) {
  // The process id keeps test runs going on side by side out of each other's folder.
  fs::path folder = fs::temp_directory_path() / ("device-id-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  auto first = Device::IdentifierFromDataFolder(folder.string());
  ASSERT_TRUE(first);
  EXPECT_TRUE(IsHex32(*first));
  EXPECT_EQ(Device::IdentifierFromDataFolder(folder.string()), first);
  // The unnamed stream is destroyed at the end of the statement, so the damaged text is flushed
  // and closed before the next call reads the file.
  std::ofstream(folder / "device_id") << "not an id";
  auto replaced = Device::IdentifierFromDataFolder(folder.string());
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(IsHex32(*replaced));
  EXPECT_NE(replaced, first);
  EXPECT_FALSE(Device::IdentifierFromDataFolder(""));
  fs::remove_all(folder);
}

TEST(Device, ReadsFromSeveralThreadsAgree) {
  Device::ClearOverride();
  std::string expected = Device::UniqueIdentifier();
  std::vector<std::string> seen(4);
  {
    std::vector<eng::Thread> readers;
    for (int i = 0; i < 4; ++i)
      readers.emplace_back("device-reader", [&seen, i] {
        // Each thread writes its own element of a vector whose size no longer changes, so the
        // writes need no lock. The enclosing scope destroys the threads before seen is read.
        for (int k = 0; k < 50; ++k) seen[i] = Device::Info().uniqueIdentifier;
      });
  }
  for (const std::string& s : seen) EXPECT_EQ(s, expected);
}

}  // namespace
