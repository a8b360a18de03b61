/*
 * Exercises the small scene components (toggle button, link opener, notch fit, camera depth mode)
 * and the two map merges. Where enabling matters, a test creates the holder, deactivates it, adds
 * the component, fills its fields and only then activates it, because the component reads those
 * fields at that moment. Step(1) advances one frame, which is when Start runs. The link opener,
 * the screen size and the safe area insets are shared by the whole program, so the tests that set
 * them also reset them at the end.
 */
#include "sdk/foundation/Utilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/ExtDict.h"
#include "tests/sdk/foundation/FoundationFixture.h"

namespace Tidepool::test {
namespace {

class UtilitiesTest : public FoundationTest {};

TEST_F(UtilitiesTest, ToggleButtonShowsTheObjectOfItsStateAndReportsChangesOnly) {
  eng::Object* on = world.CreateObject("On");
  eng::Object* off = world.CreateObject("Off");
  eng::Object* holder = world.CreateObject("Toggle");
  // While the holder is inactive the button cannot act on fields that are still empty.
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

  // Setting the state it already has is no change. The list is still empty here, so showing the
  // first state on activation was not reported either.
  toggle->SetState(true);
  EXPECT_TRUE(changes.empty());
  // Two toggles from on give false and then true, exactly the two entries expected below.
  toggle->Toggle();
  EXPECT_FALSE(on->activeSelf());
  EXPECT_TRUE(off->activeSelf());
  toggle->Toggle();
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));

  toggle->offObject = nullptr;  // a missing object is skipped
  // The button goes from on to off with no object to show; the other one must still be hidden.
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
  // Replaces the real opener, so the test records addresses and starts no browser.
  OpenHyperlinks::SetOpener([&opened](const std::string& url) { opened.push_back(url); });
  auto* link = world.CreateObject("Link")->AddComponent<OpenHyperlinks>();
  for (const Case& c : cases) {
    EXPECT_EQ(OpenHyperlinks::IsAllowedUrl(c.url), c.allowed) << c.url;
    opened.clear();
    link->url = c.url;
    // The component has to apply the check itself: a click on a refused link must not reach the
    // opener.
    link->OnClick();
    EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u) << c.url;
  }
  // The opener holds a reference to the local list and must not outlive this test.
  OpenHyperlinks::SetOpener(nullptr);
}

TEST_F(UtilitiesTest, TheNotchFitKeepsTheBottomForABannerOnly) {
  // The rectangle is x, y, width and height, measured from the bottom: it starts at 102 and ends
  // at 102 + 2452 = 2554, which leaves 134 pixels above it on a screen of 2688.
  PixelRect safe{0, 102, 1242, 2452};
  eng::vec2 min, max;
  // Without a banner the lower anchor stays at 0 and the panel runs down to the screen edge; only
  // the top is cut, at 2554 / 2688, about 0.95.
  ResolveNotch::ComputeAnchors(safe, 1242, 2688, false, min, max);
  EXPECT_FLOAT_EQ(min.y, 0);
  EXPECT_FLOAT_EQ(max.y, (102.0f + 2452.0f) / 2688.0f);
  EXPECT_FLOAT_EQ(max.x, 1);
  ResolveNotch::ComputeAnchors(safe, 1242, 2688, true, min, max);
  EXPECT_FLOAT_EQ(min.y, 102.0f / 2688.0f);
  // A width of 0 cannot be divided by, so the anchors fall back to the full screen even though the
  // banner is on.
  ResolveNotch::ComputeAnchors(safe, 0, 2688, true, min, max);  // no screen yet
  EXPECT_EQ(min, eng::vec2(0, 0));
  EXPECT_EQ(max, eng::vec2(1, 1));

}

