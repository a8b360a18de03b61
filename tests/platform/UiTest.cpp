/*
 * Exercises the widget system in a headless world: layout, hit testing, draw order, touch-driven
 * controls, back key state and cleanup. Tests build a small hierarchy under a canvas, then either
 * query it through the Ui functions or script finger events on the pointer and advance frames with
 * Step before checking results. Touch events need those steps, whereas layout, hit and draw
 * queries are read straight after a property changes. The expected pixel numbers mostly assume a
 * 1242 x 2688 screen, where the canvas scale is 1 and canvas units equal pixels. Screen size lives
 * in Input, outside the fixture's world, so it has to be put back after each test.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/input.h"
#include "support/AllocationCounter.h"
#include "support/HeadlessWorld.h"


namespace eng {
namespace {

class UiTest : public test::HeadlessWorld {
 protected:
  // Some tests shrink the screen. Without this reset the smaller size would carry over into later
  // tests, whose expected coordinates assume 1242 x 2688.
  void TearDown() override { Input::SetScreenSize(1242, 2688); }

  Object* MakeCanvas(const char* name, int order = 0) {
    Object* o = world.CreateObject(name);
    o->AddComponent<Canvas>()->sortOrder = order;
    return o;
  }
  // A widget centred at `center` (canvas units, bottom-left anchors) of `size`.
  Object* MakeWidget(Object* parent, const char* name, vec2 center, vec2 size) {
    // Parenting under the given object makes the position below relative to that parent's
    // rectangle, not to the screen.
    Object* o = world.CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    // With both anchors on the parent's bottom-left corner there is no anchor span, so sizeDelta
    // is the full size. A child at {300, 200} in a 400 x 400 panel therefore sits 100 right of the
    // panel's centre.
    rt->SetAnchors(vec2(0), vec2(0));
    rt->anchoredPosition = center;
    rt->sizeDelta = size;
    return o;
  }
  // Builds a widget with an Image, which gives touches a graphic to hit, and a Button that counts
  // clicks. The listener keeps the raw pointer, so the counter must stay alive for as long as the
  // button can click.
  Button* MakeButton(Object* parent, const char* name, vec2 center, vec2 size, int* clicks) {
    Object* o = MakeWidget(parent, name, center, size);
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    b->AddListener([clicks] { ++*clicks; });
    return b;
  }
  // Lists the owners of drawn graphics in visiting order, back to front, so a test can compare
  // both order and presence in one go.
  std::vector<std::string> DrawnNames() {
    std::vector<std::string> names;
    Ui::ForEachDrawable(world, [&](const UiDrawItem& item) { names.push_back(item.graphic->object().name()); });
    return names;
  }
};

// ---- layout -------------------------------------------------------------------------------------

TEST_F(UiTest, CanvasScalesWithTheScreenByWidthHeightOrBlend) {
  // Match 0 uses the width ratio and match 1 the height ratio. At 621 x 2688 that is 621/1242 =
  // 0.5 or 2688/2688 = 1. The blend is geometric: at 1242 x 1344 the ratios are 1 and 0.5, and
  // halfway gives sqrt(0.5), about 0.707, not the average 0.75.
  Canvas* canvas = MakeCanvas("C")->GetComponent<Canvas>();
  struct Case {
    int w, h;
    float match;
    float scale;
  } cases[] = {
      {1242, 2688, 0, 1},     {621, 1344, 0, 0.5f},    {621, 2688, 0, 0.5f},
      {621, 2688, 1, 1},      {1242, 1344, 0.5f, std::sqrt(0.5f)},
  };
  for (const Case& c : cases) {
    Input::SetScreenSize(c.w, c.h);
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f) << c.w << "x" << c.h << " match " << c.match;
    // Size is in canvas units, so multiplying by the scale must give back the pixel width
    // whichever axis drives the scale.
    EXPECT_NEAR(canvas->Size().x * canvas->ScaleFactor(), static_cast<float>(c.w), 1e-3f);
  }
  // The last case left a screen and blend that would scale by about 0.707, so reading exactly 1
  // shows that the switch turns scaling off.
  canvas->scaleWithScreenSize = false;
  EXPECT_EQ(canvas->ScaleFactor(), 1.0f);
}

TEST_F(UiTest, AnchorsPivotAndSizeGiveTheScreenRectangle) {
  Object* canvas = MakeCanvas("C");
  Object* o = world.CreateObject("W", &canvas->transform());
  auto* rt = o->AddComponent<RectTransform>();
  // The size is the anchor span plus sizeDelta. In the stretched case the width is 1242 - 80 =
  // 1162, centred by the 0.5 pivot, hence 40 to 1202. In the corner case the pivot lands at (1242
  // - 20, 2688 - 20) = (1222, 2668), and the box extends 100 left and 50 down from there.
  struct Case {
    vec2 aMin, aMax, pivot, pos, size;
    UiRect expected;
  } cases[] = {
      // centred 200 x 100 box
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {{521, 1294}, {721, 1394}}},
      // top-right corner, pivot at its top-right, moved in by 20
      {{1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 50}, {{1122, 2618}, {1222, 2668}}},
      // stretched across the width with 40 margins, 300 tall at the bottom
      {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-80, 300}, {{40, 0}, {1202, 300}}},
      // full screen
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {{0, 0}, {1242, 2688}}},
  };
  for (const Case& c : cases) {
    rt->anchorMin = c.aMin, rt->anchorMax = c.aMax, rt->pivot = c.pivot;
    rt->anchoredPosition = c.pos, rt->sizeDelta = c.size;
    UiRect r = rt->ScreenRect();
    EXPECT_NEAR(r.min.x, c.expected.min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, c.expected.min.y, 1e-3f);
    EXPECT_NEAR(r.max.x, c.expected.max.x, 1e-3f);
    EXPECT_NEAR(r.max.y, c.expected.max.y, 1e-3f);
  }
  // On half a screen everything halves.
  Input::SetScreenSize(621, 1344);
  // The widget still has the full-screen anchors of the last case, so its far corner should land
  // on the new screen size.
  UiRect half = rt->ScreenRect();
  EXPECT_NEAR(half.max.x, 621, 1e-3f);
  EXPECT_NEAR(half.max.y, 1344, 1e-3f);
}

TEST_F(UiTest, ParentScaleAndTurnCarryToChildrenAboutThePivot) {
  Object* canvas = MakeCanvas("C");
  Object* panel = MakeWidget(canvas, "Panel", {621, 1344}, {400, 400});
  Object* child = MakeWidget(panel, "Child", {300, 200}, {100, 100});  // right of the panel's centre
  panel->transform().SetLocalScale(vec3(0.5f));
  vec2 c;
  ASSERT_TRUE(Ui::ScreenCenterOf(*child, c));
  // Child centre is 100 right of the panel centre in panel space; halved about the panel's pivot.
  EXPECT_NEAR(c.x, 621 + 50, 1e-3f);
  EXPECT_NEAR(c.y, 1344, 1e-3f);
  // The scale shrinks the child itself as well as its offset: 100 wide becomes 50.
  EXPECT_NEAR(child->GetComponent<RectTransform>()->ScreenRect().size().x, 50, 1e-3f);

  // Scale goes back to 1 before the turn; otherwise the child's offset would still be 50 rather
  // than the 100 expected below.
  panel->transform().SetLocalScale(vec3(1));
  panel->transform().SetLocalEulerAngles(vec3(0, 0, 90));  // counter-clockwise: right becomes up
  ASSERT_TRUE(Ui::ScreenCenterOf(*child, c));
  EXPECT_NEAR(c.x, 621, 1e-2f);
  EXPECT_NEAR(c.y, 1344 + 100, 1e-2f);
  std::array<vec2, 4> corners;
  ASSERT_TRUE(child->GetComponent<RectTransform>()->GetWorldCorners(corners));
  // Measured from the panel's pivot, this corner starts at (100 - 50, -50) = (50, -50). A quarter
  // turn counter-clockwise maps (x, y) to (-y, x), giving (50, 50).
  EXPECT_NEAR(corners[0].x, 621 + 50, 1e-2f);  // bottom-left corner turned to the lower right
  EXPECT_NEAR(corners[0].y, 1344 + 50, 1e-2f);
}

TEST_F(UiTest, WidgetsOutsideACanvasHaveNoScreenPlace) {
  Object* loose = world.CreateObject("Loose");
  auto* rt = loose->AddComponent<RectTransform>();
  std::array<vec2, 4> corners;
  EXPECT_FALSE(rt->GetWorldCorners(corners));
  // After the failed call the corners must read as zero rather than hold leftover values.
  EXPECT_EQ(corners[2], vec2(0));
  vec2 c;
  EXPECT_FALSE(Ui::ScreenCenterOf(*loose, c));
  EXPECT_FALSE(rt->ContainsScreenPoint(vec2(0)));
}

// ---- hit test -----------------------------------------------------------------------------------

TEST_F(UiTest, HitTestFindsTheTopmostTouchTakingGraphic) {
  Object* low = MakeCanvas("Low", 0);
  Object* high = MakeCanvas("High", 5);
  Object* a = MakeWidget(low, "A", {300, 300}, {200, 200});
  a->AddComponent<Image>();
  Object* b = MakeWidget(low, "B", {350, 300}, {200, 200});  // later sibling: on top of A
  b->AddComponent<Image>();
  Object* top = MakeWidget(high, "Top", {400, 300}, {40, 40});
  top->AddComponent<Image>();

  // On the line y = 300, A covers x 200 to 400, B 250 to 450 and Top 380 to 420. So 220 lies in A
  // alone, 300 in both A and B, and 400 is also under Top.
  EXPECT_EQ(&Ui::HitTest(world, {220, 300})->object(), a);
  EXPECT_EQ(&Ui::HitTest(world, {300, 300})->object(), b);
  EXPECT_EQ(&Ui::HitTest(world, {400, 300})->object(), top);
  EXPECT_EQ(Ui::HitTest(world, {900, 900}), nullptr);

  // Higher sort order wins even when made first.
  low->GetComponent<Canvas>()->sortOrder = 10;
  EXPECT_EQ(&Ui::HitTest(world, {400, 300})->object(), b);
}

TEST_F(UiTest, TouchesPassThroughWhatDoesNotBlock) {
  Object* canvas = MakeCanvas("C");
  Object* under = MakeWidget(canvas, "Under", {300, 300}, {200, 200});
  under->AddComponent<Image>();
  Object* over = MakeWidget(canvas, "Over", {300, 300}, {200, 200});
  auto* overImage = over->AddComponent<Image>();
  auto* group = over->AddComponent<CanvasGroup>();
  vec2 p{300, 300};
  // Baseline: Over wins while nothing is switched off. Each switch below is then flipped alone and
  // restored before the next, so a fall-through to Under has a single cause.
  ASSERT_EQ(&Ui::HitTest(world, p)->object(), over);

  group->blocksRaycasts = false;
  EXPECT_EQ(&Ui::HitTest(world, p)->object(), under) << "a group that does not block lets touches through";
  group->blocksRaycasts = true;
  overImage->raycastTarget = false;
  EXPECT_EQ(&Ui::HitTest(world, p)->object(), under);
  overImage->raycastTarget = true;
  over->transform().SetLocalScale(vec3(0));
  EXPECT_EQ(&Ui::HitTest(world, p)->object(), under) << "a widget scaled to nothing is not hit";
  over->transform().SetLocalScale(vec3(1));
  over->SetActive(false);
  EXPECT_EQ(&Ui::HitTest(world, p)->object(), under);
  over->SetActive(true);
  overImage->SetEnabled(false);
  EXPECT_EQ(&Ui::HitTest(world, p)->object(), under);

  // Turning off touches on the canvas removes Under as well, so the result is null rather than the
  // next widget down.
  canvas->GetComponent<Canvas>()->receivesTouches = false;
  EXPECT_EQ(Ui::HitTest(world, p), nullptr);
  canvas->GetComponent<Canvas>()->receivesTouches = true;
  canvas->SetActive(false);
  EXPECT_EQ(Ui::HitTest(world, p), nullptr) << "a hidden canvas takes nothing";
}

TEST_F(UiTest, LabelsDoNotBlockTheGameByDefault) {
  Object* canvas = MakeCanvas("C");
  Object* tip = MakeWidget(canvas, "Tip", {621, 300}, {800, 200});
  // Only the text is set, so this checks the default touch setting of a Text, at a point in the
  // middle of the label.
  tip->AddComponent<Text>()->text = "DIG SAND";
  EXPECT_FALSE(Ui::IsOverBlockingUi(world, {621, 300}));
}

TEST_F(UiTest, InputAsksTheWidgetsWhetherAFingerIsOverBlockingInterface) {
  Object* canvas = MakeCanvas("C");
  MakeWidget(canvas, "Panel", {300, 300}, {200, 200})->AddComponent<Image>();
  pointer.Press(0, {300, 300});
  // The second finger is down on the screen but over an empty part of the canvas, which separates
  // "down" from "over a widget".
  pointer.Press(1, {900, 2000});
  Step();
  EXPECT_TRUE(Input::IsPointerOverBlockingUi(0));
  EXPECT_FALSE(Input::IsPointerOverBlockingUi(1));
  EXPECT_FALSE(Input::IsPointerOverBlockingUi(7)) << "a finger that is not down is over nothing";
}

// ---- buttons through touches --------------------------------------------------------------------

TEST_F(UiTest, PressAndReleaseOverTheSameButtonClicks) {
  Object* canvas = MakeCanvas("C");
  int clicks = 0, otherClicks = 0;
  Button* button = MakeButton(canvas, "Next", {621, 400}, {500, 180}, &clicks);
  MakeButton(canvas, "Other", {621, 1000}, {500, 180}, &otherClicks);

  pointer.Tap(0, {621, 400});
  Step(3);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(button->ClickCount(), 1);

  // Slid off before lifting: no click anywhere.
  pointer.Press(0, {621, 400});
  // The finger ends on Other, which spans y 910 to 1090. A click there would mean that the release
  // position alone decides, so both counters are checked.
  pointer.MoveTo(0, {621, 1000});
  pointer.Release(0);
  Step(5);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(otherClicks, 0);

  // Pressed elsewhere and slid onto the button: no click either.
  pointer.Press(0, {100, 2500});
  // The reverse slide: the finger goes down on empty canvas and lifts over Next, which must not
  // count as a press of Next.
  pointer.MoveTo(0, {621, 400});
  pointer.Release(0);
  Step(5);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ButtonsThatCannotBeUsedTakeTheTouchButDoNotClick) {
  Object* canvas = MakeCanvas("C");
  int clicks = 0;
  Button* button = MakeButton(canvas, "Claim", {621, 400}, {500, 180}, &clicks);
  // The group sits on the canvas, above the button, so its switch has to reach the button through
  // the hierarchy.
  auto* group = canvas->AddComponent<CanvasGroup>();

  button->interactable = false;
  pointer.Tap(0, {621, 400});
  Step(3);
  EXPECT_EQ(clicks, 0);
  // The button's Image is still hit while the button is unusable, so the touch does not fall
  // through to whatever lies behind.
  EXPECT_TRUE(Ui::IsOverBlockingUi(world, {621, 400}));

  button->interactable = true;
  group->interactable = false;
  pointer.Tap(0, {621, 400});
  Step(3);
  EXPECT_EQ(clicks, 0) << "a group that is not interactable stops clicks below it";
  button->Click();
  EXPECT_EQ(clicks, 0) << "code clicks obey the same switches";

  group->interactable = true;
  button->Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, AButtonMadeUnusableWhilePressedDoesNotClick) {
  Object* canvas = MakeCanvas("C");
  int clicks = 0;
  Button* button = MakeButton(canvas, "Next", {621, 400}, {500, 180}, &clicks);
  pointer.Press(0, {621, 400});
  Step(2);
  EXPECT_TRUE(button->IsPressed());
  // The switch changes between press and release, so the click has to be decided with the state at
  // release, and the pressed state must still be cleared.
  button->interactable = false;
  pointer.Release(0);
  Step(2);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->IsPressed());
}

TEST_F(UiTest, TwoFingersClickTwoButtonsIndependently) {
  Object* canvas = MakeCanvas("C");
  int left = 0, right = 0;
  MakeButton(canvas, "L", {300, 400}, {300, 180}, &left);
  MakeButton(canvas, "R", {900, 400}, {300, 180}, &right);
  pointer.Press(0, {300, 400});
  pointer.Press(1, {900, 400});
  // Finger 1 lifts while finger 0 is still held, so the two presses overlap and each release must
  // be matched to its own finger's button.
  pointer.Release(1);
  pointer.Wait(0, 0.1f);
  pointer.Release(0);
  // Enough frames to play out the 0.1 second hold and the release that follows it.
  Step(12);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 1);
}

TEST_F(UiTest, ConfiguredActionsRunBeforeRunTimeHandlers) {
  RegisterUiComponents();
  Object* canvas = MakeCanvas("C");
  Object* panel = MakeWidget(canvas, "Panel", {621, 1344}, {100, 100});
  int clicks = 0;
  Button* button = MakeButton(canvas, "Close", {621, 400}, {500, 180}, &clicks);
  // Add reports whether it accepted the named action. The test stops here if it did not, since the
  // order check below would mean nothing.
  ASSERT_TRUE(button->onClick.Add(panel, "Object.SetActive", ActionArg(false)));
  bool panelWasHiddenFirst = false;
  // The final state of the panel cannot tell which ran first, so the handler records what it sees
  // at the moment it is called.
  button->AddListener([&] { panelWasHiddenFirst = !panel->activeSelf(); });
  pointer.Tap(0, {621, 400});
  Step(3);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(panelWasHiddenFirst);
}

// ---- drawing ------------------------------------------------------------------------------------

TEST_F(UiTest, DrawOrderFollowsCanvasOrderThenHierarchy) {
  Object* front = MakeCanvas("Front", 2);
  Object* back = MakeCanvas("Back", 1);
  MakeWidget(front, "F1", {100, 100}, {10, 10})->AddComponent<Image>();
  Object* b1 = MakeWidget(back, "B1", {100, 100}, {10, 10});
  b1->AddComponent<Image>();
  MakeWidget(b1, "B1a", {5, 5}, {4, 4})->AddComponent<Image>();
  MakeWidget(back, "B2", {100, 100}, {10, 10})->AddComponent<Image>();
  // Back has the lower sort order and is drawn first although it was made second. Within a canvas
  // a parent comes before its children, and a whole subtree before the next sibling, so B1a
  // precedes B2.
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"B1", "B1a", "B2", "F1"}));
}

TEST_F(UiTest, DrawItemsCarryGroupAlphaTintAndSkipWhatShowsNothing) {
  Object* canvas = MakeCanvas("C");
  auto* outer = canvas->AddComponent<CanvasGroup>();
  outer->alpha = 0.5f;
  Object* panel = MakeWidget(canvas, "Panel", {621, 1344}, {600, 600});
  panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
  auto* image = panel->AddComponent<Image>();
  image->color = Color{1, 0.5f, 0.25f, 0.8f};
  // From here on each widget shows nothing for a different reason: no text, no texture, a fill of
  // 0, or a group alpha of 0. None of them may produce a draw item.
  MakeWidget(panel, "EmptyLabel", {0, 0}, {10, 10})->AddComponent<Text>();
  MakeWidget(panel, "NoTexture", {0, 0}, {10, 10})->AddComponent<RawImage>();
  auto* emptyFill = MakeWidget(panel, "EmptyFill", {0, 0}, {10, 10})->AddComponent<Image>();
  emptyFill->type = ImageType::Filled;
  emptyFill->fillAmount = 0;
  Object* hidden = MakeWidget(panel, "Hidden", {0, 0}, {10, 10});
  hidden->AddComponent<Image>();
  hidden->AddComponent<CanvasGroup>()->alpha = 0;

  std::vector<UiDrawItem> items;
  Ui::ForEachDrawable(world, [&](const UiDrawItem& item) { items.push_back(item); });
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].graphic, image);
  EXPECT_EQ(items[0].kind, UiDrawItem::Kind::Image);
  // Nested group alphas multiply: 0.5 x 0.5 = 0.25, times the image's own 0.8 gives 0.2. Groups
  // affect only alpha, so green stays at 0.5.
  EXPECT_FLOAT_EQ(items[0].color.a, 0.8f * 0.25f);
  EXPECT_FLOAT_EQ(items[0].color.g, 0.5f);
  // The 600 x 600 panel is centred at (621, 1344): 621 - 300 = 321 and 1344 + 300 = 1644.
  EXPECT_NEAR(items[0].bounds.min.x, 321, 1e-3f);
  EXPECT_NEAR(items[0].bounds.max.y, 1644, 1e-3f);
  EXPECT_NEAR(items[0].pixelsPerUnit, 1, 1e-5f);
}

TEST_F(UiTest, PressedAndDisabledButtonsAreTinted) {
  Object* canvas = MakeCanvas("C");
  int clicks = 0;
  Button* button = MakeButton(canvas, "B", {621, 400}, {500, 180}, &clicks);
  // Keeps the colour of the last item visited, which identifies the button only because it is the
  // sole drawable in this scene.
  auto colourNow = [&] {
    Color c;
    Ui::ForEachDrawable(world, [&](const UiDrawItem& item) { c = item.color; });
    return c;
  };
  EXPECT_EQ(colourNow(), (Color{1, 1, 1, 1}));
  pointer.Press(0, {621, 400});
  Step(2);
  // The image is plain white, so a tinted result equals the tint itself and can be compared
  // directly.
  EXPECT_EQ(colourNow(), button->pressedTint);
  pointer.Release(0);
  Step(2);
  button->interactable = false;
  EXPECT_EQ(colourNow(), button->disabledTint);
}

TEST_F(UiTest, WalkingTheWidgetsAllocatesNothing) {
  Object* canvas = MakeCanvas("C");
  for (int i = 0; i < 20; ++i) {
    Object* w = MakeWidget(canvas, "W", {50.0f * i, 100}, {40, 40});
    w->AddComponent<Image>();
    MakeWidget(w, "Label", {20, 20}, {40, 40})->AddComponent<Text>()->text = "LEVEL 12";
  }
  int count = 0;
  auto visit = [&](const UiDrawItem&) { ++count; };
  Ui::ForEachDrawable(world, visit);  // first walk may size internal storage
  long before = test::AllocationCount();
  // Only the walk and the hit test run between the two counter readings. The expectations come
  // after the second reading so that their own allocations cannot be counted.
  Ui::ForEachDrawable(world, visit);
  Ui::HitTest(world, {100, 100});
  long after = test::AllocationCount();
  EXPECT_EQ(after - before, 0);
  // Twenty widgets with an image and a label each make 40 items per walk, and two walks make 80.
  // This also proves that the measured walk really visited the widgets.
  EXPECT_EQ(count, 80);
}

// ---- slider and text field ----------------------------------------------------------------------

TEST_F(UiTest, SliderFollowsTheFingerAcrossItsWidth) {
  Object* canvas = MakeCanvas("C");
  Object* o = MakeWidget(canvas, "Stars", {621, 1000}, {1000, 200});  // x from 121 to 1121
  o->AddComponent<Image>();
  auto* slider = o->AddComponent<Slider>();
  Object* fill = MakeWidget(o, "Fill", {0, 0}, {0, 0});
  // The slider moves the fill's right anchor along with its value, which is checked after the
  // drag.
  slider->fillRect = fill->GetComponent<RectTransform>();
  std::vector<float> seen;
  slider->AddListener([&](float v) { seen.push_back(v); });

  pointer.Press(0, {371, 1000});
  Step(2);
  // The press alone sets the value, before any movement: (371 - 121) / 1000 = 0.25.
  EXPECT_NEAR(slider->value, 0.25f, 1e-4f);
  pointer.Drag(0, {871, 1000}, 0.2f);
  pointer.MoveTo(0, {5000, 1000});  // beyond the end: clamped
  pointer.Release(0);
  Step(20);
  EXPECT_FLOAT_EQ(slider->value, 1.0f);
  // At least three notifications: the press, something during the drag, and the final clamped
  // value. This shows that listeners hear changes along the way, not just at release.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_NEAR(seen.front(), 0.25f, 1e-4f);
  EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->anchorMax.x, 1.0f);

  slider->wholeNumbers = true;
  slider->maxValue = 4;
  // With whole numbers on and the maximum raised to 4, 2.6 rounds to 3.
  slider->SetValue(2.6f);
  EXPECT_FLOAT_EQ(slider->value, 3.0f);
  // Counted after the rounding call, so that call's own notification is not mistaken for one from
  // the repeat below.
  size_t calls = seen.size();
  slider->SetValue(3.0f);
  EXPECT_EQ(seen.size(), calls) << "no notification when the value does not change";
}

TEST_F(UiTest, TextFieldTakesTypingAfterATapAndSubmitsIt) {
  Object* canvas = MakeCanvas("C");
  Object* o = MakeWidget(canvas, "Field", {621, 1000}, {600, 150});
  o->AddComponent<Image>();
  auto* field = o->AddComponent<TextField>();
  Object* label = MakeWidget(o, "Text", {0, 0}, {0, 0});
  field->textComponent = label->AddComponent<Text>();
  Object* hint = MakeWidget(o, "Placeholder", {0, 0}, {0, 0});
  field->placeholder = hint->AddComponent<Text>();
  field->characterLimit = 5;
  std::vector<std::string> submitted;
  field->AddListener([&](const std::string& s) { submitted.push_back(s); });

  Ui::TypeText("1");
  EXPECT_TRUE(field->text.empty()) << "typing goes nowhere before the field is focused";
  pointer.Tap(0, {621, 1000});
  Step(3);
  ASSERT_TRUE(field->IsFocused());
  Ui::TypeText("12");
  EXPECT_EQ(field->textComponent->text, "12");
  // The hint's component is switched off as soon as the field holds text, so the two do not
  // overlap.
  EXPECT_FALSE(field->placeholder->Enabled());
  Ui::TypeText("\xC3\xA9\xC3\xA9");  // two 2-byte characters: only one fits the 5-byte limit
  // The limit counts bytes but cuts between characters: 2 + 2 = 4 fits and 6 does not, so the
  // fifth byte stays unused rather than holding half a character.
  EXPECT_EQ(field->text, "12\xC3\xA9");
  // Removes the whole last character, both of its bytes; dropping a single byte would leave
  // invalid UTF-8.
  Ui::Backspace();
  EXPECT_EQ(field->text, "12");
  // Submitting passes the text to the listener and also ends focus, so the field has to be tapped
  // again for the next part.
  Ui::Submit();
  EXPECT_EQ(submitted, (std::vector<std::string>{"12"}));
  EXPECT_FALSE(field->IsFocused());

  pointer.Tap(0, {621, 1000});
  Step(3);
  // The field covers x 321 to 921 and y 925 to 1075, so this tap is well outside it.
  pointer.Tap(0, {100, 100});  // a press elsewhere ends typing
  Step(3);
  EXPECT_FALSE(field->IsFocused());
}

// ---- keys and lifetime --------------------------------------------------------------------------

TEST_F(UiTest, BackKeyReadsTrueForOneFrame) {
  MakeCanvas("C");
  Step();
  EXPECT_FALSE(Ui::BackKeyReleased());
  Ui::NotifyBackKeyReleased();
  // The flag is readable at once, without a step, and the next step clears it. Code that polls it
  // must do so in every frame or it can miss the key.
  EXPECT_TRUE(Ui::BackKeyReleased());
  Step();
  EXPECT_FALSE(Ui::BackKeyReleased());
}

TEST_F(UiTest, DestroyedCanvasesAndPressedButtonsAreForgotten) {
  Object* canvas = MakeCanvas("C");
  int clicks = 0;
  MakeButton(canvas, "B", {621, 400}, {500, 180}, &clicks);
  pointer.Press(0, {621, 400});
  Step(2);
  // The canvas goes away while the finger is still holding its button. The release that follows
  // must find no remembered button, and hit testing and drawing must no longer see the canvas.
  world.Destroy(canvas);
  Step();
  pointer.Release(0);
  Step(2);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(Ui::HitTest(world, {621, 400}), nullptr);
  EXPECT_TRUE(DrawnNames().empty());
}

}  // namespace
}  // namespace eng
