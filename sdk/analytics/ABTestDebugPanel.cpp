/*
 * Builds and drives the testers' panel on top of the tests held by Analytics. ShowABTestPanel
 * instantiates the canvas and calls Populate, which makes one row per test; each row's Build adds
 * its group buttons. Rows and buttons keep only the test's name and look the test up when needed.
 * A click changes the forced group through Analytics or the test itself, and then Refresh reads
 * the group again and repaints the row, so the display keeps no copy of the group.
 */
#include "sdk/analytics/ABTestDebugPanel.h"

#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/foundation/SdkLog.h"

namespace Tidepool {

namespace {

constexpr float kRowSpacing = 24;     // canvas units between two rows
constexpr float kButtonSpacing = 12;  // canvas units between two group buttons

// Returns the first test of that name, or null. Looking it up on each use spares the rows a
// pointer that could outlive the test; a row whose test has gone says "not active".
ABTest* FindActiveTest(const std::string& name) {
  for (ABTest& test : Analytics::GetABTests())
    if (test.Name == name) return &test;
  return nullptr;
}

// Makes one copy of `path` under `parent` (null: a root) and returns its T, or null (with a line naming the resource)
// after taking away whatever was built, so a broken resource leaves no half-made widget behind.
template <class T>
T* InstantiateWith(eng::World& world, const char* path, eng::Transform* parent, const char* typeName) {
  eng::ContentResult made = eng::Content::InstantiateFile(world, path, parent);
  // Only the first root is searched; a component that sits on a second root counts as missing.
  T* component = made.roots.empty() ? nullptr : made.roots.front()->GetComponent<T>();
  if (!component) {
    LogError("ABTestDebugPanel: \"%s\" made no %s (%zu problems, first: %s)", path, typeName,
             made.errors.size(), made.errors.empty() ? "no such component on its root" : made.errors.front().c_str());
    for (eng::Object* root : made.roots) world.Destroy(root);
  }
  return component;
}

}  // namespace

eng::Ref<eng::Object> Analytics::abTestPanel;

void Analytics::ShowABTestPanel() {
  if (abTestPanel) return;
  eng::World* world = eng::World::CurrentOrNull();
  if (!world) {
    LogError("ABTestDebugPanel: no world to show the panel in");
    return;
  }
  auto* panel = InstantiateWith<ABTestDebugPanel>(*world, ABTestDebugPanel::kCanvasPath, nullptr, "ABTestDebugPanel");
  if (!panel) return;
  // The panel outlives scene changes, so abTestPanel goes on referring to it until HideABTestPanel
  // destroys it.
  panel->object().KeepAcrossSceneLoads();
  abTestPanel = &panel->object();
  // Fills the panel at once instead of waiting for Start. When Start calls Populate later,
  // populated_ makes that call do nothing; a panel placed in a scene by hand is filled by Start
  // alone.
  panel->Populate();
}

void Analytics::HideABTestPanel() {
  if (eng::Object* panel = abTestPanel.Get()) panel->world().Destroy(panel);
  abTestPanel.Reset();
}

// ---- ABTestDebugPanel ----

void ABTestDebugPanel::Reflect(eng::Fields& f) {
  f("abTestContainer", abTestContainer);
  f("emptyNotice", emptyNotice);
}

void ABTestDebugPanel::Start() { Populate(); }

void ABTestDebugPanel::Populate() {
  if (populated_) return;
  // Set before anything can fail, so a panel with a missing container logs its error once and is
  // not tried again.
  populated_ = true;
  // A blank panel would look broken; say plainly that there is nothing to force.
  if (eng::Object* notice = emptyNotice.Get()) notice->SetActive(Analytics::GetABTests().empty());
  eng::RectTransform* container = abTestContainer.Get();
  if (!container) {
    LogError("ABTestDebugPanel: \"%s\" has no abTestContainer; the tests cannot be listed", kCanvasPath);
    return;
  }
  // Distance from the container's top to the next row. With rows 100 high the offsets are 0, 124
  // and 248, applied as negative y because the rows go downwards.
  float top = 0;
  for (const ABTest& test : Analytics::GetABTests()) {
    auto* row = InstantiateWith<ABTestListElement>(world(), kElementPath, &container->object().transform(),
                                                   "ABTestListElement");
    if (!row) return;  // the same resource would fail for every test: one message is enough
    if (auto* rect = row->object().GetComponent<eng::RectTransform>()) {
      rect->anchoredPosition.y = -top;
      top += rect->sizeDelta.y + kRowSpacing;
    }
    row->Build(test.Name);
  }
}

void ABTestDebugPanel::ClearClicked() {
  eng::Prefs::DeleteAll();
  eng::Prefs::Save();
  std::vector<ABTestListElement*> rows;
  object().GetComponentsInChildren(rows);
  for (ABTestListElement* row : rows) row->Refresh();
}

void ABTestDebugPanel::CloseClicked() {
  // HideABTestPanel also resets abTestPanel, which lets ShowABTestPanel open a new panel
  // afterwards.
  if (Analytics::abTestPanel.Get() == &object()) Analytics::HideABTestPanel();
  else world().Destroy(&object());  // a panel placed by hand in a scene closes itself
}

// ---- ABTestListElement ----

void ABTestListElement::Reflect(eng::Fields& f) {
  f("abTestNameAndValueText", abTestNameAndValueText);
  f("buttonContainer", buttonContainer);
}

void ABTestListElement::Build(const std::string& testName) {
  // Stored before the checks because Refresh finds the test by this name, also on the early
  // return, where the row still gets its text.
  abTest = testName;
  const ABTest* test = FindActiveTest(testName);
  eng::RectTransform* container = buttonContainer.Get();
  if (!test || !container) {
    if (!container) LogError("ABTestDebugPanel: \"%s\" has no buttonContainer", ABTestDebugPanel::kElementPath);
    Refresh();
    return;
  }
  // Group 0 (outside the test) can only be forced when not every device is in the test.
  const int32_t first = test->Percent < 1 ? 0 : 1;
  // Left edge of the next button: with buttons 80 wide it runs 0, 92, 184.
  float left = 0;
  // The upper bound is included: Percent 0.5 with two groups gives buttons 0, 1 and 2, while
  // Percent 1 gives only 1 and 2.
  for (int32_t group = first; group <= test->GroupCount; ++group) {
    auto* button = InstantiateWith<ABTestGroupButton>(world(), ABTestDebugPanel::kGroupButtonPath,
                                                      &container->object().transform(), "ABTestGroupButton");
    // Leaves the loop but not the method, so the buttons already made are still coloured by the
    // Refresh below.
    if (!button) break;
    button->GroupID = group;
    button->Name = testName;
    if (auto* rect = button->object().GetComponent<eng::RectTransform>()) {
      rect->anchoredPosition.x = left;
      left += rect->sizeDelta.x + kButtonSpacing;
    }
    std::vector<eng::Text*> labels;
    button->object().GetComponentsInChildren(labels);
    for (eng::Text* label : labels) label->text = std::to_string(group);
  }
  Refresh();
}

void ABTestListElement::Refresh() {
  ABTest* test = FindActiveTest(abTest);
  // GroupID may draw and store the device's number if nothing has asked for it before, so merely
  // showing a row can fix the device's group. The -1 for a missing test matches none of the
  // buttons made by Build, so they all get kOtherColor.
  const int32_t group = test ? test->GroupID() : -1;
  if (eng::Text* text = abTestNameAndValueText.Get())
    text->text = test ? abTest + ": " + std::to_string(group) : abTest + ": not active";
  std::vector<ABTestGroupButton*> buttons;
  object().GetComponentsInChildren(buttons);
  for (ABTestGroupButton* button : buttons)
    if (auto* image = button->object().GetComponent<eng::Image>())
      image->color = button->GroupID == group ? kCurrentColor : kOtherColor;
}

void ABTestListElement::ResetClicked() {
  // -1 removes only the forced group; the drawn number stays. A device with 0.3 in a test of
  // Percent 0.5 and two groups returns to group 2.
  if (ABTest* test = FindActiveTest(abTest)) test->SetCustomGroupID(-1);
  Refresh();
}

// ---- ABTestGroupButton ----

void ABTestGroupButton::Reflect(eng::Fields& f) {
  f("GroupID", GroupID);
  f("Name", Name);
}

void ABTestGroupButton::Clicked() {
  Analytics::OverrideGroupForABTest(Name, GroupID);
  // The row is found through the button's parents and repaints all its buttons, since the
  // previously current one must lose its colour as well. A button outside a row still forces its
  // group.
  if (auto* row = object().GetComponentInParent<ABTestListElement>()) row->Refresh();
}

void RegisterABTestPanelComponents() {
  // A plain flag without a lock, so calls have to come from one thread.
  static bool registered = false;
  if (registered) return;
  registered = true;
  eng::ComponentTypes::Register<ABTestDebugPanel>("ABTestDebugPanel");
  eng::ComponentTypes::Register<ABTestListElement>("ABTestListElement");
  eng::ComponentTypes::Register<ABTestGroupButton>("ABTestGroupButton");
  eng::Actions::Register("ABTestDebugPanel.ClearClicked", &ABTestDebugPanel::ClearClicked);
  eng::Actions::Register("ABTestDebugPanel.CloseClicked", &ABTestDebugPanel::CloseClicked);
  eng::Actions::Register("ABTestListElement.ResetClicked", &ABTestListElement::ResetClicked);
  eng::Actions::Register("ABTestGroupButton.Clicked", &ABTestGroupButton::Clicked);
}

}  // namespace Tidepool
