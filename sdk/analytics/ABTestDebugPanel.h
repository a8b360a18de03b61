// The testers' A/B-test panel: one row per active test with its current group and one button per group,
// so a tester can force a group and see it in force at once. Built from the resources "Tidepool/ABTestCanvas",
// "Tidepool/ABTestElement" and "Tidepool/ABTestGroupButton"; opened by Analytics::ShowABTestPanel. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui.h"

namespace Tidepool {

class ABTestListElement;

/// The panel's root: lists the active tests under abTestContainer; clear and close buttons.
class ABTestDebugPanel : public eng::Component {
 public:
  /// Resources the panel, a row and a group button are made from.
  static constexpr const char* kCanvasPath = "Tidepool/ABTestCanvas";
  static constexpr const char* kElementPath = "Tidepool/ABTestElement";
  static constexpr const char* kGroupButtonPath = "Tidepool/ABTestGroupButton";

  eng::Ref<eng::RectTransform> abTestContainer;  ///< where the rows are placed, top down
  eng::Ref<eng::Object> emptyNotice;             ///< shown only when no test is active (optional)

  /// Makes one row per active test (once; later calls do nothing).
  void Populate();
  /// Deletes every stored preference of the application, then shows the groups as they now are.
  void ClearClicked();
  /// Closes the panel (Analytics::HideABTestPanel).
  void CloseClicked();

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  bool populated_ = false;
};

/// One row: "name: group" and the group buttons of one test, plus a reset button.
class ABTestListElement : public eng::Component {
 public:
  /// Colours of the group buttons: the one in force, the others.
  static constexpr eng::Color kCurrentColor{0, 1, 0, 1};
  static constexpr eng::Color kOtherColor{1, 1, 1, 1};

  eng::Ref<eng::Text> abTestNameAndValueText;  ///< shows name + ": " + group
  eng::Ref<eng::RectTransform> buttonContainer; ///< where the group buttons are placed, left to right
  std::string abTest;                           ///< name of the test this row shows

  /// Makes the group buttons of `testName` (0 first when not everyone is in the test) and shows the group.
  void Build(const std::string& testName);
  /// Shows the test's current group in the text and the buttons' colours.
  void Refresh();
  /// Forgets the forced group (-1), then refreshes.
  void ResetClicked();

  void Reflect(eng::Fields& f) override;
};

/// A button that forces one group of one test.
class ABTestGroupButton : public eng::Component {
 public:
  int32_t GroupID = 0;  ///< the group it forces
  std::string Name;     ///< the test's name

  /// Forces GroupID for the test, then refreshes its row.
  void Clicked();

  void Reflect(eng::Fields& f) override;
};

/// Registers the three panel component types and their button actions (a second call does nothing).
void RegisterABTestPanelComponents();

}  // namespace Tidepool
