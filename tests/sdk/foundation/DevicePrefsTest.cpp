/*
 * Checks preferences whose keys carry the device identifier, by writing through one layer and
 * reading through the other. `DevicePrefs` is the layer under test, while `Prefs` shows which raw
 * keys really exist in the store. The fixture fixes the identifier, reloads the key prefix and
 * empties the store, so raw keys are predictable. Besides plain round trips, the tests cover
 * values that move from unprefixed keys, sentinels, 64-bit numbers kept as text, and a change of
 * device.
 */
#include "sdk/foundation/DevicePrefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/device.h"
#include "platform/prefs.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

using eng::Prefs;

constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";

class DevicePrefsTest : public FoundationTest {
 protected:
  DevicePrefsTest() {
    eng::DeviceInfo info;
    info.uniqueIdentifier = kDeviceId;
    // The override comes before the reload, because the prefix is built from the identifier in
    // force at that moment. Swapping the two would leave the tests with the real device's prefix.
    eng::Device::Override(info);
    DevicePrefs::ReloadKeyPrefix();
    Prefs::DeleteAll();
  }
  ~DevicePrefsTest() override {
    // Runs before the base destructor, while the store and the captured lines are still there. The
    // store is emptied so that no key leaks into the next test, and the prefix is reloaded once
    // the override is gone.
    Prefs::DeleteAll();
    eng::Device::ClearOverride();
    DevicePrefs::ReloadKeyPrefix();
    // The identifier is a device id: it may appear in debug lines only.
    for (const LogLine& l : lines)
      if (l.level > eng::LogLevel::Debug) EXPECT_EQ(l.text.find(kDeviceId), std::string::npos) << l.text;
  }
  // Builds the expected raw key independently of `PerDeviceKey`: the identifier directly followed
  // by the key, with no separator, as in `0123456789abcdef0123456789abcdefINSTALL_ID`.
  static std::string Device(const std::string& key) { return std::string(kDeviceId) + key; }
};

TEST_F(DevicePrefsTest, KeysArePrefixedWithTheDeviceIdentifier) {
  EXPECT_EQ(DevicePrefs::PerDeviceKey("INSTALL_ID"), Device("INSTALL_ID"));
  DevicePrefs::SetString("s", "v");
  DevicePrefs::SetInt("i", 5);
  DevicePrefs::SetFloat("f", 2.5f);
  DevicePrefs::SetBool("b", true);
  EXPECT_EQ(Prefs::GetString(Device("s")), "v");
  EXPECT_EQ(Prefs::GetInt(Device("i")), 5);
  EXPECT_FLOAT_EQ(Prefs::GetFloat(Device("f")), 2.5f);
  // A bool has no raw type of its own here: true is stored as the int 1.
  EXPECT_EQ(Prefs::GetInt(Device("b")), 1);
  for (const char* plain : {"s", "i", "f", "b"}) EXPECT_FALSE(Prefs::HasKey(plain)) << plain;
  EXPECT_EQ(DevicePrefs::GetString("s"), "v");
  EXPECT_EQ(DevicePrefs::GetInt("i"), 5);
  EXPECT_FLOAT_EQ(DevicePrefs::GetFloat("f"), 2.5f);
  EXPECT_TRUE(DevicePrefs::GetBool("b"));
  DevicePrefs::SetBool("b", false);
  // The default is true, so getting false proves that the stored value was read.
  EXPECT_FALSE(DevicePrefs::GetBool("b", true));
}

// A value an older build wrote under the plain key, and how the first read must move it.
struct Legacy {
  const char* name;
  std::function<void()> writePlain;
  std::function<bool()> readMatches;     // the first Get returns the legacy value
  std::function<bool()> movedMatches;    // the per-device key now holds it
};

TEST_F(DevicePrefsTest, LegacyPlainValuesMoveToThePerDeviceKeyOnFirstRead) {
  // Each reader passes a default that differs from the legacy value, so a match can't come from
  // the default. 0.25 is exact in binary, which makes comparing floats with `==` sound.
  std::vector<Legacy> cases = {
      {"string", [] { Prefs::SetString("INSTALL_ID", "abc"); }, [] { return DevicePrefs::GetString("INSTALL_ID", "d") == "abc"; },
       [] { return Prefs::GetString(Device("INSTALL_ID")) == "abc"; }},
      {"int", [] { Prefs::SetInt("INSTALL_ID", 77); }, [] { return DevicePrefs::GetInt("INSTALL_ID", -1) == 77; },
       [] { return Prefs::GetInt(Device("INSTALL_ID")) == 77; }},
      {"float", [] { Prefs::SetFloat("INSTALL_ID", 0.25f); }, [] { return DevicePrefs::GetFloat("INSTALL_ID", -1) == 0.25f; },
       [] { return Prefs::GetFloat(Device("INSTALL_ID")) == 0.25f; }},
  };
  for (const Legacy& c : cases) {
    // The cases share one key, so a value moved by the previous case would otherwise hide the
    // plain one.
    Prefs::DeleteAll();
    c.writePlain();
    // Asked before the first read: a value that still sits under the plain key must already count
    // as present.
    EXPECT_TRUE(DevicePrefs::HasKey("INSTALL_ID")) << c.name;
    EXPECT_TRUE(c.readMatches()) << c.name;
    EXPECT_FALSE(Prefs::HasKey("INSTALL_ID")) << c.name << ": the plain key is deleted";
    EXPECT_TRUE(c.movedMatches()) << c.name;
    EXPECT_TRUE(DevicePrefs::HasKey("INSTALL_ID")) << c.name;
    EXPECT_TRUE(c.readMatches()) << c.name << ": the second read finds it under the per-device key";
  }
}