// The panel takes the anchors of the platform's safe area when the component is enabled: all of the
// screen without insets, the notch's edges cut off with them, the bottom only under a banner.
TEST_F(UtilitiesTest, TheNotchFitAppliesThePlatformsInsetsToItsPanel) {
  // The top inset of 134 pixels leaves 2554 of 2688, the same upper anchor as in the test above.
  constexpr float kBelowNotch = (2688.0f - 134) / 2688.0f;
  const struct {
    const char* name;
    // The order is left, right, top, bottom. For the side insets, 62.1 / 1242 gives 0.05 and (1242
    // - 124.2) / 1242 gives 0.9. Insets wider than the screen leave a panel of zero width at the
    // right edge, with the maximum never left of the minimum.
    eng::ScreenInsets insets;
    bool banner;
    eng::vec2 min, max;
  } cases[] = {
      {"desktop: no insets", {}, false, {0, 0}, {1, 1}},
      {"notch and home bar", {0, 0, 134, 102}, false, {0, 0}, {1, kBelowNotch}},
      {"notch and home bar, banner below", {0, 0, 134, 102}, true, {0, 102.0f / 2688.0f}, {1, kBelowNotch}},
      {"side insets", {62.1f, 124.2f, 0, 0}, false, {0.05f, 0}, {0.9f, 1}},
      {"insets larger than the screen", {2000, 2000, 0, 0}, false, {1, 0}, {1, 1}},
  };
  const int previousWidth = eng::Input::ScreenWidth(), previousHeight = eng::Input::ScreenHeight();
  eng::Input::SetScreenSize(1242, 2688);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the activation below, which is when the component reads the safe area.
    eng::Input::SetSafeAreaInsets(c.insets);
    eng::Object* holder = world.CreateObject("Holder");
    holder->SetActive(false);
    auto* target = world.CreateObject("Panel")->AddComponent<eng::RectTransform>();
    auto* notch = holder->AddComponent<ResolveNotch>();
    notch->panel = target;
    notch->bannerEnabled = c.banner;
    holder->SetActive(true);
    // The anchors come from float divisions, so a small tolerance is allowed.
    EXPECT_NEAR(target->anchorMin.x, c.min.x, 1e-5);
    EXPECT_NEAR(target->anchorMin.y, c.min.y, 1e-5);
    EXPECT_NEAR(target->anchorMax.x, c.max.x, 1e-5);
    EXPECT_NEAR(target->anchorMax.y, c.max.y, 1e-5);
    world.Destroy(holder);
    // The panel sits on an object of its own and does not go away with the holder.
    world.Destroy(&target->object());
    Step(1);
  }
  eng::Input::SetSafeAreaInsets({});
  eng::Input::SetScreenSize(previousWidth, previousHeight);
}

