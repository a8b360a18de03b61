// The rate popup made from its real resource and played with taps: which ratings open the store
// page, that any answer closes it, one popup at a time, and a resource that cannot make one.
#include "sdk/foundation/RatePopup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/ui.h"
#include "platform/url.h"
#include "sdk/foundation/Foundation.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class RatePopupTest : public FoundationTest {
 protected:
  RatePopupTest() {
    eng::RegisterUiComponents();
    RegisterFoundationComponents();
    eng::DeviceInfo device;
    device.packageId = "com.cradle.test";
    eng::Device::Override(device);
    // Records the addresses instead of opening them; returning true reports each one as opened.
    eng::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  // These settings are process-wide and would reach later tests. The resource root is put back
  // too, because one test here points it at a temporary folder.
  ~RatePopupTest() override {
    eng::SetUrlOpener(nullptr);
    eng::Device::ClearOverride();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
  }
  // Taps the centre of the widget at `path` under the open popup, as a finger would.
  void Tap(const std::string& path) {
    ASSERT_NE(RatePopup::instance, nullptr);
    eng::Object* widget = RatePopup::instance->object().Find(path);
    ASSERT_NE(widget, nullptr) << path;
    eng::vec2 center;
    ASSERT_TRUE(eng::Ui::ScreenCenterOf(*widget, center)) << path;
    // The tap goes in as pointer input at a screen position, so the button has to be hit as well
    // as wired up. The frames after it let the tap be handled and the closed popup leave the
    // world.
    pointer.Tap(0, center);
    Step(3);
  }
  int PopupsInWorld() {
    // Counts objects in the world rather than reading RatePopup::instance, since that is already
    // null while a closing popup may still be there.
    int n = 0;
    for (eng::Object* root : world.Roots())
      if (root->GetComponent<RatePopup>()) ++n;
    return n;
  }

  std::vector<std::string> opened;
};

TEST_F(RatePopupTest, FourOrFiveStarsOpenTheStorePageAndEveryAnswerCloses) {
  // Star3 and Star4 stand on either side of the limit: three stars only close the popup, four also
  // open the store page.
  const struct {
    const char* button;
    bool store;
  } cases[] = {{"Panel/Stars/Star1", false}, {"Panel/Stars/Star3", false}, {"Panel/Stars/Star4", true},
               {"Panel/Stars/Star5", true},  {"Panel/NoThanksButton", false}};
  for (const auto& c : cases) {
    opened.clear();
    ASSERT_TRUE(RatePopup::Show()) << c.button;
    Step(1);
    Tap(c.button);
    EXPECT_EQ(opened, c.store ? std::vector<std::string>{"market://details?id=com.cradle.test"}
                              : std::vector<std::string>{})
        << c.button;
    EXPECT_EQ(RatePopup::instance, nullptr) << c.button;
    EXPECT_EQ(PopupsInWorld(), 0) << c.button;
  }
}

TEST_F(RatePopupTest, OnlyOnePopupIsOpenAndASecondTapBeforeItIsGoneDoesNothing) {
  ASSERT_TRUE(RatePopup::Show());
  RatePopup* first = RatePopup::instance;
  // Show() returns true here although it makes nothing new, so true means that a popup is open,
  // not that one was created.
  ASSERT_TRUE(RatePopup::Show());
  Step(1);
  EXPECT_EQ(RatePopup::instance, first);
  EXPECT_EQ(PopupsInWorld(), 1);

  // Calls the handlers directly because no frame may pass between them. The first answer closes
  // the popup and the next two must do nothing, so the object has to stay alive after its own
  // closing until a frame runs.
  first->StarClicked(5);
  first->StarClicked(5);
  first->NoThanksClicked();
  EXPECT_EQ(opened.size(), 1u) << "the store opens once";
  EXPECT_EQ(RatePopup::instance, nullptr) << "a closing popup is no longer the open one";
  ASSERT_TRUE(RatePopup::Show()) << "a new one may open at once";
  Step(1);
  EXPECT_EQ(PopupsInWorld(), 1);
  EXPECT_NE(RatePopup::instance, nullptr);
}

TEST_F(RatePopupTest, AResourceThatMakesNoPopupIsReportedAndLeavesNothingBehind) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const std::string dir = std::filesystem::temp_directory_path() / ("cradle-rate-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir + "/Tidepool");
  // The cases fail at different stages: nothing to read, an object without the needed component,
  // and text that does not parse.
  const struct {
    const char* what;
    const char* content;  // nullptr: no file
  } cases[] = {{"missing file", nullptr},
               {"no RatePopup on the root", R"({"components":[{"type":"Canvas"}],"children":[{"name":"Panel"}]})"},
               {"not JSON", "{"}};
  for (const auto& c : cases) {
    // Removes the file of the case before; when there is none, this does nothing.
    std::filesystem::remove(dir + "/Tidepool/RateCanvas.json");
    if (c.content) std::ofstream(dir + "/Tidepool/RateCanvas.json") << c.content;
    eng::Resources::SetRoot(dir);
    lines.clear();
    EXPECT_FALSE(RatePopup::Show()) << c.what;
    Step(1);
    EXPECT_EQ(RatePopup::instance, nullptr) << c.what;
    EXPECT_EQ(CountLines("RatePopup: \"Tidepool/RateCanvas\" did not make a popup", eng::LogLevel::Error), 1) << c.what;
    // The second case describes a valid object tree, so an empty world shows that whatever was
    // built from it has been removed again.
    EXPECT_TRUE(world.Roots().empty()) << c.what;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Tidepool::test
