#include "sdk/foundation/Utilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "sdk/foundation/ExtDict.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class UtilitiesTest : public FoundationTest {};

TEST_F(UtilitiesTest, ToggleButtonShowsTheObjectOfItsStateAndReportsChangesOnly) {
  eng::Object* on = world.CreateObject("On");
  eng::Object* off = world.CreateObject("Off");
  eng::Object* holder = world.CreateObject("Toggle");
  holder->SetActive(false);
  auto* toggle = holder->AddComponent<ToggleButton>();
  toggle->onObject = on;
  toggle->offObject = off;
  toggle->isOn = true;
  std::vector<bool> changes;
  toggle->onChange = [&changes](bool state) { changes.push_back(state); };
  holder->SetActive(true);
  EXPECT_TRUE(on->activeSelf());
  EXPECT_FALSE(off->activeSelf());

  toggle->SetState(true);
  EXPECT_TRUE(changes.empty());
  toggle->Toggle();
  EXPECT_FALSE(on->activeSelf());
  EXPECT_TRUE(off->activeSelf());
  toggle->Toggle();
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));

  toggle->offObject = nullptr;  // a missing object is skipped
  toggle->Toggle();
  EXPECT_FALSE(on->activeSelf());
}

TEST_F(UtilitiesTest, HyperlinksOpenOnlyWebAndStoreLinks) {
  struct Case {
    const char* url;
    bool allowed;
  };
  std::vector<Case> cases = {{"https://example.com/privacy", true}, {"http://example.com", true},
                             {"market://details?id=mobi.tidepool.cradle", true}, {"file:///etc/passwd", false},
                             {"javascript:alert(1)", false}, {"https://a b", false}, {"https://x\n", false},
                             {"", false}, {"HTTPS://upper.example", false}};
  std::vector<std::string> opened;
  OpenHyperlinks::SetOpener([&opened](const std::string& url) { opened.push_back(url); });
  auto* link = world.CreateObject("Link")->AddComponent<OpenHyperlinks>();
  for (const Case& c : cases) {
    EXPECT_EQ(OpenHyperlinks::IsAllowedUrl(c.url), c.allowed) << c.url;
    opened.clear();
    link->url = c.url;
    link->OnClick();
    EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u) << c.url;
  }
  OpenHyperlinks::SetOpener(nullptr);
}

TEST_F(UtilitiesTest, TheNotchFitKeepsTheBottomForABannerOnly) {
  PixelRect safe{0, 102, 1242, 2452};
  eng::vec2 min, max;
  ResolveNotch::ComputeAnchors(safe, 1242, 2688, false, min, max);
  EXPECT_FLOAT_EQ(min.y, 0);
  EXPECT_FLOAT_EQ(max.y, (102.0f + 2452.0f) / 2688.0f);
  EXPECT_FLOAT_EQ(max.x, 1);
  ResolveNotch::ComputeAnchors(safe, 1242, 2688, true, min, max);
  EXPECT_FLOAT_EQ(min.y, 102.0f / 2688.0f);
  ResolveNotch::ComputeAnchors(safe, 0, 2688, true, min, max);  // no screen yet
  EXPECT_EQ(min, eng::vec2(0, 0));
  EXPECT_EQ(max, eng::vec2(1, 1));

  auto* notch = world.CreateObject("Panel")->AddComponent<ResolveNotch>();
  EXPECT_NEAR(notch->anchorMax.y, 0.03794643f + 0.9129464f, 1e-5) << "the default safe area when none is reported";
}

TEST(ExtDict, MergeNewKeepsExistingValuesAndMergeOverrideReplacesThem) {
  std::map<std::string, int> first{{"a", 1}, {"b", 2}};
  const std::map<std::string, int> second{{"b", 20}, {"c", 30}};
  ExtDict::MergeNew(first, second);
  EXPECT_EQ(first, (std::map<std::string, int>{{"a", 1}, {"b", 2}, {"c", 30}}));
  ExtDict::MergeOverride(first, std::map<std::string, int>{{"a", 10}, {"d", 40}});
  EXPECT_EQ(first, (std::map<std::string, int>{{"a", 10}, {"b", 2}, {"c", 30}, {"d", 40}}));
}

}  // namespace
}  // namespace Tidepool::test