TEST_F(UtilitiesTest, CameraDepthModeSetsItsTargetOrItsOwnCameraWhenEnabledAndWhenStarted) {
  using eng::DepthTextureMode;
  // This camera is on a different object, so the component can reach it only through targetCamera.
  eng::Object* elsewhere = world.CreateObject("MainCamera");
  auto* otherCamera = elsewhere->AddComponent<eng::Camera>();

  const struct {
    const char* what;
    bool ownCamera;
    bool target;
    DepthTextureMode ownExpected;
    DepthTextureMode otherExpected;
  } cases[] = {
      {"own camera, no target", true, false, DepthTextureMode::DepthNormals, DepthTextureMode::None},
      {"target set: the target, not its own", true, true, DepthTextureMode::None, DepthTextureMode::DepthNormals},
      {"no camera at all: nothing happens", false, false, DepthTextureMode::None, DepthTextureMode::None},
  };
  for (const auto& c : cases) {
    // The case with a target changes this shared camera, so each case starts again from None.
    otherCamera->depthTextureMode = DepthTextureMode::None;
    eng::Object* holder = world.CreateObject("Holder");
    holder->SetActive(false);
    eng::Camera* own = c.ownCamera ? holder->AddComponent<eng::Camera>() : nullptr;
    auto* mode = holder->AddComponent<CameraDepthMode>();
    mode->depthTextureMode = DepthTextureMode::DepthNormals;
    if (c.target) mode->targetCamera = otherCamera;
    holder->SetActive(true);
    if (own) {
      EXPECT_EQ(own->depthTextureMode, c.ownExpected) << c.what;
    }
    EXPECT_EQ(otherCamera->depthTextureMode, c.otherExpected) << c.what;
    world.Destroy(holder);
    Step(1);
  }

  // Whatever changed the camera between enable and the first frame, start sets it again; so does the
  // next enable.
  eng::Object* holder = world.CreateObject("Holder");
  auto* camera = holder->AddComponent<eng::Camera>();
  // This holder is active, so enabling happens right here, before the mode is set below. The
  // camera is then given MotionVectors, and only Start can turn that into Depth.
  auto* mode = holder->AddComponent<CameraDepthMode>();
  mode->depthTextureMode = DepthTextureMode::Depth;
  camera->depthTextureMode = DepthTextureMode::MotionVectors;
  Step(1);
  EXPECT_EQ(camera->depthTextureMode, DepthTextureMode::Depth) << "start";
  camera->depthTextureMode = DepthTextureMode::None;
  // No frame passes between these calls and the check, so enabling alone must write the mode.
  mode->SetEnabled(false);
  mode->SetEnabled(true);
  EXPECT_EQ(camera->depthTextureMode, DepthTextureMode::Depth) << "enable";
}

TEST_F(UtilitiesTest, CameraDepthModeReadsItsModeByNameFromContent) {
  // Content names components by text, so both registrations must run before the load.
  eng::RegisterCameraComponents();
  RegisterFoundationComponents();
  eng::ContentResult good = eng::Content::LoadTemplateText(
      world, R"({"components":[{"type":"Camera"},{"type":"CameraDepthMode","depthTextureMode":"DepthNormals","targetCamera":""}]})",
      "depth.json");
  ASSERT_NE(good.root(), nullptr);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(good.errors.empty()) << good.errors.front();
  auto* mode = good.root()->GetComponent<CameraDepthMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->depthTextureMode, eng::DepthTextureMode::DepthNormals);
  EXPECT_EQ(mode->targetCamera.Get(), good.root()->GetComponent<eng::Camera>());

  eng::ContentResult bad = eng::Content::LoadTemplateText(
      world, R"({"components":[{"type":"CameraDepthMode","depthTextureMode":"Deep"}]})", "bad.json");
  // Guards the index below; exactly one error is expected for one bad value.
  ASSERT_EQ(bad.errors.size(), 1u);
  // The error must carry the source name passed to the loader, so that a broken content file can
  // be found.
  EXPECT_NE(bad.errors[0].find("bad.json"), std::string::npos) << bad.errors[0];
  // The component is still created; a bad field does not discard it.
  EXPECT_EQ(bad.root()->GetComponent<CameraDepthMode>()->depthTextureMode, eng::DepthTextureMode::None)
      << "a bad value keeps the default";
}

TEST(ExtDict, MergeNewKeepsExistingValuesAndMergeOverrideReplacesThem) {
  std::map<std::string, int> first{{"a", 1}, {"b", 2}};
  const std::map<std::string, int> second{{"b", 20}, {"c", 30}};
  // The key b is in both maps and keeps 2 instead of taking 20; only c is added.
  ExtDict::MergeNew(first, second);
  EXPECT_EQ(first, (std::map<std::string, int>{{"a", 1}, {"b", 2}, {"c", 30}}));
  // Here a changes from 1 to 10 and d is added, while b and c, absent from the second map, stay as
  // they are.
  ExtDict::MergeOverride(first, std::map<std::string, int>{{"a", 10}, {"d", 40}});
  EXPECT_EQ(first, (std::map<std::string, int>{{"a", 10}, {"b", 2}, {"c", 30}, {"d", 40}}));
}

}  // namespace
}  // namespace Tidepool::test
