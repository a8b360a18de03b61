/*
 * Checks that Helper::FixCultureInfo makes numbers print with a point again after a comma culture
 * became global, and that focus and pause notifications of a booted world reapply it at most once
 * a frame. The fixture saves the process-wide locale when built and puts it back when destroyed,
 * so a comma culture cannot leak into later tests.
 */
#include "sdk/foundation/Helper.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "sdk/foundation/ReefApp.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

// A culture that writes "1,5": what a device set to many European languages would do.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

std::string FormatWithGlobalLocale(double v) {
  std::ostringstream out;  // picks up the global locale when made
  out << v;
  return out.str();
}

class HelperTest : public FoundationTest {
 protected:
  HelperTest() : saved(std::locale()) {}
  ~HelperTest() override { std::locale::global(saved); }
  // The new locale owns the facet and deletes it with its last copy, so the bare new needs no
  // delete.
  static void UseCommaCulture() { std::locale::global(std::locale(std::locale::classic(), new CommaDecimal)); }
  std::locale saved;
};

TEST_F(HelperTest, TheCultureFixRestoresTheDecimalPoint) {
  UseCommaCulture();
  ASSERT_EQ(FormatWithGlobalLocale(1.5), "1,5");
  Helper::FixCultureInfo();
  EXPECT_EQ(FormatWithGlobalLocale(1.5), "1.5");
}

TEST_F(HelperTest, FocusAndPauseReapplyItAtMostOnceAFrame) {
  RegisterFoundation();
  world.Boot(-1);
  Step(1);
  UseCommaCulture();
  int64_t before = Helper::AppliedCount();
  world.NotifyFocus(false);
  EXPECT_EQ(FormatWithGlobalLocale(2.5), "2.5");
  // Puts the comma back so that the output shows whether the second notification applied the fix:
  // "2,5" means it did not.
  UseCommaCulture();
  world.NotifyFocus(true);  // the same frame: not applied again
  EXPECT_EQ(Helper::AppliedCount(), before + 1);
  EXPECT_EQ(FormatWithGlobalLocale(2.5), "2,5");
  Step(1);
  world.NotifyPause(true);
  EXPECT_EQ(Helper::AppliedCount(), before + 2);
  EXPECT_EQ(FormatWithGlobalLocale(2.5), "2.5");
}

}  // namespace
}  // namespace Tidepool::test