TEST_F(DevicePrefsTest, ReadsOfAbsentKeysReturnTheDefaultAndWriteNothing) {
  EXPECT_FLOAT_EQ(DevicePrefs::GetFloat("never", -1), -1);
  EXPECT_EQ(DevicePrefs::GetInt("never", 9), 9);
  EXPECT_EQ(DevicePrefs::GetString("never", "dflt"), "dflt");
  EXPECT_TRUE(DevicePrefs::GetBool("never", true));
  // A read that stored its default would turn "absent" into a value, and a later call with another
  // default would get the old one.
  EXPECT_FALSE(Prefs::HasKey(Device("never")));
  EXPECT_FALSE(Prefs::HasKey("never"));
  EXPECT_FALSE(DevicePrefs::HasKey("never"));
}

TEST_F(DevicePrefsTest, StoredSentinelsReadAsAbsent) {
  // The sentinels mark "no value" within the getters, so writing one is the same as having nothing
  // stored: the caller's default comes back.
  DevicePrefs::SetString("s", DevicePrefs::unexistingString);
  DevicePrefs::SetInt("i", DevicePrefs::unexistingInt);
  DevicePrefs::SetFloat("f", DevicePrefs::unexistingFloat);
  EXPECT_EQ(DevicePrefs::GetString("s", "d"), "d");
  EXPECT_EQ(DevicePrefs::GetInt("i", 3), 3);
  EXPECT_FLOAT_EQ(DevicePrefs::GetFloat("f", 4), 4);
}

TEST_F(DevicePrefsTest, BoolsIgnoreLegacyPlainKeys) {
  Prefs::SetInt("flag", 1);
  // Unlike the other types, a bool is looked up under the per-device key alone, so the plain 1 is
  // neither returned nor moved.
  EXPECT_FALSE(DevicePrefs::GetBool("flag"));
  EXPECT_TRUE(Prefs::HasKey("flag")) << "left where it is";
  EXPECT_FALSE(Prefs::HasKey(Device("flag")));
}

TEST_F(DevicePrefsTest, SixtyFourBitValuesSurvive2038AndOldInt32ValuesAreTakenOver) {
  const int64_t year2100 = 4102444800;  // seconds since 1970: beyond int32
  DevicePrefs::SetInt64("qv_install_timestamp", year2100);
  EXPECT_EQ(DevicePrefs::GetInt64("qv_install_timestamp", -1), year2100);
  // This is -(2^53 + 1), which a double can't hold exactly; a detour through floating point would
  // change the last digit.
  DevicePrefs::SetInt64("ms", -9007199254740993);
  EXPECT_EQ(DevicePrefs::GetInt64("ms"), -9007199254740993);

  // A value in one of the older forms, and the number the first 64-bit read must return.
  struct Old {
    const char* name;
    std::function<void()> write;
    int64_t expected;
  };
  std::vector<Old> olds = {
      {"per-device int32", [] { Prefs::SetInt(Device("stamp"), 1700000000); }, 1700000000},
      {"plain int32", [] { Prefs::SetInt("stamp", 1600000000); }, 1600000000},
      {"plain text", [] { Prefs::SetString("stamp", "1500000000"); }, 1500000000},
  };
  for (const Old& o : olds) {
    Prefs::DeleteAll();
    o.write();
    EXPECT_EQ(DevicePrefs::GetInt64("stamp", -1), o.expected) << o.name;
    EXPECT_FALSE(Prefs::HasKey("stamp")) << o.name;
    // Whatever the old form, the value ends up as decimal text under the per-device key: the plain
    // int 1600000000 becomes "1600000000" there.
    EXPECT_EQ(Prefs::GetString(Device("stamp")), std::to_string(o.expected)) << o.name << ": rewritten as text";
  }

  Prefs::SetString(Device("broken"), "12abc");
  // Text that is only partly a number is rejected as a whole: "12abc" gives the default -1, not
  // 12. The warning names the key, and teardown checks that it doesn't reveal the identifier.
  EXPECT_EQ(DevicePrefs::GetInt64("broken", -1), -1);
  EXPECT_EQ(CountLines("broken", eng::LogLevel::Warning), 1);
  EXPECT_EQ(DevicePrefs::GetInt64("never", -1), -1);
  EXPECT_FALSE(Prefs::HasKey(Device("never")));
}

TEST_F(DevicePrefsTest, ADifferentDeviceSeesItsOwnValues) {
  DevicePrefs::SetInt("coins", 10);
  eng::DeviceInfo other;
  other.uniqueIdentifier = "ffffffffffffffffffffffffffffffff";
  eng::Device::Override(other);
  DevicePrefs::ReloadKeyPrefix();
  // The store still holds the 10, but under the first device's prefix, so the lookup for this
  // device misses it.
  EXPECT_EQ(DevicePrefs::GetInt("coins", -1), -1);
  eng::DeviceInfo back;
  back.uniqueIdentifier = kDeviceId;
  eng::Device::Override(back);
  DevicePrefs::ReloadKeyPrefix();
  // Going back to the first identifier finds the 10 again, so switching devices hides values
  // without deleting them.
  EXPECT_EQ(DevicePrefs::GetInt("coins", -1), 10);
}

}  // namespace
}  // namespace Tidepool::test
